// The module's entry points and its factory: Vantor's component and
// controller, as the first release listed them, then Vantor Stereo's.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstdio>

#include "Parts.h"
#include "Product.h"

namespace
{
using namespace Steinberg;

// The states of any two instances are independent.
constexpr int32 manyInstances = PClassInfo::kManyInstances;

// One row per class: its ID, its SDK category, the plugin whose name and subcategories describe
// it, and the function that makes it.
struct Class
{
    const TUID& id;
    const char* category;
    const Vst3::Plugin& plugin;
    FUnknown* (*make)();
};
// A row's position is the class index that countClasses, getClassInfo and its generations use.
const Class classes[] = {
    { Vst3::componentId, kVstAudioEffectClass, Vst3::vantor, Vst3::makeVantorComponent },
    { Vst3::controllerId, kVstComponentControllerClass, Vst3::vantor, [] { return Vst3::makeController (Vst3::vantor); } },
    { Vst3::stereoComponentId, kVstAudioEffectClass, Vst3::stereo, Vst3::makeStereoComponent },
    { Vst3::stereoControllerId, kVstComponentControllerClass, Vst3::stereo, [] { return Vst3::makeController (Vst3::stereo); } },
};
// The count comes from the array, so adding a row needs nothing else.
constexpr int32 classCount = (int32) (sizeof classes / sizeof classes[0]);

template <size_t N>
void copy (char8 (&to)[N], const char* from)
{
    // snprintf truncates to N-1 characters and always terminates, so a 70-character text in a
    // char8[64] keeps 63.
    std::snprintf (to, N, "%s", from);
}

// The one factory of the module, for its whole life: hosts count references
// on it, and it answers to each of its generations.
class Factory final : public IPluginFactory3
{
public:
    // Every factory generation is answered with the same object. No reference is added, since
    // counting does nothing here.
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        for (const auto* id : { &FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid })
            if (std::memcmp (wanted, id->toTUID(), sizeof (TUID)) == 0)
            {
                *obj = this;
                return kResultOk;
            }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory is a static that lives as long as the module, so both counts report 1 and free
    // nothing.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // The struct is zeroed so unset fields read empty. kUnicode tells hosts to ask
    // getClassInfoUnicode for names.
    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        *info = {};
        copy (info->vendor, Product::maker);
        copy (info->url, Product::makerUrl);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return classCount; }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return describe (index, info) ? kResultOk : kInvalidArgument; }
    // Classes are matched by comparing all 16 bytes of the ID. The maker's own reference is
    // released after queryInterface, so on success the caller's reference is the one
    // queryInterface added.
    tresult PLUGIN_API createInstance (FIDString cid, FIDString wanted, void** obj) override
    {
        *obj = nullptr;
        for (const auto& c : classes)
            if (std::memcmp (cid, c.id, sizeof (TUID)) == 0)
            {
                auto* made = c.make();
                const auto result = made->queryInterface (wanted, obj);
                made->release();
                return result;
            }
        // An unknown class ID leaves obj null.
        return kNoInterface;
    }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        // describe fills the shared fields and checks the index. Only then are the second
        // generation's extras copied.
        if (! describe (index, info))
            return kInvalidArgument;
        copy (info->subCategories, classes[index].plugin.categories);
        copy (info->vendor, Product::maker);
        copy (info->version, Product::version);
        copy (info->sdkVersion, kVstVersionString);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        // The wide description is built from the narrow one, so the two never disagree. Category
        // fields stay narrow, while names and versions widen.
        PClassInfo2 narrow;
        if (getClassInfo2 (index, &narrow) != kResultOk)
            return kInvalidArgument;
        *info = {};
        std::memcpy (info->cid, narrow.cid, sizeof (TUID));
        info->cardinality = narrow.cardinality;
        copy (info->category, narrow.category);
        Vst3::toString128 (info->name, narrow.name);
        copy (info->subCategories, narrow.subCategories);
        Vst3::toString128 (info->vendor, narrow.vendor);
        Vst3::toString128 (info->version, narrow.version);
        Vst3::toString128 (info->sdkVersion, narrow.sdkVersion);
        return kResultOk;
    }
    // The host context is ignored.
    tresult PLUGIN_API setHostContext (FUnknown*) override { return kResultOk; }

private:
    // What both generations of a class's description hold.
    template <typename Info>
    static bool describe (int32 index, Info* info)
    {
        // Both generations share this range check, so an out-of-range index never reaches classes.
        if (index < 0 || index >= classCount)
            return false;
        *info = {};
        std::memcpy (info->cid, classes[index].id, sizeof (TUID));
        info->cardinality = manyInstances;
        copy (info->category, classes[index].category);
        copy (info->name, classes[index].plugin.name);
        return true;
    }
};
} // namespace

extern "C"
{
    SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        // The function-local static is built once, on the first call, and later calls return the
        // same object.
        static Factory factory;
        return &factory;
    }
    // The module has nothing to set up or tear down.
    SMTG_EXPORT_SYMBOL bool ModuleEntry (void*) { return true; }
    SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
}
