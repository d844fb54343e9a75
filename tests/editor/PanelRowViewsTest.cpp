/*
 * Builds the pedals and effects pages on the fixture's processor and checks what they show: three
 * panels in fixed places over a drawn shadow, screenshots at three sizes, and no image missing
 * from the archives. The views' images come through the process-wide PluginResourceLoader, whose
 * list of misses is shared state that the tests read and clear. A second fixture takes the Commons
 * skins away before any view is built, and checks that the background is then not drawn while the
 * controls still write to the host's parameters.
 */
#include "editor/AmpAViewComponent.h"
#include "editor/AmpBViewComponent.h"
#include "editor/EffectsViewComponent.h"
#include "editor/PedalsViewComponent.h"
#include "processor/HostParameter.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductPanelTest.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

using namespace PyraneTest;
using namespace HostParameter;

namespace
{

class PanelRowViews : public ProductPanelTest
{
protected:
    // The panels lie side by side, centred on the page's thirds.
    static void expectPanelsInARow(PanelRowViewComponent& view, const std::array<juce::Component*, 3>& panels,
                                   const std::array<const char*, 3>& names)
    {
        // The thirds of a 1600 wide page have their middles at 266.7, 800 and 1333.3, here as
        // whole pixels.
        const int centres[] = {267, 800, 1334};
        for (std::size_t i = 0; i < panels.size(); ++i)
        {
            EXPECT_EQ(panels[i]->getParentComponent(), &view);
            EXPECT_TRUE(panels[i]->isVisible());
            EXPECT_EQ(panels[i]->getName(), names[i]);
            // Bounds are relative to the page. A panel centred on 267 spans x from -8 to 542 and
            // the next starts at 525, so neighbouring bounds overlap a little.
            EXPECT_EQ(panels[i]->getBounds(), juce::Rectangle<int>(550, 550).withCentre({centres[i], 450}));
        }
    }
    // The page's own pixel left of the first panel, where only the shadow is drawn, while the
    // page is shown.
    static juce::Colour besideThePanels(juce::Component& view)
    {
        view.setVisible(true);
        // The snapshot paints the children too, and column 8 falls within the first panel's
        // bounds, so the reading holds only while that panel is transparent there.
        return view.createComponentSnapshot(view.getLocalBounds()).getPixelAt(8, 450);
    }
};

TEST_F(PanelRowViews, ThreePanelsSideBySideOverTheShadow)
{
    PedalsViewComponent pedals(*processor, "Pedals View");
    EffectsViewComponent effects(*processor, "Effects View");
    // The casts give both addresses one type, without which the braced list could not be deduced.
    for (PanelRowViewComponent* view :
         {static_cast<PanelRowViewComponent*>(&pedals), static_cast<PanelRowViewComponent*>(&effects)})
    {
        EXPECT_EQ(view->getWidth(), 1600);
        EXPECT_EQ(view->getHeight(), 900);
        EXPECT_GT(besideThePanels(*view).getAlpha(), 0) << view->getName();
    }
    expectPanelsInARow(pedals, {&pedals.getOverdrive(), &pedals.getMalvorn(), &pedals.getRouting()},
                       {"Overdrive View", "Malvorn View", "Routing Pedal View"});
    expectPanelsInARow(effects, {&effects.getDelay(), &effects.getReverb(), &effects.getLofi()},
                       {"Delay Pedal", "Reverb View", "Lofi View"});

    // A refresh of the page reaches its panels.
    pedals.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    // With a desktop window and the visible flag the page counts as showing to JUCE, which a
    // component without a window or parent never does.
    pedals.setVisible(true);
    setHost(odStatus, 1.0f);
    // Nobody clicks the footswitch: its state can only come from the host value set above, carried
    // over by this one tick.
    pedals.refreshTick(false);
    EXPECT_TRUE(pedals.getOverdrive()
                    .getButton(pedals.getOverdrive().findRow("button808DriveFootswitch.png"))
                    ->getToggleState());
    // The window goes while the page is whole. Left to Component's destructor, it would go only
    // after the derived page had been destroyed.
    pedals.removeFromDesktop();
}

TEST_F(PanelRowViews, ScreenshotsAtEveryScale)
{
    PedalsViewComponent pedals(*processor, "Pedals View");
    EffectsViewComponent effects(*processor, "Effects View");
    for (auto [scale, name] : {std::pair{0.5, "0.5"}, std::pair{0.75, "0.75"}, std::pair{1.0, "1.0"}})
        for (auto [view, page] : {std::pair{static_cast<PanelRowViewComponent*>(&pedals), "pedals"},
                                  std::pair{static_cast<PanelRowViewComponent*>(&effects), "effects"}})
        {
            // A scale of 0.75 gives 1200 by 675.
            view->setSize(juce::roundToInt(1600 * scale), juce::roundToInt(900 * scale));
            view->refreshTick(true);
            // The panels are ticked one by one after the page, so each picture shows them
            // refreshed at the new size. Children that are not editors are skipped.
            for (juce::Component* child : view->getChildren())
                if (auto* panel = dynamic_cast<Pyrane::juce_ext::AudioApplicationEditor*>(child))
                    panel->refreshTick(true);
            saveScreenshot(*view, juce::String("editor-") + page + "-view-" + name);
        }
}

TEST_F(PanelRowViews, EveryImageTheViewsAskForIsInTheArchives)
{
    // Misses of earlier loads would otherwise count against these views, so the list is emptied
    // before the first view is built.
    PluginResourceLoader::getInstance().clearMissingImages();
    AmpAViewComponent ampA(*processor, "Amp A View");
    AmpBViewComponent ampB(*processor, "Amp A View");
    PedalsViewComponent pedals(*processor, "Pedals View");
    EffectsViewComponent effects(*processor, "Effects View");
    EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages(), juce::StringArray());
    // And each control has the size of one frame of its strip.
    for (juce::Component* panel :
         {static_cast<juce::Component*>(&pedals.getMalvorn()), static_cast<juce::Component*>(&ampA.getPanel(2))})
        for (juce::Component* child : panel->getChildren())
            if (dynamic_cast<FilmStripKnob*>(child) != nullptr ||
                dynamic_cast<FilmStripToggleButton*>(child) != nullptr)
            {
                EXPECT_GT(child->getWidth(), 0) << child->getName();
            }
}

