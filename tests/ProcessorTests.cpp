// The processor shell: parameters, their texts, the bus rule, fixed answers,
// prepareToPlay and the hand-over of changes to the audio thread.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "PluginProcessor.h"
#include "Product.h"
#include "StateBlock.h"
#include "ProcessorEditor.h"
#include "TestSignals.h"

namespace
{
// Indexes follow the processor's parameter order: 0 Mode, 1 Timing, 2 Pitch, 3 Phase, as the first
// test checks.
juce::AudioProcessorParameter& param (VantorixAudioProcessor& p, int index) { return *p.getParameters()[index]; }

// The result is dereferenced, so every index passed here must name a RangedAudioParameter.
juce::RangedAudioParameter& rangedParam (VantorixAudioProcessor& p, int index) { return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]); }

// Feeds x through the processor in place, one mono slice per call. Each buffer refers to x's own
// memory, so the output overwrites the input. The last slice is shorter when block does not divide
// the length.
void processAll (VantorixAudioProcessor& p, std::vector<float>& x, int block)
{
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        float* ch = x.data() + pos;
        juce::AudioBuffer<float> buffer (&ch, 1, (int) std::min<size_t> ((size_t) block, x.size() - pos));
        p.processBlock (buffer, midi);
    }
}

// Lets tests compare floats by exact bit pattern, where == would treat 0 and -0 as equal and every
// NaN as unequal.
uint32_t bits (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}
} // namespace

TEST (Parameters, IdsOrderRangesStepsAndDefaults)
{
    VantorixAudioProcessor p;
    const auto& params = p.getParameters();
    // The count is checked before the loop indexes four parameters, so a missing one stops the
    // test instead of reading past the end.
    ASSERT_EQ (params.size(), 4);

    struct Case
    {
        const char* id;
        float defaultValue;
        int steps; // 0: continuous on the grid
        bool boolean;
    };
    // Defaults are compared bit for bit, so Timing's and Pitch's must be these floats just under
    // 0.2 and 0.4, not 0.2f and 0.4f.
    const Case cases[] = {
        { "Mode", 1.0f, 4, false },
        { "Timing", 0.19999998807907104f, 0, false },
        { "Pitch", 0.39999997615814209f, 0, false },
        { "Phase", 1.0f, 2, true },
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto& k = cases[i];
        auto& f = rangedParam (p, i);
        const auto& range = f.getNormalisableRange();
        EXPECT_EQ (f.getParameterID(), k.id);
        EXPECT_EQ (f.getName (100), k.id);
        EXPECT_EQ (f.getVersionHint(), 1);
        EXPECT_EQ (f.getLabel(), "");
        EXPECT_TRUE (f.isAutomatable());
        EXPECT_FALSE (f.isMetaParameter());
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, 1.0f);
        EXPECT_EQ (range.interval, 0.0001f);
        EXPECT_EQ (bits (f.getValue()), bits (k.defaultValue)) << k.id;
        EXPECT_EQ (bits (f.getDefaultValue()), bits (k.defaultValue)) << k.id;
        EXPECT_EQ (f.isDiscrete(), k.steps > 0) << k.id;
        EXPECT_EQ (f.isBoolean(), k.boolean) << k.id;
        // Only discrete parameters have a step count to check; continuous ones take any value on
        // the 0.0001 grid.
        if (k.steps > 0)
        {
            EXPECT_EQ (f.getNumSteps(), k.steps) << k.id;
        }
    }

    // A host's step values play the voicing their menu entry names, and a
    // stored value between steps plays what it always did.
    for (int m = 1; m <= 4; ++m)
    {
        // (m - 1) / 3 gives 0, 1/3, 2/3 and 1, and each must play and read as Mode m.
        param (p, 0).setValue ((float) (m - 1) / 3.0f);
        EXPECT_EQ (ParameterModel::modeOf (param (p, 0).getValue()), m);
        EXPECT_EQ (param (p, 0).getCurrentValueAsText(), juce::String (m));
    }
    // 0.5 lies between the steps for 2 (1/3) and 3 (2/3) and plays 2.
    param (p, 0).setValue (0.5f);
    EXPECT_EQ (ParameterModel::modeOf (param (p, 0).getValue()), 2);
}

