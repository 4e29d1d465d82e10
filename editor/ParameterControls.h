#pragma once

// A knob or a switch kept in step with one parameter of an EditorParameters:
// the control shows what the parameter holds, and the user's moves become
// edits inside gestures. The knob turns on the parameter's 0-to-1 grid,
// snapping as the host's parameter does, returns to the default on a double
// click and shows the parameter's texts.

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorParameters.h"

class KnobControl final : private juce::Slider::Listener
{
public:
    KnobControl (juce::Slider&, EditorParameters&, int index);
    ~KnobControl() override;
    // Shows the value the parameter holds now.
    void update();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    EditorParameters& parameters;
    const int index;
    bool updating = false;
};

class SwitchControl final : private juce::Button::Listener
{
public:
    SwitchControl (juce::Button&, EditorParameters&, int index);
    ~SwitchControl() override;
    void update();

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    EditorParameters& parameters;
    const int index;
    bool updating = false;
};
