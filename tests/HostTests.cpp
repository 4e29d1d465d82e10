// The built VST3 and LV2 bundles, loaded the way a host loads them: through
// JUCE's own plug-in hosting, not from the source. The audio is compared with
// the engine run in-process with the same settings.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "Controller.h"
#include "ScreenGrab.h"
#include "EditorOnScreen.h"
#include "ParameterModel.h"
#include "TestSignals.h"

namespace
{
enum class Format
{
    vst3,
    lv2
};

std::string formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

std::unique_ptr<juce::AudioPluginInstance> load (Format f, bool prepare = true, double rate = 48000.0, int block = 512)
{
    juce::AudioPluginFormatManager manager;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;

    if (f == Format::vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        identifier = VANTOR_VST3_BUNDLE;
    }
    else
    {
        // JUCE finds LV2 plug-ins by URI, after a search of the bundle's folder.
        format = std::make_unique<juce::LV2PluginFormat>();
        const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (VANTOR_LV2_DIR), true, false);
        EXPECT_TRUE (uris.contains (VANTOR_LV2_URI)) << uris.joinIntoString (", ");
        identifier = VANTOR_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        return nullptr;

    juce::String error;
    auto* formatPtr = format.get();
    manager.addFormat (format.release());
    auto instance = manager.createPluginInstance (*found[0], rate, block, error);
    (void) formatPtr;
    if (instance != nullptr && prepare)
    {
        instance->enableAllBuses();
        instance->prepareToPlay (rate, block);
    }
    return instance;
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* q : p.getParameters())
        if (q->getName (100) == name)
            return q;
    return nullptr;
}

// The names hosts have shown since the first release, written out rather than
// taken from the parameter model: a renamed parameter must fail here.
const char* const parameterNames[] = { "Mode", "Timing", "Pitch", "Phase" };

class Hosted : public ::testing::TestWithParam<Format>
{
};

std::vector<float> process (juce::AudioPluginInstance& p, std::vector<float> x, int block)
{
    juce::AudioBuffer<float> buffer (std::max (1, p.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, x.size() - pos);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        buffer.copyFrom (0, 0, x.data() + pos, n);
        p.processBlock (buffer, midi);
        std::memcpy (x.data() + pos, buffer.getReadPointer (0), sizeof (float) * (size_t) n);
    }
    return x;
}
// The engine in-process over the same blocks of 512, from the given values.
std::vector<float> renderByTheEngine (std::vector<float> x, const float (&values)[4])
{
    auto engine = std::make_unique<Controller>();
    engine->SetSamplerate (48000);
    for (int i = 0; i < 4; ++i)
        engine->applyParameter (i, values[i]);
    ScopedFlushToZero ftz;
    for (size_t pos = 0; pos < x.size(); pos += 512)
        engine->process (x.data() + pos, (int) std::min<size_t> (512, x.size() - pos));
    return x;
}

size_t bitMismatches (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t n = a.size() == b.size() ? 0 : std::max (a.size(), b.size());
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        n += std::memcmp (&a[i], &b[i], sizeof (float)) != 0;
    return n;
}
} // namespace

