// The VST3's editor in the tests' own host, on a display: the plug-in's view
// embedded in a window of the host's, driven by the host's run loop, sized
// through the host's frame, talking to the host through its component
// handler. Runs under a private Xvfb (its own CTest entry).

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "EditorOnScreen.h"
#include "HostAudioThread.h"
#include "ParameterModel.h"
#include "TestSignals.h"
#include "Vst3.h"
#include "Vst3TestHost.h"

using namespace vst3host;

namespace
{
// The host's frame and run loop, as the SDK's own editorhost has them: a
// resize the view asks for resizes the host's window and calls onSize, unless
// getSize already gives the size asked for; a descriptor is watched once, and
// each unregistering drops one watch of the handler.
struct Frame : Local<IPlugFrame>, Local<Linux::IRunLoop>
{
    HostWindow* window = nullptr;

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (std::memcmp (wanted, Linux::IRunLoop::iid.toTUID(), sizeof (TUID)) == 0)
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        return Local<IPlugFrame>::queryInterface (wanted, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        resizes.push_back (*size);
        ViewRect now;
        if (view->getSize (&now) != kResultOk)
            return kInternalError;
        if (now.getWidth() == size->getWidth() && now.getHeight() == size->getHeight())
            return kResultTrue;
        if (window != nullptr)
            window->resize (size->getWidth(), size->getHeight());
        if (view->getSize (&now) != kResultOk)
            return kInternalError;
        if (now.getWidth() != size->getWidth() || now.getHeight() != size->getHeight())
            view->onSize (size);
        return kResultTrue;
    }
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        for (const auto& h : handlers)
            if (h.second == fd)
                return kInvalidArgument;
        handlers.emplace_back (handler, fd);
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        const auto found = std::find_if (handlers.begin(), handlers.end(), [&] (const auto& h) { return h.first == handler; });
        if (found == handlers.end())
            return kResultFalse;
        handlers.erase (found);
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval) override
    {
        timers.push_back (handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove (timers.begin(), timers.end(), handler), timers.end());
        return kResultOk;
    }

    // One turn of the host's loop: the timers, and each descriptor that can
    // be read.
    void turn()
    {
        for (auto* t : std::vector<Linux::ITimerHandler*> (timers))
            t->onTimer();
        for (const auto& [handler, fd] : std::vector<std::pair<Linux::IEventHandler*, int>> (handlers))
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 0) > 0)
                handler->onFDIsSet (fd);
        }
    }

    std::vector<ViewRect> resizes;
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Linux::ITimerHandler*> timers;
};

// What the controller told the host, in order.
struct Handler : Local<Vst::IComponentHandler>
{
    enum Kind
    {
        begin,
        perform,
        end
    };
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return note (begin, id, 0); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override { return note (perform, id, value); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return note (end, id, 0); }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    tresult note (Kind kind, Vst::ParamID id, Vst::ParamValue value)
    {
        const std::lock_guard<std::mutex> hold (lock);
        told.push_back ({ kind, id, value });
        return kResultOk;
    }
    struct Told
    {
        Kind kind;
        Vst::ParamID id;
        Vst::ParamValue value;
    };
    std::mutex lock;
    std::vector<Told> told;
};

