// What the standard-library layer offers the rest of the engine and nothing else sees.
#ifndef VEXA_STD_PRIVATE_H
#define VEXA_STD_PRIVATE_H

#include <cstdio>
#include <string_view>

#include <vexa/fw.h>

namespace vx::sys {

const vx_allocator *MallocAllocator();
const vx_filesystem *StdioFilesystem();

// Room for any host path the engine builds.
constexpr size_t kPathMax = 1024;

// The data root: $QUON_ROOT, else $XDG_DATA_HOME/quon, else
// ~/.local/share/quon. False when none can be formed.
bool DataRoot(char *out, size_t size);

// Maps a program file name to a host path: backslashes become '/'; "X:\rest"
// becomes <root>/drive_x/rest, and a name rooted by a backslash is on drive
// C; ".." never climbs above a drive's root. A relative name resolves
// against a working directory on a mapped drive in the same way; other
// names (absolute ones, relative ones elsewhere) pass unchanged.
// False when the result does not fit or a drive is named without a root.
bool MapName(const char *name, char *out, size_t size);

// Finds an existing host path whose components match the given ones without
// regard to case. For writing, a missing last component is kept as given.
bool ResolveCase(const char *path, char *out, size_t size, bool for_write);

// Opens a program file name with a C library mode ("rb", "wb"): mapped, then
// matched without regard to case when the exact name is not there. Writing to
// a name whose file exists under another case writes that file. opened, when
// given, receives the host path. Directories are not opened.
FILE *OpenMapped(const char *name, const char *mode, char *opened = nullptr, size_t size = 0);

// The host path a program file name is written to: mapped, and the file
// that is there under another case when there is one. False when none fits.
bool WritePath(const char *name, char *out, size_t size);

// The configured search path (directories separated by ';'); false when
// there is none to read.
bool SearchPath(char *out, size_t size);

// Calls open with each entry of the search path joined to a bare file name,
// in order, until it gives a result. No '/' is put after an entry ending in
// '/', ':' or '\'; an empty entry gives the bare name.
void *SearchAlongPath(const char *name, void *(*open)(const char *joined, void *arg), void *arg);

// The parsers of the configuration files, on their whole text.

// The value of key in section (first found; names compare without regard to
// case), trimmed and unquoted, cut to size - 1. False when absent.
bool IniFind(std::string_view text, const char *section, const char *key, char *out, size_t size,
             size_t *plength);
// Whether the section exists and holds an entry.
bool IniSectionHasContent(std::string_view text, const char *section);

// A REGEDIT4 text: the last setting of a value under one key, whose path
// starts with the root key's name ("HKEY_LOCAL_MACHINE\SOFTWARE\...").
enum class RegLookup { kMissing, kString, kNotString, kTooLong };
struct RegProblem {
    int line = 0; // the first faulty line, 0 when there is none
    const char *what = nullptr;
};
RegLookup RegFind(std::string_view text, std::string_view key_path, const char *value_name, char *out,
                  size_t size, size_t *plength, RegProblem *problem);

} // namespace vx::sys

#endif
