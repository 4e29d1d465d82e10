// The editor window under a real X display (tests/run-with-xvfb.sh starts a
// private Xvfb of the size given in VANTOR_SCREEN). With Xvfb the user area
// is the whole screen, so the expected limits are worked out for that.

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include <thread>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessorEditor.h"
#include "PluginSettings.h"
#include "Product.h"
#include "TestImages.h"

namespace
{
// The editor limits expected on one display size, in pixels.
struct Screen
{
    int width, height;
    int minWidth, maxWidth, maxHeight; // at scale 1
    int openWidth, openHeight;         // with no saved width
    int min2, max2, maxHeight2;        // at scale 2
};

// Keyed by screen width; only these three widths are known, so any other width makes at() throw.
const std::map<int, Screen> screens = {
    { 1440, { 1440, 900, 400, 576, 334, 576, 334, 200, 288, 167 } },
    { 2560, { 2560, 1440, 400, 1024, 594, 620, 360, 200, 512, 297 } },
    { 3840, { 3840, 2160, 600, 1536, 891, 768, 445, 300, 768, 445 } },
};

const Screen& screen()
{
    // VANTOR_SCREEN looks like 2560x1440 and defaults to that; only the part before the x is read,
    // e.g. 3840x2160 selects the 3840 row.
    const juce::String size (std::getenv ("VANTOR_SCREEN") != nullptr ? std::getenv ("VANTOR_SCREEN") : "2560x1440");
    return screens.at (size.upToFirstOccurrenceOf ("x", false, false).getIntValue());
}

// Runs the message loop for ms milliseconds, so timers and async updates get their turn.
void pump (int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the message loop until the condition holds or five seconds pass: a
// timer's turn comes late under a sanitizer.
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // Checks every 10 ms; the final call to condition counts, so it can still pass after the last
    // pump.
    for (int waited = 0; waited < 5000 && ! condition(); waited += 10)
        pump (10);
    return condition();
}

// Counts context-menu requests instead of opening a menu, so tests can check which clicks ask for
// one without a modal popup.
struct TestEditor : VantorixAudioProcessorEditor
{
    using VantorixAudioProcessorEditor::VantorixAudioProcessorEditor;
    int menus = 0;
    void showContextMenu() override { ++menus; }
};

// The editor the processor makes for a host.
VantorixAudioProcessorEditor* editorIn (juce::AudioProcessorEditor* made)
{
    // Null when the editor the processor made is not a ProcessorEditor.
    auto* holder = dynamic_cast<ProcessorEditor*> (made);
    return holder != nullptr ? &holder->editor() : nullptr;
}

// Positions are converted into target's local space; the event counts as a drag only when the
// current point differs from the press point, and pressure, orientation and tilt are all zero.
juce::MouseEvent mouse (juce::Component& target, juce::Point<float> screen, juce::Point<float> screenDown, juce::ModifierKeys mods)
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), target.getLocalPoint (nullptr, screen), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, t, target.getLocalPoint (nullptr, screenDown), t, 1, screen != screenDown);
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

class EditorTest : public ::testing::Test
{
protected:
    // Each test starts with no saved width (-1) and an empty list of opened links; openUrl is a
    // static hook, so every editor records its links here instead of launching a browser.
    void SetUp() override
    {
        PluginSettings::settings.PluginWidth = -1;
        opened.clear();
        VantorixAudioProcessorEditor::openUrl = [this] (const juce::URL& u) { opened.add (u.toString (false)); };
    }
    // Given ProcessorEditor::make, the processor's createEditorIfNeeded yields an editor that
    // editorIn can unwrap.
    VantorixAudioProcessor processor { ProcessorEditor::make };
    // Declared after processor, so it is built after it.
    ProcessorParameters parameters { processor, ParameterModel::count };
    juce::StringArray opened;
};

void writePng (juce::Component& c, const juce::String& name) { ::writePng (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), name); }
} // namespace

// The expected limits in screens depend on there being exactly one display of this size.
TEST_F (EditorTest, TheDisplayListIsReal)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    ASSERT_EQ (displays.size(), 1);
    EXPECT_EQ (displays[0].totalArea.getWidth(), screen().width);
    EXPECT_EQ (displays[0].totalArea.getHeight(), screen().height);
}