class Vst3Editor : public ::testing::Test
{
protected:
    // Vantor's view, or another plug-in's of the module.
    explicit Vst3Editor (const Vst3::Plugin& which = Vst3::vantor) : plugin (48000, 512, nullptr, which), outputs (which.outputChannels) {}

    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under tests/run-with-xvfb.sh";
        ASSERT_TRUE (parent.open());
        frame.window = &parent;
        ASSERT_EQ (plugin.controller->setComponentHandler (&handler), kResultOk);
    }
    void TearDown() override
    {
        if (view != nullptr)
            close();
        plugin.controller->setComponentHandler (nullptr);
    }

    void open (float scale = 1.0f)
    {
        view = plugin.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ (view->setFrame (&frame), kResultOk);
        if (scale != 1.0f)
        {
            IPlugViewContentScaleSupport* scaling = nullptr;
            ASSERT_EQ (view->queryInterface (IPlugViewContentScaleSupport::iid, (void**) &scaling), kResultOk);
            ASSERT_EQ (scaling->setContentScaleFactor (scale), kResultOk);
            scaling->release();
        }
        // As editorhost does: the window the size the view gives.
        ViewRect r;
        ASSERT_EQ (view->getSize (&r), kResultOk);
        parent.resize (r.getWidth(), r.getHeight());
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent.id()), kPlatformTypeX11EmbedWindowID), kResultOk);
    }

    void close()
    {
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }

    // The host's loop for a while; each turn may also run a block.
    void turn (int ms, bool withBlocks = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            frame.turn();
            if (withBlocks)
            {
                std::vector<float> block (256, 0.0f), right (256);
                plugin.process (block.data(), block.data(), 256, nullptr, outputs == 2 ? right.data() : nullptr);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        } while (std::chrono::steady_clock::now() < end);
    }

    template <typename Condition>
    bool eventually (Condition condition)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (condition())
                return true;
            turn (20);
        }
        return condition();
    }

    juce::Rectangle<int> size()
    {
        ViewRect r;
        EXPECT_EQ (view->getSize (&r), kResultOk);
        return { r.getWidth(), r.getHeight() };
    }

    HostWindow parent { 1400, 900 };
    Plugin plugin;
    const int32 outputs;
    Frame frame;
    Handler handler;
    IPlugView* view = nullptr;
};

class Vst3EditorStereo : public Vst3Editor
{
protected:
    Vst3EditorStereo() : Vst3Editor (Vst3::stereo) {}
};
} // namespace

// Ten times opened and closed while the host's audio thread runs blocks with
// changes in them: each time the view sits inside the host's window with a
// size, runs on the host's loop, and leaves the loop when it goes.
TEST_F (Vst3Editor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    HostAudioThread audio ([&] (const float* in, float* out, int n, int parameter, int offset, float value) {
        Changes automation;
        automation.add (Vst3::vantor.idOf (parameter), offset, value);
        plugin.process (in, out, n, &automation);
    });

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        open();
        EXPECT_EQ (frame.timers.size(), 1u);
        EXPECT_FALSE (frame.handlers.empty()) << "the display's descriptor is not watched";
        EXPECT_EQ (parent.children(), 1u);
        turn (100);
        EXPECT_GT (size().getWidth(), 300);
        EXPECT_GT (size().getHeight(), 100);
        close();
        EXPECT_TRUE (frame.timers.empty());
        EXPECT_TRUE (frame.handlers.empty());
    }
    EXPECT_GT (audio.stop(), 10);
}

// A drag on the Timing knob reaches the host as begin, performs, end, and the
// controller holds the value; a Mode the host sets moves the Mode knob.
TEST_F (Vst3Editor, KnobsAndTheHostTalkThroughTheController)
{
    open();
    ASSERT_TRUE (eventually ([&] { return size().getWidth() > 300; }));
    const auto timingArea = onscreen::knob (ParameterModel::timing, size().getWidth()), modeArea = onscreen::knob (ParameterModel::mode, size().getWidth());
    const auto settled = [&] (juce::Rectangle<int> a) { return onscreen::drawnAndStill (a, [&] { turn (100); }); };
    ASSERT_TRUE (eventually ([&] { return settled (timingArea) && settled (modeArea); })) << "never drawn";

    const auto timing = Vst3::vantor.idOf (ParameterModel::timing);
    const double before = plugin.controller->getParamNormalized (timing);
    juce::ChildProcess drag;
    ASSERT_TRUE (drag.start (onscreen::dragUp (timingArea.getCentre())));
    while (drag.isRunning())
        turn (10);
    ASSERT_TRUE (eventually ([&] {
        const std::lock_guard<std::mutex> hold (handler.lock);
        return ! handler.told.empty() && handler.told.back().kind == Handler::end;
    }));
    {
        const std::lock_guard<std::mutex> hold (handler.lock);
        const auto& told = handler.told;
        ASSERT_GE (told.size(), 3u);
        EXPECT_EQ (told.front().kind, Handler::begin);
        for (const auto& t : told)
            EXPECT_EQ (t.id, timing);
        for (size_t k = 1; k + 1 < told.size(); ++k)
            EXPECT_EQ (told[k].kind, Handler::perform) << k;
        EXPECT_EQ (told[told.size() - 2].value, plugin.controller->getParamNormalized (timing));
    }
    EXPECT_GT (plugin.controller->getParamNormalized (timing), before + 0.03);

    const auto modeBefore = onscreen::grab (modeArea);
    turn (300);
    ASSERT_EQ (onscreen::grab (modeArea), modeBefore) << "the Mode knob changes by itself";
    ASSERT_EQ (plugin.controller->setParamNormalized (Vst3::vantor.idOf (ParameterModel::mode), 0.0), kResultOk);
    EXPECT_TRUE (eventually ([&] { return onscreen::grab (modeArea) != modeBefore; })) << "the Mode knob did not follow the host";
}

