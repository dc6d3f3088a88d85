// The registry, kept as a REGEDIT4 file <root>/system.reg that the engine
// only reads: [HKEY_...\key] sections of "name"="text", dword: and hex: values.
#include <cstring>

#include <vexa/host.h>

#include "std/std_private.h"
#include "std/textfile.h"

namespace {

using vx::sys::RegLookup;

// Folds ASCII letters without asking the locale; other bytes must match exactly.
char Fold(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The end of the quoted text starting at line[open] (the index of its closing
// quote), or npos when it is not closed. Backslashes escape the next byte.
size_t QuoteEnd(std::string_view line, size_t open)
{
    // In "a\"b" the backslash at index 2 makes the loop skip the quote at 3, and the result is 5.
    for (size_t i = open + 1; i < line.size(); i++) {
        if (line[i] == '\\')
            i++;
        else if (line[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

// Compares a name as written in the file with a plain one, without a buffer for the unescaped
// text: the four bytes a\\b equal the three bytes A\b.
bool EscapedEqualsFolded(std::string_view raw, std::string_view target)
{
    size_t j = 0;
    for (size_t i = 0; i < raw.size(); i++, j++) {
        char c = raw[i];
        // An escape uses up two raw bytes for one target byte, which is why i and j run
        // separately. A backslash at the very end stands for itself.
        if (c == '\\' && i + 1 < raw.size())
            c = raw[++i];
        if (j >= target.size() || Fold(c) != Fold(target[j]))
            return false;
    }
    // Without this test the file's "Pat" would match a wanted "Path".
    return j == target.size();
}

// Unescapes into out; false when it does not fit with its terminator.
bool Unescape(std::string_view raw, char *out, size_t size, size_t *plength)
{
    size_t n = 0;
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size())
            c = raw[++i];
        // Keeps one byte for the terminator: with size 4 the fourth character fails. The
        // characters copied so far then stay in out without a terminator, so the caller must reset
        // it.
        if (n + 1 >= size)
            return false;
        out[n++] = c;
    }
    // Reached with size 0 just for empty text, since any character would have failed in the loop.
    if (size == 0)
        return false;
    out[n] = '\0';
    *plength = n;
    return true;
}

bool IsHex(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// No root given means the local machine. Other roots give null, which makes the read fail.
const char *RootName(void *root)
{
    if (root == nullptr || root == VX_HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == VX_HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    return nullptr;
}

// The state of system.reg whose fault was reported last, so a faulty file is
// reported once and not on every value read from it.
struct stat g_reported;
// Tells whether g_reported holds a real file state yet; until then it must not be compared.
bool g_reported_any;

} // namespace

namespace vx::sys {

// Walks the whole text once without stopping at a match, so the last entry for a value wins, and
// faults in unrelated sections are found as well. A null or empty value_name asks for the key's
// default value, written as @.
RegLookup RegFind(std::string_view text, std::string_view key_path, const char *value_name, char *out,
                  size_t size, size_t *plength, RegProblem *problem)
{
    enum class Kind { kNone, kString, kOther };
    Kind kind = Kind::kNone;
    std::string_view found;
    std::string_view wanted = value_name ? value_name : "";

    Lines lines(text);
    std::string_view line;
    bool header = false, in_key = false, continued = false;
    // Keeps the first fault alone; a line number of zero means none so far, so problem must come
    // in with zero there.
    auto fault = [&](const char *what) {
        if (problem && problem->line == 0) {
            problem->line = lines.number();
            problem->what = what;
        }
    };

    while (lines.Next(line)) {
        // Comes before all other tests, since the rest of a list looks like no valid entry and
        // would be reported as a fault. A line without a closing backslash, or an empty one, ends
        // the list.
        if (continued) { // the rest of a hex: list
            continued = !line.empty() && Trim(line).ends_with('\\');
            continue;
        }
        line = Trim(line);
        if (line.empty())
            continue;
        // The first line that is not blank has to be the header. As this precedes the comment
        // test, a comment above the header is a fault too.
        if (!header) {
            if (line != "REGEDIT4") {
                fault("not a REGEDIT4 file");
                return RegLookup::kMissing;
            }
            header = true;
            continue;
        }
        if (line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Cleared before the checks, so that values below a broken key line are not credited
            // to the key before it.
            in_key = false;
            if (line.back() != ']') {
                fault("key without ']'");
                continue;
            }
            std::string_view path = Trim(line.substr(1, line.size() - 2));
            // "[-key]" deletes a key: nothing of it is read.
            in_key = !path.empty() && path[0] != '-' && EqualsFolded(path, key_path);
            continue;
        }

        // Stays empty for @, which is what the default value is compared with.
        std::string_view name;
        size_t pos;
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            size_t end = QuoteEnd(line, 0);
            if (end == std::string_view::npos) {
                fault("unterminated value name");
                continue;
            }
            // For "Path"="x" the closing quote is at 5, so the name is the 4 bytes from 1 and the
            // rest starts at 6.
            name = line.substr(1, end - 1);
            pos = end + 1;
        } else {
            fault("not a value");
            continue;
        }
        std::string_view data = Trim(line.substr(pos));
        if (data.empty() || data[0] != '=') {
            fault("value without '='");
            continue;
        }
        data = Trim(data.substr(1));

        Kind this_kind;
        std::string_view body;
        if (!data.empty() && data[0] == '"') {
            size_t end = QuoteEnd(data, 0);
            // The closing quote must be the last byte, so text after it is a fault; npos fails the
            // same comparison.
            if (end != data.size() - 1) {
                fault("unterminated text");
                continue;
            }
            this_kind = Kind::kString;
            body = data.substr(1, end - 1);
        } else if (data.starts_with("dword:")) {
            // The prefix takes 6 bytes and at most 8 digits follow, hence 14. The number itself is
            // dropped, as just text can be returned.
            if (data.size() > 14 || !IsHex(data.substr(6))) {
                fault("bad dword");
                continue;
            }
            this_kind = Kind::kOther;
        } else if (data.starts_with("hex:") || data.starts_with("hex(")) {
            this_kind = Kind::kOther;
            continued = data.ends_with('\\');
        } else if (data == "-") { // deletes the value
            // Matching this kind undoes an earlier entry of the same name, and the lookup ends as
            // missing.
            this_kind = Kind::kNone;
        } else {
            fault("unknown value type");
            continue;
        }
        // Tested after the syntax checks, so a malformed line is reported in any key and does not
        // replace a good earlier value.
        if (in_key && EscapedEqualsFolded(name, wanted)) {
            kind = this_kind;
            found = body;
        }
    }

    if (plength)
        *plength = 0;
    switch (kind) {
    case Kind::kNone:
        return RegLookup::kMissing;
    case Kind::kOther:
        return RegLookup::kNotString;
    case Kind::kString:
        break;
    }
    size_t length = 0;
    // The raw text is unescaped once, after the scan, so entries that were overridden never touch
    // out.
    if (!Unescape(found, out, size, &length))
        return RegLookup::kTooLong;
    if (plength)
        *plength = length;
    return RegLookup::kString;
}

} // namespace vx::sys

extern "C" {

// Empties the outputs first, so each early return leaves an empty text and a zero length.
vx_error VxHostRegistryRead(void *root, const char *key, const char *value_name, char *buffer,
                            vx_uint32 size, vx_uint16 *plength)
{
    if (plength)
        *plength = 0;
    if (buffer && size > 0)
        buffer[0] = '\0';
    const char *root_name = RootName(root);
    if (root_name == nullptr || key == nullptr || buffer == nullptr || size == 0)
        return VXE_FAIL;

    char key_path[1024];
    // A null root with key Software\Demo gives HKEY_LOCAL_MACHINE\Software\Demo. A cut path could
    // name a different key, so one that does not fit is refused.
    int n = std::snprintf(key_path, sizeof key_path, "%s\\%s", root_name, key);
    if (n < 0 || static_cast<size_t>(n) >= sizeof key_path)
        return VXE_FAIL;

    char where[vx::sys::kPathMax];
    // The 12 bytes held back are the 11 of "/system.reg" and the terminator, so the strcat below
    // cannot overrun.
    if (!vx::sys::DataRoot(where, sizeof where - 12))
        return VXE_FAIL;
    std::strcat(where, "/system.reg");
    vx::sys::SmallFile file(where);
    // A missing file is no fault, and one already reported stays quiet until its state differs.
    bool report = file.status() != vx::sys::SmallFile::Status::kMissing &&
                  !(g_reported_any && file.SameAs(g_reported));

    vx::sys::RegProblem problem;
    size_t length = 0;
    RegLookup found = vx::sys::RegFind(file.text(), key_path, value_name, buffer, size, &length, &problem);
    if (report) {
        const char *fault = file.status() == vx::sys::SmallFile::Status::kTooLarge ? "too large"
                            : file.status() == vx::sys::SmallFile::Status::kUnreadable ? "unreadable"
                                                                                     : nullptr;
        if (fault || problem.line) {
            g_reported = file.info();
            g_reported_any = true;
            if (fault)
                VxWarning("%s: %s", file.path(), fault);
            else
                VxWarning("%s:%d: %s", file.path(), problem.line, problem.what);
        }
    }

    switch (found) {
    case RegLookup::kString:
        // The length saturates: a text of 70000 bytes reports 65535, while the buffer holds all of
        // it.
        if (plength)
            *plength = static_cast<vx_uint16>(length > 0xffff ? 0xffff : length);
        return VXE_OK;
    case RegLookup::kNotString:
        buffer[0] = '\0';
        VxFailure("Registry entry type is not a string");
        return VXE_FAIL;
    case RegLookup::kTooLong:
        // Unescape may have left the start of the text here without a terminator.
        buffer[0] = '\0';
        VxWarning("Registry entry %s is longer than %u characters", value_name ? value_name : "@",
                  size - 1);
        return VXE_FAIL;
    case RegLookup::kMissing:
        break;
    }
    buffer[0] = '\0';
    return VXE_FAIL;
}

} // extern "C"
