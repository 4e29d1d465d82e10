#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>

#include "Parameters.h"
#include "PluginCore.h"
#include "Product.h"
#include "StateBlock.h"
#include "StereoCore.h"

// Each plug-in as the framework's processor runs it: its name, its output,
// its state block.
template <typename Core>
struct FrameworkPlugin;
template <>
struct FrameworkPlugin<PluginCore>
{
    static constexpr const char* name = Product::name;
    static constexpr int outputs = 1;
    static constexpr const StateBlock::Format& state = StateBlock::vantor;
};
template <>
struct FrameworkPlugin<StereoCore>
{
    static constexpr const char* name = Product::Stereo::name;
    static constexpr int outputs = 2;
    static constexpr const StateBlock::Format& state = StateBlock::stereo;
};

// A plug-in's instance as the framework's wrappers (the Standalone, the
// macOS AU) host it: the framework's parameters over the core every binding
// runs, and the state block through the core's document.
template <typename Core>
class FrameworkProcessor : public juce::AudioProcessor, public juce::AudioProcessorParameter::Listener
{
public:
    using Plugin = FrameworkPlugin<Core>;
    static constexpr int parameterCount = Core::parameterCount;

    // What makes the processor's editor: given by the layer above, which
    // knows the editor; the processor knows none. Without one there is no
    // editor.
    using EditorMaker = juce::AudioProcessorEditor* (*) (FrameworkProcessor&);
    explicit FrameworkProcessor (EditorMaker makeEditor = nullptr);
    ~FrameworkProcessor() override;

    const juce::String getName() const override { return Plugin::name; }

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

    juce::AudioProcessorEditor* createEditor() override { return editorMaker != nullptr ? editorMaker (*this) : nullptr; }
    bool hasEditor() const override { return editorMaker != nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return Product::programName; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Restores a state block as setStateInformation does; says why a block
    // was not taken, empty when it was.
    std::string restoreState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Runs on whichever thread changed the parameter: the value is staged
    // for the engine (see applyPendingChanges).
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Carries staged parameter values and a requested reset into the engine,
    // where no block can run.
    void applyPendingChanges() noexcept { core.applyPending(); }

    const auto& getController() const noexcept { return core.engine(); }
    // Chooses the drift's random numbers (see Controller::seedRandom); before
    // the first block, never while the audio thread runs.
    void seedDrift (uint32_t seed) noexcept { core.seedRandom (seed); }

    juce::AudioProcessorValueTreeState parameterState;

private:
    std::array<float, parameterCount> parameterValues() const;

    const EditorMaker editorMaker;
    Core core;
    // The state block as the host last gave it, for the saves after it.
    std::mutex stateLock;
    StateBlock::Document state { Plugin::state };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameworkProcessor)
};

using VantorixAudioProcessor = FrameworkProcessor<PluginCore>;
using VantorStereoAudioProcessor = FrameworkProcessor<StereoCore>;

extern template class FrameworkProcessor<PluginCore>;
extern template class FrameworkProcessor<StereoCore>;
