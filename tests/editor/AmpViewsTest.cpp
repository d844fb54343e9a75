/*
 * Checks the amp pages of both chains, from host parameter to control and back. The fixture builds
 * one view per chain on the same processor. Some tests set a host parameter, run a refresh and
 * read the controls, while others click a control and read the writes that reached the processor.
 * Panels follow the host at a refresh, so the refresh has to stand between a change and its check,
 * except where a test proves that a click shows at once. Tables of image names, titles and
 * parameters let one loop cover the heads and, where it matters, both chains.
 */
#include "editor/AmpAViewComponent.h"
#include "editor/AmpBViewComponent.h"
#include "processor/HostParameter.h"
#include "tests/panels/PaintCounter.h"
#include "tests/panels/PanelDriving.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <memory>

using namespace PyraneTest;
using namespace HostParameter;

namespace
{

class AmpViews : public ProductPanelTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the views take a reference to its
        // processor.
        ProductPanelTest::SetUp();
        views[0] = std::make_unique<AmpAViewComponent>(*processor, "Amp A View");
        views[1] = std::make_unique<AmpBViewComponent>(*processor, "Amp A View");
    }
    void TearDown() override
    {
        // The views go before the base teardown, the reverse of the set-up, since they were built
        // on its processor. One that a test put on the desktop leaves it before it is destroyed.
        for (auto& view : views)
        {
            if (view->isOnDesktop())
                view->removeFromDesktop();
            view.reset();
        }
        ProductPanelTest::TearDown();
    }

    // On the screen, so that the refresh ticks reach what shows.
    BaseAmpViewComponent& shown(int chain)
    {
        BaseAmpViewComponent& view = *views[static_cast<std::size_t>(chain)];
        view.setTopLeftPosition(0, 0);
        view.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        view.setVisible(true);
        // Showing a window queues work in the message loop; pumping lets it run before the test
        // looks at the view.
        pumpMessages(30);
        return view;
    }
    // Writes the middle of a model's third of the range: model 0 gives 0.1667, model 1 gives 0.5
    // and model 2 gives 0.8333. Staying clear of the edges keeps rounding from picking a
    // neighbour. The refresh that follows makes the view act on the new value before this returns.
    void showModel(BaseAmpViewComponent& view, int chain, int model)
    {
        setHost(forChain(ampAModel, chain), (static_cast<float>(model) + 0.5f) / 3.0f);
        view.refreshTick(true);
    }
    // The parameter of chain A (chain 0) or B by its chain-A name.
    int of(Index chainA, int chain) const { return forChain(chainA, chain); }

    // Indexed by chain, 0 for A and 1 for B. The common base type lets a test run the same steps
    // on either view.
    std::unique_ptr<BaseAmpViewComponent> views[2];
};

// Builds the name a control's binding must carry: head "1", chain 1 and "Gain" give "Amp 1B Gain".
juce::String chainName(const char* head, int chain, const char* what)
{
    return juce::String("Amp ") + head + (chain == 0 ? "A " : "B ") + what;
}

TEST_F(AmpViews, EveryKnobDrivesItsOwnChainsParameter)
{
    const char* heads[] = {"1", "2", "3"};
    // One table serves both chains, because the expected names differ between them only in the
    // chain letter that chainName puts in. The outer index is the model, and each entry pairs a
    // knob's image with the end of its parameter's name.
    const std::vector<std::pair<std::string, const char*>> knobs[] = {
        {{"knobAmp1Gain.png", "Gain"},
         {"knobAmp1Low.png", "Bass"},
         {"knobAmp1Mid.png", "Mids"},
         {"knobAmp1High.png", "Treble"},
         {"knobAmp1Volume.png", "Volume"},
         {"knobAmp1Resonance.png", "Resonance"},
         {"knobAmp1Presence.png", "Presence"}},
        {{"knobAmp2Pre.png", "Gain"},
         {"knobAmp2Low.png", "Bass"},
         {"knobAmp2Mid.png", "Mids"},
         {"knobAmp2High.png", "Treble"},
         {"knobAmp2Post.png", "Volume"},
         {"knobAmp2Resonance.png", "Resonance"},
         {"knobAmp2Presence.png", "Presence"},
         {"knobAmp2Focus.png", "Focus"}},
        // The third head's local 5 is its volume (74 on chain A), 6 its tone cut (73).
        {{"knobAmp3VolTB.png", "Gain"},
         {"knobAmp3Treble.png", "Treble"},
         {"knobAmp3Bass.png", "Bass"},
         {"knobAmp3Tone.png", "Tremolo Speed"},
         {"knobAmp3Depth.png", "Tremolo Depth"},
         {"knobAmp3ToneCut.png", "Tone Cut"},
         {"knobAmp3VolMast.png", "Volume"}},
    };
    for (int chain = 0; chain < 2; ++chain)
        for (int model = 0; model < 3; ++model)
        {
            std::vector<Binding> expected;
            for (const auto& [image, what] : knobs[model])
                expected.push_back({image, chainName(heads[model], chain, what)});
            expectBindings(views[chain]->getPanel(model), *processor, expected);
        }
    // Fixed numbers on purpose: a parameter inserted ahead of these would shift them and fail
    // here, even if the names still matched.
    EXPECT_EQ(idOf(amp3AVolume), "Amp 3A Volume");
    EXPECT_EQ(amp3AVolume, 74);
    EXPECT_EQ(amp3BToneCut, 101);
}

TEST_F(AmpViews, TheModelParameterShowsOnePanelAndNamesItOnTheButton)
{
    struct Case
    {
        float value;
        int model;
    };
    // The values sit just beside the edges at one and two thirds: 0.3333 times 3 is 0.9999 and
    // stays on model 0, while 0.3334 gives 1.0002 and model 1. At 1.0 the product is 3, one past
    // the last model, so the top end has to be held at 2. The last two values are the middles of
    // the first and last thirds.
    const Case cases[] = {{0.0f, 0},    {0.3333f, 0}, {0.3334f, 1},     {0.5f, 1},      {0.6666f, 1},
                          {0.6667f, 2}, {1.0f, 2},    {0.16666667f, 0}, {0.8333334f, 2}};
    for (int chain = 0; chain < 2; ++chain)
    {
        BaseAmpViewComponent& view = shown(chain);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(juce::String(chain) + " " + juce::String(c.value));
            setHost(of(ampAModel, chain), c.value);
            view.refreshTick(false);
            // All three panels are checked, so a panel left visible beneath the right one fails
            // too.
            for (int model = 0; model < 3; ++model)
                EXPECT_EQ(view.getPanel(model).isVisible(), model == c.model) << model;
            EXPECT_EQ(view.getModelButton().getButtonText(), "Amp " + juce::String(c.model + 1));
        }
    }
}

TEST_F(AmpViews, AHiddenPanelGetsNoTicksAndCatchesUpWhenShown)
{
    BaseAmpViewComponent& view = shown(0);
    showModel(view, 0, 0);
    Amp2Component& second = dynamic_cast<Amp2Component&>(view.getPanel(1));
    FilmStripKnob& gain = *second.getKnob(second.findRow("knobAmp2Pre.png"));
    // Taken after the set-up refreshes, so that just the ticks below could raise the count.
    const std::uint64_t ticks = second.getTickCount();
    setHost(amp2AGain, 0.9f);
    for (int i = 0; i < 3; ++i)
        view.refreshTick(false);
    EXPECT_EQ(second.getTickCount(), ticks);
    EXPECT_NE(gain.getValue(), 0.9f);
    // The panel in front did get ticks, which shows that the unchanged count of the second one is
    // not due to an idle view.
    EXPECT_GT(view.getPanel(0).getTickCount(), 0u);

    // The refresh that shows the panel must also bring its knobs up to date, or the gain from
    // before the host's change would appear first.
    showModel(view, 0, 1);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FLOAT_EQ(static_cast<float>(gain.getValue()), 0.9f);
}

TEST_F(AmpViews, TheTubeSelectorShowsTheChosenTubeAndWritesOnlyWholeChoices)
{
    struct Case
    {
        float value;
        int tube; // 0 EL34, 1 6L6, 2 KT88
    };
    // Reading goes by thirds: 0.33 times 3 is 0.99 and means tube 0, 0.34 gives 1.02 and tube 1,
    // 0.67 gives 2.01 and tube 2. Any host value therefore lights exactly one tube, while the
    // clicks further down write nothing but 0, 0.5 or 1.
    const Case cases[] = {{0.0f, 0}, {0.33f, 0}, {0.34f, 1}, {0.5f, 1}, {0.66f, 1}, {0.67f, 2}, {1.0f, 2}};
    const char* titles[] = {"EL34 Button", "6L6 Button", "KT88 Button"};
    const char* lamps[][3] = {
        {"indicatorAmp1EL34LED.png", "indicatorAmp16L6LED.png", "indicatorAmp1KT88LED.png"},
        {"indicatorAmp2EL34LED.png", "indicatorAmp26L6LED.png", "indicatorAmp2KT88LED.png"},
    };
    for (int chain = 0; chain < 2; ++chain)
        for (int model = 0; model < 2; ++model)
        {
            BaseAmpComponent& head = views[chain]->getPanel(model);
            const int tubes = of(model == 0 ? amp1ATubes : amp2ATubes, chain);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(juce::String(chain) + " " + juce::String(model) + " " + juce::String(c.value));
                setHost(tubes, c.value);
                head.refreshTick(true);
                for (int tube = 0; tube < 3; ++tube)
                {
                    // findRow accepts either kind of key: here the buttons are looked up by title
                    // and the lamps by image name.
                    FilmStripToggleButton& button = *head.getButton(head.findRow(titles[tube]));
                    FilmStripToggleButton& lamp = *head.getButton(head.findRow(lamps[model][tube]));
                    EXPECT_EQ(button.getToggleState(), tube == c.tube) << titles[tube];
                    EXPECT_EQ(lamp.getToggleState(), tube == c.tube) << lamps[model][tube];
                    // The chosen one cannot be chosen again.
                    EXPECT_EQ(button.isEnabled(), tube != c.tube) << titles[tube];
                    EXPECT_EQ(lamp.isEnabled(), tube != c.tube) << lamps[model][tube];
                    EXPECT_EQ(button.getTitle(), titles[tube]);
                }
            }
            // Buttons and lamps write 0, 0.5 or 1, each as one gesture.
            for (int tube = 0; tube < 3; ++tube)
                for (const char* image : {titles[tube], lamps[model][tube]})
                {
                    // The chosen tube's controls are disabled, so the test starts from a different
                    // tube: KT88 at 1.0 before choosing EL34, and EL34 at 0.0 before the other
                    // two. The refresh must follow, because it is what enables the control that is
                    // about to be clicked.
                    setHost(tubes, tube == 0 ? 1.0f : 0.0f);
                    head.refreshTick(true);
                    // Created after the set-up write, so the single write expected below has to
                    // come from the click.
                    ParameterWrites writes(*processor);
                    click(*head.getButton(head.findRow(image)), leftClick);
                    ASSERT_EQ(writes.writes.size(), 1u) << image;
                    EXPECT_EQ(writes.writes[0].index, tubes);
                    EXPECT_EQ(writes.writes[0].value, 0.5f * static_cast<float>(tube)) << image;
                    EXPECT_EQ(writes.gestureStarts, 1);
                    EXPECT_EQ(writes.gestureEnds, 1);
                }
        }
}

