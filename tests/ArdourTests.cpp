// Ardour renders a file through the built VST3 and LV2 bundles, headless: its
// Lua session tool on the dummy audio backend.
// The session is made by a script, the audio file is placed into it by editing
// the saved session (7.3's Lua has no headless import), and a second script
// exports the master bus. Ardour's configuration and caches live in a folder
// of the test's own.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "ParameterModel.h"
#include "PluginProcessor.h"
#include "Product.h"
#include "TestSignals.h"
#include "TestWav.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr const char* ardourLua = "/usr/bin/ardour7-lua";
constexpr const char* vst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
constexpr const char* exportPreset = "0d4b6f8e-2a57-4e19-b3c6-7f1e8a9d2c34"; // tests/ardour/export/vantor-float.preset

enum class Format
{
    vst3,
    lv2
};

// Normalised values of Mode, Timing, Pitch and Phase.
struct Settings
{
    float values[4];
};
constexpr Settings defaults { { 1.0f, 0.2f, 0.4f, 1.0f } };
// Pitch 0: no drift, so the delay stays whole and Ardour's idle cycles before
// the export (see DefaultsRenderTheDouble) cannot change a sample.
constexpr Settings noDrift { { 0.3333f, 0.5f, 0.0f, 0.0f } };

juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, const Settings* settings)
{
    VantorixAudioProcessor p;
    if (settings != nullptr)
        for (int i = 0; i < 4; ++i)
            p.getParameters()[i]->setValueNotifyingHost (settings->values[i]);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < out.getNumSamples(); pos += block)
    {
        float* ch = out.getWritePointer (0) + pos;
        juce::AudioBuffer<float> piece (&ch, 1, std::min (block, out.getNumSamples() - pos));
        p.processBlock (piece, midi);
    }
    return out;
}

int firstSound (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0f)
            return i;
    return -1;
}

