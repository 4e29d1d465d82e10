#include "EmbeddedEditor.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <array>
#include <climits>
#include <cmath>

#include "ParameterModel.h"
#include "PluginEditor.h"
#include "PluginSettings.h"
#include "XErrorGuard.h"

namespace
{
// The editor's holder: the parameters it shows are the values the binding
// last told it, and its edits go to the binding in units.
class Embedded final : public EmbeddedEditor, private juce::Component, private EditorParameters, private juce::ComponentListener
{
public:
    Embedded (EmbeddedEditor::Listener& listenerIn, float scaleIn, const EditorLayout::Face& faceIn)
        : listener (listenerIn), scale (scaleIn > 0.0f ? scaleIn : 1.0f), count (faceIn.parameterCount)
    {
        XErrorGuard::adopt (juce::XWindowSystem::getInstance()->getDisplay());
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = ParameterModel::defaults[i];
        editor = std::make_unique<VantorixAudioProcessorEditor> (static_cast<EditorParameters&> (*this), faceIn);
        editor->setScaleFactor (scale);
        addAndMakeVisible (*editor);
        setOpaque (true);
        editor->addComponentListener (this);
        fitToEditor();
    }

    ~Embedded() override
    {
        editor->removeComponentListener (this);
        editor.reset();
    }

    void attach (unsigned long parentWindow) override
    {
        addToDesktop (0, reinterpret_cast<void*> (parentWindow));
        juce::Component::setVisible (true);
        publishSizeHints();
    }

    void setVisible (bool visible) override { juce::Component::setVisible (visible); }

    unsigned long window() const override { return (unsigned long) reinterpret_cast<uintptr_t> (getWindowHandle()); }

    void show (int index, double units) override
    {
        if (index < 0 || index >= count || std::isnan (units))
            return;
        // Mode is continuous on the knob and whole in units: a knob between
        // two steps that sounds as the value does stays where it is.
        const float value = ParameterModel::valueOfUnits (index, units);
        if (ParameterModel::unitsOf (index, values[(size_t) index]) == ParameterModel::unitsOf (index, value))
            return;
        values[(size_t) index] = value;
        if (shown != nullptr)
            shown->parameterChanged (index);
    }

    void size (int& width, int& height) const override
    {
        width = getWidth();
        height = getHeight();
    }

    void adjust (int& width, int& height) const override
    {
        const auto fitted = editor->clampedSize (VantorixAudioProcessorEditor::widthToFit (unscaled (width), unscaled (height)));
        width = scaled (fitted.getWidth());
        height = scaled (fitted.getHeight());
    }

    void setSize (int width, int height) override
    {
        {
            const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
            editor->applySizeClamp (VantorixAudioProcessorEditor::widthToFit (unscaled (width), unscaled (height)));
            fitToEditor();
        }
        // A size the editor cannot take: the host learns the one it took.
        if (getWidth() != width || getHeight() != height)
            listener.resized (getWidth(), getHeight());
    }

    void setScale (float newScale) override
    {
        if (newScale <= 0.0f || newScale == scale)
            return;
        scale = newScale;
        {
            const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
            editor->setScaleFactor (scale);
            // The limits are the display's: at the new scale the editor may
            // have to be smaller or larger to keep within them.
            editor->applySizeClamp (editor->getWidth());
            fitToEditor();
        }
        publishSizeHints();
        listener.resized (getWidth(), getHeight());
    }

    void limits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) const override
    {
        const auto least = editor->clampedSize (0), most = editor->clampedSize (INT_MAX);
        minWidth = scaled (least.getWidth());
        minHeight = scaled (least.getHeight());
        maxWidth = scaled (most.getWidth());
        maxHeight = scaled (most.getHeight());
    }

    void aspect (int& width, int& height) const override
    {
        width = EditorLayout::baseWidth;
        height = EditorLayout::baseHeight;
    }

    void pump() override
    {
        loop->processPendingEvents();
        if (hintsToRefresh > 0)
        {
            --hintsToRefresh;
            writeSizeHints();
        }
    }

    std::vector<int> fds() const override { return juce::LinuxEventLoopInternal::getRegisteredFds(); }

