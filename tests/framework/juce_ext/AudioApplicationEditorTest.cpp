/*
 * Checks the scaling arithmetic of ComponentResizeHelper and how AudioApplicationEditor ties JUCE
 * controls to host parameters, undo steps and a refresh timer. The scaling tests use a bare
 * component whose size is compared with a 1000 x 600 design area. The editor tests drive a
 * subclass that only counts its callbacks, so they can tell whether a listener, a layout or a
 * refresh ran. Sliders are moved with synchronous notifications, so expectations follow directly
 * without running a message loop.
 */
#include <gtest/gtest.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "tests/framework/juce_ext/TestApplication.h"

using Pyrane::juce_ext::AudioApplicationEditor;
using Pyrane::juce_ext::ComponentResizeHelper;
using PyraneTest::TestApplication;

namespace
{
class CountingEditor : public AudioApplicationEditor
{
public:
    explicit CountingEditor(TestApplication& app) : AudioApplicationEditor(app, "Counting") {}
    void fastRefresh() override { ++fast; }
    void slowRefresh() override { ++slow; }
    void layoutChildren() override { ++layouts; }
    void afterVisibilityChanged() override { ++visibility; }
    void sliderValueChanged(juce::Slider*) override { ++sliderChanges; }
    void buttonClicked(juce::Button*) override { ++clicks; }
    int fast = 0;
    int slow = 0;
    int layouts = 0;
    int visibility = 0;
    int sliderChanges = 0;
    int clicks = 0;
};

// A design area of 1000 x 600.
struct Scaled
{
    // The body runs after helper was built on a still empty area, so the factors expected below
    // cannot come from the size at construction.
    Scaled(int width, int height) { area.setSize(width, height); }
    juce::Component area;
    // Must stay declared after area, which it is built from.
    ComponentResizeHelper helper{area, 1000, 600};
};
} // namespace

TEST(ComponentResizeHelper, ScalesFromTheFirstRecordedSize)
{
    Scaled scaled(750, 450);
    EXPECT_DOUBLE_EQ(scaled.helper.getScaleFactor(), 0.75);
    juce::Component child;
    child.setSize(200, 100);
    // The first call takes the child's present size, 200 x 100, as its design size, so setSize has
    // to come before it. The top edge is 225 - 37.5 = 187.5, expected as 188.
    scaled.helper.setScaledBounds(child, 500, 300);
    EXPECT_EQ(child.getBounds(), juce::Rectangle<int>(300, 188, 150, 75)); // centre (375, 225)
    EXPECT_EQ(child.getBounds().getCentre(), juce::Point<int>(375, 225));

    // At f = 1 the record, not the scaled size, is scaled again.
    scaled.area.setSize(1000, 600);
    scaled.helper.setScaledBounds(child, 500, 300);
    EXPECT_EQ(child.getWidth(), 200);
    EXPECT_EQ(child.getHeight(), 100);
    EXPECT_EQ(child.getBounds().getCentre(), juce::Point<int>(500, 300));
}

TEST(ComponentResizeHelper, CentredPositionAndSizeOperations)
{
    Scaled scaled(750, 450);
    juce::Component child;
    child.setSize(40, 20);
    // Offsets count from the middle of the area, so 0, 0 gives its centre; the width is 40 * 0.75
    // = 30.
    scaled.helper.setCentredBounds(child, 0, 0);
    EXPECT_EQ(child.getBounds().getCentre(), juce::Point<int>(375, 225));
    EXPECT_EQ(child.getWidth(), 30);

    scaled.helper.setScaledPosition(child, 100, 100);
    EXPECT_EQ(child.getBounds().getCentre(), juce::Point<int>(75, 75));
    EXPECT_EQ(child.getWidth(), 30); // size untouched

    juce::Component other;
    other.setSize(100, 50);
    // Here the position is the top left corner, not the centre as in the two calls above.
    scaled.helper.setScaledSize(other, 10, 10);
    EXPECT_EQ(other.getBounds(), juce::Rectangle<int>(7, 7, 75, 38)); // 7.5 truncated, 37.5 rounded

    // The vertical position follows the height ratio: 0.5 here, with f = 0.75 from the width.
    scaled.area.setSize(750, 300);
    // y is 100 * 300 / 600 = 50, while the height stays 50 * 0.75 = 37.5, rounded to 38.
    scaled.helper.setScaledSize(other, 100, 100);
    EXPECT_EQ(other.getBounds(), juce::Rectangle<int>(75, 50, 75, 38));

    juce::Label label;
    scaled.helper.scaleFont(label, 20.0f);
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 15.0f);
}

TEST(AudioApplicationEditor, ResizeHelperIsCreatedOnce)
{
    TestApplication app;
    CountingEditor editor(app);
    EXPECT_EQ(editor.getResizeHelper(), nullptr);
    EXPECT_EQ(editor.getName(), "Counting");
    editor.createResizeHelper(1000, 600);
    ASSERT_NE(editor.getResizeHelper(), nullptr);
    EXPECT_EQ(editor.getWidth(), 1000);
    EXPECT_GE(editor.layouts, 1); // resized lays the children out
    editor.setSize(750, 450);
    EXPECT_DOUBLE_EQ(editor.getResizeHelper()->getScaleFactor(), 0.75);
    // With a helper in place a second call does nothing, not even restore the design size, so it
    // cannot undo a resize.
    editor.createResizeHelper(1000, 600);
    EXPECT_EQ(editor.getWidth(), 750);
}