TEST_P (Hosted, IdentityBusesAndParameters)
{
    // Layouts are asked before activation, as a host does when it sets up.
    auto p = load (GetParam(), false);
    ASSERT_NE (p, nullptr) << formatName (GetParam());
    EXPECT_EQ (p->getName(), "Vantor");
    EXPECT_EQ (p->getTotalNumInputChannels(), 1);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 1);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getLatencySamples(), 0);
    // The framework reads a VST3's tail in samples at a rate of its own; an
    // LV2 has no word for a tail.
    EXPECT_NEAR (p->getTailLengthSeconds(), GetParam() == Format::vst3 ? 0.1 : 0.0, 0.01);
    EXPECT_FALSE (p->supportsDoublePrecisionProcessing());

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p->checkBusesLayoutSupported (stereo));
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (p->checkBusesLayoutSupported (mono));

    p->enableAllBuses();
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->getTotalNumInputChannels(), 1);

    const auto& params = p->getParameters();
    const char* vst3Ids[] = { "2403779", "357686378", "77124384", "77076827" };
    const float defaults[] = { 1.0f, 0.2f, 0.4f, 1.0f };

    if (GetParam() == Format::vst3)
    {
        // Ours first, in order; JUCE's wrapper adds the bypass VST3 hosts expect.
        ASSERT_EQ (params.size(), 5);
        EXPECT_EQ (params[4]->getName (100), "Bypass");
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (params[i]->getName (100), parameterNames[i]);
            EXPECT_NEAR (params[i]->getDefaultValue(), defaults[i], 1e-4);
            EXPECT_NEAR (params[i]->getValue(), defaults[i], 1e-4);
            EXPECT_TRUE (params[i]->isAutomatable());
            auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
            ASSERT_NE (withId, nullptr);
            EXPECT_EQ (withId->getParameterID(), vst3Ids[i]);
        }
        // VST3 hosts ask for texts with a length; JUCE's host side cuts to it.
        EXPECT_EQ (params[1]->getText (0.5f, 128), "25 ms");
        EXPECT_EQ (params[3]->getText (1.0f, 128), "Inverted");
        EXPECT_EQ (params[3]->getText (0.0f, 128), "Normal");
        EXPECT_EQ (params[0]->getText (1.0f, 128), "4");
        EXPECT_EQ (params[2]->getText (0.4f, 128), "4 cent");
        EXPECT_EQ (params[3]->getText (0.7f, 128), "Inverted");
        // Mode is a menu of four, Phase a switch; Timing and Pitch are continuous.
        EXPECT_TRUE (params[0]->isDiscrete());
        EXPECT_EQ (params[0]->getNumSteps(), 4);
        EXPECT_TRUE (params[3]->isDiscrete());
        EXPECT_EQ (params[3]->getNumSteps(), 2);
        EXPECT_FALSE (params[1]->isDiscrete());
        EXPECT_FALSE (params[2]->isDiscrete());
    }
    else
    {
        // The LV2's control ports, in order, each over its range in units
        // (the host shows it as 0 to 1); no bypass of the host's own.
        ASSERT_EQ (params.size(), 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (params[i]->getName (100), parameterNames[i]);
            EXPECT_NEAR (params[i]->getDefaultValue(), defaults[i], 1e-6);
            EXPECT_NEAR (params[i]->getValue(), defaults[i], 1e-6);
            EXPECT_TRUE (params[i]->isAutomatable());
        }
    }
}

TEST_P (Hosted, StateRoundTripAndGarbage)
{
    auto a = load (GetParam());
    ASSERT_NE (a, nullptr);
    byName (*a, "Mode")->setValueNotifyingHost (0.0f);
    byName (*a, "Timing")->setValueNotifyingHost (0.5f);
    byName (*a, "Phase")->setValueNotifyingHost (0.0f);
    process (*a, std::vector<float> (1024, 0.0f), 512); // LV2 delivers host changes at run()
    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto b = load (GetParam());
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    // LV2 reports parameter changes back to the host from its next run.
    process (*b, std::vector<float> (1024, 0.0f), 512);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (byName (*b, parameterNames[i])->getValue(), byName (*a, parameterNames[i])->getValue(), 1e-6) << i;
    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, saved);

    tsig::Lcg g (21);
    for (int round = 0; round < 50; ++round)
    {
        juce::MemoryBlock junk (1 + g.next() % 300);
        for (size_t i = 0; i < junk.getSize(); ++i)
            junk[i] = (char) g.next();
        b->setStateInformation (junk.getData(), (int) junk.getSize());
    }
    process (*b, std::vector<float> (1024, 0.0f), 512);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (byName (*b, parameterNames[i])->getValue(), byName (*a, parameterNames[i])->getValue(), 1e-6) << i;
}

