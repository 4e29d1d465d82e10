// Vantor and Vantor Stereo as LV2 plug-ins: each one's core behind the ports
// of Ports.h, no framework in between. A control value is turned into the parameter's
// 0-to-1 value on the 0.0001 grid by the parameter model, the value the
// VST3's parameter would hold for the same setting, and reaches the engine at
// the start of the block through the core's hand-over. run() neither
// allocates, locks nor waits.

#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ParameterModel.h"
#include "PluginCore.h"
#include "Ports.h"
#include "StereoCore.h"

namespace
{
// What tells the two plug-ins apart here: their core, their ports and how a
// block runs (Vantor's double in place; Vantor Stereo's dry and double into
// the stereo pair).
struct Vantor
{
    using Core = PluginCore;
    static constexpr uint32_t firstControl = Lv2Ports::firstControl, latency = Lv2Ports::latency;
    static constexpr int controls = ParameterModel::count;
    static bool connectAudio (uint32_t port, void* data, const float*& in, float** out)
    {
        if (port == Lv2Ports::audioIn)
            in = static_cast<const float*> (data);
        else if (port == Lv2Ports::audioOut)
            out[0] = static_cast<float*> (data);
        else
            return false;
        return true;
    }
    static void run (Core& core, const float* in, float* const* out, int32_t n)
    {
        core.processEvents (in, out[0], n, HostBlock::noEvents, [] { return true; });
    }
};

struct Stereo
{
    using Core = StereoCore;
    static constexpr uint32_t firstControl = Lv2Ports::Stereo::firstControl, latency = Lv2Ports::Stereo::latency;
    static constexpr int controls = ParameterModel::stereoCount;
    static bool connectAudio (uint32_t port, void* data, const float*& in, float** out)
    {
        if (port == Lv2Ports::Stereo::audioIn)
            in = static_cast<const float*> (data);
        else if (port == Lv2Ports::Stereo::left || port == Lv2Ports::Stereo::right)
            out[port - Lv2Ports::Stereo::left] = static_cast<float*> (data);
        else
            return false;
        return true;
    }
    static void run (Core& core, const float* in, float* const* out, int32_t n) { core.processEvents (in, out[0], out[1], n, HostBlock::noEvents); }
};

template <typename P>
struct Instance
{
    typename P::Core core;
    const float* in = nullptr;
    float* out[2] = {};
    const float* controls[P::controls] = {};
    float* latency = nullptr;
    // The unit value each control last had; NaN until the first block.
    float applied[P::controls];

    explicit Instance (double rate) noexcept
    {
        core.setRate (rate);
        for (auto& a : applied)
            a = NAN;
    }

    void stageControls() noexcept
    {
        for (int i = 0; i < P::controls; ++i)
        {
            if (controls[i] == nullptr)
                continue;
            const float units = *controls[i];
            // Only a change reaches the engine (a Mode change redesigns the
            // sections); NaN is no setting and is ignored.
            if (std::isnan (units) || units == applied[i])
                continue;
            applied[i] = units;
            core.stage (i, ParameterModel::valueOfUnits (i, (double) units));
        }
    }
};

template <typename P>
LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*)
{
    // The engine's rings make it a large object: on the heap, once, here.
    return new (std::nothrow) Instance<P> (rate);
}

template <typename P>
void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& p = *static_cast<Instance<P>*> (handle);
    if (P::connectAudio (port, data, p.in, p.out))
        return;
    if (port >= P::firstControl && port < P::latency)
        p.controls[port - P::firstControl] = static_cast<const float*> (data);
    else if (port == P::latency)
        p.latency = static_cast<float*> (data);
}

template <typename P>
void activate (LV2_Handle handle)
{
    auto& p = *static_cast<Instance<P>*> (handle);
    p.core.requestReset();
    p.core.applyPending();
}

template <typename P>
void run (LV2_Handle handle, uint32_t frames)
{
    auto& p = *static_cast<Instance<P>*> (handle);
    if (p.latency != nullptr)
        *p.latency = 0.0f;
    if (p.in == nullptr)
        return;
    p.stageControls();
    P::run (p.core, p.in, p.out, (int32_t) (frames > (uint32_t) INT32_MAX ? INT32_MAX : frames));
}

template <typename P>
void cleanup (LV2_Handle handle)
{
    delete static_cast<Instance<P>*> (handle);
}

const void* extensionData (const char*) { return nullptr; }

const LV2_Descriptor descriptors[] = {
    { Lv2Ports::uri, instantiate<Vantor>, connectPort<Vantor>, activate<Vantor>, run<Vantor>, nullptr, cleanup<Vantor>, extensionData },
    { Lv2Ports::Stereo::uri, instantiate<Stereo>, connectPort<Stereo>, activate<Stereo>, run<Stereo>, nullptr, cleanup<Stereo>, extensionData },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index < 2 ? &descriptors[index] : nullptr; }
