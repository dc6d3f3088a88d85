// INI files, read the way the Windows profile functions read them: sections
// and keys without regard to case, values trimmed and unquoted.
#include <cstdio>
#include <cstring>

#include <vexa/host.h>

#include "std/std_private.h"
#include "std/textfile.h"

namespace {

using vx::sys::EqualsFolded;
using vx::sys::Trim;

// Calls entry(key, value) for each entry of each section of that name, until
// it returns true; returns whether it did.
template <typename Entry>
bool ForEachEntry(std::string_view text, const char *section, Entry entry)
{
    vx::sys::Lines lines(text);
    std::string_view line;
    bool inside = false;
    while (lines.Next(line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string_view name = line.substr(1, close == std::string_view::npos ? close : close - 1);
            inside = EqualsFolded(Trim(name), section);
            continue;
        }
        if (!inside)
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        if (entry(key, Trim(line.substr(eq + 1))))
            return true;
    }
    return false;
}

// Where a file name without a directory is looked for, as on Windows. False
// when the name does not fit.
bool IniPath(const char *file, char *out, size_t size)
{
    const char *format = std::strpbrk(file, "/\\:") ? "%s" : "c:\\windows\\%s";
    int n = std::snprintf(out, size, format, file);
    return n > 0 && static_cast<size_t>(n) < size;
}

} // namespace

namespace vx::sys {

bool IniFind(std::string_view text, const char *section, const char *key, char *out, size_t size,
             size_t *plength)
{
    return ForEachEntry(text, section, [&](std::string_view k, std::string_view v) {
        if (!EqualsFolded(k, key))
            return false;
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        size_t n = CopyCut(v, out, size);
        if (plength)
            *plength = n;
        return true;
    });
}

bool IniSectionHasContent(std::string_view text, const char *section)
{
    return ForEachEntry(text, section, [](std::string_view, std::string_view) { return true; });
}

} // namespace vx::sys

extern "C" {

vx_error VxHostIniRead(const char *file, const char *section, const char *key, char *buffer,
                       vx_uint32 size, vx_uint16 *plength)
{
    size_t length = 0;
    if (buffer && size > 0)
        buffer[0] = '\0';
    if (file && section && key && buffer && size > 0) {
        char path[vx::sys::kPathMax];
        if (IniPath(file, path, sizeof path)) {
            vx::sys::SmallFile ini(path);
            if (ini.status() == vx::sys::SmallFile::Status::kTooLarge)
                VxWarning("%s is too large for an INI file", ini.path());
            if (!vx::sys::IniFind(ini.text(), section, key, buffer, size, &length))
                length = 0;
        }
    }
    if (plength)
        *plength = static_cast<vx_uint16>(length > 0xffff ? 0xffff : length);
    return VXE_OK;
}

vx_bool VxHostIniSectionTest(const char *file, const char *section)
{
    if (file == nullptr || section == nullptr)
        return 0;
    char path[vx::sys::kPathMax];
    if (!IniPath(file, path, sizeof path))
        return 0;
    vx::sys::SmallFile ini(path);
    return vx::sys::IniSectionHasContent(ini.text(), section);
}

} // extern "C"
