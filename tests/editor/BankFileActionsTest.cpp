/*
 * Runs the preset menu's commands against real bank files and compares the dialogs, the banks in
 * memory and the files on disk. A test writes its bank files first, then opens a session, which
 * loads them, picks a preset, chooses a command and answers the dialog or prompt it raises. Each
 * session has its own processor, menu and banks, and all of them share one folder, so a further
 * session can stand for a restart or for another instance. A file changed after a session has
 * opened does not alter the banks it lists, and several tests rely on that to make memory and disk
 * disagree.
 */
#include "tests/editor/PresetTestSupport.h"

#include "processor/HostParameter.h"
#include "tests/support/FileBytes.h"

using namespace Pyrane;
using namespace HostParameter;
namespace fs = std::filesystem;

namespace
{

// The whole error text for a bank file that could not be written or removed. The folder's path is
// read at run time because it depends on where the tests run. The argument completes the first
// line, such as "saving the preset".
std::string folderMessage(const char* what)
{
    std::string text = "Error while ";
    text += what;
    text += ".\nPlease check your user permissions for the bank folder:\n\n";
    text += banksFolder().getPath().toStdString();
    return text;
}

// Joins the three parts and adds no quotation marks of its own; they have to be in the texts
// around the name.
std::string quoted(const char* before, const std::string& name, const char* after)
{
    std::string text = before;
    text += name;
    text += after;
    return text;
}

// The message repeats the name as it was typed, not as the existing bank spells it: "my bank" is
// refused as 'my bank' although the bank is called "My Bank".
std::string bankTaken(const std::string& name)
{
    return quoted("A Bank named '", name, "' already exists, please remove it and try again or choose another name.");
}

// A folder (not empty, so that it cannot be removed either) where a bank's file should be.
void blockWithFolder(const std::string& fileName)
{
    const fs::path path = banksPath() / fileName;
    // The file has to go first, because create_directories cannot make a folder where a file
    // stands.
    fs::remove(path);
    fs::create_directories(path / "inside");
}

// Sorted, because directory_iterator promises no order and two listings of an unchanged folder
// could otherwise differ. Folders are listed as well, so a folder put in a bank file's place is
// part of the result.
std::vector<std::string> filesInFolder()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(banksPath()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BankFileActionsTest : public PresetTest
{
};

} // namespace

TEST_F(BankFileActionsTest, AnEditedFactoryPresetSavedIntoANewBankComesBackAfterARestart)
{
    {
        // The inner scope ends this session before the file is read and the next session starts,
        // so nothing but the files can carry the presets over.
        PresetSession session;
        session.choose("02 Orsk Talvo Custom Presets", "01 Modern Rhythm");
        session.setKnob(outputLevel, 0.42f);
        session.menu.choose(PresetMenu::newBank);
        EXPECT_EQ(session.dialogs.title(), "Create new Bank");
        EXPECT_EQ(session.dialogs.dialog.fieldName.toStdString(), "BankName");
        EXPECT_EQ(session.dialogs.dialog.initialText.toStdString(), "My Bank");
        session.dialogs.submit("Gig Bank");
        EXPECT_FALSE(session.dialogs.open);
        EXPECT_EQ(session.bankName(), "Gig Bank");
        EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"01 Modern Rhythm"}));
        // The copy is writable although the factory preset it came from sits in a read-only bank;
        // otherwise the new bank could not be edited.
        EXPECT_FALSE(session.program().isReadOnly());
        EXPECT_FALSE(session.bank().isReadOnly());

        session.menu.choose(PresetMenu::newPreset);
        EXPECT_EQ(session.dialogs.title(), "Create preset");
        EXPECT_EQ(session.dialogs.dialog.initialText.toStdString(), "New Preset");
        // Blanks around the name are dropped.
        session.dialogs.submit("  My Tone  ");
        EXPECT_EQ(session.programName(), "My Tone");
        session.setKnob(outputLevel, 0.55f);
        ASSERT_TRUE(session.program().isModified());
        session.menu.choose(PresetMenu::savePreset);
        EXPECT_TRUE(session.dialogs.errors.empty());
        EXPECT_FALSE(session.program().isModified());
        // Save and Revert have nothing left to do.
        const juce::PopupMenu menu = session.menu.buildMenu();
        // The iterator is told to walk submenus too, so the two commands are found wherever the
        // menu puts them.
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            EXPECT_FALSE(it.getItem().isEnabled && (it.getItem().itemID == PresetMenu::savePreset ||
                                                    it.getItem().itemID == PresetMenu::revertPreset));
    }
    EXPECT_EQ(programsInFile("Gig Bank.bank"), (std::vector<std::string>{"01 Modern Rhythm", "My Tone"}));

    PresetSession restarted;
    restarted.choose("Gig Bank", "My Tone");
    EXPECT_FLOAT_EQ(restarted.knob(outputLevel), 0.55f);
    restarted.choose("Gig Bank", "01 Modern Rhythm");
    EXPECT_FLOAT_EQ(restarted.knob(outputLevel), 0.42f);
    // The factory preset itself is as it was.
    restarted.choose("02 Orsk Talvo Custom Presets", "01 Modern Rhythm");
    // The edited 0.42 went into the new bank alone, so the factory preset must still give some
    // other value.
    EXPECT_NE(restarted.knob(outputLevel), 0.42f);
}