TEST_F(AmpViews, ThePreampDimsWhileThePedalsStandInForIt)
{
    struct Case
    {
        float routing, stomps;
        bool dimmed;
    };
    // Dimming needs both values at 0.5 or more. Routing 0.49 with stomps 1.0 stays bright, as does
    // 1.0 with 0.49, while 0.5 with 0.5 already dims.
    const Case cases[] = {{0.0f, 0.0f, false}, {1.0f, 0.0f, false}, {0.0f, 1.0f, false}, {0.49f, 1.0f, false},
                          {0.5f, 0.5f, true},  {1.0f, 1.0f, true},  {1.0f, 0.49f, false}};
    // What stays bright and usable: resonance and presence of the first two heads, tone cut and
    // volume of the third, the tube selectors and the power switches and lamps.
    const std::vector<std::string> bright[] = {
        {"knobAmp1Resonance.png", "knobAmp1Presence.png", "buttonAmp1Power.png", "indicatorAmp1PowerLED.png",
         "buttonAmp1EL34Crop.png", "indicatorAmp1KT88LED.png"},
        {"knobAmp2Resonance.png", "knobAmp2Presence.png", "buttonAmp2Power.png", "indicatorAmp2Power.png",
         "buttonAmp26L6.png", "indicatorAmp2EL34LED.png"},
        {"knobAmp3ToneCut.png", "knobAmp3VolMast.png", "buttonAmp3Power.png", "indicatorAmp3PowerLED.png"},
    };
    const std::vector<std::string> dimmedKnobs[] = {
        {"knobAmp1Gain.png", "knobAmp1Low.png", "knobAmp1Mid.png", "knobAmp1High.png", "knobAmp1Volume.png"},
        {"knobAmp2Pre.png", "knobAmp2Low.png", "knobAmp2Mid.png", "knobAmp2High.png", "knobAmp2Post.png",
         "knobAmp2Focus.png"},
        {"knobAmp3VolTB.png", "knobAmp3Treble.png", "knobAmp3Bass.png", "knobAmp3Tone.png", "knobAmp3Depth.png"},
    };
    // A value of 0.5 picks the 6L6 on both heads, so its button is disabled below whether or not
    // the preamp is dimmed.
    setHost(amp1ATubes, 0.5f);
    setHost(amp2ATubes, 0.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.routing) + " " + juce::String(c.stomps));
        setHost(pedalsRoutingMode, c.routing);
        setHost(stompsStatus, c.stomps);
        for (int model = 0; model < 3; ++model)
        {
            BaseAmpComponent& head = views[0]->getPanel(model);
            head.refreshTick(true);
            EXPECT_EQ(head.isPreampDimmed(), c.dimmed);
            for (const std::string& image : dimmedKnobs[model])
            {
                juce::Component& knob = *head.getControl(head.findRow(image));
                EXPECT_FLOAT_EQ(knob.getAlpha(), c.dimmed ? 0.4f : 1.0f) << image;
                EXPECT_EQ(knob.isEnabled(), !c.dimmed) << image;
            }
            for (const std::string& image : bright[model])
            {
                juce::Component& control = *head.getControl(head.findRow(image));
                // Only the alpha is compared here: the list holds the second head's 6L6 button,
                // which is disabled as the tube already chosen and not because of the dimming.
                EXPECT_FLOAT_EQ(control.getAlpha(), 1.0f) << image;
            }
        }
        // The third head's mode areas stay invisible and only stop taking clicks; its channel
        // overlays only fade.
        Amp3Component& third = dynamic_cast<Amp3Component&>(views[0]->getPanel(2));
        for (const char* area : {"Hi Mode", "Low Mode"})
        {
            juce::Component& button = *third.getControl(third.findRow(area));
            // The alpha has to stay 0 in the bright cases too. Code that set every control back to
            // 1 when the dimming ends would make these areas appear.
            EXPECT_FLOAT_EQ(button.getAlpha(), 0.0f) << area;
            EXPECT_EQ(button.isEnabled(), !c.dimmed) << area;
        }
        for (const char* overlay : {"indicatorAmp3Hi.png", "indicatorAmp3Lo.png"})
            EXPECT_FLOAT_EQ(third.getControl(third.findRow(overlay))->getAlpha(), c.dimmed ? 0.4f : 1.0f) << overlay;
    }
}

