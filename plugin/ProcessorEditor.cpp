#include "ProcessorEditor.h"

#include "ParameterModel.h"

ProcessorParameters::ProcessorParameters (VantorixAudioProcessor& p) : processor (p), messageThread (juce::Thread::getCurrentThreadId())
{
    for (int i = 0; i < ParameterModel::count; ++i)
        parameter (i)->addListener (this);
    startTimerHz (30);
}

ProcessorParameters::~ProcessorParameters()
{
    stopTimer();
    for (int i = 0; i < ParameterModel::count; ++i)
        parameter (i)->removeListener (this);
}

juce::AudioProcessorParameter* ProcessorParameters::parameter (int index) const { return processor.getParameters()[index]; }

float ProcessorParameters::value (int index) const { return index >= 0 && index < ParameterModel::count ? parameter (index)->getValue() : 0.0f; }

void ProcessorParameters::beginGesture (int index)
{
    if (index >= 0 && index < ParameterModel::count)
        parameter (index)->beginChangeGesture();
}

void ProcessorParameters::edit (int index, float v)
{
    if (index >= 0 && index < ParameterModel::count)
        parameter (index)->setValueNotifyingHost (v);
}

void ProcessorParameters::endGesture (int index)
{
    if (index >= 0 && index < ParameterModel::count)
        parameter (index)->endChangeGesture();
}

void ProcessorParameters::parameterValueChanged (int index, float)
{
    if (index < 0 || index >= ParameterModel::count)
        return;
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        if (listener != nullptr)
            listener->parameterChanged (index);
        return;
    }
    pending.fetch_or (1u << index, std::memory_order_release);
}

void ProcessorParameters::timerCallback()
{
    const uint32_t changed = pending.exchange (0, std::memory_order_acquire);
    for (int i = 0; i < ParameterModel::count; ++i)
        if ((changed & (1u << i)) != 0 && listener != nullptr)
            listener->parameterChanged (i);
}

ProcessorEditor::ProcessorEditor (VantorixAudioProcessor& p) : juce::AudioProcessorEditor (p), parameters (p), view (parameters)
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

juce::AudioProcessorEditor* ProcessorEditor::make (VantorixAudioProcessor& p) { return new ProcessorEditor (p); }

void ProcessorEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitToEditor();
}

void ProcessorEditor::fitToEditor()
{
    const auto area = getLocalArea (&view, view.getLocalBounds());
    setSize (area.getWidth(), area.getHeight());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VantorixAudioProcessor (ProcessorEditor::make); }
