/*
 * Converts each parameter between its normalised 0..1 value, its units (milliseconds, cents,
 * decibels, a mode number or a named choice) and text. snap quantises a normalised value to the
 * parameter grid. The single-parameter mappings turn a value into what the engine uses. unitsOf
 * and valueOfUnits convert in either direction, and shortestUnits builds on them to find short
 * units that map back exactly. valueText writes text; valueOfText is the lenient reader and
 * parseText the strict one. Both readers try a unit name through nameOf before a number through
 * leadingNumber.
 */
#include "ParameterModel.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace ParameterModel
{
namespace
{
// Just under the four voicings' width, so that a value of 1 is still Mode 4.
constexpr double modeScale = 3.999;
constexpr double timingSpanMs = unitsMax[timing] - unitsMin[timing];
constexpr double pitchCentsMax = unitsMax[pitch];
// Pitch cents to the drift depth factor.
constexpr double centsToDriftScale = 0.1;
// Indexed by parameter and appended by valueText after the whole number; the named parameters and
// Double return their own text before reaching it.
constexpr const char* unitSuffixes[stereoCount] = { "", " ms", " cent", "", "", " %", " dB" };
constexpr double doubleSpanDb = unitsMax[doubleLevel] - unitsMin[doubleLevel];

// A parameter whose units have names: Phase's, Voices'.
const char* const* namesOf (int index) { return index == phase ? phaseTexts : (index == voices ? voicesTexts : nullptr); }

// Space or any ASCII control from tab to carriage return.
bool isBlank (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Case-insensitive prefix match that folds only the text with 0x20, so word must already be lower
// case; false if the text ends first.
bool sameLetters (const std::string& text, size_t at, const char* word)
{
    for (size_t i = 0; word[i] != 0; ++i)
        if (at + i >= text.size() || (text[at + i] | 0x20) != word[i])
            return false;
    return true;
}
} // namespace

// Searches only the first `within` ids, capped at stereoCount; the first match wins, and -1 means
// none.
int indexOf (const std::string& id, int within)
{
    for (int i = 0; i < within && i < stereoCount; ++i)
        if (id == ids[i])
            return i;
    return -1;
}

// A NaN input fails every comparison and comes back as NaN.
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

// Truncates toward zero, maps NaN to 0 and saturates at the int32 limits.
int32_t modeOf (float value)
{
    const double m = std::trunc ((double) value * modeScale + unitsMin[mode]);
    if (std::isnan (m))
        return 0;
    return m >= (double) INT_MAX ? INT_MAX : (m <= (double) INT_MIN ? INT_MIN : (int32_t) m);
}

// The centre is added and taken away again in 64 bits, as the engine has
// always done: it decides the last bit of some added delays.
float timingMsOf (float value) { return (float) ((((double) value * timingSpanMs) + driftCentreMs) - driftCentreMs); }

// A full value of 1 gives a tenth of Pitch's largest cent count.
float driftScaleOf (float value) { return (float) (((double) value * pitchCentsMax) * centsToDriftScale); }

// NaN counts as inverted here, while trioOf below treats NaN as off.
bool invertOf (float value) { return ! (value < 0.5f); }

bool trioOf (float value) { return value >= 0.5f; }

// NaN passes through unclamped.
float widthOf (float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Zero, negative and NaN values all mean off (-inf); values above 1 count as 1.
double doubleDbOf (float value)
{
    if (! (value > 0.0f))
        return -HUGE_VAL;
    const double db = unitsMin[doubleLevel] + (double) (value > 1.0f ? 1.0f : value) * doubleSpanDb;
    // To the tenth, and never -0; the bottom of the range itself is off, so
    // the least that sounds is a tenth above it.
    const double tenths = std::round (db * 10.0) / 10.0 + 0.0;
    return tenths > unitsMin[doubleLevel] ? tenths : unitsMin[doubleLevel] + 0.1;
}

float doubleGainOf (float value)
{
    const double db = doubleDbOf (value);
    // Off gives a gain of exactly 0 rather than pow of -inf.
    return std::isinf (db) ? 0.0f : (float) std::pow (10.0, db / 20.0);
}

// Phase is 1 for any positive units and Voices for units of at least 0.5; NaN units stay NaN.
// Other parameters are clamped to their range, normalised and snapped.
float valueOfUnits (int index, double units)
{
    if (index < 0 || index >= stereoCount)
        return 0.0f;
    if (index == phase)
        return std::isnan (units) ? NAN : (units > 0.0 ? 1.0f : 0.0f);
    if (index == voices)
        return std::isnan (units) ? NAN : (units >= 0.5 ? 1.0f : 0.0f);
    const double lo = unitsMin[index], hi = unitsMax[index];
    const double u = units < lo ? lo : (units > hi ? hi : units);
    return snap ((float) ((u - lo) / (hi - lo)));
}

double unitsOf (int index, float value)
{
    switch (index)
    {
        case mode:
            return modeOf (value);
        case timing:
            // Adds back the centre that timingMsOf took away, so the result is the shown
            // millisecond value.
            return (double) timingMsOf (value) + driftCentreMs;
        case pitch:
            // Divides out the factor that driftScaleOf applied, giving cents.
            return (double) driftScaleOf (value) / centsToDriftScale;
        case phase:
            return invertOf (value) ? 1.0 : 0.0;
        case voices:
            return trioOf (value) ? 1.0 : 0.0;
        case width:
            return (double) widthOf (value) * unitsMax[width];
        case doubleLevel:
        {
            // Off is the bottom of the range.
            const double db = doubleDbOf (value);
            return std::isinf (db) ? unitsMin[doubleLevel] : db;
        }
        default:
            return 0.0;
    }
}

double shortestUnits (int index, float value)
{
    const double exact = unitsOf (index, value);
    const float target = snap (value);
    for (double scale = 1; scale <= 1e6; scale *= 10)
    {
        const double rounded = std::round (exact * scale) / scale;
        if (valueOfUnits (index, rounded) == target)
            return rounded;
    }
    return exact;
}

double defaultUnits (int index) { return shortestUnits (index, snap (defaults[index])); }

// Numbers are rounded half up to a whole and suffixed; a NaN shows as 0.
std::string valueText (int index, float value)
{
    if (index < 0 || index >= stereoCount)
        return {};
    if (const auto* names = namesOf (index))
        return names[unitsOf (index, value) > 0.0 ? 1 : 0];
    if (index == doubleLevel)
    {
        const double db = doubleDbOf (value);
        if (std::isinf (db))
            return offText;
        char text[32];
        std::snprintf (text, sizeof text, "%.1f dB", db);
        return text;
    }
    const double units = unitsOf (index, value);
    const double whole = std::floor (units + 0.5);
    return std::to_string (std::isnan (whole) ? 0LL : (long long) whole) + unitSuffixes[index];
}

int stepCount (int index)
{
    if (index < 0 || index >= stereoCount || kinds[index] == Kind::continuous)
        return 0;
    // Stepped parameters have one step per whole unit of their range.
    return (int) (unitsMax[index] - unitsMin[index]);
}

// Truncates toward zero only for stepped parameters; an out-of-range index leaves units as they
// are.
double wholeUnits (int index, double units) { return index >= 0 && index < stereoCount && kinds[index] != Kind::continuous ? std::trunc (units) : units; }

namespace
{
// The name of a named parameter's units at the start of a text, as 0 or 1
// (Double's "off" as 0); -1 for none.
int nameOf (int index, const std::string& text)
{
    // Leading blanks are skipped, and a name only has to begin the text: whatever follows it is
    // ignored.
    size_t at = 0;
    while (at < text.size() && isBlank (text[at]))
        ++at;
    // Double recognises only its off text, read as 0.
    if (index == doubleLevel)
        return sameLetters (text, at, offText) ? 0 : -1;
    const auto* names = namesOf (index);
    for (int k = 0; names != nullptr && k < 2; ++k)
    {
        std::string word = names[k];
        for (auto& c : word)
            c = (char) (c | 0x20);
        if (sameLetters (text, at, word.c_str()))
            return k;
    }
    return -1;
}
} // namespace

float valueOfText (int index, const std::string& text)
{
    // Lenient: Double's off text and unreadable text both give 0.
    if (const int name = nameOf (index, text); name >= 0)
        return index == doubleLevel ? 0.0f : valueOfUnits (index, name);
    double units = 0.0;
    if (! leadingNumber (text, units))
        return 0.0f;
    return valueOfUnits (index, units);
}

bool parseText (int index, const std::string& text, float& value)
{
    if (index < 0 || index >= stereoCount)
        return false;
    if (const int name = nameOf (index, text); name >= 0)
    {
        value = index == doubleLevel ? 0.0f : valueOfUnits (index, name);
        return true;
    }
    double units = 0.0;
    // Strict: infinities are refused, and stepped parameters also refuse fractions and units
    // outside their range.
    if (! leadingNumber (text, units) || ! std::isfinite (units))
        return false;
    if (kinds[index] != Kind::continuous && (units != std::trunc (units) || units < unitsMin[index] || units > unitsMax[index]))
        return false;
    value = valueOfUnits (index, units);
    return true;
}

// Reads blanks, one sign, then "inf" or digits with an optional point. At least one digit is
// required. The sign is applied afterwards, so from_chars only ever starts at a digit or point.
bool leadingNumber (const std::string& text, double& number)
{
    size_t i = 0;
    while (i < text.size() && isBlank (text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (sameLetters (text, i, "inf"))
    {
        number = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    const size_t start = i;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return false;
    const char* first = text.data() + start;
    // Locale-free, unlike strtod: a host may run with a decimal comma.
    const auto [end, error] = std::from_chars (first, text.data() + text.size(), number);
    // An exponent with a minus sign means underflow, read as 0; any other overflow reads as
    // infinity.
    if (error == std::errc::result_out_of_range)
    {
        const auto e = std::string (first, end).find_first_of ("eE");
        number = e != std::string::npos && first[e + 1] == '-' ? 0.0 : HUGE_VAL;
    }
    else if (error != std::errc())
        return false;
    if (negative)
        number = -number;
    return true;
}
} // namespace ParameterModel