TEST (Parameters, TextsShowWhatTheEngineRunsAndReadBack)
{
    VantorixAudioProcessor p;
    struct Case
    {
        int index;
        float value;
        int maxLength;
        const char* text;
    };
    // Timing's text is 10 + 30 × value rounded to whole ms, so 0.0166 gives 10.498 (reads 10) and
    // 0.0167 gives 10.501 (reads 11). Mode's cases place its boundaries just above 0.25 and
    // between 0.5001 and 0.5002.
    const Case cases[] = {
        // The defaults, and values the grid puts just under a whole unit.
        { 0, 1.0f, 0, "4" },
        { 1, 0.2f, 0, "16 ms" },
        { 2, 0.4f, 0, "4 cent" },
        { 3, 1.0f, 0, "Inverted" },
        { 2, 0.7f, 0, "7 cent" },
        { 2, 0.8f, 0, "8 cent" },
        { 1, 0.0f, 0, "10 ms" },
        { 1, 1.0f, 0, "40 ms" },
        { 1, 0.5f, 0, "25 ms" },
        { 1, 0.0166f, 0, "10 ms" }, // 10.498 ms
        { 1, 0.0167f, 0, "11 ms" }, // 10.501 ms
        { 2, 1.0f, 0, "10 cent" },
        { 0, 0.0f, 0, "1" },
        { 0, 0.25f, 0, "1" },
        { 0, 0.2501f, 0, "2" },
        { 0, 0.5001f, 0, "2" },
        { 0, 0.5002f, 0, "3" },
        { 0, 0.25004f, 0, "1" }, // snapped to 0.2500 first
        // Every value that inverts reads Inverted.
        { 3, 0.0f, 0, "Normal" },
        { 3, 0.4999f, 0, "Normal" },
        { 3, 0.5f, 0, "Inverted" },
        { 3, 0.7f, 0, "Inverted" },
        { 3, 0.9999f, 0, "Inverted" },
        { 1, 0.5f, 3, "25 " },
        { 1, 0.5f, -1, "25 ms" },
    };
    // A maxLength of 3 truncates "25 ms" to "25 ", while 0 and -1 leave the text whole.
    for (const auto& k : cases)
        EXPECT_EQ (param (p, k.index).getText (k.value, k.maxLength), k.text) << k.index << " " << k.value;

    // Every whole unit: its value shows its text, the text reads back as that
    // value, and the engine runs the unit to within half a grid step.
    struct Unit
    {
        int index;
        int first, last;
        const char* suffix;
        std::function<double (float)> engine;
        double tolerance;
    };
    // Tolerances are half a grid step in engine units. Timing spans 30 ms, so 0.0001 × 30 = 0.003
    // ms and half is 0.0015. Pitch spans 10 cents, giving 0.0005. The engine's Timing runs 10 ms
    // below the shown value, hence the + 10.
    const Unit units[] = {
        { ParameterModel::mode, 1, 4, "", [] (float v) { return (double) ParameterModel::modeOf (v); }, 0.0 },
        { ParameterModel::timing, 10, 40, " ms", [] (float v) { return (double) ParameterModel::timingMsOf (v) + 10.0; }, 0.0015 },
        { ParameterModel::pitch, 0, 10, " cent", [] (float v) { return (double) ParameterModel::driftScaleOf (v) * 10.0; }, 0.0005 },
        { ParameterModel::phase, 0, 1, "", [] (float v) { return ParameterModel::invertOf (v) ? 1.0 : 0.0; }, 0.0 },
    };
    for (const auto& u : units)
        for (int unit = u.first; unit <= u.last; ++unit)
        {
            // Each whole unit is checked three ways: the engine runs it, the text shows it, and
            // that text parses back to the same bits.
            const float value = ParameterModel::valueOfUnits (u.index, unit);
            const auto text = u.index == ParameterModel::phase ? juce::String (ParameterModel::phaseTexts[unit]) : juce::String (unit) + u.suffix;
            SCOPED_TRACE (text);
            EXPECT_NEAR (u.engine (value), unit, u.tolerance);
            EXPECT_EQ (param (p, u.index).getText (value, 0), text);
            EXPECT_EQ (bits (param (p, u.index).getValueForText (text)), bits (value));
        }

    // Texts a user types or a host sends. One that starts with no number reads
    // as 0, as a stored value does; infinities are numbers and clamp.
    struct Typed
    {
        int index;
        const char* text;
        float value;
    };
    // Out-of-range numbers clamp (99 ms to 1, 5 ms to 0), while NaN in any spelling and text
    // without a leading number read as 0. Phase takes either its words or a number.
    const Typed typed[] = {
        { 1, "16", ParameterModel::valueOfUnits (1, 16) },
        { 1, " 16ms", ParameterModel::valueOfUnits (1, 16) },
        { 1, "12.5 ms", ParameterModel::valueOfUnits (1, 12.5) },
        { 1, "99 ms", 1.0f },
        { 1, "5 ms", 0.0f },
        { 1, "inf ms", 1.0f },
        { 1, "-inf", 0.0f },
        { 1, "nan", 0.0f },
        { 1, "NaN ms", 0.0f },
        { 2, "-nan", 0.0f },
        { 2, "nan(0x7)", 0.0f },
        { 1, "fast", 0.0f },
        { 1, "", 0.0f },
        { 0, "2", ParameterModel::valueOfUnits (0, 2) },
        { 3, "inverted", 1.0f },
        { 3, " Normal", 0.0f },
        { 3, "1", 1.0f },
        { 3, "nan", 0.0f },
    };
    // The parsed value is compared by bits, so each parse must land exactly on the grid value, not
    // merely near it.
    for (const auto& t : typed)
        EXPECT_EQ (bits (param (p, t.index).getValueForText (t.text)), bits (t.value)) << t.index << " '" << t.text << "'";
}

