#pragma once

// The renderer's command line, read into what it asks for.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SoundFile.h"

namespace render
{
struct Options
{
    std::vector<std::string> inputs;
    std::string out, outDir, format, stateIn, stateOut, driftLog;
    std::vector<std::pair<int, float>> values; // parameter index, 0..1, applied in order
    std::optional<uint32_t> seed;
    soundfile::Rounding rounding = soundfile::Rounding::dither;
    bool pair = false, stereo = false, mix = false, quiet = false;
    int block = 512, channel = 0, bits = 0, jobs = 0;
};

// Throws Failure: code 2 for a wrong invocation, 0 with the text for --help
// and --version.
Options parse (const std::vector<std::string>& args);
} // namespace render
