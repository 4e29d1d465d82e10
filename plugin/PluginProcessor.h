#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "Parameters.h"
#include "PluginCore.h"

class VantorixAudioProcessor : public juce::AudioProcessor, public juce::AudioProcessorParameter::Listener
{
public:
    VantorixAudioProcessor();
    ~VantorixAudioProcessor() override;

    const juce::String getName() const override { return "Vantor"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The double sounds on after the input stops; hosts that pause a silent
    // plug-in go by this.
    double getTailLengthSeconds() const override { return Controller::tailMs / 1000.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    void reset() override;

    // Defined with the editor, which knows the processor; this class knows
    // no editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Restores a state block as setStateInformation does; says why a block
    // was not taken, empty when it was.
    std::string restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Runs on whichever thread changed the parameter. The engine side is
    // staged (see applyPendingChanges); the text side goes to the subscriber.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Carries staged parameter values and a requested reset into the engine,
    // where no block can run.
    void applyPendingChanges() noexcept { core.applyPending(); }

    // What an editor hears of value-text changes: the index of a parameter
    // whose text may have changed. Called only on the thread that subscribed.
    struct ValueTextListener
    {
        virtual ~ValueTextListener() = default;
        virtual void valueTextChanged (int parameterIndex) = 0;
    };

    // Message thread, as an editor opens and closes. The handler compares
    // thread ids against the one recorded instead of asking the framework,
    // whose check takes a lock (not allowed on the audio thread). Changes on
    // any other thread only set a bit, which the subscriber collects with
    // takePendingValueTexts on its own timer.
    void subscribeValueTexts (ValueTextListener* listener) noexcept
    {
        valueTextListener = listener;
        listenerThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    }
    void unsubscribeValueTexts (ValueTextListener* listener) noexcept
    {
        if (valueTextListener == listener)
            valueTextListener = nullptr;
    }

    // Bits of parameter indices whose text changed on another thread.
    uint32_t takePendingValueTexts() noexcept { return pendingTexts.exchange (0, std::memory_order_acquire); }

    const Controller& getController() const noexcept { return core.engine(); }
    // Chooses the drift's random numbers (see Controller::seedRandom); before
    // the first block, never while the audio thread runs.
    void seedDrift (uint32_t seed) noexcept { core.seedRandom (seed); }

    juce::AudioProcessorValueTreeState parameterState;

private:
    void notifyValueText (int parameterIndex);
    void completeStateTree (juce::ValueTree& tree) const;

    PluginCore core;
    std::atomic<uint32_t> pendingTexts { 0 };
    std::atomic<juce::Thread::ThreadID> listenerThread { nullptr };
    // Read and written only on listenerThread.
    ValueTextListener* valueTextListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorixAudioProcessor)
};
