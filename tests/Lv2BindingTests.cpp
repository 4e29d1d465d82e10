// Vantor's own LV2 binding, driven by LV2's command-line tools: lilv's
// lv2apply renders through the bundle as any plain host would, and LV2's own
// validator reads its description.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <vector>

#include "TestSignals.h"
#include "TestWav.h"

namespace
{
using twav::readWav;
using twav::runTool;
using twav::writeWav;

class Lv2Binding : public twav::FolderTest
{
protected:
    // Hosts find the bundle by its URI on LV2_PATH; only this one is there.
    void SetUp() override { setenv ("LV2_PATH", VANTOR_LV2_DIR, 1); }
};

struct Setting
{
    juce::String name;
    juce::StringArray lv2;    // lv2apply's -c SYMBOL VALUE pairs
    juce::StringArray render; // the same setting as vantor-render options
};
} // namespace

// Each tool starts a fresh process, so the drift draws the same random
// sequence in both; the double must agree sample for sample. lv2apply runs
// the plug-in one frame at a time, and above 50 kHz the onset detector's
// half-rate rule counts positions within a block, so the renderer is given
// the same cutting.
TEST_F (Lv2Binding, RendersWhatVantorRenderRenders)
{
    const Setting settings[] = {
        { "defaults", {}, {} },
        { "a setting of every control",
          { "-c", "Timing", "25", "-c", "Mode", "2", "-c", "Pitch", "7", "-c", "Phase", "0" },
          { "--timing-ms", "25", "--mode", "2", "--pitch-cents", "7", "--phase", "normal" } },
        { "extremes",
          { "-c", "Mode", "1", "-c", "Timing", "40", "-c", "Pitch", "10", "-c", "Phase", "1" },
          { "--mode", "1", "--timing-ms", "40", "--pitch-cents", "10", "--phase", "inverted" } },
        { "between whole units",
          { "-c", "Timing", "17.3", "-c", "Pitch", "0.25", "-c", "Mode", "3" },
          { "--timing-ms", "17.3", "--pitch-cents", "0.25", "--mode", "3" } },
    };
    // One setting is one value through every door: every whole unit of
    // Timing and Pitch, as a port value and as the renderer's option.
    std::vector<Setting> everyUnit;
    for (int ms = 10; ms <= 40; ++ms)
        everyUnit.push_back ({ "Timing", { "-c", "Timing", juce::String (ms) }, { "--timing-ms", juce::String (ms) } });
    for (int cents = 0; cents <= 10; ++cents)
        everyUnit.push_back ({ "Pitch", { "-c", "Pitch", juce::String (cents) }, { "--pitch-cents", juce::String (cents) } });

    struct Run
    {
        double rate, seconds;
        std::vector<Setting> settings;
    };
    const Run runs[] = {
        { 44100.0, 3.0, { std::begin (settings), std::end (settings) } },
        { 96000.0, 3.0, { std::begin (settings), std::end (settings) } },
        { 48000.0, 1.0, everyUnit },
    };
    for (const auto& run : runs)
    {
        const double rate = run.rate;
        writeWav (dir.getChildFile ("in.wav"), tsig::pluckedPhrase ((int) rate, run.seconds), rate);

        for (const auto& s : run.settings)
        {
            SCOPED_TRACE (s.name + " " + s.lv2.joinIntoString (" ") + " at " + juce::String (rate));
            juce::StringArray lv2 { "-i", path ("in.wav"), "-o", path ("lv2.wav") };
            lv2.addArray (s.lv2);
            lv2.add (VANTOR_LV2_URI);
            const auto applied = runTool ("lv2apply", lv2);
            ASSERT_EQ (applied.code, 0) << applied.output;

            juce::StringArray render { path ("in.wav"), path ("render.wav"), "--quiet", "--block", "1" };
            render.addArray (s.render);
            const auto rendered = runTool (VANTOR_RENDER, render);
            ASSERT_EQ (rendered.code, 0) << rendered.output;

            const auto a = readWav (dir.getChildFile ("lv2.wav")), b = readWav (dir.getChildFile ("render.wav"));
            ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
            ASSERT_EQ (a.getNumChannels(), 1);
            int differing = 0, first = -1;
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (0, i) != b.getSample (0, i) && differing++ == 0)
                    first = i;
            EXPECT_EQ (differing, 0) << "first at sample " << first;
        }
    }
}