class ArdourRender : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (ardourLua).existsAsFile()) << "Ardour 7 is not installed (Debian package ardour)";
        root = juce::File::createTempFile ("ardour");
        ASSERT_TRUE (root.createDirectory());
        const auto config = root.getChildFile ("config"), cache = root.getChildFile ("cache");
        setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
        // Ardour, like every LV2 host, finds the bundle through LV2_PATH.
        setenv ("LV2_PATH", VANTOR_LV2_DIR, 1);

        const auto vst3Dir = juce::File (VANTOR_VST3_BUNDLE).getParentDirectory().getFullPathName();
        const auto ardourConfig = config.getChildFile ("ardour7");
        ASSERT_TRUE (ardourConfig.getChildFile ("export").createDirectory());
        ASSERT_TRUE (ardourConfig.getChildFile ("config").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                                                                           "    <Option name=\"plugin-path-vst3\" value=\"" +
                                                                           vst3Dir +
                                                                           "\"/>\n"
                                                                           "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
                                                                           "  </Config>\n</Ardour>\n"));
        for (const auto* name : { "vantor-float.format", "vantor-float.preset" })
            ASSERT_TRUE (scripts().getChildFile ("export").getChildFile (name).copyFileTo (ardourConfig.getChildFile ("export").getChildFile (name)));

        if (GetParam() == Format::vst3)
        {
            // Ardour only loads VST3s its scanner has indexed, by absolute path.
            const auto log = shell (juce::String ("LD_LIBRARY_PATH=/usr/lib/ardour7 ") + vst3Scanner + " -f " + quoted (VANTOR_VST3_BUNDLE));
            ASSERT_TRUE (log.contains ("Found Plugin: Vantor\n") && log.contains ("Found Plugin: Vantor Stereo\n")) << log;
        }

        const auto x = tsig::pluckedPhrase ((int) rate, 2.0);
        input.setSize (1, (int) x.size());
        input.copyFrom (0, 0, x.data(), (int) x.size());
    }

    void TearDown() override
    {
        if (! HasFailure())
            root.deleteRecursively();
        else
            std::fprintf (stderr, "Ardour's files kept in %s\n", root.getFullPathName().toRawUTF8());
    }

    static juce::File scripts() { return juce::File (VANTOR_TEST_SOURCE_DIR).getChildFile ("ardour"); }
    static juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

    juce::String shell (const juce::String& command) const
    {
        const auto log = root.getNonexistentChildFile ("log", ".txt");
        std::system ((command + " > " + quoted (log.getFullPathName()) + " 2>&1").toRawUTF8());
        return log.loadFileAsString();
    }

    // Runs an Ardour script until it prints its marker, `attempts` times at
    // most; the log keeps every attempt, and "before" clears what a failed
    // one left. Ardour 7.3's export clean-up frees memory twice in about 3 %
    // of exports, with or without a plug-in in the session (glibc aborts with
    // "munmap_chunk(): invalid pointer" or a malloc assertion); only the
    // export is tried again for that.
    juce::String ardour (const juce::String& script, const juce::StringArray& args, const juce::String& marker, int attempts,
                         const std::function<void()>& before = {}) const
    {
        juce::String command = juce::String ("timeout 300 ") + ardourLua + " " + quoted (scripts().getChildFile (script).getFullPathName());
        for (const auto& a : args)
            command << " " << quoted (a);

        juce::String log;
        for (int attempt = 1; attempt <= attempts && ! log.contains (marker); ++attempt)
        {
            if (before)
                before();
            log << "--- attempt " << attempt << "\n" << shell (command);
        }
        return log;
    }

    // Puts the input file on the track as one region starting at 0, with the
    // region's fades off so that every sample reaches the plug-in unchanged.
    void placeInput (const juce::File& session, const juce::String& name)
    {
        const auto audio = session.getChildFile ("interchange").getChildFile (name).getChildFile ("audiofiles");
        ASSERT_TRUE (audio.createDirectory());
        twav::writeWav (audio.getChildFile ("in.wav"), input, rate);

        const auto file = session.getChildFile (name + ".ardour");
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        auto* sources = xml->getChildByName ("Sources");
        auto* regions = xml->getChildByName ("Regions");
        auto* tempo = xml->getChildByName ("TempoMap");
        ASSERT_TRUE (sources != nullptr && regions != nullptr);
        juce::XmlElement* playlist = nullptr;
        if (auto* playlists = xml->getChildByName ("Playlists"))
            for (auto* p : playlists->getChildWithTagNameIterator ("Playlist"))
                if (p->getStringAttribute ("name") == "Double")
                    playlist = p;
        ASSERT_NE (playlist, nullptr);
        // A track that does not feed the master bus exports silence, however
        // well the plug-in plays: each of its outputs feeds the master's input
        // of the same number.
        int outputs = 0, feeding = 0;
        if (auto* routes = xml->getChildByName ("Routes"))
            for (auto* io : routes->getChildWithTagNameIterator ("Route"))
                for (auto* child : io->getChildWithTagNameIterator ("IO"))
                    for (auto* port : child->getChildWithTagNameIterator ("Port"))
                        if (const auto portName = port->getStringAttribute ("name"); portName.startsWith ("Double/audio_out "))
                        {
                            ++outputs;
                            for (auto* c : port->getChildWithTagNameIterator ("Connection"))
                                if (c->getStringAttribute ("other") == "Master/audio_in " + portName.fromLastOccurrenceOf (" ", false, false))
                                    ++feeding;
                        }
        ASSERT_TRUE (outputs > 0 && feeding == outputs) << "the session's track does not feed the master bus";

        const auto next = xml->getStringAttribute ("id-counter").getLargeIntValue() + 1;
        xml->setAttribute ("id-counter", juce::String (next + 2));
        const auto perSecond = tempo != nullptr ? tempo->getStringAttribute ("superclocks-per-second", "282240000").getLargeIntValue() : 282240000;
        const auto length = "a" + juce::String ((juce::int64) input.getNumSamples() * perSecond / (juce::int64) rate) + "@a0";

        auto* source = sources->createNewChildElement ("Source");
        source->setAttribute ("name", "in.wav");
        source->setAttribute ("type", "audio");
        source->setAttribute ("flags", "");
        source->setAttribute ("id", juce::String (next));
        source->setAttribute ("channel", "0");
        source->setAttribute ("origin", "");
        source->setAttribute ("gain", "1");

        auto region = [&] (juce::XmlElement& parent, const juce::String& regionName, juce::int64 id, bool wholeFile) {
            auto* r = parent.createNewChildElement ("Region");
            r->setAttribute ("name", regionName);
            r->setAttribute ("whole-file", wholeFile ? "1" : "0");
            r->setAttribute ("start", "a0");
            r->setAttribute ("length", length);
            r->setAttribute ("position", "a0");
            r->setAttribute ("sync-position", "a0");
            r->setAttribute ("ancestral-start", "a0");
            r->setAttribute ("ancestral-length", "a0@a0");
            r->setAttribute ("stretch", "1");
            r->setAttribute ("shift", "1");
            r->setAttribute ("envelope-active", "0");
            r->setAttribute ("default-fade-in", "0");
            r->setAttribute ("default-fade-out", "0");
            r->setAttribute ("fade-in-active", "0");
            r->setAttribute ("fade-out-active", "0");
            r->setAttribute ("scale-amplitude", "1");
            r->setAttribute ("id", juce::String (id));
            r->setAttribute ("type", "audio");
            r->setAttribute ("source-0", juce::String (next));
            r->setAttribute ("master-source-0", juce::String (next));
            r->setAttribute ("channels", "1");
        };
        region (*regions, "in", next + 1, true);
        region (*playlist, "in.1", next + 2, false);
        ASSERT_TRUE (xml->writeTo (file));
    }

    // Renders the input through the plug-in in Ardour; returns the exported
    // master bus (two channels: Vantor's mono track feeds the left one,
    // Vantor Stereo's track both).
    juce::AudioBuffer<float> renderInArdour (const juce::String& name, const Settings* settings, bool stereo = false)
    {
        const auto session = root.getChildFile (name);
        juce::StringArray args { session.getFullPathName(), name };
        if (GetParam() == Format::vst3)
            args.addArray ({ "VST3", stereo ? Product::Stereo::name : Product::name });
        else
            args.addArray ({ "LV2", stereo ? Product::Stereo::lv2Uri : Product::lv2Uri });
        args.add (stereo ? "2" : "1");
        // The control inputs are the parameters, in order: the VST3's on 0..1,
        // the LV2's ports in the musician's units.
        if (settings != nullptr)
            for (int i = 0; i < 4; ++i)
            {
                const float value =
                    GetParam() == Format::vst3 ? settings->values[i] : (float) ParameterModel::unitsOf (i, ParameterModel::snap (settings->values[i]));
                args.add (juce::String (i) + "=" + juce::String (value, 9));
            }
        const auto made = ardour ("new-session.lua", args, "VANTOR-SESSION-SAVED", 1);
        EXPECT_TRUE (made.contains ("VANTOR-SESSION-SAVED")) << made;
        if (! made.contains ("VANTOR-SESSION-SAVED"))
            return {};

        return exportSession (name);
    }

    // A session saved elsewhere, under its own name, made ready to open here.
    void copySession (const juce::File& saved, const juce::String& name)
    {
        const auto session = root.getChildFile (name);
        for (const auto* folder : { "analysis", "dead", "export", "externals", "peaks", "plugins", "interchange" })
            ASSERT_TRUE (session.getChildFile (folder).createDirectory());
        ASSERT_TRUE (session.getChildFile ("interchange").getChildFile (name).getChildFile ("midifiles").createDirectory());
        ASSERT_TRUE (saved.copyFileTo (session.getChildFile (name + ".ardour")));
    }

    // Places the input on the session's track and exports the master bus
    // (two channels: the mono track feeds the left one).
    juce::AudioBuffer<float> exportSession (const juce::String& name)
    {
        const auto session = root.getChildFile (name);
        placeInput (session, name);
        if (HasFailure())
            return {};

        const auto out = root.getChildFile ("export");
        double fileRate = 0;
        int bits = 0;
        const auto exported =
            ardour ("export.lua", { session.getFullPathName(), name, out.getFullPathName(), name, juce::String (input.getNumSamples()), exportPreset },
                    "VANTOR-EXPORTED", 3, [&] { out.getChildFile (name + ".wav").deleteFile(); });
        EXPECT_TRUE (exported.contains ("VANTOR-EXPORTED")) << exported;
        const auto result = twav::readWav (out.getChildFile (name + ".wav"), &fileRate, &bits);
        EXPECT_EQ (fileRate, rate);
        EXPECT_EQ (bits, -32);
        return result;
    }

    juce::File root;
    juce::AudioBuffer<float> input;
};
} // namespace

