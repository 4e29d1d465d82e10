#include "Parameters.h"

#include <atomic>
#include <cmath>

juce::String parameterValueText (int index, float value, int maximumLength)
{
    const auto text = juce::String (ParameterModel::valueText (index, value));

    if (maximumLength > 0 && text.length() > maximumLength)
        return text.substring (0, maximumLength);

    return text;
}

namespace
{
// One of the parameters as hosts and the editor see it: a 0-to-1 value
// on the model's grid, stored and snapped as the framework's ranged float
// stores it, so saved projects read and write the same numbers. What the
// framework's float cannot say is said here: Mode is four steps and Phase a
// switch (hosts show a menu and a toggle; the stored value stays
// continuous, so a saved 0.5 still plays Mode 2), texts come from the model
// both ways, and a NaN from a host is no value at all.
class ModelParameter final : public juce::RangedAudioParameter
{
public:
    ModelParameter (int modelIndex, const juce::AudioProcessorParameterWithIDAttributes& attributes)
        : juce::RangedAudioParameter (juce::ParameterID { ParameterModel::ids[modelIndex], 1 }, ParameterModel::ids[modelIndex], attributes),
          index (modelIndex), value (ParameterModel::defaults[modelIndex])
    {
    }

    float getValue() const override { return convertTo0to1 (value.load (std::memory_order_relaxed)); }

    // Ignoring a NaN keeps the setting the host had before; nothing else can
    // put one into the parameter.
    void setValue (float newValue) override
    {
        if (! std::isnan (newValue))
            value.store (convertFrom0to1 (newValue), std::memory_order_relaxed);
    }

    float getDefaultValue() const override { return convertTo0to1 (ParameterModel::defaults[index]); }

    int getNumSteps() const override { return isDiscrete() ? ParameterModel::stepCount (index) + 1 : juce::RangedAudioParameter::getNumSteps(); }
    bool isDiscrete() const override { return ParameterModel::kinds[index] != ParameterModel::Kind::continuous; }
    bool isBoolean() const override { return ParameterModel::kinds[index] == ParameterModel::Kind::toggle; }

    juce::String getText (float normalised, int maximumLength) const override
    {
        return parameterValueText (index, convertFrom0to1 (normalised), maximumLength);
    }
    float getValueForText (const juce::String& text) const override { return ParameterModel::valueOfText (index, text.toStdString()); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const int index;
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, ParameterModel::gridStep, 1.0f, false };
    std::atomic<float> value;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (juce::AudioProcessorParameter::Listener* listener, int count)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < count; ++i)
    {
        const auto attributes = juce::AudioProcessorParameterWithIDAttributes()
                                    .withLabel ("")
                                    .withCategory (juce::AudioProcessorParameter::genericParameter)
                                    .withAutomatable (true)
                                    .withMeta (false)
                                    .withInverted (false);
        auto parameter = std::make_unique<ModelParameter> (i, attributes);
        if (listener != nullptr)
            parameter->addListener (listener);

        layout.add (std::move (parameter));
    }

    return layout;
}
