// Program file names to host paths: drives live under the data root, and
// names written for a case-insensitive file system still find their files.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vexa/host.h>

#include "std/std_private.h"

namespace {

// Appends text to a bounded path; false (and nothing appended) when it would
// not fit with its terminator.
bool Append(char *out, size_t size, size_t &len, const char *text, size_t n)
{
    // The extra 1 is the terminator: with size 8 and len 3, four more bytes fit and five do not.
    // Testing before the copy is what leaves the path whole on failure.
    if (len + n + 1 > size)
        return false;
    std::memcpy(out + len, text, n);
    len += n;
    out[len] = '\0';
    return true;
}

bool IsDriveLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Asks about the name itself and not a link's target, so a dangling link counts as present.
bool Exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// The entry of dir that equals name without regard to case; the smallest by
// byte order when several do, so the choice does not depend on the directory.
bool FindFolded(const char *dir, const char *name, size_t name_len, char *found, size_t size)
{
    // ResolveCase passes an empty directory for the first part of a relative path.
    DIR *d = opendir(dir[0] ? dir : ".");
    if (d == nullptr)
        return false;
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        // The length is compared too, because strncasecmp stops after name_len bytes and "data"
        // would otherwise match "database".
        if (std::strlen(e->d_name) != name_len || strncasecmp(e->d_name, name, name_len) != 0)
            continue;
        if (name_len + 1 > size)
            continue;
        // Capitals sort before small letters, so README is chosen over readme.
        if (!any || std::strcmp(e->d_name, found) < 0) {
            std::memcpy(found, e->d_name, name_len + 1);
            any = true;
        }
    }
    closedir(d);
    return any;
}

} // namespace

