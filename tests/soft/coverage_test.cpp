// Fill rules: triangles that share edges cover every pixel once.
#include <cmath>
#include <random>

#include "prim_fixture.h"

namespace quon::test {
namespace {

class CoverageTest : public ::testing::TestWithParam<const char *> {
protected:
    DriverSession session;
};

std::vector<int> CountTriangleWrites(PrimLibrary &lib, int w, int h, const std::vector<vx_prim_vertex> &v)
{
    return CountWrites(lib, w, h, static_cast<int>(v.size() / 3), [&](const vx_prim_compiled &c, int i) {
        EXPECT_EQ(lib->trianglesDraw(lib.lib, &c, v.data() + 3 * i, nullptr, 1, nullptr), VXE_OK);
    });
}

// Whether the centre of pixel (x, y) lies inside the convex polygon by at
// least a margin.
bool Inside(const std::vector<std::pair<double, double>> &poly, int x, int y, double margin)
{
    const double px = x + 0.5, py = y + 0.5;
    double sign = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        const auto [ax, ay] = poly[i];
        const auto [bx, by] = poly[(i + 1) % poly.size()];
        const double len = std::hypot(bx - ax, by - ay);
        const double d = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len;
        if (sign == 0)
            sign = d > 0 ? 1 : -1;
        if (d * sign < margin)
            return false;
    }
    return true;
}

// Vertices move by up to 1/32 pixel on each axis when snapped to 1/16.
constexpr double kSnapMargin = 0.05;

void ExpectOnceInside(const std::vector<int> &counts, int w, int h, const std::vector<std::pair<double, double>> &poly)
{
    int twice = 0, holes = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const int n = counts[size_t(y) * w + x];
            twice += n > 1;
            holes += n == 0 && Inside(poly, x, y, kSnapMargin);
        }
    }
    EXPECT_EQ(twice, 0) << "pixels drawn more than once";
    EXPECT_EQ(holes, 0) << "pixels inside left undrawn";
}

TEST_P(CoverageTest, FanOfThinTrianglesCoversEachPixelOnce)
{
    PrimLibrary lib(GetParam());
    ASSERT_NE(lib.lib, nullptr);
    constexpr int kW = 64, kH = 64, kSpokes = 200;
    const double cx = 31.3, cy = 32.7, radius = 29.0;
    std::vector<std::pair<double, double>> rim;
    for (int i = 0; i < kSpokes; i++) {
        const double a = 2 * M_PI * i / kSpokes;
        rim.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
    }
    std::vector<vx_prim_vertex> v;
    for (int i = 0; i < kSpokes; i++) {
        const auto [ax, ay] = rim[i];
        const auto [bx, by] = rim[(i + 1) % kSpokes];
        // Alternate windings: the library draws both.
        v.push_back(Screen(float(cx), float(cy)));
        v.push_back(Screen(float(i % 2 ? ax : bx), float(i % 2 ? ay : by)));
        v.push_back(Screen(float(i % 2 ? bx : ax), float(i % 2 ? by : ay)));
    }
    // Spokes are snapped like any vertex; the rim stays convex within a pixel.
    ExpectOnceInside(CountTriangleWrites(lib, kW, kH, v), kW, kH, rim);
}

TEST_P(CoverageTest, JitteredMeshOfSharedEdgesCoversEachPixelOnce)
{
    PrimLibrary lib(GetParam());
    ASSERT_NE(lib.lib, nullptr);
    constexpr int kW = 80, kH = 60, kCols = 9, kRows = 7;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> jitter(-3.4f, 3.4f);
    const float x0 = 2.25f, y0 = 3.6f, sx = 8.5f, sy = 7.9f;
    std::vector<std::pair<float, float>> grid;
    for (int r = 0; r <= kRows; r++) {
        for (int c = 0; c <= kCols; c++) {
            const bool edge = r == 0 || c == 0 || r == kRows || c == kCols;
            grid.emplace_back(x0 + c * sx + (edge ? 0 : jitter(rng)), y0 + r * sy + (edge ? 0 : jitter(rng)));
        }
    }
    auto at = [&](int r, int c) { return Screen(grid[r * (kCols + 1) + c].first, grid[r * (kCols + 1) + c].second); };
    std::vector<vx_prim_vertex> v;
    for (int r = 0; r < kRows; r++) {
        for (int c = 0; c < kCols; c++) {
            // Split each quad along either diagonal, as a strip alternates.
            if ((r + c) % 2) {
                for (auto p : {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r + 1, c)})
                    v.push_back(p);
            } else {
                for (auto p : {at(r, c), at(r + 1, c), at(r, c + 1), at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)})
                    v.push_back(p);
            }
        }
    }
    const std::vector<std::pair<double, double>> outline = {
        {x0, y0}, {x0 + kCols * sx, y0}, {x0 + kCols * sx, y0 + kRows * sy}, {x0, y0 + kRows * sy}};
    ExpectOnceInside(CountTriangleWrites(lib, kW, kH, v), kW, kH, outline);
}

// A sliver along a triangle's edge, its third vertex a hair outside, that
// the snap to 1/16 pixel turns round onto the triangle: drawn in either
// winding, it would cover pixels the triangle covers. Many slivers along
// many edges, each drawn with its neighbour, in both windings.
TEST_P(CoverageTest, SliverTurnedRoundBySnappingLiesOverNothing)
{
    PrimLibrary lib(GetParam());
    ASSERT_NE(lib.lib, nullptr);
    constexpr int kW = 48, kH = 48, kTrials = 400;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> anywhere(2.0f, 46.0f), along(0.02f, 0.98f), hair(0.001f, 0.06f);
    int turned = 0, twice = 0;
    for (int trial = 0; trial < kTrials; trial++) {
        const float ax = anywhere(rng), ay = anywhere(rng), bx = anywhere(rng), by = anywhere(rng);
        const float cx = anywhere(rng), cy = anywhere(rng);
        const double side = double(bx - ax) * (cy - ay) - double(cx - ax) * (by - ay);
        if (std::fabs(side) < 20)
            continue;
        // The edge b-c, and the sliver's vertex off it on the side away from a.
        const float t = along(rng), ex = cx - bx, ey = cy - by, len = std::hypot(ex, ey);
        const float out = side > 0 ? -1.0f : 1.0f, off = hair(rng);
        const float dx = bx + ex * t + out * -ey / len * off, dy = by + ey * t + out * ex / len * off;
        auto snapped = [](float f) { return std::lrint(f * 16.0f); };
        const long sb = (snapped(cx) - snapped(bx)) * (snapped(dy) - snapped(by)) -
                        (snapped(dx) - snapped(bx)) * (snapped(cy) - snapped(by));
        const double fb = double(cx - bx) * (dy - by) - double(dx - bx) * (cy - by);
        turned += sb != 0 && (sb > 0) != (fb > 0);
        const bool flip = trial % 2;
        const std::vector<vx_prim_vertex> v = {Screen(ax, ay), Screen(bx, by), Screen(cx, cy),
                                               Screen(flip ? cx : bx, flip ? cy : by),
                                               Screen(flip ? bx : cx, flip ? by : cy), Screen(dx, dy)};
        for (int n : CountTriangleWrites(lib, kW, kH, v))
            twice += n > 1;
    }
    EXPECT_GT(turned, 10) << "slivers the snap turns round";
    EXPECT_EQ(twice, 0) << "pixels drawn by the triangle and its sliver";
}

INSTANTIATE_TEST_SUITE_P(Images, CoverageTest, ::testing::Values("softprmf", "mmx_prmf"));

} // namespace
} // namespace quon::test
