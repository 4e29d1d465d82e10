#include "ParameterControls.h"

#include "ParameterModel.h"

namespace
{
// The parameter's own range: 0 to 1 on the grid, converted and snapped in
// single precision as the host's parameter does, so a knob lands on the
// values a host stores.
juce::NormalisableRange<double> gridRange()
{
    juce::NormalisableRange<float> grid (0.0f, 1.0f, ParameterModel::gridStep);
    // Each conversion on its own copy of the grid, with the ends the knob
    // asks for.
    auto over = [grid] (auto convert) {
        return [grid, convert] (double start, double end, double v) mutable {
            grid.start = (float) start;
            grid.end = (float) end;
            return (double) convert (grid, (float) v);
        };
    };
    juce::NormalisableRange<double> range (0.0, 1.0, over ([] (const juce::NormalisableRange<float>& g, float v) { return g.convertFrom0to1 (v); }),
                                           over ([] (const juce::NormalisableRange<float>& g, float v) { return g.convertTo0to1 (v); }),
                                           over ([] (const juce::NormalisableRange<float>& g, float v) { return g.snapToLegalValue (v); }));
    range.interval = grid.interval;
    return range;
}

float clamped (double v) { return juce::jlimit (0.0f, 1.0f, (float) v); }
} // namespace

KnobControl::KnobControl (juce::Slider& s, EditorParameters& p, int i) : slider (s), parameters (p), index (i)
{
    slider.valueFromTextFunction = [i] (const juce::String& text) { return (double) ParameterModel::valueOfText (i, text.toStdString()); };
    slider.textFromValueFunction = [i] (double v) { return juce::String (ParameterModel::valueText (i, (float) v)); };
    slider.setDoubleClickReturnValue (true, ParameterModel::defaults[i]);
    slider.setNormalisableRange (gridRange());
    update();
    slider.valueChanged();
    slider.addListener (this);
}

KnobControl::~KnobControl() { slider.removeListener (this); }

void KnobControl::update()
{
    const juce::ScopedValueSetter<bool> scope (updating, true);
    slider.setValue (parameters.value (index), juce::sendNotificationSync);
}

void KnobControl::sliderValueChanged (juce::Slider*)
{
    // Only a value the parameter does not hold yet is an edit.
    if (! updating && parameters.value (index) != clamped (slider.getValue()))
        parameters.edit (index, (float) slider.getValue());
}

void KnobControl::sliderDragStarted (juce::Slider*) { parameters.beginGesture (index); }
void KnobControl::sliderDragEnded (juce::Slider*) { parameters.endGesture (index); }

SwitchControl::SwitchControl (juce::Button& b, EditorParameters& p, int i) : button (b), parameters (p), index (i)
{
    update();
    button.addListener (this);
}

SwitchControl::~SwitchControl() { button.removeListener (this); }

void SwitchControl::update()
{
    const juce::ScopedValueSetter<bool> scope (updating, true);
    button.setToggleState (parameters.value (index) >= 0.5f, juce::sendNotificationSync);
}

void SwitchControl::buttonClicked (juce::Button*)
{
    if (updating)
        return;
    // A click that changes the value is a whole gesture.
    const float v = button.getToggleState() ? 1.0f : 0.0f;
    if (parameters.value (index) == v)
        return;
    parameters.beginGesture (index);
    parameters.edit (index, v);
    parameters.endGesture (index);
}
