/*
 * Loads a primitive library through the engine, gives it memory pixelmaps to draw into and checks
 * the pixels that come out. A test makes a PrimLibrary and a Target, builds vertices with Project
 * or Screen, and passes them to DrawTriangles, which compiles the state before it opens the frame.
 * CheckerMap and IndexedTables supply textures and lookup tables built from the same five checker
 * colours. The result goes to ExpectReference or SamePixels, or is counted pixel by pixel in
 * CountWrites. Engine errors are recorded as gtest failures, so these helpers must run inside a
 * test.
 */
#include "prim_fixture.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pixelmap_png.h"

namespace quon::test {

PrimLibrary::PrimLibrary(const char *image)
{
    // A failed load is recorded as a test failure and leaves lib null, so operator-> must not be
    // used after it.
    if (VxDevAdd(&device_, image, nullptr) != VXE_OK) {
        ADD_FAILURE() << "cannot load " << image;
        return;
    }
    vx_object *found = nullptr;
    EXPECT_EQ(Container(device_)->find(reinterpret_cast<vx_object *>(device_), &found, VXT_PRIMITIVE_LIBRARY,
                                       VX_PRIM_FACILITY_NAME, nullptr),
              VXE_OK);
    // lib is a borrowed pointer: the destructor removes just the device, and lib must not be used
    // after that.
    lib = reinterpret_cast<vx_prim_library *>(found);
    if (lib) {
        EXPECT_GE(lib->dispatch->apiVersion(lib), VX_PRIM_API_VERSION);
    }
}

PrimLibrary::~PrimLibrary()
{
    if (device_)
        VxDevRemove(device_);
}

Target::Target(vx_uint8 type, int w, int h, bool with_depth, uint32_t clear)
{
    colour = VxPixelmapAllocate(type, w, h, nullptr, 0);
    EXPECT_NE(colour, nullptr);
    VxPixelmapFill(colour, clear);
    if (with_depth) {
        depth = VxPixelmapMatch(colour, VX_MATCH_DEPTH_16);
        EXPECT_NE(depth, nullptr);
        VxPixelmapFill(depth, 0xFFFF);
    }
    // The target borrows both pixelmaps, which this object frees, so it must not be used after the
    // Target is gone. Its depth is null when no depth buffer was asked for.
    target.colour = colour;
    target.depth = depth;
}

Target::~Target()
{
    if (depth)
        VxPixelmapFree(depth);
    if (colour)
        VxPixelmapFree(colour);
}

// The focal length of h / 2 gives the 90 degree view: on a 64 x 64 screen the point (1, 1, -2)
// lands at x = 32 + 32 / 2 = 48 and y = 32 - 32 / 2 = 16. z must be negative, since cw is divided
// by.
vx_prim_vertex Project(float x, float y, float z, float u, float v, int w, int h, float r, float g, float b, float a)
{
    constexpr float kNear = 1.0f, kFar = 100.0f;
    const float cw = -z; // clip w: distance in front
    const float f = h / 2.0f;
    const float big = 2.0f * kNear * kFar / (kFar - kNear);
    // With near 1 and far 100, big is about 2.02. A distance of 1 gives +1, 100 gives -1, and 2
    // already gives about -0.01, so half the depth range is spent on the first unit behind the
    // near plane.
    const float zndc = (1.0f - big / kNear) + big / cw; // +1 at the near plane, -1 at the far one
    vx_prim_vertex o{};
    o.x = w / 2.0f + f * x / cw;
    o.y = h / 2.0f - f * y / cw;
    // The sign is turned so that z grows with distance, from -32767 at the near plane to 32767 at
    // the far one.
    o.z = -32767.0f * zndc;
    o.q = 1.0f / cw;
    o.u = u * o.q;
    o.v = v * o.q;
    o.r = r;
    o.g = g;
    o.b = b;
    o.a = a;
    return o;
}

// Callers pass plain texture coordinates and the division by w happens here: u = 8 with q = 0.5 is
// stored as 4.
vx_prim_vertex Screen(float x, float y, float z, float q, float u, float v, float r, float g, float b, float a)
{
    vx_prim_vertex o{};
    o.x = x;
    o.y = y;
    o.z = z;
    o.q = q;
    o.u = u * q;
    o.v = v * q;
    o.r = r;
    o.g = g;
    o.b = b;
    o.a = a;
    return o;
}

void DrawTriangles(PrimLibrary &lib, Target &t, const vx_prim_state &state, const std::vector<vx_prim_vertex> &v,
                   const std::vector<vx_uint32> &indices)
{
    vx_prim_compiled c;
    EXPECT_EQ(lib->stateCompile(lib.lib, &c, &state, &t.target), VXE_OK);
    EXPECT_EQ(lib->frameBegin(lib.lib, &t.target), VXE_OK);
    // Without indices the vertices are taken in order, three to a triangle. The division drops an
    // incomplete last one, so 7 vertices make 2 triangles.
    const auto n = static_cast<vx_int32>((indices.empty() ? v.size() : indices.size()) / 3);
    EXPECT_EQ(lib->trianglesDraw(lib.lib, &c, v.data(), indices.empty() ? nullptr : indices.data(), n, nullptr),
              VXE_OK);
    EXPECT_EQ(lib->frameEnd(lib.lib), VXE_OK);
}

// Each primitive has a frame of its own, so a pixel's count is the number of primitives that
// touched it. Two triangles sharing an edge without overlap or gap leave 1 along it, while 2 shows
// an overlap and 0 a hole. Writing a pixel twice within one draw call still counts once.
std::vector<int> CountWrites(PrimLibrary &lib, int w, int h, int count,
                             const std::function<void(const vx_prim_compiled &, int)> &draw)
{
    Target t(VX_PMT_INDEX_8, w, h, false, 0);
    vx_prim_state state{};
    state.flags = VX_PRIMF_CONSTANT_COLOUR;
    // A write is recognised by a non-zero pixel, so the colour must differ from the 0 the target
    // is cleared to.
    state.colour = 1;
    vx_prim_compiled c;
    EXPECT_EQ(lib->stateCompile(lib.lib, &c, &state, &t.target), VXE_OK);
    std::vector<int> counts(size_t(w) * h, 0);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(lib->frameBegin(lib.lib, &t.target), VXE_OK);
        draw(c, i);
        EXPECT_EQ(lib->frameEnd(lib.lib), VXE_OK);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                if (t.Pixel(x, y)) {
                    counts[size_t(y) * w + x]++;
                    // Put back to 0 so that the next primitive starts on an empty target.
                    VxPixelmapPixelSet(t.colour, x, y, 0);
                }
            }
        }
    }
    return counts;
}

