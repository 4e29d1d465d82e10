#pragma once

// The editor as a user meets it on the screen, for the tests that drive it
// in a host: where a knob is, whether a part of it is drawn and still, and a
// drag with the mouse.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <functional>

#include "EditorLayout.h"
#include "ScreenGrab.h"

namespace onscreen
{
// A parameter's knob, or its switch, in an editor of the given width whose
// top left corner is at origin.
inline juce::Rectangle<int> knob (int parameter, int editorWidth, juce::Point<int> origin = {}, const EditorLayout::Face& face = EditorLayout::vantor)
{
    const float s = (float) editorWidth / (float) face.width;
    const auto at = [&] (int x, int y) { return origin + juce::Point<int> ((int) ((float) x * s), (int) ((float) y * s)); };
    const auto b = face.knobOf (parameter) != nullptr ? face.knobOf (parameter)->knob : face.switchOf (parameter)->box;
    return { at (b.x, b.y), at (b.x + b.width, b.y + b.height) };
}

inline std::vector<uint32_t> grab (juce::Rectangle<int> a) { return grabScreen (a.getX(), a.getY(), a.getWidth(), a.getHeight()); }

// Drawn (not one flat colour), and unchanged over `wait`.
inline bool drawnAndStill (juce::Rectangle<int> area, const std::function<void()>& wait)
{
    const auto first = grab (area);
    wait();
    const auto second = grab (area);
    return ! first.empty() && first == second && std::adjacent_find (first.begin(), first.end(), std::not_equal_to<>()) != first.end();
}

// The mouse pressed at a point, moved a third of the way and then all of
// `pixels` up (down for a negative count), released.
inline juce::StringArray dragUp (juce::Point<int> from, int pixels = 60)
{
    const juce::String x (from.x);
    return { "xdotool",
             "mousemove",
             x,
             juce::String (from.y),
             "mousedown",
             "1",
             "mousemove",
             x,
             juce::String (from.y - pixels / 3),
             "mousemove",
             x,
             juce::String (from.y - pixels),
             "mouseup",
             "1" };
}
} // namespace onscreen
