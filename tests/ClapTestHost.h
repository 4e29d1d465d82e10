/*
 * Loads the plug-in bundle named by VANTOR_CLAP with dlopen, then creates, initialises, activates
 * and starts one of its plug-ins against a host object that lives inside the test. Events turns a
 * vector of parameter-value events into the input list a block reads. Bytes backs a write stream
 * and a read stream with one buffer, so a saved state can be fed straight back in. Host answers
 * the params, gui, timer-support and thread-check queries, counts or records each request, and
 * collects output events under a mutex with a cap per block. ClapPlugin owns the library, entry,
 * plug-in and host, runs blocks through process(), and tears everything down in reverse order in
 * its destructor.
 */
#pragma once

// A small CLAP host of the tests' own: the bundle loaded with dlopen, blocks
// with their events, state through byte streams, and what the plug-in tells
// the host (parameter events, flush and resize requests, timers).

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Tail.h"

// The events of one block, in time order.
struct Events
{
    std::vector<clap_event_param_value_t> values;
    // The list carries this as its ctx, so a copied Events would hand the plug-in a list that
    // still reads the original's vector.
    clap_input_events_t list { this, size, get };

    // Events are returned in insertion order, so callers add them in time order; time is the frame
    // offset within the block and index becomes the param_id.
    void add (uint32_t time, int index, double units)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = (clap_id) index;
        e.note_id = -1;
        // In CLAP, -1 on note_id, port, channel and key means the value applies to all of them
        // rather than to one note.
        e.port_index = e.channel = e.key = -1;
        e.value = units;
        values.push_back (e);
    }
    // Both callbacks cast ctx back to Events; get does no range check and relies on the plug-in
    // staying below size.
    static uint32_t size (const clap_input_events_t* l) { return (uint32_t) static_cast<Events*> (l->ctx)->values.size(); }
    static const clap_event_header_t* get (const clap_input_events_t* l, uint32_t i) { return &static_cast<Events*> (l->ctx)->values[i].header; }
};

// One buffer serves both directions: out appends everything written, and in reads onward from
// position, which starts at 0, so a state saved through out can then be loaded through in.
struct Bytes
{
    std::vector<char> data;
    size_t position = 0;
    clap_ostream_t out { this, [] (const clap_ostream_t* s, const void* b, uint64_t n) -> int64_t {
                            auto& self = *static_cast<Bytes*> (s->ctx);
                            self.data.insert (self.data.end(), (const char*) b, (const char*) b + n);
                            return (int64_t) n;
                        } };
    clap_istream_t in { this, [] (const clap_istream_t* s, void* b, uint64_t n) -> int64_t {
                           auto& self = *static_cast<Bytes*> (s->ctx);
                           // Copies the lesser of the request and what is left; e.g. 10 bytes
                           // held, position 8, request 4 copies 2, and the next read returns 0,
                           // which the reader takes as the end of the stream.
                           const auto k = std::min<uint64_t> (n, self.data.size() - self.position);
                           std::memcpy (b, self.data.data() + self.position, k);
                           self.position += k;
                           return (int64_t) k;
                       } };
};

// The host: what the plug-in may ask of it, and what it told the host. The
// plug-in's output events arrive on the thread that runs blocks. The main
// thread is the one that made the host; the audio thread is the one that
// ran the last block (the main thread too, until another runs one).
struct Host
{
    const std::thread::id mainThread = std::this_thread::get_id();
    // Atomic because process() on a worker thread stores it while the thread-check callback may
    // read it on another.
    std::atomic<std::thread::id> audioThread { std::this_thread::get_id() };
    // How many events the host's output queue takes in a block before it is
    // full; -1 for no limit.
    int perBlock = -1;
    // Counts down once per output event and is reset from perBlock at the start of every process()
    // call; 1 << 30 serves as no limit.
    std::atomic<int> room { 1 << 30 };
    int rescans = 0;
    int callbackRequests = 0;
    std::atomic<int> flushRequests { 0 };
    std::mutex lock;
    // Each output event's type, with its bytes copied into a param-value struct.
    std::vector<std::pair<uint16_t, clap_event_param_value_t>> told;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::vector<clap_id> timers;
    clap_id nextTimer = 7;

