// Allocating, resizing, matching and freeing pixelmaps; the module's start,
// its resource classes and its export image.
#include <cstring>
#include <string>
#include <vector>

#include "pixelmap/pixelmap_fixture.h"

namespace {

using quon::test::Canvas;
using quon::test::FailingAllocator;
using quon::test::PixelmapTest;

class Allocate : public PixelmapTest {};

// Scans the whole pixel block, row padding included, so a block cleared only up to the visible
// width would be caught. Needs a non-null pixels pointer and a record whose row_bytes and height
// match the storage behind it.
bool AllZero(const vx_pixelmap *pm)
{
    const int rb = pm->row_bytes < 0 ? -pm->row_bytes : pm->row_bytes;
    auto *lowest = static_cast<const vx_uint8 *>(pm->pixels);
    // With negative row_bytes, pixels points at row 0, the row highest in memory. For 4 rows of
    // -12 bytes this adds -36, which gives the block's lowest address, so the loop can run upwards
    // for both row orders.
    if (pm->row_bytes < 0)
        lowest += pm->row_bytes * (pm->height - 1);
    for (int i = 0; i < rb * pm->height; i++)
        if (lowest[i])
            return false;
    return true;
}

// row_bytes is a signed 16-bit field, so 32767 is the ceiling: 8192 pixels of 4 bytes need 32768,
// and 32767 one-byte pixels reach 32768 once the row is padded to a multiple of 4. The 1-bit row
// of 70000 pixels would need under 9000 bytes, so there the width itself is refused. In the last
// case both sizes fit their fields, and 65535 * 32752 = 2146402320 still fits a signed 32-bit
// number, so the refusal comes from the memory request.
TEST_F(Allocate, SizesTheRecordCannotHoldGiveNullWithAMessage)
{
    struct Case {
        const char *what;
        int type, w, h;
        const char *message;
    } cases[] = {
        {"type past the table", 30, 4, 4, "30 is not a pixel type"},
        {"row of 32768 bytes", VX_PMT_RGBX_888, 8192, 1, "needs 32768 bytes; a pixelmap row holds at most 32767"},
        {"row aligned past the limit", VX_PMT_INDEX_8, 32767, 1, "needs 32768 bytes"},
        {"width past 16 bits", VX_PMT_INDEX_1, 70000, 1, "size 70000x1 out of range"},
        {"negative height", VX_PMT_INDEX_8, 4, -1, "out of range"},
        {"more than a resource can hold", VX_PMT_DEPTH_32, 8188, 65535, "no memory for 65535 rows of 32752 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Warnings pile up across cases; without the clear, an earlier case's message could
        // satisfy this one's check.
        diag.warnings.clear();
        EXPECT_EQ(VxPixelmapAllocate(static_cast<vx_uint8>(c.type), c.w, c.h, nullptr, 0), nullptr);
        EXPECT_TRUE(diag.Warned(c.message)) << (diag.warnings.empty() ? "no warning" : diag.warnings[0]);
    }
    // The largest row that fits.
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 32764, 1, nullptr, 0);
    ASSERT_NE(pm, nullptr);
    // 32764 is already a multiple of 4, so no padding is added; the next multiple, 32768, is one
    // too many for the field.
    EXPECT_EQ(pm->row_bytes, 32764);
    VxPixelmapFree(pm);
    EXPECT_TRUE(diag.failures.empty());
}

TEST_F(Allocate, MemoryThatCannotBeHadGivesNullWithAMessage)
{
    // Allocation asks for the record first and the pixels second. Failing from request 1 stops at
    // the record; failing from request 2 lets the record through and refuses the 64 * 2 = 128 byte
    // rows, so the call must also cope with a half-made pixelmap.
    for (int fail_from : {1, 2}) {
        SCOPED_TRACE(fail_from == 1 ? "record" : "pixels");
        diag.warnings.clear();
        FailingAllocator failing(fail_from);
        EXPECT_EQ(VxPixelmapAllocate(VX_PMT_RGB_565, 64, 64, nullptr, 0), nullptr);
        EXPECT_TRUE(diag.Warned(fail_from == 1 ? "no memory for a pixelmap" : "no memory for 64 rows of 128 bytes"));
    }
    // A sub-pixelmap whose record cannot be had.
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGB_565, 8, 8, nullptr, 0);
    {
        FailingAllocator failing(1);
        EXPECT_EQ(VxPixelmapAllocateSub(pm, 0, 0, 2, 2), nullptr);
        EXPECT_TRUE(diag.Warned("VxPixelmapAllocateSub: no memory"));
        // The same failing allocator is still in force, and requests after the first fail too, so
        // the resize cannot get its new block.
        EXPECT_EQ(VxPixelmapResize(pm, 16, 16), nullptr);
    }
    EXPECT_EQ(pm->width, 8) << "a failed resize leaves the pixelmap as it was";
    // The old block must still be attached and writable, which means a resize may not give it up
    // before the new one is in hand.
    EXPECT_EQ(VxPixelmapFill(pm, 1), VXE_OK);
    VxPixelmapFree(pm);
}

