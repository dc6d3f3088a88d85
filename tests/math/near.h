// Comparisons of vectors and matrices within a tolerance, for the math tests.
#ifndef QUON_TESTS_MATH_NEAR_H
#define QUON_TESTS_MATH_NEAR_H

#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <vexa/vexa.h>

namespace quon::test {

// Turns comparisons within a tolerance into gtest results that print the differing values, and
// wraps the matrix calls so that they return by value and can be nested in an expectation.
// Matrices are compared element by element up to the first that is too far off. Random matrices
// draw from the caller's generator, so its seed and the order of calls decide them.
template <typename M>
::testing::AssertionResult ElementsNear(const M &got, const M &want, double tolerance)
{
    const auto *g = &got.m[0][0];
    const auto *w = &want.m[0][0];
    // Treats the rows as one flat run, which relies on M holding nothing but scalars.
    constexpr int n = sizeof(M) / sizeof(vx_scalar);
    for (int i = 0; i < n; i++) {
        // Written as a negated <= so that a NaN on either side fails.
        if (!(std::fabs(g[i] - w[i]) <= tolerance)) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << g[i] << " instead of " << w[i] << " (tolerance " << tolerance << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult VectorNear(const vx_vector3 &got, const vx_vector3 &want, double tolerance)
{
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
        std::fabs(got.z - want.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") instead of ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

inline vx_vector3 Apply(const vx_matrix34 &m, vx_vector3 p)
{
    vx_vector3 r;
    VxMatrix34ApplyP(&r, &p, &m);
    return r;
}

inline vx_matrix34 Mul(const vx_matrix34 &a, const vx_matrix34 &b)
{
    vx_matrix34 r;
    VxMatrix34Mul(&r, &a, &b);
    return r;
}

inline vx_matrix34 Identity34()
{
    vx_matrix34 m;
    VxMatrix34Identity(&m);
    return m;
}

// A rotation about a random axis by a random angle, then a translation.
inline vx_matrix34 RandomRigid(std::mt19937 &rng)
{
    std::uniform_real_distribution<float> unit(-1, 1);
    vx_vector3 axis{unit(rng), unit(rng), unit(rng)};
    VxVector3Normalise(&axis, &axis);
    vx_matrix34 m;
    // The cast keeps the low bits of the draw, which spreads angles over the whole turn.
    VxMatrix34Rotate(&m, static_cast<vx_angle>(rng()), &axis);
    VxMatrix34PostTranslate(&m, 10 * unit(rng), 10 * unit(rng), 10 * unit(rng));
    return m;
}

} // namespace quon::test

#endif
