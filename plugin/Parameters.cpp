#include "Parameters.h"

juce::String parameterValueText (int index, float value, int maximumLength)
{
    const auto text = juce::String (ParameterModel::valueText (index, value));

    if (maximumLength > 0 && text.length() > maximumLength)
        return text.substring (0, maximumLength);

    return text;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (juce::AudioProcessorParameter::Listener* listener)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < ParameterLabel::count; ++i)
    {
        const juce::String id = ParameterLabel::get (i);
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel ("")
                              .withCategory (juce::AudioProcessorParameter::genericParameter)
                              .withAutomatable (true)
                              .withMeta (false)
                              .withInverted (false)
                              .withStringFromValueFunction ([i] (float v, int maximumLength) { return parameterValueText (i, v, maximumLength); });

        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                      juce::NormalisableRange<float> (0.0f, 1.0f, ParameterModel::gridStep, 1.0f, false),
                                                                      ParameterModel::defaults[i], attributes);
        if (listener != nullptr)
            parameter->addListener (listener);

        layout.add (std::move (parameter));
    }

    return layout;
}
