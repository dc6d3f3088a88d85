// The primitive library alone: a soup of textured, Gouraud-lit, perspective,
// bilinear, depth-buffered triangles drawn into 640 x 480 targets of each
// output type, 1 and 2 threads, by both images: softprmf held to SSE2
// spans (VEXA_PRIM_SIMD=sse2), mmx_prmf with the widest the processor has.
// The soup has the shape of a level frame: ~10,000 triangles of ~77 pixels
// (2.5 layers over the screen) in random depth order, and a 256 x 256 map.
//
// Prints one line per case: milliseconds per frame (median wall clock) and,
// with one thread, the least processor time of a frame, nanoseconds per
// rasterised fragment (triangle area summed, frame minus the set-up of the
// same triangles drawn off screen) and per triangle set up. A first line
// times a plain scalar span over a frame, the yardstick of this machine in
// this run. Run one-thread cases pinned: taskset -c 1 build/bin/raster_bench.
//
//   raster_bench [--image softprmf|mmx_prmf] [--type NAME] [--threads N] [--frames N]
// (--help prints what the cases are.)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <vexa/vexa.h>

#include "../../drivers/soft/prim_api.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 640, kH = 480;
constexpr int kTriangles = 10000;

struct TypeCase {
    const char *name;
    vx_uint8 type;
};

constexpr TypeCase kTypes[] = {
    {"INDEX_8", VX_PMT_INDEX_8},   {"RGB_555", VX_PMT_RGB_555},   {"RGB_565", VX_PMT_RGB_565},
    {"RGB_888", VX_PMT_RGB_888},   {"RGBX_888", VX_PMT_RGBX_888},
};

vx_prim_library *Load(const char *image, vx_device **pdev)
{
    if (VxDevAdd(pdev, image, nullptr) != VXE_OK)
        return nullptr;
    vx_object *found = nullptr;
    auto *dev = reinterpret_cast<vx_object *>(*pdev);
    auto *ops = reinterpret_cast<const vx_object_container_dispatch *>(dev->dispatch);
    if (ops->find(dev, &found, VXT_PRIMITIVE_LIBRARY, VX_PRIM_FACILITY_NAME, nullptr) != VXE_OK)
        return nullptr;
    return reinterpret_cast<vx_prim_library *>(found);
}

// Meshes the way a level frame has them: 20 patches of 16 x 16 quads (two
// triangles each, ~72 pixels a triangle) in mesh order, each tilted in depth
// (view depths 2 .. 40) with continuous map coordinates, overlapping to
// cover the screen about 2.5 times in random depth order. Returns the
// triangles and their summed area on the screen (the fragments drawn before
// the depth test). dy moves everything off the screen.
std::vector<vx_prim_vertex> Soup(double *fragments, float dy = 0)
{
    constexpr int kPatches = kTriangles / 512, kCells = 16;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> ux(-40, kW - 150), uy(-40, kH - 150), uw(2, 38), tilt(-0.5f, 0.5f);
    std::uniform_real_distribution<float> cell(10, 14), jitter(-2.5f, 2.5f), shade(0.3f, 1.0f), ut(0, 4);
    std::vector<vx_prim_vertex> v;
    double area = 0;
    for (int p = 0; p < kPatches; p++) {
        const float x0 = ux(rng), y0 = uy(rng) + dy, w0 = uw(rng), tx = tilt(rng), ty = tilt(rng), size = cell(rng);
        const float u0 = ut(rng), v0 = ut(rng);
        vx_prim_vertex grid[kCells + 1][kCells + 1];
        for (int r = 0; r <= kCells; r++) {
            for (int c = 0; c <= kCells; c++) {
                vx_prim_vertex &g = grid[r][c];
                const bool edge = r == 0 || c == 0 || r == kCells || c == kCells;
                g.x = x0 + c * size + (edge ? 0 : jitter(rng));
                g.y = y0 + r * size + (edge ? 0 : jitter(rng));
                const float w = w0 * (1 + tx * c / kCells + ty * r / kCells);
                g.q = 1.0f / w;
                g.z = -32767.0f * (1.0f - 2.0f * (1.0f / 0.5f - 1.0f / w) / (1.0f / 0.5f - 1.0f / 300.0f));
                g.u = (u0 + c * size / 256.0f) * g.q; // about a texel a pixel
                g.v = (v0 + r * size / 256.0f) * g.q;
                g.r = shade(rng);
                g.g = shade(rng);
                g.b = shade(rng);
                g.a = 1;
            }
        }
        for (int r = 0; r < kCells; r++) {
            for (int c = 0; c < kCells; c++) {
                const vx_prim_vertex *q[6] = {&grid[r][c],     &grid[r][c + 1], &grid[r + 1][c + 1],
                                              &grid[r][c], &grid[r + 1][c + 1], &grid[r + 1][c]};
                for (const vx_prim_vertex *p6 : q)
                    v.push_back(*p6);
            }
        }
        const float visible_w = std::min<float>(kW, x0 + kCells * size) - std::max(0.0f, x0);
        const float visible_h = std::min<float>(kH, y0 + kCells * size) - std::max(0.0f, y0);
        if (visible_w > 0 && visible_h > 0)
            area += visible_w * visible_h;
    }
    *fragments = area;
    return v;
}

