#pragma once

// The LV2 binding's ports, shared by the plug-in and the description it is
// built with: audio in and out, one control input per parameter (in the
// parameter model's order, its ID as the symbol, its musician's units as the
// values), and the latency the plug-in reports.

#include <cstdint>

#include "ParameterModel.h"
#include "Product.h"

namespace Lv2Ports
{
constexpr const char* uri = Product::lv2Uri;
constexpr const char* uiUri = Product::lv2UiUri;

enum : uint32_t
{
    audioIn = 0,
    audioOut = 1,
    firstControl = 2, // Mode, Timing, Pitch, Phase
    latency = firstControl + ParameterModel::count,
    count
};

// Vantor Stereo, in the same bundle and binary: one input, the stereo pair
// out, its seven controls.
namespace Stereo
{
constexpr const char* uri = Product::Stereo::lv2Uri;
constexpr const char* uiUri = Product::Stereo::lv2UiUri;

enum : uint32_t
{
    audioIn = 0,
    left = 1,
    right = 2,
    firstControl = 3, // Vantor's four, Voices, Width, Double
    latency = firstControl + ParameterModel::stereoCount,
    count
};
} // namespace Stereo
} // namespace Lv2Ports
