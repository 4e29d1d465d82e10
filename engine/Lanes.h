#pragma once

// The lane type the all-pass wavefront is written over: one backend per
// instruction set, chosen by the translation unit that includes the kernel.
// Each backend offers the same few operations on a register of `width` float
// lanes; the arithmetic ones are the scalar float operations, lane by lane, so
// every backend gives the same bits. The backends look alike on purpose: each
// is the same operations in another instruction set.
//
//   zero, load, store           a register of zeros; aligned load and store
//   add, sub, mul               lane by lane
//   carryIn (x)                 x, ready to be shifted into lane 0
//   shiftIn (y, carry)          y moved up one lane with carry's value in lane
//                               0; carry becomes y's top lane, for the next
//                               register
//   validLanes (first, n)       the lanes k with 0 <= first - k < n
//   select (mask, a, b)         a where mask holds, b elsewhere
//   lane<L> (y), lane (y, k)    one lane's value, L known at compile time or k
//                               at run time

#include <cstdint>

// Each translation unit gets its own backend with internal linkage, so the
// linker can never merge a wider instruction set's copy into another build.

#if defined(VANTOR_KERNEL_AVX512)

#include <immintrin.h>

namespace
{
struct Lanes
{
    static constexpr int width = 16;
    using Reg = __m512;
    using Mask = __mmask16;

    [[gnu::always_inline]] static Reg zero() noexcept { return _mm512_setzero_ps(); }
    [[gnu::always_inline]] static Reg load (const float* p) noexcept { return _mm512_load_ps (p); }
    [[gnu::always_inline]] static void store (float* p, Reg a) noexcept { _mm512_store_ps (p, a); }
    [[gnu::always_inline]] static Reg add (Reg a, Reg b) noexcept { return _mm512_add_ps (a, b); }
    [[gnu::always_inline]] static Reg sub (Reg a, Reg b) noexcept { return _mm512_sub_ps (a, b); }
    [[gnu::always_inline]] static Reg mul (Reg a, Reg b) noexcept { return _mm512_mul_ps (a, b); }

    // The value rides in every lane; shiftIn takes the top one.
    [[gnu::always_inline]] static Reg carryIn (float x) noexcept { return _mm512_set1_ps (x); }
    [[gnu::always_inline]] static Reg shiftIn (Reg y, Reg& carry) noexcept
    {
        const Reg x = _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (y), _mm512_castps_si512 (carry), 15));
        carry = y;
        return x;
    }

    [[gnu::always_inline]] static Mask validLanes (int32_t first, int32_t n) noexcept
    {
        const __m512i sample = _mm512_sub_epi32 (_mm512_set1_epi32 (first), _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        return _mm512_cmpge_epi32_mask (sample, _mm512_setzero_si512()) & _mm512_cmplt_epi32_mask (sample, _mm512_set1_epi32 (n));
    }
    [[gnu::always_inline]] static Reg select (Mask m, Reg a, Reg b) noexcept { return _mm512_mask_mov_ps (b, m, a); }

    template <int L>
    [[gnu::always_inline]] static float lane (Reg y) noexcept
    {
        const __m128 part = _mm512_extractf32x4_ps (y, L / 4);
        return _mm_cvtss_f32 (_mm_shuffle_ps (part, part, _MM_SHUFFLE (L % 4, L % 4, L % 4, L % 4)));
    }
    [[gnu::always_inline]] static float lane (Reg y, int32_t k) noexcept
    {
        return _mm_cvtss_f32 (_mm512_castps512_ps128 (_mm512_permutexvar_ps (_mm512_set1_epi32 (k), y)));
    }
};
} // namespace

#elif defined(VANTOR_KERNEL_AVX2)

#include <immintrin.h>

namespace
{
struct Lanes
{
    static constexpr int width = 8;
    using Reg = __m256;
    using Mask = __m256;

    [[gnu::always_inline]] static Reg zero() noexcept { return _mm256_setzero_ps(); }
    [[gnu::always_inline]] static Reg load (const float* p) noexcept { return _mm256_load_ps (p); }
    [[gnu::always_inline]] static void store (float* p, Reg a) noexcept { _mm256_store_ps (p, a); }
    [[gnu::always_inline]] static Reg add (Reg a, Reg b) noexcept { return _mm256_add_ps (a, b); }
    [[gnu::always_inline]] static Reg sub (Reg a, Reg b) noexcept { return _mm256_sub_ps (a, b); }
    [[gnu::always_inline]] static Reg mul (Reg a, Reg b) noexcept { return _mm256_mul_ps (a, b); }

    // The value rides in lane 0.
    [[gnu::always_inline]] static Reg carryIn (float x) noexcept { return _mm256_set1_ps (x); }
    [[gnu::always_inline]] static Reg shiftIn (Reg y, Reg& carry) noexcept
    {
        const Reg rotated = _mm256_permutevar8x32_ps (y, _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6));
        const Reg x = _mm256_blend_ps (rotated, carry, 0x01);
        carry = rotated;
        return x;
    }