TEST_F(Allocate, GivenBlocksBottomUpRowsAndNoPixelStore)
{
    std::vector<vx_uint8> block(4 * 3, 0);
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 3, block.data(), VX_PMAF_BOTTOM_UP);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->pixels, block.data() + 8) << "row 0 is the last row of the block";
    EXPECT_EQ(pm->row_bytes, -4);
    // Row y starts at pixels + y * row_bytes. With pixels at block + 8 and rows of -4, (1, 0)
    // lands on byte 8 + 0 + 1 = 9 and (2, 2) on byte 8 - 8 + 2 = 2.
    EXPECT_EQ(VxPixelmapPixelSet(pm, 1, 0, 0x11), VXE_OK);
    EXPECT_EQ(VxPixelmapPixelSet(pm, 2, 2, 0x22), VXE_OK);
    EXPECT_EQ(block[9], 0x11);
    EXPECT_EQ(block[2], 0x22);
    EXPECT_EQ(VxResClass(pm), VX_RES_PIXELMAP);
    VxPixelmapFree(pm); // the block is the caller's: freeing it here would be a fault under the sanitizers

    pm = VxPixelmapAllocate(VX_PMT_RGB_565, 4, 3, nullptr, VX_PMAF_NO_PIXEL_STORE | VX_PMAF_BOTTOM_UP);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->pixels, nullptr);
    // The row length and its sign are worked out even when there is no block: 4 pixels of 2 bytes,
    // negated for bottom-up order.
    EXPECT_EQ(pm->row_bytes, -8);
    EXPECT_EQ(VxPixelmapFill(pm, 1), VXE_OK) << "nothing to draw into yet";
    // Drawing with null pixels counts as success and writes nothing, so callers get no error to
    // tell them that the store is absent.
    EXPECT_EQ(VxPixelmapPixelSet(pm, 0, 0, 1), VXE_OK);
    VxPixelmapFree(pm);

    pm = VxPixelmapAllocate(VX_PMT_RGB_888, 5, 2, nullptr, 0);
    EXPECT_EQ(VxResClass(pm->pixels), VX_RES_PIXELS);
    // Rows of 3-byte pixels are padded to a whole number of pixels as well as to 4 bytes, hence to
    // multiples of 12: 5 * 3 = 15 becomes 24. The total counts the pixel block along with the
    // record.
    EXPECT_GE(VxResSizeTotal(pm), sizeof(vx_pixelmap) + 2 * 24);
    EXPECT_EQ(pm->dispatch->space(reinterpret_cast<vx_object *>(pm)), VxResSizeTotal(pm));
    VxPixelmapFree(pm);
}

