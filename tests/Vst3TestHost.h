/*
 * Hosts a VST3 plug-in binary inside the tests without a real host. Plugin loads the library,
 * builds and starts the component and the controller, and tears them down in reverse order when
 * destroyed. The Local-based helpers live on the caller's stack and answer reference counting with
 * a constant, so the plug-in can addRef and release them without ever freeing them. Bytes carries
 * state between getState and setState, and Changes with Queue carries per-block parameter points
 * into process. HostApplication and Proxy let the two halves exchange messages that the test
 * delivers when it chooses.
 */
#pragma once

// A small VST3 host of the tests' own: the bundle's binary loaded with
// dlopen, the component and the controller made by its factory, state
// through byte streams, blocks with parameter changes at sample offsets.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Vst3.h"

namespace vst3host
{
using namespace Steinberg;

// An object that lives on the test's stack: the plug-in may count
// references on it but never owns it.
template <typename I>
struct Local : I
{
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (std::memcmp (wanted, I::iid.toTUID(), sizeof (TUID)) == 0 || std::memcmp (wanted, FUnknown::iid.toTUID(), sizeof (TUID)) == 0)
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Constant counts: the object's lifetime is its scope, so however a plug-in adds and releases
    // references, nothing is freed.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// An in-memory stream: writes always append at the end whatever the position, while reads and
// seeks move position within data.
struct Bytes : Local<IBStream>
{
    std::vector<char> data;
    size_t position = 0;

    // Copies at most what remains after position, so a read past the end reports fewer bytes, down
    // to zero, yet still returns kResultOk; a negative n counts as zero. With 10 bytes and
    // position 8, asking for 5 copies 2 and leaves position at 10.
    tresult PLUGIN_API read (void* buffer, int32 n, int32* got) override
    {
        const auto k = std::min<size_t> ((size_t) std::max (n, 0), data.size() - position);
        if (k > 0)
            std::memcpy (buffer, data.data() + position, k);
        position += k;
        if (got != nullptr)
            *got = (int32) k;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 n, int32* wrote) override
    {
        data.insert (data.end(), (const char*) buffer, (const char*) buffer + n);
        if (wrote != nullptr)
            *wrote = n;
        return kResultOk;
    }
    // Any mode other than set or current counts from the end, and the target is clamped into
    // 0..size. With position 4, a seek of -6 from the current place lands at 0 instead of failing.
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) data.size();
        position = (size_t) std::clamp<int64> (base + pos, 0, (int64) data.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }
    // pos is written unconditionally, unlike the optional results of the other methods.
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }
};

// One parameter's points for a block, with offsets in samples into that block, kept in the order
// they were added.
struct Queue : Local<Vst::IParamValueQueue>
{
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    // Appends without sorting or merging, so the caller keeps the offsets in time order.
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        points.emplace_back (offset, value);
        index = (int32) points.size() - 1;
        return kResultOk;
    }
};

// The changes of one block: one queue per parameter, points in time order.
struct Changes : Local<Vst::IParameterChanges>
{
    std::vector<Queue> queues;

    // Finds the queue for id by linear search and appends to it, else starts a new one, so each id
    // gets one queue. Two calls at the same offset keep both points.
    void add (Vst::ParamID id, int32 offset, Vst::ParamValue value)
    {
        for (auto& q : queues)
            if (q.id == id)
            {
                q.points.emplace_back (offset, value);
                return;
            }
        queues.emplace_back();
        queues.back().id = id;
        queues.back().points.emplace_back (offset, value);
    }
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    // Always starts a new queue, even when id already has one.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        queues.emplace_back();
        queues.back().id = id;
        index = (int32) queues.size() - 1;
        return &queues.back();
    }
};

// A message as a host makes it for a plug-in: counted references, and the
// numbers its attributes hold.
class Message final : public Vst3::Object<Vst::IMessage, Vst::IAttributeList>
{
public:
    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null ID is kept as an empty string, so getMessageID always has a c_str to return.
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    tresult PLUGIN_API setInt (AttrID key, int64 value) override { return ints[key] = value, kResultOk; }
    // Looks the key up only after count confirms it, so a missing key leaves value untouched and
    // gives kResultFalse instead of inserting a zero through operator[].
    tresult PLUGIN_API getInt (AttrID key, int64& value) override { return ints.count (key) != 0 ? value = ints[key], kResultOk : kResultFalse; }
    tresult PLUGIN_API setFloat (AttrID key, double value) override { return floats[key] = value, kResultOk; }
    tresult PLUGIN_API getFloat (AttrID key, double& value) override { return floats.count (key) != 0 ? value = floats[key], kResultOk : kResultFalse; }
    // Only integer and float attributes are stored; string and binary attributes are refused.
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kNotImplemented; }
    tresult PLUGIN_API getString (AttrID, Vst::TChar*, uint32) override { return kNotImplemented; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kNotImplemented; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kNotImplemented; }

private:
    std::string id;
    std::map<std::string, int64> ints;
    std::map<std::string, double> floats;
};