TEST_F(BankFileActionsTest, ANewPresetOfATakenNameAsksBeforeItReplacesIt)
{
    writeUserBank("My Bank", {"A", "B"});
    PresetSession session;
    session.choose("My Bank", "A");
    session.setKnob(outputLevel, 0.31f);
    session.menu.choose(PresetMenu::newPreset);
    // Names are compared without regard to case, so "b" counts as taken by "B", and the prompt
    // shows what was typed.
    session.dialogs.submit("b");
    EXPECT_EQ(session.dialogs.prompt,
              "A Preset named 'b' already exists in the current bank, do you wish to overwrite it?");
    // The count is kept because the title alone could not tell a dialog opened again from one that
    // had stayed open. Answering "No" must raise it by one.
    const int opened = session.dialogs.opened;
    session.dialogs.answerPrompt(0);
    EXPECT_EQ(session.dialogs.opened, opened + 1);
    EXPECT_EQ(session.dialogs.title(), "Create preset");
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"A", "B"}));

    session.dialogs.submit("b");
    session.dialogs.answerPrompt(1);
    // The new preset takes the place of the old one and keeps the spelling that was typed, so
    // {"A", "B"} becomes {"A", "b"} and does not grow.
    EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(session.programName(), "b");
    EXPECT_FLOAT_EQ(session.program().getParameterValue(outputLevel), 0.31f);
    // Its changes moved to the new preset: A is as stored.
    EXPECT_FALSE(session.bank().getProgram(0)->isModified());
    EXPECT_NE(session.bank().getProgram(0)->getParameterValue(outputLevel), 0.31f);
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"A", "b"}));
    // No undo step from the preset that was left may remain, or undoing would apply its change to
    // the new preset.
    EXPECT_EQ(session.processor->getUndoRedoHandler().getNumActions(), 0);
}

TEST_F(BankFileActionsTest, RenamingAPresetRenamesItInFileAndMemory)
{
    writeUserBank("My Bank", {"A", "B", "C"});
    PresetSession session;
    session.choose("My Bank", "A");

    session.menu.choose(PresetMenu::renamePreset);
    EXPECT_EQ(session.dialogs.title(), "Edit preset name");
    EXPECT_EQ(session.dialogs.dialog.initialText.toStdString(), "A");
    // Its own name in other letters closes the dialog and changes nothing.
    session.dialogs.submit("a");
    EXPECT_FALSE(session.dialogs.open);
    EXPECT_EQ(session.programName(), "A");

    session.menu.choose(PresetMenu::renamePreset);
    session.dialogs.submit("Alpha");
    EXPECT_EQ(session.programName(), "Alpha");
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"Alpha", "B", "C"}));

    // Onto a taken name: after "Yes" the other preset goes and this one keeps playing.
    session.menu.choose(PresetMenu::renamePreset);
    session.dialogs.submit("C");
    EXPECT_EQ(session.dialogs.prompt,
              "A Preset named 'C' already exists in the current bank, do you wish to overwrite it?");
    session.dialogs.answerPrompt(1);
    // The renamed preset keeps its own place and the one that had the name disappears: {"Alpha",
    // "B", "C"} becomes {"C", "B"}.
    EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(session.programName(), "C");
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"C", "B"}));
}

