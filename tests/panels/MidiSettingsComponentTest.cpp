#include "panels/MidiSettingsComponent.h"
#include "core/FileStreams.h"
#include "core/JSON.h"
#include "core/JuceStringConversions.h"
#include "processor/PluginProperties.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using Pyrane::MidiBinding;
using PyraneTest::pumpMessages;

namespace
{

class BindingsPopup : public PyraneTest::ProductGuiTest
{
protected:
    void SetUp() override
    {
        editor.centre(popup, MidiSettingsComponent::designWidth, MidiSettingsComponent::designHeight);
        // The chooser answers with the file the test names (none: cancelled), later, as a real one.
        popup.setFileChooserLauncher(
            [this](const MidiSettingsComponent::FileRequest& request, std::function<void(const juce::File&)> done)
            {
                requests.push_back(request);
                // The file is copied into the callback, so the answer is the one set at the time
                // of the request even if the test changes it before the message is delivered.
                juce::MessageManager::callAsync([done, file = answer] { done(file); });
            });
    }

    // Dereferences without a check, so the fixture's processor must have a handler.
    Pyrane::MidiLearnHandler& handler() { return *processor->getMidiLearnHandler(); }

    juce::File inHome(const char* relative) const { return juce::File(home.path().c_str()).getChildFile(relative); }

    // Makes a global binding in the way a user does: a learn is requested, a block with the
    // controller goes through the processor, and the message thread gets time to finish the learn.
    // The closing assertion ends this helper alone, not the test that called it.
    void learnGlobal(int target, int number)
    {
        processor->requestMidiLearn(MidiBinding::Global, target, 0.0f, 1.0f, {}, false, nullptr);
        process([](int) { return 0.0f; }, 64, {juce::MidiMessage::controllerEvent(1, number, 10)});
        pumpMessages(60);
        ASSERT_FALSE(handler().isLearning());
    }

    // The "Error" box the popup shows, or none.
    static juce::AlertWindow* errorBox()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
                if (box->getName() == "Error" && box->isVisible())
                    return box;
        return nullptr;
    }

    // Reads the component's own flag; the one for its children is fetched because the call needs
    // it but is not used.
    static bool takesClicks(juce::Component& component)
    {
        bool self = false, children = false;
        component.getInterceptsMouseClicks(self, children);
        return self;
    }

    // An alert box keeps its title and message in a label for screen readers.
    static std::string messageOf(juce::AlertWindow& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                return label->getText().toStdString();
        return {};
    }

    // Hides the imported click to add a turn of the message loop. Without it the chooser's answer,
    // which is posted, would not have arrived when the test goes on.
    void click(juce::Button& button)
    {
        PyraneTest::click(button, PyraneTest::leftClick);
        pumpMessages(60);
    }

    static std::string read(const juce::File& file) { return file.loadFileAsString().toStdString(); }

    // Declared before the popup and therefore destroyed after it, so the popup does not outlive
    // the editor it was centred in.
    PyraneTest::StandInEditor editor{*processor, 0.75};
    MidiSettingsComponent popup{*processor};
    std::vector<MidiSettingsComponent::FileRequest> requests;
    juce::File answer;
};

TEST_F(BindingsPopup, ItIsNeitherModalNorDimmedAndShowsTheTablesAsTheyAre)
{
    learnGlobal(116, 7);
    EXPECT_EQ(popup.getGlobalTable().getNumRows(), 0); // built before the learn
    popup.setVisible(true);
    EXPECT_FALSE(popup.isCurrentlyModal());
    EXPECT_EQ(popup.getDimmer().getParentComponent(), nullptr);
    // The learned binding appears through setVisible(true), which brings the tables up to date;
    // the row count was still 0 before it.
    EXPECT_EQ(popup.getGlobalTable().getNumRows(), 1);
    EXPECT_EQ(popup.getName(), "MidiSettingsView");
    EXPECT_EQ(popup.getCloseButton().getTitle(), "Close window");
    EXPECT_TRUE(popup.getCloseButton().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(popup.getTooltipWindow().getParentComponent(), &popup);
    click(popup.getCloseButton());
    EXPECT_FALSE(popup.isVisible());
}

TEST_F(BindingsPopup, TheTabsSwitchAsOneAndOutliveHiding)
{
    popup.setVisible(true);
    // Writes visibility as one digit per part, in the order of the list: feature table, global
    // table, import, export, preset table, note. The global tab thus reads "111100" and the preset
    // tab "000011".
    const auto shows = [this]
    {
        std::string text;
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &popup.getFeatureTable(), &popup.getGlobalTable(), &popup.getImportButton(), &popup.getExportButton(),
                 &popup.getPresetTable(), &popup.getNote()})
            text += c->isVisible() ? "1" : "0";
        return text;
    };
    EXPECT_EQ(shows(), "111100");
    EXPECT_TRUE(popup.getGlobalTabButton().getToggleState());
    EXPECT_FALSE(takesClicks(popup.getGlobalTabButton()));
    EXPECT_TRUE(takesClicks(popup.getPresetTabButton()));
    click(popup.getPresetTabButton());
    EXPECT_EQ(shows(), "000011");
    EXPECT_TRUE(popup.getPresetTabButton().getToggleState());
    EXPECT_FALSE(popup.getGlobalTabButton().getToggleState());
    // Clicking the active tab changes nothing: it takes no clicks.
    EXPECT_FALSE(takesClicks(popup.getPresetTabButton()));
    EXPECT_TRUE(takesClicks(popup.getGlobalTabButton()));
    // Hiding and showing again must come back to the preset tab and not to the global one that was
    // active at first.
    popup.setVisible(false);
    popup.setVisible(true);
    EXPECT_EQ(shows(), "000011");
    EXPECT_EQ(popup.getNote().getText(), "* Remember to save the current Preset to persist the MIDI Bindings");
    click(popup.getGlobalTabButton());
    EXPECT_EQ(shows(), "111100");
}

