// What each state draws, against reference pictures; and the same pictures
// from both images and from one and two threads.
#include <cstring>
#include <optional>
#include <ostream>
#include <cmath>

#include "prim_fixture.h"

namespace quon::test {
namespace {

// Draws each row of a table of render states and checks the resulting picture. A Case names a
// target type, a map type, flags and a scene; Drawing turns it into a primitive state with its
// texture and tables, compiles it, draws the scene within one frame and holds the target for
// comparison. FeatureTest takes each case through two tests: one against the reference picture of
// the case's name, one for equal pixels across both library images and both thread counts. A
// library has to outlive the Drawings made with it, because their destructors free the texture
// through it.
constexpr int kW = 64, kH = 48;
// Outside the range of vx_uint8, so it cannot equal a pixel type. Case::map is an int to hold it
// and is cast down only after the check against this value.
constexpr int kNoMap = -1;

enum Scene {
    kFloor,   // a textured floor going away in perspective, lit unevenly
    kWall,    // a textured wall going away to the right: its depth changes along every row
    kPanel,   // a square facing the viewer, its map repeated twice and shifted half a repeat
    kZoom,    // the same square showing a quarter of its map, a texel over three pixels
    kOverlap, // the zoomed square, lit unevenly, over a lit backdrop
    kColours, // untextured triangles lit by their vertices
    kLines,   // a star of lines and a row of points
};

// The name does three jobs: suffix of the test's name, name of the reference picture, and the
// string Drawing compares to pick the 16-bit shade table. Rows fill the fields by position and may
// stop early, so a new field belongs at the end, with a default.
struct Case {
    const char *name;
    vx_uint8 out;
    int map; // pixel type, or kNoMap
    vx_uint32 flags;
    Scene scene;
    vx_uint8 wrap_u = VX_PRIM_WRAP, wrap_v = VX_PRIM_WRAP;
    vx_uint8 opacity = 255;
    bool door_table = false;
};

constexpr vx_uint32 kDepth = VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE;
constexpr vx_uint32 kLit = VX_PRIMF_SMOOTH | VX_PRIMF_MODULATE | VX_PRIMF_PERSPECTIVE | kDepth;

const Case kCases[] = {
    {"colours_index8", VX_PMT_INDEX_8, kNoMap, VX_PRIMF_SMOOTH | kDepth, kColours},
    {"colours_rgb555", VX_PMT_RGB_555, kNoMap, VX_PRIMF_SMOOTH | kDepth, kColours},
    {"colours_rgb565", VX_PMT_RGB_565, kNoMap, VX_PRIMF_SMOOTH | kDepth, kColours},
    {"colours_rgb888", VX_PMT_RGB_888, kNoMap, VX_PRIMF_SMOOTH | kDepth, kColours},
    {"colours_rgbx888", VX_PMT_RGBX_888, kNoMap, VX_PRIMF_SMOOTH | kDepth, kColours},
    {"flat_rgb565", VX_PMT_RGB_565, kNoMap, kDepth, kColours},
    {"flat_index8", VX_PMT_INDEX_8, kNoMap, kDepth, kColours},
    {"map_index8_into_rgb565", VX_PMT_RGB_565, VX_PMT_INDEX_8, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb555_into_rgb565", VX_PMT_RGB_565, VX_PMT_RGB_555, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb565_into_rgb565", VX_PMT_RGB_565, VX_PMT_RGB_565, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb888_into_rgb565", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgbx888_into_rgb565", VX_PMT_RGB_565, VX_PMT_RGBX_888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgba8888_into_rgb565", VX_PMT_RGB_565, VX_PMT_RGBA_8888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb888_into_index8", VX_PMT_INDEX_8, VX_PMT_RGB_888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb888_into_rgb555", VX_PMT_RGB_555, VX_PMT_RGB_888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb888_into_rgb888", VX_PMT_RGB_888, VX_PMT_RGB_888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"map_rgb888_into_rgbx888", VX_PMT_RGBX_888, VX_PMT_RGB_888, kLit | VX_PRIMF_BILINEAR, kFloor},
    {"shade_table_index8", VX_PMT_INDEX_8, VX_PMT_INDEX_8, kLit, kFloor},
    {"shade_table_rgb565", VX_PMT_RGB_565, VX_PMT_INDEX_8, kLit, kFloor},
    {"wrap", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE, kPanel},
    {"nearest", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE, kZoom},
    {"bilinear", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR, kZoom},
    {"bilinear_rgb555", VX_PMT_RGB_555, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR, kZoom},
    {"bilinear_rgbx888", VX_PMT_RGBX_888, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR, kZoom},
    {"dithered_index8", VX_PMT_INDEX_8, VX_PMT_INDEX_8, VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR, kZoom},
    {"clamp", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE, kPanel, VX_PRIM_CLAMP, VX_PRIM_CLAMP},
    {"mirror", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE, kPanel, VX_PRIM_MIRROR, VX_PRIM_MIRROR},
    {"clamp_u_mirror_v_bilinear", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR, kPanel,
     VX_PRIM_CLAMP, VX_PRIM_MIRROR},
    {"affine", VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PRIMF_SMOOTH | VX_PRIMF_MODULATE | kDepth, kFloor},
    {"subdivide", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit | VX_PRIMF_SUBDIVIDE, kWall},
    {"perspective_wall", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit, kWall},
    {"modulate", VX_PMT_RGB_565, VX_PMT_RGBA_8888, kLit, kOverlap},
    {"unlit", VX_PMT_RGB_565, VX_PMT_RGBA_8888, VX_PRIMF_PERSPECTIVE | kDepth, kOverlap},
    {"decal", VX_PMT_RGB_565, VX_PMT_RGBA_8888, kLit | VX_PRIMF_DECAL, kOverlap},
    {"ztransparency", VX_PMT_RGB_565, VX_PMT_RGBA_8888, kLit | VX_PRIMF_ZTRANSPARENCY, kOverlap},
    {"ztransparency_index8", VX_PMT_INDEX_8, VX_PMT_INDEX_8, kLit | VX_PRIMF_ZTRANSPARENCY, kOverlap},
    {"blend_rgb565", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit | VX_PRIMF_BLEND, kOverlap, VX_PRIM_WRAP, VX_PRIM_WRAP, 96},
    {"blend_rgbx888", VX_PMT_RGBX_888, VX_PMT_RGB_888, kLit | VX_PRIMF_BLEND, kOverlap, VX_PRIM_WRAP, VX_PRIM_WRAP, 96},
    {"blend_table_index8", VX_PMT_INDEX_8, VX_PMT_INDEX_8, kLit | VX_PRIMF_BLEND, kOverlap, VX_PRIM_WRAP,
     VX_PRIM_WRAP, 128},
    {"screen_door", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit | VX_PRIMF_BLEND | VX_PRIMF_SCREEN_DOOR, kOverlap,
     VX_PRIM_WRAP, VX_PRIM_WRAP, 96},
    {"screen_door_table", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit | VX_PRIMF_BLEND | VX_PRIMF_SCREEN_DOOR, kOverlap,
     VX_PRIM_WRAP, VX_PRIM_WRAP, 128, true},
    {"fog_rgb565", VX_PMT_RGB_565, VX_PMT_RGB_888, kLit | VX_PRIMF_BILINEAR | VX_PRIMF_FOG, kFloor},
    {"fog_table_index8", VX_PMT_INDEX_8, VX_PMT_INDEX_8, kLit | VX_PRIMF_FOG, kFloor},
    {"lines_points", VX_PMT_RGB_565, kNoMap, VX_PRIMF_SMOOTH | kDepth, kLines},
};

// Test names show the case's name, not its bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Packs 0xRRGGBB by dropping the low bits of each channel, without rounding. For 0x30A0F0 in
// RGB_565: 0x30 >> 3 = 6, 0xA0 >> 2 = 40, 0xF0 >> 3 = 30, which pack to 0x351E. Other types get
// the value back unpacked.
uint32_t Encode(vx_uint8 type, uint32_t rgb)
{
    const uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    if (type == VX_PMT_RGB_555)
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    if (type == VX_PMT_RGB_565)
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    return rgb;
}

// Draws a case with a library into a fresh target; the target is returned
// for comparison.
class Drawing {
public:
    // All the work happens here, so a finished Drawing already holds its picture. The checks are
    // EXPECTs because an ASSERT returns from its function, which a constructor does not allow.
    Drawing(PrimLibrary &lib, const Case &c, int threads = 1)
        : lib_(&lib), target_(c.out, kW, kH, true, 0)
    {
        // Borrowed from tables_; the destructor takes it off again before the target is destroyed.
        if (c.out == VX_PMT_INDEX_8)
            target_.colour->palette = tables_.palette;
        // The setting belongs to the library, not to this Drawing, so each Drawing sets it anew;
        // two that share a library may ask for different counts.
        EXPECT_EQ(lib->threadsSet(lib.lib, threads), VXE_OK);
        vx_prim_state s{};
        s.flags = c.flags;
        s.opacity = c.opacity;
        s.wrap_u = c.wrap_u;
        s.wrap_v = c.wrap_v;
        // These two values last only for cases without a map; the branch below overwrites both.
        s.index_base = 16;
        s.index_range = 31;
        s.fog_min = 3;
        s.fog_max = 20;
        s.fog_colour = 0xA0A0A0;
        if (c.map != kNoMap) {
            map_ = CheckerMap(static_cast<vx_uint8>(c.map));
            EXPECT_EQ(lib->textureNew(lib.lib, &texture_, map_), VXE_OK);
            s.texture = texture_;
            // The map's own shades: lit from row index_base + i * range.
            s.index_base = 0;
            // Full light gives row 0 + 1 * 63 = 63, the last of the 64 rows in the table built
            // below.
            s.index_range = 63;
        }
        if (c.out == VX_PMT_INDEX_8) {
            s.index_shade = tables_.shade;
            s.index_blend = tables_.blend;
            s.index_fog = tables_.fog;
        } else if (std::strcmp(c.name, "shade_table_rgb565") == 0) {
            shade16_ = VxPixelmapAllocate(VX_PMT_RGB_565, 256, 64, nullptr, 0);
            // One column per map index and one row per light level, each entry already in the
            // target's format. Lit darkens the colour first and Encode packs it afterwards, so the
            // scaling works on full 8-bit channels.
            for (int row = 0; row < 64; row++)
                for (int i = 0; i < 256; i++)
                    VxPixelmapPixelSet(shade16_, i, row, Encode(VX_PMT_RGB_565, Lit(tables_.colours[i], row)));
            s.index_shade = shade16_;
        }
        if (c.door_table) {
            // Vertical stripes: the left half of each 4 pixels opens first.
            door_ = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 1, nullptr, 0);
            // At the case's opacity of 128 the thresholds 10 and 60 lie below and 160 and 240
            // above, so two columns of each four let the square through.
            const uint32_t thresholds[4] = {10, 60, 160, 240};
            for (int i = 0; i < 4; i++)
                VxPixelmapPixelSet(door_, i, 0, thresholds[i]);
            s.screen_door = door_;
        }
        // Compiled once all fields are set. The texture, shade table and door table it refers to
        // are held by members, so they last beyond frameEnd.
        vx_prim_compiled compiled;
        EXPECT_EQ(lib->stateCompile(lib.lib, &compiled, &s, &target_.target), VXE_OK);
        EXPECT_EQ(lib->frameBegin(lib.lib, &target_.target), VXE_OK);
        Draw(lib, c, compiled);
        EXPECT_EQ(lib->frameEnd(lib.lib), VXE_OK);
    }

