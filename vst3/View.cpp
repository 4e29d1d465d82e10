// The editor in the host's X11 window. The host's run loop drives it: a
// timer, and the display's descriptors for input as it comes. Sizes follow
// the SDK's sequence: the view asks with resizeView, and changes what
// getSize reports only when the host calls onSize, so the host always sees
// a change it has still to make.

#include "View.h"

#include <algorithm>
#include <cstring>

#include "EmbeddedEditor.h"

namespace Vst3
{
class View final : public Object<IPlugView, IPlugViewContentScaleSupport, Linux::ITimerHandler, Linux::IEventHandler>, private EmbeddedEditor::Listener
{
public:
    View (ViewOwner& o, const EditorLayout::Face& face) : owner (&o), editor (EmbeddedEditor::create (*this, 1.0f, face))
    {
        for (int i = 0; i < face.parameterCount; ++i)
            show (i, o.value (i));
        int w = 0, h = 0;
        editor->size (w, h);
        agreed = ViewRect (0, 0, w, h);
    }

    ~View() override
    {
        stopListening();
        editor.reset();
        if (owner != nullptr)
            owner->viewGone();
    }

    void show (int index, Vst::ParamValue value)
    {
        if (editor != nullptr)
            editor->show (index, ParameterModel::unitsOf (index, ParameterModel::snap ((float) value)));
    }
    void detach() { owner = nullptr; }

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override
    {
        return type != nullptr && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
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
        *size = agreed;
        return kResultOk;
    }
    tresult PLUGIN_API onSize (ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        agreed = ViewRect (0, 0, std::clamp (size->getWidth(), 1, 1 << 20), std::clamp (size->getHeight(), 1, 1 << 20));
        // A size the editor cannot take comes back as a request for the one
        // it took, so that the window never shows more or less than it.
        editor->setSize (agreed.getWidth(), agreed.getHeight());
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
    void edited (int index, double units) override
    {
        if (owner != nullptr)
            owner->edit (index, units);
    }
    void gesture (int index, bool begins) override
    {
        if (owner != nullptr)
            owner->gesture (index, begins);
    }
    // The editor took a size of its own (a corner drag, a new scale, or the
    // nearest to a host's): the host is asked, and calls onSize.
    void resized (int width, int height) override
    {
        ViewRect rect (0, 0, width, height);
        if (width == agreed.getWidth() && height == agreed.getHeight())
            return;
        if (frame == nullptr)
            agreed = rect;
        else
            frame->resizeView (this, &rect);
    }

    void listen()
    {
        if (frame == nullptr || frame->queryInterface (Linux::IRunLoop::iid, (void**) &loop) != kResultOk)
            loop = nullptr;
        if (loop == nullptr)
            return;
        // About 60 frames a second, as the editor's own animations expect.
        timing = loop->registerTimer (this, 16) == kResultOk;
        for (const int fd : editor->fds())
            if (loop->registerEventHandler (this, fd) == kResultOk)
                ++watched;
    }
    // A run loop drops one registration of a handler per call.
    void stopListening()
    {
        if (loop == nullptr)
            return;
        if (timing)
            loop->unregisterTimer (this);
        for (; watched > 0; --watched)
            loop->unregisterEventHandler (this);
        timing = false;
        loop->release();
        loop = nullptr;
    }

    ViewOwner* owner;
    IPlugFrame* frame = nullptr;
    Linux::IRunLoop* loop = nullptr;
    bool timing = false;
    int watched = 0;
    // The size the host last gave: what getSize reports.
    ViewRect agreed;
    EmbeddedEditor::Ptr editor;
};

View* makeView (ViewOwner& owner, const EditorLayout::Face& face) { return new View (owner, face); }
IPlugView* plugView (View& view) { return &view; }
void show (View& view, int index, Vst::ParamValue value) { view.show (index, value); }
void detach (View& view) { view.detach(); }
} // namespace Vst3
