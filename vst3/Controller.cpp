// The edit controller: the parameters as hosts have always seen them (the
// four with their hashed IDs, texts and steps, and Bypass), the program list
// with its one program, and the editor as the plug-in's view.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cmath>

#include "EmbeddedEditor.h"
#include "Parts.h"
#include "State.h"
#include "Utf8.h"

namespace
{
using namespace Steinberg;

constexpr int parameterCount = ParameterModel::count + 1;

class Controller;

// The editor in the host's X11 window. The host's run loop drives it: a
// timer, and the display's descriptor for input as it comes.
class View final : public Vst3::Object<IPlugView, IPlugViewContentScaleSupport, Linux::ITimerHandler, Linux::IEventHandler>, private EmbeddedEditor::Listener
{
public:
    explicit View (Controller& c);
    ~View() override;

    void show (int index, Vst::ParamValue value);
    void detach() { controller = nullptr; }

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override
    {
        return std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached (void* parent, FIDString type) override
    {
        if (parent == nullptr || isPlatformTypeSupported (type) != kResultTrue || editor == nullptr)
            return kResultFalse;
        editor->attach ((unsigned long) reinterpret_cast<uintptr_t> (parent));
        listen();
        return kResultOk;
    }
    tresult PLUGIN_API removed() override
    {
        stopListening();
        editor->setVisible (false);
        return kResultOk;
    }
    tresult PLUGIN_API onWheel (float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown (char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp (char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize (ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        int w = 0, h = 0;
        editor->size (w, h);
        *size = ViewRect (0, 0, w, h);
        return kResultOk;
    }
    tresult PLUGIN_API onSize (ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        editor->setSize (std::clamp (size->getWidth(), 1, 1 << 20), std::clamp (size->getHeight(), 1, 1 << 20));
        return kResultOk;
    }
    tresult PLUGIN_API onFocus (TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame (IPlugFrame* newFrame) override
    {
        stopListening();
        frame = newFrame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override
    {
        if (rect == nullptr)
            return kInvalidArgument;
        int w = std::clamp (rect->getWidth(), 0, 1 << 20), h = std::clamp (rect->getHeight(), 0, 1 << 20);
        editor->adjust (w, h);
        rect->right = rect->left + w;
        rect->bottom = rect->top + h;
        return kResultTrue;
    }

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override
    {
        if (! (factor > 0.0f))
            return kInvalidArgument;
        editor->setScale (factor);
        return kResultOk;
    }

    void PLUGIN_API onTimer() override
    {
        if (editor != nullptr)
            editor->pump();
    }
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override
    {
        if (editor != nullptr)
            editor->fdReady (fd);
    }

private:
    void edited (int index, double units) override;
    void gesture (int index, bool begins) override;
    void resized (int width, int height) override
    {
        ViewRect rect (0, 0, width, height);
        if (frame != nullptr)
            frame->resizeView (this, &rect);
    }

    void listen()
    {
        if (frame == nullptr || frame->queryInterface (Linux::IRunLoop::iid, (void**) &loop) != kResultOk)
            loop = nullptr;
        if (loop == nullptr)
            return;
        // About 60 frames a second, as the editor's own animations expect.
        loop->registerTimer (this, 16);
        for (const int fd : editor->fds())
            loop->registerEventHandler (this, fd);
    }
    void stopListening()
    {
        if (loop == nullptr)
            return;
        loop->unregisterTimer (this);
        loop->unregisterEventHandler (this);
        loop->release();
        loop = nullptr;
    }

    Controller* controller;
    IPlugFrame* frame = nullptr;
    Linux::IRunLoop* loop = nullptr;
    EmbeddedEditor::Ptr editor;
};

class Controller final : public Vst3::Object<Vst::IEditController, Vst::IUnitInfo, Vst::IConnectionPoint>
{
public:
    Controller()
    {
        for (int i = 0; i < ParameterModel::count; ++i)
            values[i] = ParameterModel::snap (ParameterModel::defaults[i]);
    }
    ~Controller() override
    {
        if (view != nullptr)
            view->detach();
    }

    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override
    {
        setComponentHandler (nullptr);
        disconnect (nullptr);
        return kResultOk;
    }

    // IEditController
    tresult PLUGIN_API setComponentState (IBStream* stream) override
    {
        std::vector<char> block;
        if (! Vst3::readAll (stream, block))
            return kResultFalse;
        StateBlock::Values v;
        for (int i = 0; i < ParameterModel::count; ++i)
            v[(size_t) i] = (float) values[i];
        bool bypass = values[Vst3::bypassIndex] >= 0.5;
        if (! Vst3State::read (block.data(), block.size(), v, bypass))
            return kResultFalse;
        for (int i = 0; i < ParameterModel::count; ++i)
            setValue (i, v[(size_t) i]);
        setValue (Vst3::bypassIndex, bypass ? 1.0 : 0.0);
        return kResultOk;
    }
    // The controller keeps nothing of its own: the component's state is the
    // whole of it, and hosts store no second chunk.
    tresult PLUGIN_API setState (IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState (IBStream*) override { return kNotImplemented; }
    int32 PLUGIN_API getParameterCount() override { return parameterCount; }
    tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= parameterCount)
            return kInvalidArgument;
        info = {};
        info.id = Vst3::idOf (index);
        info.unitId = Vst::kRootUnitId;
        info.flags = Vst::ParameterInfo::kCanAutomate;
        if (index == Vst3::bypassIndex)
        {
            Vst3::toString128 (info.title, "Bypass");
            Vst3::toString128 (info.shortTitle, "Bypass");
            info.stepCount = 1;
            info.flags |= Vst::ParameterInfo::kIsBypass;
            return kResultOk;
        }
        Vst3::toString128 (info.title, ParameterModel::ids[index]);
        Vst3::toString128 (info.shortTitle, std::string (ParameterModel::ids[index]).substr (0, 8));
        // Mode is four steps, Phase a switch; Timing and Pitch are continuous.
        info.stepCount = index == ParameterModel::mode    ? (int32) (ParameterModel::unitsMax[index] - ParameterModel::unitsMin[index])
                         : index == ParameterModel::phase ? 1
                                                          : 0;
        info.defaultNormalizedValue = ParameterModel::snap (ParameterModel::defaults[index]);
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override
    {
        const int index = Vst3::indexOf (id);
        if (index < 0)
            return kInvalidArgument;
        const float v = (float) std::clamp (value, 0.0, 1.0);
        Vst3::toString128 (*reinterpret_cast<Vst::String128*> (text),
                           index == Vst3::bypassIndex ? (v >= 0.5f ? "On" : "Off") : ParameterModel::valueText (index, ParameterModel::snap (v)));
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* text, Vst::ParamValue& value) override
    {
        const int index = Vst3::indexOf (id);
        if (index < 0 || text == nullptr)
            return kInvalidArgument;
        const auto utf8 = Vst3::fromUtf16 (text);
        if (index == Vst3::bypassIndex)
            value = bypassOfText (utf8) ? 1.0 : 0.0;
        else
            value = ParameterModel::valueOfText (index, utf8);
        return kResultOk;
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue value) override { return value; }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue value) override { return value; }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override
    {
        const int index = Vst3::indexOf (id);
        return index >= 0 ? values[index] : 0.0;
    }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue value) override
    {
        const int index = Vst3::indexOf (id);
        if (index < 0 || std::isnan (value))
            return kInvalidArgument;
        setValue (index, std::clamp (value, 0.0, 1.0));
        if (component != nullptr)
            component->takeFromController (index, values[index]);
        return kResultOk;
    }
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
        if (name == nullptr || std::strcmp (name, Vst::ViewType::kEditor) != 0 || view != nullptr)
            return nullptr;
        view = new View (*this);
        return view;
    }

    // IConnectionPoint: the component in the same process, if the host
    // connects the two directly.
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override
    {
        // A host that connects the two directly; otherwise the component's
        // message, which may come first, has introduced it.
        Vst3::IFromController* direct = nullptr;
        if (other != nullptr && other->queryInterface (Vst3::IFromController::iid, (void**) &direct) == kResultOk && direct != nullptr)
        {
            disconnect (nullptr);
            component = direct;
        }
        return kResultOk;
    }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override
    {
        if (component != nullptr)
            component->release();
        component = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        int64 pointer = 0;
        if (message == nullptr || message->getMessageID() == nullptr || std::strcmp (message->getMessageID(), Vst3::componentMessage) != 0 ||
            message->getAttributes() == nullptr || message->getAttributes()->getInt (Vst3::componentMessage, pointer) != kResultOk || pointer == 0)
            return kResultFalse;
        // The component is in this process, or no host would have passed
        // the pointer; it stays alive as long as this controller holds it.
        disconnect (nullptr);
        component = reinterpret_cast<Vst3::IFromController*> ((uintptr_t) pointer);
        component->addRef();
        return kResultOk;
    }

    // IUnitInfo: one unit with the program list of one program.
    int32 PLUGIN_API getUnitCount() override { return 1; }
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
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 index, Vst::String128 name) override
    {
        if (list != Vst3::programListId || index != 0)
            return kResultFalse;
        Vst3::toString128 (*reinterpret_cast<Vst::String128*> (name), Vst3::programName);
        return kResultTrue;
    }
    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID, int32, Vst::CString, Vst::String128) override { return kNotImplemented; }
    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID, int32) override { return kNotImplemented; }
    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID, int32, int16, Vst::String128) override { return kNotImplemented; }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return Vst::kRootUnitId; }
    tresult PLUGIN_API selectUnit (Vst::UnitID) override { return kNotImplemented; }
    tresult PLUGIN_API getUnitByBus (Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID&) override { return kNotImplemented; }
    tresult PLUGIN_API setUnitProgramData (int32, int32, IBStream*) override { return kNotImplemented; }

    // From the view.
    void viewGone() { view = nullptr; }
    void edit (int index, double units)
    {
        const auto value = (Vst::ParamValue) ParameterModel::valueOfUnits (index, units);
        values[index] = value;
        if (component != nullptr)
            component->takeFromController (index, value);
        if (handler != nullptr)
            handler->performEdit (Vst3::idOf (index), value);
    }
    void gesture (int index, bool begins)
    {
        if (handler != nullptr)
            (void) (begins ? handler->beginEdit (Vst3::idOf (index)) : handler->endEdit (Vst3::idOf (index)));
    }
    Vst::ParamValue value (int index) const { return values[index]; }

