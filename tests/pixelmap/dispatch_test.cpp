// How operations reach devices: copies between devices, the generic methods
// built on other slots, and the no-op set.
#include <string>
#include <vector>

#include <vexa/device.h>

#include "pixelmap/pixelmap_fixture.h"

namespace {

using quon::test::Canvas;
using quon::test::PixelmapTest;

// A driver's device: its pixelmaps are memory pixelmaps underneath, but
// belong to another device, and the methods a test watches are recorded.
std::vector<std::string> g_calls;
vx_error g_result;
int g_fake_device;

std::string Rect(const vx_rectangle *r)
{
    return std::to_string(r->x) + "," + std::to_string(r->y) + "," + std::to_string(r->w) + "," +
           std::to_string(r->h);
}

std::string Point(const vx_point *p)
{
    return std::to_string(p->x) + "," + std::to_string(p->y);
}

vx_device_pixelmap_dispatch FakeTable(const vx_device_pixelmap_dispatch &mem)
{
    vx_device_pixelmap_dispatch t = mem;
    t.device = [](vx_object *) { return reinterpret_cast<vx_object *>(&g_fake_device); };
    t.copy = [](vx_pixelmap *, vx_pixelmap *) { return g_calls.push_back("copy"), g_result; };
    t.copyTo = [](vx_pixelmap *, vx_pixelmap *) { return g_calls.push_back("copyTo"), g_result; };
    t.copyFrom = [](vx_pixelmap *, vx_pixelmap *) { return g_calls.push_back("copyFrom"), g_result; };
    t.rectangleCopy = [](vx_pixelmap *, const vx_point *p, vx_pixelmap *, const vx_rectangle *r) {
        return g_calls.push_back("rectangleCopy " + Point(p) + " " + Rect(r)), g_result;
    };
    t.rectangleCopyTo = [](vx_pixelmap *, const vx_point *p, vx_pixelmap *, const vx_rectangle *r) {
        return g_calls.push_back("rectangleCopyTo " + Point(p) + " " + Rect(r)), g_result;
    };
    t.rectangleCopyFrom = [](vx_pixelmap *, const vx_point *p, vx_pixelmap *, const vx_rectangle *r) {
        return g_calls.push_back("rectangleCopyFrom " + Point(p) + " " + Rect(r)), g_result;
    };
    t.rectangleStretchCopyTo = [](vx_pixelmap *, const vx_rectangle *d, vx_pixelmap *, const vx_rectangle *s) {
        return g_calls.push_back("rectangleStretchCopyTo " + Rect(d) + " " + Rect(s)), g_result;
    };
    t.rectangleStretchCopyFrom = [](vx_pixelmap *, const vx_rectangle *d, vx_pixelmap *, const vx_rectangle *s) {
        return g_calls.push_back("rectangleStretchCopyFrom " + Rect(d) + " " + Rect(s)), g_result;
    };
    t.copyFromDirty = [](vx_pixelmap *, vx_pixelmap *, const vx_rectangle *r, vx_int32 n) {
        return g_calls.push_back("copyFromDirty " + Rect(r) + " x" + std::to_string(n)), g_result;
    };
    t.copyToDirty = [](vx_pixelmap *, vx_pixelmap *, const vx_rectangle *r, vx_int32 n) {
        return g_calls.push_back("copyToDirty " + Rect(r) + " x" + std::to_string(n)), g_result;
    };
    t.rectangleFill = [](vx_pixelmap *, const vx_rectangle *r, vx_uint32 c) {
        return g_calls.push_back("rectangleFill " + Rect(r) + " " + std::to_string(c)), g_result;
    };
    t.line = [](vx_pixelmap *, const vx_point *s, const vx_point *e, vx_uint32 c) {
        return g_calls.push_back("line " + Point(s) + " " + Point(e) + " " + std::to_string(c)), g_result;
    };
    t.copyBits = [](vx_pixelmap *, const vx_point *p, const vx_uint8 *, vx_uint16 stride, const vx_rectangle *r,
                    vx_uint32) {
        return g_calls.push_back("copyBits " + Point(p) + " " + std::to_string(stride) + " " + Rect(r)), g_result;
    };
    return t;
}

class Dispatch : public PixelmapTest {
protected:
    Dispatch() : reference(VX_PMT_INDEX_8, 1, 1), table(FakeTable(*reference.pm->dispatch))
    {
        g_calls.clear();
        g_result = VXE_OK;
    }

    // Makes the canvas a pixelmap of the fake device.
    void Drive(Canvas &c, bool addressable)
    {
        c.pm->dispatch = &table;
        if (!addressable)
            c.pm->flags |= VX_PMF_NOT_ADDRESSABLE;
    }