TEST_F(BankFileActionsTest, DeletingTheFirstPresetPlaysTheSecondFirst)
{
    writeUserBank("My Bank", {"A", "B", "C"});
    PresetSession session;
    // B gets a level of its own, stored as its defaults, so that the knob check after the deletion
    // proves that B's sound was loaded and not just its name shown.
    Program& b = *session.banks().getBank(session.banks().findBank("My Bank"))->getProgram(1);
    b.setParameterValue(outputLevel, 0.27f);
    b.storeCurrentAsDefaults();
    session.choose("My Bank", "A");
    session.menu.choose(PresetMenu::deletePreset);
    EXPECT_EQ(session.dialogs.title(), "Remove preset");
    EXPECT_EQ(session.dialogs.dialog.message.toStdString(), "Are you sure to delete 'A'?");
    EXPECT_TRUE(session.dialogs.dialog.fieldName.isNullOrEmpty());
    // Reply 0 declines, so nothing may change. The same command is then run again and accepted
    // with 1.
    session.dialogs.reply(0);
    EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"A", "B", "C"}));

    session.menu.choose(PresetMenu::deletePreset);
    session.dialogs.reply(1);
    EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(session.programName(), "B");
    EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.27f);
    EXPECT_EQ(programsInFile("My Bank.bank"), (std::vector<std::string>{"B", "C"}));
}

TEST_F(BankFileActionsTest, RenamingABankMovesItToItsNewFileAndKeepsWhatPlays)
{
    // The file's name is not the bank's: the bank still goes back to it.
    writeUserBank("My Bank", {"A", "B"}, "by hand.bank");
    PresetSession session;
    session.choose("My Bank", "B");
    // This edit is left unsaved across the rename, to show that the preset goes on playing with
    // its changes and its modified mark.
    session.setKnob(outputLevel, 0.61f);
    session.menu.choose(PresetMenu::renameBank);
    EXPECT_EQ(session.dialogs.title(), "Edit bank name");
    EXPECT_EQ(session.dialogs.dialog.initialText.toStdString(), "My Bank");

    // A loaded bank's name, in any letters, is taken.
    session.dialogs.submit("01 orsk talvo presets");
    EXPECT_EQ(session.dialogs.lastError(), bankTaken("01 orsk talvo presets"));
    session.dialogs.dismissError();
    EXPECT_EQ(session.dialogs.title(), "Edit bank name");

    session.dialogs.submit("Renamed");
    EXPECT_FALSE(session.dialogs.open);
    EXPECT_EQ(session.bankName(), "Renamed");
    EXPECT_EQ(session.programName(), "B");
    EXPECT_TRUE(session.program().isModified());
    EXPECT_FLOAT_EQ(session.program().getParameterValue(outputLevel), 0.61f);
    EXPECT_EQ(session.program().getBankName().toStdString(), "Renamed");
    // The old file has to go even though its name never matched the bank's. Left behind, it would
    // load as "My Bank" beside the renamed bank at the next start.
    EXPECT_FALSE(fs::exists(banksPath() / "by hand.bank"));
    EXPECT_EQ(programsInFile("Renamed.bank"), (std::vector<std::string>{"A", "B"}));

    // Saving now goes to the new file.
    session.menu.choose(PresetMenu::savePreset);
    // A new session reads just the files, so finding 0.61 here proves that the save reached the
    // renamed bank's file.
    PresetSession restarted;
    restarted.choose("Renamed", "B");
    EXPECT_FLOAT_EQ(restarted.knob(outputLevel), 0.61f);
    EXPECT_EQ(restarted.banks().findBank("My Bank"), -1);
}