namespace vx::sys {

// Takes the first usable variable: QUON_ROOT as it stands, then XDG_DATA_HOME, then HOME. A value
// that does not fit is a failure and does not lead on to the next one. The buffer must have at
// least one byte.
bool DataRoot(char *out, size_t size)
{
    size_t len = 0;
    out[0] = '\0';
    const char *root = std::getenv("QUON_ROOT");
    const char *xdg = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    bool ok;
    if (root && root[0]) {
        ok = Append(out, size, len, root, std::strlen(root));
    } else if (xdg && xdg[0] == '/') { // relative values are to be ignored
        ok = Append(out, size, len, xdg, std::strlen(xdg)) && Append(out, size, len, "/quon", 5);
    } else if (home && home[0]) {
        ok = Append(out, size, len, home, std::strlen(home)) &&
             Append(out, size, len, "/.local/share/quon", 18);
    } else {
        return false;
    }
    // Callers append "/drive_c" and the like, so "/data//" becomes "/data". A lone "/" is kept.
    while (ok && len > 1 && out[len - 1] == '/')
        out[--len] = '\0';
    return ok;
}

namespace {

// When the working directory lies on a mapped drive, the drive name a
// relative name stands for there ("c:/quon/" + name), so that ".." stops at
// the drive's root as on Windows.
bool OnDrive(const char *name, char *out, size_t size)
{
    char cwd[kPathMax], root[kPathMax], real[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr || !DataRoot(root, sizeof root))
        return false;
    // The root is tried as configured and with its links resolved, because getcwd reports a path
    // free of links. realpath gives null for a root that does not exist, and the zero length then
    // skips it.
    for (const char *r : {static_cast<const char *>(root), static_cast<const char *>(realpath(root, real))}) {
        size_t len = r ? std::strlen(r) : 0;
        if (len == 0 || std::strncmp(cwd, r, len) != 0 || std::strncmp(cwd + len, "/drive_", 7) != 0)
            continue;
        const char *letter = cwd + len + 7;
        // The drive letter must be a whole directory name: "/drive_c/quon" passes and "/drive_cd"
        // does not.
        if (!(*letter >= 'a' && *letter <= 'z') || (letter[1] != '\0' && letter[1] != '/'))
            continue;
        // With the root /data, the working directory /data/drive_c/quon and the name maps\a this
        // yields "c:/quon/maps\a", which MapName then takes apart.
        int m = std::snprintf(out, size, "%c:%s/%s", *letter, letter + 1, name);
        return m > 0 && static_cast<size_t>(m) < size;
    }
    return false;
}

} // namespace

// Has three outcomes. A name with a drive, or with a leading backslash, lands below the data root.
// A relative name does so when the working directory is on a mapped drive. Anything else, such as
// /tmp/a, stays a host path and just has its backslashes turned. Nothing here checks that the file
// exists.
bool MapName(const char *name, char *out, size_t size)
{
    size_t n = std::strlen(name);
    bool drive = n >= 2 && IsDriveLetter(name[0]) && name[1] == ':';
    char on_drive[kPathMax];
    // Recurses once at most, since the name from OnDrive starts with a letter and a colon.
    if (!drive && name[0] != '\\' && name[0] != '/' && OnDrive(name, on_drive, sizeof on_drive))
        return MapName(on_drive, out, size);
    if (!drive && name[0] != '\\') {
        if (n + 1 > size)
            return false;
        // Runs to n inclusive to copy the terminator. A ".." is left for the system to follow.
        for (size_t i = 0; i <= n; i++)
            out[i] = name[i] == '\\' ? '/' : name[i];
        return true;
    }

    size_t len = 0;
    if (!DataRoot(out, size))
        return false;
    len = std::strlen(out);
    // Index 7 is the drive letter, and c stays for names that give none. Setting bit 0x20 makes an
    // ASCII capital small: D (0x44) becomes d (0x64).
    char tail[] = "/drive_c";
    if (drive)
        tail[7] = static_cast<char>(name[0] | 0x20);
    if (!Append(out, size, len, tail, 8))
        return false;
    // The floor for "..": len must not fall below it, or a name could climb out of its drive.
    const size_t drive_root = len;

    // Components of the rest; ".." removes the last one kept, but nothing of
    // the drive root itself.
    const char *p = drive ? name + 2 : name;
    while (*p) {
        while (*p == '\\' || *p == '/')
            p++;
        const char *start = p;
        while (*p && *p != '\\' && *p != '/')
            p++;
        size_t clen = static_cast<size_t>(p - start);
        // An empty part comes from separators at the end, so "C:\" maps to the drive directory
        // without a trailing slash.
        if (clen == 0 || (clen == 1 && start[0] == '.'))
            continue;
        if (clen == 2 && start[0] == '.' && start[1] == '.') {
            // Cuts back to the last slash and then drops the slash: .../drive_c/a/b becomes
            // .../drive_c/a. At the drive root neither step runs, so further ".." parts have no
            // effect.
            while (len > drive_root && out[len - 1] != '/')
                len--;
            if (len > drive_root)
                len--;
            out[len] = '\0';
            continue;
        }
        if (!Append(out, size, len, "/", 1) || !Append(out, size, len, start, clen))
            return false;
    }
    return true;
}

// Rebuilds the path one part at a time, so each directory searched already has its true spelling.
// An exact match is preferred at every step. With for_write the last part may be missing and then
// keeps the spelling given.
bool ResolveCase(const char *path, char *out, size_t size, bool for_write)
{
    size_t len = 0;
    if (size == 0)
        return false;
    out[0] = '\0';
    if (path[0] == '/' && !Append(out, size, len, "/", 1))
        return false;

    char found[kPathMax];
    const char *p = path;
    while (*p) {
        while (*p == '/')
            p++;
        if (*p == '\0')
            break;
        const char *start = p;
        while (*p && *p != '/')
            p++;
        size_t clen = static_cast<size_t>(p - start);
        // Slashes at the end do not count as another part.
        bool last = true;
        for (const char *q = p; *q; q++)
            if (*q != '/')
                last = false;

        // Remembered before the slash is added, so that the attempt can be undone down to the bare
        // directory.
        const size_t dir_len = len;
        if (len > 0 && out[len - 1] != '/' && !Append(out, size, len, "/", 1))
            return false;
        if (!Append(out, size, len, start, clen))
            return false;
        // Dot parts are taken over unchecked; there is no spelling to correct in them.
        bool dots = (clen == 1 && start[0] == '.') || (clen == 2 && start[0] == '.' && start[1] == '.');
        if (dots || Exists(out))
            continue;

        // Not there under this spelling: look in its directory.
        out[dir_len] = '\0';
        bool folded = FindFolded(out, start, clen, found, sizeof found);
        // The cut above removed the slash as well, so it has to be added again.
        len = dir_len;
        if (len > 0 && out[len - 1] != '/' && !Append(out, size, len, "/", 1))
            return false;
        if (folded) {
            // Reusing clen is sound because FindFolded accepts names of exactly this length.
            if (!Append(out, size, len, found, clen))
                return false;
        } else if (for_write && last) {
            if (!Append(out, size, len, start, clen))
                return false;
        } else {
            // A missing directory fails for writing too, as no directories are created here.
            return false;
        }
    }
    return true;
}

// Modes starting with r, "r+" included, need an existing file; the others go through WritePath.
// The path used is stored in opened on success alone, cut short if it does not fit.
FILE *OpenMapped(const char *name, const char *mode, char *opened, size_t size)
{
    char mapped[kPathMax];
    char resolved[kPathMax];
    if (!MapName(name, mapped, sizeof mapped))
        return nullptr;

    const char *path = mapped;
    if (mode[0] == 'r') {
        FILE *f = std::fopen(mapped, mode);
        if (f == nullptr) {
            // Another spelling can help just when the name was not found. Other errors, such as a
            // refused permission, end the attempt.
            if (errno != ENOENT && errno != ENOTDIR)
                return nullptr;
            if (!ResolveCase(mapped, resolved, sizeof resolved, false))
                return nullptr;
            path = resolved;
            f = std::fopen(path, mode);
        }
        if (f == nullptr)
            return nullptr;
        struct stat st;
        // On Linux a directory can be opened for reading and fails later, so it is turned away
        // here. Asking the open stream avoids a second lookup by name.
        if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
            std::fclose(f);
            return nullptr;
        }
        if (opened && size > 0)
            std::snprintf(opened, size, "%s", path);
        return f;
    }

