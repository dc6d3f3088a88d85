// Runs the one-argument fixed-point routines over every 32-bit input and
// prints their largest errors against double-precision references. Too slow
// for a test (a minute or two); the tests check dense samples instead.
//     fixed_sweep [step]     (every step-th input; default 1, all of them)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <vexa/vexa.h>

namespace {

struct Worst {
    double error = 0;  // beyond 1 for the truncation, relative to the reference
    uint32_t at = 0;
    uint64_t wrong = 0; // results differing from the exact reference
};

void Note(Worst &w, double got, double want, uint32_t a)
{
    double e = (std::fabs(got - want) - 1) / want;
    if (e > w.error) {
        w.error = e;
        w.at = a;
    }
}

} // namespace

int main(int argc, char **argv)
{
    uint64_t step = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 1;
    if (step == 0)
        step = 1;
    Worst sqrt_exact, rcp_exact, fast_sqrt, fast_rsqrt, rsqrt64;
    for (uint64_t i = 1; i <= UINT32_MAX; i += step) {
        auto a = static_cast<uint32_t>(i);
        double root = std::sqrt(static_cast<double>(a));
        if (VxFixedSqrt(a) != static_cast<uint32_t>(root))
            sqrt_exact.wrong++;
        Note(fast_sqrt, VxFixedFastSqrt(a), root, a);
        Note(fast_rsqrt, VxFixedFastRSqrt(a), 65536.0 / root, a);
        Note(rsqrt64, VxFixedRSqrt64(0, a), 4294967296.0 / root, a);

        auto s = static_cast<int32_t>(a);
        double q = std::trunc(4294967296.0 / s);
        auto want = static_cast<int32_t>(std::clamp(q, -2147483648.0, 2147483647.0));
        if (VxFixedRcp(s) != want)
            rcp_exact.wrong++;
    }
    std::printf("inputs: every %llu of 2^32\n", static_cast<unsigned long long>(step));
    std::printf("VxFixedSqrt      results differing from the truncated root: %llu\n",
                static_cast<unsigned long long>(sqrt_exact.wrong));
    std::printf("VxFixedRcp       results differing from trunc(2^32 / a): %llu\n",
                static_cast<unsigned long long>(rcp_exact.wrong));
    std::printf("VxFixedFastSqrt  largest error beyond 1: %.4f%% of sqrt(a), at %u\n", 100 * fast_sqrt.error,
                fast_sqrt.at);
    std::printf("VxFixedFastRSqrt largest error beyond 1: %.4f%% of 2^16 / sqrt(a), at %u\n", 100 * fast_rsqrt.error,
                fast_rsqrt.at);
    std::printf("VxFixedRSqrt64   largest error beyond 1: %.4f%% of 2^32 / sqrt(a), at %u (high word 0)\n",
                100 * rsqrt64.error, rsqrt64.at);
    return sqrt_exact.wrong == 0 && rcp_exact.wrong == 0 ? 0 : 1;
}
