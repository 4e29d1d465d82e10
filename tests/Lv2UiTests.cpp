// The LV2 UI in a small host of the tests' own, on a bare X server: the
// host's window and ui:resize, the UI's window and idle interface, and what
// the X server knows of both. Runs under a private Xvfb (its own CTest
// entry).

// gtest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EditorOnScreen.h"
#include "Ports.h"
#include "ScreenGrab.h"

namespace
{
class UiHost
{
public:
    // The UI the binary lists at this index: Vantor's first.
    explicit UiHost (uint32_t index = 0)
    {
        library = ::dlopen (VANTOR_LV2_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (library, nullptr) << ::dlerror();
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (::dlsym (library, "lv2ui_descriptor"));
        descriptor = entry (index);
        EXPECT_NE (descriptor, nullptr);
        if (descriptor == nullptr)
            return;
        display = XOpenDisplay (nullptr);
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent.id()) };
        LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature* features[] = { &parentFeature, &resizeFeature, nullptr };
        LV2UI_Widget widget = nullptr;
        handle = descriptor->instantiate (descriptor, VANTOR_LV2_URI, "", write, this, &widget, features);
        EXPECT_NE (handle, nullptr);
        window = (Window) reinterpret_cast<uintptr_t> (widget);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        EXPECT_NE (idle, nullptr);
    }
    ~UiHost()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (display != nullptr)
            XCloseDisplay (display);
        if (library != nullptr)
            ::dlclose (library);
    }

    // The host's idle calls for a while.
    void run (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            idle->idle (handle);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        } while (std::chrono::steady_clock::now() < end);
    }

    std::pair<int, int> windowSize()
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XSync (display, False);
        XGetGeometry (display, window, &root, &x, &y, &w, &h, &border, &depth);
        return { (int) w, (int) h };
    }

    // A value the host holds for a port, as it tells the UI.
    void portValue (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof value, 0, &value); }

    HostWindow parent { 1400, 900 };
    std::vector<std::pair<int, int>> told;
    std::vector<std::pair<uint32_t, float>> written;
    const LV2UI_Descriptor* descriptor = nullptr;
    Display* display = nullptr;
    Window window = 0;

private:
    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format == 0 && size == sizeof (float))
            static_cast<UiHost*> (controller)->written.emplace_back (port, *static_cast<const float*> (buffer));
    }
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int w, int ht) {
                             static_cast<UiHost*> (h)->told.emplace_back (w, ht);
                             return 0;
                         } };
    void* library = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};
} // namespace

// The UI's window tells a window manager or an embedding host its limits,
// its aspect and its size; when the host resizes it from outside, the editor
// takes the nearest size it can and the host is told that size, so the
// window never shows more or less than the editor.
TEST (Lv2Ui, PublishesItsSizeAndFollowsTheHostsResizes)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under tests/run-with-xvfb.sh";
    UiHost host;
    ASSERT_NE (host.window, 0u);
    host.run (300);
    XSizeHints hints {};
    long supplied = 0;
    ASSERT_NE (XGetWMNormalHints (host.display, host.window, &hints, &supplied), 0);
    ASSERT_EQ (hints.flags & (PMinSize | PMaxSize | PAspect | PBaseSize), PMinSize | PMaxSize | PAspect | PBaseSize);
    EXPECT_LT (hints.min_width, hints.max_width);
    EXPECT_EQ ((double) hints.min_aspect.x / hints.min_aspect.y, 620.0 / 360.0);
    EXPECT_EQ (std::make_pair (hints.base_width, hints.base_height), host.windowSize());
    ASSERT_FALSE (host.told.empty());
    EXPECT_EQ (host.told.back(), host.windowSize());

    // As Ardour did: a window a little taller than the aspect, one below the
    // least and one beyond the most.
    const std::pair<int, int> outside[] = { { 620, 394 }, { 100, 80 }, { 1390, 890 } };
    for (const auto& [w, h] : outside)
    {
        SCOPED_TRACE (std::to_string (w) + "x" + std::to_string (h));
        host.told.clear();
        XResizeWindow (host.display, host.window, (unsigned) w, (unsigned) h);
        XSync (host.display, False);
        host.run (300);
        const auto now = host.windowSize();
        EXPECT_NEAR ((double) now.first / now.second, 620.0 / 360.0, 0.01);
        EXPECT_GE (now.first, hints.min_width);
        EXPECT_LE (now.first, hints.max_width);
        ASSERT_FALSE (host.told.empty()) << "the host was not told the size the editor took";
        EXPECT_EQ (host.told.back(), now);
        XGetWMNormalHints (host.display, host.window, &hints, &supplied);
        EXPECT_EQ (std::make_pair (hints.base_width, hints.base_height), now);
    }
}

// Vantor Stereo's UI, the binary's second: it moves its Voices switch for the
// Voices port and writes a Width the user drags to the Width port, in units;
// Vantor's ports are left alone.
TEST (Lv2Ui, VantorStereosUiTalksThroughItsOwnPorts)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under tests/run-with-xvfb.sh";
    UiHost host (1);
    ASSERT_NE (host.window, 0u);
    EXPECT_STREQ (host.descriptor->URI, Lv2Ports::Stereo::uiUri);
    host.run (300);
    const auto [w, h] = host.windowSize();
    EXPECT_NEAR ((double) w / h, 620.0 / 360.0, 0.01);

    const auto& face = EditorLayout::stereo;
    const auto voicesArea = onscreen::knob (ParameterModel::voices, w, {}, face);
    const auto widthArea = onscreen::knob (ParameterModel::width, w, {}, face);
    const auto wait = [&] { host.run (100); };
    for (int i = 0; i < 50 && ! (onscreen::drawnAndStill (widthArea, wait) && onscreen::drawnAndStill (voicesArea, wait)); ++i)
        host.run (20);
    ASSERT_TRUE (onscreen::drawnAndStill (voicesArea, wait)) << "never drawn";

    const auto pair = onscreen::grab (voicesArea);
    host.portValue (Lv2Ports::Stereo::firstControl + ParameterModel::voices, 1.0f);
    host.run (300);
    EXPECT_NE (onscreen::grab (voicesArea), pair) << "the Voices switch did not follow the port";

    juce::ChildProcess drag;
    ASSERT_TRUE (drag.start (onscreen::dragUp (widthArea.getCentre(), -60)));
    while (drag.isRunning())
        host.run (10);
    host.run (200);
    ASSERT_FALSE (host.written.empty()) << "the drag wrote nothing";
    for (const auto& [port, value] : host.written)
        EXPECT_EQ (port, Lv2Ports::Stereo::firstControl + ParameterModel::width);
    EXPECT_LT (host.written.back().second, 90.0f);
    EXPECT_GE (host.written.back().second, 0.0f);
}
