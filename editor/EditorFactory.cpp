// The processor's editor, made here: the editor knows the processor, the
// processor knows no editor.

#include "PluginEditor.h"

juce::AudioProcessorEditor* VantorixAudioProcessor::createEditor() { return new VantorixAudioProcessorEditor (*this); }