    Canvas reference;
    vx_device_pixelmap_dispatch table;
};

TEST_F(Dispatch, CopiesGoToTheDeviceThatCanReachBothPixelmaps)
{
    struct Case {
        const char *what;
        int dst, src; // 0 memory, 1 driver addressable, 2 driver not addressable
        std::vector<std::string> calls;
        vx_error result;
    } cases[] = {
        {"driver to driver: the plain method", 2, 2, {"copy"}, VXE_OK},
        {"memory into a driver's hidden pixelmap", 2, 0, {"copyTo"}, VXE_OK},
        {"a driver's hidden pixelmap into memory", 0, 2, {"copyFrom"}, VXE_OK},
        {"addressable driver pixelmap into memory: memory reads it", 0, 1, {}, VXE_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        Canvas dst(VX_PMT_INDEX_8, 4, 4), src(VX_PMT_INDEX_8, 4, 4);
        src.Pattern(1);
        if (c.dst)
            Drive(dst, c.dst == 1);
        if (c.src)
            Drive(src, c.src == 1);
        EXPECT_EQ(VxPixelmapCopy(dst.pm, src.pm), c.result);
        EXPECT_EQ(g_calls, c.calls);
        if (c.calls.empty()) { // carried out by the memory device
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++)
                    dst.Expect(x, y, src.Get(x, y));
            EXPECT_TRUE(dst.Matches());
        }
    }

    // Two hidden pixelmaps of different devices cannot be copied.
    Canvas a(VX_PMT_INDEX_8, 4, 4), b(VX_PMT_INDEX_8, 4, 4);
    Drive(a, false);
    b.pm->flags |= VX_PMF_NOT_ADDRESSABLE;
    g_calls.clear();
    EXPECT_EQ(VxPixelmapCopy(a.pm, b.pm), VXE_UNSUPPORTED);
    EXPECT_EQ(VxPixelmapRectangleCopy(a.pm, 0, 0, b.pm, 0, 0, 1, 1), VXE_UNSUPPORTED);
    EXPECT_EQ(VxPixelmapRectangleStretchCopy(a.pm, 0, 0, 1, 1, b.pm, 0, 0, 2, 2), VXE_UNSUPPORTED);
    EXPECT_EQ(VxPixelmapDirtyRectangleCopy(a.pm, b.pm, 0, 0, 1, 1), VXE_UNSUPPORTED);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Dispatch, PointsAndRectanglesPassUnchanged)
{
    Canvas screen(VX_PMT_INDEX_8, 8, 8), memory(VX_PMT_INDEX_8, 8, 8);
    Drive(screen, false);
    screen.pm->origin_x = 4; // the device adds origins, not the dispatch
    ASSERT_EQ(VxPixelmapRectangleCopy(screen.pm, -1, 2, memory.pm, 3, 4, 5, 6), VXE_OK);
    ASSERT_EQ(VxPixelmapRectangleCopy(memory.pm, -1, 2, screen.pm, 3, 4, 5, 6), VXE_OK);
    ASSERT_EQ(VxPixelmapRectangleStretchCopy(screen.pm, 1, 2, 3, 4, memory.pm, 5, 6, 7, 8), VXE_OK);
    ASSERT_EQ(VxPixelmapRectangleStretchCopy(memory.pm, 1, 2, 3, 4, screen.pm, 5, 6, 7, 8), VXE_OK);
    ASSERT_EQ(VxPixelmapDirtyRectangleCopy(screen.pm, memory.pm, 1, 2, 3, 4), VXE_OK);
    ASSERT_EQ(VxPixelmapDirtyRectangleCopy(memory.pm, screen.pm, 1, 2, 3, 4), VXE_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "rectangleCopyTo -1,2 3,4,5,6",
                           "rectangleCopyFrom -1,2 3,4,5,6",
                           "rectangleStretchCopyTo 1,2,3,4 5,6,7,8",
                           "rectangleStretchCopyFrom 1,2,3,4 5,6,7,8",
                           "copyToDirty 1,2,3,4 x1",
                           "copyFromDirty 1,2,3,4 x1",
                       }));
}

TEST_F(Dispatch, GenericMethodsUseTheirOwnTable)
{
    Canvas self(VX_PMT_INDEX_8, 6, 5), other(VX_PMT_INDEX_8, 4, 3), same(VX_PMT_INDEX_8, 6, 5);
    Drive(self, true);
    self.pm->origin_x = 2;
    self.pm->origin_y = 1;
    other.pm->origin_x = -1;

    vx_rectangle dirty[] = {{0, 0, 2, 2}, {3, 1, 1, 4}};
    EXPECT_EQ(_M_vx_device_pixelmap_gen_fill(self.pm, 7), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_copy(self.pm, other.pm), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_copyTo(self.pm, other.pm), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_copyFrom(self.pm, other.pm), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_copyDirty(self.pm, same.pm, dirty, 2), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_copyFromDirty(self.pm, other.pm, dirty, 2), VXE_OK); // other size: whole
    EXPECT_EQ(_M_vx_device_pixelmap_gen_fillDirty(self.pm, 3, dirty, 2), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_rectangle(self.pm, dirty, 5), VXE_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "rectangleFill -2,-1,6,5 7",
                           "rectangleCopy -2,-1 1,0,4,3",
                           "rectangleCopyTo -2,-1 1,0,4,3",
                           "rectangleCopyFrom 1,0 -2,-1,6,5",
                           "rectangleCopy 0,0 0,0,2,2",
                           "rectangleCopy 3,1 3,1,1,4",
                           "copyFrom",
                           "rectangleFill 0,0,2,2 3",
                           "rectangleFill 3,1,1,4 3",
                           "line 0,0 1,0 5",
                           "line 0,0 0,1 5",
                           "line 0,1 1,1 5",
                           "line 1,0 1,1 5",
                       }));

    // The first error stops a run of rectangles or edges.
    g_calls.clear();
    g_result = VXE_FAIL;
    EXPECT_EQ(_M_vx_device_pixelmap_gen_fillDirty(self.pm, 3, dirty, 2), VXE_FAIL);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_rectangle2(self.pm, dirty, 1, 2), VXE_FAIL);
    EXPECT_EQ(_M_vx_device_pixelmap_gen_doubleBufferDirty(self.pm, same.pm, dirty, 2), VXE_FAIL);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rectangleFill 0,0,2,2 3", "line 0,0 1,0 1",
                                                 "rectangleCopy 0,0 0,0,2,2"}));
}

TEST_F(Dispatch, TextCallsCopyBitsPerVisibleGlyph)
{
    Canvas self(VX_PMT_INDEX_8, 20, 10);
    Drive(self, true);
    self.pm->origin_x = 3;
    // From own x 1: "iW" glyphs at x 1 and 3 (relative -2 and 0); the W is 9
    // wide, two bytes a row. From own x -6 the i is skipped.
    ASSERT_EQ(VxPixelmapText(self.pm, -2, 0, 1, nullptr, "iW"), VXE_OK);
    ASSERT_EQ(VxPixelmapText(self.pm, -9, 4, 1, nullptr, "iW"), VXE_OK);
    // Past the right edge the walk stops.
    ASSERT_EQ(VxPixelmapText(self.pm, 15, 4, 1, nullptr, "WWWW"), VXE_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "copyBits -2,0 1 0,0,1,9",
                           "copyBits 0,0 2 0,0,9,9",
                           "copyBits -7,4 2 0,0,9,9",
                           "copyBits 15,4 2 0,0,9,9",
                       }));
}