    // Finds an existing file under another spelling first: writing save.cfg where Save.cfg exists
    // replaces that file instead of making a second one.
    if (!WritePath(name, resolved, sizeof resolved))
        return nullptr;
    FILE *f = std::fopen(resolved, mode);
    if (f && opened && size > 0)
        std::snprintf(opened, size, "%s", resolved);
    return f;
}

bool WritePath(const char *name, char *out, size_t size)
{
    char mapped[kPathMax];
    if (!MapName(name, mapped, sizeof mapped))
        return false;
    if (!Exists(mapped))
        return ResolveCase(mapped, out, size, true);
    const int n = std::snprintf(out, size, "%s", mapped);
    return n >= 0 && static_cast<size_t>(n) < size;
}

} // namespace vx::sys

namespace {

// The entry is a slice of the search path without its own terminator, hence the length. An empty
// entry yields the bare name. After a colon no slash is added: "c:" and x.so give "c:x.so", which
// MapName places at the drive's root.
bool JoinSearchEntry(const char *entry, size_t entry_len, const char *name, char *out, size_t size)
{
    size_t len = 0;
    if (size == 0)
        return false;
    out[0] = '\0';
    if (!Append(out, size, len, entry, entry_len))
        return false;
    if (entry_len > 0) {
        char last = entry[entry_len - 1];
        if (last != '/' && last != ':' && last != '\\' && !Append(out, size, len, "/", 1))
            return false;
    }
    return Append(out, size, len, name, std::strlen(name));
}

} // namespace

namespace vx::sys {

// Hands each joined name to open until one returns something other than null, and returns that
// result. Entries too long to join are passed over, and arg goes through untouched.
void *SearchAlongPath(const char *name, void *(*open)(const char *joined, void *arg), void *arg)
{
    char path[512];
    if (!SearchPath(path, sizeof path))
        return nullptr;
    char joined[kPathMax];
    for (const char *p = path;;) {
        const char *end = std::strchr(p, ';');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (JoinSearchEntry(p, len, name, joined, sizeof joined))
            if (void *result = open(joined, arg))
                return result;
        if (end == nullptr)
            return nullptr;
        // After a final semicolon this points at an empty entry, so "drivers;" tries drivers/name
        // and then the bare name.
        p = end + 1;
    }
}

} // namespace vx::sys

// A nonzero result means that the path fitted, not that the file exists: when no spelling is
// found, the mapped name is returned as it is.
vx_bool VxHostPathMap(const char *name, char *buffer, vx_uint32 size)
{
    char mapped[vx::sys::kPathMax];
    char resolved[vx::sys::kPathMax];
    if (name == nullptr || buffer == nullptr || !vx::sys::MapName(name, mapped, sizeof mapped))
        return 0;
    const char *path = mapped;
    struct stat st;
    if (stat(mapped, &st) != 0 && vx::sys::ResolveCase(mapped, resolved, sizeof resolved, false))
        path = resolved;
    const int n = std::snprintf(buffer, size, "%s", path);
    // snprintf reports the full length, so a cut path gives 0 although the buffer holds its
    // beginning.
    return n >= 0 && static_cast<vx_uint32>(n) < size;
}
