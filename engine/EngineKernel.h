#pragma once

// The block path of the engine, included by one translation unit per
// instruction set (baseline x86-64, AVX-512, or portable C++). Everything here
// has internal linkage and uses no library templates, so that no function
// compiled for a wider instruction set can be merged into the baseline build
// by the linker.
//
// Each stage performs exactly the arithmetic of the straightforward engine,
// step for step, so every kernel gives the same bits.

#include "Controller.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(VANTOR_KERNEL_AVX512) || defined(VANTOR_KERNEL_AVX2)
#include <immintrin.h>
#elif defined(VANTOR_KERNEL_SSE2)
#include <emmintrin.h>
#endif

namespace
{
namespace kernel
{
constexpr double followerPole = 0.999;
constexpr double fastWeight = 1.0 - 0.999; // 0.0010000000000000009, not 0.001
constexpr double slowWeight = 0.001;
constexpr double levelThreshold = 0.02;
constexpr double riseFactor = 1.2;
constexpr double spacingSeconds = 0.1;
constexpr float randomScale = 4.656612873077392578125e-10f; // 2^-31
constexpr double directionStep = 0.00576;
constexpr float bounceStep = 0.0001f;
constexpr float detectorRateThreshold = 50000.0f;
constexpr int32_t ringLength = Controller::ringLength;
constexpr int32_t historyLength = Controller::historyLength;

// What the per-sample stage carries from one sample to the next. A block works
// on a local copy: as members these values would be stored and reloaded on
// every sample (the compiler must assume the float rings written in between
// alias them), which puts a memory round trip on the followers' and the drift's
// recursions.
struct SampleState
{
    float fastPower, slowPower, currentDelay, driftStep;
    int32_t historyIndex, runsSinceDrift, driftWriteIndex;
    bool armed;
    // Constant during a block.
    float minDelay, maxDelay, centreDelay, driftScale;
    double onsetSpacing;
    float* history;
    float* ring;
};

[[gnu::always_inline]] inline SampleState loadState (Controller& e) noexcept
{
    return { e.fastPower,
             e.slowPower,
             e.currentDelay,
             e.driftStep,
             e.historyIndex,
             e.runsSinceDrift,
             e.driftWriteIndex,
             e.armed,
             e.minDelay,
             e.maxDelay,
             e.centreDelay,
             e.driftScale,
             (double) e.driftSampleRate * spacingSeconds,
             e.rmsHistory,
             e.driftBuffer };
}

[[gnu::always_inline]] inline void storeState (const SampleState& s, Controller& e) noexcept
{
    e.fastPower = s.fastPower;
    e.slowPower = s.slowPower;
    e.currentDelay = s.currentDelay;
    e.driftStep = s.driftStep;
    e.historyIndex = s.historyIndex;
    e.runsSinceDrift = s.runsSinceDrift;
    e.driftWriteIndex = s.driftWriteIndex;
    e.armed = s.armed;
}

// An accepted onset draws a new drift. Rare, and kept out of line so that the
// calls into the C library leave the sample loop's registers alone.
[[gnu::noinline]] float drawDriftStep (float currentDelay, float minDelay, float maxDelay, float centreDelay, float driftScale) noexcept
{
    const int r1 = std::rand();
    const int r2 = std::rand();

    float p;
    if (currentDelay <= minDelay)
        p = 1.0f;
    else if (currentDelay >= maxDelay)
        p = 0.0f;
    else if (currentDelay < centreDelay)
        p = 0.7f;
    else if (currentDelay > centreDelay)
        p = 0.3f;
    else
        p = 0.5f;

    const float u1 = (float) r1 * randomScale;
    const float u2 = (float) r2 * randomScale;
    const double d = u1 <= p ? directionStep : -directionStep;
    return (float) (((double) u2 * d) * (double) driftScale);
}

[[gnu::always_inline]] inline void detectorStep (SampleState& s, float x) noexcept
{
    const float x2 = x * x;
    s.fastPower = (float) (followerPole * (double) s.fastPower + fastWeight * (double) x2);
    s.slowPower = (float) (followerPole * (double) s.slowPower + slowWeight * (double) s.fastPower);

    const float F = __builtin_sqrtf (s.fastPower);
    const float S = __builtin_sqrtf (s.slowPower);

    s.history[s.historyIndex] = F;
    if (++s.historyIndex == historyLength)
        s.historyIndex = 0;
    const int32_t compared = s.historyIndex + 2;
    const float P = s.history[compared < historyLength ? compared : compared - historyLength];

    bool onset = false;

    if (F > S && (double) F > levelThreshold && (double) F > riseFactor * (double) P)
    {
        onset = s.armed;
        s.armed = false;
    }

    if (S > F)
        s.armed = true;

    if (s.runsSinceDrift < INT_MAX)
        ++s.runsSinceDrift;

    if (__builtin_expect (onset && (double) s.runsSinceDrift >= s.onsetSpacing, 0))
    {
        s.runsSinceDrift = 0;
        s.driftStep = drawDriftStep (s.currentDelay, s.minDelay, s.maxDelay, s.centreDelay, s.driftScale);
    }
}

[[gnu::always_inline]] inline float driftDelayStep (SampleState& s, float x) noexcept
{
    const float pos = (float) s.driftWriteIndex - s.currentDelay;
    int32_t i0;
    float frac;
    if (__builtin_expect (! (pos < 0.0f), 1))
    {
        // The read position is pos itself. Its whole part and its fraction
        // are exact in float, so the 64-bit steps would give the same bits.
        i0 = (int32_t) pos;
        frac = pos - (float) i0;
    }
    else
    {
        const double rp = (double) pos + (double) ringLength;
        i0 = (int32_t) rp;
        if (i0 >= ringLength) // cannot happen for delays of at least a float ulp; kept as a bound
            i0 -= ringLength;
        frac = (float) (rp - (double) i0);
    }
    const int32_t i1 = i0 + 1 < ringLength ? i0 + 1 : 0;

    s.ring[s.driftWriteIndex] = x;
    const float y = (1.0f - frac) * s.ring[i0] + frac * s.ring[i1];

    if (++s.driftWriteIndex == ringLength)
        s.driftWriteIndex = 0;
    s.currentDelay += s.driftStep;

    if (s.currentDelay < s.minDelay)
    {
        s.currentDelay = s.minDelay;
        s.driftStep = bounceStep;
    }

    if (s.currentDelay > s.maxDelay)
    {
        s.currentDelay = s.maxDelay;
        s.driftStep = -bounceStep;
    }

    return y;
}

struct TimingLine
{
    float* buffer;
    int32_t write, read;
    uint32_t flip;
};

[[gnu::always_inline]] inline float timingStep (TimingLine& line, float y) noexcept
{
    line.buffer[line.write] = y;
    float out = line.buffer[line.read];
    if (++line.write == ringLength)
        line.write = 0;
    if (++line.read == ringLength)
        line.read = 0;

    uint32_t u;
    std::memcpy (&u, &out, sizeof u);
    u ^= line.flip;
    std::memcpy (&out, &u, sizeof u);
    return out;
}

// The all-pass cascade as a wavefront: section k works on sample t - k while
// section k + 1 works on sample t - k - 1, so all active sections advance
// together, one section per vector lane. Each lane performs exactly the scalar
// section's multiplies and adds, in the same order, so the output is
// bit-identical to running the sections one after another over the block; the
// per-sample cost is one recursion chain instead of one per section.
//
// step() takes the sample entering section 0 and returns the one leaving
// section K - 1, K - 1 steps later. In the first and last K - 1 steps of a
// block some sections have no sample of the block to work on; the masked step
// keeps their memories unchanged. Lanes beyond K compute freely: their
// memories are never written back.
//
// K is a compile-time constant for the four voicings; 0 takes it at run time.

#if defined(VANTOR_KERNEL_AVX512)

// Twelve sections in one 16-lane register.
template <int FixedK>
struct Wavefront
{
    __m512 b0, b1, b2, a1, a2, z1, z2, y;
    int32_t K;

