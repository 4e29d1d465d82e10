// Vantor's CLAP binding in a small host of the tests' own: the bundle loaded
// with dlopen, a file processed as vantor-render processes it, value events
// at their samples, the VST3's state block, the parameters as the VST3 shows
// them.

#include <gtest/gtest.h>
#include <sndfile.h>

#include "ClapTestHost.h"
#include "ParameterModel.h"
#include "PluginProcessor.h"
#include "TestSignals.h"
#include "TestWav.h"

namespace
{
juce::MemoryBlock processorState (const std::vector<std::pair<int, float>>& values)
{
    VantorixAudioProcessor p;
    for (const auto& [index, value] : values)
        p.getParameters()[index]->setValueNotifyingHost (value);
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}
} // namespace

// A file through the CLAP in the renderer's blocks is the renderer's double.
using ClapFile = twav::FolderTest;

TEST_F (ClapFile, ProcessesAFileAsTheRendererDoes)
{
    const auto dry = tsig::pluckedPhrase (44100, 3.0);
    const auto rendered = this->rendered (VANTOR_RENDER, dry, 44100.0, { "--mode", "2", "--timing-ms", "22" });
    ASSERT_GT (rendered.getNumSamples(), 0);

    ClapPlugin clap;
    Events settings;
    settings.add (0, ParameterModel::mode, 2);
    settings.add (0, ParameterModel::timing, 22);
    clap.params->flush (clap.plugin, &settings.list, nullptr);
    auto wet = dry;
    Events none;
    for (size_t at = 0; at < wet.size(); at += 512)
        clap.process (wet.data() + at, (uint32_t) std::min<size_t> (512, wet.size() - at), none);
    ASSERT_EQ ((int) wet.size(), rendered.getNumSamples());
    EXPECT_EQ (std::memcmp (wet.data(), rendered.getReadPointer (0), wet.size() * sizeof (float)), 0);
}

// A value event takes effect at its sample: the processor, run in the same
// pieces with the values set between them, gives the same samples.
TEST (ClapBinding, ValueEventsTakeEffectAtTheirSample)
{
    const auto dry = tsig::pluckedPhrase (48000, 1.0);
    struct Change
    {
        uint32_t block, time;
        int index;
        double units;
    };
    // Phase and Mode act on the next sample; Timing and Pitch at the next
    // drift, so they ride along with them.
    const std::vector<Change> changes = {
        { 3, 100, ParameterModel::phase, 0 }, { 3, 100, ParameterModel::timing, 31 }, { 5, 511, ParameterModel::mode, 3 },  { 9, 0, ParameterModel::phase, 1 },
        { 20, 256, ParameterModel::mode, 4 }, { 20, 300, ParameterModel::pitch, 7 },  { 40, 37, ParameterModel::phase, 0 },
    };
    ClapPlugin clap (48000);
    auto wet = dry;
    VantorixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000, 512);
    processor.prepareToPlay (48000, 512);
    auto expected = dry;
    juce::MidiBuffer midi;
    auto run = [&] (float* at, int n) {
        juce::AudioBuffer<float> b (&at, 1, n);
        processor.processBlock (b, midi);
    };
    for (uint32_t block = 0; block * 512 < dry.size(); ++block)
    {
        const uint32_t start = block * 512, n = (uint32_t) std::min<size_t> (512, dry.size() - start);
        Events events;
        uint32_t done = 0;
        for (const auto& c : changes)
            if (c.block == block)
            {
                events.add (c.time, c.index, c.units);
                if (c.time > done)
                    run (expected.data() + start + done, (int) (c.time - done));
                done = std::max (done, c.time);
                processor.getParameters()[c.index]->setValueNotifyingHost (ParameterModel::valueOfUnits (c.index, c.units));
            }
        run (expected.data() + start + done, (int) (n - done));
        clap.process (wet.data() + start, n, events);
    }
    EXPECT_EQ (std::memcmp (wet.data(), expected.data(), wet.size() * sizeof (float)), 0);
    EXPECT_EQ (clap.value (ParameterModel::mode), 4.0);
    EXPECT_EQ (clap.value (ParameterModel::phase), 0.0);
}

// The state is the VST3's block: saved byte for byte as the processor saves
// it, loaded from the processor's, refused with nothing changed when it is
// not a block.
TEST (ClapBinding, StateIsTheVst3sBlock)
{
    ClapPlugin clap;
    Events settings;
    settings.add (0, ParameterModel::mode, 3);
    settings.add (0, ParameterModel::timing, 27.5);
    settings.add (0, ParameterModel::phase, 0);
    clap.params->flush (clap.plugin, &settings.list, nullptr);
    Bytes saved;
    ASSERT_TRUE (clap.state->save (clap.plugin, &saved.out));
    const auto expected = processorState ({ { ParameterModel::mode, ParameterModel::valueOfUnits (ParameterModel::mode, 3) },
                                            { ParameterModel::timing, ParameterModel::valueOfUnits (ParameterModel::timing, 27.5) },
                                            { ParameterModel::phase, 0.0f } });
    EXPECT_EQ (std::string (saved.data.begin(), saved.data.end()), std::string ((const char*) expected.getData(), expected.getSize()));

    ClapPlugin other;
    Bytes fromProcessor;
    const auto block = processorState ({ { ParameterModel::pitch, 0.25f } });
    fromProcessor.data.assign ((const char*) block.getData(), (const char*) block.getData() + block.getSize());
    ASSERT_TRUE (other.state->load (other.plugin, &fromProcessor.in));
    EXPECT_EQ (other.value (ParameterModel::pitch), ParameterModel::unitsOf (ParameterModel::pitch, 0.25f));
    EXPECT_EQ (other.host.rescans, 1);

    Bytes garbage;
    garbage.data = { 'n', 'o', 't', ' ', 'a', ' ', 'b', 'l', 'o', 'c', 'k' };
    EXPECT_FALSE (other.state->load (other.plugin, &garbage.in));
    EXPECT_EQ (other.value (ParameterModel::pitch), ParameterModel::unitsOf (ParameterModel::pitch, 0.25f));
    EXPECT_EQ (other.host.rescans, 1);
}

// What a host shows: names, ranges and steps, texts as the VST3 gives them,
// one mono port each way, no latency.
TEST (ClapBinding, ParametersAndPortsAsAHostSeesThem)
{
    ClapPlugin clap;
    VantorixAudioProcessor processor;
    ASSERT_EQ (clap.params->count (clap.plugin), (uint32_t) ParameterModel::count);
    for (int i = 0; i < ParameterModel::count; ++i)
    {
        SCOPED_TRACE (ParameterModel::ids[i]);
        clap_param_info_t info {};
        ASSERT_TRUE (clap.params->get_info (clap.plugin, (uint32_t) i, &info));
        auto* vst3 = processor.getParameters()[i];
        EXPECT_EQ (juce::String (info.name), vst3->getName (100));
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, vst3->isDiscrete());
        EXPECT_TRUE ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0);
        EXPECT_EQ (info.default_value, clap.value (i));
        // The texts across the range, each the one the VST3 shows.
        for (int step = 0; step <= 8; ++step)
        {
            const double units = info.min_value + (info.max_value - info.min_value) * step / 8.0;
            const float value = ParameterModel::valueOfUnits (i, units);
            char text[64];
            ASSERT_TRUE (clap.params->value_to_text (clap.plugin, (clap_id) i, units, text, sizeof text));
            EXPECT_EQ (juce::String (text), vst3->getText (value, 100));
            double back = 0;
            ASSERT_TRUE (clap.params->text_to_value (clap.plugin, (clap_id) i, text, &back));
            EXPECT_EQ (ParameterModel::valueOfUnits (i, back), vst3->getValueForText (text)) << text;
        }
    }
    clap_param_info_t beyond {};
    EXPECT_FALSE (clap.params->get_info (clap.plugin, ParameterModel::count, &beyond));

    const auto* ports = static_cast<const clap_plugin_audio_ports_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_AUDIO_PORTS));
    for (const bool input : { true, false })
    {
        ASSERT_EQ (ports->count (clap.plugin, input), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (clap.plugin, 0, input, &info));
        EXPECT_EQ (info.channel_count, 1u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_MONO);
    }
    const auto* latency = static_cast<const clap_plugin_latency_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_LATENCY));
    EXPECT_EQ (latency->get (clap.plugin), 0u);
}
