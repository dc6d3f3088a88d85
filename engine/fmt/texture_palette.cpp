// True-colour pictures as 8-bit level textures in a palette. The renderer
// wants sides that are powers of two, and 256 is the most a level texture
// has; a smaller texture takes the mean of the pixels each texel covers.
#include <algorithm>
#include <cstddef>

#include <vexa/fw.h>
#include <vexa/pixelmap.h>
#include <vexa/resource.h>
#include <vexa/texture.h>

namespace {

// Each palette here is exactly this long, so any index Index returns fits the one byte a texel
// has.
constexpr int kEntries = 256;
constexpr int kLargestSide = 256;

// Entries below first still go into the texture's palette, but Index starts its search at first,
// so no texel is given one. PaletteRead fills the struct and keeps first within 0 to 255, which
// leaves Index at least one candidate.
struct Palette {
    int r[kEntries], g[kEntries], b[kEntries];
    int first;

    // Ordered dithering keeps gradients on a palette with coarse steps; the
    // weights follow the eye, which tells green apart best and blue least.
    vx_uint8 Index(const double (&rgb)[3], int x, int y) const
    {
        static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        // The offset runs from -20 (matrix value 0) to 17.5 (value 15), and 8 gives 0. It is the
        // same for all three channels, so it shifts brightness rather than hue, and the pattern
        // repeats every four texels both ways.
        const double d = (kBayer[y & 3][x & 3] / 16.0 - 0.5) * 40;
        // The sums may leave 0 to 255; they are not clamped, since they only feed the distance
        // below.
        const double c[3] = {rgb[0] + d, rgb[1] + d, rgb[2] + d};
        int best = first;
        double best_distance = -1;
        for (int i = first; i < kEntries; i++) {
            const double dr = r[i] - c[0], dg = g[i] - c[1], db = b[i] - c[2];
            // A miss of 10 costs 400 in green, 300 in red and 200 in blue. Squared distances order
            // the entries as their roots would.
            const double distance = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            // The negative start value makes the first candidate win outright; after that the
            // strict comparison keeps the lowest index among equals.
            if (best_distance < 0 || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        return static_cast<vx_uint8>(best);
    }
};

bool PaletteRead(vx_pixelmap *pm, int first, Palette *palette)
{
    // The product alone would let a 16 x 16 map through, so one side must also be 1. Both a row
    // and a column of 256 are accepted.
    if (pm == nullptr || pm->type != VX_PMT_RGBX_888 || pm->width * pm->height != kEntries ||
        (pm->width != 1 && pm->height != 1)) {
        VxFailure("A texture's palette must be a pixelmap of %d RGBX_888 entries", kEntries);
        return false;
    }
    if (first < 0 || first >= kEntries) {
        VxFailure("A texture cannot take palette entries from %d on", first);
        return false;
    }
    for (int i = 0; i < kEntries; i++) {
        // The index runs along whichever side is the long one. The value has red in bits 16 to 23,
        // so 0xFF8040 gives 255, 128, 64.
        const vx_uint32 c = VxPixelmapPixelGet(pm, pm->width == 1 ? 0 : i, pm->width == 1 ? i : 0);
        palette->r[i] = c >> 16 & 0xFF;
        palette->g[i] = c >> 8 & 0xFF;
        palette->b[i] = c & 0xFF;
    }
    palette->first = first;
    return true;
}

// The map and its own copy of the palette, as a colour-mapped TGA image
// loads.
vx_pixelmap *IndexedAllocate(int w, int h, const Palette &palette)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, w, h, nullptr, 0);
    if (pm == nullptr)
        return nullptr;
    pm->palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, kEntries, nullptr, 0);
    if (pm->palette == nullptr) {
        VxPixelmapFree(pm);
        return nullptr;
    }
    // From here the palette belongs to the map, so callers that give up later free the map alone.
    VxResAdd(pm, pm->palette);
    for (int i = 0; i < kEntries; i++) {
        // The palette is one pixel wide, so entry i is the start of row i and is found by the row
        // stride. Bytes are stored blue first, the order LayoutOf describes.
        vx_uint8 *slot = static_cast<vx_uint8 *>(pm->palette->pixels) + ptrdiff_t{i} * pm->palette->row_bytes;
        slot[0] = static_cast<vx_uint8>(palette.b[i]);
        slot[1] = static_cast<vx_uint8>(palette.g[i]);
        slot[2] = static_cast<vx_uint8>(palette.r[i]);
        slot[3] = 0;
    }
    return pm;
}

