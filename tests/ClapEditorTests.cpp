// The CLAP's editor in the tests' own host, on a display: embedded in a
// window of the host's, driven by the host's timer, sized as the host asks,
// talking to the host through parameter events. Runs under a private Xvfb
// (its own CTest entry).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "ClapTestHost.h"
#include "EditorOnScreen.h"
#include "HostAudioThread.h"
#include "ParameterModel.h"
#include "Product.h"
#include "PluginCore.h"
#include "TestSignals.h"

namespace
{
class ClapEditor : public ::testing::Test
{
protected:
    // Vantor's editor, or the editor of the plug-in with this ID.
    explicit ClapEditor (const char* id = nullptr) : clap (48000, 512, id), outputs (id != nullptr ? 2 : 1) {}

    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under tests/run-with-xvfb.sh";
        ASSERT_TRUE (parent.open());
        gui = static_cast<const clap_plugin_gui_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_GUI));
        timer = static_cast<const clap_plugin_timer_support_t*> (clap.plugin->get_extension (clap.plugin, CLAP_EXT_TIMER_SUPPORT));
        ASSERT_NE (gui, nullptr);
        ASSERT_NE (timer, nullptr);
    }

    // Opens the editor as hosts do: create, scale, size, parent, show.
    void open (double scale = 1.0)
    {
        ASSERT_TRUE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->set_scale (clap.plugin, scale));
        clap_window_t w {};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = parent.id();
        ASSERT_TRUE (gui->set_parent (clap.plugin, &w));
        ASSERT_TRUE (gui->show (clap.plugin));
    }

    void close()
    {
        gui->hide (clap.plugin);
        gui->destroy (clap.plugin);
    }

    // The host's timer for a while; each tick may also run a block, as a host
    // whose audio is running does.
    void tick (int ms, bool withBlocks = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            for (auto id : clap.host.timers)
                timer->on_timer (clap.plugin, id);
            if (withBlocks)
            {
                Events none;
                block (none);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        } while (std::chrono::steady_clock::now() < end);
    }

    template <typename Condition>
    bool eventually (Condition condition, bool withBlocks = false)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (condition())
                return true;
            tick (20, withBlocks);
        }
        return condition();
    }

    // A block of silence, in place for Vantor, to a pair for Vantor Stereo.
    void block (Events& events)
    {
        std::vector<float> in (256, 0.0f), left (256), right (256);
        if (outputs == 1)
            clap.process (in.data(), 256, events);
        else
            clap.process (in.data(), left.data(), right.data(), 256, events);
    }

    // Whether the last event the host was told ends a gesture.
    bool toldGestureEnd()
    {
        const std::lock_guard<std::mutex> hold (clap.host.lock);
        return ! clap.host.told.empty() && clap.host.told.back().first == CLAP_EVENT_PARAM_GESTURE_END;
    }

    juce::Rectangle<int> size() const
    {
        uint32_t w = 0, h = 0;
        EXPECT_TRUE (gui->get_size (clap.plugin, &w, &h));
        return { (int) w, (int) h };
    }

    HostWindow parent { 1400, 900 };
    ClapPlugin clap;
    const int outputs;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* timer = nullptr;
};

class ClapEditorStereo : public ClapEditor
{
protected:
    ClapEditorStereo() : ClapEditor (Product::Stereo::clapId) {}
};
} // namespace

// Ten times open and closed while the host's audio thread runs blocks with
// automation in them: each time the editor sits inside the host's window with
// a size, ticks on the host's timer, and gives the timer back when it goes.
TEST_F (ClapEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    HostAudioThread audio ([&] (const float* in, float* out, int n, int parameter, int offset, float value) {
        std::copy (in, in + n, out);
        Events automation;
        automation.add ((uint32_t) offset, parameter, ParameterModel::unitsOf (parameter, value));
        clap.process (out, (uint32_t) n, automation);
    });

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        open();
        EXPECT_EQ (clap.host.timers.size(), 1u);
        EXPECT_EQ (parent.children(), 1u);
        tick (100);
        EXPECT_GT (size().getWidth(), 300);
        EXPECT_GT (size().getHeight(), 100);
        close();
        EXPECT_TRUE (clap.host.timers.empty());
        EXPECT_EQ (parent.children(), 0u);
    }
    EXPECT_GT (audio.stop(), 10);
}