TEST_P (Hosted, AudioEqualsTheEngineInProcess)
{
    for (int mode : { 1, 4 })
    {
        auto p = load (GetParam());
        ASSERT_NE (p, nullptr);
        const float modeValue = mode == 1 ? 0.0f : 1.0f;
        byName (*p, "Mode")->setValueNotifyingHost (modeValue);
        byName (*p, "Pitch")->setValueNotifyingHost (0.0f); // no drift

        const auto input = tsig::pluckedPhrase (48000, 2.0);
        const auto hosted = process (*p, input, 512);

        EXPECT_EQ (bitMismatches (hosted, renderByTheEngine (input, { modeValue, 0.19999998807907104f, 0.0f, 1.0f })), 0u)
            << formatName (GetParam()) << " mode " << mode;

        // The double: silent for 480 + 287 samples, then neither silence nor the dry signal.
        for (size_t i = 0; i < 767; ++i)
            ASSERT_EQ (hosted[i], 0.0f);
        double energy = 0.0, difference = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            energy += hosted[i] * hosted[i];
            difference += (hosted[i] - input[i]) * (hosted[i] - input[i]);
        }
        EXPECT_GT (energy, 100.0);
        EXPECT_GT (difference, 100.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const ::testing::TestParamInfo<Format>& p) { return formatName (p.param); });

TEST (Lv2Bundle, UriInTheManifestMatchesTheBinary)
{
    const juce::File bundle = juce::File (VANTOR_LV2_DIR).getChildFile ("Vantor.lv2");
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_TRUE (manifest.contains (juce::String ("<") + VANTOR_LV2_URI + ">")) << manifest;
    juce::MemoryBlock binary;
    ASSERT_TRUE (bundle.getChildFile ("Vantor.so").loadFileAsData (binary));
    const std::string bytes ((const char*) binary.getData(), binary.getSize());
    EXPECT_NE (bytes.find (VANTOR_LV2_URI), std::string::npos);
    EXPECT_EQ (manifest.indexOf ("<Vantor>"), -1);
}

// --- what a strict validator throws at a plug-in ---------------------------

TEST_P (Hosted, ManyInstancesComeAndGo)
{
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < 8; ++i)
        {
            instances.push_back (load (GetParam()));
            ASSERT_NE (instances.back(), nullptr);
        }
        for (auto& p : instances)
            process (*p, tsig::noise (1024, 0.3f, 3), 256);
    }
}

TEST_P (Hosted, RatesBlockSizesAndParameterSweeps)
{
    tsig::Lcg g (31);
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 22050.0, 8000.0, 384000.0, 11025.5 })
    {
        SCOPED_TRACE (rate);
        auto p = load (GetParam(), true, rate, 8192);
        ASSERT_NE (p, nullptr);
        const auto input = tsig::pluckedPhrase ((int) rate, 1.0);
        juce::AudioBuffer<float> buffer (1, 8192);
        juce::MidiBuffer midi;
        for (size_t pos = 0; pos < input.size();)
        {
            const int n = (int) (g.next() % 8193); // 0 included
            const int m = (int) std::min<size_t> ((size_t) n, input.size() - pos);
            buffer.setSize (1, m, false, false, true);
            buffer.copyFrom (0, 0, input.data() + pos, m);
            auto& q = *p->getParameters()[(int) (g.next() % 4)];
            q.setValueNotifyingHost ((float) (g.next() % 10001) / 10000.0f);
            p->processBlock (buffer, midi);
            for (int i = 0; i < m; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::abs (buffer.getSample (0, i)) < 8.0f);
            pos += (size_t) std::max (m, 1);
        }
    }
}

TEST_P (Hosted, BlocksLongerThanTheEnginesBufferAndSilence)
{
    auto p = load (GetParam(), true, 48000.0, 200000);
    ASSERT_NE (p, nullptr);
    auto silence = process (*p, std::vector<float> (200000, 0.0f), 200000);
    for (float v : silence)
        ASSERT_EQ (v, 0.0f);
    auto x = process (*p, tsig::pluckedPhrase (48000, 4.2), 200000);
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST_P (Hosted, NonFiniteInputDoesNotStickAndResetsBetweenBlocks)
{
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);
    auto bad = tsig::noise (512, 0.5f, 5);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[20] = std::numeric_limits<float>::infinity();
    process (*p, bad, 512);
    auto after = process (*p, std::vector<float> (4096, 0.0f), 512);
    for (float v : after)
        ASSERT_EQ (v, 0.0f);

    // Resets and state changes between blocks, as a host sends them.
    tsig::Lcg g (8);
    juce::MemoryBlock state;
    const auto phrase = tsig::pluckedPhrase (48000, 2.0);
    std::vector<float> music;
    for (size_t pos = 0; pos < phrase.size(); pos += 4800)
    {
        switch (g.next() % 3)
        {
            case 0:
                p->reset();
                break;
            case 1:
                p->getStateInformation (state);
                break;
            default:
                if (state.getSize() > 0)
                    p->setStateInformation (state.getData(), (int) state.getSize());
                break;
        }
        auto piece = process (*p, std::vector<float> (phrase.begin() + (long) pos, phrase.begin() + (long) std::min (pos + 4800, phrase.size())), 256);
        music.insert (music.end(), piece.begin(), piece.end());
    }
    for (float v : music)
        ASSERT_TRUE (std::isfinite (v));
}

// --- the editor of the hosted plug-in, on a display ------------------------
// Runs under a private Xvfb (its own CTest entry); the plain test run, which
// has no display, leaves these out.

class HostedEditor : public ::testing::TestWithParam<Format>
{
};

// The framework's LV2 host queues a call into its window-embedding component
// for each move of the plug-in's window and does not cancel it when the
// component is deleted (a use after free under AddressSanitizer on a busy
// machine). Before an editor closes, its size is left to settle and the
// message queue to run dry, so that no such call is still waiting.
namespace
{
void settleBeforeClosing (juce::Component& editor)
{
    auto* messages = juce::MessageManager::getInstance();
    auto last = editor.getBounds();
    for (int quiet = 0, rounds = 0; quiet < 10 && rounds < 300; ++rounds)
    {
        messages->runDispatchLoopUntil (10);
        quiet = editor.getBounds() == last ? quiet + 1 : 0;
        last = editor.getBounds();
    }
    for (int i = 0; i < 3; ++i)
    {
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        while (! done)
            messages->runDispatchLoopUntil (1);
    }
}
} // namespace

TEST_P (HostedEditor, OpensAndClosesRepeatedlyWhileTheProcessorRuns)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under tests/run-with-xvfb.sh";
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->hasEditor());

    // The host's audio and automation threads keep going the whole time.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        const auto phrase = tsig::pluckedPhrase (48000, 1.0);
        for (size_t pos = 0; ! stop.load(); pos = (pos + 256) % (phrase.size() - 256))
        {
            buffer.copyFrom (0, 0, phrase.data() + pos, 256);
            p->processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    std::abort();
            ++blocks;
        }
    });
    std::thread automation ([&] {
        tsig::Lcg g (12);
        while (! stop.load())
        {
            p->getParameters()[(int) (g.next() % 4)]->setValueNotifyingHost ((float) (g.next() % 1001) / 1000.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << round;
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        settleBeforeClosing (*editor);
        p->editorBeingDeleted (editor.get());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    stop = true;
    audio.join();
    automation.join();
    EXPECT_GT (blocks.load(), 10);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const ::testing::TestParamInfo<Format>& p) { return formatName (p.param); });

// Vantor's own LV2 binding through the framework's LV2 hosting: a setting in
// the musician's units on its control ports (which a host shows as 0 to 1)
// plays what the engine plays for the same setting.
TEST (Lv2Ports, ASettingInUnitsPlaysWhatTheEnginePlays)
{
    // Its identity, ports and defaults are the hosted tests' (LV2 above).
    auto p = load (Format::lv2);
    ASSERT_NE (p, nullptr);

    // Mode 2, Timing 25 ms, Pitch 0 (no drift), Phase Normal.
    byName (*p, "Mode")->setValueNotifyingHost (1.0f / 3.0f);
    byName (*p, "Timing")->setValueNotifyingHost (0.5f);
    byName (*p, "Pitch")->setValueNotifyingHost (0.0f);
    byName (*p, "Phase")->setValueNotifyingHost (0.0f);
    const auto input = tsig::pluckedPhrase (48000, 2.0);
    const auto hosted = process (*p, input, 512);

    const float setting[] = { ParameterModel::valueOfUnits (0, 2), ParameterModel::valueOfUnits (1, 25), 0.0f, 0.0f };
    EXPECT_EQ (bitMismatches (hosted, renderByTheEngine (input, setting)), 0u);
}

// --- the binding's editor, as the bundle's X11 UI ---------------------------
namespace
{
using onscreen::grab;

void runMessagesFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs a command while the message loop keeps going, so that both copies of
// the framework see the events it causes as they come.
void runWhilePumping (const juce::StringArray& command)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (command)) << command.joinIntoString (" ");
    while (child.isRunning())
        runMessagesFor (10);
}

// Keeps the message loop going until the condition holds, 20 s at most: the
// UI runs in another copy of the framework, and slowly under a sanitizer.
template <typename Condition>
bool eventually (Condition condition)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (condition())
            return true;
        runMessagesFor (20);
    }
    return condition();
}

