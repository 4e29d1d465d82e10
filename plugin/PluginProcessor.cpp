#include "PluginProcessor.h"

#include <cmath>

#include "ParameterModel.h"
#include "PluginSettings.h"
#include "StateBlock.h"

namespace
{
juce::AudioChannelSet outputOf (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); }
} // namespace

template <typename Core>
FrameworkProcessor<Core>::FrameworkProcessor (EditorMaker makeEditor)
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true).withOutput ("Output", outputOf (Plugin::outputs), true)),
      parameterState (*this, nullptr, Plugin::state.rootTag, createParameterLayout (this, parameterCount)), editorMaker (makeEditor)
{
    // The core starts at the defaults; the parameters hold them too.
    PluginSettings::load (Plugin::name);
}

template <typename Core>
FrameworkProcessor<Core>::~FrameworkProcessor() = default;

template <typename Core>
void FrameworkProcessor<Core>::prepareToPlay (double sampleRate, int)
{
    core.applyPending();
    core.setRate (sampleRate);
}

template <typename Core>
void FrameworkProcessor<Core>::reset()
{
    core.requestReset();
}

template <typename Core>
void FrameworkProcessor<Core>::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < Plugin::outputs)
    {
        core.applyPending();
        return;
    }
    // The input is the first channel, which the first output replaces.
    if constexpr (Plugin::outputs == 1)
        core.process (buffer.getWritePointer (0), buffer.getNumSamples());
    else
        core.process (buffer.getReadPointer (0), buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
}

template <typename Core>
bool FrameworkProcessor<Core>::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == 1 && layouts.getMainOutputChannels() == Plugin::outputs;
}

template <typename Core>
void FrameworkProcessor<Core>::parameterValueChanged (int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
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

template <typename Core>
auto FrameworkProcessor<Core>::parameterValues() const -> std::array<float, parameterCount>
{
    std::array<float, parameterCount> values {};
    for (int i = 0; i < parameterCount; ++i)
        values[(size_t) i] = getParameters()[i]->getValue();
    return values;
}

template <typename Core>
void FrameworkProcessor<Core>::getStateInformation (juce::MemoryBlock& destData)
{
    const auto values = parameterValues();
    const std::lock_guard<std::mutex> lock (stateLock);
    const auto block = state.save (values.data());
    destData.replaceAll (block.data(), block.size());
}

template <typename Core>
void FrameworkProcessor<Core>::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

template <typename Core>
std::string FrameworkProcessor<Core>::restoreState (const void* data, int sizeInBytes)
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
        for (int i = 0; i < parameterCount; ++i)
            if (auto* parameter = getParameters()[i]; parameter->getValue() != values[(size_t) i])
                parameter->setValueNotifyingHost (values[(size_t) i]);
    }

    // Whatever the block held, the signal state starts afresh; the audio
    // thread carries the reset out at the start of its next block.
    reset();
    return why;
}

template class FrameworkProcessor<PluginCore>;
template class FrameworkProcessor<StereoCore>;
