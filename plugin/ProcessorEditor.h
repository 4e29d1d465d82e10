#pragma once

// The framework's editor of the processor (the Standalone's window, the macOS
// AU's view): it holds the plug-in's editor, gives it the processor's
// parameters, and takes the size the editor takes. The editor itself knows
// no processor.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "EditorParameters.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

// The processor's parameters as the editor knows them. Changes made on the
// message thread are told at once; from any other (the audio thread
// included) only a bit is set, which a timer collects: nothing is
// allocated, locked or touched there. Thread ids are compared rather than
// asking the framework, whose check takes a lock. Made on the message
// thread.
class ProcessorParameters final : public EditorParameters, private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    // The processor's first `count` parameters.
    ProcessorParameters (juce::AudioProcessor&, int count);
    ~ProcessorParameters() override;

    float value (int index) const override;
    void beginGesture (int index) override;
    void edit (int index, float value) override;
    void endGesture (int index) override;
    void setListener (EditorParameters::Listener* l) override { listener = l; }

private:
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    juce::AudioProcessorParameter* parameter (int index) const;

    juce::AudioProcessor& processor;
    const int count;
    const juce::Thread::ThreadID messageThread;
    std::atomic<uint32_t> pending { 0 };
    EditorParameters::Listener* listener = nullptr;
};

class ProcessorEditor final : public juce::AudioProcessorEditor, private juce::ComponentListener
{
public:
    // The editor of a face's plug-in over a processor of that plug-in.
    ProcessorEditor (juce::AudioProcessor&, const EditorLayout::Face&);
    ~ProcessorEditor() override;

    // What a processor's createEditor makes: its plug-in's editor.
    template <typename Core>
    static juce::AudioProcessorEditor* make (FrameworkProcessor<Core>& p)
    {
        return new ProcessorEditor (p, *EditorLayout::faceOf (FrameworkProcessor<Core>::Plugin::name));
    }

    VantorixAudioProcessorEditor& editor() noexcept { return view; }
    void setScaleFactor (float newScale) override { view.setScaleFactor (newScale); }
    void visibilityChanged() override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;
    // The window holds the editor as the host sees it: scaled.
    void fitToEditor();

    ProcessorParameters parameters;
    VantorixAudioProcessorEditor view;
};

// The wrappers' entry point: Vantor's processor with this editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
