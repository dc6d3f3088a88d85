// The span kernels: one function per output format, map reading and
// shading, built from one template for N lanes (4 in SSE2 registers, 8 in
// AVX2 ones). Every lane computes its pixel from the pixel's own position
// with the same float and integer operations whatever N is, so both widths,
// and every split of the screen between threads, give the same bits.
//
// Included once by each kernels_*.cpp, which instantiates the table for its
// width; the file for 8 lanes is compiled for AVX2.
#ifndef QUON_DRIVERS_SOFT_PRIM_RASTER_H
#define QUON_DRIVERS_SOFT_PRIM_RASTER_H

#include <immintrin.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "prim_private.h"

namespace vx::prim {
namespace {

template <int N>
struct L {
    typedef float F __attribute__((vector_size(4 * N)));
    typedef int32_t I __attribute__((vector_size(4 * N)));
    typedef uint32_t U __attribute__((vector_size(4 * N)));
};

template <int N>
inline typename L<N>::I Iota()
{
    typename L<N>::I r;
    for (int i = 0; i < N; i++)
        r[i] = i;
    return r;
}

template <int N>
inline bool Any(typename L<N>::I m)
{
    if constexpr (N == 4)
        return _mm_movemask_ps(reinterpret_cast<__m128>(m)) != 0;
    else
        return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) != 0;
}

template <int N>
inline typename L<N>::I Min(typename L<N>::I a, typename L<N>::I b)
{
    return a < b ? a : b;
}

template <int N>
inline typename L<N>::I Max(typename L<N>::I a, typename L<N>::I b)
{
    return a > b ? a : b;
}

template <int N>
inline typename L<N>::I Clamp(typename L<N>::I a, int lo, int hi)
{
    using I = typename L<N>::I;
    return Min<N>(Max<N>(a, I{} + lo), I{} + hi);
}

// a < b ? a : b, and a > b ? a : b, as the instructions give them (the
// second operand when either is NaN).
template <int N>
inline typename L<N>::F MinF(typename L<N>::F a, typename L<N>::F b)
{
    using F = typename L<N>::F;
    if constexpr (N == 4)
        return reinterpret_cast<F>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
    else
        return reinterpret_cast<F>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}

template <int N>
inline typename L<N>::F MaxF(typename L<N>::F a, typename L<N>::F b)
{
    using F = typename L<N>::F;
    if constexpr (N == 4)
        return reinterpret_cast<F>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
    else
        return reinterpret_cast<F>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}

// a * b for lanes whose operands and product fit 16 bits: one cheap
// multiply where a 32-bit one is slow (and, in SSE2, missing).
template <int N>
inline typename L<N>::I Mul16(typename L<N>::I a, typename L<N>::I b)
{
    using I = typename L<N>::I;
    if constexpr (N == 4)
        return reinterpret_cast<I>(_mm_mullo_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
    else
        return reinterpret_cast<I>(_mm256_mullo_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// (a * (256 - w) + b * w) >> 8 for channels of 0 .. 255 and w of 0 .. 256.
template <int N>
inline typename L<N>::I Lerp8(typename L<N>::I a, typename L<N>::I b, typename L<N>::I w)
{
    return (Mul16<N>(a, 256 - w) + Mul16<N>(b, w)) >> 8;
}

// Truncation of a float already held inside the int range.
template <int N>
inline typename L<N>::I Trunc(typename L<N>::F f)
{
    return __builtin_convertvector(f, typename L<N>::I);
}

// Floor. Beyond the int range (and for NaN) the instruction's answer,
// INT_MIN, stands: every user masks or clamps the result into range, and
// both widths see the same value.
template <int N>
inline typename L<N>::I Floor(typename L<N>::F f)
{
    using I = typename L<N>::I;
    using U = typename L<N>::U;
    const I t = Trunc<N>(f);
    return (I)((U)t + (U)(__builtin_convertvector(t, typename L<N>::F) > f));
}

// 32-bit loads at byte offsets; the block has slack for the last one.
// One by one: the gather instruction is slower on many processors. The
// offsets go through memory, cheaper than taking lanes out of a register.
template <int N>
inline typename L<N>::I Gather32(const uint8_t *base, typename L<N>::I off)
{
#if defined(__AVX2__)
    if constexpr (N == 8) {
        alignas(32) int32_t o[8];
        std::memcpy(o, &off, sizeof o);
        auto at = [&](int i) {
            int32_t v;
            std::memcpy(&v, base + o[i], 4);
            return v;
        };
        __m128i lo = _mm_cvtsi32_si128(at(0)), hi = _mm_cvtsi32_si128(at(4));
        lo = _mm_insert_epi32(lo, at(1), 1);
        hi = _mm_insert_epi32(hi, at(5), 1);
        lo = _mm_insert_epi32(lo, at(2), 2);
        hi = _mm_insert_epi32(hi, at(6), 2);
        lo = _mm_insert_epi32(lo, at(3), 3);
        hi = _mm_insert_epi32(hi, at(7), 3);
        return reinterpret_cast<typename L<N>::I>(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
    }
#endif
    typename L<N>::I r;
    for (int i = 0; i < N; i++) {
        int32_t v;
        std::memcpy(&v, base + off[i], 4);
        r[i] = v;
    }
    return r;
}

// Exact loads from a table the library does not own.
template <int N, int Bytes>
inline typename L<N>::I GatherExact(const uint8_t *base, typename L<N>::I off)
{
    typename L<N>::I r;
    for (int i = 0; i < N; i++) {
        if constexpr (Bytes == 1) {
            r[i] = base[off[i]];
        } else if constexpr (Bytes == 2) {
            uint16_t v;
            std::memcpy(&v, base + off[i], 2);
            r[i] = v;
        } else if constexpr (Bytes == 3) {
            const uint8_t *p = base + off[i];
            r[i] = p[0] | p[1] << 8 | p[2] << 16;
        } else {
            int32_t v;
            std::memcpy(&v, base + off[i], 4);
            r[i] = v;
        }
    }
    return r;
}

// Pixels of one row: n of the N lanes from x on. All N are read and
// written back when wide (the row holds them: its pixels are all this
// thread's); else only the n, since past the row's end lies another row.
template <int N, int Bytes>
inline typename L<N>::I LoadRow(const uint8_t *row, int x, int n, bool wide)
{
    using I = typename L<N>::I;
    const uint8_t *p = row + static_cast<ptrdiff_t>(x) * Bytes;
    if (wide && Bytes != 3) {
        if constexpr (Bytes == 1 && N == 4) {
            int32_t w;
            std::memcpy(&w, p, 4);
            const __m128i v = _mm_cvtsi32_si128(w);
            const __m128i z = _mm_setzero_si128();
            return reinterpret_cast<I>(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, z), z));
        } else if constexpr (Bytes == 2 && N == 4) {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
            return reinterpret_cast<I>(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
        } else if constexpr (Bytes == 4 && N == 4) {
            return reinterpret_cast<I>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        }
#if defined(__AVX2__)
        if constexpr (Bytes == 1 && N == 8)
            return reinterpret_cast<I>(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
        else if constexpr (Bytes == 2 && N == 8)
            return reinterpret_cast<I>(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
        else if constexpr (Bytes == 4 && N == 8)
            return reinterpret_cast<I>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
#endif
    }
    I r = {};
    for (int i = 0; i < n; i++) {
        uint32_t v = 0;
        std::memcpy(&v, p + i * Bytes, Bytes);
        r[i] = static_cast<int32_t>(v);
    }
    return r;
}

template <int N, int Bytes>
inline void StoreRow(uint8_t *row, int x, typename L<N>::I v, typename L<N>::I m, int n, bool wide)
{
    uint8_t *p = row + static_cast<ptrdiff_t>(x) * Bytes;
    if (wide && Bytes != 3) {
        v = m ? v : LoadRow<N, Bytes>(row, x, N, true);
        if constexpr (N == 4) {
            const __m128i w = reinterpret_cast<__m128i>(v);
            if constexpr (Bytes == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), w);
            } else {
                // Values fit 16 bits: sign-extended they pass the signed pack unchanged.
                const __m128i s = _mm_srai_epi32(_mm_slli_epi32(w, 16), 16);
                const __m128i h = _mm_packs_epi32(s, s);
                if constexpr (Bytes == 2) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), h);
                } else {
                    const int32_t b = _mm_cvtsi128_si32(_mm_packus_epi16(h, h));
                    std::memcpy(p, &b, 4);
                }
            }
            return;
        }
#if defined(__AVX2__)
        if constexpr (N == 8) {
            const __m256i w = reinterpret_cast<__m256i>(v);
            if constexpr (Bytes == 4) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), w);
            } else {
                const __m256i s = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
                const __m256i h = _mm256_permute4x64_epi64(_mm256_packs_epi32(s, s), 0x08);
                const __m128i h8 = _mm256_castsi256_si128(h);
                if constexpr (Bytes == 2)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), h8);
                else
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(h8, h8));
            }
            return;
        }
