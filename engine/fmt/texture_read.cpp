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
// The decoders refuse a larger image too, should its header be read twice
// with different answers.
#define STBI_MAX_DIMENSIONS VX_TEXTURE_SIDE_MAX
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

// The decoder reads files through the engine's file layer.
class FileSource {
public:
    explicit FileSource(const char *name) : file_(VxFileOpenRead(name, 0, nullptr, nullptr)) {}
    ~FileSource()
    {
        if (file_)
            VxFileClose(file_);
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    bool is_open() const { return file_ != nullptr; }
    const stbi_io_callbacks *callbacks() const { return &kCallbacks; }
    void *user() { return file_; }

private:
    static int Read(void *user, char *data, int size)
    {
        return static_cast<int>(VxFileRead(data, 1, static_cast<size_t>(size), static_cast<vx_file *>(user)));
    }
    // The decoders only ever skip forward.
    static void Skip(void *user, int n)
    {
        if (n > 0)
            VxFileAdvance(static_cast<size_t>(n), static_cast<vx_file *>(user));
    }
    static int Eof(void *user) { return VxFileEof(static_cast<vx_file *>(user)); }

    static constexpr stbi_io_callbacks kCallbacks{Read, Skip, Eof};
    vx_file *file_;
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
    if (rgb == nullptr) {
        VxFailure("Could not read image '%s': %s", name, stbi_failure_reason());
        return nullptr;
    }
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

} // namespace

extern "C" {

vx_pixelmap *VxTextureImageLoad(const char *name)
{
    // Opened twice: once for the header alone, so that a huge image is
    // refused before anything is allocated for it.
    int w = 0, h = 0, channels = 0;
    {
        FileSource header(name);
        if (!header.is_open()) {
            VxFailure("Could not open '%s' for reading", name);
            return nullptr;
        }
        if (stbi_info_from_callbacks(header.callbacks(), header.user(), &w, &h, &channels) &&
            !SizeAccepted(name, w, h))
            return nullptr;
    }
    FileSource file(name);
    if (!file.is_open()) {
        VxFailure("Could not open '%s' for reading", name);
        return nullptr;
    }
    Decoded rgb(stbi_load_from_callbacks(file.callbacks(), file.user(), &w, &h, &channels, kChannels));
    return Pixelmap(name, name, rgb.get(), w, h);
}

vx_pixelmap *VxTextureImageRead(const void *bytes, size_t size, const char *identifier)
{
    const char *name = identifier ? identifier : kInMemory;
    // The decoders count bytes in an int.
    if (size > static_cast<size_t>(INT32_MAX)) {
        VxFailure("Could not read image '%s': %zu bytes are more than an image may hold", name, size);
        return nullptr;
    }
    const auto *data = static_cast<const stbi_uc *>(bytes);
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(data, length, &w, &h, &channels) && !SizeAccepted(name, w, h))
        return nullptr;
    Decoded rgb(stbi_load_from_memory(data, length, &w, &h, &channels, kChannels));
    return Pixelmap(name, identifier, rgb.get(), w, h);
}

} // extern "C"