// Index of the first sample where the two differ, or -1. Values are compared,
// not bits: Ardour's master bus mixes the track into a cleared buffer, so a
// negative zero from the plug-in leaves the session as a positive zero.
int firstDifference (const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (! (a[i] == b[i]))
            return i;
    return -1;
}

TEST_P (ArdourRender, PitchZeroRenderEqualsTheProcessorInProcess)
{
    const auto rendered = renderInArdour ("nodrift", &noDrift);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    const auto expected = renderInProcess (input, &noDrift);
    const int n = input.getNumSamples();

    const int first = firstDifference (expected.getReadPointer (0), rendered.getReadPointer (0), n);
    EXPECT_EQ (first, -1) << "expected " << expected.getSample (0, std::max (first, 0)) << ", Ardour gave " << rendered.getSample (0, std::max (first, 0));
    EXPECT_EQ (rendered.getMagnitude (1, 0, n), 0.0f);
    // Not trivially equal: the settings differ from the defaults and reach the audio.
    EXPECT_GT (expected.getRMSLevel (0, 0, n), 0.01f);
    EXPECT_NE (firstDifference (expected.getReadPointer (0), renderInProcess (input, nullptr).getReadPointer (0), n), -1);
}

TEST_P (ArdourRender, DefaultsRenderTheDouble)
{
    const auto rendered = renderInArdour ("defaults", nullptr);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    const int n = input.getNumSamples();
    const float* dry = input.getReadPointer (0);
    const float* dbl = rendered.getReadPointer (0);

    // The drift centre of 10 ms (480) plus the default Timing of 287 samples.
    constexpr int timingDelay = 287;
    EXPECT_EQ (firstSound (dbl, n) - firstSound (dry, n), 480 + timingDelay);

    const float level = input.getRMSLevel (0, 0, n);
    EXPECT_GT (rendered.getRMSLevel (0, 0, n), 0.5f * level);
    double fromDry = 0;
    for (int i = 0; i < n; ++i)
        fromDry += std::abs (dbl[i] - dry[i]);
    EXPECT_GT (fromDry / n, 0.1 * level);

    // The drift draws the plug-in's own numbers, whatever Ardour's process
    // draws (the first instance in a process draws seed 1's), so the render
    // is the in-process double sample for sample, with
    // one allowance: Ardour runs the plug-in over idle cycles of silence
    // between loading the session and the export (a few thousand samples, a
    // count that varies from run to run). That leaves the rings at other
    // positions when the take starts, and a fractional drift delay rounds
    // differently at another position. So the double is looked for after
    // each count of idle samples, in steps of 64 (Ardour's counts here were
    // multiples of 128), up to the rings' length of a second, where the
    // positions come round again.
    auto matchesAfterIdle = [&] (int idle) {
        VantorixAudioProcessor p;
        p.seedDrift (1); // the first instance in Ardour's process
        p.prepareToPlay (rate, block);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silence (1, block);
        for (int done = 0; done < idle; done += block)
        {
            silence.clear();
            juce::AudioBuffer<float> piece (silence.getArrayOfWritePointers(), 1, std::min (block, idle - done));
            p.processBlock (piece, midi);
        }
        juce::AudioBuffer<float> expected (input);
        for (int pos = 0; pos < n; pos += block)
        {
            const int size = std::min (block, n - pos);
            float* ch = expected.getWritePointer (0) + pos;
            juce::AudioBuffer<float> piece (&ch, 1, size);
            p.processBlock (piece, midi);
            if (firstDifference (ch, dbl + pos, size) != -1)
                return false;
        }
        return true;
    };
    int idle = -1;
    for (int k = 0; k < Controller::ringLength && idle < 0; k += 64)
        if (matchesAfterIdle (k))
            idle = k;
    EXPECT_GE (idle, 0) << "no count of idle samples gives Ardour's render";
    // Not trivially equal: the render drifts, and the position matters.
    if (idle >= 0)
    {
        EXPECT_FALSE (matchesAfterIdle (idle + 64));
    }
}