// A control value outside its range is clamped, as the parameter clamps it.
TEST_F (Lv2Binding, OutOfRangeControlsAreClamped)
{
    writeWav (dir.getChildFile ("in.wav"), tsig::pluckedPhrase (48000, 1.0), 48000.0);

    auto apply = [&] (const juce::StringArray& controls, const char* out) {
        juce::StringArray args { "-i", path ("in.wav"), "-o", path (out) };
        args.addArray (controls);
        args.add (VANTOR_LV2_URI);
        const auto r = runTool ("lv2apply", args);
        EXPECT_EQ (r.code, 0) << r.output;
        return readWav (dir.getChildFile (out));
    };
    const auto over = apply ({ "-c", "Timing", "500", "-c", "Pitch", "-3", "-c", "Mode", "9" }, "over.wav");
    const auto edge = apply ({ "-c", "Timing", "40", "-c", "Pitch", "0", "-c", "Mode", "4" }, "edge.wav");
    ASSERT_EQ (over.getNumSamples(), edge.getNumSamples());
    for (int i = 0; i < over.getNumSamples(); ++i)
        ASSERT_EQ (over.getSample (0, i), edge.getSample (0, i)) << "sample " << i;
}

// Vantor Stereo from the same bundle, as a plain host runs it: both channels
// what the renderer's Vantor Stereo makes, sample for sample, and with the
// defaults the dry take left.
TEST_F (Lv2Binding, VantorStereoRendersAsTheRenderer)
{
    writeWav (dir.getChildFile ("in.wav"), tsig::pluckedPhrase (48000, 1.5), 48000.0);
    struct Setting
    {
        juce::StringArray lv2, render;
    };
    const Setting settings[] = {
        { {}, {} },
        { { "-c", "Voices", "1", "-c", "Width", "40", "-c", "Double", "-6" }, { "--voices", "trio", "--width", "40", "--double-db", "-6" } },
        { { "-c", "Width", "0", "-c", "Double", "-30", "-c", "Mode", "2" }, { "--width", "0", "--double-db", "off", "--mode", "2" } },
    };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.lv2.joinIntoString (" "));
        juce::StringArray lv2 { "-i", path ("in.wav"), "-o", path ("lv2.wav") };
        lv2.addArray (s.lv2);
        lv2.add (VANTOR_LV2_STEREO_URI);
        const auto applied = runTool ("lv2apply", lv2);
        ASSERT_EQ (applied.code, 0) << applied.output;
        juce::StringArray render { path ("in.wav"), path ("render.wav"), "--quiet", "--block", "1", "--stereo" };
        render.addArray (s.render);
        const auto rendered = runTool (VANTOR_RENDER, render);
        ASSERT_EQ (rendered.code, 0) << rendered.output;

        const auto a = readWav (dir.getChildFile ("lv2.wav")), b = readWav (dir.getChildFile ("render.wav"));
        ASSERT_EQ (a.getNumChannels(), 2);
        ASSERT_EQ (b.getNumChannels(), 2);
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
        if (s.lv2.isEmpty())
        {
            const auto dry = readWav (dir.getChildFile ("in.wav"));
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (0, i), dry.getSample (0, i)) << i;
        }
    }
}

TEST (Lv2BindingBundle, ValidatorFindsNoError)
{
    const auto bundle = juce::File (VANTOR_LV2_DIR).getChildFile ("Vantor.lv2");
    juce::StringArray command { "lv2_validate" };
    for (const auto& ttl : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (ttl.getFullPathName());
    ASSERT_EQ (command.size(), 5); // manifest, Vantor, its presets, Vantor Stereo

    juce::ChildProcess validator;
    ASSERT_TRUE (validator.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)) << "lv2_validate (Debian's lv2-dev) is missing";
    const auto report = validator.readAllProcessOutput();
    ASSERT_TRUE (validator.waitForProcessToFinish (60000));
    EXPECT_TRUE (report.contains ("Found 0 errors")) << report;
}