    // The order matters: the palette is detached while the target still exists, and the texture
    // goes before the map it was made from. Pointers the case had no use for are still null and
    // are skipped. The members, target_ among them, are destroyed after this body.
    ~Drawing()
    {
        target_.colour->palette = nullptr;
        if (texture_)
            (*lib_)->textureFree(lib_->lib, texture_);
        for (vx_pixelmap *pm : {map_, shade16_, door_})
            if (pm)
                VxPixelmapFree(pm);
    }

    // A copy would hold the same texture and pixelmaps, and both destructors would free them.
    Drawing(const Drawing &) = delete;
    Drawing &operator=(const Drawing &) = delete;

    vx_pixelmap *colour() { return target_.colour; }

private:
    // Scales each 8-bit channel by row / 63, multiplying before dividing so that small values
    // survive. Row 0 is black and row 63 leaves the colour as it was. Row 32 turns 0xFF8040 into
    // 0x814120: 255 * 32 / 63 = 129, 128 * 32 / 63 = 65, 64 * 32 / 63 = 32.
    static uint32_t Lit(uint32_t rgb, int row)
    {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((rgb >> shift & 255) * row / 63) << shift;
        return out;
    }

    // Runs between the constructor's frameBegin and frameEnd, so whatever it draws belongs to one
    // frame.
    void Draw(PrimLibrary &lib, const Case &c, const vx_prim_compiled &compiled)
    {
        std::vector<vx_prim_vertex> v;
        // Two triangles sharing the diagonal from corner 0 to corner 2; the scenes that use it
        // list their corners in order round the edge.
        std::vector<vx_uint32> quad = {0, 1, 2, 0, 2, 3};
        switch (c.scene) {
        case kFloor:
            // The map coordinates run to 2 across and 6 into the distance, so the default wrap
            // repeats the map that often. Near and far corners stand at z -2.2 and -14.
            v = {Project(-3, -2, -2.2f, 0, 0, kW, kH, 1, 1, 1), Project(3, -2, -2.2f, 2, 0, kW, kH, 1, 0.6f, 0.4f),
                 Project(3, 3, -14, 2, 6, kW, kH, 0.3f, 0.5f, 1), Project(-3, 3, -14, 0, 6, kW, kH, 0.6f, 1, 0.6f)};
            DrawList(lib, compiled, v, quad);
            break;
        case kWall:
            // Depth goes from -2.2 to -16 from the left edge to the right, which makes the way map
            // coordinates are stepped along a row visible. The subdivide and perspective_wall
            // cases share this scene.
            v = {Project(-2.5f, -1.6f, -2.2f, 0, 2, kW, kH, 1, 1, 1), Project(9, -1.6f, -16, 6, 2, kW, kH, 1, 0.6f, 0.4f),
                 Project(9, 1.6f, -16, 6, 0, kW, kH, 0.3f, 0.5f, 1), Project(-2.5f, 1.6f, -2.2f, 0, 0, kW, kH, 0.6f, 1, 0.6f)};
            DrawList(lib, compiled, v, quad);
            break;
        case kOverlap: {
            // The backdrop: a lit square behind, drawn with its own state.
            vx_prim_state back{};
            back.flags = VX_PRIMF_SMOOTH | kDepth;
            back.index_base = 64;
            back.index_range = 31;
            vx_prim_compiled bc;
            // Compiled inside the frame that is already open. The backdrop has to be drawn before
            // the square, since blending and transparent texels need colours beneath them; its
            // depth of 1000 puts it behind the square's 0.
            EXPECT_EQ(lib->stateCompile(lib.lib, &bc, &back, &target_.target), VXE_OK);
            const std::vector<vx_prim_vertex> b = {
                Screen(0, 0, 1000, 1, 0, 0, 0.1f, 0.9f, 0.2f), Screen(kW, 0, 1000, 1, 0, 0, 0.9f, 0.9f, 0.1f),
                Screen(kW, kH, 1000, 1, 0, 0, 0.9f, 0.1f, 0.9f), Screen(0, kH, 1000, 1, 0, 0, 0.2f, 0.2f, 0.8f)};
            DrawList(lib, bc, b, quad);
            // The zoomed square, its corners lit unevenly so modulation shows.
            v = {Screen(6, 4, 0, 1, 0.1f, 0.1f, 1, 0.6f, 0.6f), Screen(58, 4, 0, 1, 0.6f, 0.1f, 0.6f, 1, 0.6f),
                 Screen(58, 44, 0, 1, 0.6f, 0.6f, 0.6f, 0.6f, 1), Screen(6, 44, 0, 1, 0.1f, 0.6f, 1, 1, 1)};
            DrawList(lib, compiled, v, quad);
            break;
        }
        case kZoom:
            // Coordinates from 0.1 to 0.6 cover half the map each way. Corner colours are left at
            // their defaults because no case with this scene sets SMOOTH or MODULATE.
            v = {Screen(6, 4, 0, 1, 0.1f, 0.1f), Screen(58, 4, 0, 1, 0.6f, 0.1f), Screen(58, 44, 0, 1, 0.6f, 0.6f),
                 Screen(6, 44, 0, 1, 0.1f, 0.6f)};
            DrawList(lib, compiled, v, quad);
            break;
        case kPanel:
            // The coordinates pass both ends of 0 .. 1, which is where wrap, clamp and mirror part
            // ways. Two repeats over 52 pixels make 26 a repeat, so u reaches 0 at x = 6 + 13 = 19
            // and 1 at x = 45.
            v = {Screen(6, 4, 0, 1, -0.5f, -0.5f, 1, 1, 1), Screen(58, 4, 0, 1, 1.5f, -0.5f, 1, 0.7f, 0.7f),
                 Screen(58, 44, 0, 1, 1.5f, 1.5f, 0.5f, 0.5f, 1), Screen(6, 44, 0, 1, -0.5f, 1.5f, 0.8f, 1, 0.8f)};
            DrawList(lib, compiled, v, quad);
            break;
        case kColours: {
            // The depth ranges of the two triangles overlap, -100 .. 500 and -300 .. 800, so the
            // depth test decides pixel by pixel which one shows.
            v = {Screen(2, 2, -100, 1, 0, 0, 1, 0.1f, 0.1f), Screen(60, 10, 500, 1, 0, 0, 0.1f, 1, 0.1f),
                 Screen(20, 46, 200, 1, 0, 0, 0.1f, 0.1f, 1),  Screen(62, 40, -200, 1, 0, 0, 1, 1, 1),
                 Screen(30, 3, 800, 1, 0, 0, 0.0f, 0.0f, 0.0f), Screen(10, 30, -300, 1, 0, 0, 0.5f, 0.5f, 0.5f)};
            const vx_prim_colour faces[2] = {{0.9f, 0.5f, 0.2f, 1}, {0.3f, 0.4f, 0.9f, 1}};
            // Without indices the vertices are taken three at a time. The face colours, one per
            // triangle, are passed in the smooth cases too; they are meant for the flat ones,
            // which leave SMOOTH out.
            EXPECT_EQ(lib->trianglesDraw(lib.lib, &compiled, v.data(), nullptr, 2, faces), VXE_OK);
            break;
        }
        case kLines: {
            std::vector<vx_prim_vertex> ends;
            // Twelve spokes 30 degrees apart from one off-centre point, so steep, shallow and
            // axis-aligned lines are drawn in both directions.
            for (int i = 0; i < 12; i++) {
                const float a = i * 3.14159265f / 6;
                ends.push_back(Screen(32.3f, 24.6f, 0, 1, 0, 0, 1, 1, 0.2f));
                // Green climbs from 0.3 to 0.3 + 11 / 16 = 0.9875 and so stays below full.
                ends.push_back(Screen(32.3f + 22 * std::cos(a), 24.6f + 20 * std::sin(a), 0, 1, 0, 0, 0.2f,
                                      0.3f + i / 16.0f, 1));
            }
            EXPECT_EQ(lib->linesDraw(lib.lib, &compiled, ends.data(), nullptr, 12, nullptr), VXE_OK);
            std::vector<vx_prim_vertex> points;
            // x runs from 3.5 to 3.5 + 9 * 6.3 = 60.2, inside the target, and y = 45.2 is a row
            // below the star's lowest end at 44.6.
            for (int i = 0; i < 10; i++)
                points.push_back(Screen(3.5f + i * 6.3f, 45.2f, 0, 1, 0, 0, i / 9.0f, 1, 1 - i / 9.0f));
            EXPECT_EQ(lib->pointsDraw(lib.lib, &compiled, points.data(), nullptr, 10, nullptr), VXE_OK);
            break;
        }
        }
    }