TEST_F(Allocate, ResizeMakesANewBlockOfTheNewSize)
{
    // Expected row lengths follow the allocation rules: 9 bytes pad to 12, 2 pixels of 3 bytes
    // make 6 and pad to 12, and 17 four-bit pixels take 9 bytes and pad to 12. The bottom-up cases
    // check that a resize keeps the sign of row_bytes.
    struct Case {
        vx_uint8 type;
        int flags;
        int w, h;
        vx_int16 row_bytes;
    } cases[] = {
        {VX_PMT_INDEX_8, 0, 9, 4, 12},
        {VX_PMT_INDEX_8, VX_PMAF_BOTTOM_UP, 9, 4, -12},
        {VX_PMT_RGB_888, 0, 2, 5, 12},
        {VX_PMT_INDEX_4, 0, 17, 2, 12},
        {VX_PMT_DEPTH_16, VX_PMAF_BOTTOM_UP, 640, 3, -1280},
    };
    for (const Case &c : cases) {
        // The type is a byte, which a stream would print as a character; int{} makes it print as a
        // number.
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " flags " << c.flags);
        vx_pixelmap *pm = VxPixelmapAllocate(c.type, 5, 3, nullptr, c.flags);
        // The record is changed in place and the same pointer returned, so pointers to the record
        // held elsewhere stay good, while pointers to the old pixels do not.
        ASSERT_EQ(VxPixelmapResize(pm, c.w, c.h), pm);
        EXPECT_EQ(pm->width, c.w);
        EXPECT_EQ(pm->height, c.h);
        EXPECT_EQ(pm->row_bytes, c.row_bytes);
        EXPECT_EQ(pm->base_x, 0);
        // Exactly one block, of the new size, owned by the pixelmap.
        EXPECT_EQ(VxResSizeTotal(pm) - VxResSize(pm), static_cast<size_t>(std::abs(c.row_bytes) * c.h));
        // The new block starts cleared, padding included.
        EXPECT_TRUE(AllZero(pm));
        // All of it can be drawn.
        EXPECT_EQ(VxPixelmapFill(pm, 0xFFFFFFFF), VXE_OK);
        VxPixelmapFree(pm);
    }

    // A sub-pixelmap resized gets a block of its own; the parent keeps its.
    vx_pixelmap *parent = VxPixelmapAllocate(VX_PMT_INDEX_8, 8, 8, nullptr, 0);
    vx_pixelmap *sub = VxPixelmapAllocateSub(parent, 2, 2, 4, 4);
    void *parent_pixels = parent->pixels;
    ASSERT_EQ(VxPixelmapResize(sub, 6, 6), sub);
    EXPECT_NE(sub->pixels, parent_pixels);
    // The base offsets placed the sub-pixelmap inside its parent's block. In a block of its own
    // they must be 0, or drawing would start away from the first pixel.
    EXPECT_EQ(sub->base_x, 0);
    EXPECT_EQ(sub->base_y, 0);
    // Filling the parent and then reading 0 from the sub-pixelmap shows that the two no longer
    // share memory.
    EXPECT_EQ(VxPixelmapFill(parent, 3), VXE_OK);
    EXPECT_EQ(VxPixelmapPixelGet(sub, 0, 0), 0u);

    // Too wide: refused, the pixelmap unchanged.
    diag.warnings.clear();
    // A row of 40000 bytes exceeds 32767. The size has to be checked before any field is written,
    // as the width and pixels checks below show.
    EXPECT_EQ(VxPixelmapResize(parent, 40000, 2), nullptr);
    EXPECT_TRUE(diag.Warned("Pixelmap resize"));
    EXPECT_EQ(parent->width, 8);
    EXPECT_EQ(parent->pixels, parent_pixels);
    VxPixelmapFree(sub);
    VxPixelmapFree(parent);

    // A caller's block is not freed by a resize.
    std::vector<vx_uint8> block(16, 0);
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, block.data(), 0);
    // The vector frees its 16 bytes when the test ends, so a resize that freed them as well would
    // free them twice.
    ASSERT_EQ(VxPixelmapResize(pm, 8, 8), pm);
    EXPECT_NE(pm->pixels, block.data());
    VxPixelmapFree(pm);
}

