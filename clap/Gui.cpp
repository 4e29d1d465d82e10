// The editor in a CLAP host's window (X11, embedded), driven by the host's
// timer as the LV2 UI is driven by idle calls. A control the user moves goes
// to the thread that runs blocks, which applies it and tells the host in
// order (gesture, values, end); what the plug-in holds otherwise (the host's
// automation, a loaded state) moves the controls on the next tick.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "EmbeddedEditor.h"
#include "Instance.h"

// What the extensions ask of an open editor, whichever plug-in it shows.
struct Gui
{
    // Virtual so that GuiDeleter, which deletes through a Gui pointer, runs GuiOf's destructor,
    // and with it the timer's unregistration.
    virtual ~Gui() = default;
    // Receives every timer id the host fires for this plug-in; an implementation ignores any id
    // that is not its own.
    virtual void tick (clap_id id) = 0;
    EmbeddedEditor::Ptr editor;
};

namespace
{
// Binds one editor to one instance of type I, and as the editor's listener turns the user's moves
// into EditorEvents on the instance's ring.
template <typename I>
struct GuiOf final : Gui, private EmbeddedEditor::Listener
{
    static constexpr int count = I::Core::parameterCount;

    // Each host extension looked up here may be null, and every use checks for that. `shown`
    // starts at -1 so that the first follow() puts every control to the core's value, provided no
    // value the core holds equals -1.
    GuiOf (I& i, const EditorLayout::Face& face)
        : instance (i), hostGui (i.template hostExtension<clap_host_gui_t> (CLAP_EXT_GUI)),
          hostParams (i.template hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS)),
          hostTimer (i.template hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
    {
        editor = EmbeddedEditor::create (*this, 1.0f, face);
        shown.fill (-1.0f);
        follow();
        // If the host has no timer support, or registration fails, `timer` stays or is set back to
        // CLAP_INVALID_ID. create() then refuses the editor.
        if (hostTimer != nullptr && hostTimer->register_timer != nullptr && ! hostTimer->register_timer (i.host, tickMs, &timer))
            timer = CLAP_INVALID_ID;
    }

    // Unregisters only a registered timer, which implies that hostTimer was non-null when the
    // constructor ran.
    ~GuiOf() override
    {
        if (timer != CLAP_INVALID_ID)
            hostTimer->unregister_timer (instance.host, timer);
    }

    bool ticking() const { return timer != CLAP_INVALID_ID; }

    void tick (clap_id id) override
    {
        if (id != timer)
            return;
        // Lets the editor handle pending window input and drawing first, then brings the controls
        // up to date with the core.
        editor->pump();
        follow();
    }

    // What the plug-in holds, onto the controls, unless the user's own edits
    // are still on their way or a control is held.
    void follow()
    {
        // While edits sit in the ring, the core still holds the older values. Showing them now
        // would snap a control back under the user's hand.
        if (! instance.fromEditor.empty())
            return;
        for (int k = 0; k < count; ++k)
        {
            const float value = instance.core.value (k);
            // The exact float comparison on stored values means unchanged controls are not redrawn
            // on each tick.
            if (held[(size_t) k] || value == shown[(size_t) k])
                continue;
            shown[(size_t) k] = value;
            editor->show (k, ParameterModel::unitsOf (k, value));
        }
    }

    I& instance;
    const clap_host_gui_t* hostGui;
    const clap_host_params_t* hostParams;
    const clap_host_timer_support_t* hostTimer;

private:
    void send (const EditorEvent& event)
    {
        // A ring the host has left full loses the edit; the control then
        // goes back to what the plug-in holds.
        if (instance.fromEditor.push (event) && hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (instance.host);
    }

    void edited (int index, double units) override
    {
        // Records the value this edit will store. Once the ring drains and the core holds that
        // value, follow() finds no difference and leaves the control alone.
        shown[(size_t) index] = ParameterModel::valueOfUnits (index, units);
        send ({ EditorEvent::value, index, units });
    }

    void gesture (int index, bool begins) override
    {
        // A held control is skipped by follow(), so the host's automation does not fight a drag in
        // progress.
        held[(size_t) index] = begins;
        send ({ begins ? EditorEvent::gestureBegins : EditorEvent::gestureEnds, index, 0.0 });
    }

    void resized (int width, int height) override
    {
        if (hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (instance.host, (uint32_t) width, (uint32_t) height);
    }

    // About 60 frames a second, as the editor's own animations expect.
    static constexpr uint32_t tickMs = 16;
    // Stays invalid whenever registration failed; tick() then ignores every id.
    clap_id timer = CLAP_INVALID_ID;
    std::array<float, count> shown {};
    std::array<bool, count> held {};
};

template <typename I>
EmbeddedEditor* editorOf (const clap_plugin_t* p)
{
    // Null when no editor is open. Every extension call below checks this and returns false or
    // does nothing.
    auto& gui = I::of (p).gui;
    return gui != nullptr ? gui->editor.get() : nullptr;
}

bool isApiSupported (const clap_plugin_t*, const char* api, bool floating)
{
    // Only embedded X11 windows are offered; a floating window or any other API is refused.
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
}

bool preferredApi (const clap_plugin_t*, const char** api, bool* floating)
{
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}

template <typename I>
bool create (const clap_plugin_t* p, const char* api, bool floating)
{
    auto& i = I::of (p);
    const auto* face = EditorLayout::faceOf (i.plugin.desc->name);
    // Refuses a second editor for the same instance, and any plug-in whose descriptor name has no
    // layout face.
    if (! isApiSupported (p, api, floating) || i.gui != nullptr || face == nullptr)
        return false;
    auto gui = std::make_unique<GuiOf<I>> (i, *face);
    // Without the host's timer nothing would paint or answer the mouse.
    if (! gui->ticking())
        return false;
    // The editor is moved from a unique_ptr with the default deleter into the instance's
    // unique_ptr<Gui, GuiDeleter>, whose deleter differs.
    i.gui.reset (gui.release());
    return true;
}

template <typename I>
void destroy (const clap_plugin_t* p)
{
    // Resetting deletes through GuiDeleter. The destructor unregisters the timer, and later timer
    // calls see a null gui.
    I::of (p).gui.reset();
}

template <typename I>
bool setScale (const clap_plugin_t* p, double scale)
{
    auto* editor = editorOf<I> (p);
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales.
    if (editor == nullptr || ! (scale > 0.0))
        return false;
    editor->setScale ((float) scale);
    return true;
}

template <typename I>
bool getSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    auto* editor = editorOf<I> (p);
    if (editor == nullptr)
        return false;
    int w = 0, h = 0;
    editor->size (w, h);
    *width = (uint32_t) w;
    *height = (uint32_t) h;
    return true;
}

bool canResize (const clap_plugin_t*) { return true; }

template <typename I>
bool resizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
{
    auto* editor = editorOf<I> (p);
    if (editor == nullptr)
        return false;
    int w = 0, h = 0;
    editor->aspect (w, h);
    *hints = { true, true, true, (uint32_t) w, (uint32_t) h };
    return true;
}

template <typename I>
bool adjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
{
    auto* editor = editorOf<I> (p);
    if (editor == nullptr)
        return false;
    // The host's sizes are clamped to 2^20 before the cast to int, so a huge request stays
    // positive. For example, 4000000000 becomes 1048576.
    int w = (int) std::min<uint32_t> (*width, 1u << 20), h = (int) std::min<uint32_t> (*height, 1u << 20);
    editor->adjust (w, h);
    *width = (uint32_t) w;
    *height = (uint32_t) h;
    return true;
}

template <typename I>
bool setSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
{
    auto* editor = editorOf<I> (p);
    if (editor == nullptr)
        return false;
    editor->setSize ((int) std::min<uint32_t> (width, 1u << 20), (int) std::min<uint32_t> (height, 1u << 20));
    return true;
}

template <typename I>
bool setParent (const clap_plugin_t* p, const clap_window_t* window)
{
    auto* editor = editorOf<I> (p);
    // Only an X11 parent window is accepted, matching isApiSupported.
    if (editor == nullptr || window == nullptr || window->api == nullptr || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0)
        return false;
    editor->attach (window->x11);
    return true;
}

// Floating windows are never created, so a transient parent has nothing to apply to.
bool setTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
void suggestTitle (const clap_plugin_t*, const char*) {}

template <typename I>
bool show (const clap_plugin_t* p, bool visible)
{
    auto* editor = editorOf<I> (p);
    if (editor == nullptr)
        return false;
    editor->setVisible (visible);
    return true;
}

template <typename I>
void onTimer (const clap_plugin_t* p, clap_id id)
{
    // A timer firing when no editor is open is ignored.
    if (auto& gui = I::of (p).gui)
        gui->tick (id);
}
} // namespace

// Defined here, where Gui is a complete type, so Instance.h can hold unique_ptr<Gui, GuiDeleter>
// with Gui only declared.
void GuiDeleter::operator() (Gui* gui) const noexcept { delete gui; }

template <typename I>
const clap_plugin_gui_t* guiExtension()
{
    // One static table per plug-in type, shared by all its instances. The entries follow
    // clap_plugin_gui_t's member order, which ends with show and hide.
    static const clap_plugin_gui_t extension = {
        isApiSupported,
        preferredApi,
        create<I>,
        destroy<I>,
        setScale<I>,
        getSize<I>,
        canResize,
        resizeHints<I>,
        adjustSize<I>,
        setSize<I>,
        setParent<I>,
        setTransient,
        suggestTitle,
        [] (const clap_plugin_t* p) { return show<I> (p, true); },
        [] (const clap_plugin_t* p) { return show<I> (p, false); },
    };
    return &extension;
}

template <typename I>
const clap_plugin_timer_support_t* timerExtension()
{
    static const clap_plugin_timer_support_t extension = { onTimer<I> };
    return &extension;
}

// Explicit instantiations for both plug-ins, so that code in other files can link against these
// templates.
template const clap_plugin_gui_t* guiExtension<VantorInstance>();
template const clap_plugin_gui_t* guiExtension<StereoInstance>();
template const clap_plugin_timer_support_t* timerExtension<VantorInstance>();
template const clap_plugin_timer_support_t* timerExtension<StereoInstance>();
