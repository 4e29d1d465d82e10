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
#include <type_traits>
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

template <typename CoreType>
void Instance<CoreType>::take (const clap_event_header_t* e) noexcept
{
    // Only core-space parameter value events are taken; every other kind of event is ignored.
    if (e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE)
        return;
    const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
    // An id beyond the parameter count and a NaN value are dropped. A value is rounded to whole
    // steps for stepped parameters, then staged in the core rather than applied directly.
    if (v->param_id < (clap_id) CoreType::parameterCount && ! std::isnan (v->value))
        core.stage ((int) v->param_id, valueOfHostUnits ((int) v->param_id, v->value));
}

template <typename CoreType>
void Instance<CoreType>::takeFromEditor (const clap_output_events_t* out) noexcept
{
    // Returning false from this lambda stops the drain and leaves the current event and those
    // after it in the ring for the next call.
    fromEditor.drain ([&] (const EditorEvent& e) {
        if (e.kind == EditorEvent::value)
        {
            const float value = ParameterModel::valueOfUnits (e.index, e.units);
            clap_event_param_value_t event {};
            // The header holds the size, time 0 (the start of the block), the core space, the
            // value type, and no flags.
            event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = (clap_id) e.index;
            // -1 is CLAP's wildcard, so the value applies to every note, port, channel and key.
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = ParameterModel::shortestUnits (e.index, value);
            // The event is pushed to the host before the value is staged. If the queue is full,
            // neither side changes. With no output queue, the value is staged and the host is not
            // told.
            if (out != nullptr && ! out->try_push (out, &event.header))
                return false;
            core.stage (e.index, value);
            return true;
        }
        // Gesture events carry no value and stage nothing in the core; they only go on to the
        // host.
        clap_event_param_gesture_t event {};
        const auto type = e.kind == EditorEvent::gestureBegins ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, (uint16_t) type, 0 };
        event.param_id = (clap_id) e.index;
        return out == nullptr || out->try_push (out, &event.header);
    });
}

template <typename CoreType>
void Instance<CoreType>::expect ([[maybe_unused]] Thread thread) const noexcept
{
#if VANTOR_CHECK_THREADS
    // Without the host's thread-check extension, nothing is checked.
    if (threadCheck == nullptr)
        return;
    // flush() counts as an audio-thread call only while the plug-in is active.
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
// Both feature lists end in nullptr, as CLAP's string arrays must.
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_MONO, nullptr };
const char* stereoFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

// Each plug-in the binary holds: its description, and what differs in its
// audio (Vantor's double in place on one channel; Vantor Stereo's dry and
// double on two).
template <typename I>
struct Described;
template <>
struct Described<VantorInstance>
{
    // The fields are in clap_plugin_descriptor_t's order: id, name, vendor, URL, then no manual or
    // support URL, then version, description and features.
    static constexpr clap_plugin_descriptor_t descriptor = {
        CLAP_VERSION_INIT, Product::clapId, Product::name,    Product::maker,       Product::makerUrl,
        nullptr,           nullptr,         Product::version, Product::description, features,
    };
    static constexpr uint32_t outputChannels = 1;
    template <typename TakeDue>
    static bool run (VantorInstance& i, const float* in, float* const* out, int32_t n, TakeDue&& takeDue)
    {
        return i.core.processEvents (in, out[0], n, takeDue, [] { return true; });
    }
};
template <>
struct Described<StereoInstance>
{
    static constexpr clap_plugin_descriptor_t descriptor = {
        CLAP_VERSION_INIT, Product::Stereo::clapId, Product::Stereo::name,        Product::maker, Product::makerUrl, nullptr,
        nullptr,           Product::version,        Product::Stereo::description, stereoFeatures,
    };
    static constexpr uint32_t outputChannels = 2;
    template <typename TakeDue>
    static bool run (StereoInstance& i, const float* in, float* const* out, int32_t n, TakeDue&& takeDue)
    {
        // The stereo core reads the mono input and writes to two output channels, so the output
        // port needs at least two.
        return i.core.processEvents (in, out[0], out[1], n, takeDue);
    }
};

// ---- Plug-in ---------------------------------------------------------------
using Thread = VantorInstance::Thread;

template <typename I>
bool init (const clap_plugin_t* p)
{
    auto& i = I::of (p);
    // Fetched before the first expect(), so thread checks work from init() onward.
    i.threadCheck = i.template hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);
    i.expect (Thread::main);
    return true;
}
template <typename I>
void destroy (const clap_plugin_t* p)
{
    I::of (p).expect (Thread::main);
    // The Instance was allocated in make(). The clap_plugin_t lives inside it, so `p` is dangling
    // after this line.
    delete &I::of (p);
}

template <typename I>
bool activate (const clap_plugin_t* p, double rate, uint32_t, uint32_t)
{
    auto& i = I::of (p);
    i.expect (Thread::main);
    // Only the sample rate is passed to the core; CLAP's minimum and maximum frame counts are not
    // used.
    i.core.activate (rate);
    // Read by expect() to decide which thread flush() must be on.
    i.active.store (true, std::memory_order_relaxed);
    return true;
}

template <typename I>
void deactivate (const clap_plugin_t* p)
{
    auto& i = I::of (p);
    i.expect (Thread::main);
    i.active.store (false, std::memory_order_relaxed);
}
template <typename I>
bool startProcessing (const clap_plugin_t* p)
{
    I::of (p).expect (Thread::audio);
    return true;
}
template <typename I>
void stopProcessing (const clap_plugin_t* p)
{
    I::of (p).expect (Thread::audio);
}
template <typename I>
void reset (const clap_plugin_t* p)
{
    I::of (p).expect (Thread::audio);
    I::of (p).core.requestReset();
}

template <typename I>
clap_process_status process (const clap_plugin_t* p, const clap_process_t* process)
{
    auto& i = I::of (p);
    i.expect (Thread::audio);
    const uint32_t frames = process->frames_count;
    const auto* events = process->in_events;
    const uint32_t eventCount = events != nullptr ? events->size (events) : 0;
    constexpr uint32_t outs = Described<I>::outputChannels;
    // `out` is null when there is no output port, or when it has fewer channels than this plug-in
    // writes.
    float* const* out = process->audio_outputs_count > 0 && process->audio_outputs[0].channel_count >= outs ? process->audio_outputs[0].data32 : nullptr;
    // Two null pointers, so that out[0] and out[1] can be read for either plug-in when the host
    // gave no usable output.
    static float* const none[2] = { nullptr, nullptr };
    // `in` is null when the host gave no input channel.
    const float* in = process->audio_inputs_count > 0 && process->audio_inputs[0].channel_count > 0 ? process->audio_inputs[0].data32[0] : nullptr;
    // The editor's edits take effect at the block's start, the host's events
    // at their samples.
    i.takeFromEditor (process->out_events);
    uint32_t e = 0;
    // Given a sample position, applies every event at or before it, then returns the next event's
    // time, or INT32_MAX when none remain. `e` persists across calls, so each event is taken once,
    // in the host's time order. For example, with events at 0 and 100: takeDue(0) takes the first
    // and returns 100; takeDue(100) takes the second and returns INT32_MAX.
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
    // The frame count is clamped to INT32_MAX before narrowing. When run() returns false, the host
    // is asked to keep calling.
    if (! Described<I>::run (i, in, out != nullptr ? out : none, (int32_t) std::min<uint32_t> (frames, INT32_MAX), takeDue))
        return CLAP_PROCESS_CONTINUE;
    // Edits still waiting for room in the host's queue keep it calling.
    return i.core.settled() && i.fromEditor.empty() ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
}

// ---- Audio ports: one mono input, one mono output, processed in place ----
template <typename I>
uint32_t portCount (const clap_plugin_t*, bool)
{
    // One port on each side for both plug-ins.
    return 1;
}
template <typename I>
bool portInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0)
        return false;
    info->id = 0;
    // snprintf truncates to the fixed name buffer and always terminates it.
    std::snprintf (info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = isInput ? 1 : Described<I>::outputChannels;
    info->port_type = info->channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // In place only where the two sides are alike.
    info->in_place_pair = info->channel_count == 1 ? 0 : CLAP_INVALID_ID;
    return true;
}
template <typename I>
const clap_plugin_audio_ports_t audioPorts = { portCount<I>, portInfo<I> };

