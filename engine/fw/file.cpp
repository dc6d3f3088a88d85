// Engine files: resources wrapping the handles of the installed file system.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/std.h>

#include "fw/fw_private.h"

namespace {

constexpr char kModule[] = "file";

// Every operation needs its slot of the installed table; a missing one is a
// broken invariant, and the operation then does nothing.
#define VX_REQUIRE_SLOT(slot, ...)                                   \
    do {                                                             \
        if (fw.fsys->slot == nullptr) {                              \
            _VxAssert("fw.fsys->" #slot " != NULL", kModule, __LINE__); \
            return __VA_ARGS__;                                      \
        }                                                            \
    } while (0)

// Takes over raw: afterwards either the returned resource closes it when freed, or, with no memory
// for one, it is closed here. The name is kept in the same block as the struct, so one free
// releases both.
vx_file *Wrap(void *raw, bool writing, int mode, const char *name)
{
    size_t n = std::strlen(name);
    auto *f = static_cast<vx_file *>(VxResAllocate(fw.res, sizeof(vx_file) + n, VX_RES_FILE));
    if (f == nullptr) {
        if (fw.fsys->close)
            fw.fsys->close(raw);
        return nullptr;
    }
    f->raw_file = raw;
    f->writing = writing;
    f->mode = mode;
    f->failed = false;
    std::memcpy(f->name, name, n + 1);
    return f;
}

// Ends the file system's side of a file; for a written one, whether it now
// stands in place of the old.
bool CloseRaw(vx_file *f, bool keep)
{
    void *raw = f->raw_file;
    if (raw == nullptr)
        return false;
    // Cleared before the file system is called, so that the handle is ended once: VxFileCloseWrite
    // comes through here and then frees the resource, whose FileFree calls this again and finds
    // nothing to do.
    f->raw_file = nullptr;
    // One short write earlier (VxFileWrite sets failed) overrides the caller's wish to keep the
    // file.
    keep = keep && !f->failed;
    if (f->writing && fw.fsys->close_write != nullptr)
        return fw.fsys->close_write(raw, keep) != 0 && keep;
    VX_ASSERT_TEXT(kModule, "fw.fsys->close != NULL", fw.fsys->close != nullptr);
    if (fw.fsys->close)
        fw.fsys->close(raw);
    return keep;
}

} // namespace

namespace vx::fw {

// Plain closing, or freeing the whole resource tree, asks to keep a written file; nobody is left
// to hear whether it worked, which only VxFileCloseWrite reports.
void FileFree(void *res, vx_uint8, vx_uint32)
{
    CloseRaw(static_cast<vx_file *>(res), true);
}

} // namespace vx::fw

extern "C" {

vx_file *VxFileOpenRead(const char *name, vx_uint32 n_magics, vx_mode_test_cbfn *identify, int *pmode)
{
    VX_REQUIRE_SLOT(open_read, nullptr);
    if (name == nullptr)
        return nullptr;
    // Receives the mode when the caller passes no pmode; the file is then recorded as binary.
    int local = VX_FS_MODE_BINARY;
    void *raw = fw.fsys->open_read(name, n_magics, identify, pmode ? pmode : &local);
    if (raw == nullptr)
        return nullptr;
    return Wrap(raw, false, pmode ? *pmode : VX_FS_MODE_BINARY, name);
}

vx_file *VxFileOpenWrite(const char *name, int mode)
{
    VX_REQUIRE_SLOT(open_write, nullptr);
    if (name == nullptr)
        return nullptr;
    void *raw = fw.fsys->open_write(name, mode);
    if (raw == nullptr)
        return nullptr;
    return Wrap(raw, true, mode, name);
}

vx_bool VxFileCloseWrite(vx_file *file, vx_bool keep)
{
    if (file == nullptr)
        return 0;
    bool in_place = CloseRaw(file, keep != 0);
    // Warned only if the caller wanted the file: dropping it on purpose is no error. The name sits
    // in the resource, so this must come before VxResFree.
    if (keep && !in_place)
        VxWarning("Could not write \"%s\": the file that was there is kept", file->name);
    VxResFree(file);
    return in_place;
}

void VxFileClose(vx_file *file)
{
    VxResFree(file);
}

vx_uint32 VxFileAttributes(void)
{
    VX_REQUIRE_SLOT(attributes, 0);
    return fw.fsys->attributes();
}

int VxFileEof(vx_file *file)
{
    VX_REQUIRE_SLOT(eof, 0);
    return fw.fsys->eof(file->raw_file);
}

int VxFileGetChar(vx_file *file)
{
    VX_REQUIRE_SLOT(getchr, EOF);
    return fw.fsys->getchr(file->raw_file);
}

void VxFilePutChar(int c, vx_file *file)
{
    VX_REQUIRE_SLOT(putchr);
    fw.fsys->putchr(c, file->raw_file);
}

size_t VxFileRead(void *buffer, size_t size, size_t count, vx_file *file)
{
    VX_REQUIRE_SLOT(read, 0);
    return fw.fsys->read(buffer, size, count, file->raw_file);
}

size_t VxFileWrite(const void *buffer, size_t size, size_t count, vx_file *file)
{
    VX_REQUIRE_SLOT(write, 0);
    size_t n = fw.fsys->write(buffer, size, count, file->raw_file);
    // With a size of 0 there is nothing to write, so a return of 0 is no failure. Otherwise 3 of
    // 10 items written marks the file, and closing then refuses to keep it.
    if (n < count && size != 0)
        file->failed = true;
    return n;
}

int VxFileGetLine(char *buffer, size_t size, vx_file *file)
{
    // A null or already closed file is caught before the table is looked at and yields 0.
    if (file == nullptr || file->raw_file == nullptr) {
        _VxAssert("((vx_file *)f)->raw_file", kModule, __LINE__);
        return 0;
    }
    VX_REQUIRE_SLOT(getline, 0);
    return fw.fsys->getline(buffer, size, file->raw_file);
}

void VxFilePutLine(const char *text, vx_file *file)
{
    VX_REQUIRE_SLOT(putline);
    fw.fsys->putline(text, file->raw_file);
}

void VxFileAdvance(size_t count, vx_file *file)
{
    VX_REQUIRE_SLOT(advance);
    fw.fsys->advance(count, file->raw_file);
}

int VxFilePrintf(vx_file *file, const char *format, ...)
{
    char *text = VxScratchString();
    // The first vsnprintf uses up args; the copy is there for a second pass over the same
    // arguments.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(text, VxScratchStringSize(), format, args);
    va_end(args);
    // A longer text is formatted again in a block of its own rather than cut:
    // what is written is data.
    char *block = nullptr;
    // n leaves out the terminator: with 256 scratch bytes, say, 255 characters fit, while 256 need
    // a block of 257.
    if (n >= VxScratchStringSize()) {
        block = static_cast<char *>(VxResAllocate(fw.res, static_cast<size_t>(n) + 1, VX_RES_STRING));
        if (block == nullptr)
            n = -1;
        else
            std::vsnprintf(block, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    if (n < 0)
        return 0;
    // A short write is not visible in the result, which stays n; it is remembered in file->failed
    // and surfaces at VxFileCloseWrite.
    VxFileWrite(block ? block : text, 1, static_cast<size_t>(n), file);
    if (block)
        VxResFree(block);
    return n;
}

vx_int32 VxWriteModeSet(vx_int32 mode)
{
    vx_int32 old = fw.open_mode;
    fw.open_mode = mode;
    return old;
}

} // extern "C"
