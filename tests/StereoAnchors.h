#pragma once

// What Vantor Stereo's outputs are held to, in any binding: the right of the
// Pair at its defaults is a Vantor double, the one an instance with some
// seed plays.

#include <cstdint>
#include <vector>

#include "PluginCore.h"

namespace anchors
{
// Vantor's double of `x` with a seed, run in the host's blocks.
inline std::vector<float> vantorDouble (const std::vector<float>& x, uint32_t seed, double rate, int32_t block)
{
    PluginCore core;
    core.seedRandom (seed);
    core.activate (rate);
    auto y = x;
    for (size_t at = 0; at < y.size(); at += (size_t) block)
        core.process (y.data() + at, (int32_t) std::min<size_t> ((size_t) block, y.size() - at));
    return y;
}

// The seed among the first few hundred whose double is `right`, 0 for none:
// instances draw their seeds in turn, so the one a binding's instance drew
// is among the first.
inline uint32_t vantorSeedOf (const std::vector<float>& x, const std::vector<float>& right, double rate, int32_t block)
{
    for (uint32_t seed = 1; seed < 256; ++seed)
        if (vantorDouble (x, seed, rate, block) == right)
            return seed;
    return 0;
}
} // namespace anchors