TEST_F (EditorTest, LimitsAndOpeningSize)
{
    TestEditor editor (parameters);
    const auto& s = screen();
    EXPECT_EQ (editor.getMinWidth(), s.minWidth);
    EXPECT_EQ (editor.getMaxWidth(), s.maxWidth);
    EXPECT_EQ (editor.getMaxHeight(), s.maxHeight);
    EXPECT_EQ (editor.getWidth(), s.openWidth);
    EXPECT_EQ (editor.getHeight(), s.openHeight);
    // Opening alone does not store a width.
    EXPECT_EQ (PluginSettings::settings.PluginWidth, -1); // nothing saved on opening

    // In each row the scale-2 limits are half the scale-1 ones, rounded down: 400 becomes 200, and
    // 891 becomes 445.
    editor.setScaleFactor (2.0f);
    EXPECT_EQ (editor.getMinWidth(), s.min2);
    EXPECT_EQ (editor.getMaxWidth(), s.max2);
    EXPECT_EQ (editor.getMaxHeight(), s.maxHeight2);
    pump(); // the deferred resize runs, with no width saved yet: it saves one
    EXPECT_NE (PluginSettings::settings.PluginWidth, -1);
}

TEST_F (EditorTest, ASavedWidthIsClampedButKept)
{
    // 5000 is above every row's maximum width.
    PluginSettings::settings.PluginWidth = 5000;
    TestEditor editor (parameters);
    EXPECT_EQ (editor.getWidth(), screen().maxWidth);
    EXPECT_EQ (editor.getHeight(), screen().maxHeight);
    EXPECT_EQ (PluginSettings::settings.PluginWidth, 5000);
}

TEST_F (EditorTest, LayoutAt620And1240)
{
    TestEditor editor (parameters);
    struct Case
    {
        int width, height, corner;
        float scale;
    };
    // Each case gives the width, the expected height, the side of the corner handle and the scale;
    // 1240 doubles every value of 620.
    for (auto k : { Case { 620, 360, 34, 1.0f }, Case { 1240, 720, 68, 2.0f } })
    {
        // 620 gives a height of 360, and 1240 gives 720.
        editor.setSize (k.width, (int) ((float) k.width / EditorLayout::aspect));
        EXPECT_EQ (editor.getHeight(), k.height);
        for (juce::Component* c : { (juce::Component*) editor.knobOf (ParameterModel::mode), (juce::Component*) editor.knobOf (ParameterModel::timing),
                                    (juce::Component*) editor.knobOf (ParameterModel::pitch), (juce::Component*) editor.switchOf (ParameterModel::phase),
                                    (juce::Component*) editor.labelOf (ParameterModel::mode) })
        {
            // Controls are scaled by a transform rather than laid out again, so their base bounds
            // match the layout at both widths.
            EXPECT_TRUE (c->getTransform() == juce::AffineTransform::scale (k.scale));
        }
        // Base bounds never change: each control where the layout puts it.
        const auto rect = [] (EditorLayout::Box b) { return juce::Rectangle<int> (b.x, b.y, b.width, b.height); };
        for (const auto& knob : EditorLayout::vantor)
        {
            EXPECT_EQ (editor.knobOf (knob.parameter)->getBounds(), rect (knob.knob));
            EXPECT_EQ (editor.labelOf (knob.parameter)->getBounds(), rect (knob.label));
        }
        EXPECT_EQ (editor.switchOf (ParameterModel::phase)->getBounds(), rect (EditorLayout::vantor.switchOf (ParameterModel::phase)->box));
        EXPECT_EQ (editor.cornerHandle.getBounds(), juce::Rectangle<int> (k.width - k.corner, k.height - k.corner, k.corner, k.corner));

        // The version text sits right-aligned, 10 pixels from the border, in
        // the top strip trunc(W / base width * strip height) high.
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        writePng (editor, "editor-" + juce::String (k.width));
        // The integer division happens first, so the width ratio is truncated before it is
        // multiplied.
        const int stripHeight = k.width / EditorLayout::baseWidth * EditorLayout::versionStripHeight;
        int rightmost = -1, lowest = -1;
        // Scans the rightmost 220 columns over the strip plus 20 rows, treating any pixel brighter
        // than 0.55 as text.
        for (int y = 0; y < stripHeight + 20; ++y)
            for (int x = k.width - 220; x < k.width; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.55f)
                {
                    rightmost = std::max (rightmost, x);
                    lowest = std::max (lowest, y);
                }
        // If no bright pixel is found, both values stay -1 and this check fails.
        EXPECT_GT (rightmost, k.width - 20);
        EXPECT_LT (rightmost, k.width - 10);
        EXPECT_LT (lowest, stripHeight);
    }
}