#endif
    }
    for (int i = 0; i < n; i++) {
        if (m[i]) {
            const uint32_t w = static_cast<uint32_t>(v[i]);
            std::memcpy(p + i * Bytes, &w, Bytes);
        }
    }
}

constexpr int kOutBytes[kOutCount] = {1, 2, 2, 3, 4};
// Texels of the converted map: 24-bit output reads 32-bit texels.
constexpr int kTexelBytes[kOutCount] = {1, 2, 2, 4, 4};

// Channels at the output's own widths, and their largest values.
template <int O>
constexpr int kMaxR = O == kOut565 || O == kOut555 ? 31 : 255;
template <int O>
constexpr int kMaxG = O == kOut565 ? 63 : O == kOut555 ? 31 : 255;
template <int O>
constexpr int kMaxB = kMaxR<O>;

template <int N, int O>
inline void Unpack(typename L<N>::I p, typename L<N>::I &r, typename L<N>::I &g, typename L<N>::I &b)
{
    if constexpr (O == kOut565) {
        r = p >> 11 & 31;
        g = p >> 5 & 63;
        b = p & 31;
    } else if constexpr (O == kOut555) {
        r = p >> 10 & 31;
        g = p >> 5 & 31;
        b = p & 31;
    } else {
        r = p >> 16 & 255;
        g = p >> 8 & 255;
        b = p & 255;
    }
}