// ---- Parameters --------------------------------------------------------
template <typename I>
uint32_t paramCount (const clap_plugin_t* p)
{
    I::of (p).expect (Thread::main);
    return I::Core::parameterCount;
}

template <typename I>
bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
{
    I::of (p).expect (Thread::main);
    if (index >= (uint32_t) I::Core::parameterCount)
        return false;
    const int i = (int) index;
    *info = {};
    info->id = index;
    const bool stepped = ParameterModel::kinds[i] != ParameterModel::Kind::continuous;
    // Every parameter is automatable; every kind other than continuous is also marked stepped, so
    // the host offers only whole units.
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (stepped ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
    std::snprintf (info->name, sizeof info->name, "%s", ParameterModel::ids[i]);
    // Range and default are in the musician's units, for example Mode from 1 to 4, not in the 0..1
    // grid the core holds.
    info->min_value = ParameterModel::unitsMin[i];
    info->max_value = ParameterModel::unitsMax[i];
    info->default_value = ParameterModel::defaultUnits (i);
    return true;
}

template <typename I>
bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
{
    I::of (p).expect (Thread::main);
    if (id >= (clap_id) I::Core::parameterCount)
        return false;
    *value = ParameterModel::shortestUnits ((int) id, I::of (p).core.value ((int) id));
    return true;
}

template <typename I>
bool valueToText (const clap_plugin_t* p, clap_id id, double units, char* text, uint32_t size)
{
    I::of (p).expect (Thread::main);
    // A zero-size buffer and a NaN value are refused before anything is formatted.
    if (id >= (clap_id) I::Core::parameterCount || size == 0 || std::isnan (units))
        return false;
    // The units are rounded as an incoming event would be, so the text names the value the host
    // would actually get.
    const auto t = ParameterModel::valueText ((int) id, valueOfHostUnits ((int) id, units));
    std::snprintf (text, size, "%s", t.c_str());
    return true;
}

// A text that names no value is refused: a typo changes nothing.
template <typename I>
bool textToValue (const clap_plugin_t* p, clap_id id, const char* text, double* units)
{
    I::of (p).expect (Thread::main);
    float value = 0;
    if (id >= (clap_id) I::Core::parameterCount || text == nullptr || ! ParameterModel::parseText ((int) id, text, value))
        return false;
    *units = ParameterModel::shortestUnits ((int) id, value);
    return true;
}

template <typename I>
void flush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
{
    auto& i = I::of (p);
    i.expect (Thread::flushing);
    // The same order as process(): the editor's edits first, then the host's events, all staged in
    // the core.
    i.takeFromEditor (out);
    if (in != nullptr)
        for (uint32_t e = 0, n = in->size (in); e < n; ++e)
            i.take (in->get (in, e));
}
template <typename I>
const clap_plugin_params_t params = { paramCount<I>, paramInfo<I>, paramValue<I>, valueToText<I>, textToValue<I>, flush<I> };

// ---- State: the VST3's state block ------------------------------------
template <typename I>
bool save (const clap_plugin_t* p, const clap_ostream_t* stream)
{
    I::of (p).expect (Thread::main);
    const auto block = I::of (p).core.saveState();
    // Loops until the whole block is written, since a stream may accept part of it per call. A
    // return of zero or less fails the save.
    for (size_t done = 0; done < block.size();)
    {
        const auto n = stream->write (stream, block.data() + done, block.size() - done);
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

template <typename I>
bool load (const clap_plugin_t* p, const clap_istream_t* stream)
{
    auto& i = I::of (p);
    i.expect (Thread::main);
    std::vector<char> block;
    if (! StateStream::readAll ([stream] (char* to, int64_t capacity) { return stream->read (stream, to, (uint64_t) capacity); }, block))
        return false;
    // A copy of the values before loading, compared afterwards to decide whether the host must
    // rescan.
    const auto before = i.core.values();
    if (! i.core.loadState (block.data(), block.size()))
        return false;
    // The host hears of new values once it is done with the call that
    // loaded them: a host opening a session sets its own copy of them next,
    // and a rescan in between would read as the user changing them.
    if (i.core.values() != before && i.host->request_callback != nullptr)
    {
        // Set only when the host can call back. onMainThread() then does the rescan after this
        // call has returned.
        i.rescanPending = true;
        i.host->request_callback (i.host);
    }
    return true;
}
template <typename I>
const clap_plugin_state_t state = { save<I>, load<I> };

template <typename I>
uint32_t latency (const clap_plugin_t* p)
{
    I::of (p).expect (Thread::main);
    // The engine reports no latency to the host.
    return 0;
}
template <typename I>
const clap_plugin_latency_t latencyExtension = { latency<I> };

template <typename I>
uint32_t tail (const clap_plugin_t* p)
{
    // No thread check here, since CLAP allows the tail to be asked for from either the main or the
    // audio thread.
    return I::of (p).core.tailSamples();
}
template <typename I>
const clap_plugin_tail_t tailExtension = { tail<I> };

template <typename I>
const void* extension (const clap_plugin_t*, const char* id)
{
    // Each known id returns a static table for this plug-in type; any other id returns nullptr.
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts<I>;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params<I>;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state<I>;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension<I>;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
        return &tailExtension<I>;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return guiExtension<I>();
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return timerExtension<I>();
    return nullptr;
}

template <typename I>
void onMainThread (const clap_plugin_t* p)
{
    auto& i = I::of (p);
    i.expect (Thread::main);
    // The flag is cleared whether or not a rescan follows, so one load leads to at most one
    // rescan.
    if (! std::exchange (i.rescanPending, false))
        return;
    if (const auto* hostParams = i.template hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS))
        hostParams->rescan (i.host, CLAP_PARAM_RESCAN_VALUES);
}

// ---- Factory and entry -----------------------------------------------------
uint32_t pluginCount (const clap_plugin_factory_t*) { return 2; }
const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    // Index 0 is Vantor and index 1 is Vantor Stereo; any other index returns nullptr, matching
    // pluginCount's 2.
    return index == 0 ? &Described<VantorInstance>::descriptor : (index == 1 ? &Described<StereoInstance>::descriptor : nullptr);
}

template <typename I>
const clap_plugin_t* make (const clap_host_t* host)
{
    // The engine's rings make it a large object: on the heap, once, here.
    auto* i = new (std::nothrow) I (host);
    if (i == nullptr)
        return nullptr;
    // Filled in clap_plugin_t's member order. plugin_data points back to the Instance, which is
    // how I::of finds it.
    i->plugin = { &Described<I>::descriptor, i,        init<I>,    destroy<I>,   activate<I>,    deactivate<I>, startProcessing<I>,
                  stopProcessing<I>,         reset<I>, process<I>, extension<I>, onMainThread<I> };
    return &i->plugin;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    // A null host, a null id, or a host whose CLAP version is incompatible gets no plug-in.
    if (host == nullptr || id == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;
    if (std::strcmp (id, Described<VantorInstance>::descriptor.id) == 0)
        return make<VantorInstance> (host);
    if (std::strcmp (id, Described<StereoInstance>::descriptor.id) == 0)
        return make<StereoInstance> (host);
    return nullptr;
}
const clap_plugin_factory_t factory = { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*) { return true; }
void entryDeinit() {}
const void* getFactory (const char* id) { return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; }
} // namespace

// Instantiates the out-of-line members defined in this file (take, takeFromEditor, expect) for
// both plug-in types.
template struct Instance<PluginCore>;
template struct Instance<StereoCore>;

// The exported symbol a CLAP host looks up in the binary to reach the factory.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = { CLAP_VERSION_INIT, entryInit, entryDeinit, getFactory };
