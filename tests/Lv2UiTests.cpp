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

#include "ScreenGrab.h"

namespace
{
class UiHost
{
public:
    UiHost()
    {
        library = ::dlopen (VANTOR_LV2_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (library, nullptr) << ::dlerror();
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (::dlsym (library, "lv2ui_descriptor"));
        descriptor = entry (0);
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

    HostWindow parent { 1400, 900 };
    std::vector<std::pair<int, int>> told;
    Display* display = nullptr;
    Window window = 0;

private:
    static void write (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int w, int ht) {
                             static_cast<UiHost*> (h)->told.emplace_back (w, ht);
                             return 0;
                         } };
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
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