// Drawn, and not changing any more.
bool settled (juce::Rectangle<int> area)
{
    return onscreen::drawnAndStill (area, [] { runMessagesFor (100); });
}
} // namespace

// The editor opens inside the host's window; a drag on the Timing knob
// reaches the host as a write to the Timing port, and a Mode the host sets
// moves the Mode knob.
TEST (Lv2Editor, TalksToTheHostThroughPortsAlone)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under tests/run-with-xvfb.sh";
    auto p = load (Format::lv2);
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (eventually ([&] { return editor->getWidth() > 300; }));
    ASSERT_GT (editor->getHeight(), 100);

    const auto origin = editor->getScreenPosition();
    const auto timingArea = onscreen::knob (ParameterModel::timing, editor->getWidth(), origin);
    const auto modeArea = onscreen::knob (ParameterModel::mode, editor->getWidth(), origin);
    // The framework's host sizes the window it embeds the UI's window in
    // when its editor is resized, and takes the UI's own size only if it was
    // watching when the UI set it; on a slow machine it may be left at one
    // pixel. A size change of the host's editor sizes it again.
    const auto size = editor->getBounds();
    int tries = 0;
    ASSERT_TRUE (eventually ([&] {
        if (++tries % 25 == 0)
        {
            editor->setSize (size.getWidth(), size.getHeight() + 1);
            runMessagesFor (100);
            editor->setSize (size.getWidth(), size.getHeight());
        }
        return settled (timingArea) && settled (modeArea);
    })) << "the editor was never drawn";
    ASSERT_EQ (editor->getBounds(), size);

    auto* timing = byName (*p, "Timing");
    const float before = timing->getValue();
    runWhilePumping (onscreen::dragUp (timingArea.getCentre()));
    // The framework's host takes a UI's port writes in with the next block.
    EXPECT_TRUE (eventually ([&] {
        process (*p, std::vector<float> (512, 0.0f), 512);
        return timing->getValue() > before + 0.05f;
    })) << "the drag did not reach the Timing port";

    ASSERT_TRUE (eventually ([&] { return settled (modeArea); }));
    const auto modeBefore = grab (modeArea);
    runMessagesFor (300);
    ASSERT_EQ (grab (modeArea), modeBefore) << "the Mode knob's picture changes by itself";
    byName (*p, "Mode")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (eventually ([&] {
        process (*p, std::vector<float> (512, 0.0f), 512);
        return grab (modeArea) != modeBefore;
    })) << "the Mode knob did not follow the host";

    settleBeforeClosing (*editor);
    p->editorBeingDeleted (editor.get());
    editor.reset();
    runMessagesFor (50);
}
