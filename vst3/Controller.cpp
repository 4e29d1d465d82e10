// The edit controller of either plug-in: its parameters as hosts have always
// seen them (each with its hashed ID, texts and steps, then Bypass), the
// program list with its one program, and the editor as the plug-in's view
// where the plug-in has one.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cmath>

#include "Product.h"
#include "Parts.h"
#include "State.h"
#include "View.h"

namespace
{
using namespace Steinberg;

// Keeps one normalized value per parameter and one for Bypass in values, and passes each change on
// in up to three ways. setValue shows it in the editor. sendValue hands it to the connected
// component through a host message. The handler reports the view's edits to the host. It holds one
// reference each on host, handler and component.
class Controller final : public Vst3::Object<Vst::IEditController, Vst::IUnitInfo, Vst::IConnectionPoint>, private Vst3::ViewOwner
{
public:
    // Each parameter starts at its snapped default, the same number getParameterInfo reports as
    // its default. The Bypass slot keeps the zero of its initializer, which means off.
    explicit Controller (const Vst3::Plugin& p) : plugin (p)
    {
        for (int i = 0; i < plugin.parameterCount(); ++i)
            values[i] = ParameterModel::snap (ParameterModel::defaults[i]);
    }
    // The view is detached first so that a view outliving the controller stops calling back into
    // it. terminate then drops the handler, the component and the host.
    ~Controller() override
    {
        if (view != nullptr)
            Vst3::detach (*view);
        terminate();
    }

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown* context) override
    {
        // Only the first context that offers a host is kept. If the query fails, host is reset,
        // because the query may have written to it. Without a host, sendValue returns false, so
        // nothing reaches the component.
        if (host == nullptr && context != nullptr && context->queryInterface (Vst::IHostApplication::iid, (void**) &host) != kResultOk)
            host = nullptr;
        return kResultOk;
    }
    // Each pointer is nulled after its release, so a second call, such as the one from the
    // destructor, releases nothing twice.
    tresult PLUGIN_API terminate() override
    {
        setComponentHandler (nullptr);
        disconnect (nullptr);
        if (host != nullptr)
            host->release();
        host = nullptr;
        return kResultOk;
    }

