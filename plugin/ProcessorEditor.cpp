/*
 * Connects the framework's processor to the plug-in's editor. ProcessorParameters listens to the
 * processor's first count parameters. It passes a change to the editor's listener at once on the
 * message thread, or otherwise sets a bit that a 30 Hz timer collects. ProcessorEditor holds the
 * editor view, shows it together with the window and takes the view's scaled size as its own.
 */
#include "ProcessorEditor.h"

#include "ParameterModel.h"

ProcessorParameters::ProcessorParameters (juce::AudioProcessor& p, int countIn)
    : processor (p), count (countIn), messageThread (juce::Thread::getCurrentThreadId())
{
    for (int i = 0; i < count; ++i)
        parameter (i)->addListener (this);
    startTimerHz (30);
}

ProcessorParameters::~ProcessorParameters()
{
    // The timer stops first, so no tick can run while the listeners are being removed.
    stopTimer();
    for (int i = 0; i < count; ++i)
        parameter (i)->removeListener (this);
}

juce::AudioProcessorParameter* ProcessorParameters::parameter (int index) const { return processor.getParameters()[index]; }

float ProcessorParameters::value (int index) const { return index >= 0 && index < count ? parameter (index)->getValue() : 0.0f; }

void ProcessorParameters::beginGesture (int index)
{
    if (index >= 0 && index < count)
        parameter (index)->beginChangeGesture();
}

void ProcessorParameters::edit (int index, float v)
{
    if (index >= 0 && index < count)
        parameter (index)->setValueNotifyingHost (v);
}

void ProcessorParameters::endGesture (int index)
{
    if (index >= 0 && index < count)
        parameter (index)->endChangeGesture();
}

void ProcessorParameters::parameterValueChanged (int index, float)
{
    if (index < 0 || index >= count)
        return;
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        if (listener != nullptr)
            listener->parameterChanged (index);
        return;
    }
    // The bit for index needs index below 32. Repeated changes between ticks merge into one bit,
    // so the editor hears once and reads value() itself.
    pending.fetch_or (1u << index, std::memory_order_release);
}

void ProcessorParameters::timerCallback()
{
    // The exchange empties the mask in one step, so a change arriving during the loop sets its bit
    // for the next tick and is not lost.
    const uint32_t changed = pending.exchange (0, std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if ((changed & (1u << i)) != 0 && listener != nullptr)
            listener->parameterChanged (i);
}

ProcessorEditor::ProcessorEditor (juce::AudioProcessor& p, const EditorLayout::Face& face)
    : juce::AudioProcessorEditor (p), parameters (p, face.parameterCount), view (parameters, face)
{
    setOpaque (true);
    setResizable (false, false);
    // Shown with the window: the editor fills its labels as it appears.
    addChildComponent (view);
    view.addComponentListener (this);
    fitToEditor();
}

ProcessorEditor::~ProcessorEditor() { view.removeComponentListener (this); }

void ProcessorEditor::visibilityChanged() { view.setVisible (isVisible()); }

void ProcessorEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitToEditor();
}

void ProcessorEditor::fitToEditor()
{
    // getLocalArea maps the view's bounds through its transform, so a 400 by 300 view scaled by
    // 1.5 gives the window 600 by 450.
    const auto area = getLocalArea (&view, view.getLocalBounds());
    setSize (area.getWidth(), area.getHeight());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VantorixAudioProcessor (ProcessorEditor::make<PluginCore>); }