    [[gnu::always_inline]] void load (const Controller& e) noexcept
    {
        K = FixedK > 0 ? FixedK : e.activeSections;
        b0 = _mm512_load_ps (e.coefficientLanes[0]), b1 = _mm512_load_ps (e.coefficientLanes[1]);
        b2 = _mm512_load_ps (e.coefficientLanes[2]), a1 = _mm512_load_ps (e.coefficientLanes[3]);
        a2 = _mm512_load_ps (e.coefficientLanes[4]);
        // The memories, one section record apart.
        constexpr int stride = (int) (sizeof (AllpassSection) / sizeof (float));
        static_assert (sizeof (AllpassSection) % sizeof (float) == 0, "section records must be float-aligned");
        const __m512i offsets = _mm512_mullo_epi32 (_mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 0), _mm512_set1_epi32 (stride));
        z1 = _mm512_mask_i32gather_ps (_mm512_setzero_ps(), 0x0fff, offsets, &e.sections[0].z1, 4);
        z2 = _mm512_mask_i32gather_ps (_mm512_setzero_ps(), 0x0fff, offsets, &e.sections[0].z2, 4);
        y = _mm512_setzero_ps();
    }

    [[gnu::always_inline]] void store (AllpassSection* s) const noexcept
    {
        alignas (64) float m[2][16];
        _mm512_store_ps (m[0], z1);
        _mm512_store_ps (m[1], z2);
        for (int k = 0; k < K; ++k)
            s[k].z1 = m[0][k], s[k].z2 = m[1][k];
    }

