/*
 * Turns the processor's banks into the popup menu of the preset box and turns the id the box
 * reports back into an action. buildMenu numbers the programs with programId, and decode undoes
 * that numbering when choose receives an id. Program choices, Revert, Copy and Paste go to the
 * switcher; the commands that create, save, rename or delete go to the bank file actions. Nothing
 * is cached between calls: each rebuild reads the banks afresh, so names, ticks and enabled items
 * match that moment.
 */
#include "editor/PresetMenu.h"

#include "core/JuceStringConversions.h"
#include "framework/CopiedProgramSlot.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <algorithm>

using namespace Pyrane;

int PresetMenu::programId(int bank, int program)
{
    // Outside the listed range the result is 0, which JUCE reserves for "no item", so it can never
    // tick an entry.
    if (bank < 0 || bank >= listedBanks || program < 0 || program >= listedPrograms)
        return 0;
    // Bank 2, program 4 gives 1000 x 3 + 5 = 3005. The highest id is 99999 (bank 98, program 998),
    // just below the first command.
    return 1000 * (bank + 1) + program + 1;
}

// The inverse of programId: 3005 gives bank 3005 / 1000 - 1 = 2 and program 3005 % 1000 - 1 = 4. A
// multiple of 1000 is refused, as it would give program -1; what fits neither range stays
// "nothing".
PresetMenu::Choice PresetMenu::decode(int id)
{
    Choice choice;
    if (id >= newPreset && id <= deleteBank)
    {
        choice.kind = Choice::Kind::command;
        choice.command = id;
    }
    else if (id > 1000 && id < 1000 * (listedBanks + 1) && id % 1000 != 0)
    {
        choice.kind = Choice::Kind::program;
        choice.bank = id / 1000 - 1;
        choice.program = id % 1000 - 1;
    }
    return choice;
}

// The switcher and the actions are built from the member presetsChanged, because the parameter has
// been moved from by then. This needs presetsChanged to be declared before both of them in the
// class.
PresetMenu::PresetMenu(QZVCorvantaOTAudioProcessor& owner, PresetDialogs& dialogs, std::function<void()> changed)
    : processor(owner), presetsChanged(std::move(changed)), switcher(owner, dialogs, presetsChanged),
      actions(owner, dialogs, presetsChanged)
{
}

int PresetMenu::getCurrentId() const
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* bank = banks.getCurrentBank();
    return bank != nullptr ? programId(banks.getCurrentBankIndex(), bank->getCurrentProgramIndex()) : 0;
}

juce::PopupMenu PresetMenu::buildMenu()
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* bank = banks.getCurrentBank();
    const Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
    const bool bankWritable = bank != nullptr && !bank->isReadOnly();
    // A read-only bank's file is never written, so its programs are neither saved nor renamed
    // nor deleted there.
    const bool programWritable = bankWritable && program != nullptr && !program->isReadOnly();
    const bool modified = program != nullptr && program->isModified();
    const int currentId = getCurrentId();

    juce::PopupMenu menu;
    menu.addSectionHeader("Load");
    for (int b = 0; b < std::min(banks.getNumBanks(), listedBanks); ++b)
    {
        const ProgramBank& listed = *banks.getBank(b);
        const int count = std::min(listed.getNumPrograms(), listedPrograms);
        juce::PopupMenu programs;
        bool holdsCurrent = false;
        for (int p = 0; p < count; ++p)
        {
            const int id = programId(b, p);
            // A current id of 0 matches nothing here, since listed ids start at 1001.
            holdsCurrent = holdsCurrent || id == currentId;
            programs.addItem(id, listed.getProgram(p)->getName().toJuceString(), true, id == currentId);
            // The second condition avoids an empty last column: 40 programs get a single break,
            // after the 20th.
            if ((p + 1) % programsPerColumn == 0 && p + 1 < count)
                programs.addColumnBreak();
        }
        menu.addSubMenu(listed.getName().toJuceString(), programs, true, nullptr, holdsCurrent);
    }

    menu.addSeparator();
    menu.addSectionHeader("Edit");
    juce::PopupMenu preset;
    preset.addItem(renamePreset, "Rename", programWritable);
    // Offered in a read-only bank too, unlike Save.
    preset.addItem(revertPreset, "Revert", modified);
    preset.addItem(savePreset, "Save", programWritable && modified);
    const juce::PopupMenu saveInto = buildSaveIntoBankMenu();
    preset.addSubMenu("Save into Bank", saveInto, saveInto.getNumItems() > 0);
    // A bank keeps at least one program. programWritable is tested first because it implies that
    // bank is not null.
    preset.addItem(deletePreset, "Delete", programWritable && bank->getNumPrograms() > 1);
    preset.addSeparator();
    preset.addItem(copyPreset, "Copy", program != nullptr);
    preset.addItem(pastePreset, "Paste", program != nullptr && CopiedProgramSlot::getInstance().holdsProgram());
    menu.addSubMenu("Current preset", preset);

    juce::PopupMenu currentBank;
    currentBank.addItem(renameBank, "Rename", bankWritable);
    currentBank.addItem(deleteBank, "Delete", bankWritable && banks.getNumBanks() > 1);
    menu.addSubMenu("Current bank", currentBank);

    menu.addSeparator();
    menu.addSectionHeader("Create");
    menu.addItem(newPreset, "New Preset", bankWritable);
    menu.addItem(newBank, "New Bank", program != nullptr);
    return menu;
}

