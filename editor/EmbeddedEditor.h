#pragma once

// The editor inside a window a host owns, for the bindings that have no
// framework of their own (the LV2 UI, the CLAP gui, the VST3 view). It holds
// only the values it shows, never an engine; the binding carries values
// between it and the plug-in in the musician's units,
// and the host drives its events by calling pump() from its idle calls or
// timers. Main thread only.

#include <memory>
#include <vector>

#include "EditorLayout.h"

class EmbeddedEditor
{
public:
    // What the editor tells the binding.
    struct Listener
    {
        virtual ~Listener() = default;
        // The user set a parameter, in units.
        virtual void edited (int index, double units) = 0;
        // The user took hold of a control, or let go of it.
        virtual void gesture (int index, bool begins) = 0;
        // The editor took a new size of its own, in the host's pixels.
        virtual void resized (int width, int height) = 0;
    };

    // The framework is started for the editor's lifetime, and stopped with
    // the last one: hosts unload the binary once its editors are gone.
    struct Closer
    {
        void operator() (EmbeddedEditor*) const;
    };
    using Ptr = std::unique_ptr<EmbeddedEditor, Closer>;
    // The editor of a face's plug-in; a scale of 1 is the editor's own size.
    static Ptr create (Listener&, float scale, const EditorLayout::Face&);
    virtual ~EmbeddedEditor() = default;

    // Shows the editor inside the host's X11 window.
    virtual void attach (unsigned long parentWindow) = 0;
    virtual void setVisible (bool visible) = 0;
    // The window the editor draws in, for a host that asks for it.
    virtual unsigned long window() const = 0;

    // A value the plug-in holds, in units: the host's automation, a state it
    // loaded, or the echo of an edit. A control already showing it stays.
    virtual void show (int index, double units) = 0;

    virtual void size (int& width, int& height) const = 0;
    // The nearest size the editor can take to the one a host proposes.
    virtual void adjust (int& width, int& height) const = 0;
    // A size the host gave the window; the editor takes the nearest it can.
    virtual void setSize (int width, int height) = 0;
    virtual void setScale (float scale) = 0;
    // The least and the most the editor can be.
    virtual void limits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) const = 0;
    // Its width to its height, which every size keeps.
    virtual void aspect (int& width, int& height) const = 0;

    // Runs the events that are waiting: paints, input, the editor's timers.
    virtual void pump() = 0;
    // The descriptors the editor's events arrive on (the display's), for a
    // host that watches them; call fdReady when one can be read.
    virtual std::vector<int> fds() const = 0;
    virtual void fdReady (int fd) = 0;
};
