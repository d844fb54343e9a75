/*
 * Drives the editor's preset commands through the preset box, its popup menus and the previous and
 * next buttons, then checks the program that plays, the box's text, the knob values and the bank
 * files on disk. The fixture keeps one session, made by the first openEditor() and dropped by
 * restart(), so a test writes its bank files before opening. Menu choices and clicks take effect
 * in posted messages, so the helpers run the message loop before anything is checked. Fixture
 * tests answer dialogs through a scripted object given to the editor; the last test leaves the
 * editor its own alert windows.
 */
#include "tests/editor/EditorPresetMenus.h"
#include "tests/editor/EditorSession.h"
#include "tests/editor/PresetTestSupport.h"

#include "processor/HostParameter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Pyrane;
using namespace HostParameter;
using PyraneTest::pressMenuItems;
using PyraneTest::pumpMessages;

namespace
{

// Compared as a whole with the prompt the editor passes to its dialogs, so a change of wording
// there has to be made here too.
const std::string discardPrompt = "Current preset is not saved and will be discarded, do you wish to continue?";

// The editor of a plug-in on the private display, its preset commands answered by the test.
class EditorPresetTest : public PresetTest
{
protected:
    // The processor is made on first opening, so that it loads the bank files a test wrote.
    QZVCorvantaOTAudioProcessorEditor& openEditor()
    {
        // A second call without restart() keeps the processor, and with it the banks already
        // loaded.
        if (session == nullptr)
            session = std::make_unique<PyraneTest::EditorSession>();
        auto& editor = session->openInWindow();
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The plain pointer is taken before the move, which leaves scripted null.
        dialogs = scripted.get();
        editor.setPresetDialogs(std::move(scripted));
        PyraneTest::activateWindow(editor);
        return editor;
    }
    QZVCorvantaOTAudioProcessor& processor() { return *session->processor; }
    ProgramBankAggregator& banks() { return processor().getProgramBankAggregator(); }
    ProgramBank& bank() { return *banks().getCurrentBank(); }
    std::string programName() { return bank().getCurrentProgram()->getName().toStdString(); }
    ComboBoxWithClickCallback& presetBox() { return session->editor->getToolbar().presetBox; }
    std::string boxText() { return presetBox().getText().toStdString(); }
    void setKnob(int index, float value)
    {
        // The value is normalised, 0 to 1, as the host sends it. The messages run afterwards
        // deliver what the change posts before a test goes on.
        processor().getHostParameter(index)->setValueNotifyingHost(value);
        pumpMessages(20);
    }
    float knob(int index) { return processor().getHostParameter(index)->getValue(); }
    // Opens the preset box's menu as a click does and presses the items of path in turn.
    void chooseFromMenu(std::initializer_list<const char*> path)
    {
        // The items are looked up in windows already showing, so messages run between opening the
        // box and the first press.
        presetBox().showPopup();
        pumpMessages(40);
        // A failed assertion in pressMenuItems returns from that helper alone. The menu then stays
        // open, the wait below gives up after its 5000 ms, and the test carries on with both
        // failures recorded.
        pressMenuItems(path);
        EXPECT_TRUE(PyraneTest::waitForMenusToClose());
    }
    void click(juce::Button& button)
    {
        // triggerClick() posts the click instead of making it, so the button's handler runs inside
        // the pump that follows.
        button.triggerClick();
        pumpMessages(30);
    }

    // The next opening reads the banks folder as a restarted program does.
    void restart() { session.reset(); }

    // Null until openEditor() and again after restart(). The accessors above dereference it
    // unchecked, so they need an open editor.
    std::unique_ptr<PyraneTest::EditorSession> session;
    // Owned by the editor it was handed to; openEditor() replaces it, so it is read only after
    // that call.
    ScriptedDialogs* dialogs = nullptr;
};

} // namespace

