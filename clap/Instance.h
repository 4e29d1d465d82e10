#pragma once

// One CLAP plug-in instance: the shared core, the values its parameters hold,
// the user's edits on their way from the editor, and the editor when one is
// open.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <memory>

#include "EditorEvents.h"
#include "ParameterModel.h"
#include "PluginCore.h"
#include "StateBlock.h"

struct Gui;
struct GuiDeleter
{
    void operator() (Gui*) const noexcept;
};

struct Instance
{
    clap_plugin_t plugin {};
    const clap_host_t* host = nullptr;
    PluginCore core;
    // The values the parameters hold (0 to 1, on the grid), for the main
    // thread's questions, the state and the editor; written where they
    // change.
    std::atomic<float> values[ParameterModel::count];
    EditorEvents fromEditor;
    std::unique_ptr<Gui, GuiDeleter> gui;

    explicit Instance (const clap_host_t* h);

    static Instance& of (const clap_plugin_t* p) { return *static_cast<Instance*> (p->plugin_data); }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
    }

    // A 0-to-1 value on the grid, into the engine at the next block.
    void set (int index, float value) noexcept;
    // A value event from the host, in process() or flush().
    void take (const clap_event_header_t* e) noexcept;
    // The editor's edits into the engine, and on to the host as events.
    void takeFromEditor (const clap_output_events_t* out) noexcept;

    StateBlock::Values current() const noexcept;
};

// The gui and timer extensions (Gui.cpp).
extern const clap_plugin_gui_t guiExtension;
extern const clap_plugin_timer_support_t timerExtension;
