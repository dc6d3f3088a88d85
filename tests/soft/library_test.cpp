// The library as a facility: found by the engine's search, depth as the
// renderer's convention has it, lines, the bucket-sorted form, and what bad
// input gets.
#include <cmath>
#include <limits>
#include <memory>

#include "prim_fixture.h"

namespace quon::test {
namespace {

// Exercises the primitive library through its own calls and reads pixels, depths and return codes
// back from small targets. The first test loads it through the engine's search and identifies the
// driver behind it; the rest share PrimTest, which holds a session and an mmx_prmf library. A
// state is compiled for a target, and drawing happens between frameBegin and frameEnd; primitives
// can also be inserted into buckets beforehand and drawn from there. Expected values are worked
// out by hand or taken from a simpler way of drawing the same thing.
const char *DeviceName(vx_object *facility)
{
    return Identifier(facility->dispatch->device(facility));
}

TEST(PrimFacility, DefaultSearchLoadsSoftprmfAndAListedMmxPrmfIsFoundFirst)
{
    {
        // Each session has its own block, so the first is closed before the second opens with
        // another driver list.
        DriverSession s;
        vx_object *lib = nullptr;
        ASSERT_EQ(VxPrimitiveLibraryFind(&lib, nullptr, VXT_FLOAT), VXE_OK);
        EXPECT_STREQ(Identifier(lib), VX_PRIM_FACILITY_NAME);
        EXPECT_STREQ(DeviceName(lib), "softprmf");
        EXPECT_EQ(lib->dispatch->type(lib), VXT_PRIMITIVE_LIBRARY);
    }
    {
        // Listing the driver puts it ahead of the default, though the search call itself is the
        // same as above.
        DriverSession s({{"VEXA_DRIVERS", "mmx_prmf"}});
        vx_object *lib = nullptr;
        ASSERT_EQ(VxPrimitiveLibraryFind(&lib, nullptr, VXT_FLOAT), VXE_OK);
        EXPECT_STREQ(DeviceName(lib), "mmx_prmf");
    }
}

class PrimTest : public ::testing::Test {
protected:
    // Declared before lib, so the session is open when the library loads and closes after the
    // library is released.
    DriverSession session;
    PrimLibrary lib{"mmx_prmf"};

    // The state is compiled for the target's type. Failure is reported with EXPECT because an
    // ASSERT cannot return from a function that has a value to give back.
    vx_prim_compiled Compile(const vx_prim_state &s, const Target &t)
    {
        vx_prim_compiled c;
        EXPECT_EQ(lib->stateCompile(lib.lib, &c, &s, &t.target), VXE_OK);
        return c;
    }