TEST_F(EditorPresetTest, AKnobSavedUnderANewNameIntoANewBankIsThereAfterARestart)
{
    openEditor();
    chooseFromMenu({"02 Orsk Talvo Custom Presets", "01 Modern Rhythm"});
    ASSERT_EQ(programName(), "01 Modern Rhythm");
    // This edit is what has to travel into the new bank: it is made before the save and looked for
    // again after the restart.
    setKnob(outputLevel, 0.37f);

    chooseFromMenu({"Current preset", "Save into Bank", "New Bank..."});
    ASSERT_EQ(dialogs->title(), "Create new Bank");
    dialogs->submit("Gig Bank");
    // The save has already put a copy of the current preset in the new bank. This adds a second
    // program there, which is why the file lists \"01 Modern Rhythm\" before \"Gig Sound\".
    chooseFromMenu({"New Preset"});
    ASSERT_EQ(dialogs->title(), "Create preset");
    dialogs->submit("Gig Sound");
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(bank().getName().toStdString(), "Gig Bank");
    EXPECT_EQ(programName(), "Gig Sound");
    EXPECT_EQ(boxText(), "Gig Sound");
    EXPECT_EQ(programsInFile("Gig Bank.bank"), (std::vector<std::string>{"01 Modern Rhythm", "Gig Sound"}));
    restart();
    openEditor();
    chooseFromMenu({"Gig Bank", "Gig Sound"});
    EXPECT_EQ(programName(), "Gig Sound");
    EXPECT_FLOAT_EQ(knob(outputLevel), 0.37f);
    // The edit was saved under another name, so the preset it started from must still have its own
    // value.
    chooseFromMenu({"02 Orsk Talvo Custom Presets", "01 Modern Rhythm"});
    EXPECT_NE(knob(outputLevel), 0.37f);
}

TEST_F(EditorPresetTest, PreviousAndNextGoRoundTheBankAndTheBoxNamesWhatPlays)
{
    writeUserBank("My Bank", {"A", "B", "C", "D"});
    openEditor();
    chooseFromMenu({"My Bank", "A"});
    ASSERT_EQ(programName(), "A");
    auto& t = session->editor->getToolbar();
    // Indices count from 0 in a bank of four: next from 3 (D) wraps to A, and previous from 0 (A)
    // wraps to D.
    const struct
    {
        int from;
        IconButton* button;
        const char* expected;
    } cases[] = {{0, &t.nextButton, "B"},
                 {2, &t.nextButton, "D"},
                 {3, &t.nextButton, "A"},
                 {0, &t.previousButton, "D"},
                 {3, &t.previousButton, "C"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + (c.button == &t.nextButton ? " next" : " previous"));
        // Sets the starting program for each case, so that none depends on where the one before
        // ended. The refresh then brings the box in line before the click.
        processor().selectProgram(c.from, true);
        session->refresh();
        click(*c.button);
        EXPECT_EQ(programName(), c.expected);
        // At once, not only after the next refresh.
        EXPECT_EQ(boxText(), c.expected);
    }
}

TEST_F(EditorPresetTest, AChoiceFromTheOpenMenuPlaysItAndTheCurrentPresetChosenAgainIsReloaded)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    openEditor();
    chooseFromMenu({"My Bank", "Beta"});
    EXPECT_EQ(bank().getName().toStdString(), "My Bank");
    EXPECT_EQ(programName(), "Beta");
    EXPECT_EQ(boxText(), "Beta");
    const float stored = knob(outputLevel);

    // Picks a value at least 0.4 from the stored one, whatever that is: 0.3 becomes 0.9, and 0.7
    // becomes 0.1. A reload therefore can't be mistaken for the edit.
    setKnob(outputLevel, stored < 0.5f ? 0.9f : 0.1f);
    ASSERT_TRUE(bank().getCurrentProgram()->isModified());
    // JUCE reports no choice of the item already selected; the box does.
    chooseFromMenu({"My Bank", "Beta"});
    EXPECT_FALSE(bank().getCurrentProgram()->isModified());
    EXPECT_FLOAT_EQ(knob(outputLevel), stored);
    EXPECT_EQ(boxText(), "Beta");
}