// A drag on the Timing knob reaches the host as a gesture with values in
// between, in order, and the plug-in plays it, also when the host's queue
// takes only one event a block (nothing is lost, nothing plays that the host
// was not told); a Mode the host sets moves the Mode knob.
TEST_F (ClapEditor, KnobsAndTheHostTalkThroughParameterEvents)
{
    for (const int perBlock : { -1, 1 })
    {
        SCOPED_TRACE (perBlock < 0 ? "a queue with room" : "one event a block");
        clap.host.perBlock = perBlock;
        {
            const std::lock_guard<std::mutex> hold (clap.host.lock);
            clap.host.told.clear();
        }
        open();
        ASSERT_TRUE (eventually ([&] { return size().getWidth() > 300; }));
        const auto timingArea = onscreen::knob (ParameterModel::timing, size().getWidth()), modeArea = onscreen::knob (ParameterModel::mode, size().getWidth());
        const auto wait = [&] { tick (100); };
        ASSERT_TRUE (eventually ([&] { return onscreen::drawnAndStill (timingArea, wait) && onscreen::drawnAndStill (modeArea, wait); })) << "never drawn";

        const double before = clap.value (ParameterModel::timing);
        juce::ChildProcess drag;
        ASSERT_TRUE (drag.start (onscreen::dragUp (timingArea.getCentre(), perBlock < 0 ? 60 : -60)));
        while (drag.isRunning())
            tick (10, true);
        ASSERT_TRUE (eventually ([&] { return toldGestureEnd(); }, true));
        EXPECT_GT (clap.host.flushRequests.load(), 0);
        {
            const std::lock_guard<std::mutex> hold (clap.host.lock);
            const auto& told = clap.host.told;
            ASSERT_GE (told.size(), 3u);
            EXPECT_EQ (told.front().first, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            for (const auto& [type, event] : told)
                EXPECT_EQ (event.param_id, (clap_id) ParameterModel::timing);
            for (size_t k = 1; k + 1 < told.size(); ++k)
                EXPECT_EQ (told[k].first, CLAP_EVENT_PARAM_VALUE) << k;
            EXPECT_EQ (told[told.size() - 2].second.value, clap.value (ParameterModel::timing));
        }
        if (perBlock < 0)
            EXPECT_GT (clap.value (ParameterModel::timing), before + 1.0);
        else
            EXPECT_LT (clap.value (ParameterModel::timing), before - 1.0);

        const auto modeBefore = onscreen::grab (modeArea);
        tick (300, true);
        ASSERT_EQ (onscreen::grab (modeArea), modeBefore) << "the Mode knob changes by itself";
        Events automation;
        automation.add (100, ParameterModel::mode, perBlock < 0 ? 1 : 3);
        std::vector<float> block (256, 0.0f);
        clap.process (block.data(), 256, automation);
        EXPECT_TRUE (eventually ([&] { return onscreen::grab (modeArea) != modeBefore; })) << "the Mode knob did not follow the host";
        close();
    }
}

// Every size the editor takes keeps its aspect and its limits, whatever the
// host proposes; a new scale from the host gives a size the host is told; a
// host without a timer or with another window system gets no editor.
TEST_F (ClapEditor, SizesScaleAndRefusals)
{
    open();
    // The editor first takes the width the user left it at.
    tick (200);
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (clap.plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width * 360, hints.aspect_ratio_height * 620);
    uint32_t least[2] = { 0, 0 }, most[2] = { 100000, 100000 };
    ASSERT_TRUE (gui->adjust_size (clap.plugin, &least[0], &least[1]));
    ASSERT_TRUE (gui->adjust_size (clap.plugin, &most[0], &most[1]));
    EXPECT_GT (least[0], 0u);
    EXPECT_GT (most[0], least[0]);

    const std::pair<uint32_t, uint32_t> proposals[] = { { 800, 800 }, { 1200, 300 }, { 10, 10 }, { 4000, 4000 }, { 700, 406 }, { 0, 500 } };
    for (auto [w, h] : proposals)
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        ASSERT_TRUE (gui->adjust_size (clap.plugin, &w, &h));
        EXPECT_NEAR ((double) w / h, 620.0 / 360.0, 0.01);
        EXPECT_GE (w, least[0]);
        EXPECT_LE (w, most[0]);
        ASSERT_TRUE (gui->set_size (clap.plugin, w, h));
        tick (50);
        EXPECT_EQ (size(), juce::Rectangle<int> ((int) w, (int) h));
        // What the editor took is what it proposes for itself.
        uint32_t again[2] = { w, h };
        ASSERT_TRUE (gui->adjust_size (clap.plugin, &again[0], &again[1]));
        EXPECT_EQ (again[0], w);
        EXPECT_EQ (again[1], h);
    }
    clap.host.resizeRequests.clear();
    ASSERT_TRUE (gui->set_scale (clap.plugin, 2.0));
    tick (100);
    ASSERT_FALSE (clap.host.resizeRequests.empty()) << "the host was not told the scaled size";
    EXPECT_EQ (size(), juce::Rectangle<int> ((int) clap.host.resizeRequests.back().first, (int) clap.host.resizeRequests.back().second));
    EXPECT_NEAR ((double) size().getWidth() / size().getHeight(), 620.0 / 360.0, 0.01);
    close();

    EXPECT_FALSE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->create (clap.plugin, CLAP_WINDOW_API_WAYLAND, false));
    clap.host.offersTimers = false;
    EXPECT_FALSE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    clap.host.offersTimers = true;
    EXPECT_TRUE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    gui->destroy (clap.plugin);
}