TEST_F (EditorTest, CornerDrag)
{
    struct Case
    {
        float dx, dy;
        int expected; // width, or 0 for the maximum
    };
    // Each expected width is 620 plus the larger of dx and dy: (50, -30) gives 670, (-10, 40)
    // gives 660, (-50, -10) gives 610. A 0 means the maximum width and a -1 the minimum.
    const Case cases[] = {
        { 50, -30, 670 }, { -10, 40, 660 }, { -50, -10, 610 }, { -50, 0, 620 }, { 0, -50, 620 }, { 2000, 0, 0 }, { -1000, -1000, -1 }, { 0, 0, 620 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.dx) + ", " + juce::String (k.dy));
        // A fresh editor for each case, so no size carries over from the last one.
        TestEditor editor (parameters);
        editor.setSize (620, 360);
        auto& handle = editor.cornerHandle;
        const juce::Point<float> press = handle.localPointToGlobal (juce::Point<float> (20.0f, 20.0f));
        editor.mouseDown (mouse (handle, press, press, left));
        EXPECT_TRUE (editor.isResizingNow());
        const auto to = press + juce::Point<float> (k.dx, k.dy);
        // The (0, 0) case is only a press and a release.
        if (k.dx != 0 || k.dy != 0)
            editor.mouseDrag (mouse (handle, to, press, left));
        editor.mouseUp (mouse (handle, to, press, left));
        EXPECT_FALSE (editor.isResizingNow());

        const bool moved = k.dx != 0 || k.dy != 0; // without a move nothing is clamped
        // On the 1440 screen the maximum is 576, so every moved case above 576 expects 576, while
        // the (0, 0) case still expects 620 because nothing was clamped.
        const int expectedWidth = k.expected == 0
                                      ? editor.getMaxWidth()
                                      : (k.expected == -1 ? editor.getMinWidth() : (moved ? std::min (k.expected, editor.getMaxWidth()) : k.expected));
        EXPECT_EQ (editor.getWidth(), expectedWidth);
        // The height always follows the width through the aspect ratio.
        EXPECT_EQ (editor.getHeight(), (int) ((float) expectedWidth / EditorLayout::aspect));
        EXPECT_EQ (PluginSettings::settings.PluginWidth, expectedWidth); // saved on release, even without a move
    }
}