    void fdReady (int fd) override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

private:
    int scaled (int editorPixels) const { return (int) std::lround ((float) editorPixels * scale); }
    int unscaled (int hostPixels) const { return (int) std::lround ((float) hostPixels / scale); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The host resized the window itself (an LV2 host's own window, say):
    // the editor takes the nearest size it can, and a size it cannot take
    // goes back to the host as the one it took.
    void resized() override
    {
        if (fitting || editor == nullptr)
            return;
        setSize (getWidth(), getHeight());
    }

    // What a window manager or an embedding host reads to keep the window
    // within the editor's limits and at its aspect, and to size it as the
    // editor is now (suil, under Ardour's LV2 UIs, goes by the base size).
    // The framework writes hints of its own whenever it moves the window,
    // which it may put off to its next paint: ours go over them for a few
    // turns of the loop after each change.
    void publishSizeHints()
    {
        writeSizeHints();
        hintsToRefresh = 8;
    }

    void writeSizeHints()
    {
        const auto window = (::Window) reinterpret_cast<uintptr_t> (getWindowHandle());
        if (window == 0)
            return;
        auto* display = static_cast<::Display*> (juce::XWindowSystem::getInstance()->getDisplay());
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0, w = 0, h = 0;
        limits (minWidth, minHeight, maxWidth, maxHeight);
        aspect (w, h);
        XSizeHints hints {};
        hints.flags = PBaseSize | PMinSize | PMaxSize | PAspect;
        hints.base_width = getWidth();
        hints.base_height = getHeight();
        hints.min_width = minWidth;
        hints.min_height = minHeight;
        hints.max_width = maxWidth;
        hints.max_height = maxHeight;
        hints.min_aspect.x = hints.max_aspect.x = w;
        hints.min_aspect.y = hints.max_aspect.y = h;
        XSetWMNormalHints (display, window, &hints);
        XFlush (display);
    }

    float value (int index) const override { return index >= 0 && index < count ? values[(size_t) index] : 0.0f; }

    void edit (int index, float value) override
    {
        if (index < 0 || index >= count || std::isnan (value))
            return;
        values[(size_t) index] = ParameterModel::snap (value);
        if (shown != nullptr)
            shown->parameterChanged (index);
        listener.edited (index, ParameterModel::unitsOf (index, values[(size_t) index]));
    }

    void beginGesture (int index) override { listener.gesture (index, true); }
    void endGesture (int index) override { listener.gesture (index, false); }
    void setListener (EditorParameters::Listener* l) override { shown = l; }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! wasResized || resizingForHost)
            return;
        fitToEditor();
        listener.resized (getWidth(), getHeight());
    }

    // The window holds the editor as the host sees it: scaled.
    void fitToEditor()
    {
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
        {
            const juce::ScopedValueSetter<bool> scope (fitting, true);
            juce::Component::setSize (area.getWidth(), area.getHeight());
        }
        publishSizeHints();
    }

    // The framework lives in the binary, which the host unloads once the last
    // editor is gone: the last one shuts it down, its timer thread included,
    // the event loop first.
    XErrorGuard xErrors;
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
    std::array<float, ParameterModel::stereoCount> values {};
    EditorParameters::Listener* shown = nullptr;
    std::unique_ptr<VantorixAudioProcessorEditor> editor;
    EmbeddedEditor::Listener& listener;
    float scale;
    const int count;
    bool resizingForHost = false, fitting = false;
    int hintsToRefresh = 0;
};
} // namespace

EmbeddedEditor::Ptr EmbeddedEditor::create (Listener& listener, float scale, const EditorLayout::Face& face)
{
    const XErrorGuard xErrors;
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
    PluginSettings::loadOnce (face.plugin);
    return Ptr (new Embedded (listener, scale, face));
}

void EmbeddedEditor::Closer::operator() (EmbeddedEditor* editor) const
{
    // The editor's members go before its window's own destructor runs, which
    // still needs the framework: both are held until the whole editor is
    // gone; then the event loop hands the message thread back, and only then
    // may the framework shut down, and after it the X error guard.
    const XErrorGuard xErrors;
    const juce::ScopedJuceInitialiser_GUI framework;
    {
        const juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
        delete editor;
    }
}