namespace {

// The low bits of each channel are cut off, not rounded: 0xE03020 in 565 is 28, 12 and 4, packed
// as 0xE184. RGBA gets full alpha.
uint32_t Encode(vx_uint8 type, uint32_t rgb)
{
    const uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    switch (type) {
    case VX_PMT_RGB_555:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case VX_PMT_RGB_565:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case VX_PMT_RGBA_8888:
        return 0xFF000000u | rgb;
    default:
        return rgb;
    }
}

} // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const uint32_t kCheckerColours[5] = {0x000000, 0xE03020, 0xF0E0C0, 0x2040C0, 0x40C060};

vx_pixelmap *CheckerMap(vx_uint8 type, int w, int h)
{
    // Colours as palette entries 1 .. 4; index 0 (black) marks the
    // transparent corner square.
    const uint32_t *kColours = kCheckerColours;
    vx_pixelmap *pm = VxPixelmapAllocate(type, w, h, nullptr, 0);
    if (pm == nullptr)
        return nullptr;
    if (type == VX_PMT_INDEX_8) {
        pm->palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
        for (int i = 0; i < 256; i++)
            VxPixelmapPixelSet(pm->palette, 0, i, i < 5 ? kColours[i] : 0x808080);
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Squares whose column and row numbers add up to an odd number get 1, the others 2.
            // The corner tests below overwrite this, and where corners coincide on a small map the
            // last matching test wins.
            int index = ((x / 8) + (y / 8)) % 2 ? 1 : 2;
            if (x >= w - 8 && y < 8)
                index = 3; // the top-right square shows orientation
            if (x < 8 && y < 8)
                index = 0;
            if (x < 8 && y >= h - 8)
                index = 4;
            uint32_t v = type == VX_PMT_INDEX_8 ? index : Encode(type, kColours[index]);
            // Encode would make index 0 opaque black, so the alpha is cleared here instead.
            if (type == VX_PMT_RGBA_8888 && index == 0)
                v = 0x00FFFFFF; // transparent by alpha, whatever its colour
            VxPixelmapPixelSet(pm, x, y, v);
        }
    }
    return pm;
}

namespace {

uint32_t Scale(uint32_t rgb, int num, int den)
{
    // Multiplies before dividing, because num / den alone would truncate to 0. 0xFF9020 at 1/32
    // becomes 0x070401.
    const uint32_t r = (rgb >> 16 & 255) * num / den, g = (rgb >> 8 & 255) * num / den, b = (rgb & 255) * num / den;
    return r << 16 | g << 8 | b;
}

uint32_t Mix(uint32_t a, uint32_t b, int num, int den)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Signed ints let a channel go down as well as up. Division truncates towards a, so
        // halfway from 255 to 0 is 128 but from 0 to 255 is 127.
        const int ca = a >> shift & 255, cb = b >> shift & 255;
        out |= static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
    }
    return out;
}

} // namespace