TEST_F(BankFileActionsTest, DeletingABankRemovesItsFileAndPlaysItsNeighbour)
{
    writeUserBank("My Bank", {"A"}, "by hand.bank");
    writeUserBank("Gone Already", {"G"});
    PresetSession session;
    // Removed after the session loaded it: the bank is still listed but has no file. Deleting it
    // must succeed without an error, as the file is already gone.
    fs::remove(banksPath() / "Gone Already.bank");
    for (const char* bank : {"My Bank", "Gone Already"})
    {
        SCOPED_TRACE(bank);
        // Looked up before the deletion, since findBank gives -1 afterwards and the neighbour's
        // place is worked out from this index.
        const int index = session.banks().findBank(bank);
        session.choose(bank, bank[0] == 'M' ? "A" : "G");
        session.menu.choose(PresetMenu::deleteBank);
        EXPECT_EQ(session.dialogs.title(), "Remove bank");
        EXPECT_EQ(session.dialogs.dialog.message.toStdString(),
                  quoted("Are you sure to delete '", bank, "'?\nCurrent settings will be discarded."));
        EXPECT_EQ(session.dialogs.dialog.firstButton.toStdString(), "Yes");
        session.dialogs.reply(1);
        EXPECT_TRUE(session.dialogs.errors.empty());
        EXPECT_EQ(session.banks().findBank(bank), -1);
        // The bank before it plays (the second when it was the first).
        ASSERT_NE(session.banks().getCurrentBank(), nullptr);
        EXPECT_EQ(session.banks().getCurrentBankIndex(), std::max(index - 1, 0));
        // The neighbour must be loaded and not just selected, so the knob has to agree with the
        // value in its preset.
        EXPECT_FLOAT_EQ(session.knob(outputLevel), session.program().getParameterValue(outputLevel));
    }
    EXPECT_FALSE(fs::exists(banksPath() / "by hand.bank"));
}

TEST_F(BankFileActionsTest, AFailedWriteKeepsTheBanksAndTheFilesAsTheyWere)
{
    enum Command
    {
        save,
        newPreset,
        renamePreset,
        deletePreset,
        saveIntoBank,
        renameBank,
        deleteBank
    };
    struct Case
    {
        Command command;
        const char* blocked; // the file a folder takes the place of
        const char* message;
        const char* reopens; // "" for none
    };
    // Each row names the file to block, the middle part of the expected error and the dialog that
    // returns once the error is dismissed. Saving opens no dialog of its own, so nothing returns
    // after it. Saving into a bank blocks the target's file, not that of the bank in play.
    const Case cases[] = {
        {save, "My Bank.bank", "saving the preset", ""},
        {newPreset, "My Bank.bank", "saving the preset", "Create preset"},
        {renamePreset, "My Bank.bank", "saving the preset", "Edit preset name"},
        {deletePreset, "My Bank.bank", "removing the preset", "Remove preset"},
        {saveIntoBank, "Other.bank", "saving the preset", "Set preset name"},
        {renameBank, "My Bank.bank", "saving the bank", "Edit bank name"},
        {deleteBank, "My Bank.bank", "deleting the bank", "Remove bank"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.command));
        // The case before left a folder where a bank's file belongs, so each case starts from an
        // empty folder.
        fs::remove_all(banksPath());
        writeUserBank("My Bank", {"A", "B"});
        writeUserBank("Other", {"O"});
        // The session has to open before the path is blocked, so that both banks load as usual and
        // the command itself is what fails.
        PresetSession session;
        session.choose("My Bank", "A");
        session.setKnob(outputLevel, 0.71f);
        blockWithFolder(c.blocked);
        // Taken after the blocking, so it already counts the folder and any difference later comes
        // from the command.
        const auto before = filesInFolder();

        switch (c.command)
        {
        case save:
            session.menu.choose(PresetMenu::savePreset);
            break;
        case newPreset:
            session.menu.choose(PresetMenu::newPreset);
            session.dialogs.submit("Fresh");
            break;
        case renamePreset:
            session.menu.choose(PresetMenu::renamePreset);
            session.dialogs.submit("Fresh");
            break;
        case deletePreset:
            session.menu.choose(PresetMenu::deletePreset);
            session.dialogs.reply(1);
            break;
        case saveIntoBank:
            // The target is passed as a bank index, so this dialog is opened through the actions
            // instead of by a fixed menu command.
            session.menu.getActions().openSaveIntoBankDialog(session.banks().findBank("Other"));
            session.dialogs.submit("Fresh");
            break;
        case renameBank:
            session.menu.choose(PresetMenu::renameBank);
            session.dialogs.submit("Fresh");
            break;
        case deleteBank:
            session.menu.choose(PresetMenu::deleteBank);
            session.dialogs.reply(1);
            break;
        }
        EXPECT_EQ(session.dialogs.lastError(), folderMessage(c.message));
        // For the bank rename this also means that no "Fresh.bank" may remain, although that path
        // was free and just the old file was blocked.
        EXPECT_EQ(filesInFolder(), before);
        EXPECT_EQ(session.bankName(), "My Bank");
        EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(programsOf(*session.banks().getBank(session.banks().findBank("Other"))),
                  std::vector<std::string>{"O"});
        EXPECT_EQ(session.programName(), "A");
        EXPECT_TRUE(session.program().isModified());
        // The unsaved edit must survive the failure, so the user can try again without losing it.
        EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.71f);
        session.dialogs.dismissError();
        EXPECT_EQ(session.dialogs.title(), c.reopens);
    }
}

