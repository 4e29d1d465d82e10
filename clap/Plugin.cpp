// Vantor as a CLAP plug-in: the shared core behind CLAP's calls, no framework
// in between. Parameters are in the musician's units (Mode 1..4 and Phase
// 0..1 stepped, Timing in ms, Pitch in cents); the parameter model turns them
// into the values on the 0.0001 grid that the VST3's parameters hold, and the
// state is the VST3's state block. A value event reaches the engine at its
// sample: the block is run in pieces between events. Once the input has been
// silent for the whole tail, process() lets the host put the plug-in to
// sleep. process() neither allocates, locks nor waits.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Instance.h"
#include "Product.h"
#include "StateStream.h"
#include "Tail.h"

namespace
{
// A setting in units as a stepped parameter takes it.
float valueOfHostUnits (int index, double units) { return ParameterModel::valueOfUnits (index, ParameterModel::wholeUnits (index, units)); }
} // namespace

void Instance::take (const clap_event_header_t* e) noexcept
{
    if (e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE)
        return;
    const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
    if (v->param_id < (clap_id) ParameterModel::count && ! std::isnan (v->value))
        core.stage ((int) v->param_id, valueOfHostUnits ((int) v->param_id, v->value));
}

void Instance::takeFromEditor (const clap_output_events_t* out) noexcept
{
    fromEditor.drain ([&] (const EditorEvent& e) {
        if (e.kind == EditorEvent::value)
        {
            const float value = ParameterModel::valueOfUnits (e.index, e.units);
            clap_event_param_value_t event {};
            event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = (clap_id) e.index;
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = ParameterModel::shortestUnits (e.index, value);
            if (out != nullptr && ! out->try_push (out, &event.header))
                return false;
            core.stage (e.index, value);
            return true;
        }
        clap_event_param_gesture_t event {};
        const auto type = e.kind == EditorEvent::gestureBegins ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, (uint16_t) type, 0 };
        event.param_id = (clap_id) e.index;
        return out == nullptr || out->try_push (out, &event.header);
    });
}

void Instance::expect ([[maybe_unused]] Thread thread) const noexcept
{
#if VANTOR_CHECK_THREADS
    if (threadCheck == nullptr)
        return;
    const bool audio = thread == Thread::audio || (thread == Thread::flushing && active.load (std::memory_order_relaxed));
    if (! (audio ? threadCheck->is_audio_thread (host) : threadCheck->is_main_thread (host)))
    {
        std::fprintf (stderr, "Vantor: a CLAP call for the %s thread came on another\n", audio ? "audio" : "main");
        std::abort();
    }
#endif
}

namespace
{
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_MONO, nullptr };

const clap_plugin_descriptor_t descriptor = {
    CLAP_VERSION_INIT, Product::clapId, Product::name, Product::maker, Product::makerUrl, nullptr, nullptr, Product::version, Product::description, features,
};

// ---- Plug-in ---------------------------------------------------------------
using Thread = Instance::Thread;

bool init (const clap_plugin_t* p)
{
    auto& i = Instance::of (p);
    i.threadCheck = i.hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);
    i.expect (Thread::main);
    return true;
}
void destroy (const clap_plugin_t* p)
{
    Instance::of (p).expect (Thread::main);
    delete &Instance::of (p);
}

bool activate (const clap_plugin_t* p, double rate, uint32_t, uint32_t)
{
    auto& i = Instance::of (p);
    i.expect (Thread::main);
    i.core.activate (rate);
    i.active.store (true, std::memory_order_relaxed);
    return true;
}

void deactivate (const clap_plugin_t* p)
{
    auto& i = Instance::of (p);
    i.expect (Thread::main);
    i.active.store (false, std::memory_order_relaxed);
}
bool startProcessing (const clap_plugin_t* p)
{
    Instance::of (p).expect (Thread::audio);
    return true;
}
void stopProcessing (const clap_plugin_t* p) { Instance::of (p).expect (Thread::audio); }
void reset (const clap_plugin_t* p)
{
    Instance::of (p).expect (Thread::audio);
    Instance::of (p).core.requestReset();
}

clap_process_status process (const clap_plugin_t* p, const clap_process_t* process)
{
    auto& i = Instance::of (p);
    i.expect (Thread::audio);
    const uint32_t frames = process->frames_count;
    const auto* events = process->in_events;
    const uint32_t eventCount = events != nullptr ? events->size (events) : 0;
    float* out = process->audio_outputs_count > 0 && process->audio_outputs[0].channel_count > 0 ? process->audio_outputs[0].data32[0] : nullptr;
    const float* in = process->audio_inputs_count > 0 && process->audio_inputs[0].channel_count > 0 ? process->audio_inputs[0].data32[0] : nullptr;
    // The editor's edits take effect at the block's start, the host's events
    // at their samples.
    i.takeFromEditor (process->out_events);
    uint32_t e = 0;
    const auto takeDue = [&] (int32_t sample) noexcept -> int32_t {
        for (; e < eventCount; ++e)
        {
            const auto* header = events->get (events, e);
            if ((int64_t) header->time > sample)
                return (int32_t) std::min<uint32_t> (header->time, INT32_MAX);
            i.take (header);
        }
        return INT32_MAX;
    };
    if (! i.core.processEvents (in, out, (int32_t) std::min<uint32_t> (frames, INT32_MAX), takeDue, [] { return true; }))
        return CLAP_PROCESS_CONTINUE;
    // Edits still waiting for room in the host's queue keep it calling.
    return i.core.settled() && i.fromEditor.empty() ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
}