    // IEditController
    tresult PLUGIN_API setComponentState (IBStream* stream) override
    {
        // The whole stream is read before anything is parsed, so a stream that fails leaves every
        // value as it was.
        std::vector<char> block;
        if (! Vst3::readAll (stream, block))
            return kResultFalse;
        // The buffer starts from the current values so that a state setting fewer of them leaves
        // the rest unchanged.
        float v[ParameterModel::stereoCount] {};
        for (int i = 0; i < plugin.parameterCount(); ++i)
            v[i] = (float) values[i];
        // A value of 0.5 or more counts as bypassed. A state without the tail leaves this as it
        // is.
        bool bypass = values[plugin.bypassIndex()] >= 0.5;
        if (! Vst3State::read (block.data(), block.size(), v, plugin.state, bypass))
            return kResultFalse;
        // Unlike setParamNormalized, these values are stored and shown but not sent to the
        // component.
        for (int i = 0; i < plugin.parameterCount(); ++i)
            setValue (i, v[i]);
        // Bypass is stored as exactly 0 or 1, whatever value it had before.
        setValue (plugin.bypassIndex(), bypass ? 1.0 : 0.0);
        return kResultOk;
    }
    // The controller keeps nothing of its own: the component's state is the
    // whole of it, and hosts store no second chunk.
    tresult PLUGIN_API setState (IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState (IBStream*) override { return kNotImplemented; }
    // The count includes Bypass, one more than the plugin's own parameters.
    int32 PLUGIN_API getParameterCount() override { return parameterCount(); }
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= parameterCount())
            return kInvalidArgument;
        info = {};
        // The ID comes from plugin.idOf for Bypass as well, so getParamNormalized and
        // setParamNormalized find it through indexOf.
        info.id = plugin.idOf (index);
        info.unitId = Vst::kRootUnitId;
        info.flags = Vst::ParameterInfo::kCanAutomate;
        // Bypass is a two-state toggle, so it has stepCount 1. Its default stays 0 because info
        // was zeroed above.
        if (index == plugin.bypassIndex())
        {
            Vst3::toString128 (info.title, "Bypass");
            Vst3::toString128 (info.shortTitle, "Bypass");
            info.stepCount = 1;
            info.flags |= Vst::ParameterInfo::kIsBypass;
            return kResultOk;
        }
        Vst3::toString128 (info.title, ParameterModel::ids[index]);
        // The short title is the first eight characters of the ID text. A shorter text is kept
        // whole.
        Vst3::toString128 (info.shortTitle, std::string (ParameterModel::ids[index]).substr (0, 8));
        info.stepCount = ParameterModel::stepCount (index);
        info.defaultNormalizedValue = ParameterModel::snap (ParameterModel::defaults[index]);
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        const int index = plugin.indexOf (id);
        if (index < 0)
            return kInvalidArgument;
        // The value is clamped first. Bypass then reads 0.5 or more as On, so 0.7 gives "On".
        // Other parameters are snapped before their text is made, so the text names the value the
        // parameter actually takes.
        const float v = (float) std::clamp (value, 0.0, 1.0);
        Vst3::toString128 (*reinterpret_cast<Vst::String128*> (text),
                           index == plugin.bypassIndex() ? (v >= 0.5f ? "On" : "Off") : ParameterModel::valueText (index, ParameterModel::snap (v)));
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        const int index = plugin.indexOf (id);
        if (index < 0 || text == nullptr)
            return kInvalidArgument;
        // A text that names no value is refused: a typo changes nothing.
        const auto utf8 = Vst3::fromUtf16 (text);
        float v = 0;
        // Bypass texts go through bypassOfText, the others through ParameterModel::parseText.
        // Either way, a refusal leaves value untouched.
        if (index == plugin.bypassIndex() ? ! bypassOfText (utf8, v) : ! ParameterModel::parseText (index, utf8, v))
            return kResultFalse;
        value = v;
        return kResultOk;
    }
    // Plain and normalized values are the same numbers here, so both conversions return their
    // input.
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue value) override { return value; }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue value) override { return value; }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override
    {
        const int index = plugin.indexOf (id);
        // An ID that names no parameter reads as 0.
        return index >= 0 ? values[index] : 0.0;
    }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const int index = plugin.indexOf (id);
        // NaN is refused before clamping, because std::clamp would pass NaN through unchanged. A
        // finite value outside the range is pulled in, so 1.5 is stored as 1.0.
        if (index < 0 || std::isnan (value))
            return kInvalidArgument;
        setValue (index, std::clamp (value, 0.0, 1.0));
        // The component is sent the stored, clamped value.
        Vst3::sendValue (host, component, index, values[index]);
        return kResultOk;
    }
    // The controller holds one reference to the current handler. Passing nullptr drops it.
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* newHandler) override
    {
        if (handler != nullptr)
            handler->release();
        handler = newHandler;
        if (handler != nullptr)
            handler->addRef();
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        // A view is made only for a plug-in whose name has an editor face, only for the editor
        // view type, and only while no view exists. viewGone clears view again.
        const auto* face = EditorLayout::faceOf (plugin.name);
        if (face == nullptr || name == nullptr || std::strcmp (name, Vst::ViewType::kEditor) != 0 || view != nullptr)
            return nullptr;
        view = Vst3::makeView (*this, *face);
        return Vst3::plugView (*view);
    }

    // IConnectionPoint: the component, or the host's proxy for it, which
    // takes the values set here while no block carries them.
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override
    {
        // Connecting again replaces the earlier peer, whose reference is released first.
        if (other == nullptr)
            return kInvalidArgument;
        disconnect (nullptr);
        component = other;
        component->addRef();
        return kResultOk;
    }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override
    {
        if (component != nullptr)
            component->release();
        component = nullptr;
        return kResultOk;
    }
    // The controller takes no messages from the component.
    tresult PLUGIN_API notify (Vst::IMessage*) override { return kResultFalse; }

    // IUnitInfo: one unit with the program list of one program.
    int32 PLUGIN_API getUnitCount() override { return 1; }
    // Only unit 0 exists: the root, with no parent, pointing at the single program list.
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override
    {
        if (index != 0)
            return kResultFalse;
        info.id = Vst::kRootUnitId;
        info.parentUnitId = Vst::kNoParentUnitId;
        info.programListId = Vst3::programListId;
        Vst3::toString128 (info.name, "Root Unit");
        return kResultTrue;
    }
    int32 PLUGIN_API getProgramListCount() override { return 1; }
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override
    {
        if (index != 0)
            return kResultFalse;
        info.id = Vst3::programListId;
        info.programCount = 1;
        Vst3::toString128 (info.name, "Factory Presets");
        return kResultTrue;
    }
    // Only program 0 of that one list has a name.
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override
    {
        if (list != Vst3::programListId || index != 0)
            return kResultFalse;
        Vst3::toString128 (*reinterpret_cast<Vst::String128*> (name), Product::programName);
        return kResultTrue;
    }
    // The remaining unit and program queries are not implemented.
    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID, int32, Vst::CString, Vst::String128) override { return kNotImplemented; }
    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID, int32) override { return kNotImplemented; }
    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID, int32, int16, Vst::String128) override { return kNotImplemented; }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return Vst::kRootUnitId; }
    tresult PLUGIN_API selectUnit (Vst::UnitID) override { return kNotImplemented; }
    tresult PLUGIN_API getUnitByBus (Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID&) override { return kNotImplemented; }
    tresult PLUGIN_API setUnitProgramData (int32, int32, IBStream*) override { return kNotImplemented; }