TEST_F(BankFileActionsTest, ANewBankThatCannotBeWrittenLeavesAnUnsavedPresetWhereItWas)
{
    writeUserBank("My Bank", {"A"});
    PresetSession session;
    session.choose("My Bank", "A");
    // Adds a preset to the current bank in memory without writing it: the bank then lists {"A",
    // "Session Tone"} while its file still holds A alone.
    playUnsavedProgram(session, "Session Tone");
    session.menu.choose(PresetMenu::newBank);
    // Far longer than a file name may be.
    session.dialogs.submit(std::string(1000, 'x'));
    EXPECT_EQ(session.dialogs.lastError(), folderMessage("saving the bank"));
    EXPECT_EQ(session.banks().getNumBanks(), 4);
    // The preset may leave its old bank only after the new file is written. Taken out earlier, it
    // would be lost here, since no file holds it yet.
    EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"A", "Session Tone"}));
    EXPECT_TRUE(session.program().isUnsaved());
    session.dialogs.dismissError();
    EXPECT_EQ(session.dialogs.title(), "Create new Bank");

    // Written, the new bank holds it and the old one lets it go.
    session.dialogs.submit("Kept");
    EXPECT_EQ(session.bankName(), "Kept");
    EXPECT_EQ(session.programName(), "Session Tone");
    EXPECT_FALSE(session.program().isUnsaved());
    // An unsaved preset moves into the new bank, unlike a stored one, which is copied and stays
    // where it was.
    EXPECT_EQ(programsOf(*session.banks().getBank(session.banks().findBank("My Bank"))), std::vector<std::string>{"A"});
    EXPECT_EQ(programsInFile("Kept.bank"), std::vector<std::string>{"Session Tone"});
}

