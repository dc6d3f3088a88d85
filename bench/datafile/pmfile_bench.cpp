// Saving and loading a 1024 x 1024 RGB_565 pixelmap as a file in each form,
// through the engine's own file system into a temporary data root. Prints
// megabytes (10^6) of pixels per second for each; the goal for loading the
// binary form is at least 200.
//
//   pmfile_bench [repetitions, default 20]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <vexa/vexa.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSide = 1024;
// Two bytes for each RGB_565 pixel: 2 x 1024 x 1024 = 2097152. It is both the amount the rates are
// worked out from and the length of the comparison after loading.
constexpr double kPixelBytes = 2.0 * kSide * kSide;

// The fastest of the repetitions: what a busy machine disturbs least.
template <class Work>
double Best(int reps, Work &&work)
{
    // Larger than any real time, so the first repetition replaces it. That takes at least one
    // repetition, which main ensures.
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // atoi gives 0 for text that is no number; max raises that, and negative counts, to 1.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // A writable array, since mkdtemp puts the folder's real name over the X's.
    char root[] = "/tmp/pmfile-bench-XXXXXX";
    if (mkdtemp(root) == nullptr) {
        std::perror("pmfile_bench: temporary folder");
        return 1;
    }
    std::filesystem::create_directories(std::string(root) + "/drive_c");
    setenv("QUON_ROOT", root, 1);
    if (VxBegin() != VXE_OK) {
        std::fprintf(stderr, "pmfile_bench: the engine did not start\n");
        return 1;
    }
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_RGB_565, kSide, kSide, nullptr, 0);
    if (pm == nullptr) {
        std::fprintf(stderr, "pmfile_bench: no pixelmap\n");
        return 1;
    }
    pm->identifier = VxResStrDup(pm, "bench");
    // row_bytes counts bytes, so half of it steps one row of 16-bit pixels. The largest value,
    // 1023 * 31 + 1023 * 7 = 38874, fits a pixel without wrapping.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            static_cast<vx_uint16 *>(pm->pixels)[y * (pm->row_bytes / 2) + x] = static_cast<vx_uint16>(x * 31 + y * 7);

    std::printf("pixelmap file of a %d x %d RGB_565 pixelmap (%.1f MB of pixels), best of %d\n", kSide, kSide,
                kPixelBytes / 1e6, reps);
    int status = 0;
    const struct {
        const char *form;
        int mode;
        const char *name;
    } forms[] = {{"binary", VX_FS_MODE_BINARY, "c:\\bench.pix"}, {"text", VX_FS_MODE_TEXT, "c:\\bench.txt"}};
    for (const auto &f : forms) {
        VxWriteModeSet(f.mode);
        vx_uint32 saved = 0;
        const double save = Best(reps, [&] { saved = VxPixelmapSave(f.name, pm); });
        vx_pixelmap *back = nullptr;
        // Each load first frees the one before, within the timed work; the last one stays for the
        // comparison.
        const double load = Best(reps, [&] {
            if (back)
                VxPixelmapFree(back);
            back = VxPixelmapLoad(f.name);
        });
        const bool same = saved == 1 && back != nullptr && back->width == kSide && back->height == kSide &&
                          std::memcmp(back->pixels, pm->pixels, static_cast<size_t>(kPixelBytes)) == 0;
        // Skipping three characters drops "c:\", so the first form's file is bench.pix under
        // drive_c.
        const auto file_bytes = std::filesystem::file_size(std::string(root) + "/drive_c/" + (f.name + 3));
        // Rates count pixels, not file bytes, so both forms compare directly: 2.097152 MB in 0.01
        // s prints as 209.7.
        std::printf("%-6s  file %9ju bytes  save %8.1f MB/s  load %8.1f MB/s%s\n", f.form,
                    static_cast<uintmax_t>(file_bytes), kPixelBytes / 1e6 / save, kPixelBytes / 1e6 / load,
                    same ? "" : "  (pixels read back differ!)");
        // A mismatch only sets the exit status; the remaining form is still measured.
        if (!same)
            status = 1;
        if (back)
            VxPixelmapFree(back);
    }
    VxPixelmapFree(pm);
    VxEnd();
    std::filesystem::remove_all(root);
    return status;
}
