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
} // namespace Lv2Ports