// Every size the view takes keeps the editor's aspect and limits, whatever
// the host proposes; a new content scale gives a size the host's frame is
// asked for; a window system other than X11 is refused.
TEST_F (Vst3Editor, SizesScaleAndRefusals)
{
    open();
    turn (200);
    EXPECT_EQ (view->canResize(), kResultTrue);
    EXPECT_NE (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);
    ViewRect least (0, 0, 0, 0), most (0, 0, 100000, 100000);
    ASSERT_EQ (view->checkSizeConstraint (&least), kResultTrue);
    ASSERT_EQ (view->checkSizeConstraint (&most), kResultTrue);
    EXPECT_GT (least.getWidth(), 0);
    EXPECT_GT (most.getWidth(), least.getWidth());
    const std::pair<int, int> proposals[] = { { 800, 800 }, { 1200, 300 }, { 10, 10 }, { 4000, 4000 }, { 700, 406 } };
    for (auto [w, h] : proposals)
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        ViewRect r (0, 0, w, h);
        ASSERT_EQ (view->checkSizeConstraint (&r), kResultTrue);
        EXPECT_NEAR ((double) r.getWidth() / r.getHeight(), 620.0 / 360.0, 0.01);
        EXPECT_GE (r.getWidth(), least.getWidth());
        EXPECT_LE (r.getWidth(), most.getWidth());
        ASSERT_EQ (view->onSize (&r), kResultOk);
        turn (50);
        EXPECT_EQ (size(), juce::Rectangle<int> (r.getWidth(), r.getHeight()));
    }
    frame.resizes.clear();
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ (view->queryInterface (IPlugViewContentScaleSupport::iid, (void**) &scaling), kResultOk);
    ASSERT_EQ (scaling->setContentScaleFactor (2.0f), kResultOk);
    scaling->release();
    turn (100);
    ASSERT_FALSE (frame.resizes.empty()) << "the host was not asked for the scaled size";
    EXPECT_EQ (size(), juce::Rectangle<int> (frame.resizes.back().getWidth(), frame.resizes.back().getHeight()));
}

