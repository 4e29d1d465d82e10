#pragma once

// What the module's VST3 plug-ins share between their factory, component,
// controller and view: the class and parameter IDs hosts have stored since
// the first release, the reference counting every object needs, and texts
// in VST3's UTF-16.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>

#include "ParameterModel.h"
#include "Product.h"
#include "StateBlock.h"

namespace Vst3
{
using namespace Steinberg;

// The class IDs of the first release, made from the manufacturer code Qlfn
// and the plug-in code Vntr. A host finds a saved instance by them.
inline const TUID componentId = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x516C666E, 0x566E7472);
inline const TUID controllerId = INLINE_UID (0xABCDEF01, 0x1234ABCD, 0x516C666E, 0x566E7472);
// Vantor Stereo's, from Qlfn and the plug-in code VStr.
inline const TUID stereoComponentId = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x516C666E, 0x56537472);
inline const TUID stereoControllerId = INLINE_UID (0xABCDEF01, 0x1234ABCD, 0x516C666E, 0x56537472);

// A parameter's ID is the 31-bit hash of its name that hosts stored with
// their projects and automation: 31 times the hash so far plus each
// character, top bit cleared.
constexpr Vst::ParamID hashId (const char* id)
{
    uint32_t hash = 0;
    for (; *id != 0; ++id)
        hash = 31u * hash + (uint32_t) (unsigned char) *id;
    return hash & 0x7fffffffu;
}

// The host's bypass, as VST3 hosts know it ('byps').
constexpr Vst::ParamID bypassId = 0x62797073;
// The one program list ('prst').
constexpr Vst::ProgramListID programListId = 0x70727374;

// Each plug-in the module holds, as its factory, component and controller
// see it: the model's first `state.count` parameters, then Bypass.
struct Plugin
{
    const TUID& componentId;
    const TUID& controllerId;
    const char* name;
    const char* categories;
    StateBlock::Format state;
    int32 outputChannels;

    int parameterCount() const { return state.count; }
    int bypassIndex() const { return state.count; }
    // The index of a parameter's ID, Bypass's included; -1 for any other.
    int indexOf (Vst::ParamID id) const
    {
        for (int i = 0; i < state.count; ++i)
            if (hashId (ParameterModel::ids[i]) == id)
                return i;
        return id == bypassId ? bypassIndex() : -1;
    }
    Vst::ParamID idOf (int index) const { return index == bypassIndex() ? bypassId : hashId (ParameterModel::ids[index]); }
};
inline const Plugin vantor { componentId, controllerId, Product::name, Product::vst3Categories, StateBlock::vantor, 1 };
inline const Plugin stereo { stereoComponentId, stereoControllerId, Product::Stereo::name, Product::Stereo::vst3Categories, StateBlock::stereo, 2 };

// UTF-8 into a host's UTF-16 field, cut to fit and ended; and back.
void toUtf16 (char16* out, size_t capacity, const std::string& utf8);
template <size_t N>
void toString128 (char16 (&out)[N], const std::string& utf8)
{
    toUtf16 (out, N, utf8);
}
std::string fromUtf16 (const char16* text);

// The controller tells the component of a value set while no block carries
// it (a host that sets a value and saves at once relies on it), as a message
// of values: the two halves may live apart, behind a host's proxy.
constexpr const char* valueMessage = "Vantor value";
constexpr const char* indexAttribute = "index";
constexpr const char* valueAttribute = "value";

// Reference counting and interface lookup for an object with the
// interfaces Is...: each is found by its ID, so is IPluginBase where one of
// them extends it, and FUnknown by the first.
template <typename... Is>
class Object : public Is...
{
public:
    virtual ~Object() = default;

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        *obj = nullptr;
        if (std::memcmp (wanted, FUnknown::iid, sizeof (TUID)) == 0)
            *obj = static_cast<FUnknown*> (static_cast<First*> (this));
        (void) (... || find<Is> (wanted, obj));
        if (*obj == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    template <typename... T>
    struct Head;
    template <typename H, typename... T>
    struct Head<H, T...>
    {
        using type = H;
    };
    using First = typename Head<Is...>::type;

    template <typename I>
    bool find (const TUID wanted, void** obj)
    {
        if (std::memcmp (wanted, I::iid, sizeof (TUID)) == 0)
            *obj = static_cast<I*> (this);
        else if constexpr (std::is_base_of_v<IPluginBase, I>)
        {
            if (std::memcmp (wanted, IPluginBase::iid, sizeof (TUID)) == 0)
                *obj = static_cast<IPluginBase*> (static_cast<I*> (this));
        }
        return *obj != nullptr;
    }

    std::atomic<uint32> references { 1 };
};
} // namespace Vst3