TEST_F(AmpViews, ThePowerSwitchResetsItsOwnChainsKnobsInOrderAndNothingElse)
{
    // Each head's knobs in the order the host hears them reset.
    const std::vector<Index> orders[] = {
        {amp1AGain, amp1ABass, amp1AMids, amp1ATreble, amp1AResonance, amp1APresence, amp1AVolume},
        {amp2AGain, amp2ABass, amp2AMids, amp2ATreble, amp2AResonance, amp2APresence, amp2AVolume, amp2AFocus},
        {amp3AGain, amp3ABass, amp3ATreble, amp3AVolume, amp3AToneCut, amp3ATremoloSpeed, amp3ATremoloDepth},
    };
    const char* switches[][2] = {{"buttonAmp1Power.png", "indicatorAmp1PowerLED.png"},
                                 {"buttonAmp2Power.png", "indicatorAmp2Power.png"},
                                 {"buttonAmp3Power.png", "indicatorAmp3PowerLED.png"}};
    for (int model = 0; model < 3; ++model)
        for (const char* image : switches[model])
        {
            SCOPED_TRACE(image);
            // Every amp parameter of both chains away from its default.
            for (int index = amp1AStatus; index <= amp3BTremoloDepth; ++index)
                setHost(index, host(index).getDefaultValue() < 0.5f ? 0.9f : 0.1f);
            // Chain B's view does the clicking, so a reset that used the chain-A indices unchanged
            // would show in the checks on chain A below. By now each parameter is off its default,
            // at 0.9 when the default is under 0.5 and at 0.1 otherwise, so a reset is visible
            // whatever the default is.
            BaseAmpComponent& head = views[1]->getPanel(model);
            ParameterWrites writes(*processor);
            click(*head.getButton(head.findRow(image)), leftClick);
            // An assertion rather than an expectation, because the loop below indexes the writes
            // by the length of the order list.
            ASSERT_EQ(writes.writes.size(), orders[model].size());
            for (std::size_t i = 0; i < orders[model].size(); ++i)
            {
                // The order lists hold chain-A indices; of() turns each into its chain-B
                // counterpart.
                const int index = of(orders[model][i], 1);
                EXPECT_EQ(writes.writes[i].index, index) << i;
                EXPECT_EQ(writes.writes[i].value, host(index).getDefaultValue()) << i;
            }
            // Unlike a click on a tube or a mode area, the reset writes its values without opening
            // a gesture.
            EXPECT_EQ(writes.gestureStarts, 0);
            // Chain A, chain B's status and its tubes and mode keep their values.
            for (int index = amp1AStatus; index <= amp3ATremoloDepth; ++index)
                EXPECT_NE(host(index).getValue(), host(index).getDefaultValue()) << idOf(index);
            for (Index kept : {amp1AStatus, amp1ATubes, amp2AStatus, amp2ATubes, amp3AStatus, amp3AMode})
                EXPECT_NE(host(of(kept, 1)).getValue(), host(of(kept, 1)).getDefaultValue()) << idOf(of(kept, 1));
            // The knobs show their defaults at the next refresh.
            head.refreshTick(true);
            const std::size_t firstKnob = 0;
            EXPECT_FLOAT_EQ(static_cast<float>(head.getKnob(firstKnob)->getValue()),
                            host(head.getParameterIndex(firstKnob)).getDefaultValue());
        }
}

TEST_F(AmpViews, ThePowerSwitchAndLampFollowTheMouseNotAState)
{
    struct Case
    {
        int model;
        const char* image;
        bool inverted;
    };
    const Case cases[] = {{0, "buttonAmp1Power.png", true},  {0, "indicatorAmp1PowerLED.png", true},
                          {1, "buttonAmp2Power.png", true},  {1, "indicatorAmp2Power.png", true},
                          {2, "buttonAmp3Power.png", false}, {2, "indicatorAmp3PowerLED.png", true}};
    for (const Case& c : cases)
    {
        BaseAmpComponent& head = views[0]->getPanel(c.model);
        FilmStripToggleButton& button = *head.getButton(head.findRow(c.image));
        // An inverted control uses frame 0 for true and frame 1 for false. In this table the third
        // head's switch alone has them the other way round, while its lamp is inverted like the
        // rest.
        EXPECT_EQ(button.getFrame(true), c.inverted ? 0 : 1) << c.image;
        EXPECT_EQ(button.getFrame(false), c.inverted ? 1 : 0) << c.image;
        // After a full click the toggle state must still be off: the control acts like a push
        // button and keeps nothing that a later refresh would have to undo.
        click(button, leftClick);
        EXPECT_FALSE(button.getToggleState()) << c.image;
        EXPECT_EQ(button.getMidiLearnTarget().targetIndex, -1) << c.image;
    }
    // The third head's lamp is decoration to accessibility.
    BaseAmpComponent& third = views[0]->getPanel(2);
    EXPECT_FALSE(third.getControl(third.findRow("indicatorAmp3PowerLED.png"))->isAccessible());
    EXPECT_TRUE(third.getControl(third.findRow("buttonAmp3Power.png"))->isAccessible());
}