// The parameter model is what every binding and tool asks; this ties it to
// the framework's parameters.
TEST (ParameterModel, SnapIsTheFrameworksParameterValue)
{
    VantorixAudioProcessor p;
    auto& timing = param (p, ParameterModel::timing);
    tsig::Lcg g (11);
    std::vector<float> values = { 0.0f, 1.0f, -0.0f, -1.0f, 2.0f, 0.00005f, 0.99995f, 0.12345f, 1e-30f, std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 20000; ++i)
        values.push_back ((float) (g.next() % 2000001) / 1000000.0f - 0.5f);
    for (const float v : values)
    {
        timing.setValue (v);
        ASSERT_EQ (bits (ParameterModel::snap (v)), bits (timing.getValue())) << v;
        // Snapping twice must change nothing, since a snapped value is already on the grid.
        ASSERT_EQ (bits (ParameterModel::snap (ParameterModel::snap (v))), bits (timing.getValue())) << v;
    }
    // A NaN from a host leaves the setting as it was.
    timing.setValue (0.3f);
    // A NaN is ignored, so the value stays at snap(0.3).
    timing.setValue (std::nanf (""));
    EXPECT_EQ (bits (timing.getValue()), bits (ParameterModel::snap (0.3f)));
    EXPECT_EQ (ParameterModel::indexOf ("Pitch"), ParameterModel::pitch);
    // Lookup by id is case-sensitive; an unknown id gives -1.
    EXPECT_EQ (ParameterModel::indexOf ("pitch"), -1);
}

