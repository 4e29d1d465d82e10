/*
 * Gives the editor its look. It has typefaces parsed once from the embedded font data, and colours
 * for framework sliders and for the flat switches. It also draws a rounded background for any
 * framework button under this look.
 */
#include "CustomLookAndFeel.h"

#include <BinaryData.h>

#include "FlatToggleButton.h"

juce::Typeface::Ptr EmbeddedFonts::regular()
{
    // A function-local static is parsed on the first call, thread-safely under C++11 rules, and
    // the same typeface is shared by every later caller.
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf, (size_t) BinaryData::OpenSansRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr EmbeddedFonts::semiBold()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansSemiBold_ttf, (size_t) BinaryData::OpenSansSemiBold_ttfSize);
    return face;
}

CustomLookAndFeel::CustomLookAndFeel()
{
    // The three slider colours are the look's for any framework slider; this
    // editor's knobs draw themselves and use none of them.
    setColour (juce::Slider::trackColourId, juce::Colour (ColourTrackHighlight));
    setColour (juce::Slider::backgroundColourId, juce::Colour (ColourTrackBackground));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xB2000000));
    // The flat switches take the button colour at two opacities, more opaque when on than when
    // off.
    setColour (FlatToggleButton::onFillColourId, juce::Colour (ColourButton).withAlpha ((juce::uint8) 0xB2));
    setColour (FlatToggleButton::offFillColourId, juce::Colour (ColourButton).withAlpha ((juce::uint8) 0x8C));
    setColour (FlatToggleButton::textColourId, juce::Colour (ColourNearWhite));

    // Any font left at the default sans-serif face is drawn in the semi-bold typeface.
    setDefaultSansSerifTypeface (EmbeddedFonts::semiBold());
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // Keyboard focus makes the fill more saturated, and its absence less so; a disabled button is
    // drawn at half its opacity.
    auto colour =
        backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressing moves the colour further towards its contrast than hovering does.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (colour);
    // Inset by half a pixel so the rounded fill's edge stays inside the button's bounds.
    g.fillRoundedRectangle (button.getLocalBounds().toFloat().reduced (0.5f, 0.5f), 2.0f);
}