template <int N, int O>
inline typename L<N>::I Pack(typename L<N>::I r, typename L<N>::I g, typename L<N>::I b)
{
    if constexpr (O == kOut565)
        return r << 11 | g << 5 | b;
    else if constexpr (O == kOut555)
        return r << 10 | g << 5 | b;
    else
        return r << 16 | g << 8 | b;
}

// pmaddwd: the 16-bit halves of each lane multiplied pairwise and summed.
template <int N>
inline typename L<N>::I Madd(typename L<N>::I a, typename L<N>::I b)
{
    using I = typename L<N>::I;
    if constexpr (N == 4)
        return reinterpret_cast<I>(_mm_madd_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
    else
        return reinterpret_cast<I>(_mm256_madd_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// One channel filtered from its texels paired in 16-bit halves (left in
// the low half, right in the high one) for the top and bottom rows, with
// 7-bit weights (right, bottom) paired as (128 - w) | w << 16. Channels of
// up to 8 bits keep every product and sum inside the 16 and 32 bits.
template <int N>
inline typename L<N>::I Filter(typename L<N>::I top, typename L<N>::I bottom, typename L<N>::I wu,
                               typename L<N>::I wv)
{
    return (Madd<N>(Madd<N>(top, wu) | Madd<N>(bottom, wu) << 16, wv) + 8192) >> 14;
}

// The three channels of four texels: 16-bit texels come as a left-right pair
// per row (one load), 32-bit ones one by one.
template <int N, int O>
inline void FilterTexels(typename L<N>::I p0, typename L<N>::I p1, typename L<N>::I p2, typename L<N>::I p3,
                         typename L<N>::I wu, typename L<N>::I wv, typename L<N>::I &r, typename L<N>::I &g,
                         typename L<N>::I &b)
{
    if constexpr (O == kOut565 || O == kOut555) {
        constexpr int kRShift = O == kOut565 ? 11 : 10;
        constexpr int32_t kG = O == kOut565 ? 0x003F003F : 0x001F001F;
        r = Filter<N>(p0 >> kRShift & 0x001F001F, p1 >> kRShift & 0x001F001F, wu, wv);
        g = Filter<N>(p0 >> 5 & kG, p1 >> 5 & kG, wu, wv);
        b = Filter<N>(p0 & 0x001F001F, p1 & 0x001F001F, wu, wv);
    } else {
        // p0, p1: top-left and top-right; p2, p3: bottom-left and bottom-right.
        r = Filter<N>((p0 >> 16 & 255) | (p1 & 0xFF0000), (p2 >> 16 & 255) | (p3 & 0xFF0000), wu, wv);
        g = Filter<N>((p0 >> 8 & 255) | (p1 << 8 & 0xFF0000), (p2 >> 8 & 255) | (p3 << 8 & 0xFF0000), wu, wv);
        b = Filter<N>((p0 & 255) | (p1 << 16 & 0xFF0000), (p2 & 255) | (p3 << 16 & 0xFF0000), wu, wv);
    }
}

// The built-in screen door: a 4 x 4 ordered pattern of thresholds.
constexpr uint8_t kDoor[16] = {8, 136, 40, 168, 200, 72, 232, 104, 56, 184, 24, 152, 248, 120, 216, 88};

// Offsets (1/256 texel) that stand in for filtering where texels cannot be
// mixed: a 2 x 2 pattern by pixel parity, averaging to no shift.
constexpr int32_t kDitherU[4] = {-32, 32, 96, -96};
constexpr int32_t kDitherV[4] = {-96, 96, 32, -32};

// A walked edge: the first pixel whose centre is at or right of it, kept
// exactly with an error term. Vertices are held to +-2^20 pixels (2^24 in
// 1/16), so the numerators stay below 2^52 and a double division gives the
// exact ceiling: a quotient that is not whole lies at least 2^-29 from
// every integer, far more than its rounding error.
struct EdgeWalk {
    int32_t x, e, qs, rs, d; // once started all fit 32 bits: e and rs lie in [0, d), d = 16 dy < 2^30
};

inline void EdgeStart(EdgeWalk &w, int32_t x0, int32_t y0, int32_t dx, int32_t dy, int py)
{
    const int64_t d = int64_t{dy} * 16;
    const int64_t n = int64_t{x0} * dy + (int64_t{py} * 16 + 8 - y0) * dx - int64_t{8} * dy;
    const int64_t q = static_cast<int64_t>(std::ceil(static_cast<double>(n) / static_cast<double>(d)));
    const int64_t s = int64_t{dx} * 16;
    const int64_t qs = static_cast<int64_t>(std::floor(static_cast<double>(s) / static_cast<double>(d)));
    w = {static_cast<int32_t>(q), static_cast<int32_t>(q * d - n), static_cast<int32_t>(qs),
         static_cast<int32_t>(s - qs * d), static_cast<int32_t>(d)};
}

inline void EdgeNext(EdgeWalk &w)
{
    w.x += w.qs;
    w.e -= w.rs;
    if (w.e < 0) {
        w.e += w.d;
        w.x++;
    }
}

// Fast: the state is the common one (depth tested and written, perspective,
// wrapped both ways, no fog, blending, screen door, decal or key), known
// here, so its spans have no tests of it; Dither says whether its nearest
// texels come from dithered coordinates.
template <int N, int O, int T, bool S, bool Fast = false, bool Dither = false>
struct Kernel {
    using F = typename L<N>::F;
    using I = typename L<N>::I;
    using U = typename L<N>::U;
    static constexpr int kBytes = kOutBytes[O];
    static constexpr int kTexel = T == kTexShade ? 1 : kTexelBytes[O]; // shaded maps are indices

    // What a primitive's spans read, copied out once: the row pointers are
    // bytes, which may alias anything, so nothing read through the records
    // would stay in registers.
    struct Ctx {
        bool ztest, zwrite, persp, subdivide, fog, blend, door, modulate, decal, ztransparent, keyed, dither;
        bool need_w, lit_value, general_u, general_v;
        int32_t subdivide_log2;
        float zdx, qdx, udx, vdx, rdx, gdx, bdx, adx;
        int32_t ox, oy, flat_r, flat_g, flat_b, flat_a;
        const uint8_t *texels;
        int32_t log2w, log2h, u_lo, u_hi, u_mirror, v_lo, v_hi, v_mirror;
        int32_t fog_r, fog_g, fog_b;
        float fog_scale, fog_offset;
        const uint8_t *shade, *fog_table, *blend_table, *door_table;
        int32_t shade_stride, shade_rows, fog_stride, fog_rows, blend_stride, door_stride, door_w, door_h;
        int32_t width;
        uint8_t *colour, *depth;
        ptrdiff_t colour_stride, depth_stride;
        const float *c, *dy;
    };

    static void Prepare(Ctx &k, const Tri &t, const Surface &s)
    {
        const Compiled &c = *t.cs;
        const uint32_t fl = c.flags;
        k.ztest = s.depth && (fl & VX_PRIMF_DEPTH_TEST);
        k.zwrite = s.depth && (fl & VX_PRIMF_DEPTH_WRITE);
        k.persp = fl & VX_PRIMF_PERSPECTIVE;
        k.subdivide = fl & VX_PRIMF_SUBDIVIDE;
        k.fog = fl & VX_PRIMF_FOG;
        k.blend = (fl & (VX_PRIMF_BLEND | VX_PRIMF_SCREEN_DOOR)) == VX_PRIMF_BLEND;
        k.door = fl & VX_PRIMF_SCREEN_DOOR;
        k.modulate = fl & VX_PRIMF_MODULATE;
        k.decal = fl & VX_PRIMF_DECAL;
        k.ztransparent = fl & VX_PRIMF_ZTRANSPARENCY;
        k.keyed = c.tex_transparent && (k.ztransparent || k.decal);
        k.dither = c.dither;
        k.need_w = k.fog || (T != kTexNone && k.persp);
        k.lit_value = c.lit_value;
        k.general_u = c.u_lo != INT_MIN || c.u_mirror;
        k.general_v = c.v_lo != INT_MIN || c.v_mirror;
        k.subdivide_log2 = c.subdivide_log2;
        k.zdx = t.dx[kZ];
        k.qdx = t.dx[kQ];
        k.udx = t.dx[kU];
        k.vdx = t.dx[kV];
        k.rdx = t.dx[kR];
        k.gdx = t.dx[kG];
        k.bdx = t.dx[kB];
        k.adx = t.dx[kA];
        k.ox = t.ox;
        k.oy = t.oy;
        k.flat_r = t.flat_r;
        k.flat_g = t.flat_g;
        k.flat_b = t.flat_b;
        k.flat_a = t.flat_a;
        k.texels = c.texels;
        k.log2w = c.tex_log2w;
        k.log2h = c.tex_log2h;
        k.u_lo = c.u_lo;
        k.u_hi = c.u_hi;
        k.u_mirror = c.u_mirror;
        k.v_lo = c.v_lo;
        k.v_hi = c.v_hi;
        k.v_mirror = c.v_mirror;
        k.fog_r = c.fog_r * kMaxR<O> / 255;
        k.fog_g = c.fog_g * kMaxG<O> / 255;
        k.fog_b = c.fog_b * kMaxB<O> / 255;
        k.fog_scale = c.fog_scale;
        k.fog_offset = c.fog_offset;
        k.shade = c.shade;
        k.shade_stride = c.shade_stride;
        k.shade_rows = c.shade_rows;
        k.fog_table = c.fog_table;
        k.fog_stride = c.fog_stride;
        k.fog_rows = c.fog_rows;
        k.blend_table = c.blend;
        k.blend_stride = c.blend_stride;
        k.door_table = c.door;
        k.door_stride = c.door_stride;
        k.door_w = c.door_w;
        k.door_h = c.door_h;
        k.width = s.width;
        k.colour = s.colour;
        k.depth = s.depth;
        k.colour_stride = s.colour_stride;
        k.depth_stride = s.depth_stride;
        k.c = t.c;
        k.dy = t.dy;
    }

    // A texel coordinate onto the map: the mask wraps; clamp holds it first,
    // mirror flips every other period.
    static inline I Address(I t, int log2, int lo, int hi, int mirror, bool general)
    {
        const I mask = I{} + ((1 << log2) - 1);
        if (!general)
            return t & mask;
        t = Clamp<N>(t, lo, hi);
        return (t ^ -((t >> log2) & mirror)) & mask;
    }

    static inline I Fetch(const uint8_t *texels, I offset)
    {
        const I t = Gather32<N>(texels, offset * kTexel);
        if constexpr (kTexel == 1)
            return t & 0xFF;
        else if constexpr (kTexel == 2)
            return t & 0xFFFF;
        else
            return t;
    }

    // Pixels [xa, xb) of row py.
    static inline __attribute__((always_inline)) void Span(const Ctx &k, int py, int xa, int xb)
    {
        const bool ztest = Fast || k.ztest;
        const bool zwrite = Fast || k.zwrite;
        const bool persp = Fast || k.persp;
        const bool need_w = Fast || k.need_w;
        const bool subdivide = !Fast && k.subdivide;
        const bool fog = !Fast && k.fog;
        const bool blend = !Fast && k.blend;
        const bool door = !Fast && k.door;
        const bool decal = !Fast && k.decal;
        const bool ztransparent = !Fast && k.ztransparent;
        const bool keyed = !Fast && k.keyed;
        const bool dither = Fast ? Dither : k.dither;
        const bool general_u = !Fast && k.general_u;
        const bool general_v = !Fast && k.general_v;
        // The row's values of every plane at once.
        typedef float F8 __attribute__((vector_size(32)));
        F8 pc, pdy;
        std::memcpy(&pc, k.c, sizeof pc);
        std::memcpy(&pdy, k.dy, sizeof pdy);
        const F8 row = pc + pdy * static_cast<float>(py - k.oy);
        const float zr = row[+kZ], qr = row[+kQ], ur = row[+kU], vr = row[+kV];
        [[maybe_unused]] const float rr = row[+kR], gr = row[+kG], br = row[+kB], ar = row[+kA];

        uint8_t *const crow = k.colour + py * k.colour_stride;
        uint8_t *const zrow = k.depth ? k.depth + py * k.depth_stride : nullptr;
        [[maybe_unused]] const int parity = (py & 1) << 1;
        const I lane = Iota<N>();

        for (int x = xa; x < xb; x += N) {
            const int n = xb - x < N ? xb - x : N;
            const bool wide = x + N <= k.width;
            I m = lane < n;
            const I px = lane + x;
            const F fx = __builtin_convertvector(px - k.ox, F);

            I zi = {};
            if (ztest || zwrite) {
                // The plane carries the buffer's offset and the rounding.
                const F fz = MinF<N>(MaxF<N>(zr + k.zdx * fx, F{}), F{} + 65535.0f);
                zi = Trunc<N>(fz);
                if (ztest) {
                    m &= zi < LoadRow<N, 2>(zrow, x, n, wide);
                    if (!Any<N>(m))
                        continue;
                }
            }

            I alpha = I{} + k.flat_a;
            if (blend || door) {
                if constexpr (S)
                    alpha = Clamp<N>(Trunc<N>(ar + k.adx * fx), 0, 255);
                if (door) {
                    I threshold;
                    if (k.door_table == nullptr) {
                        threshold = GatherExact<N, 1>(kDoor + ((py & 3) << 2), px & 3);
                    } else {
                        for (int i = 0; i < N; i++)
                            threshold[i] = k.door_table[(py % k.door_h) * k.door_stride +
                                                        (px[i] & 0x7FFFFFFF) % k.door_w];
                    }
                    m &= alpha > threshold;
                    if (!Any<N>(m))
                        continue;
                }
            }

            F w = {};
            if (need_w)
                w = 1.0f / MaxF<N>(qr + k.qdx * fx, F{} + 1e-20f);

            // Colour factors 0 .. 256, or the lit value. Inside the primitive
            // they are in range; lanes outside it are never stored.
            I cr, cg, cb;
            if constexpr (S) {
                cr = Trunc<N>(rr + k.rdx * fx);
                if (k.lit_value) {
                    cg = cb = I{};
                } else {
                    cg = Trunc<N>(gr + k.gdx * fx);
                    cb = Trunc<N>(br + k.bdx * fx);
                }
            } else {
                cr = I{} + k.flat_r;
                cg = I{} + k.flat_g;
                cb = I{} + k.flat_b;
            }

            I texel = {}, transparent = {};
            [[maybe_unused]] I tr, tg, tb; // filtered channels
            if constexpr (T != kTexNone) {
                F fu, fv;
                if (subdivide) {
                    // Exact at the ends of the aligned piece the pixel is in, straight between.
                    const int step = 1 << k.subdivide_log2;
                    const I xs = px & -step;
                    const F f0 = __builtin_convertvector(xs - k.ox, F);
                    const F f1 = f0 + static_cast<float>(step);
                    const F w0 = 1.0f / MaxF<N>(qr + k.qdx * f0, F{} + 1e-20f);
                    const F w1 = 1.0f / MaxF<N>(qr + k.qdx * f1, F{} + 1e-20f);
                    const F u0 = (ur + k.udx * f0) * w0, u1 = (ur + k.udx * f1) * w1;
                    const F v0 = (vr + k.vdx * f0) * w0, v1 = (vr + k.vdx * f1) * w1;
                    const F along = __builtin_convertvector(px - xs, F) * (1.0f / static_cast<float>(step));
                    fu = u0 + (u1 - u0) * along;
                    fv = v0 + (v1 - v0) * along;
                } else if (persp) {
                    fu = (ur + k.udx * fx) * w;
                    fv = (vr + k.vdx * fx) * w;
                } else {
                    fu = ur + k.udx * fx;
                    fv = vr + k.vdx * fx;
                }
                if (dither) {
                    const I odd = (px & 1) != 0;
                    const float u0 = static_cast<float>(kDitherU[parity]), u1 = static_cast<float>(kDitherU[parity | 1]);
                    const float v0 = static_cast<float>(kDitherV[parity]), v1 = static_cast<float>(kDitherV[parity | 1]);
                    fu += odd ? F{} + u1 : F{} + u0;
                    fv += odd ? F{} + v1 : F{} + v0;
                }
                // Rows of the converted map hold one texel more: the first again.
                if constexpr (T == kTexBilinear) {
                    // The planes are half a texel back: the integer part is the top-left texel.
                    const I ui = Floor<N>(fu), vi = Floor<N>(fv);
                    const I w7u = (ui & 255) >> 1, w7v = (vi & 255) >> 1;
                    const I wu = (128 - w7u) | w7u << 16, wv = (128 - w7v) | w7v << 16;
                    const I tu = ui >> 8;
                    const I v0 = Address(vi >> 8, k.log2h, k.v_lo, k.v_hi, k.v_mirror, general_v);
                    const I v1 = Address((vi >> 8) + 1, k.log2h, k.v_lo, k.v_hi, k.v_mirror, general_v);
                    const I r0 = (v0 << k.log2w) + v0, r1 = (v1 << k.log2w) + v1;
                    I p0, p1, p2 = {}, p3 = {};
                    if (kTexel == 2 && !general_u) {
                        // A wrapped pair is side by side in a row: one load for both.
                        const I u0 = tu & ((1 << k.log2w) - 1);
                        p0 = Gather32<N>(k.texels, (r0 + u0) * 2);
                        p1 = Gather32<N>(k.texels, (r1 + u0) * 2);
                    } else {
                        const I u0 = Address(tu, k.log2w, k.u_lo, k.u_hi, k.u_mirror, general_u);
                        const I u1 = Address(tu + 1, k.log2w, k.u_lo, k.u_hi, k.u_mirror, general_u);
                        if constexpr (kTexel == 2) {
                            p0 = Fetch(k.texels, r0 + u0) | Fetch(k.texels, r0 + u1) << 16;
                            p1 = Fetch(k.texels, r1 + u0) | Fetch(k.texels, r1 + u1) << 16;
                        } else {
                            p0 = Fetch(k.texels, r0 + u0);
                            p1 = Fetch(k.texels, r0 + u1);
                            p2 = Fetch(k.texels, r1 + u0);
                            p3 = Fetch(k.texels, r1 + u1);
                        }
                    }
                    FilterTexels<N, O>(p0, p1, p2, p3, wu, wv, tr, tg, tb);
                } else {
                    const I tu = Address(Floor<N>(fu) >> 8, k.log2w, k.u_lo, k.u_hi, k.u_mirror, general_u);
                    const I tv = Address(Floor<N>(fv) >> 8, k.log2h, k.v_lo, k.v_hi, k.v_mirror, general_v);
                    texel = Fetch(k.texels, (tv << k.log2w) + tv + tu);
                }
                if (keyed) {
                    transparent = texel == 0;
                    if (ztransparent) {
                        m &= ~transparent;
                        if (!Any<N>(m))
                            continue;
                    }
                }
            }

            I fi = {};
            if (fog)
                fi = Trunc<N>(MinF<N>(MaxF<N>(w * k.fog_scale + k.fog_offset, F{}), F{} + 256.0f));

            I out;
            if constexpr (O == kOutI8) {
                // The lit value (rounded in its plane) is the ramp's index and the shade row.
                const I l = Clamp<N>(cr, 0, 255);
                if constexpr (T == kTexNone) {
                    out = l;
                } else if constexpr (T == kTexShade) {
                    const I row = Min<N>(l, I{} + (k.shade_rows - 1));
                    out = GatherExact<N, 1>(k.shade, row * k.shade_stride + texel);
                } else {
                    out = texel;
                }
                if (decal && T != kTexNone)
                    out = transparent ? l : out;
                if (fog && k.fog_table) {
                    const I row = (fi * (k.fog_rows - 1) + 128) >> 8;
                    out = GatherExact<N, 1>(k.fog_table, row * k.fog_stride + out);
                }
                if (blend)
                    out = GatherExact<N, 1>(k.blend_table, out * k.blend_stride + LoadRow<N, 1>(crow, x, n, wide));
            } else {
                // Channels at the output's widths; factors and weights of 0 .. 256.
                I r, g, b;
                bool rgb = fog || blend;
                if constexpr (T == kTexNone) {
                    r = Mul16<N>(cr, I{} + kMaxR<O>) >> 8;
                    g = Mul16<N>(cg, I{} + kMaxG<O>) >> 8;
                    b = Mul16<N>(cb, I{} + kMaxB<O>) >> 8;
                    rgb = true;
                } else if constexpr (T == kTexShade) {
                    const I row = Clamp<N>(cr, 0, k.shade_rows - 1);
                    out = GatherExact<N, kBytes>(k.shade, row * k.shade_stride + texel * kBytes);
                    if (rgb)
                        Unpack<N, O>(out, r, g, b);
                } else if constexpr (T == kTexBilinear) {
                    r = tr;
                    g = tg;
                    b = tb;
                    if (k.modulate) {
                        r = Mul16<N>(r, cr) >> 8;
                        g = Mul16<N>(g, cg) >> 8;
                        b = Mul16<N>(b, cb) >> 8;
                    }
                    rgb = true;
                } else {
                    rgb = rgb || k.modulate || decal;
                    if (rgb) {
                        Unpack<N, O>(texel, r, g, b);
                        if (k.modulate) {
                            r = Mul16<N>(r, cr) >> 8;
                            g = Mul16<N>(g, cg) >> 8;
                            b = Mul16<N>(b, cb) >> 8;
                        }
                        if (decal) {
                            r = transparent ? Mul16<N>(cr, I{} + kMaxR<O>) >> 8 : r;
                            g = transparent ? Mul16<N>(cg, I{} + kMaxG<O>) >> 8 : g;
                            b = transparent ? Mul16<N>(cb, I{} + kMaxB<O>) >> 8 : b;
                        }
                    } else {
                        out = texel;
                    }
                }
                if (rgb) {
                    if (fog) {
                        r = Lerp8<N>(r, I{} + k.fog_r, fi);
                        g = Lerp8<N>(g, I{} + k.fog_g, fi);
                        b = Lerp8<N>(b, I{} + k.fog_b, fi);
                    }
                    if (blend) {
                        I dr, dg, db;
                        Unpack<N, O>(LoadRow<N, kBytes>(crow, x, n, wide), dr, dg, db);
                        const I a = alpha + (alpha >> 7);
                        r = Lerp8<N>(dr, r, a);
                        g = Lerp8<N>(dg, g, a);
                        b = Lerp8<N>(db, b, a);
                    }
                    out = Pack<N, O>(r, g, b);
                }
            }

            StoreRow<N, kBytes>(crow, x, out, m, n, wide);
            if (zwrite)
                StoreRow<N, 2>(zrow, x, zi, m, n, wide);
        }
    }

    static void Triangle(const Tri &t, const Surface &s, int ya, int yb)
    {
        const int y0 = t.row0 > ya ? t.row0 : ya;
        const int y1 = t.row1 < yb ? t.row1 : yb;
        if (y0 >= y1)
            return;
        Ctx k;
        Prepare(k, t, s);
        const int32_t cx0 = s.x0, cx1 = s.x1;
        EdgeWalk lng, sht;
        EdgeStart(lng, t.X[0], t.Y[0], t.X[2] - t.X[0], t.Y[2] - t.Y[0], y0);
        bool upper = y0 < t.rowm;
        if (upper)
            EdgeStart(sht, t.X[0], t.Y[0], t.X[1] - t.X[0], t.Y[1] - t.Y[0], y0);
        else
            EdgeStart(sht, t.X[1], t.Y[1], t.X[2] - t.X[1], t.Y[2] - t.Y[1], y0);
        for (int py = y0; py < y1; py++) {
            if (upper && py == t.rowm) {
                EdgeStart(sht, t.X[1], t.Y[1], t.X[2] - t.X[1], t.Y[2] - t.Y[1], py);
                upper = false;
            }
            int32_t xl = t.long_left ? lng.x : sht.x;
            int32_t xr = t.long_left ? sht.x : lng.x;
            xl = xl < cx0 ? cx0 : xl;
            xr = xr > cx1 ? cx1 : xr;
            if (xl < xr)
                Span(k, py, xl, xr);
            EdgeNext(lng);
            EdgeNext(sht);
        }
    }

    static void Runs(const Tri &t, const Surface &s, const Run *runs, int n)
    {
        Ctx k;
        Prepare(k, t, s);
        for (int i = 0; i < n; i++)
            Span(k, runs[i].y, runs[i].x0, runs[i].x1);
    }
};

template <int N, int O, int T>
constexpr void FillKernels(KernelSet &k)
{
    k.tri[O][T][0] = &Kernel<N, O, T, false>::Triangle;
    k.tri[O][T][1] = &Kernel<N, O, T, true>::Triangle;
    k.run[O][T][0] = &Kernel<N, O, T, false>::Runs;
    k.run[O][T][1] = &Kernel<N, O, T, true>::Runs;
    if constexpr (T != kTexNone) {
        k.fast[O][T][0] = &Kernel<N, O, T, false, true>::Triangle;
        k.fast[O][T][1] = &Kernel<N, O, T, true, true>::Triangle;
    }
    if constexpr (T == kTexNearest || T == kTexShade) {
        k.fast_dither[O][T][0] = &Kernel<N, O, T, false, true, true>::Triangle;
        k.fast_dither[O][T][1] = &Kernel<N, O, T, true, true, true>::Triangle;
    }
}

template <int N, int O>
constexpr void FillOut(KernelSet &k)
{
    FillKernels<N, O, kTexNone>(k);
    FillKernels<N, O, kTexNearest>(k);
    // 8-bit output never mixes indices: its maps are read nearest (dithered).
    if constexpr (O != kOutI8)
        FillKernels<N, O, kTexBilinear>(k);
    FillKernels<N, O, kTexShade>(k);
}

template <int N>
constexpr KernelSet MakeKernels(const char *name)
{
    KernelSet k{};
    k.name = name;
    FillOut<N, kOutI8>(k);
    FillOut<N, kOut555>(k);
    FillOut<N, kOut565>(k);
    FillOut<N, kOut888>(k);
    FillOut<N, kOut8888>(k);
    return k;
}

} // namespace
} // namespace vx::prim

#endif