TEST_F(Allocate, MatchBuffersAndDepthBuffers)
{
    // Depth rows are scaled from the source's row, not padded afresh: source row bytes * depth
    // bits / source bits. An 8-bit source 5 wide has rows of 8, so 16-bit depth gets 16 where 5 *
    // 2 padded would be 12. A 16-bit source 6 wide has rows of 12, so 8-bit depth gets 6. The
    // 20000-wide source would need 40000 and is refused. Non-depth kinds keep the source's type
    // and usual padding.
    struct Case {
        const char *what;
        vx_uint8 type;
        int w, h, flags;
        vx_uint8 kind;
        vx_uint8 result_type; // 0xFF: no result
        vx_int16 row_bytes;
    } cases[] = {
        {"depth, no bits", VX_PMT_INDEX_8, 640, 4, 0, VX_MATCH_DEPTH, VX_PMT_DEPTH_8, 640},
        {"16-bit depth of an 8-bit source", VX_PMT_INDEX_8, 5, 4, 0, VX_MATCH_DEPTH_16, VX_PMT_DEPTH_16, 16},
        {"32-bit depth", VX_PMT_RGB_565, 3, 2, 0, VX_MATCH_DEPTH_32, VX_PMT_DEPTH_32, 16},
        {"kind 6 is an 8-bit depth buffer", VX_PMT_RGB_565, 6, 2, 0, VX_MATCH_DEPTH_8, VX_PMT_DEPTH_8, 6},
        {"kind 8 is as kind 1", VX_PMT_RGB_888, 4, 2, 0, 8, VX_PMT_DEPTH_16, 8},
        {"kind 9 is as kind 7", VX_PMT_RGB_888, 4, 2, 0, 9, VX_PMT_DEPTH_32, 16},
        {"bottom-up source, bottom-up depth", VX_PMT_RGB_565, 4, 3, VX_PMAF_BOTTOM_UP, VX_MATCH_DEPTH_16,
         VX_PMT_DEPTH_16, -8},
        {"depth of a 4-bit source", VX_PMT_INDEX_4, 8, 2, 0, VX_MATCH_DEPTH, 0xFF, 0},
        {"offscreen", VX_PMT_RGB_888, 5, 3, 0, VX_MATCH_OFFSCREEN, VX_PMT_RGB_888, 24},
        {"hidden, bottom-up", VX_PMT_RGB_565, 5, 3, VX_PMAF_BOTTOM_UP, VX_MATCH_HIDDEN, VX_PMT_RGB_565, -12},
        {"hidden buffer", VX_PMT_INDEX_8, 5, 3, 0, VX_MATCH_HIDDEN_BUFFER, VX_PMT_INDEX_8, 8},
        {"no render", VX_PMT_RGBX_888, 5, 3, 0, VX_MATCH_NO_RENDER, VX_PMT_RGBX_888, 20},
        {"4-bit offscreen", VX_PMT_INDEX_4, 5, 3, 0, VX_MATCH_OFFSCREEN, VX_PMT_INDEX_4, 4},
        {"kind above 11", VX_PMT_INDEX_8, 5, 3, 0, 12, 0xFF, 0},
        {"depth row too long for the record", VX_PMT_INDEX_8, 20000, 1, 0, VX_MATCH_DEPTH_16, 0xFF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vx_pixelmap *src = VxPixelmapAllocate(c.type, c.w, c.h, nullptr, c.flags);
        ASSERT_NE(src, nullptr);
        // Values other than zero, one of them negative, so that a match which left the origin at
        // its default would fail below.
        src->origin_x = 3;
        src->origin_y = -2;
        vx_pixelmap *m = VxPixelmapMatch(src, c.kind);
        if (c.result_type == 0xFF) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->type, c.result_type);
            EXPECT_EQ(m->width, c.w);
            EXPECT_EQ(m->height, c.h);
            EXPECT_EQ(m->row_bytes, c.row_bytes);
            EXPECT_EQ(m->origin_x, 3);
            EXPECT_EQ(m->origin_y, -2);
            // The match belongs to the same device as its source, since the operations are reached
            // through this table.
            EXPECT_EQ(m->dispatch, src->dispatch);
            EXPECT_TRUE(AllZero(m));
            EXPECT_EQ(VxPixelmapFill(m, 0xFFFFFFFF), VXE_OK) << "the whole block is there";
            VxPixelmapFree(m);
        }
        VxPixelmapFree(src);
    }
}

TEST_F(Allocate, CloneCopiesTheShapeButNotThePixels)
{
    vx_pixelmap *src = VxPixelmapAllocate(VX_PMT_RGB_565, 7, 5, nullptr, 0);
    // Both bytes of 0x1234 are nonzero, so any pixel carried over to the clone would show in the
    // zero check.
    VxPixelmapFill(src, 0x1234);
    src->origin_x = 1;
    vx_pixelmap *clone = VxPixelmapClone(src);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->type, src->type);
    EXPECT_EQ(clone->width, 7);
    EXPECT_EQ(clone->height, 5);
    EXPECT_EQ(clone->origin_x, 1);
    EXPECT_NE(clone->pixels, src->pixels);
    EXPECT_TRUE(AllZero(clone));
    VxPixelmapFree(clone);
    VxPixelmapFree(src);
}

// The sized and typed variants return a pixelmap only when it has the size or type asked for, and
// null otherwise.
TEST_F(Allocate, SizedAndTypedMatchesCheckTheirResult)
{
    vx_pixelmap *src = VxPixelmapAllocate(VX_PMT_INDEX_8, 8, 6, nullptr, 0);
    vx_pixelmap *m = VxPixelmapMatchSized(src, VX_MATCH_OFFSCREEN, 10, 7);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 10);
    EXPECT_EQ(m->height, 7);
    VxPixelmapFree(m);

    m = VxPixelmapMatchTyped(src, VX_MATCH_OFFSCREEN, VX_PMT_RGB_565);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, VX_PMT_RGB_565);
    VxPixelmapFree(m);

    m = VxPixelmapMatchTypedSized(src, VX_MATCH_HIDDEN, VX_PMT_RGBX_888, 3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, VX_PMT_RGBX_888);
    EXPECT_EQ(m->row_bytes, 12);
    VxPixelmapFree(m);

    // Scaling the source's 8-byte row would give 16 bytes, too short for 20 depth pixels of 2
    // bytes, so the row is worked out from the requested width.
    m = VxPixelmapMatchTypedSized(src, VX_MATCH_DEPTH_16, VX_PMT_DEPTH_16, 20, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->row_bytes, 40) << "a depth buffer wider than its source gets rows to match";
    VxPixelmapFree(m);

    // A depth buffer's type follows the bits, so another type asked for fails.
    EXPECT_EQ(VxPixelmapMatchTyped(src, VX_MATCH_DEPTH_16, VX_PMT_DEPTH_32), nullptr);
    // The variants do not accept kinds 6 and above.
    EXPECT_EQ(VxPixelmapMatchSized(src, VX_MATCH_DEPTH_8, 8, 6), nullptr);
    // Kind and type agree here, so it is the kind that is refused, although VxPixelmapMatch
    // accepts it.
    EXPECT_EQ(VxPixelmapMatchTyped(src, VX_MATCH_DEPTH_32, VX_PMT_DEPTH_32), nullptr);
    // An unknown type through a typed match is refused with a message.
    diag.warnings.clear();
    EXPECT_EQ(VxPixelmapMatchTyped(src, VX_MATCH_OFFSCREEN, 40), nullptr);
    EXPECT_TRUE(diag.Warned("40 is not a pixel type"));

    // Unsupported depth bits.
    vx_value use{}, bits{};
    use.t = VXT_DEPTH;
    bits.i32 = 24;
    // The list ends at an entry whose token is zero. It goes straight to the device's match
    // operation because the public calls offer no way to ask for 24 depth bits.
    vx_token_value tv[] = {{VXT_USE_T, use}, {VXT_PIXEL_BITS_I32, bits}, {}};
    vx_pixelmap *out = nullptr;
    EXPECT_EQ(src->dispatch->match(src, &out, tv), VXE_FAIL);
    EXPECT_EQ(out, nullptr);
    VxPixelmapFree(src);
}

TEST_F(Allocate, APixelmapWithoutADeviceBecomesAMemoryPixelmap)
{
    // Records built by hand, as a file reader or a static table makes them.
    auto record = [](vx_uint8 *block, int w, int h) {
        // Zeroing the record leaves dispatch null, which is the state under test: no device has
        // been given yet.
        vx_pixelmap pm{};
        pm.pixels = block;
        pm.type = VX_PMT_INDEX_8;
        pm.width = static_cast<vx_uint16>(w);
        pm.height = static_cast<vx_uint16>(h);
        // Rows are 4 bytes whatever the width, so this helper suits widths up to 4.
        pm.row_bytes = 4;
        return pm;
    };
    vx_pixelmap *reference = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0);
    vx_uint8 block[4 * 2] = {};
    vx_pixelmap pm = record(block, 3, 2);
    // This query is the first call to see the record, and it fills in dispatch as a side effect;
    // the next check depends on that.
    EXPECT_EQ(VxPixelmapPixelSize(&pm), 8);
    EXPECT_EQ(pm.dispatch, reference->dispatch);
    EXPECT_EQ(VxPixelmapFill(&pm, 9), VXE_OK);
    // Each row is 3 pixels in 4 bytes. The fourth byte stays 0, so a fill does not touch the
    // padding.
    EXPECT_EQ(std::vector<vx_uint8>(block, block + 8), (std::vector<vx_uint8>{9, 9, 9, 0, 9, 9, 9, 0}));

    vx_pixelmap other = record(block, 1, 1);
    // The source is the one without a device here. Its single pixel reads byte 0 of the block,
    // which the fill above set to 9.
    EXPECT_EQ(VxPixelmapCopy(reference, &other), VXE_OK) << "every pixelmap argument is readied";
    EXPECT_EQ(other.dispatch, reference->dispatch);
    EXPECT_EQ(VxPixelmapPixelGet(reference, 0, 0), 9u);
    // Only the allocated pixelmap is freed; the other records and their block are locals.
    VxPixelmapFree(reference);
}

TEST_F(Allocate, TypeInformation)
{
    // Bits in memory and the file size are separate figures, and neither can be derived from the
    // other: 16 bits gives 2 for INDEXA_88 but 1 for YUYV_8888. Channels are flags and may be
    // combined.
    struct Case {
        vx_uint8 type;
        vx_uint16 bits, file_bytes, channels;
    } cases[] = {
        {VX_PMT_INDEX_1, 1, 1, VX_PMCHAN_INDEX},      {VX_PMT_RGB_888, 24, 3, VX_PMCHAN_RGB},
        {VX_PMT_RGBA_8888, 32, 4, VX_PMCHAN_RGB | VX_PMCHAN_ALPHA}, {VX_PMT_YUYV_8888, 16, 1, VX_PMCHAN_YUV},
        {VX_PMT_INDEXA_88, 16, 2, VX_PMCHAN_INDEX | VX_PMCHAN_ALPHA}, {VX_PMT_DEPTH_8, 8, 1, VX_PMCHAN_DEPTH},
        {24, 4, 1, VX_PMCHAN_ALPHA},
    };
    for (const Case &c : cases) {
        vx_pixelmap *pm = VxPixelmapAllocate(c.type, 2, 2, nullptr, 0);
        EXPECT_EQ(VxPixelmapPixelSize(pm), c.bits) << int{c.type};
        EXPECT_EQ(VxPixelmapFileSize(pm), c.file_bytes) << int{c.type};
        EXPECT_EQ(VxPixelmapChannels(pm), c.channels) << int{c.type};
        VxPixelmapFree(pm);
    }
}