// Asks texel for each colour, row by row from the left, and stores the index nearest to it. texel
// must set all three components, because rgb is not initialised before the call.
template <class Texel>
vx_pixelmap *Make(int w, int h, const Palette &palette, const Texel &texel)
{
    vx_pixelmap *pm = IndexedAllocate(w, h, palette);
    if (pm == nullptr) {
        VxFailure("Unable to make a %dx%d texture", w, h);
        return nullptr;
    }
    for (int y = 0; y < h; y++) {
        vx_uint8 *row = static_cast<vx_uint8 *>(pm->pixels) + ptrdiff_t{y} * pm->row_bytes;
        for (int x = 0; x < w; x++) {
            double rgb[3];
            texel(x, y, rgb);
            row[x] = palette.Index(rgb, x, y);
        }
    }
    return pm;
}

// The largest power of two that is neither above n nor above 256: 300 gives 256, 100 gives 64, 64
// stays 64 and 1 stays 1.
int PowerOfTwoBelow(int n)
{
    int p = 1;
    while (p * 2 <= n && p * 2 <= kLargestSide)
        p *= 2;
    return p;
}

// Where red, green and blue lie in a pixel of the memory device.
struct Layout {
    int bytes, red, green, blue;
};

// Fills in the layout only when it returns true. The fourth byte of the 32-bit types is stepped
// over, so alpha has no effect on the texture.
bool LayoutOf(const vx_pixelmap *image, Layout *layout)
{
    switch (image->type) {
    case VX_PMT_RGB_888:
        *layout = {3, 2, 1, 0};
        return true;
    case VX_PMT_RGBX_888:
    case VX_PMT_RGBA_8888:
        *layout = {4, 2, 1, 0};
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" {

vx_pixelmap *VxTextureInPalette(vx_pixelmap *image, vx_pixelmap *palette, int first)
{
    const char *name = image && image->identifier ? image->identifier : "";
    Layout layout;
    // The null test must come first and LayoutOf last, as each later test reads through image.
    if (image == nullptr || image->pixels == nullptr || image->width == 0 || image->height == 0 ||
        !LayoutOf(image, &layout)) {
        VxFailure("Texture image '%s' holds no true-colour pixels", name);
        return nullptr;
    }
    Palette colours;
    if (!PaletteRead(palette, first, &colours))
        return nullptr;
    const int w = image->width, h = image->height;
    const int tw = PowerOfTwoBelow(w), th = PowerOfTwoBelow(h);
    const auto *pixels = static_cast<const vx_uint8 *>(image->pixels) +
                         ptrdiff_t{image->base_y} * image->row_bytes + ptrdiff_t{image->base_x} * layout.bytes;
    vx_pixelmap *pm = Make(tw, th, colours, [&](int x, int y, double (&rgb)[3]) {
        // The box of source columns for texel x. With w = 100 and tw = 64, texel 1 covers columns
        // 1 and 2 (100 / 64 = 1 up to 200 / 64 = 3), and texel 63 ends at 100. One box ends where
        // the next begins, so no pixel is missed or counted twice.
        const int x0 = x * w / tw, x1 = std::max(x0 + 1, (x + 1) * w / tw);
        const int y0 = y * h / th, y1 = std::max(y0 + 1, (y + 1) * h / th);
        double sum[3] = {};
        for (int sy = y0; sy < y1; sy++) {
            const vx_uint8 *p = pixels + ptrdiff_t{sy} * image->row_bytes + ptrdiff_t{x0} * layout.bytes;
            for (int sx = x0; sx < x1; sx++, p += layout.bytes) {
                sum[0] += p[layout.red];
                sum[1] += p[layout.green];
                sum[2] += p[layout.blue];
            }
        }
        const double n = static_cast<double>((x1 - x0) * (y1 - y0));
        for (int c = 0; c < 3; c++)
            rgb[c] = sum[c] / n;
    });
    // An image without an identifier gives a texture without one, but a failed copy of an existing
    // one discards the whole texture.
    if (pm && image->identifier && (pm->identifier = VxResStrDup(pm, image->identifier)) == nullptr) {
        VxPixelmapFree(pm);
        VxFailure("Unable to make a %dx%d texture", tw, th);
        return nullptr;
    }
    return pm;
}

vx_pixelmap *VxTextureMake(vx_int32 w, vx_int32 h, vx_texel_cbfn *texel, void *arg, vx_pixelmap *palette, int first)
{
    if (w <= 0 || h <= 0 || texel == nullptr) {
        VxFailure("A texture of %d x %d texels cannot be made", w, h);
        return nullptr;
    }
    Palette colours;
    if (!PaletteRead(palette, first, &colours))
        return nullptr;
    // The size is used as given, with no rounding by PowerOfTwoBelow. arg is handed to the
    // callback untouched.
    return Make(w, h, colours, [&](int x, int y, double (&rgb)[3]) { texel(x, y, rgb, arg); });
}

} // extern "C"
