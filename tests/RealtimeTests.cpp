// The audio path never allocates, frees or locks. This program replaces the
// allocation functions, the mutex lock and the C library's random generator
// (which takes a process-wide lock of its own), and counts every call made while
// the current thread is "armed": around processBlock, around the parameter
// handler as host automation calls it on the audio thread, and around the LV2
// binding's run.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "PluginProcessor.h"
#include "StereoCore.h"
#include "TestSignals.h"

extern "C" void* __libc_malloc (size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
thread_local bool armed = false;
std::atomic<int> violations { 0 };

// Out of line, so that a debugger can stop on a violation.
__attribute__ ((noinline)) void violation() { violations.fetch_add (1, std::memory_order_relaxed); }

inline void note()
{
    if (armed)
        violation();
}

struct Armed
{
    Armed() { armed = true; }
    ~Armed() { armed = false; }
};
} // namespace

extern "C" void* malloc (size_t n)
{
    note();
    return __libc_malloc (n);
}
extern "C" void free (void* p)
{
    if (p != nullptr)
        note();
    __libc_free (p);
}
extern "C" void* calloc (size_t a, size_t b)
{
    note();
    return __libc_calloc (a, b);
}
extern "C" void* realloc (void* p, size_t n)
{
    note();
    return __libc_realloc (p, n);
}
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = (Fn) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    note();
    return real (m);
}

// The C library's generator locks inside the library, where the mutex hook
// cannot see it. Exported, so that the plug-in binaries this program loads
// call these too.
extern "C" __attribute__ ((visibility ("default"))) int rand()
{
    using Fn = int (*)();
    static Fn real = (Fn) dlsym (RTLD_NEXT, "rand");
    note();
    return real();
}
extern "C" __attribute__ ((visibility ("default"))) long random()
{
    using Fn = long (*)();
    static Fn real = (Fn) dlsym (RTLD_NEXT, "random");
    note();
    return real();
}

