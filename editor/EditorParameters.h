#pragma once

// What the editor knows of the plug-in it shows: the parameters' values,
// the user's edits with their gestures, and notices of change. Each holder
// of an editor (a binding's window, the framework's processor) implements
// it; the editor keeps only what it draws. Values are the plug-in's own,
// 0 to 1 on the parameter model's grid, the scale a knob turns on; units
// and texts come from the model. Message thread only, notices included.

class EditorParameters
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // A parameter now holds another value (a host's automation, a loaded
        // state, or the settled value of the editor's own edit).
        virtual void parameterChanged (int index) = 0;
    };

    virtual ~EditorParameters() = default;

    virtual float value (int index) const = 0;
    // The user moves a control: a gesture holds the edits of one drag.
    virtual void beginGesture (int index) = 0;
    virtual void edit (int index, float value) = 0;
    virtual void endGesture (int index) = 0;

    // One listener at a time, or none.
    virtual void setListener (Listener* listener) = 0;
};
