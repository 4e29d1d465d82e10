#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterModel.h"

// The host- and editor-facing text of parameter `index` at value v (0..1).
// maximumLength > 0 cuts the text to that many characters.
juce::String parameterValueText (int index, float v, int maximumLength);

// Builds the first `count` of the model's parameters in index order (Vantor's
// four, or Vantor Stereo's seven), registering `listener` on each before
// anything else can listen to them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (juce::AudioProcessorParameter::Listener* listener, int count);
