#include "PluginProcessor.h"

#include <cmath>

#include "ParameterModel.h"
#include "PluginSettings.h"
#include "StateBlock.h"

VantorixAudioProcessor::VantorixAudioProcessor (EditorMaker makeEditor)
    : juce::AudioProcessor (
          BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true).withOutput ("Output", juce::AudioChannelSet::mono(), true)),
      parameterState (*this, nullptr, StateBlock::rootTag, createParameterLayout (this)), editorMaker (makeEditor)
{
    // The core starts at the defaults; the parameters hold them too.
    PluginSettings::load();
}

VantorixAudioProcessor::~VantorixAudioProcessor() = default;

void VantorixAudioProcessor::prepareToPlay (double sampleRate, int)
{
    core.applyPending();
    core.setRate (sampleRate);
}

void VantorixAudioProcessor::reset() { core.requestReset(); }

void VantorixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 1)
    {
        core.applyPending();
        return;
    }
    core.process (buffer.getWritePointer (0), buffer.getNumSamples());
}

bool VantorixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 1 && layouts.getMainOutputChannels() == 1;
}

void VantorixAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || parameterIndex >= ParameterLabel::count)
        return;

    auto* parameter = getParameters()[parameterIndex];
    if (std::isnan (newValue))
    {
        // A host's NaN is no value: the parameter ignored it and kept the one
        // it had. This listener, registered first, hears last; it tells the
        // others (the editor's knobs, the state tree) the value that stands,
        // so that none of them keeps a NaN or keeps trying to settle one.
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        return;
    }

    // A host's automation arrives as it was sent; the engine runs what the
    // parameter holds, on the grid, as it does after a reload.
    core.stage (parameterIndex, newValue);
}

std::array<float, ParameterModel::count> VantorixAudioProcessor::parameterValues() const
{
    std::array<float, ParameterModel::count> values {};
    for (int i = 0; i < ParameterModel::count; ++i)
        values[(size_t) i] = getParameters()[i]->getValue();
    return values;
}

void VantorixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto values = parameterValues();
    const std::lock_guard<std::mutex> lock (stateLock);
    const auto block = state.save (values.data());
    destData.replaceAll (block.data(), block.size());
}

void VantorixAudioProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

std::string VantorixAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // The block comes from the host's project and may hold anything: the
    // core's bounded reader takes it or says why not.
    std::string why = "it is empty";
    auto values = parameterValues();
    bool taken = false;
    if (data != nullptr && sizeInBytes > 0)
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        taken = state.load (data, (size_t) sizeInBytes, values.data(), &why);
    }
    if (taken)
    {
        why.clear();
        // Only a value that changes tells the host and the engine.
        for (int i = 0; i < ParameterModel::count; ++i)
            if (auto* parameter = getParameters()[i]; parameter->getValue() != values[(size_t) i])
                parameter->setValueNotifyingHost (values[(size_t) i]);
    }

    // Whatever the block held, the signal state starts afresh; the audio
    // thread carries the reset out at the start of its next block.
    reset();
    return why;
}