    // rescan adds one to rescans, clear does nothing, and request_flush adds one to flushRequests.
    clap_host_params_t params { [] (const clap_host_t* h, clap_param_rescan_flags) { ++of (h).rescans; },
                                [] (const clap_host_t*, clap_id, clap_param_clear_flags) {}, [] (const clap_host_t* h) { ++of (h).flushRequests; } };
    clap_host_gui_t gui { [] (const clap_host_t*) {},
                          [] (const clap_host_t* h, uint32_t w, uint32_t ht) {
                              // Each resize request is recorded and always granted.
                              of (h).resizeRequests.emplace_back (w, ht);
                              return true;
                          },
                          [] (const clap_host_t*) { return false; }, [] (const clap_host_t*) { return false; }, [] (const clap_host_t*, bool) {} };
    // The requested period is ignored; ids are handed out in increasing order from nextTimer and
    // kept until unregistered.
    clap_host_timer_support_t timer { [] (const clap_host_t* h, uint32_t, clap_id* id) {
                                         *id = of (h).nextTimer++;
                                         of (h).timers.push_back (*id);
                                         return true;
                                     },
                                      [] (const clap_host_t* h, clap_id id) {
                                          auto& t = of (h).timers;
                                          const auto found = std::find (t.begin(), t.end(), id);
                                          // An id that was never registered, or is already gone,
                                          // is refused.
                                          if (found == t.end())
                                              return false;
                                          t.erase (found);
                                          return true;
                                      } };
    // The main-thread check compares with the thread that built the Host; the audio-thread check
    // compares with the thread that last ran a block.
    clap_host_thread_check_t threads { [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).mainThread; },
                                       [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).audioThread.load(); } };
    // When false, get_extension answers null for timer support; it only affects queries made after
    // it is set.
    bool offersTimers = true;
    // host_data is this Host, which is how each static callback reaches its state through of().
    clap_host_t host { CLAP_VERSION_INIT,
                       this,
                       "vantor tests",
                       "Quillfen Audio",
                       "",
                       "1",
                       [] (const clap_host_t* h, const char* id) -> const void* {
                           auto& self = of (h);
                           // Each extension returned is a member of this Host, so it is valid only
                           // while the Host exists.
                           if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                               return &self.params;
                           if (std::strcmp (id, CLAP_EXT_GUI) == 0)
                               return &self.gui;
                           if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self.offersTimers)
                               return &self.timer;
                           if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                               return &self.threads;
                           return nullptr;
                       },
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t*) {},
                       [] (const clap_host_t* h) { ++of (h).callbackRequests; } };
    clap_output_events_t out { this, [] (const clap_output_events_t* l, const clap_event_header_t* e) {
                                  auto& self = *static_cast<Host*> (l->ctx);
                                  // fetch_sub returns the value before the decrement; if that was
                                  // 0 or less the queue is full, and the increment undoes this
                                  // call's decrement so room stays at 0. With perBlock 2: room 2
                                  // to 1, 1 to 0, then the third push sees 0, is refused, and room
                                  // returns to 0.
                                  if (self.room.fetch_sub (1) <= 0)
                                  {
                                      ++self.room;
                                      return false;
                                  }
                                  clap_event_param_value_t copy {};
                                  // At most the event's own size is copied, so a smaller event
                                  // leaves the rest zero and a larger one keeps only the
                                  // param-value layout.
                                  std::memcpy (&copy, e, std::min<size_t> (e->size, sizeof copy));
                                  // Only the vector needs the lock; room is already atomic.
                                  const std::lock_guard<std::mutex> hold (self.lock);
                                  self.told.emplace_back (e->type, copy);
                                  return true;
                              } };

    static Host& of (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }
};

