// The software primitive library as the renderer sees it: an image loaded
// through the engine's driver path, targets in memory pixelmaps, vertices
// projected from a small camera, and golden-image comparison.
#ifndef QUON_TESTS_SOFT_PRIM_FIXTURE_H
#define QUON_TESTS_SOFT_PRIM_FIXTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../drivers/soft/prim_api.h"
#include "fw/driver_session.h"

namespace quon::test {

// The facility of one image ("softprmf" or "mmx_prmf"), loaded by name.
class PrimLibrary {
public:
    explicit PrimLibrary(const char *image);
    ~PrimLibrary();
    PrimLibrary(const PrimLibrary &) = delete;
    PrimLibrary &operator=(const PrimLibrary &) = delete;

    const vx_prim_library_dispatch *operator->() const { return lib->dispatch; }

    vx_prim_library *lib = nullptr;

private:
    vx_device *device_ = nullptr;
};

// A colour buffer (and optionally a 16-bit depth buffer) cleared and ready.
struct Target {
    Target(vx_uint8 type, int w, int h, bool with_depth, uint32_t clear = 0);
    ~Target();
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    vx_pixelmap *colour = nullptr;
    vx_pixelmap *depth = nullptr;
    vx_prim_target target{};

    uint32_t Pixel(int x, int y) const { return VxPixelmapPixelGet(colour, x, y); }
    uint16_t Depth(int x, int y) const { return static_cast<uint16_t>(VxPixelmapPixelGet(depth, x, y)); }
};

// A vertex in camera space (looking down -z, y up) projected onto a
// w x h screen with a 90 degree vertical view: depth as the renderer makes
// it, u and v divided by w.
vx_prim_vertex Project(float x, float y, float z, float u, float v, int w, int h, float r = 1, float g = 1,
                       float b = 1, float a = 1);
// A vertex given on the screen directly, at depth z and 1/w of q.
vx_prim_vertex Screen(float x, float y, float z = 0, float q = 1, float u = 0, float v = 0, float r = 1, float g = 1,
                      float b = 1, float a = 1);

// Compiles, draws the triangles and ends the frame.
void DrawTriangles(PrimLibrary &lib, Target &t, const vx_prim_state &state, const std::vector<vx_prim_vertex> &v,
                   const std::vector<vx_uint32> &indices = {});

// Draws primitives one by one, each alone in a cleared w x h 8-bit target
// with a constant colour, and counts how often each pixel was written.
// draw(compiled, i) draws the i-th of count.
std::vector<int> CountWrites(PrimLibrary &lib, int w, int h, int count,
                             const std::function<void(const vx_prim_compiled &, int)> &draw);

// Test maps: an 8 x 8 checker of two colours with a marked corner, in any
// accepted pixel type (indexed maps carry a palette).
vx_pixelmap *CheckerMap(vx_uint8 type, int w = 32, int h = 32);

// The colours of CheckerMap's indices 0 .. 4 (index 0 transparent).
extern const uint32_t kCheckerColours[5];

// An 8-bit world: a palette (the checker colours, ramps of orange at 16 .. 47
// and blue at 64 .. 95, greys elsewhere), a shade table of 64 rows lighting
// it, a blend table mixing half and half, and a fog table of 16 rows
// towards grey 0xA0A0A0.
struct IndexedTables {
    IndexedTables();
    ~IndexedTables();
    IndexedTables(const IndexedTables &) = delete;
    IndexedTables &operator=(const IndexedTables &) = delete;

    vx_pixelmap *palette = nullptr, *shade = nullptr, *blend = nullptr, *fog = nullptr;
    uint32_t colours[256];
    uint8_t Nearest(uint32_t rgb) const;
};

// The image compared with tests/data/soft/<name>.png: no pixel may differ
// by more than 2 in a channel (what PNG and the conversions may round); the
// picture drawn is always written to the build's test-output/soft/ for a
// look, and is the reference to commit when none is.
void ExpectReference(vx_pixelmap *pm, const std::string &name);

// The pixels of two pixelmaps of the same size and type are the same.
bool SamePixels(vx_pixelmap *a, vx_pixelmap *b);

} // namespace quon::test

#endif
