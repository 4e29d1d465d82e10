// The audio side: the shared core behind IComponent and IAudioProcessor, for
// either plug-in. One mono bus in and one out (mono for Vantor, stereo for
// Vantor Stereo); a parameter change takes effect at its sample offset, the
// block run in pieces between them; Bypass passes the input through
// untouched (Vantor Stereo's on both sides); a silent output channel is
// flagged as such. process() neither allocates, locks nor waits.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <vector>

#include "Parts.h"
#include "PluginCore.h"
#include "State.h"
#include "StereoCore.h"

namespace
{
using namespace Steinberg;

// What differs between the two plug-ins' components.
template <typename Core>
struct Described;
// The mono plug-in: its description, and a run that hands the core one output channel.
template <>
struct Described<PluginCore>
{
    static const Vst3::Plugin& plugin() { return Vst3::vantor; }
    template <typename TakeDue, typename Running>
    static bool run (PluginCore& core, const float* in, float* const* out, int32 n, TakeDue&& takeDue, Running&& running) noexcept
    {
        return core.processEvents (in, out[0], n, takeDue, running);
    }
};
template <>
struct Described<StereoCore>
{
    // The stereo plug-in reads out[0] and out[1], so out must hold two entries, as the fallback in
    // process does.
    static const Vst3::Plugin& plugin() { return Vst3::stereo; }
    template <typename TakeDue, typename Running>
    static bool run (StereoCore& core, const float* in, float* const* out, int32 n, TakeDue&& takeDue, Running&& running) noexcept
    {
        return core.processEvents (in, out[0], out[1], n, takeDue, running);
    }
};

// A single object answering the host for one plug-in, parameterised by its core. setupProcessing
// stores the rate, setActive starts the core at it, and process runs each block with the host's
// parameter points applied at their offsets through Queues. notify applies the controller's values
// only while the transport is stopped. bypassed and playing are shared between these calls.
template <typename Core>
class Component final : public Vst3::Object<Vst::IComponent, Vst::IAudioProcessor, Vst::IProcessContextRequirements, Vst::IConnectionPoint>
{
public:
    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID classId) override
    {
        // The controller's class ID is copied whole from the plug-in's description.
        std::memcpy (classId, plugin().controllerId, sizeof (TUID));
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kNotImplemented; }
    // One audio bus in each direction, and no event buses.
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection) override { return type == Vst::kAudio ? 1 : 0; }
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus) override
    {
        if (type != Vst::kAudio || index != 0)
            return kInvalidArgument;
        bus.mediaType = Vst::kAudio;
        bus.direction = direction;
        // The input is always one channel; the output has as many as the plug-in declares.
        bus.channelCount = direction == Vst::kInput ? 1 : plugin().outputChannels;
        Vst3::toString128 (bus.name, direction == Vst::kInput ? "Input" : "Output");
        bus.busType = Vst::kMain;
        bus.flags = Vst::BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    // Only audio bus 0 exists; the requested activation state is ignored.
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection, int32 index, TBool) override
    {
        return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API setActive (TBool state) override
    {
        // The core starts at the last rate from setupProcessing, or 48000 if none came;
        // deactivation does nothing.
        if (state)
            core.activate (rate);
        return kResultOk;
    }
    tresult PLUGIN_API setState (IBStream* stream) override
    {
        std::vector<char> block;
        if (! Vst3::readAll (stream, block))
            return kResultFalse;
        // The values and bypass change only when read succeeds, so a rejected block leaves the
        // instance as it was.
        auto v = core.values();
        bool bypass = bypassed.load (std::memory_order_relaxed);
        if (! Vst3State::read (block.data(), block.size(), v.data(), plugin().state, bypass))
            return kResultFalse;
        core.restore (v);
        bypassed.store (bypass, std::memory_order_relaxed);
        return kResultOk;
    }
    tresult PLUGIN_API getState (IBStream* stream) override
    {
        return Vst3::writeAll (stream, Vst3State::write (core.values().data(), plugin().state, bypassed.load (std::memory_order_relaxed))) ? kResultOk
                                                                                                                                           : kResultFalse;
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        // Only the exact arrangements from arrangementOf are accepted, with one bus each way.
        return numIns == 1 && numOuts == 1 && inputs[0] == arrangementOf (Vst::kInput) && outputs[0] == arrangementOf (Vst::kOutput) ? kResultTrue
                                                                                                                                     : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection direction, int32 index, Vst::SpeakerArrangement& arrangement) override
    {
        if (index != 0)
            return kInvalidArgument;
        arrangement = arrangementOf (direction);
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return size == Vst::kSample32 ? kResultTrue : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        if (setup.symbolicSampleSize != Vst::kSample32)
            return kResultFalse;
        // The rate is only stored here; the core gets it at the next setActive (true).
        rate = setup.sampleRate;
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing (TBool) override { return kResultOk; }
    // At the rate the host set up, which a host may ask before activating.
    uint32 PLUGIN_API getTailSamples() override { return (uint32) Controller::tailSamples (Controller::rateFromHost (rate)); }

    // IProcessContextRequirements: process() reads whether the transport
    // plays, and nothing else of the context.
    uint32 PLUGIN_API getProcessContextRequirements() override { return kNeedTransportState; }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // This is recorded on every block for notify, which reads it on another thread.
        playing.store (data.processContext != nullptr && (data.processContext->state & Vst::ProcessContext::kPlaying) != 0, std::memory_order_relaxed);
        auto* changes = data.inputParameterChanges;
        Queues queues (changes);
        const int32 frames = data.numSamples;
        const int32 channels = plugin().outputChannels;
        // If the host gives fewer output channels than the plug-in needs, the core is handed the
        // two null pointers in none instead.
        float* const* out = data.numOutputs > 0 && data.outputs[0].numChannels >= channels ? data.outputs[0].channelBuffers32 : nullptr;
        const auto* inputs = data.numInputs > 0 && data.inputs[0].numChannels > 0 ? data.inputs[0].channelBuffers32 : nullptr;
        // It is static, so the fallback costs no allocation in process.
        static float* const none[2] = { nullptr, nullptr };
        const float* in = inputs != nullptr ? inputs[0] : nullptr;
        // The core calls this with a sample offset. It applies every point at or before that
        // offset and returns the offset of the next one: with points at 0 and 128, takeDue(0)
        // applies the first and returns 128.
        const auto takeDue = [&] (int32 sample) noexcept {
            queues.takeUpTo (sample, *this);
            return queues.next();
        };
        // When run returns false, process returns without touching the silence flags.
        if (! Described<Core>::run (core, in, out != nullptr ? out : none, frames, takeDue, [this] { return ! bypassed.load (std::memory_order_relaxed); }))
            return kResultOk;
        uint64 flags = 0;
        // Bit c is set when channel c is silent over the whole block.
        for (int32 c = 0; c < channels; ++c)
            if (PluginCore::silent (out[c], frames))
                flags |= (uint64) 1 << c;
        data.outputs[0].silenceFlags = flags;
        return kResultOk;
    }

    // IConnectionPoint: the controller's values, as messages.
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override { return other != nullptr ? kResultOk : kInvalidArgument; }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        // A message that readValueMessage rejects is answered with kResultFalse and changes
        // nothing.
        int index = -1;
        Vst::ParamValue value = 0;
        if (! Vst3::readValueMessage (message, plugin(), index, value))
            return kResultFalse;
        // While the transport plays, values come with the blocks only, so
        // that automation is not met by a second stream of the same values.
        if (! playing.load (std::memory_order_relaxed))
            take (index, value);
        return kResultOk;
    }

    // A host's change, 0 to 1.
    void take (int index, Vst::ParamValue value) noexcept
    {
        // Bypass never reaches the core; it is a switch at 0.5, so 0.49 plays and 0.5 bypasses. A
        // negative index is ignored.
        if (index == plugin().bypassIndex())
            bypassed.store (value >= 0.5, std::memory_order_relaxed);
        else if (index >= 0)
            core.stage (index, (float) value);
    }