TEST_F(Allocate, ObjectOperationsOfMemoryPixelmaps)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0);
    char name[] = "backdrop";
    pm->identifier = name;
    auto *object = reinterpret_cast<vx_object *>(pm);
    EXPECT_STREQ(pm->dispatch->identifier(object), "backdrop");
    EXPECT_EQ(pm->dispatch->type(object), VXT_DEVICE_PIXELMAP);
    EXPECT_TRUE(pm->dispatch->isType(object, VXT_DEVICE_PIXELMAP));
    EXPECT_TRUE(pm->dispatch->isType(object, VXT_OBJECT));
    EXPECT_FALSE(pm->dispatch->isType(object, VXT_DEVICE));
    EXPECT_EQ(pm->dispatch->device(object), nullptr);
    EXPECT_NE(pm->dispatch->templateQuery(object), nullptr);
    // Repeated calls must return the same pointer, so a caller may keep it but must not treat it
    // as a private copy.
    EXPECT_EQ(pm->dispatch->templateQuery(object), pm->dispatch->templateQuery(object)) << "built once";

    // Queries answer from the record through that template.
    pm->width = 640;
    pm->type = VX_PMT_RGB_565;
    vx_value v{};
    ASSERT_EQ(pm->dispatch->query(object, &v, VXT_WIDTH_I32), VXE_OK);
    EXPECT_EQ(v.i32, 640);
    // The byte-sized type is read back as a full i32. v still holds 640 (0x280) from the previous
    // query, so an answer that stored only the low byte would leave 0x200 behind and fail.
    ASSERT_EQ(pm->dispatch->query(object, &v, VXT_PIXEL_TYPE_U8), VXE_OK);
    EXPECT_EQ(v.i32, VX_PMT_RGB_565);
    ASSERT_EQ(pm->dispatch->query(object, &v, VXT_IDENTIFIER_CSTR), VXE_OK);
    EXPECT_STREQ(v.cstr, "backdrop");
    EXPECT_EQ(pm->dispatch->query(object, &v, VXT_CLUT_O), VXE_UNKNOWN) << "memory pixelmaps have no colour table";
    // Room for the four answers and the zero token that ends the list; the size passed is in
    // bytes, not entries.
    vx_token_value all[8];
    ASSERT_EQ(pm->dispatch->queryAll(object, all, sizeof all), VXE_OK);
    std::vector<vx_token> tokens;
    for (const vx_token_value *p = all; p->t; p++)
        tokens.push_back(p->t);
    // The order is checked as well as the content. The colour table token is absent, in line with
    // the VXE_UNKNOWN answer above.
    EXPECT_EQ(tokens, (std::vector<vx_token>{VXT_IDENTIFIER_CSTR, VXT_WIDTH_I32, VXT_HEIGHT_I32, VXT_PIXEL_TYPE_U8}));
    pm->width = 2;
    pm->type = VX_PMT_INDEX_8;

    // Palette operations find no colour table and do nothing.
    vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 4, nullptr, 0);
    vx_uint32 entries[] = {1, 2};
    VxPixelmapPaletteSet(pm, palette);
    VxPixelmapPaletteEntrySet(pm, 0, 1);
    // Of the three palette calls, this is the one whose result is checked: with no colour table it
    // reports VXE_UNKNOWN.
    EXPECT_EQ(VxPixelmapPaletteEntrySetMany(pm, 0, 2, entries), VXE_UNKNOWN);
    VxPixelmapFree(palette);
    // The name is a local array, not an allocation, so the pointer is removed before the record is
    // freed.
    pm->identifier = nullptr;
    VxPixelmapFree(pm);
}

TEST_F(Allocate, FreeingTheLastBegunScreenForgetsIt)
{
    vx_pixelmap *screen = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    vx_pixelmap *other = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    // The device code keeps a plain pointer to the last begun screen. Freeing another pixelmap
    // must leave it alone, and freeing the screen itself must clear it, or later queries would
    // return a dangling pointer.
    VxDevLastBeginSet(screen);
    VxPixelmapFree(other);
    EXPECT_EQ(VxDevLastBeginQuery(), screen);
    VxPixelmapFree(screen);
    EXPECT_EQ(VxDevLastBeginQuery(), nullptr);
}

