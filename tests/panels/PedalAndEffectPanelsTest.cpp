/*
 * Checks the six skinned pedal and effect panels against the processor, in both directions. User
 * moves are made on the controls and read back through ParameterWrites, while host values are set
 * with setHost and show on the controls after refreshTick(true). Several tests build the whole set
 * with allPanels and walk its rows, and others build one panel for a behaviour of its own, such as
 * lamps or a stored half-way value. Further tests cover layout, repainting and the skin at several
 * scales.
 */
#include "panels/DelayComponent.h"
#include "panels/EffectComponents.h"
#include "panels/PedalComponents.h"
#include "processor/HostParameter.h"
#include "tests/panels/PaintCounter.h"
#include "tests/panels/PanelDriving.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace PyraneTest;
using namespace HostParameter;

namespace
{

class PedalAndEffectPanels : public ProductPanelTest
{
protected:
    // Every panel of the two views, built as the views build them.
    std::vector<std::unique_ptr<SkinnedPanel>> allPanels()
    {
        // The order matters: the tests below pair these panels with tables by index. Delay is 3,
        // reverb 4 and lofi 5.
        std::vector<std::unique_ptr<SkinnedPanel>> panels;
        panels.push_back(std::make_unique<OverdriveComponent>(*processor, "Overdrive View"));
        panels.push_back(std::make_unique<MalvornComponent>(*processor, "Malvorn View"));
        panels.push_back(std::make_unique<RoutingComponent>(*processor, "Routing Pedal View"));
        panels.push_back(std::make_unique<DelayComponent>(*processor, "Delay Pedal"));
        panels.push_back(std::make_unique<ReverbComponent>(*processor, "Reverb View"));
        panels.push_back(std::make_unique<LofiComponent>(*processor, "Lofi View"));
        return panels;
    }
};

TEST_F(PedalAndEffectPanels, EveryKnobAndSwitchDrivesItsParameterAndShowsTheHostsValue)
{
    const std::string knob = "knobPedalsDefault.png", footswitch = "buttonFootswitchAlternating.png";
    // One list for each panel in the order of allPanels, and within it the bound controls in row
    // order. Many controls share one image, so their place and parameter id tell them apart.
    // Controls without a parameter, such as the overdrive's lamp, are left out.
    const std::vector<std::vector<Binding>> expected{
        {{"knob808DriveLarge.png", "OD1 Drive"},
         {"knob808DriveLarge.png", "OD1 Level"},
         {"knob808DriveSmall.png", "OD1 Tone"},
         {"button808DriveFootswitch.png", "OD Status"}},
        {{knob, "Dist Bass"},
         {knob, "Dist LoMids"},
         {knob, "Dist HiMids"},
         {knob, "Dist Treble"},
         {knob, "Dist Gain"},
         {knob, "Dist Volume"},
         {"buttonMalvonShape.png", "Dist Shape"},
         {footswitch, "Dist Focus"},
         {footswitch, "Dist Status"}},
        {{"buttonFootswitchRouting.png", "Pedals Routing Mode"}},
        {{knob, "Delay Delay Time"},
         {knob, "Delay Delay Tempo"},
         {knob, "Delay Mix"},
         {knob, "Delay Feedback"},
         {knob, "Delay Mod Rate"},
         {knob, "Delay Mod Depth"},
         {"buttonDelayBPMSync.png", "Delay BPM Sync"},
         {"buttonDelayPrePost.png", "Delay Position"},
         {footswitch, "Delay Status"}},
        {{knob, "Reverb Wet Level"},
         {knob, "Reverb Pre Delay"},
         {knob, "Reverb LPF"},
         {knob, "Reverb Time"},
         {knob, "Reverb HPF"},
         {"buttonReverbPrePostSwitch.png", "Reverb Position"},
         {footswitch, "Reverb Status"}},
        {{knob, "LoFi Frequency"}, {knob, "LoFi Gain"}, {footswitch, "LoFi Status"}},
    };
    auto panels = allPanels();
    // Stops here on a mismatch, before the loop could index past the end of the expected lists.
    ASSERT_EQ(panels.size(), expected.size());
    for (std::size_t i = 0; i < panels.size(); ++i)
        expectBindings(*panels[i], *processor, expected[i]);
}

TEST_F(PedalAndEffectPanels, ValueLabelsWriteTheKnobsPositionInTheirUnits)
{
    struct Case
    {
        // Index into the result of allPanels.
        std::size_t panel;
        int parameter;
        // Normalised knob position from 0 to 1, while the text is in the parameter's own units.
        double position;
        const char* text;
    };
    // Where both ends are listed they pin the range: the delay's mod rate runs from 0.1 Hz at 0 to
    // 10.0 Hz at 1. The number of decimals belongs to the expectation too, as "50.0 %" and "50 %"
    // show.
    const Case cases[] = {
        {0, od1Drive, 1.0, "10.0"},         {0, od1Tone, 0.5, "5.0"},
        {1, distHiMids, 0.25, "2.5"},       {3, delayFeedback, 1.0, "100.0 %"},
        {3, delayModRate, 0.0, "0.1 Hz"},   {3, delayModRate, 1.0, "10.0 Hz"},
        {3, delayModDepth, 0.5, "50.0 %"},  {4, reverbWetLevel, 0.5, "50 %"},
        {4, reverbPreDelay, 1.0, "200 ms"}, {4, reverbLpf, 0.0, "1000 Hz"},
        {4, reverbLpf, 1.0, "22050 Hz"},    {4, reverbHpf, 0.0, "20 Hz"},
        {4, reverbHpf, 1.0, "1000 Hz"},     {4, reverbTime, 0.5, "5.0"},
        {5, loFiFrequency, 1.0, "10.0"},    {5, loFiGain, 0.0, "0" /* the core writes zero bare */},
    };
    auto panels = allPanels();
    for (const Case& c : cases)
    {
        SkinnedPanel& panel = *panels[c.panel];
        SCOPED_TRACE(panel.getName() + " " + idOf(c.parameter));
        std::size_t row = 0;
        // Stops at the row count if no row drives this parameter, which the assertion after it
        // reports.
        while (row < panel.getNumRows() && panel.getParameterIndex(row) != c.parameter)
            ++row;
        ASSERT_LT(row, panel.getNumRows());
        ASSERT_NE(panel.getValueLabel(row), nullptr);
        // Silently moves the knob to the far end first, so that the second call is a real change
        // and notifies the label. A case at 1.0 starts from 0, and one at 0.0 starts from 1.
        panel.getKnob(row)->setValue(c.position > 0.0 ? 0.0 : 1.0, juce::dontSendNotification);
        panel.getKnob(row)->setValue(c.position, juce::sendNotificationSync);
        EXPECT_EQ(panel.getValueLabel(row)->getText(), juce::String(c.text));
    }
    // The delay's time, tempo and mix show in its fields instead.
    DelayComponent& delay = dynamic_cast<DelayComponent&>(*panels[3]);
    for (int parameter : {delayDelayTime, delayDelayTempo, delayMix})
        for (std::size_t row = 0; row < delay.getNumRows(); ++row)
            if (delay.getParameterIndex(row) == parameter)
            {
                EXPECT_EQ(delay.getValueLabel(row), nullptr) << idOf(parameter);
            }
}

TEST_F(PedalAndEffectPanels, AtHalfWidthEveryControlIsHalfAsBigAndValueLabelsOnlyMove)
{
    // The returned vector lives until the loop ends, and the panels with it.
    for (auto& panel : allPanels())
        expectHalfWidthHalvesControlsAndMovesLabels(*panel);
}

TEST_F(PedalAndEffectPanels, ControlsSitWhereTheirTableSaysAtTheScaleTheirTableGives)
{
    for (auto& panel : allPanels())
        for (std::size_t row = 0; row < panel->getNumRows(); ++row)
        {
            const PanelLayouts::Control& control = panel->getCanvas().controls[row];
            // Built from pointer and length, because the table's names are not relied on to end in
            // a zero byte.
            SCOPED_TRACE(panel->getName() + " " + juce::String(control.image.data(), control.image.size()));
            juce::Component& shown = *panel->getControl(row);
            const auto drawn = shown.getBoundsInParent();
            EXPECT_NEAR(drawn.getCentreX(), control.x, 1.0);
            EXPECT_NEAR(drawn.getCentreY(), control.y, 1.0);
            // Size is compared with the image for knobs and toggles alone; the centre is checked
            // for every kind of control.
            if (control.kind == PanelLayouts::Kind::knob || control.kind == PanelLayouts::Kind::toggle)
            {
                const juce::Image strip =
                    PluginResourceLoader::getResource(juce::String(control.archive.data(), control.archive.size()),
                                                      juce::String(control.image.data(), control.image.size()));
                // Drawn bounds round outwards.
                EXPECT_NEAR(drawn.getWidth(), strip.getWidth() * control.scale, 2.0);
                // Frames are stacked vertically, so one frame's height is the strip's height
                // divided by the frame count. A strip 6400 high with 100 frames at scale 0.5 would
                // be drawn 32 high.
                EXPECT_NEAR(drawn.getHeight(), strip.getHeight() / control.frames * control.scale, 2.0);
            }
            if (KnobListeningValueLabel* label = panel->getValueLabel(row))
            {
                // The label's centre has to match exactly, with no tolerance for rounding. Labels
                // start out hidden.
                EXPECT_EQ(label->getBounds().getCentre(), juce::Point<int>(control.label.x, control.label.y));
                EXPECT_FALSE(label->isVisible());
            }
        }
}

TEST_F(PedalAndEffectPanels, TheOverdriveLampShowsTheFootswitchAndTakesNoClicks)
{
    OverdriveComponent overdrive(*processor, "Overdrive View");
    const std::size_t lamp = overdrive.findRow("indicator808DriveLedBright.png");
    const std::size_t footswitch = overdrive.findRow("button808DriveFootswitch.png");
    FilmStripToggleButton& lampButton = *overdrive.getButton(lamp);
    // The lamp is a button that is disabled and bound to no parameter, yet a refresh still has to
    // keep it in step with the footswitch.
    EXPECT_FALSE(lampButton.isEnabled());
    EXPECT_FALSE(overdrive.isBound(lamp));
    // A bound control has its parameter's index here; -1 is no index, so the lamp offers nothing
    // to learn.
    EXPECT_EQ(lampButton.getMidiLearnTarget().targetIndex, -1);
    // 0.49 and 0.5 sit on either side of the switching point.
    for (float status : {0.0f, 0.49f, 0.5f, 1.0f})
    {
        setHost(odStatus, status);
        overdrive.refreshTick(true);
        EXPECT_EQ(lampButton.getToggleState(), status >= 0.5f) << status;
        EXPECT_EQ(overdrive.getButton(footswitch)->getToggleState(), status >= 0.5f) << status;
    }
    // Created after the host's changes, so that it records the click alone.
    ParameterWrites writes(*processor);
    click(lampButton, leftClick);
    // Waits because a click could also be passed on through the message loop, as the routing lamps
    // do.
    pumpMessages(20);
    EXPECT_TRUE(writes.writes.empty());
}

TEST_F(PedalAndEffectPanels, AShapeStoredBelowHalfShowsOffAndAClickWritesOne)
{
    MalvornComponent malvorn(*processor, "Malvorn View");
    const std::size_t shape = malvorn.findRow("buttonMalvonShape.png");
    // A value between the two switch positions. The refresh shows it as off.
    setHost(distShape, 0.3f);
    malvorn.refreshTick(true);
    EXPECT_FALSE(malvorn.getButton(shape)->getToggleState());
    ParameterWrites writes(*processor);
    click(*malvorn.getButton(shape), leftClick);
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_EQ(writes.writes[0].index, distShape);
    // The click inverts the state shown, not the stored number: 0.3 shows as off, so it becomes
    // exactly 1.
    EXPECT_EQ(writes.writes[0].value, 1.0f);
}

TEST_F(PedalAndEffectPanels, ExactlyOneRoutingLampIsLitAndEitherActsAsTheFootswitch)
{
    RoutingComponent routing(*processor, "Routing Pedal View");
    // The lamps are taken by row number, and the check of their positions below confirms which one
    // is on top.
    FilmStripToggleButton& upper = *routing.getButton(1);
    FilmStripToggleButton& lower = *routing.getButton(2);
    ASSERT_LT(upper.getY(), lower.getY());
    for (float mode : {0.0f, 0.49f, 0.5f, 1.0f})
    {
        setHost(pedalsRoutingMode, mode);
        routing.refreshTick(true);
        // Both lamps read the same value with opposite tests, so exactly one is lit on either side
        // of 0.5.
        EXPECT_EQ(upper.getToggleState(), mode < 0.5f) << mode;
        EXPECT_EQ(lower.getToggleState(), mode >= 0.5f) << mode;
    }

    struct Case
    {
        const char* what;
        FilmStripToggleButton* lamp;
        float from;
        std::vector<float> writes;
    };
    // A lamp toggles the mode instead of selecting its own. From 0, the unlit lower lamp and the
    // lit upper one both write 1.
    const Case cases[] = {
        {"the unlit lamp", &lower, 0.0f, {1.0f}},
        {"the lit lamp still switches", &upper, 0.0f, {1.0f}},
        {"the lit lower lamp back", &lower, 1.0f, {0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case sets its own start, since the click of the previous one changed the mode.
        setHost(pedalsRoutingMode, c.from);
        routing.refreshTick(true);
        ParameterWrites writes(*processor);
        click(*c.lamp, leftClick);
        // The footswitch's click is delivered later, as a click of its own.
        EXPECT_TRUE(writes.writes.empty());
        // Lets the forwarded click arrive, after which there has to be exactly one write.
        pumpMessages(30);
        ASSERT_EQ(writes.writes.size(), c.writes.size());
        EXPECT_EQ(writes.writes[0].index, pedalsRoutingMode);
        EXPECT_EQ(writes.writes[0].value, c.writes[0]);
    }

    // Two quick clicks switch twice, each as one gesture.
    setHost(pedalsRoutingMode, 0.0f);
    routing.refreshTick(true);
    ParameterWrites writes(*processor);
    // Both clicks are made before the loop runs, so neither may swallow the other. The second has
    // to start from the result of the first: 0 goes to 1, then back to 0.
    click(upper, leftClick);
    click(upper, leftClick);
    pumpMessages(30);
    ASSERT_EQ(writes.writes.size(), 2u);
    EXPECT_EQ(writes.writes[0].value, 1.0f);
    EXPECT_EQ(writes.writes[1].value, 0.0f);
    EXPECT_EQ(writes.gestureStarts, 2);
    EXPECT_EQ(writes.gestureEnds, 2);
}

TEST_F(PedalAndEffectPanels, ARefreshThatChangesNothingRepaintsNothing)
{
    for (auto& panel : allPanels())
    {
        SCOPED_TRACE(panel->getName());
        // Takes the panel in as its child, so a repaint of any control also paints the window. It
        // is destroyed before the panel at the end of each round.
        PaintCounter window(*panel);
        // Brings the controls up to the processor's values and lets the first paints finish, so
        // that the count can start from zero for the idle ticks.
        panel->refreshTick(true);
        window.settle();
        window.paints = 0;
        for (int tick = 0; tick < 3; ++tick)
            panel->refreshTick(true);
        // Repaints are carried out by the message loop, so it has to run before a count of zero
        // means anything.
        pumpMessages(100);
        EXPECT_EQ(window.paints, 0);
        // A changed value does show.
        std::size_t row = 0;
        // Finds the first control that can show a change. It relies on the panel having one that
        // is both bound and visible.
        while (!panel->isBound(row) || !panel->getControl(row)->isVisible())
            ++row;
        const int index = panel->getParameterIndex(row);
        // Jumps to the far end across 0.5, so that a switch changes as well as a knob: 0.3 becomes
        // 1, and 0.7 becomes 0.
        setHost(index, host(index).getValue() < 0.5f ? 1.0f : 0.0f);
        panel->refreshTick(true);
        pumpMessages(100);
        EXPECT_GT(window.paints, 0);
    }
}

TEST_F(PedalAndEffectPanels, TheSkinCoversThePanelAtEveryScale)
{
    for (auto& panel : allPanels())
    {
        const PanelLayouts::Canvas& canvas = panel->getCanvas();
        const juce::Image skin =
            PluginResourceLoader::getResource(juce::String(canvas.archive.data(), canvas.archive.size()),
                                              juce::String(canvas.skin.data(), canvas.skin.size()));
        // Painted alone: the controls are the panel's business, not the skin's.
        for (juce::Component* child : panel->getChildren())
            child->setVisible(false);
        panel->setVisible(true);
        for (double scale : {1.0, 0.75, 0.5})
        {
            SCOPED_TRACE(panel->getName() + " at " + juce::String(scale));
            // The panels are square, 550 at full size and 275 at half.
            const int size = juce::roundToInt(550 * scale);
            panel->setSize(size, size);
            const juce::Image shown = panel->createComponentSnapshot(panel->getLocalBounds());
            ASSERT_EQ(shown.getWidth(), size);
            double difference = 0.0;
            int samples = 0;
            // The step grows with the size, so the grid stays at 24 by 24 samples at 550 (step 23)
            // and at 275 (step 11). The margin of 10 pixels leaves out the borders.
            for (int y = 10; y < size - 10; y += size / 23)
                for (int x = 10; x < size - 10; x += size / 23)
                {
                    const juce::Colour painted = shown.getPixelAt(x, y);
                    // Maps pixel centres back to the unscaled skin. At scale 1 a pixel maps to
                    // itself; at 0.5, x = 10 gives 10.5 / 0.5 - 0.5 = 20.5, between the two source
                    // pixels it was shrunk from.
                    const juce::Colour drawn = skin.getPixelAt(juce::roundToInt((x + 0.5) / scale - 0.5),
                                                               juce::roundToInt((y + 0.5) / scale - 0.5));
                    // Alpha is compared as well as brightness, because a dark skin and an empty,
                    // transparent panel could look equally dark. Each part lies between 0 and 1,
                    // so a sample adds at most 2.
                    difference += std::abs(painted.getFloatAlpha() - drawn.getFloatAlpha()) +
                                  std::abs(painted.getPerceivedBrightness() - drawn.getPerceivedBrightness());
                    ++samples;
                }
            // Resampling blurs edges a little; a misplaced or missing skin differs everywhere.
            EXPECT_LT(difference / samples, 0.05);
        }
    }
}

TEST_F(PedalAndEffectPanels, Screenshot)
{
    for (float value : {0.0f, 1.0f})
    {
        // Walks the parameters by index, so it depends on the pedals' constants being consecutive
        // from odStatus to pedalsRoutingMode. The next loop does the same for the effects, from
        // delayStatus to loFiGain.
        for (int index = odStatus; index <= pedalsRoutingMode; ++index)
            setHost(index, value);
        for (int index = delayStatus; index <= loFiGain; ++index)
            setHost(index, value);
        // Does not own the panels added to it. They are declared later, so they are destroyed
        // first and detach themselves from a sheet that still exists.
        juce::Component sheet;
        sheet.setSize(3 * 550, 2 * 550);
        auto panels = allPanels();
        for (std::size_t i = 0; i < panels.size(); ++i)
        {
            sheet.addAndMakeVisible(*panels[i]);
            // Three columns by two rows: panel 4 is in column 1 of row 1, at (550, 550).
            panels[i]->setTopLeftPosition(static_cast<int>(i % 3) * 550, static_cast<int>(i / 3) * 550);
            // The parameters were set directly on the host side, so each panel has to be refreshed
            // before it is drawn.
            panels[i]->refreshTick(true);
        }
        saveScreenshot(sheet, value > 0.5f ? "panels-pedals-effects-on" : "panels-pedals-effects-off");
    }
}

} // namespace