// Every way a size changes ends with the host's window, the size the view
// gives and the editor's own window the same: the host resizing its window
// (to a size the editor takes, below its least, beyond its most), the
// editor's corner dragged, a new content scale.
TEST_F (Vst3Editor, EveryResizeEndsWithWindowAndViewTheSameSize)
{
    open();
    turn (200);
    const auto agree = [&] {
        turn (150);
        const auto given = size();
        const std::pair<int, int> viewSize { given.getWidth(), given.getHeight() };
        return parent.size() == viewSize && parent.childSize() == viewSize;
    };
    const auto describe = [&] {
        return "window " + std::to_string (parent.size().first) + "x" + std::to_string (parent.size().second) + ", view " + std::to_string (size().getWidth()) +
               "x" + std::to_string (size().getHeight()) + ", editor " + std::to_string (parent.childSize().first) + "x" +
               std::to_string (parent.childSize().second);
    };
    ASSERT_TRUE (agree()) << describe();

    // The host resizes its window and tells the view, as editorhost does.
    const std::pair<int, int> hostSizes[] = { { 700, 406 }, { 300, 200 }, { 1390, 890 }, { 800, 500 } };
    for (const auto& [w, h] : hostSizes)
    {
        SCOPED_TRACE ("host " + std::to_string (w) + "x" + std::to_string (h));
        parent.resize (w, h);
        ViewRect r (0, 0, w, h), now;
        ASSERT_EQ (view->getSize (&now), kResultOk);
        if (now.getWidth() != w || now.getHeight() != h)
        {
            ASSERT_EQ (view->onSize (&r), kResultOk);
        }
        EXPECT_TRUE (agree()) << describe();
    }

    // The corner handle dragged up and left.
    const auto before = size();
    juce::ChildProcess drag;
    ASSERT_TRUE (drag.start (juce::StringArray { "xdotool", "mousemove", juce::String (before.getWidth() - 4), juce::String (before.getHeight() - 4),
                                                 "mousedown", "1", "mousemove", juce::String (before.getWidth() - 40), juce::String (before.getHeight() - 30),
                                                 "mousemove", juce::String (before.getWidth() - 90), juce::String (before.getHeight() - 60), "mouseup", "1" }));
    while (drag.isRunning())
        turn (10);
    EXPECT_TRUE (eventually ([&] { return size().getWidth() < before.getWidth(); })) << "the corner drag did not resize";
    EXPECT_TRUE (agree()) << "corner: " << describe();

    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ (view->queryInterface (IPlugViewContentScaleSupport::iid, (void**) &scaling), kResultOk);
    ASSERT_EQ (scaling->setContentScaleFactor (1.5f), kResultOk);
    scaling->release();
    EXPECT_TRUE (agree()) << "scale: " << describe();
}

// Vantor Stereo's view: a drag on Double reaches the host as begin,
// performs, end, and the controller holds it; a Voices the host sets moves
// the Voices switch; the view keeps the window's aspect.
TEST_F (Vst3EditorStereo, TalksThroughItsOwnParameters)
{
    open();
    ASSERT_TRUE (eventually ([&] { return size().getWidth() > 300; }));
    EXPECT_NEAR ((double) size().getWidth() / size().getHeight(), 620.0 / 360.0, 0.01);
    const auto& face = EditorLayout::stereo;
    const auto doubleArea = onscreen::knob (ParameterModel::doubleLevel, size().getWidth(), {}, face);
    const auto voicesArea = onscreen::knob (ParameterModel::voices, size().getWidth(), {}, face);
    const auto settled = [&] (juce::Rectangle<int> a) { return onscreen::drawnAndStill (a, [&] { turn (100); }); };
    ASSERT_TRUE (eventually ([&] { return settled (doubleArea) && settled (voicesArea); })) << "never drawn";

    const auto level = Vst3::stereo.idOf (ParameterModel::doubleLevel);
    const double before = plugin.controller->getParamNormalized (level);
    juce::ChildProcess drag;
    ASSERT_TRUE (drag.start (onscreen::dragUp (doubleArea.getCentre(), -60)));
    while (drag.isRunning())
        turn (10, true);
    ASSERT_TRUE (eventually ([&] {
        const std::lock_guard<std::mutex> hold (handler.lock);
        return ! handler.told.empty() && handler.told.back().kind == Handler::end;
    }));
    {
        const std::lock_guard<std::mutex> hold (handler.lock);
        ASSERT_GE (handler.told.size(), 3u);
        for (const auto& t : handler.told)
            EXPECT_EQ (t.id, level);
        EXPECT_EQ (handler.told[handler.told.size() - 2].value, plugin.controller->getParamNormalized (level));
    }
    EXPECT_LT (plugin.controller->getParamNormalized (level), before - 0.03);

    const auto pair = onscreen::grab (voicesArea);
    ASSERT_EQ (plugin.controller->setParamNormalized (Vst3::stereo.idOf (ParameterModel::voices), 1.0), kResultOk);
    EXPECT_TRUE (eventually ([&] { return onscreen::grab (voicesArea) != pair; })) << "the Voices switch did not follow the host";
}
