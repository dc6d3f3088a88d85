/*
 * Serves one block of bytes as the contents of the files opened for reading, through a table of
 * callbacks. The block and the name filter are shared by all opens, while each open gets a Reader
 * with its own position, freed by Close. MemoryFileSet goes before an open, as positions are
 * measured against the current size.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quon::fuzz {
namespace {

const unsigned char *g_data;
size_t g_size;
const char *g_only_name;

struct Reader {
    size_t at = 0;
    bool eof = false;
};

void *OpenRead(const char *name, vx_uint32 n_magics, vx_mode_test_cbfn *identify, int *pmode)
{
    if (g_only_name != nullptr) {
        const char *base = std::strrchr(name, '/');
        if (VxStrICmp(base ? base + 1 : name, g_only_name) != 0)
            return nullptr;
    }
    // identify is handed n_magics bytes, so a shorter input is turned away first.
    if (g_size < n_magics)
        return nullptr;
    int mode = identify ? identify(const_cast<vx_uint8 *>(g_data), n_magics) : VX_FS_MODE_BINARY;
    if (mode == VX_FS_MODE_UNKNOWN)
        return nullptr;
    *pmode = mode;
    return new Reader;
}

void *OpenWrite(const char *, int)
{
    return nullptr;
}

void Close(void *handle)
{
    delete static_cast<Reader *>(handle);
}

int Eof(void *handle)
{
    return static_cast<Reader *>(handle)->eof;
}

int GetChar(void *handle)
{
    auto *r = static_cast<Reader *>(handle);
    if (r->at >= g_size) {
        r->eof = true;
        return EOF;
    }
    return g_data[r->at++];
}

size_t Read(void *buffer, size_t size, size_t count, void *handle)
{
    auto *r = static_cast<Reader *>(handle);
    if (size == 0)
        return 0;
    const size_t left = g_size - r->at;
    const size_t items = std::min(count, left / size);
    std::memcpy(buffer, g_data + r->at, items * size);
    r->at += items * size;
    // A short read also uses up the odd bytes: with 10 left, size 4 and count 3, two items are
    // copied and at skips the last 2.
    if (items < count) {
        r->at += left % size;
        r->eof = true;
    }
    return items;
}

int GetLine(char *buffer, size_t size, void *handle)
{
    size_t n = 0;
    int c = EOF;
    // Room is tested before a character is taken, so the rest of a long line stays for the next
    // call.
    while (n + 1 < size && (c = GetChar(handle)) != EOF && c != '\n')
        buffer[n++] = static_cast<char>(c);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void Advance(size_t count, void *handle)
{
    auto *r = static_cast<Reader *>(handle);
    // Stopping at g_size keeps the subtraction in Read from wrapping.
    r->at += std::min(count, g_size - r->at);
}

} // namespace

const vx_filesystem kMemoryFiles{
    .identifier = "fuzz input",
    .attributes = [] { return vx_uint32{0x1f}; },
    .open_read = OpenRead,
    .open_write = OpenWrite,
    .close = Close,
    .eof = Eof,
    .getchr = GetChar,
    .putchr = [](int, void *) {},
    .read = Read,
    .write = [](const void *, size_t, size_t, void *) { return size_t{0}; },
    .getline = GetLine,
    .putline = [](const char *, void *) {},
    .advance = Advance,
};

void MemoryFileSet(const void *data, size_t size)
{
    g_data = static_cast<const unsigned char *>(data);
    g_size = size;
}

void MemoryFileOnlyName(const char *name)
{
    g_only_name = name;
}

} // namespace quon::fuzz
