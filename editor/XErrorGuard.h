#pragma once

// Keeps a plug-in's editor from taking its host down over X errors. The
// framework talks to the X server on a connection of its own and, inside a
// plug-in, sets no error handler: Xlib's default one ends the process on the
// first failed request, and the framework makes some on a server without a
// window manager (it names window-manager atoms that do not exist yet).
// While any guard lives, errors on the framework's connection are dropped
// and every other connection's go to the handler that was there before.
// Main thread only; a guard must outlive the framework's display, so the
// last one goes after the framework has shut down.
class XErrorGuard
{
public:
    XErrorGuard();
    ~XErrorGuard();
    XErrorGuard (const XErrorGuard&) = delete;
    XErrorGuard& operator= (const XErrorGuard&) = delete;

    // The framework's connection, once it is open.
    static void adopt (void* display);
};
