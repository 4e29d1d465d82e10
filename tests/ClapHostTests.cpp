// Vantor's CLAP binding in a small host of the tests' own: the bundle loaded
// with dlopen, a file processed as vantor-render processes it, value events
// at their samples, the VST3's state block, the parameters as the VST3 shows
// them.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

#include "ParameterModel.h"
#include "PluginProcessor.h"
#include "TestSignals.h"
#include "TestWav.h"

namespace
{
// The events of one block, in time order.
struct Events
{
    std::vector<clap_event_param_value_t> values;
    clap_input_events_t list { this, size, get };

    void add (uint32_t time, int index, double units)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = (clap_id) index;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = units;
        values.push_back (e);
    }
    static uint32_t size (const clap_input_events_t* l) { return (uint32_t) static_cast<Events*> (l->ctx)->values.size(); }
    static const clap_event_header_t* get (const clap_input_events_t* l, uint32_t i) { return &static_cast<Events*> (l->ctx)->values[i].header; }
};

struct Bytes
{
    std::vector<char> data;
    size_t position = 0;
    clap_ostream_t out { this, [] (const clap_ostream_t* s, const void* b, uint64_t n) -> int64_t {
                            auto& self = *static_cast<Bytes*> (s->ctx);
                            self.data.insert (self.data.end(), (const char*) b, (const char*) b + n);
                            return (int64_t) n;
                        } };
    clap_istream_t in { this, [] (const clap_istream_t* s, void* b, uint64_t n) -> int64_t {
                           auto& self = *static_cast<Bytes*> (s->ctx);
                           const auto k = std::min<uint64_t> (n, self.data.size() - self.position);
                           std::memcpy (b, self.data.data() + self.position, k);
                           self.position += k;
                           return (int64_t) k;
                       } };
};

// The host: what the plug-in may ask of it, and what it told the host.
struct Host
{
    int rescans = 0;
    clap_host_params_t params { [] (const clap_host_t* h, clap_param_rescan_flags) { ++static_cast<Host*> (h->host_data)->rescans; },
                                [] (const clap_host_t*, clap_id, clap_param_clear_flags) {}, [] (const clap_host_t*) {} };
    clap_host_t host { CLAP_VERSION_INIT,
                       this,
                       "vantor tests",
                       "Quillfen Audio",
                       "",
                       "1",
                       [] (const clap_host_t* h, const char* id) -> const void* {
                           return std::strcmp (id, CLAP_EXT_PARAMS) == 0 ? &static_cast<Host*> (h->host_data)->params : nullptr;
                       },
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {} };
};

class ClapPlugin
{
public:
    explicit ClapPlugin (double rate = 44100, uint32_t maxFrames = 512)
    {
        library = ::dlopen (VANTOR_CLAP, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (library, nullptr) << ::dlerror();
        if (library == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (::dlsym (library, "clap_entry"));
        EXPECT_TRUE (entry->init (VANTOR_CLAP));
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        EXPECT_EQ (factory->get_plugin_count (factory), 1u);
        plugin = factory->create_plugin (factory, &host.host, factory->get_plugin_descriptor (factory, 0)->id);
        EXPECT_TRUE (plugin->init (plugin));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        EXPECT_TRUE (plugin->activate (plugin, rate, 1, maxFrames));
        EXPECT_TRUE (plugin->start_processing (plugin));
    }
    ~ClapPlugin()
    {
        if (plugin != nullptr)
        {
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }
        if (entry != nullptr)
            entry->deinit();
        if (library != nullptr)
            ::dlclose (library);
    }

    // One block in place, with its events.
    void process (float* io, uint32_t frames, Events& events)
    {
        float* channels[1] = { io };
        clap_audio_buffer_t in {}, out {};
        in.data32 = out.data32 = channels;
        in.channel_count = out.channel_count = 1;
        clap_process_t p {};
        p.steady_time = -1;
        p.frames_count = frames;
        p.audio_inputs = &in;
        p.audio_outputs = &out;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &events.list;
        EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
    }

    double value (int index)
    {
        double v = 0;
        EXPECT_TRUE (params->get_value (plugin, (clap_id) index, &v));
        return v;
    }

    Host host;
    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
};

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
    twav::writeWav (dir.getChildFile ("in.wav"), dry, 44100.0);
    const auto r = twav::runTool (VANTOR_RENDER, { path ("in.wav"), path ("out.wav"), "--mode", "2", "--timing-ms", "22", "--quiet" });
    ASSERT_EQ (r.code, 0) << r.output;
    const auto rendered = twav::readWav (dir.getChildFile ("out.wav"));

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
