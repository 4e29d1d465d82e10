/*
 * Builds and runs the editor for one face. The constructor loads the face's artwork, makes a
 * FlatToggleButton with a SwitchControl for each switch and a knob with a KnobControl and value
 * label for each knob, then sizes itself from the stored or default width. Every size is chosen by
 * width alone: clampedSize keeps it at the window's aspect within limits that setSizeLimits
 * derives from the display under the editor and the scale. Sizes come from the corner handle, the
 * context menu's reset or a host, and finished sizes are stored per plug-in through
 * PluginSettings. Parameter notices arrive at parameterChanged and refresh the matching control
 * and label.
 */
#include "PluginEditor.h"

#include <BinaryData.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "PluginSettings.h"

namespace
{
using EditorLayout::aspect;
using EditorLayout::aspectExact;

juce::Rectangle<int> rectangleOf (EditorLayout::Box b) { return { b.x, b.y, b.width, b.height }; }
} // namespace

// The default opens the page in the system browser and ignores whether that worked; as a static
// std::function it can be replaced for every editor in the process.
std::function<void (const juce::URL&)> VantorixAudioProcessorEditor::openUrl = [] (const juce::URL& url) { (void) url.launchInDefaultBrowser(); };

namespace
{
juce::Image artworkOf (const EditorLayout::Face& face)
{
    // Finds the face's artwork among the embedded resources by its file name; a name not found
    // yields an invalid image, which paint skips.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (std::strcmp (BinaryData::originalFilenames[i], face.artwork) == 0)
        {
            int size = 0;
            const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);
        }
    return {};
}
} // namespace

VantorixAudioProcessorEditor::VantorixAudioProcessorEditor (EditorParameters& p, const EditorLayout::Face& f) : parameters (p), layout (f)
{
    backgroundImage = artworkOf (layout);

    setSize (EditorLayout::baseWidth, EditorLayout::baseHeight);
    setLookAndFeel (&customLookAndFeel);
    setOpaque (true);
    setPaintingIsUnclipped (true);
    // Limits at a scale of 1 until setScaleFactor gives another; with no display found,
    // setSizeLimits leaves the limits as they were.
    setSizeLimits (1.0f);

    for (int k = 0; k < layout.switchCount; ++k)
    {
        const auto& s = layout.switches[k];
        // Controls sit in arrays indexed by parameter, so a parameter with no switch or knob in
        // this face leaves its slot empty.
        auto& button = switches[(size_t) s.parameter];
        button = std::make_unique<FlatToggleButton>();
        button->offText = s.offText;
        button->onText = s.onText;
        button->cornerSize = 10;
        button->textHeight = 20;
        button->setBounds (rectangleOf (s.box));
        addAndMakeVisible (*button);
        // The SwitchControl shows the parameter's value at once and turns each changing click into
        // a one-edit gesture.
        switchControls[(size_t) s.parameter] = std::make_unique<SwitchControl> (*button, parameters, s.parameter);
    }

    for (const auto& k : layout)
    {
        auto& knob = knobs[(size_t) k.parameter];
        knob = std::make_unique<RotaryKnobQf>();
        knob->strokeWidth = 2.0;
        knob->setBounds (rectangleOf (k.knob));
        addAndMakeVisible (*knob);
        knobControls[(size_t) k.parameter] = std::make_unique<KnobControl> (*knob, parameters, k.parameter);

        auto& label = labels[(size_t) k.parameter];
        label = std::make_unique<juce::Label>();
        // A placeholder until refreshValueLabel writes the value text, which visibilityChanged and
        // every parameter notice do.
        label->setText ("----", juce::dontSendNotification);
        label->setFont (EmbeddedFonts::regularFont (22.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (0xff868686));
        label->setJustificationType (juce::Justification::centred);
        label->setBounds (rectangleOf (k.label));
        addAndMakeVisible (*label);
    }

    // The editor hears the handle's mouse events itself, which is why the mouse handlers check
    // eventComponent.
    cornerHandle.addMouseListener (this, false);
    cornerHandle.setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
    addAndMakeVisible (cornerHandle);

    const int saved = PluginSettings::width (layout.plugin);
    // A stored width of -1 means none is stored, and the display-based default is used.
    applySizeClamp (saved == -1 ? getDefaultEditorWidth() : saved);
    // The controls take the scale of the size the editor opens at, which
    // may be the size it was made at.
    resized();
    repaint();

    // Registered last, once every control exists for parameterChanged to update.
    parameters.setListener (this);
}

VantorixAudioProcessorEditor::~VantorixAudioProcessorEditor()
{
    // Unregistered first, so no notice reaches an editor being torn down.
    parameters.setListener (nullptr);
    cornerHandle.removeMouseListener (this);
    // The look is a member destroyed with the editor, so the editor stops using it first.
    setLookAndFeel (nullptr);
}

const juce::Displays::Display* VantorixAudioProcessorEditor::displayUnderEditor() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;

    if (displays.isEmpty())
        return nullptr;

    // A display is matched by the editor's top-left corner as getPosition reports it.
    const auto point = getPosition();

    for (const auto& d : displays)
        if (d.totalArea.contains (point))
            return &d;

    // No display contains that corner, so the one whose centre is nearest is taken. The distance
    // is truncated to whole pixels, so displays within a pixel of each other tie.
    const juce::Displays::Display* nearest = nullptr;
    int best = INT_MAX;

    for (const auto& d : displays)
    {
        const auto centre = d.totalArea.getCentre();
        const double dx = centre.x - point.x, dy = centre.y - point.y;
        const int distance = (int) std::sqrt (dx * dx + dy * dy);

        if (distance <= best) // a tie goes to the later display
        {
            best = distance;
            nearest = &d;
        }
    }

    return nearest;
}

