// Kept apart: Xlib's macros must not meet the framework's headers.
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> grabScreen (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;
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