private:
    // The points of a block's changes in time order, without a copy: each
    // queue keeps a cursor, and the earliest point of any queue comes next.
    class Queues
    {
    public:
        // Queues are kept in the host's order, up to capacity; a queue for an unknown parameter ID
        // is dropped.
        explicit Queues (Vst::IParameterChanges* changes)
        {
            const int32 n = changes != nullptr ? changes->getParameterCount() : 0;
            for (int32 q = 0; q < n; ++q)
                if (auto* queue = changes->getParameterData (q); queue != nullptr && count < capacity)
                    if (const int index = plugin().indexOf (queue->getParameterId()); index >= 0)
                        cursors[count++] = { queue, index, 0, queue->getPointCount() };
        }

        // The sample offset of the earliest point not yet taken.
        int32 next() const
        {
            // INT32_MAX means that no point remains in any queue.
            int32 earliest = INT32_MAX;
            for (int k = 0; k < count; ++k)
                earliest = std::min (earliest, offsetOf (cursors[k]));
            return earliest;
        }

        void takeUpTo (int32 sample, Component& to)
        {
            for (int k = 0; k < count; ++k)
                for (auto& c = cursors[k]; c.point < c.points && offsetOf (c) <= sample; ++c.point)
                {
                    int32 offset = 0;
                    Vst::ParamValue value = 0;
                    if (c.queue->getPoint (c.point, offset, value) == kResultOk)
                        to.take (c.index, value);
                }
        }

    private:
        struct Cursor
        {
            Vst::IParamValueQueue* queue;
            int index;
            int32 point, points;
        };
        static int32 offsetOf (const Cursor& c)
        {
            // A negative offset is taken at the block's start; a point that cannot be read ends
            // its queue here.
            int32 offset = INT32_MAX;
            Vst::ParamValue value = 0;
            if (c.point >= c.points || c.queue->getPoint (c.point, offset, value) != kResultOk)
                return INT32_MAX;
            return std::max<int32> (offset, 0);
        }
        // There is room for one queue per core parameter plus one for bypass.
        static constexpr int capacity = Core::parameterCount + 1;
        Cursor cursors[capacity] {};
        int count = 0;
    };

    static const Vst3::Plugin& plugin() { return Described<Core>::plugin(); }
    static Vst::SpeakerArrangement arrangementOf (Vst::BusDirection direction)
    {
        // The input is always mono; the output is stereo only for a two-channel plug-in.
        return direction == Vst::kOutput && plugin().outputChannels == 2 ? Vst::SpeakerArr::kStereo : Vst::SpeakerArr::kMono;
    }

    Core core;
    double rate = 48000.0;
    // These are atomic because notify and setState may run on threads other than the one running
    // process.
    std::atomic<bool> bypassed { false };
    std::atomic<bool> playing { false };
};
} // namespace

// The object is cast to IComponent first, so the FUnknown pointer comes through a single base of
// the multiple interfaces.
FUnknown* Vst3::makeVantorComponent() { return static_cast<Vst::IComponent*> (new Component<PluginCore>()); }
FUnknown* Vst3::makeStereoComponent() { return static_cast<Vst::IComponent*> (new Component<StereoCore>()); }
