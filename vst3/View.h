#pragma once

// The editor as the controller's view, in the host's X11 window.

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include "EditorLayout.h"
#include "Vst3.h"

namespace Vst3
{
// What the view asks of the controller that made it.
struct ViewOwner
{
    virtual ~ViewOwner() = default;
    virtual Vst::ParamValue value (int index) const = 0;
    // The user set a parameter, in units; took hold of a control or let go.
    virtual void edit (int index, double units) = 0;
    virtual void gesture (int index, bool begins) = 0;
    virtual void viewGone() = 0;
};

class View;
// A new view of a face's editor, with one reference for the host.
View* makeView (ViewOwner& owner, const EditorLayout::Face& face);
IPlugView* plugView (View& view);
// A value the controller now holds, onto the controls.
void show (View& view, int index, Vst::ParamValue value);
// The controller is going; the view may outlive it.
void detach (View& view);
} // namespace Vst3