    // A flat quad over the whole target at one depth, in a colour.
    void Quad(Target &t, float z, uint32_t colour, vx_uint32 flags = VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE)
    {
        vx_prim_state s{};
        // The flags argument replaces the default depth flags rather than adding to them, so a
        // caller can switch the test or the write off; the constant colour is always added.
        s.flags = flags | VX_PRIMF_CONSTANT_COLOUR;
        s.colour = colour;
        s.opacity = 255;
        const float w = static_cast<float>(t.colour->width), h = static_cast<float>(t.colour->height);
        DrawTriangles(lib, t, s, {Screen(0, 0, z), Screen(w, 0, z), Screen(w, h, z), Screen(0, h, z)},
                      {0, 1, 2, 0, 2, 3});
    }
};

TEST_F(PrimTest, DepthIsStoredOffsetByHalfTheRangeSoTheClearValueIsFarthest)
{
    Target t(VX_PMT_RGB_565, 8, 4, true);
    // The stored value is z + 32768, rounded to the nearest integer and held within 16 bits. So
    // -12.4 gives 32755.6 and is stored as 32756, -12.6 gives 32755.4 and is stored as 32755, and
    // -40000 ends at 0.
    const struct {
        float z;
        uint16_t stored;
    } kDepths[] = {{-32767, 1}, {0, 32768}, {32766, 65534}, {-40000, 0}, {-12.4f, 32756}, {-12.6f, 32755}};
    for (const auto &d : kDepths) {
        // Cleared each time, or a nearer depth from an earlier round would reject this one.
        VxPixelmapFill(t.depth, 0xFFFF);
        Quad(t, d.z, 0x00FF00);
        EXPECT_EQ(t.Depth(3, 2), d.stored) << "z " << d.z;
    }
    // The far plane itself, and beyond, never passes against a cleared buffer.
    for (float z : {32767.0f, 40000.0f}) {
        // 32767 + 32768 = 65535 equals the cleared value, and 40000 is held to the same; as an
        // equal depth fails the test, neither is drawn.
        VxPixelmapFill(t.depth, 0xFFFF);
        VxPixelmapFill(t.colour, 0);
        Quad(t, z, 0xFFFFFF);
        EXPECT_EQ(t.Pixel(3, 2), 0u) << "z " << z;
        EXPECT_EQ(t.Depth(3, 2), 0xFFFF);
    }
}

TEST_F(PrimTest, NearerWinsInEitherOrderAndAnEqualDepthDoesNotOverwrite)
{
    Target t(VX_PMT_RGB_565, 8, 4, true);
    Quad(t, 100, 0xFF0000);
    // Stored depths are 32868 for z 100 and 32668 for z -100; the smaller is nearer. Blue replaces
    // red here, and red drawn again behind it changes nothing.
    Quad(t, -100, 0x0000FF);
    EXPECT_EQ(t.Pixel(4, 2), 0x001Fu);
    Quad(t, 100, 0xFF0000);
    EXPECT_EQ(t.Pixel(4, 2), 0x001Fu);
    Quad(t, -100, 0x00FF00);
    EXPECT_EQ(t.Pixel(4, 2), 0x001Fu) << "equal depth passed";
    // Without the test the last one drawn shows, and writing can be left off.
    Quad(t, 100, 0xFF0000, VX_PRIMF_DEPTH_WRITE);
    EXPECT_EQ(t.Pixel(4, 2), 0xF800u);
    EXPECT_EQ(t.Depth(4, 2), 32868);
    // Nearer than the stored 32868, so the colour changes; without the write flag the depth stays
    // where the previous quad left it.
    Quad(t, -500, 0x00FF00, VX_PRIMF_DEPTH_TEST);
    EXPECT_EQ(t.Pixel(4, 2), 0x07E0u);
    EXPECT_EQ(t.Depth(4, 2), 32868);
}

TEST_F(PrimTest, DepthIsInterpolatedLinearlyOnTheScreen)
{
    Target t(VX_PMT_RGB_565, 64, 1, true);
    vx_prim_state s{};
    s.flags = VX_PRIMF_DEPTH_WRITE;
    // The first and third vertices share x and z, so depth does not change with y and rises by
    // 1000 for each pixel in x. Pixel 0 has its centre at 0.5: -32000 + 500 + 32768 = 1268.
    DrawTriangles(lib, t, s, {Screen(0, -1, -32000), Screen(64, -1, 32000), Screen(0, 100, -32000)});
    // At the centre of pixel x: -32000 + 64000 * (x + 0.5) / 64 (the third vertex keeps y out).
    for (int x : {0, 13, 31, 32, 50}) {
        const double z = -32000 + 1000.0 * (x + 0.5) + 32768;
        EXPECT_NEAR(t.Depth(x, 0), z, 1.0) << "x " << x;
    }
}

// Triangles the coarse depth shows to be behind what is drawn are passed
// over; the tiles must follow every depth written since the frame began.
// One frame of many triangles, drawn by one thread and by two, must leave
// the colours and depths of a frame per triangle (whose tiles are read
// afresh each time), whatever the states and the depths already there.
TEST_F(PrimTest, TrianglesBehindWhatIsDrawnLeaveTheSamePictureAsAFramePerTriangle)
{
    constexpr int kW = 64, kH = 48, kTriangles = 2000;
    // A fixed seed gives the same triangles on each run of a build. The list is made once, ahead
    // of the draws, so all three pictures come from the same vertices even though C++ leaves open
    // the order in which a call's arguments are evaluated.
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32. The top 24 bits divided by 2^24 give a fraction
    // from 0 up to but not including 1, and 24 bits fit a float exactly; the low bits of such a
    // generator are its least random.
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    // Small triangles crowded at close depths, some large or steep in depth.
    std::vector<vx_prim_vertex> v;
    for (int k = 0; k < kTriangles; k++) {
        // One triangle in 50 spreads up to 40 pixels from its centre instead of 5, which makes 40
        // large ones among the 2000.
        const float cx = next(-4, kW + 4), cy = next(-4, kH + 4), size = k % 50 == 0 ? 40.0f : 5.0f;
        // Shared by the three corners, except in each thirteenth triangle, where every corner
        // draws its own depth from a far wider range.
        const float z = next(-100, 100);
        for (int corner = 0; corner < 3; corner++)
            v.push_back(Screen(cx + next(-size, size), cy + next(-size, size), k % 13 == 0 ? next(-20000, 20000) : z,
                               1, 0, 0, next(0, 1), next(0, 1), next(0, 1)));
    }
    // Tested and written mostly; some only tested, some written untested (raising depths).
    const vx_uint32 kStates[] = {VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE, VX_PRIMF_DEPTH_TEST,
                                 VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE, VX_PRIMF_DEPTH_WRITE,
                                 VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE};
    // Indexed by the loop's thread value, with 0 holding the picture the other two are compared
    // with.
    std::unique_ptr<Target> drawn[3];
    for (int threads : {1, 2, 0}) { // 0: a frame per triangle
        auto t = std::make_unique<Target>(VX_PMT_RGB_565, kW, kH, true);
        // Depths already there: a near block in one corner, the rest far.
        for (int y = 0; y < kH / 2; y++)
            for (int x = 0; x < kW / 2; x++)
                VxPixelmapPixelSet(t->depth, x, y, 32700);
        // 0 is a label of this test and not a thread count, so that round runs on one thread.
        ASSERT_EQ(lib->threadsSet(lib.lib, threads ? threads : 1), VXE_OK);
        vx_prim_compiled c[5];
        for (int i = 0; i < 5; i++) {
            vx_prim_state s{};
            s.flags = kStates[i] | VX_PRIMF_SMOOTH;
            c[i] = Compile(s, *t);
        }
        for (int k = 0; k < kTriangles; k++) {
            // The reference round opens and closes a frame around each triangle; the others open
            // one at the first triangle and close it after the last.
            if (k == 0 || threads == 0) {
                ASSERT_EQ(lib->frameBegin(lib.lib, &t->target), VXE_OK);
            }
            EXPECT_EQ(lib->trianglesDraw(lib.lib, &c[k % 5], v.data() + 3 * k, nullptr, 1, nullptr), VXE_OK);
            if (k == kTriangles - 1 || threads == 0) {
                ASSERT_EQ(lib->frameEnd(lib.lib), VXE_OK);
            }
        }
        drawn[threads] = std::move(t);
    }
    for (int threads : {1, 2}) {
        EXPECT_TRUE(SamePixels(drawn[threads]->colour, drawn[0]->colour)) << threads << " thread(s)";
        EXPECT_TRUE(SamePixels(drawn[threads]->depth, drawn[0]->depth)) << threads << " thread(s)";
    }
}

TEST_F(PrimTest, WithoutMemoryForTheCoarseDepthAFrameIsDrawnAllTheSame)
{
    Target t(VX_PMT_RGB_565, 16, 8, true);
    Target first(VX_PMT_RGB_565, 16, 8, false);
    // Same size as t but without a depth buffer. What the library needs for any target of this
    // size is then in place, and the allocation that fails below is the one for the coarse depth.
    Quad(first, 0, 0xFFFFFF); // the library's own arrays for this size, before memory runs out
    // Made after both targets, which need memory themselves, and destroyed before them.
    FailingAllocator no_memory(1);
    Quad(t, -100, 0x0000FF);
    // Farther than the blue quad, so it has to be rejected by the stored depths alone: 32868
    // against 32668.
    Quad(t, 100, 0xFF0000);
    EXPECT_EQ(t.Pixel(8, 4), 0x001Fu);
    EXPECT_EQ(t.Depth(8, 4), 32668);
}

TEST_F(PrimTest, ATriangleJustInFrontOfAWallIsDrawnAndOneAtItsDepthIsNot)
{
    Target t(VX_PMT_RGB_565, 32, 16, true);
    Quad(t, 0, 0x0000FF); // stored 32768 everywhere
    vx_prim_state s{};
    s.flags = VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE | VX_PRIMF_CONSTANT_COLOUR;
    s.colour = 0xFF0000;
    s.opacity = 255;
    DrawTriangles(lib, t, s, {Screen(2, 2, 0), Screen(30, 2, 0), Screen(2, 14, 0)});
    EXPECT_EQ(t.Pixel(5, 5), 0x001Fu) << "an equal depth passed";
    // -0.6 + 32768 = 32767.4, stored as 32767: one step nearer than the wall, the smallest
    // difference the buffer can hold. A coarse rejection that is off by one would lose this
    // triangle.
    DrawTriangles(lib, t, s, {Screen(2, 2, -0.6f), Screen(30, 2, -0.6f), Screen(2, 14, -0.6f)});
    EXPECT_EQ(t.Pixel(5, 5), 0xF800u) << "stored 32767 is nearer than 32768";
    EXPECT_EQ(t.Depth(5, 5), 32767);
}

// Counts how often each pixel is written, row by row, when each line is drawn by a call of its
// own. Line i runs from ends[2 * i] to ends[2 * i + 1], so the ends come in pairs.
std::vector<int> LineWrites(PrimLibrary &lib, int w, int h, const std::vector<vx_prim_vertex> &ends)
{
    return CountWrites(lib, w, h, static_cast<int>(ends.size() / 2), [&](const vx_prim_compiled &c, int i) {
        EXPECT_EQ(lib->linesDraw(lib.lib, &c, ends.data() + 2 * i, nullptr, 1, nullptr), VXE_OK);
    });
}

TEST_F(PrimTest, LinesHaveOnePixelPerColumnOrRowAndClosedOutlinesNoPixelTwice)
{
    // A closed outline of steep and shallow sides, both directions.
    const float px[] = {3.2f, 28.7f, 30.1f, 12.4f, 2.6f};
    const float py[] = {4.5f, 2.2f, 20.9f, 27.3f, 15.1f};
    std::vector<vx_prim_vertex> ends;
    // Each side starts exactly where the one before it ended, and the last returns to the first
    // point. Were both ends of a line drawn, the joints would be counted twice.
    for (int i = 0; i < 5; i++) {
        ends.push_back(Screen(px[i], py[i]));
        ends.push_back(Screen(px[(i + 1) % 5], py[(i + 1) % 5]));
    }
    const std::vector<int> counts = LineWrites(lib, 32, 32, ends);
    int total = 0;
    for (int n : counts) {
        EXPECT_LE(n, 1);
        total += n;
    }
    // Each side has a pixel per column (or row) it crosses along its longer axis.
    int expected = 0;
    // The second side, for example, spans 1.4 by 18.7 and counts as 19.
    for (int i = 0; i < 5; i++)
        expected += static_cast<int>(std::round(std::max(std::fabs(px[(i + 1) % 5] - px[i]),
                                                         std::fabs(py[(i + 1) % 5] - py[i]))));
    // The number of pixel centres a side crosses can differ by one from its rounded length, hence
    // one pixel of tolerance for each of the five sides.
    EXPECT_NEAR(total, expected, 5);

    // A horizontal line of 10 columns starting on a centre: ten pixels, on its row.
    const std::vector<int> row = LineWrites(lib, 32, 32, {Screen(4.5f, 7.2f), Screen(14.5f, 7.2f)});
    for (int x = 0; x < 32; x++)
        EXPECT_EQ(row[7 * 32 + x], x >= 4 && x < 14 ? 1 : 0) << "x " << x;
}

TEST_F(PrimTest, BucketsDrawFarthestFirstAndTheHeapStopsWhenFull)
{
    // No depth buffer here, so the order of drawing alone decides what is on top.
    Target t(VX_PMT_RGB_565, 16, 16, false);
    // Three overlapping squares at view depths 5 (red), 2 (green) and 8 (blue).
    vx_prim_state s{};
    s.opacity = 255;
    const vx_prim_compiled c = Compile(s, t);
    auto square = [](float x, float depth, float r, float g, float b) {
        // The fourth argument is the reciprocal of the view depth; inserting turns it back, which
        // is why depth[0] can be compared with 5 below.
        std::vector<vx_prim_vertex> v = {Screen(x, 2, 0, 1 / depth), Screen(x + 8, 2, 0, 1 / depth),
                                         Screen(x + 8, 14, 0, 1 / depth), Screen(x, 14, 0, 1 / depth)};
        for (auto &p : v) {
            p.r = r;
            p.g = g;
            p.b = b;
        }
        return v;
    };
    const std::vector<vx_uint32> quad = {0, 1, 2, 0, 2, 3};
    void *table[16] = {};
    vx_prim_buckets buckets{table, 16, 1, 1.0f, 9.0f};
    // Primitives are placed here one after another and the table's chains point at them, so both
    // have to stay until bucketsDraw is done.
    alignas(8) unsigned char storage[4096];
    vx_prim_heap heap{storage, sizeof storage, storage};
    const auto red = square(2, 5, 1, 0, 0), green = square(4, 2, 0, 1, 0), blue = square(6, 8, 0, 0, 1);
    // Inserted at depths 5, 2 and 8, neither near to far nor far to near, so the right picture
    // cannot come from insertion order.
    for (const auto *v : {&red, &green, &blue})
        EXPECT_EQ(lib->bucketsInsert(lib.lib, &heap, &buckets, nullptr, &c, VXT_TRIANGLE, v->data(), quad.data(), 2,
                                     nullptr),
                  VXE_OK);
    EXPECT_EQ(static_cast<unsigned char *>(heap.current) - storage,
              6 * static_cast<long>(sizeof(vx_prim_bucket_primitive)));
    // Depth 5 of 1 .. 9 over 16 buckets: bucket 8.
    ASSERT_NE(table[8], nullptr);
    // The bucket comes from (5 - 1) / (9 - 1) * 16 = 8.
    EXPECT_EQ(static_cast<vx_prim_bucket_primitive *>(table[8])->type, VXT_TRIANGLE);
    EXPECT_FLOAT_EQ(static_cast<vx_prim_bucket_primitive *>(table[8])->depth[0], 5.0f);

    // Inserting needed no open frame; drawing the buckets does.
    ASSERT_EQ(lib->frameBegin(lib.lib, &t.target), VXE_OK);
    EXPECT_EQ(lib->bucketsDraw(lib.lib, table, 16), VXE_OK);
    EXPECT_EQ(lib->frameEnd(lib.lib), VXE_OK);
    EXPECT_EQ(t.Pixel(3, 8), 0xF800u);  // red alone
    EXPECT_EQ(t.Pixel(7, 8), 0x07E0u);  // green, nearest, over all three
    EXPECT_EQ(t.Pixel(13, 8), 0x001Fu); // blue alone
    EXPECT_EQ(t.Pixel(11, 8), 0x07E0u); // green over blue

    // A heap with room for one more triangle takes it and reports the rest.
    void *small_table[16] = {};
    vx_prim_buckets small{small_table, 16, 1, 1.0f, 9.0f};
    // The 8 spare bytes are too few for a second primitive, so of red's two triangles the first
    // fits and the second does not.
    alignas(8) unsigned char little[sizeof(vx_prim_bucket_primitive) + 8];
    vx_prim_heap tight{little, sizeof little, little};
    EXPECT_EQ(lib->bucketsInsert(lib.lib, &tight, &small, nullptr, &c, VXT_TRIANGLE, red.data(), quad.data(), 2,
                                 nullptr),
              VXE_OVERFLOW);
    EXPECT_NE(small_table[8], nullptr);
    // The chain ends properly after the primitive that did fit, so an overflow leaves a list that
    // can still be walked.
    EXPECT_EQ(static_cast<vx_prim_bucket_primitive *>(small_table[8])->next, nullptr);
}

TEST_F(PrimTest, BucketsHandEachPrimitiveToTheInsertFunctionWhenGiven)
{
    Target t(VX_PMT_RGB_565, 16, 16, false);
    vx_prim_state s{};
    const vx_prim_compiled c = Compile(s, t);
    struct Seen {
        std::vector<vx_prim_bucket_primitive *> prims;
        void *args[3];
    } seen;
    // A lambda without captures, since only such a one converts to a plain function pointer. It
    // reaches the local record through its first extra argument, and keeps all three to show they
    // arrive unchanged and in order.
    vx_prim_insert insert{[](void *p, void *a1, void *a2, void *a3) {
                              auto *out = static_cast<Seen *>(a1);
                              out->prims.push_back(static_cast<vx_prim_bucket_primitive *>(p));
                              out->args[0] = a1;
                              out->args[1] = a2;
                              out->args[2] = a3;
                          },
                          &seen, &seen.prims, nullptr};
    alignas(8) unsigned char storage[1024];
    vx_prim_heap heap{storage, sizeof storage, storage};
    const std::vector<vx_prim_vertex> ends = {Screen(1, 1, 0, 0.5f), Screen(9, 3, 0, 0.25f)};
    // With no buckets given, the primitive is still built in the heap but goes to the function
    // instead of into a table.
    EXPECT_EQ(lib->bucketsInsert(lib.lib, &heap, nullptr, &insert, &c, VXT_LINE, ends.data(), nullptr, 1, nullptr),
              VXE_OK);
    ASSERT_EQ(seen.prims.size(), 1u);
    EXPECT_EQ(seen.prims[0]->type, VXT_LINE);
    // The depths are the reciprocals of the vertices' 0.5 and 0.25, one for each end.
    EXPECT_FLOAT_EQ(seen.prims[0]->depth[0], 2.0f);
    EXPECT_FLOAT_EQ(seen.prims[0]->depth[1], 4.0f);
    EXPECT_EQ(seen.args[1], &seen.prims);
    // A line keeps two vertices: the next primitive starts right after them.
    EXPECT_EQ(static_cast<unsigned char *>(heap.current) - storage,
              static_cast<long>((offsetof(vx_prim_bucket_primitive, v) + 2 * sizeof(vx_prim_vertex) + 7) / 8 * 8));
}

TEST_F(PrimTest, BadVerticesDrawNothingAndFarOnesAreClipped)
{
    Target t(VX_PMT_RGB_565, 16, 16, true, 0);
    vx_prim_state s{};
    s.flags = VX_PRIMF_CONSTANT_COLOUR | VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE;
    s.colour = 0xFFFFFF;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Three triangles taken without indices: one with a NaN coordinate, one with an infinite one,
    // and one whose corners coincide and so has no area.
    DrawTriangles(lib, t, s, {Screen(nan, 1), Screen(10, 1), Screen(1, 10), Screen(1, 1), Screen(inf, 1),
                              Screen(1, 10), Screen(2, 2), Screen(2, 2), Screen(2, 2)});
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(t.Pixel(x, y), 0u);
    // Vertices far outside (held at a million pixels) still cover the target.
    DrawTriangles(lib, t, s, {Screen(-1e9f, -1e9f), Screen(1e9f, -1e9f), Screen(0, 1e9f)});
    EXPECT_EQ(t.Pixel(0, 0), 0xFFFFu);
    EXPECT_EQ(t.Pixel(15, 15), 0xFFFFu);
    // NaN depth and colours do not reach memory outside the buffers.
    VxPixelmapFill(t.depth, 0xFFFF);
    s.flags = VX_PRIMF_SMOOTH | VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE;
    // One corner has NaN for its depth, its reciprocal w and its red. No pixel is compared
    // afterwards, as the values are of no interest; the test asks only that the draw completes.
    DrawTriangles(lib, t, s, {Screen(0, 0, nan, nan, 0, 0, nan), Screen(16, 0), Screen(0, 16)});
}

TEST_F(PrimTest, WhatCannotBeDrawnIsRefused)
{
    Target depth_only(VX_PMT_DEPTH_16, 8, 8, false);
    vx_prim_state s{};
    vx_prim_compiled c;
    EXPECT_EQ(lib->stateCompile(lib.lib, &c, &s, &depth_only.target), VXE_FAIL);
    // Because this is refused, no frame is open when the first draw below is tried.
    EXPECT_EQ(lib->frameBegin(lib.lib, &depth_only.target), VXE_FAIL);

    Target t(VX_PMT_RGB_565, 8, 8, false);
    ASSERT_EQ(lib->stateCompile(lib.lib, &c, &s, &t.target), VXE_OK);
    const std::vector<vx_prim_vertex> v = {Screen(0, 0), Screen(8, 0), Screen(0, 8)};
    EXPECT_EQ(lib->trianglesDraw(lib.lib, &c, v.data(), nullptr, 1, nullptr), VXE_FAIL) << "no frame begun";
    ASSERT_EQ(lib->frameBegin(lib.lib, &t.target), VXE_OK);
    // Zero-filled and not made by stateCompile, which the library has to notice even with a frame
    // open.
    vx_prim_compiled junk{};
    EXPECT_EQ(lib->trianglesDraw(lib.lib, &junk, v.data(), nullptr, 1, nullptr), VXE_FAIL);
    EXPECT_EQ(lib->trianglesDraw(lib.lib, &c, v.data(), nullptr, -1, nullptr), VXE_FAIL);
    // The refused draws left the frame open, and it still ends normally.
    EXPECT_EQ(lib->frameEnd(lib.lib), VXE_OK);
    EXPECT_EQ(lib->threadsSet(lib.lib, 3), VXE_FAIL);

    vx_prim_texture *tex = nullptr;
    vx_pixelmap *nibbles = VxPixelmapAllocate(VX_PMT_INDEX_4, 8, 8, nullptr, 0);
    EXPECT_EQ(lib->textureNew(lib.lib, &tex, nibbles), VXE_FAIL);
    // A refused map leaves the caller's pointer as it was.
    EXPECT_EQ(tex, nullptr);
    vx_pixelmap *no_pixels = VxPixelmapAllocate(VX_PMT_RGB_565, 8, 8, nullptr, VX_PMAF_NO_PIXEL_STORE);
    EXPECT_EQ(lib->textureNew(lib.lib, &tex, no_pixels), VXE_FAIL);
    VxPixelmapFree(no_pixels);
    VxPixelmapFree(nibbles);
}

TEST_F(PrimTest, AStateFollowsItsMapsUpdatesAndTargetsOfAnotherType)
{
    Target t565(VX_PMT_RGB_565, 8, 8, false), t888(VX_PMT_RGBX_888, 8, 8, false);
    vx_pixelmap *map = VxPixelmapAllocate(VX_PMT_RGB_888, 4, 4, nullptr, 0);
    VxPixelmapFill(map, 0x00FF00);
    vx_prim_texture *tex = nullptr;
    ASSERT_EQ(lib->textureNew(lib.lib, &tex, map), VXE_OK);
    vx_prim_state s{};
    s.flags = VX_PRIMF_PERSPECTIVE;
    s.texture = tex;
    // Compiled once, for the 565 target. The draws below reuse it for a target of another type and
    // after the map has changed, with no second compile.
    const vx_prim_compiled c = Compile(s, t565);
    // The map is a single colour throughout, so the default map coordinates serve.
    const std::vector<vx_prim_vertex> v = {Screen(0, 0), Screen(8, 0), Screen(0, 8)};
    auto draw = [&](Target &t) {
        ASSERT_EQ(lib->frameBegin(lib.lib, &t.target), VXE_OK);
        EXPECT_EQ(lib->trianglesDraw(lib.lib, &c, v.data(), nullptr, 1, nullptr), VXE_OK);
        EXPECT_EQ(lib->frameEnd(lib.lib), VXE_OK);
    };
    draw(t565);
    EXPECT_EQ(t565.Pixel(1, 1), 0x07E0u);
    draw(t888);
    EXPECT_EQ(t888.Pixel(1, 1), 0x00FF00u);
    // The map is refilled and then handed over with textureUpdate; the texture pointer stays the
    // same, which is what lets the compiled state keep using it.
    VxPixelmapFill(map, 0x0000FF);
    ASSERT_EQ(lib->textureUpdate(lib.lib, tex, map), VXE_OK);
    draw(t565);
    EXPECT_EQ(t565.Pixel(1, 1), 0x001Fu);
    lib->textureFree(lib.lib, tex);
    VxPixelmapFree(map);
}

// Index 0 of an indexed map is transparent only where the state asks for
// transparent texels (decal, z-transparency); otherwise it is a colour like
// any other: its palette entry, or its column of the shade table.
TEST_F(PrimTest, IndexZeroIsItsPaletteEntryUnlessTheStateKeysIt)
{
    vx_pixelmap *map = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    map->palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    // The palette is one pixel wide and 256 high, so an index is its row. Entry 0 differs from the
    // rest, which shows whether index 0 was looked up.
    for (int i = 0; i < 256; i++)
        VxPixelmapPixelSet(map->palette, 0, i, i == 0 ? 0x30A0F0 : 0x808080);
    VxPixelmapFill(map, 0);
    vx_pixelmap *shade = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, 64, nullptr, 0);
    // The value depends on the column alone, so any light level gives 200 for index 0 and the
    // check does not hinge on the row chosen.
    for (int row = 0; row < 64; row++)
        for (int i = 0; i < 256; i++)
            VxPixelmapPixelSet(shade, i, row, i == 0 ? 200 : 100);
    vx_prim_texture *tex = nullptr;
    ASSERT_EQ(lib->textureNew(lib.lib, &tex, map), VXE_OK);

