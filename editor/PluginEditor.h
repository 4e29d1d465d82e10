#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

#include "CornerHandleQf.h"
#include "CustomLookAndFeel.h"
#include "EditorLayout.h"
#include "EditorParameters.h"
#include "FlatToggleButton.h"
#include "ParameterControls.h"
#include "ParameterModel.h"
#include "Product.h"
#include "RotaryKnobQf.h"

// A plug-in's window. Everything is laid out in the base space of its face
// (EditorLayout) and shown at the window's width through one scale
// transform per child. It works on the parameters its holder gives it and
// keeps only what it draws; the holder puts it in a host's window (or the
// framework's processor editor) and follows its size. The width the user
// chooses is kept in the face's plug-in's settings.
class VantorixAudioProcessorEditor : public juce::Component, private EditorParameters::Listener
{
public:
    explicit VantorixAudioProcessorEditor (EditorParameters&, const EditorLayout::Face& = EditorLayout::vantor);
    ~VantorixAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // The host's scale: the editor is drawn through it, and its limits are
    // the display's at that scale.
    void setScaleFactor (float newScale);

    // The knob, the value label or the switch of a parameter, or null.
    RotaryKnobQf* knobOf (int parameter) noexcept { return at (knobs, parameter); }
    juce::Label* labelOf (int parameter) noexcept { return at (labels, parameter); }
    FlatToggleButton* switchOf (int parameter) noexcept { return at (switches, parameter); }
    const EditorLayout::Face& face() const noexcept { return layout; }
    void setSizeLimits (float scale);

    // Rewrites one value label from the parameter's current value.
    void refreshValueLabel (int index);

    // The "Reset UI Size" action of the context menu.
    void resetUiSize();

    int getDefaultEditorWidth() const;
    void applySizeClamp (int requestedWidth);
    // The size the editor takes for a width it is asked for, within its limits
    // and at its aspect ratio.
    juce::Rectangle<int> clampedSize (int requestedWidth) const;
    // The widest editor at its aspect ratio inside a width and height.
    static int widthToFit (int width, int height);
    bool isInLinkRegion (juce::Point<int> position) const;

    int getMinWidth() const noexcept { return minWidth; }
    int getMaxWidth() const noexcept { return maxWidth; }
    int getMaxHeight() const noexcept { return maxHeight; }
    bool isResizingNow() const noexcept { return isResizing; }

    static constexpr const char* productPage = Product::page;
    // How the link is opened; replaceable so that tests need no browser.
    static std::function<void (const juce::URL&)> openUrl;

protected:
    virtual void showContextMenu();

private:
    template <typename Control>
    using PerParameter = std::array<std::unique_ptr<Control>, ParameterModel::stereoCount>;
    template <typename Control>
    static Control* at (PerParameter<Control>& controls, int parameter) noexcept
    {
        return parameter >= 0 && parameter < ParameterModel::stereoCount ? controls[(size_t) parameter].get() : nullptr;
    }

    void parameterChanged (int index) override;
    void deferredResize (float scale);
    const juce::Displays::Display* displayUnderEditor() const;

    EditorParameters& parameters;
    const EditorLayout::Face& layout;
    CustomLookAndFeel customLookAndFeel;
    PerParameter<RotaryKnobQf> knobs;
    PerParameter<juce::Label> labels;
    PerParameter<FlatToggleButton> switches;

public:
    CornerHandleQf cornerHandle;

private:
    bool isResizing = false;
    int resizeStartWidth = 0;
    int minWidth = 400;
    int maxWidth = 1500;
    int maxHeight = 1000;

    PerParameter<KnobControl> knobControls;
    PerParameter<SwitchControl> switchControls;
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorixAudioProcessorEditor)
};
