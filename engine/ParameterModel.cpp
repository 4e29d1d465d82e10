#include "ParameterModel.h"

#include <climits>
#include <cmath>

namespace ParameterModel
{
namespace
{
// Just under the four voicings' width, so that a value of 1 is still Mode 4.
constexpr double modeScale = 3.999;
// Pitch cents to the drift depth factor.
constexpr double centsToDriftScale = 0.1;

// Texts show whole units, truncated toward zero. NaN shows as 0.
std::string wholeUnits (double x) { return std::isnan (x) ? "0" : std::to_string ((long long) std::trunc (x)); }
} // namespace

int indexOf (const std::string& id)
{
    for (int i = 0; i < count; ++i)
        if (id == ids[i])
            return i;
    return -1;
}

float snap (float value)
{
    // The framework's ranged parameter over 0..1: clamp, map from 0..1, snap
    // to the interval, clamp, and map back; each step as it writes it.
    constexpr float start = 0.0f, end = 1.0f;
    float v = value < start ? start : (end < value ? end : value);
    v = start + (end - start) * v;
    v = start + gridStep * std::floor ((v - start) / gridStep + 0.5f);
    v = (v <= start || end <= start) ? start : (v >= end ? end : v);
    v = start + gridStep * std::floor ((v - start) / gridStep + 0.5f);
    v = (v <= start || end <= start) ? start : (v >= end ? end : v);
    v = (v - start) / (end - start);
    return v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v);
}

int32_t modeOf (float value)
{
    const double m = std::trunc ((double) value * modeScale + modeMin);
    if (std::isnan (m))
        return 0;
    return m >= (double) INT_MAX ? INT_MAX : (m <= (double) INT_MIN ? INT_MIN : (int32_t) m);
}

float timingMsOf (float value) { return (float) ((((double) value * timingMsMax) + driftCentreMs) - driftCentreMs); }

float driftScaleOf (float value) { return (float) (((double) value * pitchCentsMax) * centsToDriftScale); }

bool invertOf (float value) { return ! (value < 0.5f); }

float valueOfMode (double voicing) { return (float) ((voicing - modeMin) / (modeMax - modeMin)); }
float valueOfTimingMs (double addedMs) { return (float) (addedMs / timingMsMax); }
float valueOfPitchCents (double cents) { return (float) (cents / pitchCentsMax); }
float valueOfPhase (bool inverted) { return inverted ? 1.0f : 0.0f; }

float valueOfUnits (int index, double units)
{
    switch (index)
    {
        case mode:
            return valueOfMode (units);
        case timing:
            return valueOfTimingMs (units);
        case pitch:
            return valueOfPitchCents (units);
        case phase:
            return valueOfPhase (units > 0.0);
        default:
            return 0.0f;
    }
}

double unitsOf (int index, float value)
{
    switch (index)
    {
        case mode:
            return modeOf (value);
        case timing:
            return timingMsOf (value);
        case pitch:
            return (double) value * pitchCentsMax;
        case phase:
            return invertOf (value) ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

std::string valueText (int index, float value)
{
    const double v = (double) value;
    switch (index)
    {
        case mode:
            return wholeUnits (v * modeScale + modeMin);
        case timing:
            return wholeUnits (v * timingMsMax + driftCentreMs) + " ms";
        case pitch:
            return wholeUnits (v * pitchCentsMax) + " cent";
        case phase:
            return phaseTexts[value == 1.0f ? 1 : 0];
        default:
            return {};
    }
}
} // namespace ParameterModel
