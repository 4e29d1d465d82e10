#pragma once

// The block path of the engine, included by one translation unit per
// instruction set (baseline x86-64 with SSE2, AVX2, AVX-512, or portable
// C++). Everything here
// has internal linkage and uses no library templates, so that no function
// compiled for a wider instruction set can be merged into the baseline build
// by the linker.
//
// Each stage performs exactly the arithmetic of the straightforward engine,
// step for step, so every kernel gives the same bits.

#include "EngineState.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "Lanes.h"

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
constexpr int32_t ringLength = EngineState::ringLength;
constexpr int32_t historyLength = EngineState::historyLength;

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
    RandomStream* random;
};

[[gnu::always_inline]] inline SampleState loadState (EngineState& e) noexcept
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
             e.driftBuffer,
             &e.random };
}

[[gnu::always_inline]] inline void storeState (const SampleState& s, EngineState& e) noexcept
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
// draws leave the sample loop's registers alone.
[[gnu::noinline]] float drawDriftStep (RandomStream& random, float currentDelay, float minDelay, float maxDelay, float centreDelay, float driftScale) noexcept
{
    const int32_t r1 = random.next();
    const int32_t r2 = random.next();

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
        s.driftStep = drawDriftStep (*s.random, s.currentDelay, s.minDelay, s.maxDelay, s.centreDelay, s.driftScale);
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
// The wavefront is written once, over the lane type of the instruction set
// this translation unit is built for (Lanes.h).

template <int FixedK>
struct Wavefront
{
    using Reg = Lanes::Reg;
    static constexpr int width = Lanes::width;
    static constexpr int maxRegs = (EngineState::numSections + width - 1) / width;

    Reg b0[maxRegs], b1[maxRegs], b2[maxRegs], a1[maxRegs], a2[maxRegs], z1[maxRegs], z2[maxRegs], y[maxRegs];
    int32_t K, runtimeRegs;

    // Registers in use: a constant for the fixed voicings.
    [[gnu::always_inline]] int32_t regs() const noexcept { return FixedK > 0 ? (FixedK + width - 1) / width : runtimeRegs; }

    [[gnu::always_inline]] void load (const EngineState& e) noexcept
    {
        K = FixedK > 0 ? FixedK : e.activeSections;
        runtimeRegs = (K + width - 1) / width;
        // Lanes beyond K start from zero and are never written back.
        alignas (64) float m[2][16] = {};
        for (int k = 0; k < K; ++k)
            m[0][k] = e.sections[k].z1, m[1][k] = e.sections[k].z2;
        for (int r = 0; r < regs(); ++r)
        {
            const int lane0 = width * r;
            b0[r] = Lanes::load (&e.coefficientLanes[0][lane0]), b1[r] = Lanes::load (&e.coefficientLanes[1][lane0]);
            b2[r] = Lanes::load (&e.coefficientLanes[2][lane0]), a1[r] = Lanes::load (&e.coefficientLanes[3][lane0]);
            a2[r] = Lanes::load (&e.coefficientLanes[4][lane0]);
            z1[r] = Lanes::load (&m[0][lane0]), z2[r] = Lanes::load (&m[1][lane0]);
            y[r] = Lanes::zero();
        }
    }

    [[gnu::always_inline]] void store (AllpassSection* s) const noexcept
    {
        alignas (64) float m[2][16];
        for (int r = 0; r < regs(); ++r)
        {
            Lanes::store (&m[0][width * r], z1[r]);
            Lanes::store (&m[1][width * r], z2[r]);
        }
        for (int k = 0; k < K; ++k)
            s[k].z1 = m[0][k], s[k].z2 = m[1][k];
    }

    // The one statement of the section recurrence: y = b0 x + z1,
    // z1 = (b1 x - a1 y) + z2, z2 = b2 x - a2 y, on every lane at once.
    template <bool Masked>
    [[gnu::always_inline]] float step (float in, int32_t t, int32_t n) noexcept
    {
        using L = Lanes;
        Reg carry = L::carryIn (in);
        for (int r = 0; r < regs(); ++r)
        {
            // x: y moved up one lane, the input or the previous register's
            // top lane in lane 0.
            const Reg x = L::shiftIn (y[r], carry);
            const Reg yn = L::add (L::mul (b0[r], x), z1[r]);
            const Reg z1n = L::add (L::sub (L::mul (b1[r], x), L::mul (a1[r], yn)), z2[r]);
            const Reg z2n = L::sub (L::mul (b2[r], x), L::mul (a2[r], yn));

            if constexpr (Masked)
            {
                // Lane k of register r works on sample t - width r - k.
                const auto valid = L::validLanes (t - width * r, n);
                z1[r] = L::select (valid, z1n, z1[r]);
                z2[r] = L::select (valid, z2n, z2[r]);
            }
            else
            {
                z1[r] = z1n;
                z2[r] = z2n;
            }
            y[r] = yn;
        }

        if constexpr (FixedK > 0)
            return Lanes::template lane<(FixedK - 1) % width> (y[(FixedK - 1) / width]);
        else
            return Lanes::lane (y[(K - 1) / width], (K - 1) % width);
    }
};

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

// One pass over a block of at most the engine's largest block. The stages
// stay in their order for every sample, and each stage's state sees its
// samples in order, so the result is the one the stage-by-stage form gives;
// the stages only overlap in time.
template <int FixedK>
void runPiece (EngineState& e, float* io, int32_t n) noexcept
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
void processBlockKernel (EngineState& e, float* io, int32_t n) noexcept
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