class ClapPlugin
{
public:
    // The binary's first plug-in (Vantor), or the one `id` names.
    explicit ClapPlugin (double rate = 44100, uint32_t maxFrames = 512, const char* id = nullptr)
    {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps
        // the bundle's symbols out of later lookups.
        library = ::dlopen (VANTOR_CLAP, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (library, nullptr) << ::dlerror();
        // On failure every pointer stays null and the destructor skips all teardown.
        if (library == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (::dlsym (library, "clap_entry"));
        EXPECT_TRUE (entry->init (VANTOR_CLAP));
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        // The bundle is expected to hold exactly two plug-ins.
        EXPECT_EQ (factory->get_plugin_count (factory), 2u);
        // With no id, the first descriptor's id is used.
        plugin = factory->create_plugin (factory, &host.host, id != nullptr ? id : factory->get_plugin_descriptor (factory, 0)->id);
        EXPECT_TRUE (plugin->init (plugin));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        // Activated with a minimum of 1 frame and a maximum of maxFrames, so no block passed to
        // process() may be longer than maxFrames.
        EXPECT_TRUE (plugin->activate (plugin, rate, 1, maxFrames));
        EXPECT_TRUE (plugin->start_processing (plugin));
    }
    ~ClapPlugin()
    {
        if (plugin != nullptr)
        {
            // stop_processing runs on the audio thread in CLAP, so the destroying thread is marked
            // as that thread before the calls.
            host.audioThread = std::this_thread::get_id();
            // Stop, deactivate and destroy run before deinit and dlclose, the reverse of setup;
            // closing the library first would unmap the plug-in's code.
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }
        if (entry != nullptr)
            entry->deinit();
        if (library != nullptr)
            ::dlclose (library);
    }

    // One block in place, with its events; the status the plug-in gave.
    clap_process_status process (float* io, uint32_t frames, Events& events)
    {
        // The same array is passed as input and output, so the plug-in works in place.
        float* channels[1] = { io };
        return process (channels, channels, 1, frames, events);
    }

    // One block of a plug-in with a stereo output, the input apart.
    clap_process_status process (const float* input, float* left, float* right, uint32_t frames, Events& events)
    {
        // clap_audio_buffer_t takes non-const float**, hence the cast.
        float* inChannels[1] = { const_cast<float*> (input) };
        float* outChannels[2] = { left, right };
        return process (inChannels, outChannels, 2, frames, events);
    }

    // One input port with one channel and one output port with outCount channels.
    clap_process_status process (float** inChannels, float** outChannels, uint32_t outCount, uint32_t frames, Events& events)
    {
        clap_audio_buffer_t in {}, out {};
        in.data32 = inChannels;
        in.channel_count = 1;
        out.data32 = outChannels;
        out.channel_count = outCount;
        clap_process_t p {};
        // A steady_time of -1 tells the plug-in that no steady sample clock is available.
        p.steady_time = -1;
        p.frames_count = frames;
        p.audio_inputs = &in;
        p.audio_outputs = &out;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &events.list;
        p.out_events = &host.out;
        // These two stores come before the call, so the thread check and the output cap both apply
        // to this block.
        host.audioThread = std::this_thread::get_id();
        host.room = host.perBlock < 0 ? 1 << 30 : host.perBlock;
        const auto status = plugin->process (plugin, &p);
        EXPECT_NE (status, CLAP_PROCESS_ERROR);
        return status;
    }

    double value (int index)
    {
        double v = 0;
        // On a failed call the expectation fails and 0 is returned.
        EXPECT_TRUE (params->get_value (plugin, (clap_id) index, &v));
        return v;
    }

    // The host's address is given to create_plugin, so it must stay at this place for as long as
    // the plug-in lives.
    Host host;
    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
};