vx_pixelmap *Map(bool indexed)
{
    vx_pixelmap *pm = VxPixelmapAllocate(indexed ? VX_PMT_INDEX_8 : VX_PMT_RGB_888, 256, 256, nullptr, 0);
    std::mt19937 rng(2);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            VxPixelmapPixelSet(pm, x, y, indexed ? 1 + rng() % 255 : (rng() & 0xFFFFFF) | 0x010101);
    return pm;
}

// An 8-bit palette of a colour cube and the shade table that lights it.
void IndexedTables(vx_pixelmap **palette, vx_pixelmap **shade)
{
    *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 256, nullptr, 0);
    for (int i = 0; i < 256; i++)
        VxPixelmapPixelSet(*palette, 0, i, (i >> 5) * 36 << 16 | (i >> 2 & 7) * 36 << 8 | (i & 3) * 85);
    *shade = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, 64, nullptr, 0);
    for (int r = 0; r < 64; r++)
        for (int i = 0; i < 256; i++)
            VxPixelmapPixelSet(*shade, i, r, (i * r / 63) & 255);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Least(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// Wall-clock medians, and the least processor time of the calling thread
// (what a busy machine disturbs least; with two threads, the caller's share).
struct Result {
    double frame_ms, setup_ms, frame_cpu, setup_cpu;
};

Result Run(vx_prim_library *lib, vx_uint8 type, int threads, int frames)
{
    const auto *ops = lib->dispatch;
    vx_pixelmap *colour = VxPixelmapAllocate(type, kW, kH, nullptr, 0);
    vx_pixelmap *depth = VxPixelmapMatch(colour, VX_MATCH_DEPTH_16);
    vx_pixelmap *palette = nullptr, *shade = nullptr;
    const bool indexed = type == VX_PMT_INDEX_8;
    if (indexed) {
        IndexedTables(&palette, &shade);
        colour->palette = palette;
    }
    vx_pixelmap *map = Map(indexed);
    vx_prim_texture *tex = nullptr;
    ops->textureNew(lib, &tex, map);
    ops->threadsSet(lib, threads);

    vx_prim_target target{};
    target.colour = colour;
    target.depth = depth;
    vx_prim_state state{};
    state.flags = VX_PRIMF_SMOOTH | VX_PRIMF_MODULATE | VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR |
                  VX_PRIMF_DEPTH_TEST | VX_PRIMF_DEPTH_WRITE;
    state.opacity = 255;
    state.texture = tex;
    state.index_shade = shade;
    state.index_base = 0;
    state.index_range = 63;
    vx_prim_compiled compiled;
    ops->stateCompile(lib, &compiled, &state, &target);

    double fragments;
    const std::vector<vx_prim_vertex> soup = Soup(&fragments);
    const std::vector<vx_prim_vertex> away = Soup(&fragments, 100000.0f); // set up, then nothing drawn
    std::vector<double> frame, setup, frame_cpu, setup_cpu;
    for (int f = 0; f < frames; f++) {
        VxPixelmapFill(colour, 0);
        VxPixelmapFill(depth, 0xFFFF);
        for (int pass = 0; pass < 2; pass++) {
            const auto &v = pass ? away : soup;
            timespec c0, c1;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            const auto t0 = Clock::now();
            ops->frameBegin(lib, &target);
            const int ntri = int(v.size() / 3);
            for (int i = 0; i < ntri; i += 500)
                ops->trianglesDraw(lib, &compiled, v.data() + i * 3, nullptr, std::min(500, ntri - i), nullptr);
            ops->frameEnd(lib);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            const double cpu = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) * 1e-6;
            (pass ? setup : frame).push_back(ms);
            (pass ? setup_cpu : frame_cpu).push_back(cpu);
        }
    }
    ops->textureFree(lib, tex);
    VxPixelmapFree(map);
    VxPixelmapFree(depth);
    colour->palette = nullptr;
    VxPixelmapFree(colour);
    if (palette) {
        VxPixelmapFree(palette);
        VxPixelmapFree(shade);
    }
    return {Median(frame), Median(setup), Least(frame_cpu), Least(setup_cpu)};
}

