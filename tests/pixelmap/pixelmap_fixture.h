// Fixtures for the pixelmap tests: an engine started with pixelmaps, and a
// canvas whose pixel block sits between guard bytes, with a byte-exact
// expectation of what every operation should leave behind.
#ifndef QUON_TESTS_PIXELMAP_FIXTURE_H
#define QUON_TESTS_PIXELMAP_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace quon::test {

// Each test runs in its own engine session (VxBegin to VxEnd).
class PixelmapTest : public ::testing::Test {
protected:
    PixelmapTest();
    ~PixelmapTest() override;

    DiagCapture diag;
};

// A memory pixelmap over a block of our own, filled with a sentinel, with
// kGuard sentinel bytes before and after it. expected starts as a copy of
// the block; Expect() records what a correct operation writes there.
class Canvas {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kSentinel = 0xA5;

    Canvas(vx_uint8 type, int w, int h, int flags = 0);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    vx_pixelmap *pm;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> expected;

    int bpp() const;
    // Offset in bytes of pixel (x, y) of the pixelmap's own rectangle.
    size_t Offset(int x, int y) const;
    // The pixel as it is in memory, and as the expectation has it.
    uint32_t Get(int x, int y) const;
    void Expect(int x, int y, uint32_t colour);
    // Sets the block and the expectation to a pattern that differs per pixel.
    void Pattern(uint32_t seed);
    // Success when every byte, guards and row padding included, is as expected.
    ::testing::AssertionResult Matches() const;
    // Rows as text: '.' for a pixel equal to background, 'X' otherwise.
    std::vector<std::string> Picture(uint32_t background) const;

private:
    size_t block_start_;
};

// Bytes per pixel of a type, from the type table.
int BytesPerPixel(vx_uint8 type);

} // namespace quon::test

#endif
