// "Standard IO", the default file system: C library streams over mapped
// names, read along the search path, identified by their first bytes.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <vexa/fw.h>

#include "std/std_private.h"

namespace {

// Implements a file system over C library streams, where every open handle is a StdFile. Reading
// finds the name in place or along the search path, lets the caller's function judge the first
// bytes, then reopens the file from its start. Writing goes to a temporary file beside the target,
// and only a close that keeps it renames it over the target, so the target holds the old content
// or the new one whole. Data written thus appears under its name only after the close.
constexpr char kModule[] = "stdfile";

// Longest program file name the file system takes.
constexpr size_t kNameMax = 511;

// A file being written: where its bytes go, and the file they replace.
struct Replacing {
    char temp[vx::sys::kPathMax + 32];
    char target[vx::sys::kPathMax];
};

// Text mode reads "\r\n" as "\n", as files written on Windows expect.
struct StdFile {
    FILE *fp;
    bool text;
    Replacing *replacing; // null for a file being read
};

// Takes over fp and replacing: when there is no memory for the handle, the stream is closed and
// the temporary file and its record go too, so callers can return the result as it is.
StdFile *Wrap(FILE *fp, bool text, Replacing *replacing = nullptr)
{
    auto *f = new (std::nothrow) StdFile{fp, text, replacing};
    if (f == nullptr) {
        std::fclose(fp);
        if (replacing != nullptr) {
            unlink(replacing->temp);
            delete replacing;
        }
    }
    return f;
}

StdFile *Handle(void *h)
{
    return static_cast<StdFile *>(h);
}

bool NameFits(const char *name)
{
    size_t n = std::strlen(name);
    if (n <= kNameMax)
        return true;
    VxWarning("File name too long (%d characters): %.40s...", static_cast<int>(n), name);
    return false;
}

// Where a file was found, for reopening it.
struct Found {
    char *path;
    size_t size;
};

void *OpenFound(const char *name, void *arg)
{
    auto *found = static_cast<Found *>(arg);
    return vx::sys::OpenMapped(name, "rb", found->path, found->size);
}

// Opens a name where it stands, then, for a bare name, along the search path.
FILE *OpenSearching(const char *name, char *opened, size_t size)
{
    Found found{opened, size};
    if (void *f = OpenFound(name, &found))
        return static_cast<FILE *>(f);
    // A name with a drive or directory in it says where the file is, so it is not looked for
    // elsewhere.
    if (std::strpbrk(name, ":/\\"))
        return nullptr;
    return static_cast<FILE *>(vx::sys::SearchAlongPath(name, OpenFound, &found));
}

vx_uint32 StdAttributes()
{
    return 0x1f;
}

// pmode carries the wanted mode in and, when first bytes are asked for, the identified one out. A
// file shorter than n_magics fails to open.
void *StdOpenRead(const char *name, vx_uint32 n_magics, vx_mode_test_cbfn *identify, int *pmode)
{
    if (name == nullptr || !NameFits(name))
        return nullptr;
    char opened[vx::sys::kPathMax];
    FILE *fp = OpenSearching(name, opened, sizeof opened);
    if (fp == nullptr)
        return nullptr;

    int mode = pmode ? *pmode : VX_FS_MODE_BINARY;
    if (n_magics > 0) {
        vx_uint8 local[64];
        vx_uint8 *magics = n_magics <= sizeof local ? local : static_cast<vx_uint8 *>(std::malloc(n_magics));
        bool whole = magics && std::fread(magics, 1, n_magics, fp) == n_magics;
        if (whole && identify)
            mode = identify(magics, n_magics);
        if (magics != local)
            std::free(magics);
        if (!whole) {
            std::fclose(fp);
            return nullptr;
        }
        if (pmode)
            *pmode = mode;
    }
    // The host path in opened brings back the same file from its first byte, without a second
    // search or the need to seek.
    std::fclose(fp);

    switch (mode) {
    case VX_FS_MODE_BINARY:
    case VX_FS_MODE_TEXT:
        break;
    case VX_FS_MODE_UNKNOWN:
        return nullptr;
    default:
        VxFailure("VxStdFileOpenRead: invalid open_mode %d", mode);
        return nullptr;
    }
    fp = std::fopen(opened, "rb");
    return fp ? Wrap(fp, mode == VX_FS_MODE_TEXT) : nullptr;
}

// A new file beside the target, in its directory so that the rename is one
// step of that file system; the file keeps the permissions of the one it
// replaces.
int CreateBeside(Replacing &r, const struct stat *old)
{
    const char *slash = std::strrchr(r.target, '/');
    const int dir = slash ? static_cast<int>(slash - r.target + 1) : 0;
    static unsigned serial;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int n = std::snprintf(r.temp, sizeof r.temp, "%.*s.vx-%ld-%u.tmp", dir, r.target,
                                    static_cast<long>(getpid()), serial++);
        if (n < 0 || static_cast<size_t>(n) >= sizeof r.temp)
            return -1;
        // O_EXCL refuses a name already taken, and just that failure goes on to the next serial.
        int fd = open(r.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? old->st_mode & 07777 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void *StdOpenWrite(const char *name, int mode)
{
    if (name == nullptr || !NameFits(name))
        return nullptr;
    auto *r = new (std::nothrow) Replacing;
    if (r == nullptr || !vx::sys::WritePath(name, r->target, sizeof r->target)) {
        delete r;
        return nullptr;
    }
    // A link is followed, so that what it points to is what changes.
    struct stat st;
    bool there = stat(r->target, &st) == 0;
    char real[PATH_MAX];
    if (there && (S_ISDIR(st.st_mode) || realpath(r->target, real) == nullptr ||
                  std::snprintf(r->target, sizeof r->target, "%s", real) >= static_cast<int>(sizeof r->target))) {
        delete r;
        return nullptr;
    }
    int fd = CreateBeside(*r, there ? &st : nullptr);
    if (fd < 0) {
        delete r;
        return nullptr;
    }
    // The mode given to open was cut by the umask, so the old permissions are set again in full.
    if (there)
        fchmod(fd, st.st_mode & 07777);
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        close(fd);
        unlink(r->temp);
        delete r;
        return nullptr;
    }
    return Wrap(fp, mode == VX_FS_MODE_TEXT, r);
}

// Puts the new file in place or drops it. A keep of 0, or a failure on the way, removes the
// temporary file and leaves the target as it was. The result is 1 only when the rename was done;
// for a file being read it is 0.
int StdCloseWrite(void *h, vx_bool keep)
{
    StdFile *f = Handle(h);
    bool ok = keep && f->replacing != nullptr;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (ok)
        ok = std::fflush(f->fp) == 0 && !std::ferror(f->fp) && fsync(fileno(f->fp)) == 0;
    // fclose comes first in the condition so that the stream is closed even after a failure.
    ok = std::fclose(f->fp) == 0 && ok;
    if (Replacing *r = f->replacing) {
        ok = ok && std::rename(r->temp, r->target) == 0;
        if (!ok)
            unlink(r->temp);
        delete r;
    }
    delete f;
    return ok;
}

void StdClose(void *h)
{
    if (Handle(h)->replacing != nullptr) {
        StdCloseWrite(h, 1);
        return;
    }
    std::fclose(Handle(h)->fp);
    delete Handle(h);
}

int StdEof(void *h)
{
    return std::feof(Handle(h)->fp);
}

// In text mode "a\r\nb\rc" comes out as a, \n, b, \r, c: a lone '\r' is kept, and the character
// read after it is pushed back.
int StdGetChar(void *h)
{
    StdFile *f = Handle(h);
    int c = std::getc(f->fp);
    if (c == '\r' && f->text) {
        int next = std::getc(f->fp);
        if (next == '\n')
            return next;
        if (next != EOF)
            std::ungetc(next, f->fp);
    }
    return c;
}

void StdPutChar(int c, void *h)
{
    std::putc(c, Handle(h)->fp);
}

size_t StdRead(void *buffer, size_t size, size_t count, void *h)
{
    StdFile *f = Handle(h);
    if (!f->text)
        return std::fread(buffer, size, count, f->fp);
    if (size == 0)
        return 0;
    // fread would miss the line-end folding, so text is gathered by character. With size 4, count
    // 3 and 10 characters left, all 10 are stored and 2 is returned.
    auto *out = static_cast<unsigned char *>(buffer);
    size_t total = size * count, n = 0;
    // A product that wrapped round no longer divides back to size.
    if (count != 0 && total / count != size)
        return 0;
    for (int c; n < total && (c = StdGetChar(h)) != EOF;)
        out[n++] = static_cast<unsigned char>(c);
    return n / size;
}

size_t StdWrite(const void *buffer, size_t size, size_t count, void *h)
{
    return std::fwrite(buffer, size, count, Handle(h)->fp);
}

// Returns the length without the line end, so 0 means an empty line as well as the end of the
// file. A line that fills the buffer is split: with size 4, "abc\n" gives "abc" and the next call
// gives an empty line.
int StdGetLine(char *buffer, size_t size, void *h)
{
    VX_ASSERT_TEXT(kModule, "f", h != nullptr);
    if (h == nullptr || size == 0)
        return 0;
    size_t n = 0;
    int c = EOF;
    while (n + 1 < size && (c = StdGetChar(h)) != EOF && c != '\n')
        buffer[n++] = static_cast<char>(c);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void StdPutLine(const char *text, void *h)
{
    std::fputs(text, Handle(h)->fp);
    std::putc('\n', Handle(h)->fp);
}

// Counts bytes of the file, also in text mode, where "\r\n" is two.
void StdAdvance(size_t count, void *h)
{
    FILE *fp = Handle(h)->fp;
    if (count <= 0x7fffffff && std::fseek(fp, static_cast<long>(count), SEEK_CUR) == 0)
        return;
    // Not seekable (or a huge step): read over it.
    while (count > 0 && std::getc(fp) != EOF)
        count--;
}

constexpr vx_filesystem kStdioFilesystem{
    .identifier = "Standard IO",
    .attributes = StdAttributes,
    .open_read = StdOpenRead,
    .open_write = StdOpenWrite,
    .close = StdClose,
    .eof = StdEof,
    .getchr = StdGetChar,
    .putchr = StdPutChar,
    .read = StdRead,
    .write = StdWrite,
    .getline = StdGetLine,
    .putline = StdPutLine,
    .advance = StdAdvance,
    .close_write = StdCloseWrite,
};

} // namespace

namespace vx::sys {

const vx_filesystem *StdioFilesystem()
{
    return &kStdioFilesystem;
}

} // namespace vx::sys