TEST (Processor, EngineAfterConstructionFollowsTheDefaults)
{
    VantorixAudioProcessor p;
    // Settings come straight from the default parameters before any prepareToPlay, at a 48000 Hz
    // rate.
    const auto c = p.getController().settings();
    EXPECT_EQ (c.sampleRate, 48000);
    EXPECT_EQ (c.mode, 4);
    EXPECT_EQ (c.activeSections, 12);
    // The default Timing shows 16 ms, so the engine runs just under 6 ms (see the check below). 6
    // ms at 48 kHz would be 288 samples, and just under it gives 287.
    EXPECT_EQ (c.timingDelaySamples, 287);
    EXPECT_LT (c.timingMs, 6.0f);
    EXPECT_LT (c.driftScale, 0.4f);
    EXPECT_GT (c.driftScale, 0.3999f);
    EXPECT_TRUE (c.invert);
    EXPECT_EQ (p.getController().drift().delaySamples, 480.0f);
}

// What the framework's wrappers (the Standalone, the macOS AU and VST3) show
// hosts of the processor: no binding of Vantor's own asks it, so only this
// test holds it to the identity every format shares.
TEST (Processor, IdentityTheFrameworksWrappersShow)
{
    // createPluginFilter hands back a new processor; the unique_ptr owns and deletes it.
    const std::unique_ptr<juce::AudioProcessor> made (createPluginFilter());
    auto& p = *made;
    EXPECT_EQ (p.getName(), "Vantor");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    // The double sounds on after the input stops.
    EXPECT_EQ (p.getTailLengthSeconds(), 0.1);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getNumPrograms(), 1);
    // There is one program: any index reads "Default", and selecting another leaves the current
    // one at 0.
    EXPECT_EQ (p.getProgramName (5), "Default");
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
}

TEST (Processor, BusRule)
{
    using CS = juce::AudioChannelSet;
    struct Case
    {
        CS in, out;
        bool accepted;
    };
    // Only one mono channel in and one out is accepted, whether named mono or a single discrete
    // channel.
    const Case cases[] = {
        { CS::mono(), CS::mono(), true },      { CS::discreteChannels (1), CS::discreteChannels (1), true },
        { CS::stereo(), CS::stereo(), false }, { CS::mono(), CS::stereo(), false },
        { CS::disabled(), CS::mono(), false }, { CS::mono(), CS::disabled(), false },
    };
    VantorixAudioProcessor p;
    for (const auto& k : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (k.in);
        layout.outputBuses.add (k.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), k.accepted) << k.in.getDescription() << " -> " << k.out.getDescription();
    }
    // A layout with no input bus is refused too.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (CS::mono());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noInput));
}

TEST (Processor, PrepareAtTheSameRateKeepsStateAndAFractionalRateSetsUpAgain)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto x = tsig::pluckedPhrase (48000, 1.0);
    processAll (p, x, 512);
    // A copy of the whole controller taken after processing, so the next prepare can be checked
    // against it byte for byte.
    const auto before = std::make_unique<Controller> (p.getController());
    ASSERT_FALSE (before->atRest());

    p.prepareToPlay (48000.0, 64);
    // The same rate with only a new block size must leave all engine state, filter memories
    // included, untouched.
    EXPECT_EQ (std::memcmp (before.get(), &p.getController(), sizeof (Controller)), 0);

    // The rate is stored as a whole number, 44100.
    p.prepareToPlay (44100.7, 512);
    EXPECT_EQ (p.getController().settings().sampleRate, 44100);
    std::vector<float> more (256, 0.3f);
    processAll (p, more, 256);
    ASSERT_FALSE (p.getController().atRest());
    // 44100.7 is compared against the stored 44100, finds a difference, and so resets the engine.
    p.prepareToPlay (44100.7, 512); // differs from the stored integer: set up again
    EXPECT_TRUE (p.getController().atRest());

    // Zero, negative, NaN and infinite rates fall back to 48000 rather than keeping the previous
    // 44100.
    for (double bad : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        p.prepareToPlay (bad, 512);
        EXPECT_EQ (p.getController().settings().sampleRate, 48000) << bad;
    }
}