TEST_F(BindingsPopup, ExportThenImportRestoresTheBindingsWithoutRewritingTheGlobalFile)
{
    learnGlobal(116, 7);
    // A second binding of the other sort: it belongs to a feature, so it counts in the export but
    // not among the rows of the global table.
    learnGlobal(MidiBinding::TunerShowHide, 40);
    popup.setVisible(true);
    answer = inHome("Exchange.zvmb");
    click(popup.getExportButton());
    ASSERT_EQ(requests.size(), 1u);
    const juce::File folder(
        PluginProperties::getGlobalMidiBindingsFile().getParentDirectory().getPath().toJuceString());
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].title, "Save Global MIDI Bindings to file...");
    EXPECT_EQ(requests[0].start, folder);
    EXPECT_EQ(requests[0].pattern, "*.zvmb");
    EXPECT_EQ(read(answer), Pyrane::JSON::toString(handler().getBindingsJSON(MidiBinding::Global)).toStdString());

    // Another set, learned and so written to the global file; the import brings the first back.
    handler().removeGlobalBinding(116, Pyrane::MidiLearnEvent{MidiBinding::CC, 7, 0.0f, 0.0f});
    learnGlobal(3, 9);
    const juce::File global(handler().getGlobalBindingsFile().getPath().toJuceString());
    // The global file as the last learn left it, for comparison after the import.
    const std::string written = read(global);
    click(popup.getImportButton());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].save);
    EXPECT_EQ(requests[1].title, "Select a Global MIDI Bindings file to import...");
    EXPECT_EQ(requests[1].start, folder);
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_NE(handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 7), nullptr);
    // The import replaces the set and does not merge into it, so the binding learned after the
    // export is gone.
    EXPECT_EQ(handler().findBinding(MidiBinding::Global, MidiBinding::CC, 3, 9), nullptr);
    // One row although two bindings came back, because the tuner feature is listed in the other
    // table.
    ASSERT_EQ(popup.getGlobalTable().getNumRows(), 1); // shown at once
    EXPECT_EQ(popup.getGlobalTable().getRows()[0].getMessageText(), "CC # 7");
    // The import changed the bindings in memory and left the file with the earlier set.
    EXPECT_EQ(read(global), written);
}

// An empty export writes an empty "CC" array, which imports back (as nothing).
TEST_F(BindingsPopup, NoBindingsExportAndImportBack)
{
    popup.setVisible(true);
    answer = inHome("Empty.zvmb");
    click(popup.getExportButton());
    EXPECT_EQ(read(answer), "{ \"CC\" : [  ] }");
    // Gives the empty import something to clear; otherwise an import that did nothing would pass
    // as well.
    learnGlobal(116, 7);
    click(popup.getImportButton());
    EXPECT_EQ(errorBox(), nullptr);
    EXPECT_FALSE(handler().hasCCBinding(7));
    EXPECT_EQ(popup.getGlobalTable().getNumRows(), 0);
}

TEST_F(BindingsPopup, FailuresShowTheHandlersMessageAndACancelDoesNothing)
{
    learnGlobal(116, 7);
    popup.setVisible(true);
    // A regular file where the folder should be: the write fails for root as well.
    const juce::File blocker = inHome("blocker");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    const juce::File invalid = inHome("invalid.zvmb");
    // Well-formed JSON with a number where the array of bindings belongs, so the parser accepts it
    // and the check of its content must refuse it.
    ASSERT_TRUE(invalid.replaceWithText("{ \"CC\" : 3 }"));
    struct Case
    {
        bool exporting;
        juce::File file;
        std::string message;
    };
    const Case cases[] = {
        {true, blocker.getChildFile("Out.zvmb"),
         "Error writing file: " + blocker.getChildFile("Out.zvmb").getFullPathName().toStdString() +
             "\nCheck your user permission for the selected folder and the available drive space."},
        {false, inHome("missing.zvmb"),
         "File does not exist: " + inHome("missing.zvmb").getFullPathName().toStdString()},
        {false, invalid, "The selected file doesn't contain valid MIDI bindings data"},
    };
    for (const Case& c : cases)
    {
        answer = c.file;
        click(c.exporting ? popup.getExportButton() : popup.getImportButton());
        juce::AlertWindow* box = errorBox();
        ASSERT_NE(box, nullptr) << c.message;
        // The label joins the box's title and message, which accounts for the "Error. " in front.
        EXPECT_EQ(messageOf(*box), "Error. " + c.message);
        EXPECT_EQ(box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        // Closes the box and lets the message loop run, so that errorBox() cannot pick up this one
        // in the next pass.
        box->exitModalState(0);
        pumpMessages(30);
        // The bindings in memory stay.
        EXPECT_NE(handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 7), nullptr) << c.message;
    }
    // An empty juce::File is the chooser's answer for a cancel.
    answer = juce::File();
    click(popup.getExportButton());
    click(popup.getImportButton());
    EXPECT_EQ(errorBox(), nullptr);
    // Three failing cases and two cancelled ones: each click opened the chooser once.
    EXPECT_EQ(requests.size(), 5u);
}

} // namespace