TEST_F(AmpViews, TheThirdHeadsModeAreasSwitchTheChannelAndItsOverlay)
{
    for (int chain = 0; chain < 2; ++chain)
    {
        Amp3Component& third = dynamic_cast<Amp3Component&>(views[chain]->getPanel(2));
        juce::Component& hi = *third.getControl(third.findRow("indicatorAmp3Hi.png"));
        juce::Component& lo = *third.getControl(third.findRow("indicatorAmp3Lo.png"));
        const int mode = of(amp3AMode, chain);
        for (float value : {0.0f, 0.49f, 0.5f, 1.0f})
        {
            setHost(mode, value);
            third.refreshTick(true);
            EXPECT_EQ(hi.isVisible(), value >= 0.5f) << value;
            EXPECT_EQ(lo.isVisible(), value < 0.5f) << value;
        }
        // Whole-panel art that leaves the clicks to the controls.
        EXPECT_EQ(hi.getBounds(), third.getLocalBounds());
        // Both start as true, so the check passes only if the call really writes false.
        bool takesClicks = true, childrenTakeClicks = true;
        hi.getInterceptsMouseClicks(takesClicks, childrenTakeClicks);
        EXPECT_FALSE(takesClicks);

        // The loop above left the mode at 1.0, so Low Mode is clicked first. Each click then
        // changes the mode, and the overlay has to swap both times.
        for (auto [area, written] : {std::pair{"Low Mode", 0.0f}, std::pair{"Hi Mode", 1.0f}})
        {
            auto& button = dynamic_cast<juce::Button&>(*third.getControl(third.findRow(area)));
            EXPECT_EQ(button.getTitle(), area);
            // The expected square is centred on the button's own centre, so this fixes the 40 by
            // 40 size and says nothing about the position.
            EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(40, 40).withCentre(button.getBounds().getCentre()));
            ParameterWrites writes(*processor);
            click(button, leftClick);
            ASSERT_EQ(writes.writes.size(), 1u) << area;
            EXPECT_EQ(writes.writes[0].index, mode);
            EXPECT_EQ(writes.writes[0].value, written);
            EXPECT_EQ(writes.gestureStarts, 1);
            // At once, before any refresh.
            EXPECT_EQ(hi.isVisible(), written >= 0.5f) << area;
            EXPECT_EQ(lo.isVisible(), written < 0.5f) << area;
        }
    }
}