// ---- Audio ports: one mono input, one mono output, processed in place ----
uint32_t portCount (const clap_plugin_t*, bool) { return 1; }
bool portInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0)
        return false;
    info->id = 0;
    std::snprintf (info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 1;
    info->port_type = CLAP_PORT_MONO;
    info->in_place_pair = 0;
    return true;
}
const clap_plugin_audio_ports_t audioPorts = { portCount, portInfo };

// ---- Parameters --------------------------------------------------------
uint32_t paramCount (const clap_plugin_t* p)
{
    Instance::of (p).expect (Thread::main);
    return ParameterModel::count;
}

bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
{
    Instance::of (p).expect (Thread::main);
    if (index >= (uint32_t) ParameterModel::count)
        return false;
    const int i = (int) index;
    *info = {};
    info->id = index;
    const bool stepped = ParameterModel::kinds[i] != ParameterModel::Kind::continuous;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (stepped ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
    std::snprintf (info->name, sizeof info->name, "%s", ParameterModel::ids[i]);
    info->min_value = ParameterModel::unitsMin[i];
    info->max_value = ParameterModel::unitsMax[i];
    info->default_value = ParameterModel::defaultUnits (i);
    return true;
}

bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
{
    Instance::of (p).expect (Thread::main);
    if (id >= (clap_id) ParameterModel::count)
        return false;
    *value = ParameterModel::shortestUnits ((int) id, Instance::of (p).core.value ((int) id));
    return true;
}

bool valueToText (const clap_plugin_t* p, clap_id id, double units, char* text, uint32_t size)
{
    Instance::of (p).expect (Thread::main);
    if (id >= (clap_id) ParameterModel::count || size == 0 || std::isnan (units))
        return false;
    const auto t = ParameterModel::valueText ((int) id, valueOfHostUnits ((int) id, units));
    std::snprintf (text, size, "%s", t.c_str());
    return true;
}

// A text that names no value is refused: a typo changes nothing.
bool textToValue (const clap_plugin_t* p, clap_id id, const char* text, double* units)
{
    Instance::of (p).expect (Thread::main);
    float value = 0;
    if (id >= (clap_id) ParameterModel::count || text == nullptr || ! ParameterModel::parseText ((int) id, text, value))
        return false;
    *units = ParameterModel::shortestUnits ((int) id, value);
    return true;
}

void flush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
{
    auto& i = Instance::of (p);
    i.expect (Thread::flushing);
    i.takeFromEditor (out);
    if (in != nullptr)
        for (uint32_t e = 0, n = in->size (in); e < n; ++e)
            i.take (in->get (in, e));
}
const clap_plugin_params_t params = { paramCount, paramInfo, paramValue, valueToText, textToValue, flush };

// ---- State: the VST3's state block ------------------------------------
bool save (const clap_plugin_t* p, const clap_ostream_t* stream)
{
    Instance::of (p).expect (Thread::main);
    const auto block = Instance::of (p).core.saveState();
    for (size_t done = 0; done < block.size();)
    {
        const auto n = stream->write (stream, block.data() + done, block.size() - done);
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

bool load (const clap_plugin_t* p, const clap_istream_t* stream)
{
    auto& i = Instance::of (p);
    i.expect (Thread::main);
    std::vector<char> block;
    if (! StateStream::readAll ([stream] (char* to, int64_t capacity) { return stream->read (stream, to, (uint64_t) capacity); }, block))
        return false;
    const auto before = i.core.values();
    if (! i.core.loadState (block.data(), block.size()))
        return false;
    // The host hears of new values once it is done with the call that
    // loaded them: a host opening a session sets its own copy of them next,
    // and a rescan in between would read as the user changing them.
    if (i.core.values() != before && i.host->request_callback != nullptr)
    {
        i.rescanPending = true;
        i.host->request_callback (i.host);
    }
    return true;
}
const clap_plugin_state_t state = { save, load };

uint32_t latency (const clap_plugin_t* p)
{
    Instance::of (p).expect (Thread::main);
    return 0;
}
const clap_plugin_latency_t latencyExtension = { latency };

uint32_t tail (const clap_plugin_t* p) { return Instance::of (p).core.tailSamples(); }
const clap_plugin_tail_t tailExtension = { tail };

const void* extension (const clap_plugin_t*, const char* id)
{
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
        return &tailExtension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &guiExtension;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    return nullptr;
}

void onMainThread (const clap_plugin_t* p)
{
    auto& i = Instance::of (p);
    i.expect (Thread::main);
    if (! std::exchange (i.rescanPending, false))
        return;
    if (const auto* hostParams = i.hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS))
        hostParams->rescan (i.host, CLAP_PARAM_RESCAN_VALUES);
}

// ---- Factory and entry -----------------------------------------------------
uint32_t pluginCount (const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; }

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0 || ! clap_version_is_compatible (host->clap_version))
        return nullptr;
    // The engine's rings make it a large object: on the heap, once, here.
    auto* i = new (std::nothrow) Instance (host);
    if (i == nullptr)
        return nullptr;
    i->plugin = { &descriptor, i, init, destroy, activate, deactivate, startProcessing, stopProcessing, reset, process, extension, onMainThread };
    return &i->plugin;
}
const clap_plugin_factory_t factory = { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*) { return true; }
void entryDeinit() {}
const void* getFactory (const char* id) { return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; }
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = { CLAP_VERSION_INIT, entryInit, entryDeinit, getFactory };
