/*
 * Installs one shared X error handler while any guard lives, counting guards; errors on the
 * adopted framework display are dropped, and all others go to the handler that was installed
 * before the first guard.
 */
#include "XErrorGuard.h"

#include <X11/Xlib.h>

namespace
{
int users = 0;
XErrorHandler previous = nullptr;
Display* framework = nullptr;

int handle (Display* display, XErrorEvent* error)
{
    if (display == framework)
        return 0;
    return previous != nullptr ? previous (display, error) : 0;
}
} // namespace

XErrorGuard::XErrorGuard()
{
    // Only the first guard installs the handler and saves the one it replaces.
    if (users++ == 0)
        previous = XSetErrorHandler (handle);
}

XErrorGuard::~XErrorGuard()
{
    // Only the last guard restores the saved handler and forgets both pointers.
    if (--users > 0)
        return;
    // A handler the host set after ours stays.
    if (const auto current = XSetErrorHandler (previous); current != handle)
        XSetErrorHandler (current);
    previous = nullptr;
    framework = nullptr;
}

void XErrorGuard::adopt (void* display) { framework = static_cast<Display*> (display); }
