/*
 * Opens the editor in a real window and measures where its pages put their panels, and whether the
 * mixer-mode button and the model selector keep out of each other's way. The fixture chooses the
 * skins and turns mixer mode on; openAt() then sets the scale and opens the window, and each test
 * closes the session before opening it again. Expected places are written for a canvas of 1600 by
 * 900 and multiplied by the scale, then compared with what the components report in the editor's
 * coordinates. Pictures of the window are saved along the way.
 */
#include "editor/AmpAViewComponent.h"
#include "editor/AmpBViewComponent.h"
#include "editor/EffectsViewComponent.h"
#include "editor/PedalsViewComponent.h"
#include "editor/style/PluginResourceLoader.h"
#include "panels/PanelLayouts.h"
#include "processor/HostParameter.h"
#include "tests/editor/EditorSession.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using PyraneTest::EditorSession;
using PyraneTest::pumpMessages;
using View = QZVCorvantaOTAudioProcessorEditor;

namespace
{

// The skins come from the source tree named by PYRANE_SOURCE_DIR or, when that is not set, from
// the working directory, so a run without the variable has to start at the root of the tree.
juce::File skinsFolder()
{
    const char* source = std::getenv("PYRANE_SOURCE_DIR");
    const juce::File root = source != nullptr ? juce::File(source) : juce::File::getCurrentWorkingDirectory();
    return root.getChildFile("data/skins");
}

// The product's editor in a window of the private display, with the skins of the source tree and
// mixer mode on, so that chain B's pages can show too.
class EditorPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test's body, so no page is measured
        // without its skins.
        ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(skinsFolder()));
        session.processor->getHostParameter(HostParameter::mixerMode)->setValueNotifyingHost(1.0f);
    }
    // View is the editor class itself in this file, not its list of pages. The scale must be set
    // before the window opens, and the reference returned holds until session.close().
    View& openAt(double scale)
    {
        EXPECT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", scale).ok);
        View& editor = session.openInWindow();
        session.refresh();
        return editor;
    }
    // A panel a page shows and where the design puts it on the editor's canvas.
    struct Placed
    {
        juce::Component* panel;
        juce::Rectangle<int> design;
    };
    static std::vector<Placed> panelsOf(View& editor, int view)
    {
        juce::Component* page = editor.getViewComponent(view);
        // An amplifier page has a panel for each of its three models, in the same place, and the
        // visible one is measured. If none is visible the empty list fails the caller's count.
        if (auto* amp = dynamic_cast<BaseAmpViewComponent*>(page))
        {
            for (int m = 0; m < 3; ++m)
                if (amp->getPanel(m).isVisible())
                    return {{&amp->getPanel(m), {0, 0, 1600, 900}}};
            return {};
        }
        std::vector<juce::Component*> row;
        if (auto* pedals = dynamic_cast<PedalsViewComponent*>(page))
            row = {&pedals->getOverdrive(), &pedals->getMalvorn(), &pedals->getRouting()};
        if (auto* effects = dynamic_cast<EffectsViewComponent*>(page))
            row = {&effects->getDelay(), &effects->getReverb(), &effects->getLofi()};
        std::vector<Placed> placed;
        // Panels are paired with the design's centres by index, so the order in row must be the
        // order from the layout table. Each is a square of 550 around its centre.
        for (std::size_t i = 0; i < row.size(); ++i)
            placed.push_back({row[i], juce::Rectangle<int>(550, 550).withCentre(
                                          {PanelLayouts::pedalPanelCentresX[i], PanelLayouts::pedalPanelCentreY})});
        return placed;
    }

    // The home must be declared before the session, so that it is there when the processor is
    // made.
    TempHome home;
    EditorSession session{juce::AudioProcessor::wrapperType_Standalone};
};