private:
    static bool bypassOfText (const std::string& text)
    {
        std::string t;
        for (const char c : text)
            t += (char) std::tolower ((unsigned char) c);
        double number = 0;
        if (ParameterModel::leadingNumber (t, number))
            return number >= 0.5;
        return t == "on" || t == "yes" || t == "true";
    }

    void setValue (int index, Vst::ParamValue value)
    {
        values[index] = value;
        if (view != nullptr && index < ParameterModel::count)
            view->show (index, value);
    }

    Vst::ParamValue values[parameterCount] {};
    Vst::IComponentHandler* handler = nullptr;
    Vst3::IFromController* component = nullptr;
    View* view = nullptr;
};

View::View (Controller& c) : controller (&c), editor (EmbeddedEditor::create (*this, 1.0f))
{
    for (int i = 0; i < ParameterModel::count; ++i)
        show (i, c.value (i));
}

View::~View()
{
    stopListening();
    editor.reset();
    if (controller != nullptr)
        controller->viewGone();
}

void View::show (int index, Vst::ParamValue value)
{
    if (editor != nullptr)
        editor->show (index, ParameterModel::unitsOf (index, ParameterModel::snap ((float) value)));
}

void View::edited (int index, double units)
{
    if (controller != nullptr)
        controller->edit (index, units);
}