// Vantor Stereo on a track with a stereo output, at its defaults but Pitch 0
// (no drift, so Ardour's idle cycles change nothing): the left is the take
// sample for sample, the right is Vantor's double of it.
TEST_P (ArdourRender, StereoPairIsTheTakeAndVantorsDouble)
{
    const auto rendered = renderInArdour ("stereo", &noDrift, true);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    const int n = input.getNumSamples();
    const auto expected = renderInProcess (input, &noDrift);
    const int left = firstDifference (input.getReadPointer (0), rendered.getReadPointer (0), n);
    EXPECT_EQ (left, -1) << "the take " << input.getSample (0, std::max (left, 0)) << ", Ardour gave " << rendered.getSample (0, std::max (left, 0));
    const int right = firstDifference (expected.getReadPointer (0), rendered.getReadPointer (1), n);
    EXPECT_EQ (right, -1) << "Vantor's double " << expected.getSample (0, std::max (right, 0)) << ", Ardour gave "
                          << rendered.getSample (1, std::max (right, 0));
    EXPECT_GT (expected.getRMSLevel (0, 0, n), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourRender, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& p) { return std::string (p.param == Format::vst3 ? "VST3" : "LV2"); });

// A session the framework's VST3 build of 0.1.1 saved (tests/fixtures/vst3:
// Mode 0.6667, Timing 0.5833, Pitch 0, Phase 0) opens with Vantor's own VST3
// and renders its settings, sample for sample.
using ArdourSavedSession = ArdourRender;

TEST_P (ArdourSavedSession, RendersTheSettingsItWasSavedWith)
{
    const juce::String name = "framework-vst3";
    copySession (juce::File (VANTOR_TEST_SOURCE_DIR).getChildFile ("fixtures/vst3/framework-session.ardour"), name);
    ASSERT_FALSE (HasFailure());
    const auto rendered = exportSession (name);
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    constexpr Settings saved { { 0.6667f, 0.5833f, 0.0f, 0.0f } };
    const auto expected = renderInProcess (input, &saved);
    const int n = input.getNumSamples();
    const int first = firstDifference (expected.getReadPointer (0), rendered.getReadPointer (0), n);
    EXPECT_EQ (first, -1) << "expected " << expected.getSample (0, std::max (first, 0)) << ", Ardour gave " << rendered.getSample (0, std::max (first, 0));
    // The saved settings are not the defaults, and they reach the audio.
    EXPECT_NE (firstDifference (expected.getReadPointer (0), renderInProcess (input, &noDrift).getReadPointer (0), n), -1);
}

INSTANTIATE_TEST_SUITE_P (Vst3, ArdourSavedSession, ::testing::Values (Format::vst3), [] (const ::testing::TestParamInfo<Format>&) { return "VST3"; });
