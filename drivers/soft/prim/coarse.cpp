// The coarse depth: the farthest depth of each 8 x 8 tile of the buffer's
// clip, so a triangle lying behind everything in the tiles it covers is
// passed over before its spans are walked. Drawn nearest first, most of a
// level's hidden triangles are. Only what the depth test would turn away
// is passed over, so the picture is the same. A tile written to is only
// marked stale, and read again when a triangle would be drawn by what it
// holds: after depth-tested writes that is still the farthest depth or
// beyond (they only bring depths nearer), after others the farthest of all.
// Tiles lie inside the bands of two threads: each thread reads and writes
// only its own band's.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library.h"

namespace vx::prim {
namespace {

constexpr uint32_t kStale = 0x10000; // beside the depth: there may be nearer farthest depth

uint16_t TileFarthest(const Surface &s, int tx, int ty)
{
    const int x0 = std::max(tx << kCoarseShift, s.x0), x1 = std::min((tx + 1) << kCoarseShift, s.x1);
    const int y0 = std::max(ty << kCoarseShift, s.y0), y1 = std::min((ty + 1) << kCoarseShift, s.y1);
    if (x1 - x0 == 8) {
        // Unsigned maximum in SSE2: flip the sign bits and take the signed one.
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        __m128i m = _mm_set1_epi16(static_cast<short>(0x8000)); // 0 flipped
        for (int y = y0; y < y1; y++) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.depth + y * s.depth_stride + x0 * 2));
            m = _mm_max_epi16(m, _mm_xor_si128(row, flip));
        }
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
        m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
        return static_cast<uint16_t>(_mm_cvtsi128_si32(m) ^ 0x8000);
    }
    uint16_t far = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            uint16_t z;
            std::memcpy(&z, s.depth + y * s.depth_stride + x * 2, 2);
            far = std::max(far, z);
        }
    return far;
}

// The pixels a triangle may draw in rows [ya, yb): its rows, and columns a
// pixel either side of its vertices, held to the clip. False when none.
bool Extent(const Surface &s, const Tri &t, int ya, int yb, int *x0, int *x1, int *y0, int *y1)
{
    *y0 = std::max({t.row0, s.y0, ya});
    *y1 = std::min({t.row1, s.y1, yb});
    const int32_t lo = std::min({t.X[0], t.X[1], t.X[2]}), hi = std::max({t.X[0], t.X[1], t.X[2]});
    *x0 = std::max((lo >> 4) - 1, s.x0);
    *x1 = std::min((hi >> 4) + 2, s.x1);
    return *y0 < *y1 && *x0 < *x1;
}

} // namespace

void CoarseBegin(Library *lib)
{
    lib->coarse_ready = false;
    const Surface &s = lib->surface;
    if (s.depth == nullptr || s.x0 >= s.x1 || s.y0 >= s.y1)
        return;
    const int tw = ((s.x1 - 1) >> kCoarseShift) + 1, th = ((s.y1 - 1) >> kCoarseShift) + 1;
    if (lib->coarse_max < tw * th) {
        auto *tiles = static_cast<uint32_t *>(Allocate(lib, sizeof(uint32_t) * tw * th));
        if (tiles == nullptr)
            return; // drawn without
        Free(lib->coarse);
        lib->coarse = tiles;
        lib->coarse_max = tw * th;
    }
    lib->coarse_w = tw;
    std::fill(lib->coarse, lib->coarse + tw * th, kStale | 0xFFFF);
    lib->coarse_ready = true;
}

bool CoarseHidden(Library *lib, const Tri &t, int ya, int yb)
{
    const Surface &s = lib->surface;
    int x0, x1, y0, y1;
    if (!Extent(s, t, ya, yb, &x0, &x1, &y0, &y1))
        return false;
    // The nearest depth at a vertex, less a bound on what rounding in the
    // plane's float steps can take off inside the triangle.
    const float c = t.c[kZ], dx = t.dx[kZ], dy = t.dy[kZ];
    float nearest = INFINITY, reach = 0;
    for (int i = 0; i < 3; i++) {
        const float fx = static_cast<float>(t.X[i] - 8) / 16.0f - static_cast<float>(t.ox);
        const float fy = static_cast<float>(t.Y[i] - 8) / 16.0f - static_cast<float>(t.oy);
        nearest = std::min(nearest, c + dy * fy + dx * fx);
        reach = std::max({reach, std::fabs(fx), std::fabs(fy)});
    }
    reach = std::max({reach, std::fabs(static_cast<float>(x0 - t.ox)), std::fabs(static_cast<float>(x1 - t.ox)),
                      std::fabs(static_cast<float>(y0 - t.oy)), std::fabs(static_cast<float>(y1 - t.oy))});
    const float slack = 1.0f + (std::fabs(c) + (std::fabs(dx) + std::fabs(dy)) * reach) * (1.0f / 262144.0f);
    const float lo = nearest - slack;
    if (!(lo > 0.0f)) // NaN too
        return false;
    // Every fragment's depth is at least this; the test passes only below what is stored.
    const uint32_t depth = lo >= 65535.0f ? 65535u : static_cast<uint32_t>(lo);
    const int tw = lib->coarse_w;
    for (int ty = y0 >> kCoarseShift; ty <= (y1 - 1) >> kCoarseShift; ty++)
        for (int tx = x0 >> kCoarseShift; tx <= (x1 - 1) >> kCoarseShift; tx++) {
            uint32_t &tile = lib->coarse[ty * tw + tx];
            if ((tile & 0xFFFF) > depth) {
                if (!(tile & kStale))
                    return false;
                tile = TileFarthest(s, tx, ty);
                if (tile > depth)
                    return false;
            }
        }
    return true;
}

void CoarseUpdate(Library *lib, const Tri &t, const Run *runs, int nruns, int ya, int yb)
{
    // Written untested, a depth may have gone farther than the tile held.
    const uint32_t stale = t.cs->flags & VX_PRIMF_DEPTH_TEST ? kStale : kStale | 0xFFFF;
    const Surface &s = lib->surface;
    int x0 = s.x0, x1 = s.x1, y0 = s.y0, y1 = s.y1;
    if (runs) {
        y0 = s.y1, y1 = s.y0, x0 = s.x1, x1 = s.x0;
        for (int i = 0; i < nruns; i++) {
            if (runs[i].y < ya || runs[i].y >= yb)
                continue;
            y0 = std::min(y0, runs[i].y);
            y1 = std::max(y1, runs[i].y + 1);
            x0 = std::min(x0, runs[i].x0);
            x1 = std::max(x1, runs[i].x1);
        }
        y0 = std::max(y0, s.y0), y1 = std::min(y1, s.y1), x0 = std::max(x0, s.x0), x1 = std::min(x1, s.x1);
        if (y0 >= y1 || x0 >= x1)
            return;
    } else if (!Extent(s, t, ya, yb, &x0, &x1, &y0, &y1)) {
        return;
    }
    const int tw = lib->coarse_w;
    for (int ty = y0 >> kCoarseShift; ty <= (y1 - 1) >> kCoarseShift; ty++)
        for (int tx = x0 >> kCoarseShift; tx <= (x1 - 1) >> kCoarseShift; tx++)
            lib->coarse[ty * tw + tx] |= stale;
}

} // namespace vx::prim
