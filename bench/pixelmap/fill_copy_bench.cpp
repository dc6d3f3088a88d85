// Whole-pixelmap fills and copies of 640 x 480 buffers, the work of clearing
// and presenting every frame, against memset and memcpy of the same bytes.
// Prints bytes per second of each and the pixelmap's share of the plain
// call's speed; the goal is at least 90 %.
//
//   pixelmap_bench [milliseconds per line, default 1500]
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vexa/vexa.h>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping stores nobody reads.
inline void Touch(void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

struct Row {
    const char *what;
    double pixelmap, plain; // bytes per second
};

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The two take turns call by call for the time given; each is rated by a
// fast call (the tenth percentile of its times), which a busy machine
// disturbs least, so both are measured alike.
template <class Pixelmap, class Plain>
Row Compare(const char *what, size_t bytes, double seconds, Pixelmap &&pixelmap, Plain &&plain)
{
    std::vector<double> tp, tq;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        auto t0 = Clock::now();
        pixelmap();
        auto t1 = Clock::now();
        plain();
        auto t2 = Clock::now();
        tp.push_back(Seconds(t0, t1));
        tq.push_back(Seconds(t1, t2));
    }
    auto fast = [](std::vector<double> &t) {
        std::nth_element(t.begin(), t.begin() + static_cast<ptrdiff_t>(t.size() / 10), t.end());
        return t[t.size() / 10];
    };
    return Row{what, static_cast<double>(bytes) / fast(tp), static_cast<double>(bytes) / fast(tq)};
}

void Print(const Row &r)
{
    std::printf("%-28s %9.2f GB/s %9.2f GB/s %7.1f %%\n", r.what, r.pixelmap / 1e9, r.plain / 1e9,
                100.0 * r.pixelmap / r.plain);
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = (argc > 1 ? std::atof(argv[1]) : 1500) / 1000.0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one); // best effort: figures compare within one run

    if (VxBegin() != VXE_OK) {
        std::fprintf(stderr, "pixelmap_bench: the engine did not start\n");
        return 1;
    }
    struct Type {
        const char *name;
        vx_uint8 type;
    } types[] = {
        {"8-bit", VX_PMT_INDEX_8},
        {"16-bit", VX_PMT_RGB_565},
        {"24-bit", VX_PMT_RGB_888},
        {"32-bit", VX_PMT_RGBX_888},
    };

    std::printf("640 x 480, calls taking turns for %.0f ms a line, each side rated by its tenth-percentile call\n",
                seconds * 1000);
    std::printf("%-28s %14s %14s %9s\n", "", "pixelmap", "memset/memcpy", "share");
    char what[64];
    for (const Type &t : types) {
        vx_pixelmap *a = VxPixelmapAllocate(t.type, 640, 480, nullptr, 0);
        vx_pixelmap *b = VxPixelmapAllocate(t.type, 640, 480, nullptr, 0);
        const size_t bytes = static_cast<size_t>(a->row_bytes) * a->height;
        // The plain calls work on the very same bytes.
        auto *px = static_cast<unsigned char *>(a->pixels);
        auto *py = static_cast<unsigned char *>(b->pixels);

        std::snprintf(what, sizeof what, "fill %s", t.name);
        vx_uint32 colour = 0x00123456;
        Print(Compare(
            what, bytes, seconds,
            [&] {
                VxPixelmapFill(a, colour++);
                Touch(a->pixels);
            },
            [&] {
                std::memset(px, static_cast<int>(colour++ & 0xFF), bytes);
                Touch(px);
            }));

        std::snprintf(what, sizeof what, "copy %s", t.name);
        Print(Compare(
            what, bytes, seconds,
            [&] {
                VxPixelmapCopy(a, b);
                Touch(a->pixels);
            },
            [&] {
                std::memcpy(px, py, bytes);
                Touch(px);
            }));
        VxPixelmapFree(a);
        VxPixelmapFree(b);
    }
    VxEnd();
    return 0;
}