TEST_F(EditorPresetTest, AChoiceFromTheOpenMenuPlaysThoughARefreshReachedTheBoxBeforeItsReport)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    openEditor();
    // A refresh empties the box to the current name once the list has closed, and whenever the
    // name changes: a choice from the list must still play what was chosen.
    const struct
    {
        const char* refresh;
        bool whileTheListShows;
    } cases[] = {{"the host selected another program while the list showed", true},
                 {"a refresh landed after the list closed on the selected program", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refresh);
        chooseFromMenu({"My Bank", "Beta"});
        const float stored = knob(outputLevel);
        // Chosen again, the program is reloaded (from another one, its edits would be kept).
        if (!c.whileTheListShows)
            setKnob(outputLevel, stored < 0.5f ? 0.9f : 0.1f);
        presetBox().showPopup();
        pumpMessages(40);
        if (c.whileTheListShows)
        {
            // Program 0 is Alpha. The refresh empties the box while its menu still shows, so the
            // later press comes from a list whose items the box no longer holds.
            processor().selectProgram(0, true);
            session->refresh();
            ASSERT_EQ(programName(), "Alpha");
            ASSERT_EQ(presetBox().getNumItems(), 0);
        }
        pressMenuItems({"My Bank"});
        // Pressed directly, as pressMenuItems() would run messages for 40 ms afterwards and
        // deliver the choice before the refresh below could get in ahead of it.
        juce::Component* beta = PyraneTest::findMenuItem("Beta");
        ASSERT_NE(beta, nullptr);
        ASSERT_TRUE(beta->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press));
        if (!c.whileTheListShows)
        {
            // The list's closing is JUCE's next message; the tick lands right after it.
            presetBox().hidePopup();
            session->refresh();
        }
        ASSERT_TRUE(PyraneTest::waitForMenusToClose());
        EXPECT_EQ(programName(), "Beta");
        EXPECT_FALSE(bank().getCurrentProgram()->isModified());
        EXPECT_FLOAT_EQ(knob(outputLevel), stored);
        EXPECT_EQ(boxText(), "Beta");
        // A pending mark left behind would mean the box still counts the choice as unhandled.
        EXPECT_FALSE(presetBox().isUserChangePending());
    }
}

TEST_F(EditorPresetTest, ArrowKeysOnTheBoxNeverReachTheMenusCommands)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    openEditor();
    // The last program listed: the menu's commands come after it.
    chooseFromMenu({"My Bank", "Beta"});
    // An unsaved edit serves as the witness: a key that reloaded Beta would keep the name but lose
    // 0.83.
    setKnob(outputLevel, 0.83f);
    presetBox().showPopup();
    pumpMessages(40);
    // Closes the list with nothing chosen, the state in which leftover items could be stepped
    // through by the arrow keys.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(PyraneTest::waitForMenusToClose());
    session->refresh();
    EXPECT_EQ(presetBox().getNumItems(), 0);
    for (const int key : {juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::rightKey})
    {
        // The virtual call reaches the box's own key handling without depending on which component
        // has the focus.
        static_cast<juce::Component&>(presetBox()).keyPressed(juce::KeyPress(key));
        pumpMessages(40);
        EXPECT_EQ(programName(), "Beta");
        EXPECT_FLOAT_EQ(knob(outputLevel), 0.83f);
        EXPECT_FALSE(dialogs->open);
    }
}

