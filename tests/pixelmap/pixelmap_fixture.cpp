/*
 * Builds the memory that pixelmap tests draw into and checks it byte by byte afterwards. A Canvas
 * puts a pixelmap over its own vector, and Get, Expect, Pattern and Matches locate pixels through
 * Offset, so they agree for either sign of row_bytes. A test draws, records the intended pixels
 * with Expect, then asks Matches.
 */
#include "pixelmap/pixelmap_fixture.h"

#include <cstdlib>

namespace quon::test {

PixelmapTest::PixelmapTest()
{
    EXPECT_EQ(VxBegin(), VXE_OK);
}

PixelmapTest::~PixelmapTest()
{
    VxEnd();
}

int BytesPerPixel(vx_uint8 type)
{
    return VxPixelmapTypeInfo[type].bits / 8;
}

Canvas::Canvas(vx_uint8 type, int w, int h, int flags)
{
    // The pixelmap comes without pixel storage, but its row_bytes is needed to size the block
    // supplied below.
    pm = VxPixelmapAllocate(type, w, h, nullptr, flags | VX_PMAF_NO_PIXEL_STORE);
    EXPECT_NE(pm, nullptr);
    size_t rb = static_cast<size_t>(std::abs(pm->row_bytes));
    bytes.assign(kGuard + rb * static_cast<size_t>(h) + kGuard, kSentinel);
    block_start_ = kGuard;
    uint8_t *block = bytes.data() + kGuard;
    // pixels must address row 0. With negative row_bytes that row lies last in memory: for 4 rows
    // of 12 bytes it starts at block + 36, and row 3 at block.
    pm->pixels = pm->row_bytes < 0 && h > 0 ? block + rb * static_cast<size_t>(h - 1) : block;
    expected = bytes;
}

Canvas::~Canvas()
{
    VxPixelmapFree(pm);
}

int Canvas::bpp() const
{
    return BytesPerPixel(pm->type);
}

size_t Canvas::Offset(int x, int y) const
{
    // Kept signed because a negative row_bytes makes this distance negative for rows after the
    // first.
    ptrdiff_t from_pixels = (ptrdiff_t{pm->base_y} + y) * pm->row_bytes + (ptrdiff_t{pm->base_x} + x) * bpp();
    return static_cast<size_t>(static_cast<const uint8_t *>(pm->pixels) - bytes.data() + from_pixels);
}

uint32_t Canvas::Get(int x, int y) const
{
    uint32_t v = 0;
    // Lowest byte first, so bytes 34 12 read as 0x1234; Expect stores in the same order.
    for (int i = 0; i < bpp(); i++)
        v |= uint32_t{bytes[Offset(x, y) + i]} << (8 * i);
    return v;
}

void Canvas::Expect(int x, int y, uint32_t colour)
{
    for (int i = 0; i < bpp(); i++)
        expected[Offset(x, y) + i] = static_cast<uint8_t>(colour >> (8 * i));
}

void Canvas::Pattern(uint32_t seed)
{
    for (int y = 0; y < pm->height; y++)
        for (int x = 0; x < pm->width; x++) {
            // y * 1000 + x is unique per pixel up to a width of 1000, but narrow pixels keep only
            // the low bytes, so values can repeat.
            uint32_t v = seed * 0x9E3779B9u ^ static_cast<uint32_t>(y * 1000 + x) * 0x85EBCA6Bu;
            for (int i = 0; i < bpp(); i++)
                bytes[Offset(x, y) + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    expected = bytes;
}

::testing::AssertionResult Canvas::Matches() const
{
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == expected[i])
            continue;
        auto failure = ::testing::AssertionFailure();
        failure << "byte " << i << " is " << int{bytes[i]} << ", expected " << int{expected[i]};
        if (i < kGuard || i >= bytes.size() - kGuard)
            return failure << " (guard byte outside the block)";
        // Name the pixel (or padding) of the pixelmap's own rectangle.
        for (int y = 0; y < pm->height; y++)
            for (int x = 0; x < pm->width; x++)
                if (i >= Offset(x, y) && i < Offset(x, y) + bpp())
                    return failure << " (pixel " << x << "," << y << ")";
        return failure << " (outside the pixelmap's rectangle)";
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> Canvas::Picture(uint32_t background) const
{
    std::vector<std::string> rows;
    for (int y = 0; y < pm->height; y++) {
        std::string row;
        for (int x = 0; x < pm->width; x++)
            row += Get(x, y) == background ? '.' : 'X';
        rows.push_back(row);
    }
    return rows;
}

} // namespace quon::test
