// PNG, JPEG and BMP images into true-colour pixelmaps, decoded by stb_image.
// Only those three decoders are compiled in, with static linkage, so no
// other format's decoder ever sees a file and the copy stays this file's own.
// The decoder's working memory comes from the C library and is freed before
// a call returns; what the caller gets is an engine pixelmap.
#include <cstddef>
#include <cstring>

#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/pixelmap.h>
#include <vexa/resource.h>
#include <vexa/texture.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

constexpr int kChannels = 3;
constexpr char kInMemory[] = "image in memory";
constexpr size_t kBlockSize = 64 * 1024;
// More than the largest image takes in any of the three formats (a BMP of
// 8192 x 8192 at 32 bits is 256 MiB).
constexpr size_t kFileMax = size_t{300} << 20;

// A whole file in one engine block, so that files and bytes in memory take
// one path, and the checks below know where the bytes end.
class FileBytes {
public:
    ~FileBytes()
    {
        if (block_)
            VxResFree(block_);
    }
    FileBytes() = default;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    // False after a failure report.
    bool Read(const char *name)
    {
        vx_file *file = VxFileOpenRead(name, 0, nullptr, nullptr);
        if (file == nullptr) {
            VxFailure("Could not open '%s' for reading", name);
            return false;
        }
        bool ok = true;
        for (;;) {
            if (size_ == room_ && !Grow(name)) {
                ok = false;
                break;
            }
            const size_t got = VxFileRead(block_ + size_, 1, room_ - size_, file);
            size_ += got;
            if (got == 0)
                break;
        }
        VxFileClose(file);
        return ok;
    }
    const vx_uint8 *data() const { return block_; }
    size_t size() const { return size_; }

private:
    bool Grow(const char *name)
    {
        const size_t room = room_ ? room_ * 2 : kBlockSize;
        if (room > kFileMax) {
            VxFailure("Could not read image '%s': the file is larger than %zu MiB", name, kFileMax >> 20);
            return false;
        }
        auto *bigger = static_cast<vx_uint8 *>(VxResAllocate(nullptr, room, VX_RES_SCRATCH));
        if (bigger == nullptr) {
            VxFailure("Could not read image '%s': no memory for %zu bytes of it", name, room);
            return false;
        }
        if (block_) {
            std::memcpy(bigger, block_, size_);
            VxResFree(block_);
        }
        block_ = bigger;
        room_ = room;
        return true;
    }

    vx_uint8 *block_ = nullptr;
    size_t size_ = 0, room_ = 0;
};

class Decoded {
public:
    explicit Decoded(stbi_uc *pixels) : pixels_(pixels) {}
    ~Decoded() { stbi_image_free(pixels_); }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;
    const stbi_uc *get() const { return pixels_; }

private:
    stbi_uc *pixels_;
};

vx_uint32 Le32(const vx_uint8 *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<vx_uint32>(p[3]) << 24;
}

// Where a JPEG's segments start, after its start marker and any fill bytes
// before it, as the decoder finds them; 0 for bytes that are no JPEG.
size_t JpegStart(const vx_uint8 *data, size_t size)
{
    size_t pos = 0;
    while (pos < size && data[pos] == 0xFF)
        pos++;
    return pos >= 1 && pos < size && data[pos] == 0xD8 ? pos + 1 : 0;
}

// The decoders read past the end of their bytes as zeros, so a JPEG or BMP
// cut short would come out whole with a grey or black end. A JPEG's image
// ends with its end marker, which stuffing keeps out of the coded data; a
// BMP's header says where its pixels start and how many rows of how many
// bits it has. (A PNG's chunks are checked by the decoder.)
bool CutShort(const vx_uint8 *data, size_t size, int w, int h)
{
    if (const size_t start = JpegStart(data, size)) {
        // Segments up to the first scan, then its end marker anywhere after.
        size_t at = start;
        while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA)
            at += data[at + 1] == 0xFF ? 1 : 2 + (data[at + 2] << 8 | data[at + 3]);
        if (at + 4 > size || data[at] != 0xFF)
            return at >= size;
        for (size_t j = at + 2; j + 1 < size; j++)
            if (data[j] == 0xFF && data[j + 1] == 0xD9)
                return false;
        return true;
    }
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
        // The decoder makes room for a chunk's claimed length before it
        // reads the chunk: a length beyond the file would cost gigabytes.
        for (size_t at = 8; at + 8 <= size;) {
            const uint64_t length = uint64_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
            if (std::memcmp(data + at + 4, "IEND", 4) == 0)
                return false;
            if (length + 12 > size - at)
                return true;
            at += 12 + length;
        }
        return false;
    }
    if (size >= 30 && data[0] == 'B' && data[1] == 'M') {
        const vx_uint32 header = Le32(data + 14);
        const int bits = header == 12 ? data[24] | data[25] << 8 : data[28] | data[29] << 8;
        const vx_uint32 compression = header == 12 || size < 34 ? 0 : Le32(data + 30);
        // Rows are padded to 4 bytes; bit-field pixels are plain rows too.
        if (compression != 0 && compression != 3)
            return false;
        const uint64_t row = (uint64_t{static_cast<vx_uint32>(w)} * bits + 31) / 32 * 4;
        return Le32(data + 10) + row * static_cast<vx_uint32>(h) > size;
    }
    return false;
}

// The JPEG decoder builds each Huffman table in arrays of 256 codes without
// checking that the table's counts stay within them, and decodes a scan with
// whatever its memory holds for a table no segment defined. Every table it
// could read, and every table a scan uses, is checked first, found the way
// it finds them: segments passed over by their lengths, any other bytes up
// to the next 0xFF, and nothing after a marker it does not know (where it
// stops). Null when they are sound, else what is wrong.
const char *JpegTablesUnsound(const vx_uint8 *data, size_t size, size_t start)
{
    // Bytes past the end read as zeros, as the decoder reads them.
    auto at = [&](size_t i) -> unsigned { return i < size ? data[i] : 0; };
    auto has_length = [](unsigned m) {
        return m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC4 || (m >= 0xDA && m <= 0xDD) ||
               (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
    };
    constexpr const char *kSound = nullptr;
    bool defined[2][4] = {}; // DC and AC tables 0 to 3
    bool progressive = false;
    for (size_t pos = start;;) {
        while (pos < size && data[pos] != 0xFF)
            pos++;
        while (pos < size && data[pos] == 0xFF)
            pos++;
        if (pos >= size)
            return kSound;
        const unsigned m = data[pos++];
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (!has_length(m))
            return kSound;
        const size_t length = at(pos) << 8 | at(pos + 1);
        if (m == 0xC2)
            progressive = true;
        if (m == 0xC4) {
            size_t p = pos + 2;
            for (long left = static_cast<long>(length) - 2; left > 0;) {
                const unsigned q = at(p++);
                if (q >> 4 > 1 || (q & 15) > 3)
                    return kSound; // the decoder refuses it
                size_t codes = 0;
                for (int i = 0; i < 16; i++)
                    codes += at(p++);
                if (codes > 256)
                    return "a Huffman table has more than 256 codes";
                defined[q >> 4][q & 15] = true;
                p += codes;
                left -= static_cast<long>(17 + codes);
            }
        }
        if (m == 0xDA) {
            // A progressive scan's first DC pass uses DC tables only, its DC
            // refinements none, its AC passes AC tables only.
            const unsigned components = at(pos + 2);
            const size_t after = pos + 3 + 2 * size_t{components};
            const unsigned spectral_start = at(after), approximation_high = at(after + 2) >> 4;
            const bool dc = !progressive || (spectral_start == 0 && approximation_high == 0);
            const bool ac = !progressive || spectral_start > 0;
            for (unsigned c = 0; c < components; c++) {
                const unsigned tables = at(pos + 4 + 2 * size_t{c});
                if ((tables >> 4) > 3 || (tables & 15) > 3)
                    return kSound; // the decoder refuses it
                if ((dc && !defined[0][tables >> 4]) || (ac && !defined[1][tables & 15]))
                    return "a scan uses a Huffman table no segment defines";
            }
        }
        pos += length;
    }
}

bool SizeAccepted(const char *name, int w, int h)
{
    if (w <= VX_TEXTURE_SIDE_MAX && h <= VX_TEXTURE_SIDE_MAX)
        return true;
    VxFailure("Image '%s' is %d x %d pixels: images of more than %d on a side are not read", name, w, h,
              VX_TEXTURE_SIDE_MAX);
    return false;
}

// The decoder's red, green, blue as the memory device's blue, green, red.
vx_pixelmap *Pixelmap(const char *name, const char *identifier, const stbi_uc *rgb, int w, int h)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGB_888, w, h, nullptr, 0);
    if (pm && identifier && (pm->identifier = VxResStrDup(pm, identifier)) == nullptr) {
        VxPixelmapFree(pm);
        pm = nullptr;
    }
    if (pm == nullptr) {
        VxFailure("Unable to make a %dx%d pixelmap for '%s'", w, h, name);
        return nullptr;
    }
    for (int y = 0; y < h; y++) {
        const stbi_uc *from = rgb + static_cast<size_t>(y) * w * kChannels;
        vx_uint8 *to = static_cast<vx_uint8 *>(pm->pixels) + ptrdiff_t{y} * pm->row_bytes;
        for (int x = 0; x < w; x++, from += kChannels, to += kChannels) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return pm;
}

vx_pixelmap *Decode(const vx_uint8 *data, size_t size, const char *name, const char *identifier)
{
    // The decoders count bytes in an int.
    if (size > kFileMax) {
        VxFailure("Could not read image '%s': %zu bytes are more than an image takes", name, size);
        return nullptr;
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    const size_t jpeg = JpegStart(data, size);
    if (const char *unsound = jpeg ? JpegTablesUnsound(data, size, jpeg) : nullptr) {
        VxFailure("Could not read image '%s': %s", name, unsound);
        return nullptr;
    }
    // The header alone first, so that a huge image is refused before
    // anything is allocated for it.
    if (stbi_info_from_memory(data, length, &w, &h, &channels)) {
        if (!SizeAccepted(name, w, h))
            return nullptr;
        if (CutShort(data, size, w, h)) {
            VxFailure("Could not read image '%s': it is cut short", name);
            return nullptr;
        }
    }
    Decoded rgb(stbi_load_from_memory(data, length, &w, &h, &channels, kChannels));
    if (rgb.get() == nullptr) {
        VxFailure("Could not read image '%s': %s", name, stbi_failure_reason());
        return nullptr;
    }
    // A BMP may say it has no rows, and the decoder gives it as it says.
    if (w < 1 || h < 1) {
        VxFailure("Could not read image '%s': it has no pixels", name);
        return nullptr;
    }
    return Pixelmap(name, identifier, rgb.get(), w, h);
}

} // namespace

extern "C" {

vx_pixelmap *VxTextureImageLoad(const char *name)
{
    FileBytes file;
    return file.Read(name) ? Decode(file.data(), file.size(), name, name) : nullptr;
}

vx_pixelmap *VxTextureImageRead(const void *bytes, size_t size, const char *identifier)
{
    return Decode(static_cast<const vx_uint8 *>(bytes), size, identifier ? identifier : kInMemory, identifier);
}

} // extern "C"
