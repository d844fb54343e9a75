#include "core/JuceStringConversions.h"
#include "editor/style/PluginResourceLoader.h"
#include "tests/editor/EditorPresetMenus.h"
#include "tests/editor/EditorSession.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

juce::File skinsFolder()
{
    const char* source = std::getenv("PYRANE_SOURCE_DIR");
    const juce::File root = source != nullptr ? juce::File(source) : juce::File::getCurrentWorkingDirectory();
    return root.getChildFile("data/skins");
}

// The scales the editor shows, each with the end of its screenshots' names.
const struct
{
    double scale;
    const char* suffix;
} scales[] = {{0.5, "0.5"}, {0.75, "0.75"}, {1.0, "1.0"}};

// The editor as a person sees it on the screen, at each of its scales (the standalone program's,
// with its tempo controls), for a person to look at. The skin archives of the source tree are used
// when they are there; without them the editor still draws its controls.
TEST(EditorScreenshot, AtEachScaleFromItsWindow)
{
    TempHome home;
    ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(skinsFolder()));
    PyraneTest::EditorSession session(juce::AudioProcessor::wrapperType_Standalone);
    for (const auto& s : scales)
    {
        const juce::String name = juce::String("editor-scale-") + s.suffix;
        SCOPED_TRACE(name);
        ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", s.scale).ok);
        auto& editor = session.openInWindow();
        session.refresh();
        const juce::Image shown = PyraneTest::captureWindow(editor);
        ASSERT_TRUE(shown.isValid());
        EXPECT_EQ(shown.getWidth(), static_cast<int>(1600 * s.scale));
        EXPECT_EQ(shown.getHeight(), static_cast<int>(900 * s.scale));
        PyraneTest::saveScreenshot(shown, name);
        session.close();
    }
    // Every image the editor asks for is in the archives, once they are there.
    if (skinsFolder().getChildFile("Commons.rsc").existsAsFile())
    {
        EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages(), juce::StringArray());
    }
}

// The preset box's menu open with the current bank's programs beside it, at each scale, as the
// screen shows it over the editor.
TEST(EditorScreenshot, ThePresetMenuOpenAtEachScale)
{
    TempHome home;
    ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(skinsFolder()));
    PyraneTest::EditorSession session;
    for (const auto& s : scales)
    {
        const juce::String name = juce::String("preset-menu-scale-") + s.suffix;
        SCOPED_TRACE(name);
        ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", s.scale).ok);
        auto& editor = session.openInWindow();
        PyraneTest::activateWindow(editor);
        session.refresh();
        editor.getToolbar().presetBox.showPopup();
        PyraneTest::pumpMessages(60);
        const Pyrane::ProgramBank& bank = *session.processor->getProgramBankAggregator().getCurrentBank();
        PyraneTest::pressMenuItems({bank.getName().toJuceString().toRawUTF8()});
        ASSERT_EQ(PyraneTest::openMenuWindows().size(), 2u);

        // The editor's own pixels leave out the menus' windows over it; the screen's hold both.
        ASSERT_TRUE(PyraneTest::captureWindow(editor).isValid());
        const juce::Image shown = PyraneTest::captureScreen(editor.getScreenBounds());
        ASSERT_TRUE(shown.isValid());
        EXPECT_EQ(shown.getWidth(), editor.getWidth());
        // Still open when the picture was taken.
        EXPECT_EQ(PyraneTest::openMenuWindows().size(), 2u);
        PyraneTest::saveScreenshot(shown, name);
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE(PyraneTest::waitForMenusToClose());
        session.close();
    }
}

} // namespace