// An editor holds no engine: every instance in a process takes the next
// drift seed as it is made, so an editor that made an engine of its own would
// change the double of every instance made after it was opened.
TEST_F (ClapEditor, OpeningEditorsLeavesTheDoubleOfLaterInstancesAsItWas)
{
    const auto phrase = tsig::pluckedPhrase (48000, 2.0);
    const auto doubled = [&] (auto&& process) {
        auto out = phrase;
        for (size_t at = 0; at < out.size(); at += 256)
            process (out.data() + at, (uint32_t) std::min<size_t> (256, out.size() - at));
        return out;
    };
    const auto ofClap = [&] (ClapPlugin& p) {
        return doubled ([&] (float* io, uint32_t n) {
            Events none;
            p.process (io, n, none);
        });
    };
    const auto ofSeed = [&] (uint32_t seed) {
        PluginCore core;
        core.seedRandom (seed);
        return doubled ([&] (float* io, uint32_t n) { core.process (io, (int32_t) n); });
    };

    // The seed the fixture's instance drew, from its double.
    const auto first = ofClap (clap);
    uint32_t seed = 1;
    while (seed < 256 && ofSeed (seed) != first)
        ++seed;
    ASSERT_LT (seed, 256u) << "no seed gives the instance's double";
    ASSERT_NE (ofSeed (seed + 1), ofSeed (seed + 4)) << "the phrase must tell seeds apart";

    for (int round = 0; round < 3; ++round)
    {
        open();
        tick (50);
        close();
    }
    ClapPlugin later { 48000 };
    EXPECT_TRUE (ofClap (later) == ofSeed (seed + 1));
}

// Vantor Stereo's editor in the host: a drag on Width reaches the host as a
// gesture with values and plays; a Voices the host sets moves the Voices
// switch; the editor keeps the window's aspect.
TEST_F (ClapEditorStereo, TalksThroughItsOwnParameters)
{
    open();
    ASSERT_TRUE (eventually ([&] { return size().getWidth() > 300; }));
    EXPECT_NEAR ((double) size().getWidth() / size().getHeight(), 620.0 / 360.0, 0.01);
    const auto& face = EditorLayout::stereo;
    const auto widthArea = onscreen::knob (ParameterModel::width, size().getWidth(), {}, face);
    const auto voicesArea = onscreen::knob (ParameterModel::voices, size().getWidth(), {}, face);
    const auto wait = [&] { tick (100); };
    ASSERT_TRUE (eventually ([&] { return onscreen::drawnAndStill (widthArea, wait) && onscreen::drawnAndStill (voicesArea, wait); })) << "never drawn";

    juce::ChildProcess drag;
    ASSERT_TRUE (drag.start (onscreen::dragUp (widthArea.getCentre(), -60)));
    while (drag.isRunning())
        tick (10, true);
    ASSERT_TRUE (eventually ([&] { return toldGestureEnd(); }, true));
    {
        const std::lock_guard<std::mutex> hold (clap.host.lock);
        ASSERT_GE (clap.host.told.size(), 3u);
        for (const auto& [type, event] : clap.host.told)
            EXPECT_EQ (event.param_id, (clap_id) ParameterModel::width);
        EXPECT_EQ (clap.host.told[clap.host.told.size() - 2].second.value, clap.value (ParameterModel::width));
    }
    EXPECT_LT (clap.value (ParameterModel::width), 90.0);

    const auto pair = onscreen::grab (voicesArea);
    Events automation;
    automation.add (10, ParameterModel::voices, 1);
    block (automation);
    EXPECT_EQ (clap.value (ParameterModel::voices), 1.0);
    EXPECT_TRUE (eventually ([&] { return onscreen::grab (voicesArea) != pair; })) << "the Voices switch did not follow the host";
    close();
}