    [[gnu::always_inline]] static Mask validLanes (int32_t first, int32_t n) noexcept
    {
        const __m256i sample = _mm256_sub_epi32 (_mm256_set1_epi32 (first), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        return _mm256_castsi256_ps (_mm256_and_si256 (_mm256_cmpgt_epi32 (sample, _mm256_set1_epi32 (-1)), _mm256_cmpgt_epi32 (_mm256_set1_epi32 (n), sample)));
    }
    [[gnu::always_inline]] static Reg select (Mask m, Reg a, Reg b) noexcept { return _mm256_blendv_ps (b, a, m); }

    template <int L>
    [[gnu::always_inline]] static float lane (Reg y) noexcept
    {
        const __m128 half = L < 4 ? _mm256_castps256_ps128 (y) : _mm256_extractf128_ps (y, 1);
        return _mm_cvtss_f32 (_mm_shuffle_ps (half, half, _MM_SHUFFLE (L % 4, L % 4, L % 4, L % 4)));
    }
    [[gnu::always_inline]] static float lane (Reg y, int32_t k) noexcept
    {
        return _mm_cvtss_f32 (_mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y, _mm256_set1_epi32 (k))));
    }
};
} // namespace

#elif defined(VANTOR_KERNEL_SSE2)

#include <emmintrin.h>

namespace
{
struct Lanes
{
    static constexpr int width = 4;
    using Reg = __m128;
    using Mask = __m128;

    [[gnu::always_inline]] static Reg zero() noexcept { return _mm_setzero_ps(); }
    [[gnu::always_inline]] static Reg load (const float* p) noexcept { return _mm_load_ps (p); }
    [[gnu::always_inline]] static void store (float* p, Reg a) noexcept { _mm_store_ps (p, a); }
    [[gnu::always_inline]] static Reg add (Reg a, Reg b) noexcept { return _mm_add_ps (a, b); }
    [[gnu::always_inline]] static Reg sub (Reg a, Reg b) noexcept { return _mm_sub_ps (a, b); }
    [[gnu::always_inline]] static Reg mul (Reg a, Reg b) noexcept { return _mm_mul_ps (a, b); }

    // The value rides in lane 0, the other lanes zero, so a bitwise or puts
    // it into the shifted register.
    [[gnu::always_inline]] static Reg carryIn (float x) noexcept { return _mm_set_ss (x); }
    [[gnu::always_inline]] static Reg shiftIn (Reg y, Reg& carry) noexcept
    {
        const Reg x = _mm_or_ps (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y), 4)), carry);
        carry = _mm_castsi128_ps (_mm_srli_si128 (_mm_castps_si128 (y), 12));
        return x;
    }

    [[gnu::always_inline]] static Mask validLanes (int32_t first, int32_t n) noexcept
    {
        const __m128i sample = _mm_sub_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3));
        return _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (sample, _mm_set1_epi32 (-1)), _mm_cmplt_epi32 (sample, _mm_set1_epi32 (n))));
    }
    [[gnu::always_inline]] static Reg select (Mask m, Reg a, Reg b) noexcept { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); }

    template <int L>
    [[gnu::always_inline]] static float lane (Reg y) noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (L, L, L, L)));
    }
    [[gnu::always_inline]] static float lane (Reg y, int32_t k) noexcept
    {
        alignas (16) float out[4];
        _mm_store_ps (out, y);
        return out[k];
    }
};
} // namespace

#else

// Portable C++: one lane per register.
namespace
{
struct Lanes
{
    static constexpr int width = 1;
    using Reg = float;
    using Mask = bool;

    [[gnu::always_inline]] static Reg zero() noexcept { return 0.0f; }
    [[gnu::always_inline]] static Reg load (const float* p) noexcept { return *p; }
    [[gnu::always_inline]] static void store (float* p, Reg a) noexcept { *p = a; }
    [[gnu::always_inline]] static Reg add (Reg a, Reg b) noexcept { return a + b; }
    [[gnu::always_inline]] static Reg sub (Reg a, Reg b) noexcept { return a - b; }
    [[gnu::always_inline]] static Reg mul (Reg a, Reg b) noexcept { return a * b; }

    [[gnu::always_inline]] static Reg carryIn (float x) noexcept { return x; }
    [[gnu::always_inline]] static Reg shiftIn (Reg y, Reg& carry) noexcept
    {
        const Reg x = carry;
        carry = y;
        return x;
    }

    [[gnu::always_inline]] static Mask validLanes (int32_t first, int32_t n) noexcept { return first >= 0 && first < n; }
    [[gnu::always_inline]] static Reg select (Mask m, Reg a, Reg b) noexcept { return m ? a : b; }

    template <int L>
    [[gnu::always_inline]] static float lane (Reg y) noexcept
    {
        return y;
    }
    [[gnu::always_inline]] static float lane (Reg y, int32_t) noexcept { return y; }
};
} // namespace

#endif