TEST_F(Dispatch, NoOpMethodsChangeNothing)
{
    Canvas c(VX_PMT_RGB_565, 4, 4), other(VX_PMT_RGB_565, 4, 4);
    other.Pattern(2);
    vx_pixelmap *pm = c.pm;
    vx_point p{1, 1};
    vx_rectangle r{0, 0, 2, 2};
    static const vx_uint8 bits[] = {0xFF};
    vx_uint32 colour = 77;
    void *address = &colour;
    EXPECT_EQ(_M_vx_device_pixelmap_null_copyBits(pm, &p, bits, 1, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_copyDirty(pm, other.pm, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_copyFrom(pm, other.pm), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_copyFromDirty(pm, other.pm, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_copyTo(pm, other.pm), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_copyToDirty(pm, other.pm, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_doubleBuffer(pm, other.pm), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_doubleBufferDirty(pm, other.pm, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_fill(pm, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_fillDirty(pm, 1, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_pixelAddressQuery(pm, &address, nullptr, &p), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_pixelAddressSet(pm, nullptr, nullptr), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_pixelQuery(pm, &colour, &p), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_pixelSet(pm, &p, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_rectangleCopyFrom(pm, &p, other.pm, &r), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_rectangleCopyTo(pm, &p, other.pm, &r), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_rectangleFill(pm, &r, 1), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_rectangleStretchCopyFrom(pm, &r, other.pm, &r), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_rectangleStretchCopyTo(pm, &r, other.pm, &r), VXE_OK);
    EXPECT_EQ(_M_vx_device_pixelmap_null_resize(pm, 9, 9), VXE_OK);
    EXPECT_TRUE(c.Matches());
    EXPECT_TRUE(other.Matches());
    EXPECT_EQ(colour, 77u);
    EXPECT_EQ(address, &colour);
    EXPECT_EQ(pm->width, 4);
}

TEST_F(Dispatch, AddressOriginAndLockOperations)
{
    Canvas c(VX_PMT_INDEX_8, 4, 4);
    vx_uint8 other[16] = {};
    vx_uint32 qualifier = 0x1234;
    ASSERT_EQ(c.pm->dispatch->pixelAddressSet(c.pm, other, nullptr), VXE_OK);
    EXPECT_EQ(c.pm->pixels, other);
    vx_uint32 before = c.pm->pixels_segment;
    ASSERT_EQ(c.pm->dispatch->pixelAddressSet(c.pm, nullptr, &qualifier), VXE_OK);
    EXPECT_EQ(c.pm->pixels, other);
    EXPECT_EQ(c.pm->pixels_segment, 0x1234u);
    c.pm->pixels_segment = before;
    c.pm->pixels = c.bytes.data() + Canvas::kGuard;

    vx_point origin{-2, 3};
    ASSERT_EQ(c.pm->dispatch->originSet(c.pm, &origin), VXE_OK);
    EXPECT_EQ(c.pm->origin_x, -2);
    EXPECT_EQ(c.pm->origin_y, 3);
    EXPECT_EQ(VxPixelmapDirectLock(c.pm, 1), c.pm);
    EXPECT_EQ(VxPixelmapDirectUnlock(c.pm), c.pm);

    // A device that refuses the lock gives null.
    table.directLock = [](vx_pixelmap *, vx_bool) -> vx_error { return VXE_FAIL; };
    Drive(c, true);
    EXPECT_EQ(VxPixelmapDirectLock(c.pm, 1), nullptr);
    c.pm->dispatch = reference.pm->dispatch;
}

// A screen's colour table, as an output driver supplies it.
struct FakeClut {
    const vx_device_clut_dispatch *dispatch;
};

vx_device_clut_dispatch g_clut_table;
FakeClut g_clut{&g_clut_table};
vx_error g_query_result;
vx_object *g_query_object;

TEST_F(Dispatch, PalettesGoThroughTheScreensColourTable)
{
    g_clut_table.entrySet = [](vx_object *, vx_int32 index, vx_uint32 colour) {
        return g_calls.push_back("entrySet " + std::to_string(index) + " " + std::to_string(colour)), g_result;
    };
    g_clut_table.entrySetMany = [](vx_object *, vx_int32 first, vx_int32 count, const vx_uint32 *entries) {
        return g_calls.push_back("entrySetMany " + std::to_string(first) + " " + std::to_string(count) + " " +
                                 std::to_string(entries[0]) + ".." + std::to_string(entries[count - 1])),
               g_result;
    };
    table.query = [](vx_object *, vx_value *pvalue, vx_token t) {
        if (t != VXT_CLUT_O)
            return vx_error{VXE_UNKNOWN};
        pvalue->o = g_query_object;
        return g_query_result;
    };
    Canvas screen(VX_PMT_INDEX_8, 4, 4);
    Drive(screen, false);
    vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    for (int i = 0; i < 256; i++)
        VxPixelmapPixelSet(palette, 0, i, static_cast<vx_uint32>(i * 0x010101));
    vx_uint32 entries[] = {7, 8, 9};

    g_query_object = reinterpret_cast<vx_object *>(&g_clut);
    g_query_result = VXE_OK;
    VxPixelmapPaletteSet(screen.pm, palette);
    VxPixelmapPaletteEntrySet(screen.pm, 5, 0xFF00FF);
    g_result = VXE_FAIL;
    EXPECT_EQ(VxPixelmapPaletteEntrySetMany(screen.pm, 10, 3, entries), VXE_FAIL) << "the table's result";
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "entrySetMany 0 256 0..16777215",
                           "entrySet 5 16711935",
                           "entrySetMany 10 3 7..9",
                       }));

    // The single-device forms reach the last begun screen, when there is one.
    g_calls.clear();
    VxDevPaletteSetOld(palette);
    VxDevPaletteSetEntryOld(6, 0x123456);
    EXPECT_TRUE(g_calls.empty());
    VxDevLastBeginSet(screen.pm);
    VxDevPaletteSetOld(palette);
    VxDevPaletteSetEntryOld(6, 0x123456);
    VxDevLastBeginSet(nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"entrySetMany 0 256 0..16777215", "entrySet 6 1193046"}));

    // No table, or no answer: nothing is set.
    g_calls.clear();
    g_query_object = nullptr;
    EXPECT_EQ(VxPixelmapPaletteEntrySetMany(screen.pm, 0, 3, entries), VXE_OK);
    VxPixelmapPaletteSet(screen.pm, palette);
    g_query_result = VXE_UNKNOWN;
    EXPECT_EQ(VxPixelmapPaletteEntrySetMany(screen.pm, 0, 3, entries), VXE_UNKNOWN) << "the query's error";
    VxPixelmapPaletteEntrySet(screen.pm, 1, 1);
    EXPECT_TRUE(g_calls.empty());
    VxPixelmapFree(palette);
}

} // namespace
