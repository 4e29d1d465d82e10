// Vantor's editor as an LV2 X11 UI. It talks to the plug-in through its
// ports alone (no instance access): the editor runs on a processor of its own
// that never processes audio and holds the four parameters; a parameter the
// editor moves is written to its port in the musician's units, and a port
// value the host sends moves the parameter. The host drives the UI's events
// through the idle interface.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

#include "ParameterModel.h"
#include "PluginProcessor.h"
#include "Ports.h"

namespace
{
template <typename T>
T featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<T> ((*f)->data);
    return nullptr;
}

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

class Ui : public juce::Component, private juce::AudioProcessorParameter::Listener, private juce::ComponentListener
{
public:
    Ui (LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, LV2UI_Widget parent, const LV2UI_Resize* resizeIn, float scale)
        : write (writeIn), controller (controllerIn), hostResize (resizeIn)
    {
        for (auto* p : processor.getParameters())
            p->addListener (this);
        editor.reset (processor.createEditor());
        editor->setScaleFactor (scale);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        setOpaque (true);
        addToDesktop (0, parent);
        editor->addComponentListener (this);
        setVisible (true);
        tellHostTheSize();
    }

    ~Ui() override
    {
        editor->removeComponentListener (this);
        for (auto* p : processor.getParameters())
            p->removeListener (this);
        editor.reset();
    }

    // A value the host holds for a port: the plug-in's current setting, an
    // automation step or the echo of a write of ours.
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const auto index = (int) port - (int) Lv2Ports::firstControl;
        if (format != 0 || size != sizeof (float) || index < 0 || index >= ParameterModel::count)
            return;
        const float units = *static_cast<const float*> (buffer);
        auto* parameter = processor.getParameters()[index];
        // A knob already showing this setting stays where it is (Mode is
        // continuous on the knob, whole on the port).
        if (std::isnan (units) || (float) ParameterModel::unitsOf (index, parameter->getValue()) == units)
            return;
        const juce::ScopedValueSetter<bool> fromHostScope (fromHost, true);
        parameter->setValueNotifyingHost (ParameterModel::valueOfUnits (index, (double) units));
    }

    int hostResized (int width, int height)
    {
        const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
        editor->setSize (width, height);
        setSize (width, height);
        return 0;
    }

    void idle() { loop->processPendingEvents(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void parameterValueChanged (int index, float value) override
    {
        if (fromHost || index < 0 || index >= ParameterModel::count)
            return;
        const float units = (float) ParameterModel::unitsOf (index, value);
        write (controller, Lv2Ports::firstControl + (uint32_t) index, sizeof (float), 0, &units);
    }

    void parameterGestureChanged (int, bool) override {}

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! resizingForHost)
            tellHostTheSize();
    }

    void tellHostTheSize()
    {
        setSize (editor->getWidth(), editor->getHeight());
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, getWidth(), getHeight());
    }

    // The framework lives in this binary, which the host unloads once the
    // last UI is gone: the last one shuts it down, its timer thread included.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
    VantorixAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    bool fromHost = false, resizingForHost = false;
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    auto* parent = featureData<LV2UI_Widget> (features, LV2_UI__parent);
    if (parent == nullptr || write == nullptr)
        return nullptr;
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
    auto* ui = new Ui (write, controller, parent, featureData<const LV2UI_Resize*> (features, LV2_UI__resize), scaleFactorOf (features));
    *widget = ui->getWindowHandle();
    return ui;
}

void cleanup (LV2UI_Handle handle)
{
    // The event loop goes before the framework shuts down.
    const juce::ScopedJuceInitialiser_GUI framework;
    {
        const juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
        delete static_cast<Ui*> (handle);
    }
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Ui*> (handle)->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle handle)
{
    static_cast<Ui*> (handle)->idle();
    return 0;
}

int resize (LV2UI_Feature_Handle handle, int width, int height) { return static_cast<Ui*> (handle)->hostResized (width, height); }

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor { Lv2Ports::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }
