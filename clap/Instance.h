#pragma once

// One CLAP plug-in instance of either plug-in the binary holds (Vantor on
// PluginCore, Vantor Stereo on StereoCore): the core (which holds the
// parameters' values), the user's edits on their way from the editor, and
// the editor when one is open.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <memory>

#include "EditorEvents.h"
#include "ParameterModel.h"
#include "PluginCore.h"
#include "StateBlock.h"
#include "StereoCore.h"

struct Gui;
struct GuiDeleter
{
    void operator() (Gui*) const noexcept;
};

// The threads CLAP names for each call, checked where the build asks
// for it (debug and sanitizer builds) and the host can tell.
enum class CallThread
{
    main,
    audio,
    // flush(): the audio thread while active, else the main thread.
    flushing
};

template <typename CoreType>
struct Instance
{
    using Core = CoreType;
    clap_plugin_t plugin {};
    const clap_host_t* host = nullptr;
    CoreType core;
    EditorEvents fromEditor;
    // The host's word on which thread a call runs on, once init() asked.
    const clap_host_thread_check_t* threadCheck = nullptr;
    std::unique_ptr<Gui, GuiDeleter> gui;

    explicit Instance (const clap_host_t* h) : host (h) {}

    static Instance& of (const clap_plugin_t* p) { return *static_cast<Instance*> (p->plugin_data); }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
    }

    // A value event from the host, in process() or flush().
    void take (const clap_event_header_t* e) noexcept;
    // The editor's edits into the engine, and on to the host as events. An
    // edit the host's queue has no room for waits, unapplied, for the next
    // call, so that the host and the engine never disagree.
    void takeFromEditor (const clap_output_events_t* out) noexcept;

    using Thread = CallThread;
    void expect (Thread thread) const noexcept;
    std::atomic<bool> active { false };
    // A loaded state changed values the host has yet to hear of (main
    // thread).
    bool rescanPending = false;
};

using VantorInstance = Instance<PluginCore>;
using StereoInstance = Instance<StereoCore>;

// The gui and timer extensions (Gui.cpp) of each plug-in.
template <typename I>
const clap_plugin_gui_t* guiExtension();
template <typename I>
const clap_plugin_timer_support_t* timerExtension();