void View::gesture (int index, bool begins)
{
    if (controller != nullptr)
        controller->gesture (index, begins);
}
} // namespace

FUnknown* Vst3::makeController() { return static_cast<Vst::IEditController*> (new Controller()); }

bool Vst3::readAll (IBStream* stream, std::vector<char>& bytes)
{
    // Far beyond any state of Vantor's: a stream that goes on is not one.
    constexpr size_t limit = 1 << 20;
    if (stream == nullptr)
        return false;
    char chunk[4096];
    for (;;)
    {
        int32 got = 0;
        if (stream->read (chunk, (int32) sizeof chunk, &got) != kResultOk || got <= 0)
            return true;
        if (bytes.size() + (size_t) got > limit)
            return false;
        bytes.insert (bytes.end(), chunk, chunk + got);
    }
}

bool Vst3::writeAll (IBStream* stream, const std::vector<char>& bytes)
{
    if (stream == nullptr)
        return false;
    for (size_t done = 0; done < bytes.size();)
    {
        int32 wrote = 0;
        if (stream->write (const_cast<char*> (bytes.data() + done), (int32) (bytes.size() - done), &wrote) != kResultOk || wrote <= 0)
            return false;
        done += (size_t) wrote;
    }
    return true;
}

void Vst3::toUtf16 (char16* out, size_t capacity, const std::string& utf8)
{
    size_t n = 0;
    for (size_t i = 0; i < utf8.size() && n + 1 < capacity;)
    {
        const auto c = (unsigned char) utf8[i];
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t point = length == 1 ? c : c & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + (size_t) k < utf8.size(); ++k)
            point = (point << 6) | ((unsigned char) utf8[i + (size_t) k] & 0x3F);
        i += (size_t) length;
        if (point >= 0x10000)
        {
            if (n + 2 >= capacity)
                break;
            point -= 0x10000;
            out[n++] = (char16) (0xD800 + (point >> 10));
            out[n++] = (char16) (0xDC00 + (point & 0x3FF));
        }
        else
            out[n++] = (char16) point;
    }
    out[n] = 0;
}

std::string Vst3::fromUtf16 (const char16* text)
{
    std::string out;
    for (size_t i = 0; text[i] != 0 && i < 4096; ++i)
    {
        uint32_t point = (uint16_t) text[i];
        if (point >= 0xD800 && point < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            point = 0x10000 + ((point - 0xD800) << 10) + ((uint32_t) (uint16_t) text[++i] - 0xDC00);
        else if (point >= 0xD800 && point < 0xE000)
            point = 0xFFFD;
        Utf8::append (out, point);
    }
    return out;
}