// The host application a plug-in is initialised with: it makes messages.
struct HostApplication : Local<Vst::IHostApplication>
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // An empty name: only the terminator is written.
        name[0] = 0;
        return kResultOk;
    }
    // Makes only messages; any other class ID fails and leaves obj null. queryInterface runs
    // before release, so the new message is still alive when asked for the wanted interface.
    tresult PLUGIN_API createInstance (TUID cid, TUID wanted, void** obj) override
    {
        *obj = nullptr;
        if (std::memcmp (cid, Vst::IMessage::iid.toTUID(), sizeof (TUID)) != 0)
            return kNoInterface;
        auto* message = new Message();
        const auto result = message->queryInterface (wanted, obj);
        message->release();
        return result;
    }
};

// A host's proxy between the two halves, which holds each message back
// until the host delivers it, as a host that passes them across threads or
// processes does.
struct Proxy : Local<Vst::IConnectionPoint>
{
    // The point that held messages are forwarded to; it must be set before deliver is called.
    Vst::IConnectionPoint* to = nullptr;
    std::vector<Vst::IMessage*> held;

    tresult PLUGIN_API connect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override { return kResultOk; }
    // Takes its own reference so the message outlives the sender's release, and queues it instead
    // of passing it on.
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        message->addRef();
        held.push_back (message);
        return kResultOk;
    }
    // Forwards in arrival order and drops the held reference once each notify returns.
    void deliver()
    {
        for (auto* m : held)
        {
            to->notify (m);
            m->release();
        }
        held.clear();
    }
    // Releases the messages that were never delivered.
    ~Proxy()
    {
        for (auto* m : held)
            m->release();
    }
};

// Asks the factory for class cid as interface I. Any result other than kResultOk gives nullptr;
// otherwise the raw pointer is taken as an I, carrying the reference the factory handed out.
template <typename I>
I* make (IPluginFactory* factory, const TUID cid)
{
    void* obj = nullptr;
    if (factory->createInstance (cid, I::iid.toTUID(), &obj) != kResultOk)
        return nullptr;
    return static_cast<I*> (obj);
}

class Plugin
{
public:
    // Loads the binary named by VANTOR_VST3_BINARY and calls ModuleEntry. It then builds the
    // component, the controller whose class the component names, and the processor interface.
    // Failures are reported through gtest, and only a failed dlopen ends construction early.
    // setupProcessing comes before setActive and setProcessing, because the rate and block size
    // are set before activation.
    explicit Plugin (double rate = 48000, int32 maxBlock = 512, FUnknown* context = nullptr, const Vst3::Plugin& which = Vst3::vantor)
    {
        library = ::dlopen (VANTOR_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (library, nullptr) << ::dlerror();
        if (library == nullptr)
            return;
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (::dlsym (library, "ModuleEntry"));
        EXPECT_TRUE (entry != nullptr && entry (library));
        factory = reinterpret_cast<GetFactory> (::dlsym (library, "GetPluginFactory"))();
        component = make<Vst::IComponent> (factory, which.componentId);
        EXPECT_NE (component, nullptr);
        EXPECT_EQ (component->initialize (context), kResultOk);
        TUID controllerId;
        EXPECT_EQ (component->getControllerClassId (controllerId), kResultOk);
        controller = make<Vst::IEditController> (factory, controllerId);
        EXPECT_NE (controller, nullptr);
        EXPECT_EQ (controller->initialize (context), kResultOk);
        // The processor is the component under another interface; this query adds the reference
        // that the destructor releases.
        component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
        EXPECT_EQ (component->setActive (true), kResultOk);
        EXPECT_EQ (processor->setProcessing (true), kResultOk);
    }
    // Undoes the constructor in reverse order. Processing stops and the component is deactivated
    // before either half is terminated, each half is terminated before it is released, and
    // ModuleExit runs before dlclose unloads the code that every pointer here refers into.
    ~Plugin()
    {
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (library != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (library, "ModuleExit")))
                exit();
            ::dlclose (library);
        }
    }

    // One block, in place or from one buffer into another; the output's
    // silence flags. A second output channel makes a stereo output bus.
    uint64 process (const float* in, float* out, int32 frames, Vst::IParameterChanges* changes = nullptr, float* right = nullptr)
    {
        // The pointer arrays live on this frame, which lasts until process returns; in and out may
        // be one buffer for in-place work.
        float* inputs[1] = { const_cast<float*> (in) };
        float* outputs[2] = { out, right };
        Vst::AudioBusBuffers inBus {}, outBus {};
        inBus.numChannels = 1;
        // A non-null right makes the output bus stereo; the input stays mono either way.
        outBus.numChannels = right != nullptr ? 2 : 1;
        inBus.channelBuffers32 = inputs;
        outBus.channelBuffers32 = outputs;
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        // The tests pass zero frames with null buffers to hand the plug-in only parameter changes.
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        EXPECT_EQ (processor->process (data), kResultOk);
        // Bit n set means output channel n is silent; bit 0 is the left or only channel.
        return outBus.silenceFlags;
    }

    // Captures the component's state into a fresh stream and returns its bytes.
    std::vector<char> state()
    {
        Bytes b;
        EXPECT_EQ (component->getState (&b), kResultOk);
        return b.data;
    }

    // The handle is kept so the destructor can call ModuleExit and dlclose.
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
};

// Narrows each UTF-16 unit to one char by truncation, so results match the expected strings only
// for ASCII text. text must end with a zero unit.
inline std::string utf8 (const Vst::TChar* text)
{
    std::string s;
    for (; *text != 0; ++text)
        s += (char) *text;
    return s;
}
} // namespace vst3host