TEST_F(BankFileActionsTest, TwoProcessorsEditingOneBankKeepEachOthersPresets)
{
    writeUserBank("Shared", {"A", "B"});
    // Both sessions load the bank before either writes, so each starts with its own {"A", "B"} in
    // memory and learns nothing of the other's changes.
    PresetSession first, second;
    first.choose("Shared", "A");
    second.choose("Shared", "A");

    first.menu.choose(PresetMenu::newPreset);
    first.dialogs.submit("X");
    EXPECT_EQ(programsInFile("Shared.bank"), (std::vector<std::string>{"A", "B", "X"}));

    // The other instance stored it: refused, and nothing changes.
    const std::string clash =
        "A preset named 'x' has already been stored by another instance, please choose another name.";
    second.menu.choose(PresetMenu::newPreset);
    // The second session lists no X, so the clash can be found only by looking at the file again
    // before storing. It is found without regard to case.
    second.dialogs.submit("x");
    EXPECT_EQ(second.dialogs.lastError(), clash);
    EXPECT_FALSE(second.dialogs.open);
    EXPECT_EQ(programsOf(second.bank()), (std::vector<std::string>{"A", "B"}));

    second.menu.choose(PresetMenu::newPreset);
    second.dialogs.submit("Y");
    // Y is merged into what the file holds now. Writing the second session's own list instead
    // would have dropped X, which it does not know about.
    EXPECT_EQ(programsInFile("Shared.bank"), (std::vector<std::string>{"A", "B", "X", "Y"}));
    second.choose("Shared", "B");
    second.menu.choose(PresetMenu::deletePreset);
    second.dialogs.reply(1);
    // The deletion works the same way: B leaves the file, and X stays although this session does
    // not list it.
    EXPECT_EQ(programsInFile("Shared.bank"), (std::vector<std::string>{"A", "X", "Y"}));

    // The first still lists B, which the file no longer holds: renaming it stores it again.
    first.choose("Shared", "B");
    first.menu.choose(PresetMenu::renamePreset);
    first.dialogs.submit("B2");
    EXPECT_EQ(first.programName(), "B2");
    // B is no longer in the file, so there is no place to rename and B2 goes to the end.
    EXPECT_EQ(programsInFile("Shared.bank"), (std::vector<std::string>{"A", "X", "Y", "B2"}));
    // Renaming onto a name only the file holds is refused as well.
    first.menu.choose(PresetMenu::renamePreset);
    first.dialogs.submit("y");
    EXPECT_EQ(
        first.dialogs.lastError(),
        quoted("A preset named '", "y", "' has already been stored by another instance, please choose another name."));
    EXPECT_EQ(first.programName(), "B2");

    PresetSession third;
    EXPECT_EQ(programsOf(*third.banks().getBank(third.banks().findBank("Shared"))),
              (std::vector<std::string>{"A", "X", "Y", "B2"}));
}

TEST_F(BankFileActionsTest, HostileBankNamesNeverReachAFileTheyShouldNot)
{
    writeUserBank("My Bank", {"A"});
    fs::create_directories(banksPath());
    // This file cannot load as a bank. It is in the folder all the same, so its name counts as
    // taken and its bytes must survive every case below.
    writeBytes(banksPath() / "broken.bank", "{ not a bank");
    const std::string invalid = "Bank name cannot contain '/' or control characters.";
    struct Case
    {
        std::string name;
        std::string error; // empty: accepted
        const char* file;  // the file made when accepted
    };
    // The slash is what could lead out of the folder, so ".." without one is accepted and, with
    // the extension added, becomes the plain file name "...bank". Take care when editing the
    // strings: a hex escape swallows any hex digits that follow it, so each one here is followed
    // by another escape, a space, a full stop or the end of the literal.
    const Case cases[] = {
        {"a/b", invalid, nullptr},
        {"../../escape", invalid, nullptr},
        {"tab\there", invalid, nullptr},
        {"bell\x07", invalid, nullptr},
        {"delete\x7f", invalid, nullptr},
        {"   ", "Bank name cannot be empty.", nullptr},
        {"my bank", bankTaken("my bank"), nullptr},
        // A file that did not load as a bank is someone's all the same.
        {"broken", bankTaken("broken"), nullptr},
        {std::string(1000, 'n'), folderMessage("saving the bank"), nullptr},
        {"..", "", "...bank"},
        {"Caf\xC3\xA9 \xE2\x99\xAB", "", "Caf\xC3\xA9 \xE2\x99\xAB.bank"},
    };
    // The folder above the banks, where a name that climbed out of the banks folder could leave a
    // file.
    const fs::path home = banksPath().parent_path();
    for (const Case& c : cases)
    {
        // The cut keeps the name of a thousand letters from filling the trace.
        SCOPED_TRACE(c.name.substr(0, 20));
        PresetSession session;
        const int banks = session.banks().getNumBanks();
        const auto before = filesInFolder();
        session.menu.choose(PresetMenu::newBank);
        session.dialogs.submit(c.name);
        if (c.error.empty())
        {
            EXPECT_TRUE(session.dialogs.errors.empty());
            EXPECT_EQ(session.banks().getNumBanks(), banks + 1);
            EXPECT_TRUE(fs::is_regular_file(banksPath() / c.file));
            // An accepted bank is deleted again, which leaves the folder as it was for the next
            // case and shows that such a name can also be removed.
            session.menu.choose(PresetMenu::deleteBank);
            session.dialogs.reply(1);
            EXPECT_FALSE(fs::exists(banksPath() / c.file));
        }
        else
        {
            EXPECT_EQ(session.dialogs.lastError(), c.error);
            EXPECT_EQ(session.banks().getNumBanks(), banks);
            EXPECT_EQ(filesInFolder(), before);
            session.dialogs.dismissError();
            EXPECT_EQ(session.dialogs.title(), "Create new Bank");
        }
        EXPECT_EQ(readBytes(banksPath() / "broken.bank"), "{ not a bank");
    }
    // Nothing was written beside the banks folder (the manual's folder is the processor's).
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(home))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"Banks", "Manual"}));
}