// Each page shows its panels where the design puts them at every scale, and is saved from the
// window for a person to look at.
TEST_F(EditorPages, EachPageShowsItsPanelsAtEveryScale)
{
    const struct
    {
        int view;
        const char* name;
        std::size_t panels;
    } pages[] = {{View::stompsView, "pedals", 3},
                 {View::ampAView, "amp-a", 1},
                 {View::ampBView, "amp-b", 1},
                 {View::effectsView, "effects", 3}};
    for (double scale : {0.5, 0.75, 1.0})
    {
        View& editor = openAt(scale);
        for (const auto& page : pages)
        {
            SCOPED_TRACE(juce::String(page.name) + " at " + juce::String(scale));
            editor.showView(page.view);
            session.refresh();
            pumpMessages(30);
            ASSERT_EQ(editor.getCurrentView(), page.view);
            juce::Component& shown = *editor.getViewComponent(page.view);
            EXPECT_TRUE(shown.isShowing());
            // The page must cover the editor completely, or the panels' places could be right
            // while the page itself is cut off.
            EXPECT_EQ(shown.getBounds(), editor.getLocalBounds());
            const std::vector<Placed> panels = panelsOf(editor, page.view);
            ASSERT_EQ(panels.size(), page.panels);
            for (const Placed& p : panels)
            {
                SCOPED_TRACE(p.panel->getName());
                EXPECT_TRUE(p.panel->isShowing());
                // Positions are converted through all parents to the editor's coordinates and may
                // differ by one pixel. At 0.75 a panel of 550 should be 412.5 wide, which no whole
                // number of pixels can match.
                const auto inEditor = editor.getLocalArea(p.panel, p.panel->getLocalBounds()).toDouble();
                const auto expected = p.design.toDouble() * scale;
                EXPECT_NEAR(inEditor.getCentreX(), expected.getCentreX(), 1.0);
                EXPECT_NEAR(inEditor.getCentreY(), expected.getCentreY(), 1.0);
                EXPECT_NEAR(inEditor.getWidth(), expected.getWidth(), 1.0);
                EXPECT_NEAR(inEditor.getHeight(), expected.getHeight(), 1.0);
            }
            const juce::Image window = PyraneTest::captureWindow(editor);
            ASSERT_TRUE(window.isValid());
            EXPECT_EQ(window.getWidth(), static_cast<int>(1600 * scale));
            PyraneTest::saveScreenshot(window, juce::String("editor-page-") + page.name + "-" + juce::String(scale));
        }
        // The next scale needs a new window, so this one is closed first; the processor stays and
        // keeps its mixer mode.
        session.close();
    }
    // Checked after all scales, so an image lacking for just one of them is found too.
    EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages(), juce::StringArray());
}

// The mixer-mode button sits where the model selector opens: it gives way while either chain's
// selector is open and comes back once it closes.
TEST_F(EditorPages, TheMixerModeButtonGivesWayWhileAModelSelectorIsOpen)
{
    for (int view : {View::ampAView, View::ampBView})
    {
        SCOPED_TRACE(view);
        View& editor = openAt(1.0);
        editor.showView(view);
        session.refresh();
        // A cast to a reference throws when the page is of another type, which gtest reports as a
        // failure of this test.
        auto& amp = dynamic_cast<BaseAmpViewComponent&>(*editor.getViewComponent(view));
        EXPECT_TRUE(editor.getMixerModeButton().isVisible());
        // triggerClick() posts a message, so the selector opens during the pumping that follows.
        amp.getModelButton().triggerClick();
        pumpMessages(50);
        ASSERT_TRUE(amp.isModelSelectorOpen());
        // The button's visibility is brought up to date by the editor's refresh, so each check of
        // it after a change comes after one.
        session.refresh();
        EXPECT_FALSE(editor.getMixerModeButton().isVisible());
        PyraneTest::saveScreenshot(PyraneTest::captureWindow(editor),
                                   juce::String("editor-page-model-selector-") + (view == View::ampAView ? "a" : "b"));
        // The key is handed straight to the selector, so the test does not depend on keyboard
        // focus; the result says whether the selector used it.
        EXPECT_TRUE(
            amp.getModelSelector().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &amp.getModelSelector()));
        pumpMessages(30);
        EXPECT_FALSE(amp.isModelSelectorOpen());
        session.refresh();
        EXPECT_TRUE(editor.getMixerModeButton().isVisible());
        session.close();
    }
}

} // namespace