TEST (Processor, ResetTakesEffectAtTheNextBlock)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto x = tsig::pluckedPhrase (48000, 0.5);
    processAll (p, x, 512);
    // The reset must clear every delay line, or the tail of the phrase would leak into this
    // silence.
    p.reset();
    std::vector<float> silence (512, 0.0f);
    processAll (p, silence, 512);
    for (float v : silence)
        ASSERT_EQ (v, 0.0f);
}

TEST (Processor, MidiIsIgnoredAndExtraChannelsUntouched)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    // Two channels, though the processor is mono: the second must pass through untouched.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (1, 10, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    p.processBlock (buffer, midi);
    // The MIDI event is neither consumed nor changed.
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (buffer.getSample (1, 10), 0.25f);
}

TEST (Processor, HostAutomationChangesTheSound)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Expected values: Mode 0 plays 1 with 3 sections. Timing 0.5 shows 25 ms, so the engine runs
    // 15 ms, which is 720 samples at 48 kHz. Phase 0 is Normal.
    param (p, 0).setValueNotifyingHost (0.0f);
    param (p, 1).setValueNotifyingHost (0.5f);
    param (p, 3).setValueNotifyingHost (0.0f);
    std::vector<float> x (1, 0.0f);
    // A one-sample block is enough to bring pending changes into force.
    processAll (p, x, 1); // changes are in force from the next block on
    EXPECT_EQ (p.getController().settings().mode, 1);
    EXPECT_EQ (p.getController().settings().activeSections, 3);
    EXPECT_EQ (p.getController().settings().timingDelaySamples, 720);
    EXPECT_FALSE (p.getController().settings().invert);
}

TEST (Processor, ChangesFromAnotherThreadWhileBlocksRun)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };

    // Random values on random parameters, with occasional resets, race the audio loop below. The
    // final four sets fix what the engine must show once all settles.
    std::thread writer ([&] {
        tsig::Lcg g (9);
        for (int i = 0; i < 20000; ++i)
        {
            param (p, (int) (g.next() % 4)).setValueNotifyingHost ((float) (g.next() % 10001) / 10000.0f);
            if (i % 997 == 0)
                p.reset();
        }
        param (p, 0).setValueNotifyingHost (1.0f / 3.0f);
        param (p, 1).setValueNotifyingHost (0.5f);
        param (p, 2).setValueNotifyingHost (0.0f);
        param (p, 3).setValueNotifyingHost (1.0f);
        stop = true;
    });

    auto input = tsig::pluckedPhrase (48000, 1.0);
    juce::MidiBuffer midi;
    int blocks = 0;
    // The loop runs until the writer finishes and for at least four blocks, so it processes blocks
    // even if the writer ends first.
    while (! stop.load() || blocks < 4)
    {
        // Slices stay within the first 100 × 256 = 25600 samples of the 48000-sample phrase.
        std::vector<float> x (input.begin() + (blocks % 100) * 256, input.begin() + (blocks % 100) * 256 + 256);
        float* ch = x.data();
        juce::AudioBuffer<float> buffer (&ch, 1, 256);
        p.processBlock (buffer, midi);
        const auto c = p.getController().settings();
        // Every block sees a whole voicing and a consistent Timing line.
        ASSERT_TRUE (c.activeSections == 3 || c.activeSections == 4 || c.activeSections == 5 || c.activeSections == 12);
        ASSERT_EQ (c.timingLineDelay, c.timingDelaySamples);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v));
        ++blocks;
    }
    writer.join();

    std::vector<float> last (16, 0.0f);
    processAll (p, last, 16);
    const auto c = p.getController().settings();
    // Mode 1/3 plays 2 with 4 sections. Timing 0.5 gives 15 ms, or 720 samples. Pitch 0 gives a
    // drift scale of 0, and Phase 1 inverts.
    EXPECT_EQ (c.mode, 2);
    EXPECT_EQ (c.activeSections, 4);
    EXPECT_EQ (c.timingDelaySamples, 720);
    EXPECT_EQ (c.driftScale, 0.0f);
    EXPECT_TRUE (c.invert);
}