juce::PopupMenu PresetMenu::buildSaveIntoBankMenu()
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* current = banks.getCurrentBank();
    juce::PopupMenu menu;
    for (int b = 0; b < std::min(banks.getNumBanks(), listedBanks); ++b)
    {
        const ProgramBank& bank = *banks.getBank(b);
        // The current bank is recognised by its name, not by its index.
        if (bank.isReadOnly() || (current != nullptr && bank.getName().equals(current->getName())))
            continue;
        juce::PopupMenu::Item item(bank.getName().toJuceString());
        item.itemID = saveIntoBankIds + b;
        // decode knows neither this id nor the one of "New Bank...", so choose does nothing for
        // them but run presetsChanged; the work is done here.
        item.action = [this, b] { actions.openSaveIntoBankDialog(b); };
        menu.addItem(std::move(item));
    }
    menu.addSeparator();
    juce::PopupMenu::Item item("New Bank...");
    item.itemID = newBankInSaveIntoBank;
    item.action = [this] { actions.openNewBankDialog(); };
    menu.addItem(std::move(item));
    return menu;
}

void PresetMenu::rebuild(ComboBoxWithClickCallback& box, bool textOnly)
{
    if (textOnly)
    {
        const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
        const Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
        // Clearing also empties the text, so the name has to be set afterwards.
        box.clear(juce::dontSendNotification);
        box.setTextQuietly(program != nullptr ? program->getName().toJuceString() : juce::String());
        return;
    }
    box.clear(juce::dontSendNotification);
    *box.getRootMenu() = buildMenu();
    // Comes last because the id can only be selected once the new menu holds it.
    box.setSelectedIdQuietly(getCurrentId());
}

PresetSwitcher::CabinetRepaint PresetMenu::choose(int id)
{
    const Choice choice = decode(id);
    PresetSwitcher::CabinetRepaint repaint;
    // Returns early because the switcher runs presetsChanged itself.
    if (choice.kind == Choice::Kind::program)
        return switcher.choose(choice.bank, choice.program);
    switch (choice.command)
    {
    case newPreset:
        actions.openNewPresetDialog();
        break;
    case revertPreset:
        switcher.revertPreset();
        break;
    case renamePreset:
        actions.openRenamePresetDialog();
        break;
    case savePreset:
        actions.savePreset();
        break;
    case deletePreset:
        actions.openDeletePresetDialog();
        break;
    case copyPreset:
        switcher.copyPreset();
        break;
    case pastePreset:
        switcher.pastePreset();
        break;
    case newBank:
        actions.openNewBankDialog();
        break;
    case renameBank:
        actions.openRenameBankDialog();
        break;
    case deleteBank:
        actions.openDeleteBankDialog();
        break;
    default:
        break;
    }
    // Runs as soon as a dialog has been opened, not when it is answered, and puts the program's
    // name back in place of the chosen command.
    presetsChanged();
    return repaint;
}