    template <bool Masked>
    [[gnu::always_inline]] float step (float in, int32_t t, int32_t n) noexcept
    {
        // x: y moved up one lane, the new input in lane 0.
        const __m512 x = _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (y), _mm512_castps_si512 (_mm512_set1_ps (in)), 15));
        const __m512 yn = _mm512_add_ps (_mm512_mul_ps (b0, x), z1);
        const __m512 z1n = _mm512_add_ps (_mm512_sub_ps (_mm512_mul_ps (b1, x), _mm512_mul_ps (a1, yn)), z2);
        const __m512 z2n = _mm512_sub_ps (_mm512_mul_ps (b2, x), _mm512_mul_ps (a2, yn));

        if constexpr (Masked)
        {
            // Lane k works on sample t - k.
            const __m512i sample = _mm512_sub_epi32 (_mm512_set1_epi32 (t), _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
            const __mmask16 valid = _mm512_cmpge_epi32_mask (sample, _mm512_setzero_si512()) & _mm512_cmplt_epi32_mask (sample, _mm512_set1_epi32 (n));
            z1 = _mm512_mask_mov_ps (z1, valid, z1n);
            z2 = _mm512_mask_mov_ps (z2, valid, z2n);
        }
        else
        {
            z1 = z1n;
            z2 = z2n;
        }
        y = yn;
        return lane (K - 1);
    }

    [[gnu::always_inline]] float lane (int32_t k) const noexcept
    {
        if constexpr (FixedK > 0)
        {
            constexpr int last = FixedK - 1;
            const __m128 part = _mm512_extractf32x4_ps (y, last / 4);
            return _mm_cvtss_f32 (_mm_shuffle_ps (part, part, _MM_SHUFFLE (last % 4, last % 4, last % 4, last % 4)));
        }
        else
        {
            return _mm_cvtss_f32 (_mm512_castps512_ps128 (_mm512_permutexvar_ps (_mm512_set1_epi32 (k), y)));
        }
    }
};

#elif defined(VANTOR_KERNEL_AVX2)

// Eight sections per register, two registers for twelve.
template <int FixedK>
struct Wavefront
{
    static constexpr int lanes = 8, maxRegs = 2;
    __m256 b0[maxRegs], b1[maxRegs], b2[maxRegs], a1[maxRegs], a2[maxRegs], z1[maxRegs], z2[maxRegs], y[maxRegs];
    int32_t K, regs;

