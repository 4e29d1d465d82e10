#pragma once

// Where everything in an editor sits, in the base space it is laid out in;
// the window shows it scaled to its width. Each plug-in has a face: its
// controls, its title and the size of its base space. The editor, the
// artwork generator and the tests read it here. Plain C++.

#include <initializer_list>
#include <iterator>
#include <string_view>

#include "ParameterModel.h"
#include "Product.h"

namespace EditorLayout
{
// The window's own reference size, which its sizing rules are written in
// whichever face it shows: the least default width, and the aspect.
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

// A two-way switch, its caption and the texts on it.
struct Switch
{
    int parameter;
    Box box;
    const char* caption;
    const char* offText;
    const char* onText;
};

struct Face
{
    // The plug-in, which names its settings folder too.
    const char* plugin;
    // The title the artwork spells in capitals, and the picture it makes
    // (a file among the editor's resources).
    const char* title;
    const char* artwork;
    // The base space, at the window's aspect.
    int width, height;
    int parameterCount;
    const Knob* knobs;
    int knobCount;
    const Switch* switches;
    int switchCount;
    // The panel the controls stand on.
    Box panel;
    // The link to the product page: the top strip right of this.
    int linkLeft;

    // A face's range is its knobs.
    const Knob* begin() const { return knobs; }
    const Knob* end() const { return knobs + knobCount; }
    // The knob or the switch of a parameter, or null.
    constexpr const Knob* knobOf (int parameter) const
    {
        for (int k = 0; k < knobCount; ++k)
            if (knobs[k].parameter == parameter)
                return &knobs[k];
        return nullptr;
    }
    constexpr const Switch* switchOf (int parameter) const
    {
        for (int k = 0; k < switchCount; ++k)
            if (switches[k].parameter == parameter)
                return &switches[k];
        return nullptr;
    }
};

// A control's caption spans these depths below the top of its row (a knob's
// top), and a switch's box stands this far below that top.
constexpr int captionTop = 67, captionBottom = 77, switchDrop = 22;

constexpr Knob vantorKnobs[] = {
    { ParameterModel::mode, { 100, 122, 60, 70 }, { 75, 202, 110, 26 } },
    { ParameterModel::timing, { 210, 122, 60, 70 }, { 185, 202, 110, 26 } },
    { ParameterModel::pitch, { 320, 122, 60, 70 }, { 295, 202, 110, 26 } },
};
constexpr Switch vantorSwitches[] = {
    { ParameterModel::phase, { 430, 144, 80, 28 }, "PHASE INVERT", "Off", "On" },
};
constexpr Face vantor { Product::name,        "VANTOR",
                        "background.png",     baseWidth,
                        baseHeight,           ParameterModel::count,
                        vantorKnobs,          (int) std::size (vantorKnobs),
                        vantorSwitches,       (int) std::size (vantorSwitches),
                        { 20, 78, 580, 172 }, 580 };

// Vantor Stereo: Vantor's row as it stands, and under it the stereo row
// (Voices, Width, Double), in a base space a fifth larger at the same aspect.
constexpr Knob stereoKnobs[] = {
    { ParameterModel::mode, { 162, 100, 60, 70 }, { 137, 180, 110, 26 } },        { ParameterModel::timing, { 272, 100, 60, 70 }, { 247, 180, 110, 26 } },
    { ParameterModel::pitch, { 382, 100, 60, 70 }, { 357, 180, 110, 26 } },       { ParameterModel::width, { 327, 232, 60, 70 }, { 302, 312, 110, 26 } },
    { ParameterModel::doubleLevel, { 437, 232, 60, 70 }, { 412, 312, 110, 26 } },
};
constexpr Switch stereoSwitches[] = {
    { ParameterModel::phase, { 492, 122, 80, 28 }, "PHASE INVERT", "Off", "On" },
    { ParameterModel::voices, { 207, 254, 80, 28 }, "VOICES", ParameterModel::voicesTexts[0], ParameterModel::voicesTexts[1] },
};
constexpr Face stereo { Product::Stereo::name,
                        "VANTOR STEREO",
                        "background-stereo.png",
                        744,
                        432,
                        ParameterModel::stereoCount,
                        stereoKnobs,
                        (int) std::size (stereoKnobs),
                        stereoSwitches,
                        (int) std::size (stereoSwitches),
                        { 20, 78, 704, 282 },
                        704 };
static_assert (stereo.width * baseHeight == stereo.height * baseWidth, "every face at the window's aspect");

// The face of the plug-in of this name, or null.
inline const Face* faceOf (const char* plugin)
{
    for (const auto* face : { &vantor, &stereo })
        if (std::string_view (face->plugin) == plugin)
            return face;
    return nullptr;
}

// The version text, right-aligned in a strip along the top.
constexpr int versionStripHeight = 24, versionTextHeight = 16, versionWidth = 190, versionRightMargin = 10;
// The link's depth below the top.
constexpr int linkBottom = 20;
// The resize handle in the bottom right corner, never smaller than this.
constexpr int cornerSize = 34;
// The maker's mark: its centre this far above the bottom, this far from the
// left.
constexpr int logoX = 40, logoRise = 38;
} // namespace EditorLayout