    void DrawList(PrimLibrary &lib, const vx_prim_compiled &compiled, const std::vector<vx_prim_vertex> &v,
                  const std::vector<vx_uint32> &indices)
    {
        // The count is of triangles, not indices: the six of a quad give 2.
        EXPECT_EQ(lib->trianglesDraw(lib.lib, &compiled, v.data(), indices.data(),
                                     static_cast<vx_int32>(indices.size() / 3), nullptr),
                  VXE_OK);
    }

    PrimLibrary *lib_;
    IndexedTables tables_;
    Target target_;
    vx_pixelmap *map_ = nullptr, *shade16_ = nullptr, *door_ = nullptr;
    vx_prim_texture *texture_ = nullptr;
};

class FeatureTest : public ::testing::TestWithParam<Case> {
protected:
    // A fixture member, so it is set up before the test body loads a library and goes after that
    // library is gone.
    DriverSession session;
};

TEST_P(FeatureTest, MatchesReference)
{
    PrimLibrary lib("softprmf");
    ASSERT_NE(lib.lib, nullptr);
    Drawing d(lib, GetParam());
    ExpectReference(d.colour(), GetParam().name);
}

// Both images, both widths of spans, and two threads draw the same bits.
TEST_P(FeatureTest, SameInBothImagesAndWithTwoThreads)
{
    // The variable is set only while softprmf is loaded and is gone again before mmx_prmf is, so
    // the two differ in span width as well as in image. The optional lets it end early without
    // closing the scope that soft lives in.
    std::optional<ScopedEnv> narrow(std::in_place, "VEXA_PRIM_SIMD", "sse2");
    PrimLibrary soft("softprmf");
    narrow.reset();
    PrimLibrary mmx("mmx_prmf");
    ASSERT_NE(soft.lib, nullptr);
    ASSERT_NE(mmx.lib, nullptr);
    // b and c share a library and differ only in threads. Comparing a with b and b with c is
    // enough to make all three equal.
    Drawing a(soft, GetParam()), b(mmx, GetParam()), c(mmx, GetParam(), 2);
    EXPECT_TRUE(SamePixels(a.colour(), b.colour())) << "softprmf and mmx_prmf differ";
    EXPECT_TRUE(SamePixels(b.colour(), c.colour())) << "one and two threads differ";
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the same holds for the names in kCases.
INSTANTIATE_TEST_SUITE_P(States, FeatureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quon::test
