#pragma once

// Where everything in the editor sits, in the base space it is laid out in;
// the window shows it scaled to its width. The editor, the artwork generator
// and the tests read it here. Plain C++.

#include "ParameterModel.h"

namespace EditorLayout
{
constexpr int baseWidth = 620, baseHeight = 360;
// The base's width to its height in single precision, as the sizing rules
// use it, and in double, as the painting and the size reset use it.
constexpr float aspect = 1.7222222f;
constexpr double aspectExact = (double) baseWidth / baseHeight;
static_assert (aspect == (float) aspectExact, "one aspect in two precisions");

struct Box
{
    int x, y, width, height;
};

// Each knob with the label under it that shows the value it sets.
struct Knob
{
    int parameter;
    Box knob, label;
};
constexpr Knob knobs[] = {
    { ParameterModel::mode, { 100, 122, 60, 70 }, { 75, 202, 110, 26 } },
    { ParameterModel::timing, { 210, 122, 60, 70 }, { 185, 202, 110, 26 } },
    { ParameterModel::pitch, { 320, 122, 60, 70 }, { 295, 202, 110, 26 } },
};

// The knob of a parameter that has one.
constexpr Knob knobOf (int parameter)
{
    for (const auto& k : knobs)
        if (k.parameter == parameter)
            return k;
    return knobs[0];
}

// The switch and the parameter it sets.
constexpr int switchParameter = ParameterModel::phase;
constexpr Box switchBox { 430, 144, 80, 28 };

// The version text, right-aligned in a strip along the top.
constexpr int versionStripHeight = 24, versionTextHeight = 16, versionWidth = 190, versionRightMargin = 10;
// The link to the product page: the top strip right of this, up to this depth.
constexpr int linkLeft = 580, linkBottom = 20;
// The resize handle in the bottom right corner, never smaller than this.
constexpr int cornerSize = 34;
} // namespace EditorLayout
