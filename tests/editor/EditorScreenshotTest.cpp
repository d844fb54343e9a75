#include "core/JuceStringConversions.h"
#include "editor/CabViewComponent.h"
#include "editor/style/PluginResourceLoader.h"
#include "processor/HostParameter.h"
#include "tests/core/ExternalTool.h"
#include "tests/editor/EditorPresetMenus.h"
#include "tests/editor/EditorSession.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

// The page of a cabinet view in the editor's window: chain A's first cabinet built in, its second
// a user response; chain B's first cabinet a response whose file has gone (the warning shows),
// its second a built-in cabinet from the list with its microphone moved.
void prepareCabinetPages(QZVCorvantaOTAudioProcessor& processor, const std::filesystem::path& home)
{
    ExternalTool::run(home, "mkdir irs && sox -D -n -r 48000 -b 16 -c 1 -t wav irs/Room.wav synth 0.004 sine 900 "
                            "fade 0 0.004 0.003 && cp irs/Room.wav irs/Gone.wav");
    const auto set = [&processor](int index, float value)
    { processor.getHostParameter(index)->setValueNotifyingHost(value); };
    const auto setMeta = [&processor](const char* key, const Pyrane::Variant& value)
    { EXPECT_TRUE(processor.setProgramMetadata(key, value).ok) << key; };
    setMeta("IRPathA2", Pyrane::Variant((home / "irs" / "Room.wav").string().c_str()));
    set(HostParameter::cabA2Model, 1.0f);
    set(HostParameter::cabAMicX, 0.3f);
    set(HostParameter::cabAMicY, 0.65f);
    set(HostParameter::cabsABalance, 0.35f);
    setMeta("AmpCabinetBLocked", Pyrane::Variant(false));
    setMeta("InternalCabinetB2", Pyrane::Variant("Cab 9"));
    setMeta("IRPathB", Pyrane::Variant((home / "irs" / "Gone.wav").string().c_str()));
    set(HostParameter::cabBModel, 1.0f);
    set(HostParameter::cabB2MicW, 1.0f);
    set(HostParameter::cabB2MicX, 0.7f);
    set(HostParameter::mixerMode, 1.0f);
    std::filesystem::remove(home / "irs" / "Gone.wav");
}

// Both cabinet pages as the editor shows them (chain B's in mixer mode), at each scale.
TEST(EditorScreenshot, TheCabinetPagesAtEachScaleFromTheirWindow)
{
    TempHome home;
    ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(skinsFolder()));
    PyraneTest::EditorSession session;
    prepareCabinetPages(*session.processor, home.path());
    for (const auto& [scale, scaleName] : scales)
        for (int view : {QZVCorvantaOTAudioProcessorEditor::cabAView, QZVCorvantaOTAudioProcessorEditor::cabBView})
        {
            const juce::String name = juce::String("editor-cabinet-") +
                                      (view == QZVCorvantaOTAudioProcessorEditor::cabAView ? "A" : "B") + "-scale-" +
                                      scaleName;
            SCOPED_TRACE(name);
            ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", scale).ok);
            auto& editor = session.openInWindow();
            editor.showView(view);
            session.refresh();
            PyraneTest::pumpMessages(50);
            auto* page = dynamic_cast<CabViewComponent*>(editor.getViewComponent(view));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->getChain(), view == QZVCorvantaOTAudioProcessorEditor::cabAView ? 0 : 1);
            EXPECT_EQ(page->getName(), "CabinetView");
            EXPECT_TRUE(page->isShowing());
            EXPECT_EQ(page->getBounds(), editor.getLocalBounds());
            const int chainCabinet = view == QZVCorvantaOTAudioProcessorEditor::cabAView ? 1 : 0;
            EXPECT_TRUE(page->getCabinet(chainCabinet).missingFileWarning.isVisible() ==
                        (view == QZVCorvantaOTAudioProcessorEditor::cabBView));
            const juce::Image shown = PyraneTest::captureWindow(editor);
            ASSERT_TRUE(shown.isValid());
            EXPECT_EQ(shown.getWidth(), static_cast<int>(1600 * scale));
            PyraneTest::saveScreenshot(shown, name);
            session.close();
        }
    if (skinsFolder().getChildFile("Commons.rsc").existsAsFile())
    {
        EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages(), juce::StringArray());
    }
}

// A preset switch or a host that turns a cabinet between built in and external repaints the page
// at the editor's next refresh, or as it shows when it was hidden at the change: the cabinet's
// picture dims.
TEST(EditorScreenshot, ACabinetPageRepaintsWhenItsCabinetChangesMode)
{
    TempHome home;
    ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(skinsFolder()));
    if (!skinsFolder().getChildFile("Commons.rsc").existsAsFile())
        GTEST_SKIP() << "the pictures are in the skin archives";
    PyraneTest::EditorSession session;
    ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", 1.0).ok);
    auto& editor = session.openInWindow();
    editor.showView(QZVCorvantaOTAudioProcessorEditor::cabAView);
    session.refresh();
    // On each cabinet's speaker, away from the microphone.
    const juce::Point<int> pictures[] = {{560, 600}, {1040, 600}};
    const auto shown = [&](juce::Point<int> p) { return PyraneTest::captureWindow(editor).getPixelAt(p.x, p.y); };
    const juce::Colour builtIn[] = {shown(pictures[0]), shown(pictures[1])};
    const struct
    {
        int parameter;
        float value;
        bool hiddenAtTheChange;
        bool dimmed[2];
    } steps[] = {{HostParameter::cabAModel, 1.0f, false, {true, false}},
                 {HostParameter::cabA2Model, 1.0f, true, {true, true}},
                 {HostParameter::cabAModel, 0.0f, false, {false, true}},
                 {HostParameter::cabA2Model, 0.0f, true, {false, false}}};
    for (const auto& step : steps)
    {
        if (step.hiddenAtTheChange)
        {
            editor.showView(QZVCorvantaOTAudioProcessorEditor::ampAView);
            session.refresh();
        }
        session.processor->getHostParameter(step.parameter)->setValueNotifyingHost(step.value);
        session.refresh();
        // A page that appears is current before the next tick.
        editor.showView(QZVCorvantaOTAudioProcessorEditor::cabAView);
        for (int k = 0; k < 2; ++k)
        {
            const juce::Colour now = shown(pictures[k]);
            const bool same = now == builtIn[k];
            EXPECT_EQ(same, !step.dimmed[k])
                << "cabinet " << k + 1 << " after " << step.parameter << " = " << step.value << ": " << now.toString()
                << " against " << builtIn[k].toString();
        }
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