private:
    // ViewOwner
    void viewGone() override { view = nullptr; }
    // Editor units become a normalized value through valueOfUnits. It is stored directly rather
    // than through setValue, so the view is not told back its own edit. The value then goes to the
    // component and, through performEdit, to the host.
    void edit (int index, double units) override
    {
        const auto value = (Vst::ParamValue) ParameterModel::valueOfUnits (index, units);
        values[index] = value;
        Vst3::sendValue (host, component, index, value);
        if (handler != nullptr)
            handler->performEdit (plugin.idOf (index), value);
    }
    // beginEdit and endEdit bracket the performEdit calls of one drag. With no handler, nothing is
    // reported.
    void gesture (int index, bool begins) override
    {
        if (handler != nullptr)
            (void) (begins ? handler->beginEdit (plugin.idOf (index)) : handler->endEdit (plugin.idOf (index)));
    }
    // The view reads its starting values through this when it is built.
    Vst::ParamValue value (int index) const override { return values[index]; }

    // Bypass as a number (0 or 1) or a word; false for anything else.
    static bool bypassOfText (const std::string& text, float& value)
    {
        // Spaces are removed and letters lowered, so " On " becomes "on" and "TR UE" becomes
        // "true".
        std::string t;
        for (const char c : text)
            if (c != ' ')
                t += (char) std::tolower ((unsigned char) c);
        double number = 0;
        if (ParameterModel::leadingNumber (t, number))
        {
            // A number other than 0 or 1 is refused rather than tried as a word.
            if (number != 0.0 && number != 1.0)
                return false;
            value = (float) number;
            return true;
        }
        // The words are matched only after the number test fails.
        for (const auto* word : { "off", "no", "false" })
            if (t == word)
                return value = 0.0f, true;
        for (const auto* word : { "on", "yes", "true" })
            if (t == word)
                return value = 1.0f, true;
        return false;
    }

    // Bypass is stored but never shown, because the editor shows only the plugin's own parameters.
    void setValue (int index, Vst::ParamValue value)
    {
        values[index] = value;
        if (view != nullptr && index < plugin.parameterCount())
            Vst3::show (*view, index, value);
    }

    int parameterCount() const { return plugin.parameterCount() + 1; }

    // This is a reference, so the Plugin must outlive the controller.
    const Vst3::Plugin& plugin;
    // The parameters' values, then Bypass's.
    Vst::ParamValue values[ParameterModel::stereoCount + 1] {};
    // host, handler and component each carry a reference this class took. view carries none and is
    // cleared by viewGone.
    Vst::IHostApplication* host = nullptr;
    Vst::IComponentHandler* handler = nullptr;
    Vst::IConnectionPoint* component = nullptr;
    Vst3::View* view = nullptr;
};

} // namespace

// The cast picks the IEditController path to FUnknown, because a direct conversion would be
// ambiguous among the several interfaces.
FUnknown* Vst3::makeController (const Plugin& plugin) { return static_cast<Vst::IEditController*> (new Controller (plugin)); }
