#include "StereoDoubler.h"

#include <algorithm>

namespace
{
// a * ga + b * gb, with a term whose gain is 0 left out entirely, so that a
// voice alone on a side reaches it bit for bit (sign of zero included).
inline float mix (float a, float ga, float b, float gb) noexcept
{
    if (gb == 0.0f)
        return a * ga;
    if (ga == 0.0f)
        return b * gb;
    return a * ga + b * gb;
}

inline float mix (float a, float ga, float b, float gb, float c, float gc) noexcept
{
    if (gc == 0.0f)
        return mix (a, ga, b, gb);
    if (ga == 0.0f && gb == 0.0f)
        return c * gc;
    return mix (a, ga, b, gb) + c * gc;
}
} // namespace

StereoDoubler::StereoDoubler() noexcept
{
    // The first double keeps the seed its engine drew as it was made, the
    // one a Vantor instance made here would draw.
    seedRandom (doubles[0].randomSeed());
    Reset();
}

void StereoDoubler::SetSamplerate (int32_t rate) noexcept
{
    for (auto& d : doubles)
        d.SetSamplerate (rate);
    doubles[1].placeDrift (secondStart);
}

void StereoDoubler::Reset() noexcept
{
    for (auto& d : doubles)
        d.Reset();
    doubles[1].placeDrift (secondStart);
}

void StereoDoubler::applyParameter (int32_t index, float value) noexcept
{
    for (auto& d : doubles)
        d.applyParameter (index, value);
}

void StereoDoubler::seedRandom (uint32_t seed) noexcept
{
    doubles[0].seedRandom (seed);
    doubles[1].seedRandom (secondSeed (seed));
    // Where the second double starts: chosen once for the seed from numbers
    // of its own, so that every reset (the host's, a new rate, the Trio
    // chosen again) starts it at the same place.
    RandomStream start (secondSeed (seed) ^ 0x2545f491u);
    const double u = (double) start.next() / 2147483648.0;
    secondStart = u < 0.5 ? u * 0.4 : 0.7 + (u - 0.5) * 0.6;
    doubles[1].placeDrift (secondStart);
}

void StereoDoubler::setVoices (Voices v) noexcept
{
    if (v == Voices::trio && voices != Voices::trio)
    {
        doubles[1].Reset();
        doubles[1].placeDrift (secondStart);
    }
    voices = v;
}

void StereoDoubler::setWidth (float w) noexcept { width = std::clamp (w, 0.0f, 1.0f); }

void StereoDoubler::process (const float* in, float* left, float* right, int32_t n) noexcept
{
    const bool trio = voices == Voices::trio;
    // Pair: the dry at -width, the double at +width. Trio: the dry in the
    // centre, the first double at -width and the second at +width.
    const PanGains dryPan = panGains (trio ? 0.0f : -width);
    const PanGains firstPan = panGains (trio ? -width : width), secondPan = panGains (width);
    const float g1l = firstPan.left * doubleGain, g1r = firstPan.right * doubleGain;
    const float g2l = secondPan.left * doubleGain, g2r = secondPan.right * doubleGain;

    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min (chunk, n - done);
        std::copy (in + done, in + done + m, dry);
        std::copy (dry, dry + m, wet[0]);
        doubles[0].process (wet[0], m);
        if (trio)
        {
            std::copy (dry, dry + m, wet[1]);
            doubles[1].process (wet[1], m);
            for (int32_t i = 0; i < m; ++i)
            {
                left[done + i] = mix (dry[i], dryPan.left, wet[0][i], g1l, wet[1][i], g2l);
                right[done + i] = mix (dry[i], dryPan.right, wet[0][i], g1r, wet[1][i], g2r);
            }
        }
        else
            for (int32_t i = 0; i < m; ++i)
            {
                left[done + i] = mix (dry[i], dryPan.left, wet[0][i], g1l);
                right[done + i] = mix (dry[i], dryPan.right, wet[0][i], g1r);
            }
        done += m;
    }
}
