// Kept apart: Xlib's macros must not meet the framework's headers.
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Each call opens its own connection and reads the pixels one at a time, row by row, so pixel
// (column, row) lands at index row * width + column; a 4 by 2 grab gives 8 values, with (1, 1) at
// index 5.
std::vector<uint32_t> grabScreen (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;
    // If XGetImage fails, for example because the rectangle runs past the root window, the result
    // stays empty, just as it does with no display.
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back ((uint32_t) XGetPixel (image, column, row));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

HostWindow::HostWindow (int width, int height)
{
    auto* d = XOpenDisplay (nullptr);
    // With no display, display stays null and open() reports false.
    if (d == nullptr)
        return;
    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (d, window);
    // XSync waits until the server has handled the create and map requests, so the window exists
    // before the constructor returns.
    XSync (d, False);
}

HostWindow::~HostWindow()
{
    if (auto* d = static_cast<Display*> (display))
    {
        XDestroyWindow (d, window);
        XCloseDisplay (d);
    }
}

unsigned HostWindow::children() const
{
    auto* d = static_cast<Display*> (display);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    // Flushing first makes the count include any child whose creation request is still pending.
    XSync (d, False);
    // Only direct children are counted; the list is freed because only its length is used.
    if (XQueryTree (d, window, &root, &parent, &list, &n) == 0)
        return 0;
    if (list != nullptr)
        XFree (list);
    return n;
}

namespace
{
std::pair<int, int> geometry (Display* d, Window w)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry (d, w, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return { 0, 0 };
    return { (int) width, (int) height };
}
} // namespace

std::pair<int, int> HostWindow::size() const
{
    auto* d = static_cast<Display*> (display);
    // Syncing first means a resize that was just sent shows in the size that comes back.
    XSync (d, False);
    return geometry (d, window);
}

void HostWindow::resize (int width, int height)
{
    auto* d = static_cast<Display*> (display);
    XResizeWindow (d, window, (unsigned) width, (unsigned) height);
    XSync (d, False);
}

std::pair<int, int> HostWindow::childSize() const
{
    auto* d = static_cast<Display*> (display);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    XSync (d, False);
    if (XQueryTree (d, window, &root, &parent, &list, &n) == 0 || n == 0)
        return { 0, 0 };
    // XQueryTree lists children bottom-most first in stacking order.
    const auto child = list[0];
    XFree (list);
    return geometry (d, child);
}