TEST (Processor, OutputIsTheDoubleNotTheDryInput)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Pitch 0 keeps the drift's delay at its starting 480 samples, so the impulse's arrival time
    // is exact.
    param (p, 2).setValueNotifyingHost (0.0f);
    std::vector<float> x (4096, 0.0f);
    x[0] = 1.0f;
    processAll (p, x, 512);
    // Defaults: 480 samples of drift delay plus 287 of Timing, inverted.
    for (int i = 0; i < 767; ++i)
        ASSERT_EQ (x[(size_t) i], 0.0f) << i;
    // The first output is at 480 + 287 = 767 and is negative because the default Phase inverts.
    EXPECT_LT (x[767], 0.0f);
}

TEST (Processor, StateRestoresAndResetsFromAnotherThreadWhileBlocksRun)
{
    VantorixAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::MemoryBlock a, b;
    p.getStateInformation (a);
    // State a holds the defaults. State b holds Mode 0 and Timing 1.0, which the host thread
    // restores last.
    p.getParameters()[0]->setValueNotifyingHost (0.0f);
    p.getParameters()[1]->setValueNotifyingHost (1.0f);
    p.getStateInformation (b);

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        for (int i = 0; i < 400; ++i)
        {
            // Restores alternate b, a, b, ... with a save and sometimes a reset after each, all
            // while blocks run.
            const auto& s = i % 2 ? a : b;
            p.setStateInformation (s.getData(), (int) s.getSize());
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            if (i % 5 == 0)
                p.reset();
        }
        p.setStateInformation (b.getData(), (int) b.getSize());
        stop = true;
    });

    const auto input = tsig::pluckedPhrase (48000, 1.0);
    juce::MidiBuffer midi;
    // As in the earlier race, at least two blocks are processed. Slices stay within 150 × 256 =
    // 38400 samples of the phrase.
    for (int block = 0; ! stop.load() || block < 2; ++block)
    {
        std::vector<float> x (input.begin() + (block % 150) * 256, input.begin() + (block % 150) * 256 + 256);
        float* ch = x.data();
        juce::AudioBuffer<float> buffer (&ch, 1, 256);
        p.processBlock (buffer, midi);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v));
    }
    host.join();
    std::vector<float> last (16, 0.0f);
    processAll (p, last, 16);
    // State b sets Mode 0, which plays 1, and Timing 1.0, which shows 40 ms and runs 30 ms, giving
    // 1440 samples at 48 kHz.
    EXPECT_EQ (p.getController().settings().mode, 1);
    EXPECT_EQ (p.getController().settings().timingDelaySamples, 1440);
}