// A plain TEST without the fixture, because the order of starting and stopping is itself what is
// checked.
TEST(PixelmapModule, StartStopClassesAndTheExportImage)
{
    quon::test::DiagCapture diag;
    EXPECT_EQ(VxPixelmapBegin(), VXE_NOT_ACTIVE) << "needs the framework";
    ASSERT_EQ(VxBegin(), VXE_OK);
    // VxBegin has already started the pixelmap module, so a second start is refused.
    EXPECT_EQ(VxPixelmapBegin(), VXE_ALREADY_ACTIVE);

    vx_resource_class *pixels = VxResClassFind("PIXELS");
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->res_class, VX_RES_PIXELS);
    EXPECT_EQ(pixels->alignment, 32);
    ASSERT_NE(VxResClassFind("PIXELMAP"), nullptr);
    EXPECT_EQ(VxResClassFind("PIXELMAP")->res_class, VX_RES_PIXELMAP);

    vx_image *image = VxImageFind("VXPMAP1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, VX_IMAGE_RESIDENT);
    // Adding or removing an export changes this count, so the test has to be updated with the
    // table.
    EXPECT_EQ(image->n_names, 83u);
    // Finds an exact stored name, then goes through name_ordinals to reach the function: a name's
    // position in the sorted list need not be its position in functions. An unknown name gives
    // null.
    auto lookup = [&](const char *stored) -> void * {
        for (vx_uint32 i = 0; i < image->n_names; i++)
            if (std::strcmp(image->names[i], stored) == 0)
                return image->functions[image->name_ordinals[i]];
        return nullptr;
    };
    // Stored names carry one more leading underscore than the C names; VxImageLookupName below is
    // given the name without it.
    EXPECT_EQ(lookup("_PixelmapRectangleClip"), reinterpret_cast<void *>(&PixelmapRectangleClip));
    EXPECT_EQ(lookup("__M_vx_device_pixelmap_gen_text"), reinterpret_cast<void *>(&_M_vx_device_pixelmap_gen_text));
    EXPECT_EQ(lookup("__M_vx_device_pixelmap_mem_fill"), reinterpret_cast<void *>(&_M_vx_device_pixelmap_mem_fill));
    EXPECT_EQ(lookup("__M_vx_device_pixelmap_null_resize"),
              reinterpret_cast<void *>(&_M_vx_device_pixelmap_null_resize));
    // Each name must be strictly less than the next in strcmp order, so duplicates fail too.
    for (vx_uint32 i = 1; i < image->n_names; i++)
        EXPECT_LT(std::strcmp(image->names[i - 1], image->names[i]), 0) << "names sorted";
    // Drivers bind their imports by these names.
    EXPECT_EQ(VxImageLookupName(image, "_M_vx_device_pixelmap_mem_copyBits", 0),
              reinterpret_cast<void *>(&_M_vx_device_pixelmap_mem_copyBits));
    EXPECT_EQ(VxImageLookupName(image, "PixelmapCopyBitsClip", 0), reinterpret_cast<void *>(&PixelmapCopyBitsClip));
    EXPECT_EQ(VxImageLookupName(image, "VxPixelmapFill", 0), nullptr) << "public operations are not exported";

    // The end frees every pixelmap; a new start works again.
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 64, 64, nullptr, 0);
    ASSERT_NE(pm, nullptr);
    // The pixelmap is deliberately left unfreed. Once the module has ended, pm is dangling and
    // must not be used.
    EXPECT_EQ(VxPixelmapEnd(), VXE_OK);
    EXPECT_EQ(VxPixelmapEnd(), VXE_NOT_ACTIVE);
    EXPECT_EQ(VxImageFind("VXPMAP1"), nullptr);
    // The framework is still running, so the module can be started again on its own, and its
    // export image is registered anew.
    EXPECT_EQ(VxPixelmapBegin(), VXE_OK);
    EXPECT_NE(VxImageFind("VXPMAP1"), nullptr);
    // The framework is ended with the restarted module still active, and this must succeed without
    // a separate VxPixelmapEnd.
    EXPECT_EQ(VxEnd(), VXE_OK);
    EXPECT_TRUE(diag.failures.empty());
}

} // namespace