TEST(AudioApplicationEditor, SliderBoundToAParameter)
{
    TestApplication app;
    CountingEditor editor(app);
    juce::Slider slider;
    // Set before binding, because the double-click value is the default mapped onto this range:
    // 0.25 * 10 = 2.5.
    slider.setRange(0.0, 10.0);
    // Gain's default in the host is Alpha's 0.1 at creation; use the delay (0.25).
    editor.bindSliderToParameter(slider, 1);
    EXPECT_EQ(slider.getParentComponent(), &editor);
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(slider.getDoubleClickReturnValue(), 2.5);
    EXPECT_EQ(slider.getTooltip(), "Delay Time");
    EXPECT_EQ(slider.getTitle(), "Delay Time");

    slider.setValue(2.5, juce::sendNotificationSync);
    slider.setValue(4.0, juce::sendNotificationSync);
    EXPECT_NEAR(app.hostValue(1), 0.4f, 1e-6f);
    EXPECT_NEAR(app.current().getParameterValue(1), 0.4f, 1e-6f);

    // A drag is one undo step.
    slider.onDragStart();
    slider.setValue(6.0, juce::sendNotificationSync);
    slider.setValue(7.0, juce::sendNotificationSync);
    slider.onDragEnd();
    auto& undo = app.getUndoRedoHandler();
    // The count covers the whole test, so the two values set before the drag added no step. Undo
    // goes back to 0.4, the value before the drag, and not to 0.6.
    ASSERT_EQ(undo.getNumActions(), 1);
    undo.undo();
    EXPECT_NEAR(app.hostValue(1), 0.4f, 1e-6f);

    juce::Slider listened;
    editor.addAndMakeVisibleSlider(&listened);
    editor.addAndMakeVisibleSlider(nullptr);
    listened.setValue(3.0, juce::sendNotificationSync);
    // The bound slider moved several times above without being counted here: only the slider added
    // as listened reports to the editor.
    EXPECT_EQ(editor.sliderChanges, 1);
}

TEST(AudioApplicationEditor, ButtonClickIsOneGestureAndOneUndoStep)
{
    TestApplication app;
    CountingEditor editor(app);
    juce::ToggleButton button("Mode");
    editor.bindButtonToParameter(button, 2);
    EXPECT_EQ(button.getTooltip(), "Mode");
    EXPECT_EQ(button.getTitle(), "Mode");
    button.setToggleState(true, juce::dontSendNotification);
    // The state was changed silently, so calling the handler by hand is the only click the binding
    // sees.
    button.onClick();
    EXPECT_NEAR(app.hostValue(2), 1.0f, 1e-6f);
    EXPECT_EQ(app.getUndoRedoHandler().getNumActions(), 1);
    app.getUndoRedoHandler().undo();
    EXPECT_NEAR(app.hostValue(2), 0.0f, 1e-6f);

    juce::TextButton plain("Plain");
    juce::ComboBox box;
    editor.addAndMakeVisibleButton(plain);
    editor.addAndMakeVisibleComboBox(box);
    editor.addAndMakeVisibleButton(static_cast<juce::Button*>(nullptr));
    EXPECT_EQ(plain.getParentComponent(), &editor);
    EXPECT_TRUE(box.isVisible());
    plain.setToggleState(true, juce::sendNotificationSync); // reaches the listener
    EXPECT_EQ(editor.clicks, 1);
}

TEST(AudioApplicationEditor, RefreshCycleCountsOnlyWhileShowing)
{
    TestApplication app;
    CountingEditor editor(app);
    editor.setSize(200, 100);
    editor.timerCallback();
    EXPECT_EQ(editor.getTickCount(), 0u); // hidden: no tick
    // Runs one tick directly; it counts as tick 1 although the editor is still hidden.
    editor.refreshTick(true);
    EXPECT_EQ(editor.fast, 1);
    EXPECT_EQ(editor.slow, 1); // N = 1: both refreshes every tick

    editor.addToDesktop(0);
    editor.setVisible(true);
    // The later count is relative to this one, as showing may refresh more than once. Showing adds
    // no fast refresh and no tick.
    const int slowAfterShow = editor.slow;
    EXPECT_GE(slowAfterShow, 2); // becoming visible refreshes at once
    EXPECT_GE(editor.visibility, 1);
    ASSERT_TRUE(editor.isShowing());
    editor.setRefreshDivider(3);
    // Ticks 2 to 6 run here.
    for (int i = 0; i < 5; ++i)
        editor.timerCallback();
    EXPECT_EQ(editor.getTickCount(), 6u);
    EXPECT_EQ(editor.fast, 6);
    EXPECT_EQ(editor.slow, slowAfterShow + 2); // ticks 3 and 6
    editor.removeFromDesktop();
}