TEST_F (EditorTest, LinkRegionAndMenu)
{
    TestEditor editor (parameters);
    struct Case
    {
        int width;
        float x, y;
        bool link;
    };
    // At 620 the link region's left edge lies between x 580 and 581 and its bottom between y 20
    // and 21; at 1240 these boundaries double to 1160/1161 and 40/41.
    const Case cases[] = {
        { 620, 600, 10, true },   { 620, 580, 10, false },   { 620, 600, 21, false },   { 620, 581, 20, true },
        { 1240, 1161, 40, true }, { 1240, 1160, 10, false }, { 1240, 1200, 41, false },
    };
    for (const auto& k : cases)
    {
        editor.setSize (k.width, (int) ((float) k.width / EditorLayout::aspect));
        opened.clear();
        const auto at = editor.localPointToGlobal (juce::Point<float> (k.x, k.y));
        editor.mouseMove (mouse (editor, at, at, {}));
        EXPECT_EQ (editor.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), k.link) << k.width << " " << k.x << "," << k.y;
        // A click inside the region opens the product page once through the openUrl hook; a click
        // anywhere else opens nothing.
        editor.mouseDown (mouse (editor, at, at, left));
        editor.mouseUp (mouse (editor, at, at, left));
        EXPECT_EQ (opened.size(), k.link ? 1 : 0);
        if (k.link)
        {
            EXPECT_EQ (opened[0], VantorixAudioProcessorEditor::productPage);
        }
    }

    // The menu: right button or Control on the background only.
    const auto bg = editor.localPointToGlobal (juce::Point<float> (30.0f, 300.0f));
    // The right button and Control with the left button on the background both ask for the menu.
    editor.mouseDown (mouse (editor, bg, bg, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    editor.mouseDown (mouse (editor, bg, bg, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (editor.menus, 2);
    // A plain left click on the background does not ask for the menu.
    editor.mouseDown (mouse (editor, bg, bg, left));
    EXPECT_EQ (editor.menus, 2);
    const auto onHandle = editor.cornerHandle.localPointToGlobal (juce::Point<float> (30.0f, 30.0f));
    // A right click on the corner handle neither asks for the menu nor starts a resize.
    editor.mouseDown (mouse (editor.cornerHandle, onHandle, onHandle, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (editor.menus, 2);
    EXPECT_FALSE (editor.isResizingNow());
    // A right-click on a knob never reaches the editor's own handler.
    const auto onKnob = editor.knobOf (ParameterModel::mode)->localPointToGlobal (juce::Point<float> (30.0f, 30.0f));
    // The event goes to the knob itself, and the menu count must stay at 2.
    editor.knobOf (ParameterModel::mode)
        ->mouseDown (mouse (*editor.knobOf (ParameterModel::mode), onKnob, onKnob, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (editor.menus, 2);
}

TEST_F (EditorTest, ResetUiSize)
{
    TestEditor editor (parameters);
    editor.setSize (500, 290);
    editor.resetUiSize();
    // E.g. on a 2560 screen, 20 % is 512, and the larger of that and baseWidth is expected; the
    // height uses aspectExact.
    const int expected = std::max (EditorLayout::baseWidth, (int) (screen().width * 0.2));
    EXPECT_EQ (editor.getWidth(), expected);
    EXPECT_EQ (editor.getHeight(), (int) (expected / EditorLayout::aspectExact));
    EXPECT_EQ (PluginSettings::settings.PluginWidth, expected);
}

TEST_F (EditorTest, ValueLabelsFollowTheParameters)
{
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = editorIn (base.get());
    ASSERT_NE (editor, nullptr);
    // Before the editor is shown, each label reads "----".
    EXPECT_EQ (editor->labelOf (ParameterModel::mode)->getText(), "----");
    EXPECT_EQ (editor->labelOf (ParameterModel::timing)->getText(), "----");

    // Once on the desktop and pumped, the labels show the default values.
    base->addToDesktop (0);
    base->setVisible (true);
    pump();
    EXPECT_EQ (editor->labelOf (ParameterModel::mode)->getText(), "4");
    EXPECT_EQ (editor->labelOf (ParameterModel::timing)->getText(), "16 ms");
    EXPECT_EQ (editor->labelOf (ParameterModel::pitch)->getText(), "4 cent");

    // A change on the message thread is shown at once.
    processor.getParameters()[0]->setValueNotifyingHost (0.0f);
    EXPECT_EQ (editor->labelOf (ParameterModel::mode)->getText(), "1");

    // A change from another thread reaches the label on the message thread.
    std::thread automation ([this] { processor.getParameters()[1]->setValueNotifyingHost (0.0f); });
    automation.join();
    EXPECT_EQ (editor->labelOf (ParameterModel::timing)->getText(), "16 ms");
    EXPECT_TRUE (pumpUntil ([&] { return editor->labelOf (ParameterModel::timing)->getText() == "10 ms"; }))
        << editor->labelOf (ParameterModel::timing)->getText();

    // Phase has no label.
    processor.getParameters()[3]->setValueNotifyingHost (0.0f);
    EXPECT_EQ (editor->labelOf (ParameterModel::pitch)->getText(), "4 cent");
    EXPECT_FALSE (editor->switchOf (ParameterModel::phase)->getToggleState());
}

namespace
{
// Counts what reaches a parameter's listeners: an editor that cannot settle
// a value keeps posting it.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Atomic because listeners are called on whichever thread sets a value.
    std::atomic<int> changes { 0 };
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
};
} // namespace

TEST_F (EditorTest, ValuesThatAreNotNumbersNeitherReachNorStallTheEditor)
{
    // A damaged project restored into the open editor, and a host that sends
    // NaN: the editor settles, shows numbers, and the next save holds none.
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = editorIn (base.get());
    ASSERT_NE (editor, nullptr);
    base->addToDesktop (0);
    base->setVisible (true);
    pump();

    // A stored state where every parameter value is some spelling of NaN, including text with a
    // unit.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantor><PARAM id=\"Mode\" value=\"nan\"/>"
                            "<PARAM id=\"Phase\" value=\"nan\"/><PARAM id=\"Pitch\" value=\"-nan\"/><PARAM id=\"Timing\" value=\"NaN ms\"/></Vantor>";
    juce::MemoryBlock block;
    // copyXmlToBinary wraps the XML in the binary form setStateInformation reads.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (std::nanf (""));

    ChangeCounter counter;
    for (auto* p : processor.getParameters())
        p->addListener (&counter);
    // The first 300 ms let the editor settle; during the second, after the counter is reset, no
    // listener call may arrive.
    pump (300);
    counter.changes = 0;
    pump (300);
    EXPECT_EQ (counter.changes.load(), 0) << "the editor keeps posting a value";
    for (auto* p : processor.getParameters())
        p->removeListener (&counter);

    // No value may stay NaN, and the labels show the same texts that value 0 gave in the test
    // above.
    for (auto* p : processor.getParameters())
        EXPECT_FALSE (std::isnan (p->getValue())) << p->getName (20);
    EXPECT_EQ (editor->labelOf (ParameterModel::timing)->getText(), "10 ms");
    EXPECT_EQ (editor->labelOf (ParameterModel::mode)->getText(), "1");
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The saved state must not contain nan in any letter case.
    EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan")) << saved.toString();
}

TEST_F (EditorTest, OpenAndCloseWhileParametersStream)
{
    // An automation thread cycles all four parameters through values 0 to 0.99, and an audio
    // thread processes 128-frame mono blocks, while the main thread opens and closes the editor 20
    // times.
    std::atomic<bool> stop { false };
    std::thread automation ([&] {
        for (int i = 0; ! stop.load(); ++i)
            processor.getParameters()[i % 4]->setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (10);
        editor.reset();
        pump (5); // deferred resizes of a closed editor must find it gone
    }
    // Stopped before joining, so that both loops end.
    stop = true;
    automation.join();
    audio.join();
}

TEST_F (EditorTest, PhaseButtonClicks)
{
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditorIfNeeded());
    auto* editor = editorIn (base.get());
    base->addToDesktop (0);
    base->setVisible (true);
    pump();
    auto& button = *editor->switchOf (ParameterModel::phase);
    // The test relies on phase being on by default.
    ASSERT_TRUE (button.getToggleState()); // Phase defaults to 1

    // Put the real pointer over the button, so that the button knows it is
    // under the mouse as it does for a user's click.
    const auto centre = button.localPointToGlobal (button.getLocalBounds().getCentre().toFloat());
    // The pump lets the pointer move register before the clicks.
    juce::Desktop::setMousePosition (centre.roundToInt());
    pump (100);

    // The press and release are called through juce::Component, with 20 ms of pumping after each
    // click.
    auto click = [&] (juce::ModifierKeys mods) {
        auto& asComponent = static_cast<juce::Component&> (button);
        asComponent.mouseDown (mouse (button, centre, centre, mods));
        asComponent.mouseUp (mouse (button, centre, centre, mods));
        pump (20);
    };
    // A right click leaves the switch on and the value at 1.
    click (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (processor.getParameters()[3]->getValue(), 1.0f);
    // Resets the button's hover state between the two clicks.
    button.mouseExit (mouse (button, centre, centre, {}));
    button.mouseEnter (mouse (button, centre, centre, {}));
    // A left click turns the switch off and sets the parameter to 0.
    click (left);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (processor.getParameters()[3]->getValue(), 0.0f);
}

namespace
{
// Values as a binding's window holds them for Vantor Stereo, with the
// edits the editor made.
struct StereoValues final : EditorParameters
{
    // Starts from the defaults of the first stereoCount parameters.
    std::array<float, ParameterModel::stereoCount> values {};
    std::vector<std::pair<int, float>> edits;
    int gestures = 0;
    Listener* listener = nullptr;

    StereoValues() { std::copy (ParameterModel::defaults, ParameterModel::defaults + ParameterModel::stereoCount, values.begin()); }
    // set stands for a change from the host side: it stores the value and tells the listener. edit
    // stands for the editor's own change: it stores and records it, and calls no listener.
    void set (int index, float value)
    {
        values[(size_t) index] = value;
        if (listener != nullptr)
            listener->parameterChanged (index);
    }
    float value (int index) const override { return values[(size_t) index]; }
    // Counts each gesture begun; the end is ignored.
    void beginGesture (int) override { ++gestures; }
    void edit (int index, float value) override
    {
        values[(size_t) index] = value;
        edits.emplace_back (index, value);
    }
    void endGesture (int) override {}
    void setListener (Listener* l) override { listener = l; }
};
} // namespace

// Vantor Stereo's face: each of its seven controls where its layout puts it,
// scaled with the window as Vantor's are; Voices a Pair/Trio switch, Width
// and Double knobs whose labels say what plays; a click on Voices is a whole
// gesture; and the width the user drags to is kept in its own settings,
// Vantor's left as they were.
TEST_F (EditorTest, VantorStereosFace)
{
    auto& stereoSettings = PluginSettings::of (Product::Stereo::name);
    // The stereo face has its own settings, reset here to no saved width.
    stereoSettings.PluginWidth = -1;
    StereoValues values;
    TestEditor editor (values, EditorLayout::stereo);
    // The editor holds the stereo layout object itself, not a copy.
    ASSERT_EQ (&editor.face(), &EditorLayout::stereo);
    // Scaled as it opens, whether or not that size is a change.
    EXPECT_TRUE (editor.knobOf (ParameterModel::mode)->getTransform() ==
                 juce::AffineTransform::scale ((float) editor.getWidth() / (float) EditorLayout::stereo.width));

    editor.setSize (1240, 720);
    const auto rect = [] (EditorLayout::Box b) { return juce::Rectangle<int> (b.x, b.y, b.width, b.height); };
    const auto scale = juce::AffineTransform::scale (1240.0f / (float) EditorLayout::stereo.width);
    // Every parameter has either a knob or a switch in the layout, never both, and the editor must
    // build the same one at the layout's base bounds.
    for (int p = 0; p < ParameterModel::stereoCount; ++p)
    {
        SCOPED_TRACE (ParameterModel::ids[p]);
        const auto* knob = EditorLayout::stereo.knobOf (p);
        const auto* flip = EditorLayout::stereo.switchOf (p);
        ASSERT_TRUE ((knob != nullptr) != (flip != nullptr)) << "one control for each parameter";
        if (knob != nullptr)
        {
            ASSERT_NE (editor.knobOf (p), nullptr);
            EXPECT_EQ (editor.switchOf (p), nullptr);
            EXPECT_EQ (editor.knobOf (p)->getBounds(), rect (knob->knob));
            EXPECT_EQ (editor.labelOf (p)->getBounds(), rect (knob->label));
            EXPECT_TRUE (editor.knobOf (p)->getTransform() == scale);
        }
        else
        {
            ASSERT_NE (editor.switchOf (p), nullptr);
            EXPECT_EQ (editor.knobOf (p), nullptr);
            EXPECT_EQ (editor.switchOf (p)->getBounds(), rect (flip->box));
            EXPECT_TRUE (editor.switchOf (p)->getTransform() == scale);
        }
    }
    auto& voices = *editor.switchOf (ParameterModel::voices);
    EXPECT_EQ (voices.offText, "Pair");
    EXPECT_EQ (voices.onText, "Trio");
    writePng (editor, "stereo-editor-1240");

    struct Case
    {
        int parameter;
        float value;
        const char* text;
    };
    // The label texts expected: width 1.0 gives "100 %", doubleLevel 0.8333 gives "0.0 dB", and
    // doubleLevel 0 gives "off".
    for (const auto& k :
         { Case { ParameterModel::width, 1.0f, "100 %" }, Case { ParameterModel::width, 0.5f, "50 %" }, Case { ParameterModel::doubleLevel, 0.8333f, "0.0 dB" },
           Case { ParameterModel::doubleLevel, 0.0f, "off" }, Case { ParameterModel::doubleLevel, 1.0f, "6.0 dB" } })
    {
        // set notifies the listener, so each label is checked right away.
        values.set (k.parameter, k.value);
        EXPECT_EQ (editor.labelOf (k.parameter)->getText(), k.text);
    }
    values.set (ParameterModel::voices, 1.0f);
    EXPECT_TRUE (voices.getToggleState());

    // The user's click: Voices back to the Pair, in one gesture.
    voices.setToggleState (false, juce::sendNotificationSync);
    ASSERT_EQ (values.edits.size(), 1u);
    EXPECT_EQ (values.edits[0], std::make_pair ((int) ParameterModel::voices, 0.0f));
    EXPECT_EQ (values.gestures, 1);

    // The default settings' width is kept to show it is untouched; the drag should end 40 pixels
    // above the minimum.
    const int vantorWidth = PluginSettings::settings.PluginWidth, dragged = editor.getMinWidth() + 40;
    // Starting at the minimum keeps a 40-pixel drag to the right within the limits.
    editor.applySizeClamp (editor.getMinWidth());
    auto& handle = editor.cornerHandle;
    const auto press = handle.localPointToGlobal (juce::Point<float> (20.0f, 20.0f)), to = press + juce::Point<float> (40.0f, 0.0f);
    editor.mouseDown (mouse (handle, press, press, left));
    editor.mouseDrag (mouse (handle, to, press, left));
    editor.mouseUp (mouse (handle, to, press, left));
    EXPECT_EQ (editor.getWidth(), dragged);
    EXPECT_EQ (PluginSettings::width (Product::Stereo::name), dragged);
    EXPECT_EQ (PluginSettings::settings.PluginWidth, vantorWidth);
    // The stereo width is written as PluginWidth to a settings file apart from the default one.
    const auto saved = juce::JSON::parse (PluginSettings::file (Product::Stereo::name));
    EXPECT_EQ ((int) saved["PluginWidth"], dragged);
    EXPECT_NE (PluginSettings::file (Product::Stereo::name), PluginSettings::file());

    // A new Stereo editor opens at the width its own settings keep, also
    // the one the framework's processor makes for its wrappers.
    TestEditor another (values, EditorLayout::stereo);
    // A second stereo editor opens at the dragged width, as does the one the stereo processor
    // makes.
    EXPECT_EQ (another.getWidth(), dragged);
    VantorStereoAudioProcessor stereoProcessor (ProcessorEditor::make);
    std::unique_ptr<juce::AudioProcessorEditor> made (stereoProcessor.createEditorIfNeeded());
    auto* holder = dynamic_cast<ProcessorEditor*> (made.get());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (&holder->editor().face(), &EditorLayout::stereo);
    EXPECT_EQ (holder->editor().getWidth(), dragged);
}

// Each face at the least and the most the screen allows: every control
// stays inside the window, drawn, at the face's scale.
TEST_F (EditorTest, EveryFaceFitsItsLeastAndMostSize)
{
    StereoValues values;
    for (const auto* face : { &EditorLayout::vantor, &EditorLayout::stereo })
    {
        TestEditor editor (values, *face);
        // Labels are filled in first, so they have text to draw.
        for (const auto& k : *face)
            editor.refreshValueLabel (k.parameter);
        for (const bool most : { false, true })
        {
            SCOPED_TRACE (juce::String (face->title) + (most ? " most" : " least"));
            // Each face is tried at its minimum and at its maximum width.
            editor.applySizeClamp (most ? editor.getMaxWidth() : editor.getMinWidth());
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            for (int p = 0; p < face->parameterCount; ++p)
            {
                juce::Component* control = editor.knobOf (p) != nullptr ? (juce::Component*) editor.knobOf (p) : editor.switchOf (p);
                ASSERT_NE (control, nullptr) << ParameterModel::ids[p];
                // Bounds after the scale transform, in the editor's coordinates.
                const auto shown = control->getBoundsInParent();
                EXPECT_TRUE (editor.getLocalBounds().contains (shown)) << ParameterModel::ids[p];
                std::set<juce::uint32> colours;
                for (int y = shown.getY(); y < shown.getBottom(); ++y)
                    for (int x = shown.getX(); x < shown.getRight(); ++x)
                        colours.insert (image.getPixelAt (x, y).getARGB());
                // More than 8 distinct colours inside a control's area counts as drawn.
                EXPECT_GT (colours.size(), 8u) << ParameterModel::ids[p] << " not drawn";
            }
            ::writePng (image, juce::String (face == &EditorLayout::vantor ? "vantor" : "stereo") + (most ? "-most" : "-least"));
        }
    }
}