    [[gnu::always_inline]] void load (const Controller& e) noexcept
    {
        K = FixedK > 0 ? FixedK : e.activeSections;
        regs = (K + lanes - 1) / lanes;
        alignas (32) float m[2][16] = {};
        for (int k = 0; k < Controller::numSections; ++k)
            m[0][k] = e.sections[k].z1, m[1][k] = e.sections[k].z2;
        for (int r = 0; r < regs; ++r)
        {
            b0[r] = _mm256_load_ps (&e.coefficientLanes[0][8 * r]), b1[r] = _mm256_load_ps (&e.coefficientLanes[1][8 * r]);
            b2[r] = _mm256_load_ps (&e.coefficientLanes[2][8 * r]), a1[r] = _mm256_load_ps (&e.coefficientLanes[3][8 * r]);
            a2[r] = _mm256_load_ps (&e.coefficientLanes[4][8 * r]);
            z1[r] = _mm256_load_ps (&m[0][8 * r]), z2[r] = _mm256_load_ps (&m[1][8 * r]);
            y[r] = _mm256_setzero_ps();
        }
    }

    [[gnu::always_inline]] void store (AllpassSection* s) const noexcept
    {
        alignas (32) float m[2][16];
        for (int r = 0; r < regs; ++r)
        {
            _mm256_store_ps (&m[0][8 * r], z1[r]);
            _mm256_store_ps (&m[1][8 * r], z2[r]);
        }
        for (int k = 0; k < K; ++k)
            s[k].z1 = m[0][k], s[k].z2 = m[1][k];
    }

    template <bool Masked>
    [[gnu::always_inline]] float step (float in, int32_t t, int32_t n) noexcept
    {
        // x: each register's y rotated up one lane; lane 0 takes the input, or
        // the previous register's top lane.
        const __m256i rotate = _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6);
        __m256 carry = _mm256_set1_ps (in);
        for (int r = 0; r < regs; ++r)
        {
            const __m256 rotated = _mm256_permutevar8x32_ps (y[r], rotate);
            const __m256 x = _mm256_blend_ps (rotated, carry, 0x01);
            carry = rotated;

            const __m256 yn = _mm256_add_ps (_mm256_mul_ps (b0[r], x), z1[r]);
            const __m256 z1n = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1[r], x), _mm256_mul_ps (a1[r], yn)), z2[r]);
            const __m256 z2n = _mm256_sub_ps (_mm256_mul_ps (b2[r], x), _mm256_mul_ps (a2[r], yn));

            if constexpr (Masked)
            {
                // Lane k of register r works on sample t - 8r - k.
                const __m256i sample =
                    _mm256_sub_epi32 (_mm256_set1_epi32 (t), _mm256_add_epi32 (_mm256_set1_epi32 (8 * r), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
                const __m256 valid = _mm256_castsi256_ps (
                    _mm256_and_si256 (_mm256_cmpgt_epi32 (sample, _mm256_set1_epi32 (-1)), _mm256_cmpgt_epi32 (_mm256_set1_epi32 (n), sample)));
                z1[r] = _mm256_blendv_ps (z1[r], z1n, valid);
                z2[r] = _mm256_blendv_ps (z2[r], z2n, valid);
            }
            else
            {
                z1[r] = z1n;
                z2[r] = z2n;
            }
            y[r] = yn;
        }
        return last();
    }

    [[gnu::always_inline]] float last() const noexcept
    {
        if constexpr (FixedK > 0)
        {
            constexpr int reg = (FixedK - 1) / lanes, lane = (FixedK - 1) % lanes;
            const __m128 half = lane < 4 ? _mm256_castps256_ps128 (y[reg]) : _mm256_extractf128_ps (y[reg], 1);
            return _mm_cvtss_f32 (_mm_shuffle_ps (half, half, _MM_SHUFFLE (lane % 4, lane % 4, lane % 4, lane % 4)));
        }
        else
        {
            return _mm_cvtss_f32 (_mm256_castps256_ps128 (_mm256_permutevar8x32_ps (y[(K - 1) / lanes], _mm256_set1_epi32 ((K - 1) % lanes))));
        }
    }
};

#elif defined(VANTOR_KERNEL_SSE2)

// Four sections per register, three registers for twelve.
template <int FixedK>
struct Wavefront
{
    static constexpr int lanes = 4, maxRegs = Controller::numSections / lanes;
    __m128 b0[maxRegs], b1[maxRegs], b2[maxRegs], a1[maxRegs], a2[maxRegs], z1[maxRegs], z2[maxRegs], y[maxRegs];
    int32_t K, regs;