TEST_F(EditorPresetTest, EachCommandOfTheMenuOpensItsDialog)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    writeUserBank("Other Bank", {"Gamma"});
    openEditor();
    chooseFromMenu({"My Bank", "Alpha"});
    const struct
    {
        // Titles are matched whole, so \"New Bank\" and \"New Bank...\" are different items.
        // \"Rename\" and \"Delete\" stand under both the preset and the bank, and the submenu
        // opened just before decides which one is pressed.
        std::vector<const char*> path;
        const char* title;
    } cases[] = {{{"New Preset"}, "Create preset"},
                 {{"New Bank"}, "Create new Bank"},
                 {{"Current preset", "Rename"}, "Edit preset name"},
                 {{"Current preset", "Delete"}, "Remove preset"},
                 {{"Current preset", "Save into Bank", "Other Bank"}, "Set preset name"},
                 {{"Current preset", "Save into Bank", "New Bank..."}, "Create new Bank"},
                 {{"Current bank", "Rename"}, "Edit bank name"},
                 {{"Current bank", "Delete"}, "Remove bank"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        presetBox().showPopup();
        pumpMessages(40);
        // One call per item, because an initializer_list can't be built from the vector.
        for (const char* item : c.path)
            pressMenuItems({item});
        EXPECT_TRUE(PyraneTest::waitForMenusToClose());
        EXPECT_EQ(dialogs->title(), c.title);
        dialogs->reply(0);
        EXPECT_FALSE(dialogs->open);
        // Cancelled: nothing changed, and the box names the preset again.
        EXPECT_EQ(programsOf(bank()), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(boxText(), "Alpha");
    }
}

TEST_F(EditorPresetTest, CopyAndPasteThroughTheMenuCarryTheValues)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    openEditor();
    chooseFromMenu({"My Bank", "Alpha"});
    setKnob(outputLevel, 0.61f);
    chooseFromMenu({"Current preset", "Copy"});
    chooseFromMenu({"My Bank", "Beta"});
    // If Beta already held 0.61, the paste below would prove nothing.
    ASSERT_NE(knob(outputLevel), 0.61f);
    chooseFromMenu({"Current preset", "Paste"});
    EXPECT_EQ(programName(), "Beta");
    EXPECT_FLOAT_EQ(knob(outputLevel), 0.61f);
    // Pasting counts as an edit of Beta: the values arrive, the name stays, and the program is
    // left unsaved.
    EXPECT_TRUE(bank().getCurrentProgram()->isModified());
}

TEST_F(EditorPresetTest, AnUnsavedPresetIsLeftOnlyAfterYes)
{
    writeUserBank("My Bank", {"A", "B", "C"});
    enum Via
    {
        menuChoice,
        next,
        previous
    };
    // The restored program sits after A, B and C, so next wraps to A and previous goes to C.
    // Answer 1 is Yes; 0 stays on the program.
    const struct
    {
        Via via;
        int answer;
        const char* expected;
    } cases[] = {{menuChoice, 1, "B"}, {menuChoice, 0, "Session Tone"}, {next, 1, "A"}, {next, 0, "Session Tone"},
                 {previous, 1, "C"},   {previous, 0, "Session Tone"}};
    for (const auto& c : cases)
    {
        // Tens give the way of leaving and units the answer: 11 is next with Yes, 20 is previous
        // with No.
        SCOPED_TRACE(static_cast<int>(c.via) * 10 + c.answer);
        // A Yes removes the restored program, so each case starts from a new processor that reads
        // the same bank file.
        restart();
        openEditor();
        chooseFromMenu({"My Bank", "A"});
        // A program restored from a session whose bank is gone joins the end of the bank.
        Program restored(*bank().getCurrentProgram());
        restored.setReadOnly(false);
        restored.setName("Session Tone");
        restored.setBankName("A Bank Nobody Has");
        processor().restoreSessionProgram(restored);
        processor().applyCurrentProgram();
        session->refresh();
        ASSERT_EQ(boxText(), "Session Tone");

        auto& t = session->editor->getToolbar();
        if (c.via == menuChoice)
            chooseFromMenu({"My Bank", "B"});
        else
            click(c.via == next ? t.nextButton : t.previousButton);
        EXPECT_EQ(dialogs->prompt, discardPrompt);
        // The switch waits for the answer: until then the unsaved program keeps playing.
        EXPECT_EQ(programName(), "Session Tone");
        dialogs->answerPrompt(c.answer);
        EXPECT_EQ(programName(), c.expected);
        EXPECT_EQ(boxText(), c.expected);
        // After Yes the program is gone from the bank, not merely deselected; after No it is still
        // there.
        EXPECT_EQ(bank().containsProgram("Session Tone"), c.answer != 1);
    }
}

