#include "StereoDoubler.h"

#include <algorithm>

namespace
{
// One side of the mix: the sum, in order, of the voices A, B and C present,
// each times its gain. Which are present is known for the whole block, so
// the loop holds no branch.
template <bool A, bool B, bool C>
void mixSide (float* __restrict out, const float* a, float ga, const float* b, float gb, const float* c, float gc, int32_t n) noexcept
{
    static_assert (A || B || C, "a side hears at least one voice");
    for (int32_t i = 0; i < n; ++i)
    {
        float s = 0.0f;
        if constexpr (A)
            s = a[i] * ga;
        if constexpr (A && B)
            s = s + b[i] * gb;
        else if constexpr (B)
            s = b[i] * gb;
        if constexpr ((A || B) && C)
            s = s + c[i] * gc;
        else if constexpr (C)
            s = c[i] * gc;
        out[i] = s;
    }
}

// a * ga + b * gb (+ c * gc where c is given), with a voice whose gain is 0
// left out entirely, so that a voice alone on a side reaches it bit for bit
// (sign of zero included); with every gain 0, a * 0.
void mixSide (float* out, const float* a, float ga, const float* b, float gb, const float* c, float gc, int32_t n) noexcept
{
    if (c == nullptr || gc == 0.0f)
    {
        if (gb == 0.0f)
            mixSide<true, false, false> (out, a, ga, b, gb, c, gc, n);
        else if (ga == 0.0f)
            mixSide<false, true, false> (out, a, ga, b, gb, c, gc, n);
        else
            mixSide<true, true, false> (out, a, ga, b, gb, c, gc, n);
    }
    else if (ga == 0.0f && gb == 0.0f)
        mixSide<false, false, true> (out, a, ga, b, gb, c, gc, n);
    else if (gb == 0.0f)
        mixSide<true, false, true> (out, a, ga, b, gb, c, gc, n);
    else if (ga == 0.0f)
        mixSide<false, true, true> (out, a, ga, b, gb, c, gc, n);
    else
        mixSide<true, true, true> (out, a, ga, b, gb, c, gc, n);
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
        const float* second = nullptr;
        if (trio)
        {
            std::copy (dry, dry + m, wet[1]);
            doubles[1].process (wet[1], m);
            second = wet[1];
        }
        mixSide (left + done, dry, dryPan.left, wet[0], g1l, second, g2l, m);
        mixSide (right + done, dry, dryPan.right, wet[0], g1r, second, g2r, m);
        done += m;
    }
}