    [[gnu::always_inline]] void load (const Controller& e) noexcept
    {
        K = FixedK > 0 ? FixedK : e.activeSections;
        regs = (K + lanes - 1) / lanes;
        const AllpassSection* s = e.sections;
        for (int r = 0; r < regs; ++r)
        {
            b0[r] = _mm_load_ps (&e.coefficientLanes[0][4 * r]), b1[r] = _mm_load_ps (&e.coefficientLanes[1][4 * r]);
            b2[r] = _mm_load_ps (&e.coefficientLanes[2][4 * r]), a1[r] = _mm_load_ps (&e.coefficientLanes[3][4 * r]);
            a2[r] = _mm_load_ps (&e.coefficientLanes[4][4 * r]);
            z1[r] = _mm_setr_ps (s[4 * r].z1, s[4 * r + 1].z1, s[4 * r + 2].z1, s[4 * r + 3].z1);
            z2[r] = _mm_setr_ps (s[4 * r].z2, s[4 * r + 1].z2, s[4 * r + 2].z2, s[4 * r + 3].z2);
            y[r] = _mm_setzero_ps();
        }
    }

    [[gnu::always_inline]] void store (AllpassSection* s) const noexcept
    {
        alignas (16) float m[2][Controller::numSections];
        for (int r = 0; r < regs; ++r)
        {
            _mm_store_ps (&m[0][4 * r], z1[r]);
            _mm_store_ps (&m[1][4 * r], z2[r]);
        }
        for (int k = 0; k < K; ++k)
            s[k].z1 = m[0][k], s[k].z2 = m[1][k];
    }

    template <bool Masked>
    [[gnu::always_inline]] float step (float in, int32_t t, int32_t n) noexcept
    {
        __m128 carry = _mm_set_ss (in);
        for (int r = 0; r < regs; ++r)
        {
            // x: this register's y moved up one lane, the previous register's
            // top lane (or the input) shifted in at the bottom.
            const __m128 x = _mm_or_ps (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y[r]), 4)), carry);
            carry = _mm_castsi128_ps (_mm_srli_si128 (_mm_castps_si128 (y[r]), 12));

            const __m128 yn = _mm_add_ps (_mm_mul_ps (b0[r], x), z1[r]);
            const __m128 z1n = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[r], x), _mm_mul_ps (a1[r], yn)), z2[r]);
            const __m128 z2n = _mm_sub_ps (_mm_mul_ps (b2[r], x), _mm_mul_ps (a2[r], yn));

            if constexpr (Masked)
            {
                // Lane k of register r works on sample t - 4r - k.
                const __m128i sample = _mm_sub_epi32 (_mm_set1_epi32 (t), _mm_setr_epi32 (4 * r, 4 * r + 1, 4 * r + 2, 4 * r + 3));
                const __m128 valid =
                    _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (sample, _mm_set1_epi32 (-1)), _mm_cmplt_epi32 (sample, _mm_set1_epi32 (n))));
                z1[r] = _mm_or_ps (_mm_and_ps (valid, z1n), _mm_andnot_ps (valid, z1[r]));
                z2[r] = _mm_or_ps (_mm_and_ps (valid, z2n), _mm_andnot_ps (valid, z2[r]));
            }
            else
            {
                z1[r] = z1n;
                z2[r] = z2n;
            }
            y[r] = yn;
        }
        return last();
    }

    [[gnu::always_inline]] float last() const noexcept
    {
        if constexpr (FixedK > 0)
        {
            constexpr int reg = (FixedK - 1) / lanes, lane = (FixedK - 1) % lanes;
            return _mm_cvtss_f32 (_mm_shuffle_ps (y[reg], y[reg], _MM_SHUFFLE (lane, lane, lane, lane)));
        }
        else
        {
            alignas (16) float out[4];
            _mm_store_ps (out, y[(K - 1) / lanes]);
            return out[(K - 1) % lanes];
        }
    }
};

#else

// Portable C++: the same lanes as plain arrays.
template <int FixedK>
struct Wavefront
{
    static constexpr int maxLanes = Controller::numSections;
    float b0[maxLanes], b1[maxLanes], b2[maxLanes], a1[maxLanes], a2[maxLanes], z1[maxLanes], z2[maxLanes], y[maxLanes];
    int32_t K;