TEST_F(BankFileActionsTest, PresetNamesRefuseOnlyControlCharacters)
{
    writeUserBank("My Bank", {"A"});
    struct Case
    {
        std::string name;
        std::string error;
    };
    // A preset's name is kept inside the bank file and does not become a file name, so a slash,
    // ".." or a thousand letters are all accepted here although some of them would fail for a
    // bank.
    const Case cases[] = {
        {"a/b", ""},
        {"..", ""},
        {"Caf\xC3\xA9", ""},
        {std::string(1000, 'p'), ""},
        {"line\nbreak", "Preset name cannot contain control characters."},
        {"esc\x1b", "Preset name cannot contain control characters."},
        {"  ", "Preset name cannot be empty."},
    };
    // The list the bank should hold, growing with each accepted name. It is compared after each
    // case, so a refused name that slipped in would show.
    std::vector<std::string> stored = {"A"};
    {
        PresetSession session;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name.substr(0, 20));
            // An accepted preset becomes the one in play, so each case goes back to A to start
            // from the same place.
            session.choose("My Bank", "A");
            // One session runs all the cases, so an error left by an earlier one would fail the
            // check that an accepted name raises none.
            session.dialogs.errors.clear();
            session.menu.choose(PresetMenu::newPreset);
            session.dialogs.submit(c.name);
            if (c.error.empty())
            {
                EXPECT_TRUE(session.dialogs.errors.empty());
                EXPECT_EQ(session.programName(), c.name);
                stored.push_back(c.name);
            }
            else
            {
                EXPECT_EQ(session.dialogs.lastError(), c.error);
                session.dialogs.dismissError();
                EXPECT_EQ(session.dialogs.title(), "Create preset");
                // The dialog came back after the error, so it is declined here; left open, it
                // would get in the way of the next case.
                session.dialogs.reply(0);
                EXPECT_FALSE(session.dialogs.open);
            }
            EXPECT_EQ(programsOf(session.bank()), stored);
        }
    }
    // Read once the session is gone, so this compares what reached the disk and not what was held
    // in memory.
    EXPECT_EQ(programsInFile("My Bank.bank"), stored);
}

TEST_F(BankFileActionsTest, ReadOnlyFactoryBanksAreNeverWritten)
{
    PresetSession session;
    const fs::path factoryFile = banksPath() / "01 Orsk Talvo Presets.bank";
    // The whole content is kept, so a rewrite that changed even one byte fails, not just a change
    // to the list of presets.
    const std::string bytes = readBytes(factoryFile);
    session.setKnob(outputLevel, 0.12f);
    // A preset restored from a session joins the factory bank writable, but the bank stays
    // read-only.
    for (bool unsaved : {false, true})
    {
        SCOPED_TRACE(unsaved);
        if (unsaved)
            playUnsavedProgram(session, "Session Tone");
        for (const int command : {PresetMenu::savePreset, PresetMenu::renamePreset, PresetMenu::deletePreset,
                                  PresetMenu::newPreset, PresetMenu::renameBank, PresetMenu::deleteBank})
        {
            session.menu.choose(command);
            // The count runs from the start of the session, so zero means that no command in
            // either round has opened a dialog.
            EXPECT_EQ(session.dialogs.opened, 0) << command;
            EXPECT_TRUE(session.dialogs.errors.empty()) << command;
        }
        EXPECT_EQ(readBytes(factoryFile), bytes);
    }
    // Its presets still go into a new bank.
    session.menu.choose(PresetMenu::newBank);
    session.dialogs.submit("Mine");
    // The new bank receives the preset in play, here the unsaved one, and not the factory bank's
    // other presets.
    EXPECT_EQ(programsInFile("Mine.bank"), std::vector<std::string>{"Session Tone"});
    EXPECT_EQ(readBytes(factoryFile), bytes);
}

