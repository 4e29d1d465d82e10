// Each plug-in's editor as an LV2 X11 UI. It talks to the plug-in through
// its ports alone (no instance access): a parameter the editor moves is
// written to its port in the musician's units, and a port value the host
// sends moves the parameter. The host drives the UI's events through the
// idle interface.

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

#include "EmbeddedEditor.h"
#include "ParameterModel.h"
#include "Ports.h"

namespace
{
// Walks the host's feature array, which a null entry ends, and returns the data of the first
// feature whose URI matches, cast to T. A null array or no match gives nullptr, so T must be a
// pointer type.
template <typename T>
T featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<T> ((*f)->data);
    return nullptr;
}

// Option keys and types are URIDs, so the scale factor is read only when the host gives both the
// URID map and the options. The first option keyed ui:scaleFactor that holds one atom:Float wins.
// Without one, the editor draws at 1. The options array ends at a key of 0.
float scaleFactorOf (const LV2_Feature* const* features)
{
    const auto* map = featureData<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* options = featureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    if (map == nullptr || options == nullptr)
        return 1.0f;
    const auto scaleKey = map->map (map->handle, LV2_UI__scaleFactor), floatType = map->map (map->handle, LV2_ATOM__Float);
    for (auto* o = options; o->key != 0; ++o)
        if (o->key == scaleKey && o->type == floatType && o->size == sizeof (float))
            return *static_cast<const float*> (o->value);
    return 1.0f;
}

class Ui final : private EmbeddedEditor::Listener
{
public:
    Ui (const EditorLayout::Face& face, uint32_t firstControlIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, LV2UI_Widget parent,
        const LV2UI_Resize* resizeIn, float scale)
        : firstControl (firstControlIn), write (writeIn), controller (controllerIn), hostResize (resizeIn), editor (EmbeddedEditor::create (*this, scale, face))
    {
        // The editor's window is placed inside the host's parent before its size is read. The host
        // then learns that first size through the same path the editor's own resizes take.
        editor->attach ((unsigned long) reinterpret_cast<uintptr_t> (parent));
        int width = 0, height = 0;
        editor->size (width, height);
        resized (width, height);
    }

    LV2UI_Widget widget() const { return reinterpret_cast<LV2UI_Widget> (editor->window()); }

    // A value the host holds for a port: the plug-in's current setting, an
    // automation step or the echo of a write of ours.
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const auto index = (int) port - (int) firstControl;
        // Format 0 is the plain float a control port carries; any other format or size is ignored.
        if (format == 0 && size == sizeof (float))
            editor->show (index, (double) *static_cast<const float*> (buffer));
    }

    int hostResized (int width, int height)
    {
        editor->setSize (width, height);
        return 0;
    }

    void idle() { editor->pump(); }

private:
    // The editor sends the setting in units, and the port takes units too, so nothing is converted
    // here. The plug-in turns the float into the grid value when it next stages its controls.
    void edited (int index, double units) override
    {
        const float value = (float) units;
        write (controller, firstControl + (uint32_t) index, sizeof (float), 0, &value);
    }

    void gesture (int, bool) override {}

    // The editor's size reaches the host only if the host offered the resize feature with a
    // function in it; otherwise the host keeps its own size.
    void resized (int width, int height) override
    {
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, width, height);
    }

    const uint32_t firstControl;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    EmbeddedEditor::Ptr editor;
};

// Each plug-in's UI: its plug-in, its URI and the port of its first control.
struct VantorUi
{
    static constexpr const char* plugin = Product::name;
    static constexpr const char* uri = Lv2Ports::uiUri;
    static constexpr uint32_t firstControl = Lv2Ports::firstControl;
};
struct StereoUi
{
    static constexpr const char* plugin = Product::Stereo::name;
    static constexpr const char* uri = Lv2Ports::Stereo::uiUri;
    static constexpr uint32_t firstControl = Lv2Ports::Stereo::firstControl;
};

template <typename Ports>
LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    auto* parent = featureData<LV2UI_Widget> (features, LV2_UI__parent);
    // Without a parent window the editor has nowhere to embed, and without the write function no
    // edit could reach the plug-in, so instantiation fails.
    if (parent == nullptr || write == nullptr)
        return nullptr;
    // The plug-in's name picks its editor face, so each descriptor opens its own layout over the
    // same Ui class.
    auto* ui = new Ui (*EditorLayout::faceOf (Ports::plugin), Ports::firstControl, write, controller, parent,
                       featureData<const LV2UI_Resize*> (features, LV2_UI__resize), scaleFactorOf (features));
    *widget = ui->widget();
    return ui;
}

void cleanup (LV2UI_Handle handle) { delete static_cast<Ui*> (handle); }

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Ui*> (handle)->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle handle)
{
    // Each call lets the editor handle its pending window events. Returning 0 keeps the UI open,
    // so the host calls again.
    static_cast<Ui*> (handle)->idle();
    return 0;
}

// The host calls this through the resize interface that extensionData hands out, passing the UI
// handle. The editor takes the new size, and 0 reports success.
int resize (LV2UI_Feature_Handle handle, int width, int height) { return static_cast<Ui*> (handle)->hostResized (width, height); }

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    // The handle stays null because the host passes its UI handle to resize. One static interface
    // therefore serves every instance.
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

template <typename Ports>
constexpr LV2UI_Descriptor descriptor { Ports::uri, instantiate<Ports>, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // Index 0 is Vantor's editor and 1 is Vantor Stereo's; any other index gives nullptr, which
    // ends the host's enumeration.
    return index == 0 ? &descriptor<VantorUi> : (index == 1 ? &descriptor<StereoUi> : nullptr);
}
