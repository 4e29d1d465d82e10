// One gain parameter on one mono bus: the least a framework-made plug-in
// does.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class Gain final : public juce::AudioProcessor
{
public:
    // Declares exactly one mono input bus and one mono output bus, so a block holds a single
    // channel.
    Gain() : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::mono()).withOutput ("Out", juce::AudioChannelSet::mono()))
    {
        // The range is 0 to 2 with a default of 1, so a fresh instance passes its input through
        // unchanged. The AudioProcessor owns the parameter object; the `gain` member only points
        // to it.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 2.0f, 1.0f));
    }

    // Reads the parameter once per block and scales every sample in place. A change therefore
    // takes effect only at the next block, with no smoothing within one.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (gain->get()); }

    const juce::String getName() const override { return "Bench Gain"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // No state is written or read, so the processor itself carries no gain value across a save and
    // reload.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioParameterFloat* gain;
};
} // namespace

// The factory that JUCE's plug-in wrappers call for each new instance; the caller owns the
// returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Gain(); }