    void load (const Controller& e) noexcept
    {
        K = FixedK > 0 ? FixedK : e.activeSections;
        for (int k = 0; k < maxLanes; ++k)
        {
            const auto& c = e.coefficientLanes;
            b0[k] = c[0][k], b1[k] = c[1][k], b2[k] = c[2][k], a1[k] = c[3][k], a2[k] = c[4][k];
            z1[k] = e.sections[k].z1, z2[k] = e.sections[k].z2, y[k] = 0.0f;
        }
    }

    void store (AllpassSection* s) const noexcept
    {
        for (int k = 0; k < K; ++k)
            s[k].z1 = z1[k], s[k].z2 = z2[k];
    }

    template <bool Masked>
    float step (float in, int32_t t, int32_t n) noexcept
    {
        for (int k = K - 1; k >= 0; --k)
        {
            const float x = k == 0 ? in : y[k - 1];
            if (Masked && (t - k < 0 || t - k >= n))
                continue;
            const float yn = b0[k] * x + z1[k];
            z1[k] = (b1[k] * x - a1[k] * yn) + z2[k];
            z2[k] = b2[k] * x - a2[k] * yn;
            y[k] = yn;
        }
        return y[K - 1];
    }
};

#endif

// One step of the whole engine: the detector and drift produce sample t as the
// wavefront takes it in, and the sample leaving the cascade goes straight
// through the Timing line and the polarity flip.
template <bool Masked, typename Wave>
[[gnu::always_inline]] inline void engineStep (Wave& wave, SampleState& s, TimingLine& line, float* io, int32_t t, int32_t n, bool halfRateDetector) noexcept
{
    float in = 0.0f;
    if (! Masked || t < n)
    {
        const float x = io[t];
        if (! (halfRateDetector && (t & 1)))
            detectorStep (s, x);
        in = driftDelayStep (s, x);
    }

    const float out = wave.template step<Masked> (in, t, n);
    const int32_t done = t - (wave.K - 1);
    if (! Masked || done >= 0)
        io[done] = timingStep (line, out);
}

// One pass over a block of at most Controller::maxBlock samples. The stages
// stay in their order for every sample, and each stage's state sees its
// samples in order, so the result is the one the stage-by-stage form gives;
// the stages only overlap in time.
template <int FixedK>
void runPiece (Controller& e, float* io, int32_t n) noexcept
{
    SampleState s = loadState (e);
    TimingLine line { e.timingBuffer, e.timingWriteIndex, e.timingReadIndex, e.invert ? 0x80000000u : 0u };
    const bool halfRateDetector = e.driftSampleRate >= detectorRateThreshold;

    Wavefront<FixedK> wave;
    wave.load (e);
    const int32_t K = wave.K, steps = n + K - 1;
    const int32_t headEnd = K - 1 < steps ? K - 1 : steps;
    const int32_t steadyEnd = n > headEnd ? n : headEnd;

    int32_t t = 0;
    for (; t < headEnd; ++t)
        engineStep<true> (wave, s, line, io, t, n, halfRateDetector);
    for (; t < steadyEnd; ++t)
        engineStep<false> (wave, s, line, io, t, n, halfRateDetector);
    for (; t < steps; ++t)
        engineStep<true> (wave, s, line, io, t, n, halfRateDetector);

    wave.store (e.sections);
    storeState (s, e);
    e.timingWriteIndex = line.write;
    e.timingReadIndex = line.read;
}

// The block path for this instruction set; the section count picks a
// specialised loop for the four voicings.
void processBlockKernel (Controller& e, float* io, int32_t n) noexcept
{
    if (n <= 0)
        return;
    switch (e.activeSections)
    {
        case 3:
            runPiece<3> (e, io, n);
            break;
        case 4:
            runPiece<4> (e, io, n);
            break;
        case 5:
            runPiece<5> (e, io, n);
            break;
        case 12:
            runPiece<12> (e, io, n);
            break;
        default:
            runPiece<0> (e, io, n);
            break;
    }
}
} // namespace kernel
} // namespace
