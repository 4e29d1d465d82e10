/*
 * Runs a reference model of a controller one sample at a time, with all of its memory kept in
 * `state`. Each sample goes through an onset detector and a drifting fractional delay line. When
 * onsets are far enough apart, the detector picks a new random drift step, which the delay line
 * then applies. Each piece then passes through the active biquad sections in cascade, then a
 * fixed-delay timing ring, and is finally sign-flipped if `invert` is set. `process` feeds
 * `processPiece` spans of at most `maxBlock` samples, because `processPiece` holds one whole span
 * in `blockBuffer`.
 */
#include "ReferenceController.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace reference
{
namespace
{
// Pole of both one-pole power followers; with a weight of about 1 - pole, a steady input x settles
// near x squared.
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

// memcpy reinterprets the bits without breaking the aliasing rules.
inline uint32_t floatBits (float f) noexcept
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

inline float bitsToFloat (uint32_t u) noexcept
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}
} // namespace

void Controller::onsetDetectorStep (float x) noexcept
{
    const float x2 = x * x;
    // The fast follower smooths x squared, and the slow follower smooths the fast one. Both are
    // computed in double and stored as float. For a steady x = 0.5, the fast power tends to 0.25,
    // so F tends to 0.5.
    state.fastPower = (float) (followerPole * (double) state.fastPower + fastWeight * (double) x2);
    state.slowPower = (float) (followerPole * (double) state.slowPower + slowWeight * (double) state.fastPower);

    const float F = std::sqrt (state.fastPower);
    const float S = std::sqrt (state.slowPower);

    state.rmsHistory[state.historyIndex] = F;
    state.historyIndex = (state.historyIndex + 1) % EngineState::historyLength;
    // After the index has advanced, slot index + 2 holds the RMS written historyLength - 3 steps
    // ago; with a length of 10 that is 7 steps back.
    const float P = state.rmsHistory[(state.historyIndex + 2) % EngineState::historyLength];

    bool onset = false;

    // An onset needs F above the slow level, above 0.02, and 20% above the older value P. It
    // counts only while armed, and it disarms. Re-arming waits until S exceeds F, so one rise
    // yields one onset.
    if (F > S && (double) F > levelThreshold && (double) F > riseFactor * (double) P)
    {
        onset = state.armed;
        state.armed = false;
    }

    if (S > F)
        state.armed = true;

    // Saturating count, so a long silence cannot overflow.
    if (state.runsSinceDrift < INT_MAX)
        ++state.runsSinceDrift;

    // Onsets are dropped until driftSampleRate * 0.1 detector runs have passed since the last
    // accepted one; at 48000 that is 4800 runs.
    if (onset && (double) state.runsSinceDrift >= (double) state.driftSampleRate * spacingSeconds)
    {
        state.runsSinceDrift = 0;
        const int32_t r1 = state.random.next();
        const int32_t r2 = state.random.next();

        float p;
        // p is the chance of moving the delay upward. It is certain at the minimum and impossible
        // at the maximum, and it leans back towards the centre between them.
        if (state.currentDelay <= state.minDelay)
            p = 1.0f;
        else if (state.currentDelay >= state.maxDelay)
            p = 0.0f;
        else if (state.currentDelay < state.centreDelay)
            p = 0.7f;
        else if (state.currentDelay > state.centreDelay)
            p = 0.3f;
        else
            p = 0.5f;

        const float u1 = (float) r1 * randomScale;
        const float u2 = (float) r2 * randomScale;
        const double d = u1 <= p ? directionStep : -directionStep;
        // The step is u2 * ±0.00576 * driftScale, so u2 sets the size and u1 the direction.
        state.driftStep = (float) (((double) u2 * d) * (double) state.driftScale);
    }
}

float Controller::driftDelayStep (float x) noexcept
{
    // The read point trails the write index by currentDelay and wraps into the ring. For example,
    // with write index 5 and delay 7.25, rp is ringLength - 2.25, so i0 is ringLength - 3 and frac
    // is 0.75.
    const float pos = (float) state.driftWriteIndex - state.currentDelay;
    const double rp = pos < 0.0f ? (double) pos + (double) ringLength : (double) pos;

    int32_t i0 = (int32_t) rp;
    if (i0 >= ringLength) // cannot happen for delays of at least a float ulp; kept as a bound
        i0 -= ringLength;
    const int32_t i1 = (i0 + 1) % ringLength;
    const float frac = (float) (rp - (double) i0);

    // Writing before reading lets a delay below 1 interpolate towards the current input at i1.
    state.driftBuffer[state.driftWriteIndex] = x;
    const float y = (1.0f - frac) * state.driftBuffer[i0] + frac * state.driftBuffer[i1];

    state.driftWriteIndex = (state.driftWriteIndex + 1) % ringLength;
    // The new delay takes effect from the next sample. Hitting a bound clamps the delay and
    // replaces the step with a small fixed one pointing back inside.
    state.currentDelay += state.driftStep;

    if (state.currentDelay < state.minDelay)
    {
        state.currentDelay = state.minDelay;
        state.driftStep = bounceStep;
    }

    if (state.currentDelay > state.maxDelay)
    {
        state.currentDelay = state.maxDelay;
        state.driftStep = -bounceStep;
    }

    return y;
}

void Controller::processAllpass (float* buffer, int32_t n) noexcept
{
    // Each active section filters the whole piece in transposed direct form II before the next
    // section runs. Coefficients and memory are held in locals and stored back after the loop.
    for (int32_t k = 0; k < state.activeSections; ++k)
    {
        auto& s = state.sections[k];
        const float b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
        float z1 = s.z1, z2 = s.z2;

        for (int32_t i = 0; i < n; ++i)
        {
            const float x = buffer[i];
            const float y = b0 * x + z1;
            z1 = (b1 * x - a1 * y) + z2;
            z2 = b2 * x - a2 * y;
            buffer[i] = y;
        }

        s.z1 = z1;
        s.z2 = z2;
    }
}

void Controller::processPiece (float* io, int32_t n) noexcept
{
    const bool halfRateDetector = state.driftSampleRate >= detectorRateThreshold;

    for (int32_t i = 0; i < n; ++i)
    {
        // At 50000 Hz and above, the detector skips odd indices; the parity restarts with every
        // piece.
        if (! (halfRateDetector && (i & 1)))
            onsetDetectorStep (io[i]);

        blockBuffer[i] = driftDelayStep (io[i]);
    }

    processAllpass (blockBuffer, n);

    for (int32_t i = 0; i < n; ++i)
    {
        // Write and read indices advance together, so the timing delay stays at their fixed
        // distance.
        state.timingBuffer[state.timingWriteIndex] = blockBuffer[i];
        io[i] = state.timingBuffer[state.timingReadIndex];
        state.timingWriteIndex = (state.timingWriteIndex + 1) % ringLength;
        state.timingReadIndex = (state.timingReadIndex + 1) % ringLength;
    }

    if (state.invert)
        for (int32_t i = 0; i < n; ++i)
            io[i] = bitsToFloat (floatBits (io[i]) ^ 0x80000000u);
}

void Controller::process (float* io, int32_t n) noexcept
{
    while (n > 0)
    {
        // A count of zero or less does nothing.
        const int32_t piece = n < maxBlock ? n : maxBlock;
        processPiece (io, piece);
        io += piece;
        n -= piece;
    }
}
} // namespace reference