TEST_F(AmpViews, TheModelButtonOpensTheSelectorOverThePageUntilItCloses)
{
    BaseAmpViewComponent& view = shown(1);
    juce::TextButton& button = view.getModelButton();
    // Centred on x 800, the middle of the 1600 wide page: the button runs from 730 to 870 across
    // and from 151 to 179 down. The selector's bounds below cover that area.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(140, 28).withCentre({800, 165}));
    EXPECT_FALSE(view.isModelSelectorOpen());
    click(button, leftClick);
    EXPECT_TRUE(view.isModelSelectorOpen());
    EXPECT_TRUE(view.getModelSelector().isCurrentlyModal());
    EXPECT_EQ(view.getModelSelector().getBounds(), juce::Rectangle<int>(1600, 840).withCentre({800, 530}));
    // Above the panel and the button.
    EXPECT_TRUE(view.getModelSelector().isAlwaysOnTop());
    // Rows count from zero, so row 2 in column 1 is the third model, which the panel and button
    // text below confirm.
    juce::Component& row = *view.getModelSelector().getTable().getCellComponent(1, 2);
    // Just the press is sent, with no release, so the press by itself has to make the choice.
    row.mouseDown(mouseEvent(row, {10.0f, 10.0f}, leftClick, {10.0f, 10.0f}));
    // The selector's closing is finished in the message loop, so it is pumped before the open
    // state is read.
    pumpMessages(30);
    EXPECT_FALSE(view.isModelSelectorOpen());
    view.refreshTick(false);
    EXPECT_TRUE(view.getPanel(2).isVisible());
    EXPECT_EQ(button.getButtonText(), "Amp 3");
    // The selector writes the middle of the chosen third, (2 + 0.5) / 3, and not the edge at
    // 0.6667 where rounding could fall back to model 1.
    EXPECT_FLOAT_EQ(host(ampBModel).getValue(), 0.8333334f);
}

TEST_F(AmpViews, AtHalfWidthEveryControlIsHalfAsBigAndValueLabelsOnlyMove)
{
    for (int model = 0; model < 3; ++model)
        expectHalfWidthHalvesControlsAndMovesLabels(views[0]->getPanel(model));
}

TEST_F(AmpViews, ARefreshThatChangesNothingRepaintsNothing)
{
    // The preamp dimmed and the third head's channel lit, so that every kind of state is set.
    setHost(pedalsRoutingMode, 1.0f);
    setHost(stompsStatus, 1.0f);
    setHost(amp3AMode, 1.0f);
    BaseAmpViewComponent& view = *views[0];
    // Counts the paints of the view it is given, so the test can tell a refresh that left the
    // picture alone from one that redrew it.
    PaintCounter window(view);
    for (int model = 0; model < 3; ++model)
    {
        SCOPED_TRACE(model);
        showModel(view, 0, model);
        // Switching the model paints by itself. That has to finish and the count return to zero
        // before the idle ticks, or they would be blamed for it.
        window.settle();
        window.paints = 0;
        for (int tick = 0; tick < 3; ++tick)
            view.refreshTick(false);
        // JUCE paints later, from the message loop. Without this wait the count would be zero even
        // if a tick had asked for a repaint.
        pumpMessages(100);
        EXPECT_EQ(window.paints, 0);
    }
    // The counter-check: a real change must paint, which shows that the zeros above do not come
    // from a counter that sees nothing. The third head is still the one on show, and its gain
    // jumps to the far end of the range so that the knob has to move.
    setHost(amp3AGain, host(amp3AGain).getValue() < 0.5f ? 1.0f : 0.0f);
    view.refreshTick(false);
    pumpMessages(100);
    EXPECT_GT(window.paints, 0);
}

TEST_F(AmpViews, ScreenshotsOfEveryHeadAtEveryScale)
{
    BaseAmpViewComponent& view = shown(0);
    for (int model = 0; model < 3; ++model)
        for (auto [scale, name] : {std::pair{0.5, "0.5"}, std::pair{0.75, "0.75"}, std::pair{1.0, "1.0"}})
        {
            showModel(view, 0, model);
            // Scale 0.5 gives 800 by 450 and 0.75 gives 1200 by 675. The scale 1.0 comes last, so
            // the selector's screenshot after the loops is taken at full size.
            view.setSize(juce::roundToInt(1600 * scale), juce::roundToInt(900 * scale));
            view.refreshTick(true);
            saveScreenshot(view, "editor-amp" + juce::String(model + 1) + "-view-" + name);
        }
    // The selector over the page.
    view.getModelButton().triggerClick();
    // triggerClick only posts the click, so the selector opens once the message loop has run.
    pumpMessages(30);
    saveScreenshot(view, "editor-amp-view-model-selector");
    // The selector is modal, so it is closed here before the view beneath it is torn down.
    view.getModelSelector().close();
}

} // namespace