    // The targets start out filled with this. No other expected value equals it, so finding it
    // means the pixel was left alone.
    constexpr vx_uint32 kUntouched = 0x5A;
    struct Case {
        const char *what;
        vx_uint8 out;
        vx_uint32 flags;
        bool shaded;
        vx_uint32 want;
    } cases[] = {
        {"nearest into 565", VX_PMT_RGB_565, VX_PRIMF_PERSPECTIVE, false, 0x351E},
        {"bilinear into 565", VX_PMT_RGB_565, VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR, false, 0x351E},
        {"modulated into 555", VX_PMT_RGB_555, VX_PRIMF_MODULATE | VX_PRIMF_SMOOTH, false, 0x1A9E},
        {"nearest into 888", VX_PMT_RGBX_888, 0, false, 0x30A0F0},
        {"decal into 888", VX_PMT_RGBX_888, VX_PRIMF_DECAL | VX_PRIMF_SMOOTH, false, 0xFF0000},
        {"z-transparent into 888", VX_PMT_RGBX_888, VX_PRIMF_ZTRANSPARENCY, false, kUntouched},
        {"shaded into 8-bit", VX_PMT_INDEX_8, VX_PRIMF_SMOOTH, true, 200},
        {"dithered into 8-bit", VX_PMT_INDEX_8, VX_PRIMF_SMOOTH | VX_PRIMF_BILINEAR, true, 200},
        {"z-transparent into 8-bit", VX_PMT_INDEX_8, VX_PRIMF_SMOOTH | VX_PRIMF_ZTRANSPARENCY, true, kUntouched},
    };
    // The expected values come from 0x30A0F0: 0x351E in 565 and, with green cut to 5 bits, 6 << 10
    // | 20 << 5 | 30 = 0x1A9E in 555. Full light leaves the modulated colour as it is.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Target t(c.out, 8, 8, true, kUntouched);
        if (c.out == VX_PMT_INDEX_8)
            t.colour->palette = map->palette;
        vx_prim_state s{};
        s.flags = c.flags | VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE;
        s.texture = tex;
        s.index_base = 0;
        s.index_range = 63;
        s.index_shade = c.shaded ? shade : nullptr;
        // Red where a decal shows the colour; full light.
        const float g = c.flags & VX_PRIMF_DECAL ? 0.0f : 1.0f;
        DrawTriangles(lib, t, s,
                      {Screen(0, 0, 0, 1, 0, 0, 1, g, g), Screen(8, 0, 0, 1, 1, 0, 1, g, g),
                       Screen(8, 8, 0, 1, 1, 1, 1, g, g), Screen(0, 8, 0, 1, 0, 1, 1, g, g)},
                      {0, 1, 2, 0, 2, 3});
        // Inside the square and off the diagonal its two triangles share.
        EXPECT_EQ(t.Pixel(3, 4), c.want);
        // The palette belongs to the map and serves the remaining cases, so it is taken off before
        // this round's target is destroyed.
        t.colour->palette = nullptr;
    }
    lib->textureFree(lib.lib, tex);
    VxPixelmapFree(shade);
    VxPixelmapFree(map->palette);
    // Cleared because the palette has just been freed, and the map must not still point at it when
    // it is freed itself.
    map->palette = nullptr;
    VxPixelmapFree(map);
}

} // namespace
} // namespace quon::test
