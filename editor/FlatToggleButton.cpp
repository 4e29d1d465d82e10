/*
 * A two-state switch drawn as a flat rounded box with its current text in capitals. Its fill and
 * text colours come from the look and are brightened while the mouse is over it. The editor sets
 * the texts, the corner radius and the text height after construction.
 */
#include "FlatToggleButton.h"

#include "CustomLookAndFeel.h"

FlatToggleButton::FlatToggleButton() : juce::ToggleButton ("-")
{
    offText = "Off";
    onText = "On";
}

void FlatToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    juce::ToggleButton::mouseEnter (e);
}

void FlatToggleButton::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    juce::ToggleButton::mouseExit (e);
}

void FlatToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // A release of the right button is swallowed, so it never toggles the switch.
    if (e.mods.isRightButtonDown())
        return;

    juce::ToggleButton::mouseUp (e);
}

void FlatToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Looked up through the component and then its look, so the colours CustomLookAndFeel sets
    // apply here.
    auto fill = findColour (on ? onFillColourId : offFillColourId, false);
    if (hovered)
        fill = fill.brighter (0.15f);

    g.setColour (fill);
    // Inset by one pixel on each side; cornerSize is the rounding radius in pixels.
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, (float) cornerSize);

    auto textColour = findColour (textColourId, false);
    if (hovered)
        textColour = textColour.brighter (0.3f);

    g.setColour (textColour);
    g.setFont (EmbeddedFonts::regularFont ((float) textHeight));
    g.drawText ((on ? onText : offText).toUpperCase(), juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
}