// Vantor Stereo through the framework's processor, as the macOS AU would
// host it: its name, buses, seven parameters with their kinds and texts, the
// Pair's anchors, and its own state block (and Vantor's, for the four they
// share).
TEST (StereoProcessor, IsVantorStereoToTheFrameworksWrappers)
{
    VantorStereoAudioProcessor p;
    EXPECT_EQ (p.getName(), Product::Stereo::name);
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));
    layout.outputBuses.set (0, juce::AudioChannelSet::mono());
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout));

    // The first stereoCount ids name the stereo processor's parameters in order, and the first
    // four are Vantor's.
    ASSERT_EQ (p.getParameters().size(), ParameterModel::stereoCount);
    for (int i = 0; i < ParameterModel::stereoCount; ++i)
        EXPECT_EQ (p.getParameters()[i]->getName (20), ParameterModel::ids[i]);
    auto& voices = *p.getParameters()[ParameterModel::voices];
    EXPECT_TRUE (voices.isDiscrete());
    EXPECT_EQ (voices.getNumSteps(), 2);
    EXPECT_EQ (voices.getText (0.0f, 20), "Pair");
    EXPECT_EQ (voices.getText (1.0f, 20), "Trio");
    EXPECT_EQ (p.getParameters()[ParameterModel::width]->getCurrentValueAsText(), "100 %");
    EXPECT_EQ (p.getParameters()[ParameterModel::doubleLevel]->getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ (p.getParameters()[ParameterModel::doubleLevel]->getText (0.0f, 20), "off");

    // Pair at its defaults, Pitch 0: the take on the left, Vantor's double
    // of it on the right, both bit for bit.
    p.getParameters()[ParameterModel::pitch]->setValueNotifyingHost (0.0f);
    // The same drift seed in both processors makes their doubles identical, so the right channel
    // can be compared to Vantor's output by value.
    p.seedDrift (7);
    p.prepareToPlay (48000, 256);
    const auto dry = tsig::pluckedPhrase (48000, 1.0);
    // left starts as the dry take and right as silence. The buffer below refers to both vectors,
    // so processing writes into them.
    std::vector<float> left (dry), right (dry.size());
    juce::MidiBuffer midi;
    for (size_t at = 0; at < dry.size(); at += 256)
    {
        const int n = (int) std::min<size_t> (256, dry.size() - at);
        float* channels[] = { left.data() + at, right.data() + at };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        p.processBlock (buffer, midi);
    }
    // With these settings the left channel must come back as the dry take, every sample equal.
    EXPECT_EQ (left, dry);
    VantorixAudioProcessor vantor;
    vantor.getParameters()[ParameterModel::pitch]->setValueNotifyingHost (0.0f);
    vantor.seedDrift (7);
    vantor.prepareToPlay (48000, 256);
    auto doubled = dry;
    processAll (vantor, doubled, 256);
    EXPECT_EQ (right, doubled);

    // Its own block, with its seven; Vantor's block sets the four shared and
    // puts its own three back to their defaults.
    p.getParameters()[ParameterModel::voices]->setValueNotifyingHost (1.0f);
    p.getParameters()[ParameterModel::width]->setValueNotifyingHost (0.25f);
    std::array<float, ParameterModel::stereoCount> values {};
    for (int i = 0; i < ParameterModel::stereoCount; ++i)
        values[(size_t) i] = p.getParameters()[i]->getValue();
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // The saved block must be byte for byte what StateBlock::write makes of the seven current
    // values in the stereo form.
    const auto expected = StateBlock::write (values.data(), StateBlock::stereo);
    EXPECT_EQ (std::string (static_cast<const char*> (saved.getData()), saved.getSize()), std::string (expected.begin(), expected.end()));

    VantorStereoAudioProcessor restored;
    // An empty message means the block was accepted.
    EXPECT_EQ (restored.restoreState (saved.getData(), (int) saved.getSize()), "");
    EXPECT_EQ (restored.getParameters()[ParameterModel::voices]->getValue(), 1.0f);
    EXPECT_EQ (restored.getParameters()[ParameterModel::width]->getValue(), 0.25f);

    vantor.getParameters()[ParameterModel::mode]->setValueNotifyingHost (0.0f);
    juce::MemoryBlock ofVantor;
    vantor.getStateInformation (ofVantor);
    // Vantor's four-parameter block is accepted here: it sets the shared four, and Voices, Width
    // and Double return to their defaults.
    EXPECT_EQ (restored.restoreState (ofVantor.getData(), (int) ofVantor.getSize()), "");
    EXPECT_EQ (restored.getParameters()[ParameterModel::mode]->getValue(), 0.0f);
    EXPECT_EQ (restored.getParameters()[ParameterModel::pitch]->getValue(), 0.0f);
    for (const int own : { ParameterModel::voices, ParameterModel::width, ParameterModel::doubleLevel })
        EXPECT_EQ (restored.getParameters()[own]->getValue(), ParameterModel::defaults[own]) << ParameterModel::ids[own];
    // In the other direction the block is refused, and the message is non-empty.
    EXPECT_NE (vantor.restoreState (saved.getData(), (int) saved.getSize()), "") << "Vantor took Vantor Stereo's block";
}