// The machine's yardstick, timed in the same run: a plain scalar span
// (depth test, a divide per pixel, a 256 x 256 RGB_565 texel, Gouraud
// modulation) over a whole 640 x 480 frame, the loop the rasteriser's
// kernels are measured against.
double PlainSpanMs(int frames)
{
    std::vector<uint16_t> colour(kW * kH), depth(kW * kH), tex(256 * 256);
    std::mt19937 rng(3);
    for (auto &t : tex)
        t = static_cast<uint16_t>(rng());
    std::vector<double> cpu;
    for (int f = 0; f < frames; f++) {
        std::fill(depth.begin(), depth.end(), 0xFFFF);
        timespec c0, c1;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        for (int y = 0; y < kH; y++) {
            float z = 1000.0f + y, q = 0.1f + y * 1e-4f, u = 3.0f * q, v = y * q, r = 40, g = 100, b = 200;
            uint16_t *cr = &colour[y * kW], *zr = &depth[y * kW];
            for (int x = 0; x < kW; x++) {
                const int zi = static_cast<int>(z);
                if (zi < zr[x]) {
                    zr[x] = static_cast<uint16_t>(zi);
                    const float w = 1.0f / q;
                    const uint16_t t = tex[(static_cast<int>(v * w) & 255) * 256 + (static_cast<int>(u * w) & 255)];
                    const int tr = t >> 11, tg = t >> 5 & 63, tb = t & 31;
                    cr[x] = static_cast<uint16_t>((tr * static_cast<int>(r) >> 8) << 11 |
                                                  (tg * static_cast<int>(g) >> 8) << 5 | (tb * static_cast<int>(b) >> 8));
                }
                z += 0.5f;
                q += 1e-5f;
                u += 0.9e-3f;
                v += 0.2e-3f;
                r += 0.1f;
                g += 0.05f;
                b -= 0.1f;
            }
        }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        cpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) * 1e-6);
        asm volatile("" : : "r"(colour.data()) : "memory");
    }
    return Least(cpu);
}

} // namespace

int main(int argc, char **argv)
{
    std::string only_image, only_type;
    int only_threads = 0, frames = 31;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        const bool valued = i + 1 < argc;
        if (a == "--image" && valued)
            only_image = argv[i + 1];
        else if (a == "--type" && valued)
            only_type = argv[i + 1];
        else if (a == "--threads" && valued)
            only_threads = std::atoi(argv[i + 1]);
        else if (a == "--frames" && valued)
            frames = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(a == "--help" ? stdout : stderr,
                         "usage: raster_bench [--image softprmf|mmx_prmf] [--type NAME] [--threads 1|2] [--frames N]\n"
                         "Times the primitive library alone: %d textured, lit, perspective, bilinear, depth-tested\n"
                         "triangles a frame into %d x %d targets of each type (INDEX_8, RGB_555, RGB_565, RGB_888,\n"
                         "RGBX_888), on 1 and 2 threads, by softprmf held to SSE2 spans (VEXA_PRIM_SIMD=sse2) and\n"
                         "by mmx_prmf with the widest spans the processor has (AVX2 or SSE2). One line per case:\n"
                         "the median milliseconds of %s frames and, on one thread, the least processor time of a\n"
                         "frame with nanoseconds per fragment and per triangle set up. Pin it for one-thread\n"
                         "figures: taskset -c 1 raster_bench.\n",
                         kTriangles, kW, kH, "N (31)");
            return a == "--help" ? 0 : 2;
        }
    }
    if (VxBegin() != VXE_OK) {
        std::fprintf(stderr, "raster_bench: the engine did not start\n");
        return 1;
    }
    double fragments;
    Soup(&fragments);
    std::printf("RESULT yardstick=plain_scalar_span cpu_ms=%.3f (whole frame; 1.04 ms on a quiet machine of this kind)\n",
                PlainSpanMs(frames));
    for (const char *image : {"softprmf", "mmx_prmf"}) {
        if (!only_image.empty() && only_image != image)
            continue;
        const bool sse2 = std::strcmp(image, "softprmf") == 0;
        if (sse2)
            setenv("VEXA_PRIM_SIMD", "sse2", 1);
        else
            unsetenv("VEXA_PRIM_SIMD");
        const char *spans = sse2 ? "sse2" : "widest";
        vx_device *dev = nullptr;
        vx_prim_library *lib = Load(image, &dev);
        if (lib == nullptr) {
            std::fprintf(stderr, "raster_bench: cannot load %s\n", image);
            continue;
        }
        for (const TypeCase &t : kTypes) {
            if (!only_type.empty() && only_type != t.name)
                continue;
            for (int threads : {1, 2}) {
                if (only_threads && only_threads != threads)
                    continue;
                const Result r = Run(lib, t.type, threads, frames);
                if (threads == 1)
                    std::printf("RESULT image=%s spans=%s type=%s threads=1 ms=%.3f cpu_ms=%.3f ns_per_fragment=%.2f "
                                "ns_per_triangle=%.1f\n",
                                image, spans, t.name, r.frame_ms, r.frame_cpu, (r.frame_cpu - r.setup_cpu) * 1e6 / fragments,
                                r.setup_cpu * 1e6 / kTriangles);
                else // the caller's processor time is only its share
                    std::printf("RESULT image=%s spans=%s type=%s threads=%d ms=%.3f\n", image, spans, t.name, threads,
                                r.frame_ms);
                std::fflush(stdout);
            }
        }
        VxDevRemove(dev);
    }
    VxEnd();
    return 0;
}
