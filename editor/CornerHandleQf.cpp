/*
 * Draws the resize grip in the editor's bottom right corner as a filled triangle, more opaque
 * while the mouse is over it; the editor hears its mouse events and does the resizing itself.
 */
#include "CornerHandleQf.h"

#include <cmath>

CornerHandleQf::CornerHandleQf() { setSize (30, 30); }

void CornerHandleQf::mouseMove (const juce::MouseEvent&) { repaint(); }

void CornerHandleQf::mouseEnter (const juce::MouseEvent&)
{
    highlighted = true;
    repaint();
}

void CornerHandleQf::mouseExit (const juce::MouseEvent&)
{
    highlighted = false;
    repaint();
}

void CornerHandleQf::resized() { repaint(); }

void CornerHandleQf::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    auto colour = gripColour;

    if (highlighted)
    {
        // Half as opaque again while hovered, rounded and capped at 255: an alpha of 128 becomes
        // 192, and 200 gives 300, held at 255.
        const float alpha = std::nearbyint ((float) gripColour.getAlpha() * 1.5f); // ties to even
        colour = gripColour.withAlpha ((juce::uint8) std::min (255.0f, alpha));
    }

    // The right angle sits at the bottom right, with the slope running from the bottom left to the
    // top right.
    juce::Path triangle;
    triangle.startNewSubPath (0.0f, h);
    triangle.lineTo (w, 0.0f);
    triangle.lineTo (w, h);
    triangle.closeSubPath();

    g.setColour (colour);
    g.fillPath (triangle);
}
