#include "ReferenceController.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace reference
{
namespace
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
    fastPower = (float) (followerPole * (double) fastPower + fastWeight * (double) x2);
    slowPower = (float) (followerPole * (double) slowPower + slowWeight * (double) fastPower);

    const float F = std::sqrt (fastPower);
    const float S = std::sqrt (slowPower);

    rmsHistory[historyIndex] = F;
    historyIndex = (historyIndex + 1) % historyLength;
    const float P = rmsHistory[(historyIndex + 2) % historyLength];

    bool onset = false;

    if (F > S && (double) F > levelThreshold && (double) F > riseFactor * (double) P)
    {
        onset = armed;
        armed = false;
    }

    if (S > F)
        armed = true;

    if (runsSinceDrift < INT_MAX)
        ++runsSinceDrift;

    if (onset && (double) runsSinceDrift >= (double) driftSampleRate * spacingSeconds)
    {
        runsSinceDrift = 0;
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
        driftStep = (float) (((double) u2 * d) * (double) driftScale);
    }
}

float Controller::driftDelayStep (float x) noexcept
{
    const float pos = (float) driftWriteIndex - currentDelay;
    const double rp = pos < 0.0f ? (double) pos + (double) ringLength : (double) pos;

    int32_t i0 = (int32_t) rp;
    if (i0 >= ringLength) // cannot happen for delays of at least a float ulp; kept as a bound
        i0 -= ringLength;
    const int32_t i1 = (i0 + 1) % ringLength;
    const float frac = (float) (rp - (double) i0);

    driftBuffer[driftWriteIndex] = x;
    const float y = (1.0f - frac) * driftBuffer[i0] + frac * driftBuffer[i1];

    driftWriteIndex = (driftWriteIndex + 1) % ringLength;
    currentDelay += driftStep;

    if (currentDelay < minDelay)
    {
        currentDelay = minDelay;
        driftStep = bounceStep;
    }

    if (currentDelay > maxDelay)
    {
        currentDelay = maxDelay;
        driftStep = -bounceStep;
    }

    return y;
}

void Controller::processAllpass (float* buffer, int32_t n) noexcept
{
    for (int32_t k = 0; k < activeSections; ++k)
    {
        auto& s = sections[k];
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
    const bool halfRateDetector = driftSampleRate >= detectorRateThreshold;

    for (int32_t i = 0; i < n; ++i)
    {
        if (! (halfRateDetector && (i & 1)))
            onsetDetectorStep (io[i]);

        blockBuffer[i] = driftDelayStep (io[i]);
    }

    processAllpass (blockBuffer, n);

    for (int32_t i = 0; i < n; ++i)
    {
        timingBuffer[timingWriteIndex] = blockBuffer[i];
        io[i] = timingBuffer[timingReadIndex];
        timingWriteIndex = (timingWriteIndex + 1) % ringLength;
        timingReadIndex = (timingReadIndex + 1) % ringLength;
    }

    if (invert)
        for (int32_t i = 0; i < n; ++i)
            io[i] = bitsToFloat (floatBits (io[i]) ^ 0x80000000u);
}

void Controller::process (float* io, int32_t n) noexcept
{
    while (n > 0)
    {
        const int32_t piece = n < maxBlock ? n : maxBlock;
        processPiece (io, piece);
        io += piece;
        n -= piece;
    }
}
} // namespace reference
