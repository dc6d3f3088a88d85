/*
 * Turns a pixelmap into RGBA bytes and saves them as a PNG. PixelmapToRgba first turns away pixels
 * it cannot reach and types DirectColour cannot read, then walks the rectangle row by row, taking
 * each value straight to a colour or, for an indexed pixelmap, through its palette.
 * PixelmapWritePng starts from that buffer and squeezes out the alpha bytes where the type has
 * none. Both answer false with a text in *error when they fail.
 */
#include "pixelmap_png.h"

#include <stb_image_write.h>

namespace quon::tools {
namespace {

uint8_t Widen5(uint32_t v)
{
    // The mask lets callers pass a pixel shifted down with other channels still above this one. 16
    // becomes 128 | 4 = 132.
    v &= 0x1F;
    return static_cast<uint8_t>(v << 3 | v >> 2);
}

uint8_t Widen6(uint32_t v)
{
    v &= 0x3F;
    return static_cast<uint8_t>(v << 2 | v >> 4);
}

void Set(uint8_t *out, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0xFF)
{
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    out[3] = static_cast<uint8_t>(a);
}

void Grey(uint8_t *out, uint32_t level)
{
    Set(out, level & 0xFF, level & 0xFF, level & 0xFF);
}

// One pixel value of a type that carries its own colour; false for the rest.
bool DirectColour(vx_uint8 type, uint32_t v, uint8_t *out)
{
    switch (type) {
    case VX_PMT_RGB_555:
        Set(out, Widen5(v >> 10), Widen5(v >> 5), Widen5(v));
        return true;
    case VX_PMT_RGB_565:
        Set(out, Widen5(v >> 11), Widen6(v >> 5), Widen5(v));
        return true;
    case VX_PMT_RGB_888:
    case VX_PMT_RGBX_888:
        Set(out, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
        return true;
    case VX_PMT_RGBA_8888:
        Set(out, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24);
        return true;
    case VX_PMT_DEPTH_8:
    case VX_PMT_ALPHA_8:
        Grey(out, v);
        return true;
    case VX_PMT_DEPTH_16:
        Grey(out, v >> 8);
        return true;
    case VX_PMT_DEPTH_32:
        Grey(out, v >> 24);
        return true;
    default:
        return false;
    }
}

// The pixel at (x, y) of the pixelmap's own rectangle.
uint32_t PixelAt(vx_pixelmap *pm, int x, int y)
{
    // The getter counts from the pixelmap's origin: with origin_x 8, the leftmost column is asked
    // for as -8.
    return VxPixelmapPixelGet(pm, x - pm->origin_x, y - pm->origin_y);
}

bool Reachable(vx_pixelmap *pm, const char *what, std::string *error)
{
    // Null pixels are accepted when flagged as not addressable, since nothing here follows the
    // pointer itself: reads go through the getter.
    if (pm->pixels == nullptr && !(pm->flags & VX_PMF_NOT_ADDRESSABLE)) {
        *error = std::string(what) + " has no pixels";
        return false;
    }
    return true;
}

} // namespace

bool PixelmapToRgba(vx_pixelmap *pm, std::vector<uint8_t> *rgba, std::string *error)
{
    const int w = pm->width, h = pm->height;
    rgba->assign(size_t(w) * h * 4, 0);
    if (!Reachable(pm, "the pixelmap", error))
        return false;
    uint8_t probe[4];
    const bool indexed = pm->type == VX_PMT_INDEX_8;
    // Converting a trial value of 0 settles the type once, so the loop below can ignore
    // DirectColour's result.
    if (!indexed && !DirectColour(pm->type, 0, probe)) {
        *error = "pixel type " + std::to_string(pm->type) + " has no colour reading";
        return false;
    }
    vx_pixelmap *palette = indexed ? pm->palette : nullptr;
    if (palette && !Reachable(palette, "the palette", error))
        return false;
    if (palette && !DirectColour(palette->type, 0, probe)) {
        *error = "palette pixel type " + std::to_string(palette->type) + " has no colour reading";
        return false;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t *out = rgba->data() + (size_t(y) * w + x) * 4;
            const uint32_t v = PixelAt(pm, x, y);
            // An index picks a row in column 0 of the palette: with 128 rows, 127 is looked up and
            // 200 gives opaque black.
            if (!indexed)
                DirectColour(pm->type, v, out);
            else if (palette == nullptr)
                Grey(out, v);
            else if (v < palette->height)
                DirectColour(palette->type, PixelAt(palette, 0, int(v)), out);
            else
                Set(out, 0, 0, 0);
        }
    }
    return true;
}

bool PixelmapWritePng(vx_pixelmap *pm, const std::string &path, std::string *error)
{
    if (pm->width == 0 || pm->height == 0) {
        *error = "an empty pixelmap cannot be a PNG image";
        return false;
    }
    std::vector<uint8_t> rgba;
    if (!PixelmapToRgba(pm, &rgba, error))
        return false;
    int channels = 4;
    if (pm->type != VX_PMT_RGBA_8888) {
        channels = 3;
        // Packing in place must run from front to back, where a write never passes the next read:
        // pixel 2 moves from bytes 8-10 to 6-8. The vector keeps its old length; the width, height
        // and channel count below limit what is written.
        for (size_t i = 0, n = rgba.size() / 4; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                rgba[i * 3 + c] = rgba[i * 4 + c];
    }
    if (!stbi_write_png(path.c_str(), pm->width, pm->height, channels, rgba.data(), pm->width * channels)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace quon::tools