void* operator new (size_t n)
{
    note();
    if (void* p = __libc_malloc (n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n) { return operator new (n); }
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        note();
    __libc_free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, size_t) noexcept { operator delete (p); }

TEST (RealTime, TheHookSeesAllocationsLocksAndRandomDraws)
{
    // The check must be able to fail.
    violations = 0;
    {
        Armed a;
        auto* p = new int (3);
        delete p;
        pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
        pthread_mutex_lock (&m);
        pthread_mutex_unlock (&m);
        volatile long drawn = std::rand();
        drawn = random();
        (void) drawn;
    }
    EXPECT_EQ (violations.load(), 5);
}

TEST (RealTime, ProcessBlockAndParameterChangesNeitherAllocateNorLock)
{
    VantorixAudioProcessor p;
    juce::MidiBuffer midi;
    tsig::Lcg g (17);

    for (double rate : { 44100.0, 96000.0 })
    {
        // The blocks run on a thread of their own, as a host's audio thread.
        std::thread audio ([&] {
            p.prepareToPlay (rate, 4096);
            auto input = tsig::pluckedPhrase ((int) rate, 3.0);
            juce::AudioBuffer<float> buffer (1, 4096);
            violations = 0;

            for (size_t pos = 0; pos + 4096 < input.size();)
            {
                const int n = 1 + (int) (g.next() % 4096);
                buffer.setSize (1, n, false, false, true); // within the allocated size: no allocation
                buffer.copyFrom (0, 0, input.data() + pos, n);
                {
                    Armed a;
                    // Automation arriving on the audio thread, then the block.
                    p.parameterValueChanged ((int) (g.next() % 4), (float) (g.next() % 10001) / 10000.0f);
                    if (g.next() % 7 == 0)
                        p.reset();
                    p.processBlock (buffer, midi);
                }
                pos += (size_t) n;
            }
            EXPECT_EQ (violations.load(), 0) << rate;
        });
        audio.join();
    }
}

// Vantor Stereo's instance, as its bindings will run it: every one of its
// seven parameters changing between blocks (Voices switching to the Trio
// starts its second double afresh), resets, blocks of any length into two
// channels.
TEST (RealTime, StereoProcessNeitherAllocatesNorLocks)
{
    auto core = std::make_unique<StereoCore>();
    tsig::Lcg g (23);
    std::thread audio ([&] {
        core->activate (48000.0);
        const auto input = tsig::pluckedPhrase (48000, 3.0);
        std::vector<float> left (4096), right (4096);
        violations = 0;
        for (size_t pos = 0; pos + 4096 < input.size();)
        {
            const int n = 1 + (int) (g.next() % 4096);
            {
                Armed a;
                core->stage ((int) (g.next() % ParameterModel::stereoCount), (float) (g.next() % 10001) / 10000.0f);
                if (g.next() % 7 == 0)
                    core->requestReset();
                core->process (input.data() + pos, left.data(), right.data(), n);
            }
            pos += (size_t) n;
        }
        EXPECT_EQ (violations.load(), 0);
    });
    audio.join();
}

#ifdef VANTOR_LV2_BINARY
#include <lv2/core/lv2.h>

#include <vector>

// The LV2 binding's run, as a plain host calls it, for both plug-ins of the
// bundle: control values that change between blocks (Mode among them, which
// redesigns the sections, and Voices), blocks of any length, separate input
// and output buffers.
TEST (RealTime, Lv2RunNeitherAllocatesNorLocks)
{
    namespace pm = ParameterModel;
    void* library = dlopen (VANTOR_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    using DescriptorFn = const LV2_Descriptor* (*) (uint32_t);
    const auto descriptorOf = (DescriptorFn) dlsym (library, "lv2_descriptor");
    ASSERT_NE (descriptorOf, nullptr);
    const LV2_Feature* const features[] = { nullptr };

    // Where each plug-in's ports are: its audio outputs, then its controls
    // and the latency.
    struct Ports
    {
        uint32_t descriptor, outputs, parameters;
    };
    for (const auto& ports : { Ports { 0, 1, pm::count }, Ports { 1, 2, pm::stereoCount } })
        for (double rate : { 44100.0, 96000.0 })
        {
            const LV2_Descriptor* d = descriptorOf (ports.descriptor);
            ASSERT_NE (d, nullptr);
            LV2_Handle h = d->instantiate (d, rate, "", features);
            ASSERT_NE (h, nullptr);
            std::vector<float> in (4096), out (4096), right (4096);
            float controls[pm::stereoCount] {}, latency = -1.0f;
            for (uint32_t i = 0; i < ports.parameters; ++i)
                controls[i] = (float) pm::defaultUnits ((int) i);
            d->connect_port (h, 0, in.data());
            d->connect_port (h, 1, out.data());
            if (ports.outputs == 2)
                d->connect_port (h, 2, right.data());
            for (uint32_t i = 0; i < ports.parameters; ++i)
                d->connect_port (h, 1 + ports.outputs + i, &controls[i]);
            d->connect_port (h, 1 + ports.outputs + ports.parameters, &latency);
            d->activate (h);

            std::thread audio ([&] {
                const auto input = tsig::pluckedPhrase ((int) rate, 3.0);
                tsig::Lcg g (29);
                violations = 0;
                for (size_t pos = 0; pos + 4096 < input.size();)
                {
                    const auto n = (uint32_t) (1 + g.next() % 4096);
                    std::copy (input.begin() + (long) pos, input.begin() + (long) pos + n, in.begin());
                    const auto which = (int) (g.next() % ports.parameters);
                    controls[which] =
                        (float) pm::wholeUnits (which, pm::unitsMin[which] + (pm::unitsMax[which] - pm::unitsMin[which]) * (double) (g.next() % 1001) / 1000.0);
                    {
                        Armed a;
                        d->run (h, n);
                    }
                    pos += n;
                }
                EXPECT_EQ (violations.load(), 0) << ports.descriptor << " " << rate;
            });
            audio.join();
            EXPECT_EQ (latency, 0.0f);
            if (d->deactivate != nullptr)
                d->deactivate (h);
            d->cleanup (h);
        }
    dlclose (library);
}
#endif

#ifdef VANTOR_CLAP_BINARY
#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <vector>

// The CLAP binding's process, as a host calls it, for both plug-ins of the
// binary: value events inside blocks (Mode among them, which redesigns the
// sections, and Voices), blocks of any length, separate input and output
// buffers.
TEST (RealTime, ClapProcessNeitherAllocatesNorLocks)
{
    void* library = dlopen (VANTOR_CLAP_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry->init (VANTOR_CLAP_BINARY));
    const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    const clap_host_t host { CLAP_VERSION_INIT,
                             nullptr,
                             "realtime",
                             "",
                             "",
                             "1",
                             [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                             [] (const clap_host_t*) {},
                             [] (const clap_host_t*) {},
                             [] (const clap_host_t*) {} };

    namespace pm = ParameterModel;
    for (uint32_t which = 0; which < 2; ++which)
        for (double rate : { 44100.0, 96000.0 })
        {
            const auto* plugin = factory->create_plugin (factory, &host, factory->get_plugin_descriptor (factory, which)->id);
            ASSERT_NE (plugin, nullptr);
            const uint32_t parameters = which == 0 ? pm::count : pm::stereoCount, channels = which == 0 ? 1 : 2;
            ASSERT_TRUE (plugin->init (plugin));
            ASSERT_TRUE (plugin->activate (plugin, rate, 1, 4096));
            std::vector<float> in (4096), out (4096), right (4096);
            std::thread audio ([&] {
                ASSERT_TRUE (plugin->start_processing (plugin));
                const auto input = tsig::pluckedPhrase ((int) rate, 3.0);
                tsig::Lcg g (31);
                violations = 0;
                clap_event_param_value_t events[3] {};
                uint32_t eventCount = 0;
                struct List
                {
                    clap_event_param_value_t* events;
                    uint32_t* count;
                } list { events, &eventCount };
                const clap_input_events_t in_events { &list, [] (const clap_input_events_t* l) { return *static_cast<const List*> (l->ctx)->count; },
                                                      [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                                                          return &static_cast<const List*> (l->ctx)->events[i].header;
                                                      } };
                for (size_t pos = 0; pos + 4096 < input.size();)
                {
                    const auto n = (uint32_t) (1 + g.next() % 4096);
                    std::copy (input.begin() + (long) pos, input.begin() + (long) pos + n, in.begin());
                    eventCount = 0;
                    for (uint32_t time = 0; eventCount < 3; time += 1 + g.next() % (n + 1))
                    {
                        if (time >= n)
                            break;
                        auto& e = events[eventCount++];
                        e.header = { sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                        const int id = (int) (g.next() % parameters);
                        e.param_id = (clap_id) id;
                        e.value = pm::wholeUnits (id, pm::unitsMin[id] + (pm::unitsMax[id] - pm::unitsMin[id]) * (double) (g.next() % 1001) / 1000.0);
                    }
                    float* inputs[1] = { in.data() };
                    float* outputs[2] = { out.data(), right.data() };
                    clap_audio_buffer_t inBuffer {}, outBuffer {};
                    inBuffer.data32 = inputs;
                    outBuffer.data32 = outputs;
                    inBuffer.channel_count = 1;
                    outBuffer.channel_count = channels;
                    clap_process_t p {};
                    p.frames_count = n;
                    p.audio_inputs = &inBuffer;
                    p.audio_outputs = &outBuffer;
                    p.audio_inputs_count = p.audio_outputs_count = 1;
                    p.in_events = &in_events;
                    {
                        Armed a;
                        plugin->process (plugin, &p);
                    }
                    pos += n;
                }
                EXPECT_EQ (violations.load(), 0) << which << " " << rate;
                plugin->stop_processing (plugin);
            });
            audio.join();
            plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }
    entry->deinit();
    dlclose (library);
}
#endif

#ifdef VANTOR_VST3_BINARY
#include "Vst3.h"
#include "Vst3TestHost.h"

// The VST3 binding's process, as a host calls it, for each plug-in of the
// module: changes at sample offsets inside blocks (Mode among them, which
// redesigns the sections, Voices, and the host's Bypass), blocks of any
// length, separate input and output buffers.
TEST (RealTime, Vst3ProcessNeitherAllocatesNorLocks)
{
    for (const auto* which : { &Vst3::vantor, &Vst3::stereo })
        for (double rate : { 44100.0, 96000.0 })
        {
            vst3host::Plugin plugin (rate, 4096, nullptr, *which);
            const bool stereo = which->outputChannels == 2;
            std::vector<float> in (4096), out (4096), right (4096);
            std::thread audio ([&] {
                const auto input = tsig::pluckedPhrase ((int) rate, 3.0);
                tsig::Lcg g (37);
                violations = 0;
                for (size_t pos = 0; pos + 4096 < input.size();)
                {
                    const auto n = (int32_t) (1 + g.next() % 4096);
                    std::copy (input.begin() + (long) pos, input.begin() + (long) pos + n, in.begin());
                    // Made before the block: the host's allocations are not the
                    // plug-in's.
                    vst3host::Changes changes;
                    for (int32_t offset = 0; (int) changes.queues.size() < 3 && offset < n; offset += 1 + (int32_t) (g.next() % (uint32_t) (n + 1)))
                    {
                        const auto index = (int) (g.next() % (uint32_t) (which->parameterCount() + 1));
                        // Bypass rarely and briefly.
                        const double value = index == which->bypassIndex() ? (g.next() % 8 == 0 ? 1.0 : 0.0) : (double) (g.next() % 1001) / 1000.0;
                        changes.add (which->idOf (index), offset, value);
                    }
                    {
                        Armed a;
                        plugin.process (in.data(), out.data(), n, &changes, stereo ? right.data() : nullptr);
                    }
                    pos += (size_t) n;
                }
                EXPECT_EQ (violations.load(), 0) << which->name << " " << rate;
            });
            audio.join();
        }
}
#endif