TEST_F(BankFileActionsTest, SaveIntoBankRecreatesAMissingFileAndPlaysTheNewPreset)
{
    writeUserBank("My Bank", {"A"});
    writeUserBank("Target", {"T1", "A"});
    PresetSession session;
    session.choose("My Bank", "A");
    session.setKnob(outputLevel, 0.44f);
    // The bank stays loaded while its file is gone, so the store further down has to create the
    // file again.
    fs::remove(banksPath() / "Target.bank");
    const int target = session.banks().findBank("Target");
    session.menu.getActions().openSaveIntoBankDialog(target);
    EXPECT_EQ(session.dialogs.title(), "Set preset name");
    EXPECT_EQ(session.dialogs.dialog.initialText.toStdString(), "A");
    session.dialogs.submit("A");
    // With the file missing, the clash with 'A' can come only from the bank in memory.
    EXPECT_EQ(session.dialogs.prompt,
              "A Preset named 'A' already exists in the selected bank, do you wish to overwrite it?");
    session.dialogs.answerPrompt(0);
    EXPECT_EQ(session.dialogs.title(), "Set preset name");
    session.dialogs.submit("Copy of A");
    EXPECT_FALSE(session.dialogs.open);
    EXPECT_EQ(session.bankName(), "Target");
    EXPECT_EQ(session.programName(), "Copy of A");
    EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.44f);
    // T1 and A come back as well: the file is rebuilt from the bank in memory, and writing the new
    // preset alone would have lost them.
    EXPECT_EQ(programsInFile("Target.bank"), (std::vector<std::string>{"T1", "A", "Copy of A"}));
    // The preset it came from is as stored again.
    const Program& left = *session.banks().getBank(session.banks().findBank("My Bank"))->getProgram(0);
    EXPECT_FALSE(left.isModified());
    // The knob change went into the copy, so no undo step for it may be left behind.
    EXPECT_EQ(session.processor->getUndoRedoHandler().getNumActions(), 0);
}

TEST_F(BankFileActionsTest, SavingAnUnsavedPresetPutsItInItsBanksOwnFile)
{
    writeUserBank("My Bank", {"A"}, "by hand.bank");
    PresetSession session;
    session.choose("My Bank", "A");
    playUnsavedProgram(session, "Session Tone");
    session.setKnob(outputLevel, 0.38f);
    session.menu.choose(PresetMenu::savePreset);
    EXPECT_TRUE(session.dialogs.errors.empty());
    EXPECT_FALSE(session.program().isModified());
    EXPECT_FALSE(session.program().isUnsaved());
    // The bank goes back to the file it was loaded from. Building a file name from the bank's name
    // would have left two files for one bank.
    EXPECT_EQ(programsInFile("by hand.bank"), (std::vector<std::string>{"A", "Session Tone"}));
    EXPECT_FALSE(fs::exists(banksPath() / "My Bank.bank"));
    // Stored, it is left without a prompt and stays in its bank.
    session.menu.step(1);
    // The step has just moved off the preset, the moment at which an unsaved one could be asked
    // about or dropped.
    EXPECT_TRUE(session.dialogs.prompt.empty());
    EXPECT_EQ(programsOf(session.bank()), (std::vector<std::string>{"A", "Session Tone"}));
}
