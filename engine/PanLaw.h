#pragma once

// Constant-power panning: a position from -1 (left) through 0 (centre) to +1
// (right) gives the left and right gains cos and sin of a quarter turn
// across the field, so the power is the same everywhere and the centre is
// -3 dB each side. The ends are exact (1 and 0), so a voice panned hard to
// one side reaches that side unchanged and the other not at all.

#include <cmath>

struct PanGains
{
    float left, right;
};

inline PanGains panGains (float position) noexcept
{
    if (! (position > -1.0f))
        return { 1.0f, 0.0f };
    if (position >= 1.0f)
        return { 0.0f, 1.0f };
    // The centre the same both sides, whatever cos and sin round to.
    if (position == 0.0f)
        return { (float) std::sqrt (0.5), (float) std::sqrt (0.5) };
    const double angle = ((double) position + 1.0) * (std::acos (-1.0) / 4.0);
    return { (float) std::cos (angle), (float) std::sin (angle) };
}
