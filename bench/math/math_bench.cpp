// Nanoseconds per call of the hot math operations. Inputs cycle through small
// tables so that no call can be folded away.
#include <array>
#include <cstdint>
#include <random>

#include <benchmark/benchmark.h>
#include <vexa/vexa.h>

namespace {

// Shared tables rather than fresh random numbers in the loops keep the cost of generating inputs
// out of the timings.
constexpr size_t kInputs = 256; // a power of two: the index wraps by mask

// One set of operands for all the benchmarks below. The generator starts from a fixed seed, so
// adding, removing or reordering a draw changes all values drawn after it and makes timings hard
// to compare with earlier runs.
struct Inputs {
    std::array<vx_matrix34, kInputs> m;
    std::array<vx_matrix4, kInputs> m4;
    std::array<vx_vector3, kInputs> p;
    std::array<vx_fixed, kInputs> a, b;
    std::array<vx_angle, kInputs> angle;
    std::array<vx_quat, kInputs> q;
    std::array<vx_euler, kInputs> e;

    Inputs()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> unit(-1, 1);
        for (size_t i = 0; i < kInputs; i++) {
            vx_vector3 axis{unit(rng), unit(rng), unit(rng)};
            VxVector3Normalise(&axis, &axis);
            // A rotation with a translation has determinant 1, so Matrix34Inverse gets matrices
            // that can be inverted and the quaternions come from true rotations.
            VxMatrix34Rotate(&m[i], static_cast<vx_angle>(rng()), &axis);
            VxMatrix34PostTranslate(&m[i], unit(rng), unit(rng), unit(rng));
            VxMatrix4Copy34(&m4[i], &m[i]);
            p[i] = {100 * unit(rng), 100 * unit(rng), 100 * unit(rng)};
            // Shifts of 0 to 15 here and 8 to 23 for b spread the operands over many magnitudes.
            // The final | 1 keeps b from being zero, since it is the divisor in VxFixedDiv: 0x345
            // >> 12 is 0 and becomes 1.
            a[i] = static_cast<vx_fixed>(rng()) >> (rng() % 16);
            b[i] = (static_cast<vx_fixed>(rng()) >> (8 + rng() % 16)) | 1;
            angle[i] = static_cast<vx_angle>(rng());
            VxMatrix34ToQuat(&q[i], &m[i]);
            e[i] = {static_cast<vx_angle>(rng()), static_cast<vx_angle>(rng()), static_cast<vx_angle>(rng()),
                    VX_EULER_XYZ_S};
        }
    }
};

// The tables are built on the first call and then reused. Each benchmark calls this before its
// loop, so building them is not timed.
const Inputs &In()
{
    static const Inputs inputs;
    return inputs;
}

void Matrix34Mul(benchmark::State &state)
{
    const Inputs &in = In();
    vx_matrix34 out;
    size_t i = 0;
    for (auto _ : state) {
        // Multiplies neighbours in the table; at i = 255 the partner is (255 + 1) & 255 = 0. The
        // product goes to a separate variable, so the inputs stay the same on each lap.
        VxMatrix34Mul(&out, &in.m[i], &in.m[(i + 1) & (kInputs - 1)]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(Matrix34Mul);

void Matrix4Mul(benchmark::State &state)
{
    const Inputs &in = In();
    vx_matrix4 out;
    size_t i = 0;
    for (auto _ : state) {
        // These are 4 x 4 copies of the matrices Matrix34Mul uses, paired alike, so the two
        // timings can be compared.
        VxMatrix4Mul(&out, &in.m4[i], &in.m4[(i + 1) & (kInputs - 1)]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(Matrix4Mul);

void Matrix34ApplyP(benchmark::State &state)
{
    const Inputs &in = In();
    vx_vector3 out;
    size_t i = 0;
    for (auto _ : state) {
        VxMatrix34ApplyP(&out, &in.p[i], &in.m[i]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(Matrix34ApplyP);

void Matrix34Inverse(benchmark::State &state)
{
    const Inputs &in = In();
    vx_matrix34 out;
    size_t i = 0;
    for (auto _ : state) {
        // Both the return value and the matrix are marked as used, so the compiler can drop
        // neither part of the work.
        benchmark::DoNotOptimize(VxMatrix34Inverse(&out, &in.m[i]));
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(Matrix34Inverse);

void QuatSlerp(benchmark::State &state)
{
    const Inputs &in = In();
    vx_quat out;
    size_t i = 0;
    for (auto _ : state) {
        VxQuatSlerp(&out, &in.q[i], &in.q[(i + 1) & (kInputs - 1)], 0.3f, 0);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(QuatSlerp);

void EulerToMatrix34(benchmark::State &state)
{
    const Inputs &in = In();
    vx_matrix34 out;
    size_t i = 0;
    for (auto _ : state) {
        VxEulerToMatrix34(&out, &in.e[i]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(EulerToMatrix34);

// The function is a parameter, so the captured operations share one loop and one set of operands.
// Each figure includes the table reads and the index step.
template <typename Fn>
void FixedBinary(benchmark::State &state, Fn fn)
{
    const Inputs &in = In();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(in.a[i], in.b[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK_CAPTURE(FixedBinary, FixedMul, VxFixedMul);
BENCHMARK_CAPTURE(FixedBinary, FixedDiv, VxFixedDiv);
BENCHMARK_CAPTURE(FixedBinary, FixedATan2, VxFixedATan2);

template <typename Fn>
void AngleUnary(benchmark::State &state, Fn fn)
{
    const Inputs &in = In();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(in.angle[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK_CAPTURE(AngleUnary, FixedSin, VxFixedSin);
BENCHMARK_CAPTURE(AngleUnary, AngleSin, VxAngleSin);

template <typename Fn>
void FixedUnary(benchmark::State &state, Fn fn)
{
    const Inputs &in = In();
    size_t i = 0;
    for (auto _ : state) {
        // The square roots take unsigned input, so a negative table entry is passed as a large
        // number: -1 becomes 4294967295.
        benchmark::DoNotOptimize(fn(static_cast<vx_uint32>(in.a[i])));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK_CAPTURE(FixedUnary, FixedSqrt, VxFixedSqrt);
BENCHMARK_CAPTURE(FixedUnary, FixedFastSqrt, VxFixedFastSqrt);
BENCHMARK_CAPTURE(FixedUnary, FixedFastRSqrt, VxFixedFastRSqrt);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