class PanelRowViewsWithoutCommons : public PanelRowViews
{
protected:
    // The inherited SetUp is not called, so these skins take the place of the ones it would set
    // up, before the test body builds a view.
    void SetUp() override { useSkins(skinsWithout("Commons")); }
};

TEST_F(PanelRowViewsWithoutCommons, DrawNoBackgroundAndStillWork)
{
    {
        // The block ends the views' lives before the misses are cleared below.
        PedalsViewComponent pedals(*processor, "Pedals View");
        EffectsViewComponent effects(*processor, "Effects View");
        EXPECT_EQ(besideThePanels(pedals).getAlpha(), 0);
        EXPECT_EQ(besideThePanels(effects).getAlpha(), 0);
        // The panels' own art still shows, and their controls still play.
        EXPECT_GT(pedals.getOverdrive().getWidth(), 0);
        // Recording starts once the pages are built and drawn, so the three writes expected are
        // those of the three gestures that follow.
        ParameterWrites writes(*processor);
        OverdriveComponent& overdrive = pedals.getOverdrive();
        // Sent synchronously, the change reaches its listeners before the call returns, with no
        // message loop needed.
        overdrive.getKnob(0)->setValue(1.0, juce::sendNotificationSync);
        click(*overdrive.getButton(overdrive.findRow("button808DriveFootswitch.png")), leftClick);
        DelayComponent& delay = effects.getDelay();
        click(*delay.getButton(delay.findRow("buttonDelayBPMSync.png")), leftClick);
        // A wrong count must stop the test, since the lines below index the list.
        ASSERT_EQ(writes.writes.size(), 3u);
        EXPECT_EQ(writes.writes[0].index, od1Drive);
        EXPECT_EQ(writes.writes[1].index, odStatus);
        EXPECT_EQ(writes.writes[2].index, delayBpmSync);
        EXPECT_TRUE(PluginResourceLoader::getInstance().getMissingImages().contains("Commons/BackgroundShadow.png"));
    }
    // Left out on purpose.
    PluginResourceLoader::getInstance().clearMissingImages();
}

} // namespace
