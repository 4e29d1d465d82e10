// Vantor as an LV2 plug-in: the shared core behind the ports of Ports.h, no
// framework in between. A control value is turned into the parameter's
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

namespace
{
struct Instance
{
    PluginCore core;
    const float* in = nullptr;
    float* out = nullptr;
    const float* controls[ParameterModel::count] = {};
    float* latency = nullptr;
    // The unit value each control last had; NaN until the first block.
    float applied[ParameterModel::count];

    explicit Instance (double rate) noexcept
    {
        core.setRate (rate);
        for (auto& a : applied)
            a = NAN;
    }

    void stageControls() noexcept
    {
        for (int i = 0; i < ParameterModel::count; ++i)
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

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*)
{
    // The engine's rings make it a large object: on the heap, once, here.
    return new (std::nothrow) Instance (rate);
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& p = *static_cast<Instance*> (handle);
    if (port == Lv2Ports::audioIn)
        p.in = static_cast<const float*> (data);
    else if (port == Lv2Ports::audioOut)
        p.out = static_cast<float*> (data);
    else if (port >= Lv2Ports::firstControl && port < Lv2Ports::latency)
        p.controls[port - Lv2Ports::firstControl] = static_cast<const float*> (data);
    else if (port == Lv2Ports::latency)
        p.latency = static_cast<float*> (data);
}

void activate (LV2_Handle handle)
{
    auto& p = *static_cast<Instance*> (handle);
    p.core.requestReset();
    p.core.applyPending();
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto& p = *static_cast<Instance*> (handle);
    if (p.latency != nullptr)
        *p.latency = 0.0f;
    if (p.in == nullptr || p.out == nullptr)
        return;

    p.stageControls();
    // The engine works in place; hosts may hand over one buffer for both.
    if (p.out != p.in)
        std::memmove (p.out, p.in, (size_t) frames * sizeof (float));
    p.core.process (p.out, (int32_t) (frames > (uint32_t) INT32_MAX ? INT32_MAX : frames));
}

void cleanup (LV2_Handle handle) { delete static_cast<Instance*> (handle); }

const void* extensionData (const char*) { return nullptr; }

const LV2_Descriptor descriptor = { Lv2Ports::uri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }
