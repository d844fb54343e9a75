/*
 * Checks the preset menu from both ends: the items that buildMenu lists, and what an item's id or
 * action does once chosen. Programs and commands share one range of integer ids, so the first
 * tests pin down how ids are coded and decoded, and later ones compare them with the items of a
 * real menu. Most tests write user banks, start a session on them, choose a program and then
 * inspect the menu, while dialogs are recorded by the session instead of being answered. The last
 * test puts the menu into a combo box.
 */
#include "tests/editor/PresetTestSupport.h"

#include "core/JuceStringConversions.h"
#include "processor/BankLoader.h"
#include "processor/HostParameter.h"

#include <initializer_list>

using namespace Pyrane;
using Kind = PresetMenu::Choice::Kind;

namespace
{

// The item reached through submenus of these names, then the item of the last name.
const juce::PopupMenu::Item* find(const juce::PopupMenu& menu, std::initializer_list<const char*> path)
{
    // The walk goes down one submenu per name. The result points into the menu itself, so the menu
    // must outlive it; an empty path gives null.
    const juce::PopupMenu* level = &menu;
    const juce::PopupMenu::Item* found = nullptr;
    for (const char* name : path)
    {
        // The item found before has no submenu, but a name is still left to look for.
        if (level == nullptr)
            return nullptr;
        found = nullptr;
        // The iterator stays on this level. Headers are skipped because their text could equal an
        // item's, and of several items with the same text the last one wins.
        for (juce::PopupMenu::MenuItemIterator it(*level); it.next();)
            if (!it.getItem().isSectionHeader && it.getItem().text == juce::String(name))
                found = &it.getItem();
        if (found == nullptr)
            return nullptr;
        level = found->subMenu.get();
    }
    return found;
}

// A missing item fails the test and then reads as disabled, so a wrong path cannot pass for a
// disabled command. The path must not be empty, as its first name goes into the message.
bool enabled(const juce::PopupMenu& menu, std::initializer_list<const char*> path)
{
    const juce::PopupMenu::Item* item = find(menu, path);
    EXPECT_NE(item, nullptr) << *path.begin();
    return item != nullptr && item->isEnabled;
}

// Appended, not concatenated: GCC 12 warns falsely on the latter.
std::string joined(const char* text, int number)
{
    std::string out = text;
    out += std::to_string(number);
    return out;
}

// Copies the items of the top level in their order, headers and separators included, so that they
// can be counted and indexed.
std::vector<juce::PopupMenu::Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());
    return items;
}

} // namespace

TEST(PresetMenuIds, ProgramsAndCommandsDecodeToWhatTheyStandFor)
{
    struct Case
    {
        int id;
        Kind kind;
        int bank, program, command;
    };
    // A program's id is 1000 * (bank + 1) + program + 1, both counted from 0: 1021 is bank 0,
    // program 20. A multiple of 1000 such as 3000 therefore names no program, and 999 lies below
    // the first bank. The last program id, 99999, sits right under the first command, 100000.
    const Case cases[] = {
        {1001, Kind::program, 0, 0, 0},
        {1021, Kind::program, 0, 20, 0},
        {2001, Kind::program, 1, 0, 0},
        {99999, Kind::program, 98, 998, 0},
        {100000, Kind::command, -1, -1, PresetMenu::newPreset},
        {100001, Kind::command, -1, -1, PresetMenu::revertPreset},
        {100009, Kind::command, -1, -1, PresetMenu::deleteBank},
        // Neither a program nor a command: the "Save into Bank" items act by themselves.
        {100010, Kind::nothing, -1, -1, 0},
        {1000000, Kind::nothing, -1, -1, 0},
        {1000098, Kind::nothing, -1, -1, 0},
        {2000000, Kind::nothing, -1, -1, 0},
        {1000, Kind::nothing, -1, -1, 0},
        {3000, Kind::nothing, -1, -1, 0},
        {999, Kind::nothing, -1, -1, 0},
        {0, Kind::nothing, -1, -1, 0},
        {-1001, Kind::nothing, -1, -1, 0},
    };
    for (const Case& c : cases)
    {
        const PresetMenu::Choice choice = PresetMenu::decode(c.id);
        EXPECT_EQ(choice.kind, c.kind) << c.id;
        EXPECT_EQ(choice.bank, c.bank) << c.id;
        EXPECT_EQ(choice.program, c.program) << c.id;
        EXPECT_EQ(choice.command, c.command) << c.id;
    }
}

TEST(PresetMenuIds, EveryListedProgramHasItsOwnIdAndTheRestNone)
{
    for (int b = 0; b < PresetMenu::listedBanks; ++b)
        for (int p = 0; p < PresetMenu::listedPrograms; ++p)
        {
            const PresetMenu::Choice choice = PresetMenu::decode(PresetMenu::programId(b, p));
            // Asserted, so that one wrong rule stops at the first bad pair and does not report
            // tens of thousands.
            ASSERT_EQ(choice.kind, Kind::program) << b << " " << p;
            ASSERT_EQ(choice.bank, b);
            ASSERT_EQ(choice.program, p);
        }
    // The hundredth bank's first programs and the thousandth program would take others' ids.
    EXPECT_EQ(PresetMenu::programId(99, 0), 0);
    EXPECT_EQ(PresetMenu::programId(0, 999), 0);
    EXPECT_EQ(PresetMenu::programId(-1, 0), 0);
    EXPECT_EQ(PresetMenu::programId(0, -1), 0);
}

// Adds nothing to PresetTest; it only gives these tests a suite name of their own.
class PresetMenuTest : public PresetTest
{
};

TEST_F(PresetMenuTest, ListsEveryBankWithItsProgramsAndTicksTheCurrentOne)
{
    // User banks are written before the session is made, an order that every test here with such
    // banks keeps.
    writeUserBank("My Bank", {"Alpha", "Beta"});
    PresetSession session;
    const juce::PopupMenu menu = session.menu.buildMenu();
    const auto root = itemsOf(menu);
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(root.front().isSectionHeader);
    EXPECT_EQ(root.front().text, "Load");

    const ProgramBankAggregator& banks = session.banks();
    for (int b = 0; b < banks.getNumBanks(); ++b)
    {
        const ProgramBank& bank = *banks.getBank(b);
        // The temporary string lives until the end of this statement, which is long enough: find
        // compares the name and keeps no pointer to it.
        const juce::PopupMenu::Item* sub = find(menu, {bank.getName().toStdString().c_str()});
        ASSERT_NE(sub, nullptr) << bank.getName().toStdString();
        ASSERT_NE(sub->subMenu, nullptr);
        EXPECT_EQ(sub->isTicked, b == banks.getCurrentBankIndex());
        const auto items = itemsOf(*sub->subMenu);
        // Equal counts mean that a bank's submenu holds nothing but programs, so an item's
        // position is the program's index.
        ASSERT_EQ(static_cast<int>(items.size()), bank.getNumPrograms());
        for (int p = 0; p < bank.getNumPrograms(); ++p)
        {
            // Written out instead of calling programId, so that a change to the numbering shows up
            // here.
            EXPECT_EQ(items[static_cast<std::size_t>(p)].itemID, 1000 * (b + 1) + p + 1);
            EXPECT_EQ(items[static_cast<std::size_t>(p)].text, bank.getProgram(p)->getName().toJuceString());
            // Each bank has a current program of its own, but only the one in the current bank is
            // ticked.
            EXPECT_EQ(items[static_cast<std::size_t>(p)].isTicked,
                      b == banks.getCurrentBankIndex() && p == bank.getCurrentProgramIndex());
        }
    }
    // The final 1 stands for program 0: a new session is on the first program of its current bank.
    EXPECT_EQ(session.menu.getCurrentId(), 1000 * (banks.getCurrentBankIndex() + 1) + 1);

    std::vector<std::string> headers;
    for (const auto& item : root)
        if (item.isSectionHeader)
            headers.push_back(item.text.toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"Load", "Edit", "Create"}));
}

TEST_F(PresetMenuTest, CommandsAreEnabledByTheProgramsAndBanksState)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    writeUserBank("Solo Bank", {"Only"});
    struct Case
    {
        const char* bank;
        const char* program;
        bool modify, copied;
        // Preset: rename, revert, save, delete, paste; bank: rename, delete; new preset.
        bool rename, revert, save, remove, paste, renameBank, deleteBank, newPreset;
    };
    // Revert follows the change alone, while Save also needs a writable bank: the modified factory
    // row has revert true and save false. Paste needs a copied program and a writable bank, so it
    // is off in that row and on for "Beta". Delete also needs a second program in the bank, which
    // "Solo Bank" lacks.
    const Case cases[] = {
        // A factory preset is read-only, and so is its bank.
        {"01 Orsk Talvo Presets", "01 Slot One Showcase", false, false, false, false, false, false, false, false, false,
         false},
        {"01 Orsk Talvo Presets", "01 Slot One Showcase", true, true, false, true, false, false, true, false, false,
         false},
        {"My Bank", "Alpha", false, false, true, false, false, true, false, true, true, true},
        {"My Bank", "Beta", true, true, true, true, true, true, true, true, true, true},
        // One program: it cannot be deleted.
        {"Solo Bank", "Only", true, false, true, true, true, false, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.program);
        PresetSession session;
        // The slot is shared by all sessions in the process, so a program copied in an earlier row
        // would leave Paste enabled in this one.
        CopiedProgramSlot::getInstance().clear();
        session.choose(c.bank, c.program);
        if (c.copied)
            session.menu.choose(PresetMenu::copyPreset);
        // The change comes after choosing and copying, so the program is in its modified state
        // when the menu is built.
        if (c.modify)
            session.setKnob(HostParameter::outputLevel, 0.123f);
        const juce::PopupMenu menu = session.menu.buildMenu();
        EXPECT_EQ(enabled(menu, {"Current preset", "Rename"}), c.rename);
        EXPECT_EQ(enabled(menu, {"Current preset", "Revert"}), c.revert);
        EXPECT_EQ(enabled(menu, {"Current preset", "Save"}), c.save);
        EXPECT_EQ(enabled(menu, {"Current preset", "Delete"}), c.remove);
        EXPECT_EQ(enabled(menu, {"Current preset", "Paste"}), c.paste);
        EXPECT_EQ(enabled(menu, {"Current bank", "Rename"}), c.renameBank);
        EXPECT_EQ(enabled(menu, {"Current bank", "Delete"}), c.deleteBank);
        EXPECT_EQ(enabled(menu, {"New Preset"}), c.newPreset);
        // Always there.
        EXPECT_TRUE(enabled(menu, {"Current preset", "Copy"}));
        EXPECT_TRUE(enabled(menu, {"Current preset", "Save into Bank"}));
        EXPECT_TRUE(enabled(menu, {"New Bank"}));
    }
}

TEST_F(PresetMenuTest, SaveIntoBankListsOnlyOtherWritableBanksThenNewBank)
{
    writeUserBank("My Bank", {"Alpha"});
    writeUserBank("Other Bank", {"Beta"});
    PresetSession session;
    session.choose("My Bank", "Alpha");
    const juce::PopupMenu menu = session.menu.buildMenu();
    const juce::PopupMenu::Item* saveInto = find(menu, {"Current preset", "Save into Bank"});
    ASSERT_NE(saveInto, nullptr);
    std::vector<std::string> texts;
    for (const auto& item : itemsOf(*saveInto->subMenu))
        if (!item.isSeparator)
            texts.push_back(item.text.toStdString());
    // The current bank is left out as the preset is already in it, and the factory bank because it
    // is read-only.
    EXPECT_EQ(texts, (std::vector<std::string>{"Other Bank", "New Bank..."}));

    const juce::PopupMenu::Item* other = find(menu, {"Current preset", "Save into Bank", "Other Bank"});
    ASSERT_NE(other, nullptr);
    // The id carries the bank's index, yet decode takes it for nothing; the work is done by the
    // item's action, called here as the popup would call it.
    EXPECT_EQ(other->itemID, 1000000 + session.banks().findBank("Other Bank"));
    ASSERT_TRUE(other->action != nullptr);
    other->action();
    EXPECT_EQ(session.dialogs.title(), "Set preset name");
    EXPECT_EQ(session.dialogs.dialog.initialText.toStdString(), "Alpha");

    const juce::PopupMenu::Item* newBank = find(menu, {"Current preset", "Save into Bank", "New Bank..."});
    ASSERT_NE(newBank, nullptr);
    EXPECT_EQ(newBank->itemID, 2000000);
    newBank->action();
    EXPECT_EQ(session.dialogs.title(), "Create new Bank");
    // Its id does nothing through the box.
    const int opened = session.dialogs.opened;
    // This is the way a choice in the combo box arrives, by id alone. No dialog may open from it,
    // as the action already opened one.
    session.menu.choose(2000000);
    EXPECT_EQ(session.dialogs.opened, opened);
}

TEST_F(PresetMenuTest, LongBanksBreakIntoColumnsOfTwenty)
{
    struct Case
    {
        int programs;
        std::vector<int> breaksAfter;
    };
    // A break is set only where more programs follow: 20 programs fill one column without a break,
    // 21 break after the 20th, and 41 after the 20th and the 40th.
    const Case cases[] = {{19, {}}, {20, {}}, {21, {20}}, {41, {20, 40}}};
    std::vector<std::string> names;
    for (int i = 0; i < 41; ++i)
        names.push_back(joined("P", i + 1));
    // Each bank takes the first names of one common list, so the banks differ only in length.
    for (const Case& c : cases)
        writeUserBank(joined("Bank ", c.programs), std::vector<std::string>(names.begin(), names.begin() + c.programs));
    PresetSession session;
    const juce::PopupMenu menu = session.menu.buildMenu();
    for (const Case& c : cases)
    {
        const std::string bankName = joined("Bank ", c.programs);
        const juce::PopupMenu::Item* bank = find(menu, {bankName.c_str()});
        ASSERT_NE(bank, nullptr) << bankName;
        std::vector<int> breaks;
        const auto items = itemsOf(*bank->subMenu);
        // The index is turned into a count: a break on item 19 is reported as 20.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].shouldBreakAfter)
                breaks.push_back(static_cast<int>(i) + 1);
        EXPECT_EQ(breaks, c.breaksAfter) << bankName;
    }
}

TEST_F(PresetMenuTest, ListsNoMoreBanksAndProgramsThanTheIdsServe)
{
    PresetSession session;
    ProgramBankAggregator& banks = session.banks();
    const Program prototype = session.processor->getPrototypeProgram();
    ProgramBank big("Big", prototype, *PluginProperties::getInstance());
    for (int i = 1; i <= 1000; ++i)
        big.addProgram(Program::createCopy(String("P") + i, prototype), false);
    // The bank starts out with a program of its own. Without it P1 to P1000 lie at indexes 0 to
    // 999, so the name is always one ahead of the index.
    big.removeProgram(0);
    banks.addBank(big, false);
    // Each extra bank is named after the index it is about to get, so "Extra 99" is the hundredth
    // bank and the first that may not be listed.
    while (banks.getNumBanks() < 120)
        banks.addBank(ProgramBank(String("Extra ") + banks.getNumBanks(), prototype, *PluginProperties::getInstance()),
                      false);

    const juce::PopupMenu menu = session.menu.buildMenu();
    // The banks are the submenus before the first separator.
    int listed = 0;
    // Only items with a submenu count, which leaves out the section header on top. The walk must
    // stop at the first separator, because further down the current preset and the current bank
    // have submenus too.
    for (const auto& item : itemsOf(menu))
    {
        if (item.isSeparator)
            break;
        listed += item.subMenu != nullptr ? 1 : 0;
    }
    EXPECT_EQ(listed, PresetMenu::listedBanks);
    EXPECT_EQ(find(menu, {"Extra 99"}), nullptr);
    const juce::PopupMenu::Item* bigItem = find(menu, {"Big"});
    ASSERT_NE(bigItem, nullptr);
    const auto programs = itemsOf(*bigItem->subMenu);
    EXPECT_EQ(static_cast<int>(programs.size()), PresetMenu::listedPrograms);

    // The last listed program of the last listed bank is chosen by its id.
    session.menu.choose(PresetMenu::programId(banks.findBank("Big"), 998));
    // Index 998 is the last that can have an id, and it holds P999.
    EXPECT_EQ(session.bankName(), "Big");
    EXPECT_EQ(session.programName(), "P999");
    // A current program beyond the listing selects no item.
    session.processor->selectProgram(999, true);
    EXPECT_EQ(session.programName(), "P1000");
    // A combo box takes 0 as no selection, so a program without an id ticks nothing instead of a
    // wrong item.
    EXPECT_EQ(session.menu.getCurrentId(), 0);
}

TEST_F(PresetMenuTest, TheBoxShowsTheCurrentNameOrTheWholeMenu)
{
    writeUserBank("My Bank", {"Alpha", "Beta"});
    PresetSession session;
    session.choose("My Bank", "Beta");
    ComboBoxWithClickCallback box("Presets");
    // With true the box gets only the current program's name as its text and no items.
    session.menu.rebuild(box, true);
    EXPECT_EQ(box.getText(), "Beta");
    EXPECT_EQ(box.getNumItems(), 0);

    session.menu.rebuild(box, false);
    // With false the box holds the whole menu, and the selected id has to agree with the session's
    // current program.
    EXPECT_EQ(box.getSelectedId(), session.menu.getCurrentId());
    // Neither rebuild passes for a choice of the user's that the box has still to report.
    EXPECT_FALSE(box.isUserChangePending());
    EXPECT_EQ(box.getText(), "Beta");
    EXPECT_GT(box.getNumItems(), 10);
    // Rebuilding again gives the same menu, not one appended to the last.
    const int items = box.getNumItems();
    // The box is not emptied by the test in between, so the rebuild has to replace the items
    // itself.
    session.menu.rebuild(box, false);
    EXPECT_EQ(box.getNumItems(), items);
}