IndexedTables::IndexedTables()
{
    for (int i = 0; i < 256; i++) {
        if (i < 5)
            colours[i] = kCheckerColours[i];
        else if (i >= 16 && i < 48)
            colours[i] = Scale(0xFF9020, i - 15, 32);
        else if (i >= 64 && i < 96)
            colours[i] = Scale(0x3060FF, i - 63, 32);
        else
            colours[i] = static_cast<uint32_t>(i) * 0x010101u;
    }
    // The tables are the same every time: made once.
    static std::vector<uint8_t> shade_bytes, blend_bytes, fog_bytes;
    // Nearest reads colours, so the loop above has to be complete first. Each instance fills
    // colours alike, which is why the bytes can be shared.
    if (shade_bytes.empty()) {
        for (int row = 0; row < 64; row++)
            for (int i = 0; i < 256; i++)
                shade_bytes.push_back(Nearest(Scale(colours[i], row, 63)));
        // The row is the source index and the column the destination index, so a pair is found at
        // src * 256 + dst.
        for (int src = 0; src < 256; src++)
            for (int dst = 0; dst < 256; dst++)
                blend_bytes.push_back(Nearest(Mix(colours[dst], colours[src], 1, 2)));
        // Row 0 adds no fog and row 15 is full fog, where each entry becomes 160, the index of
        // grey 0xA0A0A0.
        for (int row = 0; row < 16; row++)
            for (int i = 0; i < 256; i++)
                fog_bytes.push_back(Nearest(Mix(colours[i], 0xA0A0A0, row, 15)));
    }
    palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    for (int i = 0; i < 256; i++)
        VxPixelmapPixelSet(palette, 0, i, colours[i]);
    auto table = [](const std::vector<uint8_t> &bytes, int rows) {
        vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, rows, nullptr, 0);
        // Copied row by row because row_bytes may be larger than the 256 bytes used.
        for (int y = 0; y < rows; y++)
            std::memcpy(static_cast<uint8_t *>(pm->pixels) + y * pm->row_bytes, bytes.data() + y * 256, 256);
        return pm;
    };
    shade = table(shade_bytes, 64);
    blend = table(blend_bytes, 256);
    fog = table(fog_bytes, 16);
}

IndexedTables::~IndexedTables()
{
    for (vx_pixelmap *pm : {fog, blend, shade, palette})
        if (pm)
            VxPixelmapFree(pm);
}

// Tries each entry by squared distance, and a tie keeps the lowest index. Index 0 is left out
// because it stands for transparent, so black maps to 64, the darkest blue, at distance 1 + 9 + 49
// = 59.
uint8_t IndexedTables::Nearest(uint32_t rgb) const
{
    int best = 1, best_d = 1 << 30;
    for (int i = 1; i < 256; i++) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int e = int(rgb >> shift & 255) - int(colours[i] >> shift & 255);
            d += e * e;
        }
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void ExpectReference(vx_pixelmap *pm, const std::string &name)
{
    std::vector<uint8_t> got;
    std::string error;
    ASSERT_TRUE(quon::tools::PixelmapToRgba(pm, &got, &error)) << error;
    const std::filesystem::path out_dir = QUON_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(out_dir);
    const std::string out = (out_dir / (name + ".png")).string();
    // Written before the reference is loaded, so a missing reference still leaves a picture to
    // look at.
    ASSERT_TRUE(quon::tools::PixelmapWritePng(pm, out, &error)) << error;

    const std::string ref = std::string(QUON_TEST_DATA_DIR) + "/soft/" + name + ".png";
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes the bytes line up with got, whatever the PNG stores.
    uint8_t *want = stbi_load(ref.c_str(), &w, &h, &n, 4);
    ASSERT_NE(want, nullptr) << "no reference " << ref << "; the picture drawn is " << out;
    EXPECT_EQ(w, pm->width);
    EXPECT_EQ(h, pm->height);
    if (w == pm->width && h == pm->height) {
        int off = 0;
        for (size_t i = 0; i < got.size(); i += 4) {
            // Alpha is not compared, and the break counts a pixel once however many channels
            // differ.
            for (int c = 0; c < 3; c++) {
                if (std::abs(int{got[i + c]} - int{want[i + c]}) > 2) {
                    off++;
                    break;
                }
            }
        }
        // Drawing is exact and the same on every processor: any pixel off
        // is a change (a single point, a seam), to look at.
        EXPECT_EQ(off, 0) << name << ": " << off << " pixels differ; the picture drawn is " << out;
    }
    stbi_image_free(want);
}

// Compares stored pixel values, not palettes: indexed maps with equal indices match even if their
// palettes differ.
bool SamePixels(vx_pixelmap *a, vx_pixelmap *b)
{
    if (a->width != b->width || a->height != b->height || a->type != b->type)
        return false;
    for (int y = 0; y < a->height; y++)
        for (int x = 0; x < a->width; x++)
            if (VxPixelmapPixelGet(a, x, y) != VxPixelmapPixelGet(b, x, y))
                return false;
    return true;
}

} // namespace quon::test