int VantorixAudioProcessorEditor::getDefaultEditorWidth() const
{
    if (const auto* d = displayUnderEditor())
        return std::max (EditorLayout::baseWidth, (int) ((double) d->totalArea.getWidth() * 0.2));

    return EditorLayout::baseWidth;
}

juce::Rectangle<int> VantorixAudioProcessorEditor::clampedSize (int requestedWidth) const
{
    // The width is capped first and the height truncated from it: 800 gives 464, since 800 /
    // 1.7222222 is 464.5.
    const int a = std::min (requestedWidth, maxWidth);
    const int h = (int) ((float) a / aspect);
    int width = a, height = h;

    // When the height is over its cap, the width comes back from maxHeight, so both caps hold at
    // the aspect.
    if (h > maxHeight)
    {
        width = (int) ((float) maxHeight * aspect);
        height = maxHeight;
    }

    // The least width is applied last and wins over the maxima, and setSizeLimits keeps maxWidth
    // from falling below it.
    if (width < minWidth)
    {
        width = minWidth;
        height = (int) ((float) minWidth / aspect);
    }

    return { width, height };
}

void VantorixAudioProcessorEditor::applySizeClamp (int requestedWidth)
{
    const auto size = clampedSize (requestedWidth);
    setSize (size.getWidth(), size.getHeight());
}

int VantorixAudioProcessorEditor::widthToFit (int width, int height)
{
    // The widest whose height, as clampedSize rounds it, is not above height.
    int fit = std::min (width, (int) ((float) (height + 1) * aspect));
    while (fit > 0 && (int) ((float) fit / aspect) > height)
        --fit;
    return fit;
}

void VantorixAudioProcessorEditor::setSizeLimits (float scale)
{
    // Zero would divide by zero below.
    if (scale == 0.0f)
        return;

    const auto* d = displayUnderEditor();

    if (d == nullptr)
        return;

    // The least width is 600 on displays at least 2800 pixels wide and 400 otherwise, divided by
    // the scale into editor units.
    minWidth = (int) ((d->totalArea.getWidth() >= 2800 ? 600.0f : 400.0f) / scale);

    // Caps are 40% of the usable width and 60% of its height. For example, a 1920 by 1040 user
    // area at scale 1 gives wCap 768, hCap 624 and hForW 445. The result is maxWidth 768 and
    // maxHeight 445.
    const double wCap = std::min (std::trunc ((double) d->userArea.getWidth() * 0.4 / (double) scale), 99999.0);
    const double hCap = std::trunc ((double) d->userArea.getHeight() * 0.6 / (double) scale);
    const int hForW = (int) (wCap / (double) aspect);

    // Whichever cap binds sets both maxima, and the other follows at the aspect.
    maxWidth = (double) hForW <= hCap ? (int) wCap : (int) (hCap * (double) aspect);
    maxHeight = (int) std::min ((double) hForW, hCap);

    // On a small display the caps can fall below the least width; the least then serves as the
    // maximum too.
    if (maxWidth < minWidth)
    {
        maxWidth = minWidth;
        maxHeight = (int) ((float) minWidth / aspect);
    }
}

void VantorixAudioProcessorEditor::setScaleFactor (float newScale)
{
    if (newScale != 0.0f)
    {
        setSizeLimits (newScale);
        // The transform scales the whole editor, while its own width stays in unscaled units.
        setTransform (juce::AffineTransform::scale (newScale));
    }

    // The resize waits for the message loop, and the SafePointer drops it if the editor is gone by
    // then.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VantorixAudioProcessorEditor> (this), newScale] {
        if (safe != nullptr)
            safe->deferredResize (newScale);
    });
}

void VantorixAudioProcessorEditor::deferredResize (float scale)
{
    int w = PluginSettings::width (layout.plugin);

    if (w == -1)
    {
        // With no stored width the default is taken, and for a nonzero scale the editor's width
        // before this resize is stored.
        w = getDefaultEditorWidth();

        if (scale != 0.0f)
            PluginSettings::storeWidth (getWidth(), layout.plugin);
    }

    applySizeClamp (w);
    repaint();
}

void VantorixAudioProcessorEditor::visibilityChanged()
{
    // Zero keeps the scale and the limits and only queues deferredResize to apply the stored or
    // default width again.
    setScaleFactor (0.0f);

    for (const auto& k : layout)
        refreshValueLabel (k.parameter);
}

void VantorixAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth();

    if (backgroundImage.isValid())
    {
        juce::AffineTransform transform;

        // An image with no pixels would divide by zero, so it is drawn unscaled.
        if (backgroundImage.getWidth() >= 1 && backgroundImage.getHeight() >= 1)
        {
            const auto heightForWidth = (float) ((double) W / aspectExact);
            // Fits both the width and the height the width implies, keeping the artwork's
            // proportions; an image at the window's aspect fills the editor exactly.
            const float k = std::min ((float) W / (float) backgroundImage.getWidth(), heightForWidth / (float) backgroundImage.getHeight());
            transform = juce::AffineTransform::scale (k);
        }

        g.drawImageTransformed (backgroundImage, transform);
    }

    g.setColour (juce::Colour (0x80ffffff));
    // One unit of the face's base space in editor pixels: a 620-wide editor showing the 744-wide
    // stereo face draws with a unit of 0.833.
    const float unit = (float) W / (float) layout.width;
    g.setFont (EmbeddedFonts::regularFont (unit * (float) EditorLayout::versionTextHeight));
    g.drawText (juce::String ("v") + Product::version,
                juce::Rectangle<int> (W - EditorLayout::versionRightMargin - EditorLayout::versionWidth, 0, EditorLayout::versionWidth,
                                      (int) (unit * (float) EditorLayout::versionStripHeight)),
                juce::Justification::centredRight, false);
}

void VantorixAudioProcessorEditor::resized()
{
    // The corner keeps Vantor's size whatever the face: it is a handle in
    // the window's pixels.
    const float s = (float) getWidth() / (float) EditorLayout::baseWidth;
    const auto scale = juce::AffineTransform::scale ((float) getWidth() / (float) layout.width);

    for (auto* child : getChildren())
        if (child != &cornerHandle)
            child->setTransform (scale);

    // A 1240-wide editor doubles the corner to 68; at or below the base width it stays 34.
    const int d = s > 1.0f ? (int) ((float) EditorLayout::cornerSize * s) : EditorLayout::cornerSize;
    cornerHandle.setBounds (getWidth() - d, getHeight() - d, d, d);
}

bool VantorixAudioProcessorEditor::isInLinkRegion (juce::Point<int> position) const
{
    const float s = (float) getWidth() / (float) layout.width;
    return (float) position.x > (float) layout.linkLeft * s && (float) position.y <= (float) EditorLayout::linkBottom * s;
}

void VantorixAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    // The corner handle's moves arrive here too; only the editor's own surface changes the cursor.
    if (e.eventComponent != this)
        return;

    setMouseCursor (isInLinkRegion (e.getPosition()) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void VantorixAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // A right or control click opens the menu only on the editor's surface, and on the handle it
    // is swallowed without starting a resize.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
    {
        if (e.eventComponent == this)
            showContextMenu();
        return;
    }

    if (e.eventComponent == &cornerHandle)
    {
        isResizing = true;
        // The width at the press, to which mouseDrag adds the drag's offset.
        resizeStartWidth = getWidth();
        return;
    }

    if (e.eventComponent == this && isInLinkRegion (e.getPosition()))
        openUrl (juce::URL (productPage));
}

void VantorixAudioProcessorEditor::showContextMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Reset UI Size", true, false);
    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<VantorixAudioProcessorEditor> (this)] (int result) {
        if (safe != nullptr && result == 1)
            safe->resetUiSize();
    });
}

void VantorixAudioProcessorEditor::resetUiSize()
{
    const int w = getDefaultEditorWidth();
    // Set at the exact aspect without passing through clampedSize, and stored as the new saved
    // width.
    setBounds (getX(), getY(), w, (int) ((double) w / aspectExact));
    PluginSettings::storeWidth (w, layout.plugin);
}

void VantorixAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! isResizing)
        return;

    // Measured on the screen from the press, so that the handle's own movement
    // with the corner does not feed back; converted into the editor's units.
    const auto offset = (e.getScreenPosition() - e.getMouseDownScreenPosition()) / juce::Component::getApproximateScaleFactorForComponent (this);
    const int dx = juce::roundToInt (offset.x), dy = juce::roundToInt (offset.y);

    // The larger of dx and dy grows the width, so a drag straight down also enlarges the editor:
    // dx 10 with dy 40 adds 40.
    applySizeClamp (resizeStartWidth + std::max (dx, dy));
}

void VantorixAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    const bool wasResizing = isResizing;
    isResizing = false;
    resizeStartWidth = 0;

    // The width is stored once at release, not on each step of the drag.
    if (wasResizing)
        PluginSettings::storeWidth (getWidth(), layout.plugin);
}

void VantorixAudioProcessorEditor::refreshValueLabel (int index)
{
    // Only knobs have labels, so a switch's parameter gets no text here.
    if (auto* label = labelOf (index))
        label->setText (juce::String (ParameterModel::valueText (index, parameters.value (index))), juce::sendNotificationAsync);
}

void VantorixAudioProcessorEditor::parameterChanged (int index)
{
    // A parameter has a knob, a switch or neither in this face, so either lookup may find nothing.
    if (auto* control = at (knobControls, index))
        control->update();
    if (auto* control = at (switchControls, index))
        control->update();
    refreshValueLabel (index);
}