namespace
{

// The editor's alert window of that title that shows, or null.
juce::AlertWindow* shownAlert(juce::Component& editor, const juce::String& title)
{
    // The dialogs are children of the editor, not desktop windows. An alert window's name is its
    // title, and a hidden one doesn't count.
    for (juce::Component* child : editor.getChildren())
        if (auto* window = dynamic_cast<juce::AlertWindow*>(child);
            window != nullptr && window->isVisible() && window->getName() == title)
            return window;
    return nullptr;
}

void press(juce::AlertWindow& window, const char* button)
{
    // The button is found by its text. Its click and the answer arrive in messages, after which
    // the window may be gone, so callers look it up again.
    window.triggerButtonClick(button);
    pumpMessages(60);
}

} // namespace

// The dialogs as a person meets them: alert windows in the editor, in its look, answered by
// their buttons and keys.
TEST_F(PresetTest, TheCommandsAskThroughAlertWindowsInTheEditor)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    // No scripted dialogs are set on this session, so the editor's own ones appear.
    PyraneTest::EditorSession session;
    auto& editor = session.openInWindow();
    PyraneTest::activateWindow(editor);
    auto menu = [&](std::initializer_list<const char*> path)
    {
        editor.getToolbar().presetBox.showPopup();
        pumpMessages(40);
        pressMenuItems(path);
        EXPECT_TRUE(PyraneTest::waitForMenusToClose());
    };
    auto& banks = session.processor->getProgramBankAggregator();
    menu({"My Bank", "Alpha"});

    menu({"New Preset"});
    juce::AlertWindow* dialog = shownAlert(editor, "Create preset");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isCurrentlyModal());
    EXPECT_EQ(&dialog->getLookAndFeel(), &editor.getLookAndFeel());
    ASSERT_NE(dialog->getTextEditor("PresetName"), nullptr);
    EXPECT_EQ(dialog->getTextEditor("PresetName")->getText(), "New Preset");
    // A blank name is refused; dismissing the error opens the dialog again.
    dialog->getTextEditor("PresetName")->setText("   ");
    press(*dialog, "OK");
    juce::AlertWindow* error = shownAlert(editor, "Error");
    ASSERT_NE(error, nullptr);
    press(*error, "OK");
    EXPECT_EQ(shownAlert(editor, "Error"), nullptr);
    dialog = shownAlert(editor, "Create preset");
    ASSERT_NE(dialog, nullptr);
    // Escape cancels.
    static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    pumpMessages(60);
    EXPECT_EQ(shownAlert(editor, "Create preset"), nullptr);
    EXPECT_EQ(programsOf(*banks.getCurrentBank()), (std::vector<std::string>{"Alpha", "Beta"}));

    menu({"New Preset"});
    dialog = shownAlert(editor, "Create preset");
    ASSERT_NE(dialog, nullptr);
    // The spaces around the name are trimmed: both the program and the file get \"Fresh\".
    dialog->getTextEditor("PresetName")->setText("  Fresh  ");
    press(*dialog, "OK");
    EXPECT_EQ(shownAlert(editor, "Create preset"), nullptr);
    EXPECT_EQ(banks.getCurrentBank()->getCurrentProgram()->getName().toStdString(), "Fresh");
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"Alpha", "Beta", "Fresh"}));

    // A taken name asks in a Yes/No prompt; "No" opens the dialog again.
    menu({"New Preset"});
    dialog = shownAlert(editor, "Create preset");
    ASSERT_NE(dialog, nullptr);
    // Differs from the existing \"Beta\" only in case, and still counts as taken.
    dialog->getTextEditor("PresetName")->setText("beta");
    press(*dialog, "OK");
    juce::AlertWindow* prompt = shownAlert(editor, "Warning");
    ASSERT_NE(prompt, nullptr);
    press(*prompt, "No");
    EXPECT_EQ(shownAlert(editor, "Warning"), nullptr);
    ASSERT_NE(shownAlert(editor, "Create preset"), nullptr);

    // Closing the editor with the dialog open leaves no window and runs no answer.
    session.close();
    // Gives an answer still queued from the closed dialog the chance to run, so that the unchanged
    // file below means something.
    pumpMessages(60);
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"Alpha", "Beta", "Fresh"}));
}
