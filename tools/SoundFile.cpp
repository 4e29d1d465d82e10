/*
 * Holds the table of output formats and what goes with it: finding a format by extension, listing
 * the extensions, checking and explaining bit depths, and formatting numbers for messages. The
 * table gives each extension a libsndfile major format, a default depth, with 0 for none, and
 * whether 32-bit float is allowed. It also holds one process-wide mutex for standard error.
 */
#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soundfile
{
namespace
{
// Ogg and Opus share one major format and take no bit depth; FLAC has no float.
constexpr Format formats[] = {
    { "wav", SF_FORMAT_WAV, 32, true },    { "w64", SF_FORMAT_W64, 32, true }, { "aiff", SF_FORMAT_AIFF, 32, true }, { "caf", SF_FORMAT_CAF, 32, true },
    { "flac", SF_FORMAT_FLAC, 24, false }, { "ogg", SF_FORMAT_OGG, 0, false }, { "opus", SF_FORMAT_OGG, 0, false },
};

} // namespace

std::string lower (std::string s)
{
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return s;
}

// A function-local static: one mutex for the whole process, created on first use.
std::mutex& standardErrorLock()
{
    static std::mutex lock;
    return lock;
}

const Format* formatOf (const std::string& extension)
{
    // "aif" and "AIF" are accepted as "aiff".
    const auto e = lower (extension) == "aif" ? std::string ("aiff") : lower (extension);
    for (const auto& f : formats)
        if (e == f.extension)
            return &f;
    return nullptr;
}

std::string writableExtensions()
{
    std::string s;
    for (const auto& f : formats)
        s += (s.empty() ? "" : ", ") + std::string (f.extension);
    return s;
}

// Zero, the default, suits every format; a format with no depth takes only zero.
bool takesBits (const Format& format, int bits)
{
    if (format.defaultBits == 0)
        return bits == 0;
    return bits == 0 || bits == 16 || bits == 24 || (bits == 32 && format.floatAllowed);
}

std::string depthsOf (const Format& format)
{
    if (format.defaultBits == 0)
        return {};
    return format.floatAllowed ? "16, 24 or 32" : "16 or 24";
}

// For FLAC and 32: ".flac files take 16 or 24 bits, not 32".
std::string bitsMismatch (const Format& format, int bits)
{
    const auto depths = depthsOf (format);
    return "." + std::string (format.extension) + " files take " + (depths.empty() ? "no bit depth" : depths + " bits") + ", not " + human (bits);
}

// Whole numbers below 1e15 get thousands commas: 4294967295 gives "4,294,967,295". Others keep six
// significant digits from "%.6f" without trailing zeros: 1234.56789 gives "1234.56".
std::string human (double value)
{
    if (! std::isfinite (value))
        return value != value ? "NaN" : value > 0 ? "infinity" : "minus infinity";
    if (value == std::floor (value) && std::abs (value) < 1e15)
    {
        auto digits = std::to_string ((long long) std::abs (value));
        // For "1234567", commas go in at 4, then at 1: "1,234,567".
        for (auto i = (long) digits.size() - 3; i > 0; i -= 3)
            digits.insert ((size_t) i, ",");
        return (value < 0 ? "-" : "") + digits;
    }
    char text[64];
    std::snprintf (text, sizeof text, "%.6f", value);
    std::string s (text);
    // Six significant digits, then no trailing zeros.
    const auto firstDigit = s.find_first_not_of ("-0.");
    if (firstDigit != std::string::npos)
    {
        const auto point = s.find ('.');
        auto keep = firstDigit;
        for (int significant = 0; keep < s.size() && significant < 6; ++keep)
            significant += s[keep] != '.';
        // Only digits after the point are cut, so the whole part stays whole: 1234567.5 keeps
        // "1234567.500000" here and loses its zeros below.
        if (keep > point)
            s.resize (std::max (keep, point + 1));
    }
    // "%.6f" always prints a point, so this stops at it; 1e-9 prints "0.000000" and ends as "0".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}
} // namespace soundfile
