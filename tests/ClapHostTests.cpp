// Vantor's CLAP binding in a small host of the tests' own: the bundle loaded
// with dlopen, a file processed as vantor-render processes it, value events
// at their samples, the VST3's state block, the parameters as the VST3 shows
// them, stepped values and typed texts as CLAP reads them, the tail and
// sleep.

#include <gtest/gtest.h>
#include <sndfile.h>

#include "ClapTestHost.h"
#include "StereoAnchors.h"
#include "PanLaw.h"
#include "ParameterModel.h"
#include "PluginCore.h"
#include "PluginProcessor.h"
#include "Product.h"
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
    // The host hears of the new values on the main thread's next turn, not
    // inside the load (Qtractor would take that for the user's change).
    EXPECT_EQ (other.host.rescans, 0);
    ASSERT_EQ (other.host.callbackRequests, 1);
    other.plugin->on_main_thread (other.plugin);
    EXPECT_EQ (other.host.rescans, 1);
    // Loading the same values again changes nothing the host must hear of.
    fromProcessor.position = 0;
    ASSERT_TRUE (other.state->load (other.plugin, &fromProcessor.in));
    other.plugin->on_main_thread (other.plugin);
    EXPECT_EQ (other.host.callbackRequests, 1);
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
        // The texts across the range, each the one the VST3 shows; a stepped
        // parameter is offered its whole units.
        for (int step = 0; step <= 8; ++step)
        {
            const double units = ParameterModel::wholeUnits (i, info.min_value + (info.max_value - info.min_value) * step / 8.0);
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

// A stepped parameter takes the whole part of what a host sends (automation
// curves and generic sliders send fractions): what plays, what the host
// reads back and what it shows all agree.
TEST (ClapBinding, SteppedValuesAreTruncated)
{
    struct Case
    {
        int index;
        double sent, plays;
        const char* text;
    };
    const Case cases[] = {
        { ParameterModel::mode, 1.76, 1, "1" },       { ParameterModel::mode, 2.51, 2, "2" },        { ParameterModel::mode, 3.26, 3, "3" },
        { ParameterModel::mode, 3.999, 3, "3" },      { ParameterModel::mode, 4.0, 4, "4" },         { ParameterModel::phase, 0.1, 0, "Normal" },
        { ParameterModel::phase, 0.99, 0, "Normal" }, { ParameterModel::phase, 1.0, 1, "Inverted" }, { ParameterModel::timing, 22.5, 22.5, "23 ms" },
    };
    ClapPlugin clap;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (ParameterModel::ids[c.index]) + " " + std::to_string (c.sent));
        std::vector<float> block (64, 0.0f);
        Events events;
        events.add (0, c.index, c.sent);
        clap.process (block.data(), 64, events);
        EXPECT_EQ (clap.value (c.index), c.plays);
        char text[64];
        ASSERT_TRUE (clap.params->value_to_text (clap.plugin, (clap_id) c.index, c.sent, text, sizeof text));
        EXPECT_STREQ (text, c.text);
    }
}

// A host that keeps values as six-digit text (Qtractor does) and sets them
// again when a session opens reads back the value it kept, so nothing looks
// changed: each value is told to the host in its shortest decimal.
TEST (ClapBinding, ValuesSurviveSixDigitText)
{
    ClapPlugin clap;
    for (int i = 0; i < ParameterModel::count; ++i)
        for (int k = 0; k <= 97; ++k)
        {
            const double sent = ParameterModel::unitsMin[i] + (ParameterModel::unitsMax[i] - ParameterModel::unitsMin[i]) * k / 97.0;
            std::vector<float> block (16, 0.0f);
            Events first;
            first.add (0, i, sent);
            clap.process (block.data(), 16, first);
            char kept[32];
            std::snprintf (kept, sizeof kept, "%.6g", (double) (float) clap.value (i));
            const float reloaded = std::strtof (kept, nullptr);
            Events again;
            again.add (0, i, reloaded);
            clap.process (block.data(), 16, again);
            ASSERT_EQ ((float) clap.value (i), reloaded) << ParameterModel::ids[i] << " sent " << sent << ", kept " << kept;
        }
}

// A typed text that names no value is refused and changes nothing; one that
// does gives the value it names.
TEST (ClapBinding, TextsThatNameNoValueAreRefused)
{
    struct Case
    {
        int index;
        const char* text;
        bool taken;
        double units;
    };
    const Case cases[] = {
        { ParameterModel::timing, "", false, 0 },      { ParameterModel::timing, "abc", false, 0 },  { ParameterModel::pitch, "nan", false, 0 },
        { ParameterModel::pitch, "inf", false, 0 },    { ParameterModel::phase, "16", false, 0 },    { ParameterModel::phase, "0.5", false, 0 },
        { ParameterModel::mode, "2.5", false, 0 },     { ParameterModel::mode, "0", false, 0 },      { ParameterModel::mode, "5", false, 0 },
        { ParameterModel::timing, "25 ms", true, 25 }, { ParameterModel::timing, "99", true, 40 },   { ParameterModel::pitch, " 7.5 cent", true, 7.5 },
        { ParameterModel::mode, "3", true, 3 },        { ParameterModel::phase, "normal", true, 0 }, { ParameterModel::phase, "Inverted", true, 1 },
        { ParameterModel::phase, "0", true, 0 },
    };
    ClapPlugin clap;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (ParameterModel::ids[c.index]) + " '" + c.text + "'");
        double units = -123;
        EXPECT_EQ (clap.params->text_to_value (clap.plugin, (clap_id) c.index, c.text, &units), c.taken);
        if (c.taken)
            EXPECT_NEAR (units, c.units, 1e-3);
        else
            EXPECT_EQ (units, -123);
    }
}

// The host learns the true tail, and may let the plug-in sleep once its
// input has been silent that long: not before, and it wakes with sound.
TEST (ClapBinding, TailAndSleep)
{
    ClapPlugin clap (48000);
    const auto* tail = static_cast<const clap_plugin_tail_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_TAIL));
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->get (clap.plugin), 4800u);

    Events none;
    auto sound = tsig::noise (9600, 0.5f, 3);
    for (size_t at = 0; at < sound.size(); at += 480)
        EXPECT_EQ (clap.process (sound.data() + at, 480, none), CLAP_PROCESS_CONTINUE);
    // Ten silent blocks of 480 make the tail: the tenth may sleep.
    std::vector<float> silence (480, 0.0f);
    for (int block = 1; block <= 10; ++block)
    {
        std::fill (silence.begin(), silence.end(), 0.0f);
        EXPECT_EQ (clap.process (silence.data(), 480, none), block < 10 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_SLEEP) << block;
    }
    auto more = tsig::noise (480, 0.5f, 4);
    EXPECT_EQ (clap.process (more.data(), 480, none), CLAP_PROCESS_CONTINUE);
}

// Vantor Stereo in the same binary, as a host finds and runs it: its own
// identity, one mono input and a stereo output, seven parameters, the
// anchors to the bit (the dry left and Vantor's own double right by default;
// the dry alone at its panned gains with the Double off), and its own state
// block, which also takes Vantor's.
TEST (ClapBinding, VantorStereoIsTheTakeAndItsDouble)
{
    namespace pm = ParameterModel;
    ClapPlugin stereo (48000, 512, Product::Stereo::clapId);
    ASSERT_NE (stereo.plugin, nullptr);
    EXPECT_STREQ (stereo.plugin->desc->name, "Vantor Stereo");
    const auto* ports = static_cast<const clap_plugin_audio_ports_t*> (stereo.plugin->get_extension (stereo.plugin, CLAP_EXT_AUDIO_PORTS));
    clap_audio_port_info_t in {}, out {};
    ASSERT_TRUE (ports->get (stereo.plugin, 0, true, &in));
    ASSERT_TRUE (ports->get (stereo.plugin, 0, false, &out));
    EXPECT_EQ (in.channel_count, 1u);
    EXPECT_EQ (out.channel_count, 2u);
    EXPECT_STREQ (out.port_type, CLAP_PORT_STEREO);
    ASSERT_EQ (stereo.params->count (stereo.plugin), (uint32_t) pm::stereoCount);
    clap_param_info_t info {};
    ASSERT_TRUE (stereo.params->get_info (stereo.plugin, pm::voices, &info));
    EXPECT_STREQ (info.name, "Voices");
    EXPECT_NE (info.flags & CLAP_PARAM_IS_STEPPED, 0u);
    char text[64] = {};
    ASSERT_TRUE (stereo.params->value_to_text (stereo.plugin, pm::doubleLevel, pm::unitsMin[pm::doubleLevel], text, sizeof text));
    EXPECT_STREQ (text, "off");

    const auto x = tsig::pluckedPhrase (48000, 1.0);
    auto run = [&] (ClapPlugin& p, Events& first) {
        std::vector<float> left (x.size()), right (x.size());
        for (size_t at = 0; at < x.size(); at += 512)
        {
            const auto n = (uint32_t) std::min<size_t> (512, x.size() - at);
            Events none;
            p.process (x.data() + at, left.data() + at, right.data() + at, n, at == 0 ? first : none);
        }
        return std::make_pair (left, right);
    };
    Events defaults;
    const auto [left, right] = run (stereo, defaults);
    EXPECT_TRUE (left == x);
    // The right is Vantor's own double, as an instance with the seed this one
    // drew plays it.
    EXPECT_NE (anchors::vantorSeedOf (x, right, 48000.0, 512), 0u) << "the right is no Vantor double";

    ClapPlugin off (48000, 512, Product::Stereo::clapId);
    Events trioWithoutDouble;
    trioWithoutDouble.add (0, pm::voices, 1);
    trioWithoutDouble.add (0, pm::doubleLevel, pm::unitsMin[pm::doubleLevel]);
    const auto [offLeft, offRight] = run (off, trioWithoutDouble);
    const float centre = panGains (0.0f).left;
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE (offLeft[i] == x[i] * centre && offRight[i] == x[i] * centre) << i;

    Bytes saved;
    ASSERT_TRUE (off.state->save (off.plugin, &saved.out));
    EXPECT_NE (std::string (saved.data.begin(), saved.data.end()).find ("<VantorStereo>"), std::string::npos);
    ClapPlugin vantor;
    Events mode;
    mode.add (0, pm::mode, 2);
    vantor.params->flush (vantor.plugin, &mode.list, nullptr);
    Bytes fromVantor;
    ASSERT_TRUE (vantor.state->save (vantor.plugin, &fromVantor.out));
    ASSERT_TRUE (off.state->load (off.plugin, &fromVantor.in));
    EXPECT_EQ (off.value (pm::mode), 2.0);
    EXPECT_EQ (off.value (pm::voices), 0.0);
    EXPECT_EQ (off.value (pm::doubleLevel), 0.0);
    saved.position = 0;
    EXPECT_FALSE (vantor.state->load (vantor.plugin, &saved.in)) << "Vantor takes no Stereo block";
}
