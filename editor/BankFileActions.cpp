/*
 * Carries the preset and bank commands from dialog to disk to memory. An opening method checks
 * that the command applies, a dialog collects the answer, and a command method does the work.
 * Files are changed first, usually through a copy read back by readBankFile, and the loaded
 * presets and banks follow only once that has succeeded. Dialogs answer later, so the lambdas
 * carry bank and program names instead of pointers and the commands look them up again. They also
 * capture this, so the object must outlive any open dialog.
 */
#include "editor/BankFileActions.h"

#include "processor/PluginProperties.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

using namespace Pyrane;

namespace
{

// Covers the codes below 0x20, DEL (0x7F) and the range 0x80 to 0x9F. A tab (0x09) or line feed
// (0x0A) is caught, while a space (0x20) passes.
bool holdsControlCharacter(const String& name)
{
    for (int64_t i = 0; i < name.length(); ++i)
    {
        const uint32_t c = name.codePointAt(i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

// Adds no quote marks itself: callers put them at the end of before and the start of after.
String quoted(const char* before, const String& name, const char* after)
{
    return String(before) + name + after;
}

String bankNameTaken(const String& name)
{
    return quoted("A Bank named '", name, "' already exists, please remove it and try again or choose another name.");
}

} // namespace

// The values stand in the order title, message, field name, initial text, first button, second
// button. The two removal dialogs leave the field name empty, which makes them confirmations
// without a text box. The dialogs for new presets and banks ignore name and offer a fixed
// suggestion.
PresetDialogs::Dialog BankFileActions::dialogFor(DialogKind kind, const String& name)
{
    switch (kind)
    {
    case DialogKind::newPreset:
        return {"Create preset", "Enter the new preset name:", "PresetName", "New Preset", "OK", "Cancel"};
    case DialogKind::setPresetName:
        return {"Set preset name", "Enter the preset name:", "PresetName", name, "OK", "Cancel"};
    case DialogKind::renamePreset:
        return {"Edit preset name", "Enter the new preset name:", "PresetName", name, "OK", "Cancel"};
    case DialogKind::removePreset:
        return {"Remove preset", quoted("Are you sure to delete '", name, "'?"), String(), String(), "OK", "Cancel"};
    case DialogKind::newBank:
        return {"Create new Bank", "Enter the new Bank name:", "BankName", "My Bank", "OK", "Cancel"};
    case DialogKind::renameBank:
        return {"Edit bank name", "Enter the new bank name:", "BankName", name, "OK", "Cancel"};
    // Leaves the switch for the return below it, so that the function ends in a return on every
    // path.
    case DialogKind::removeBank:
        break;
    }
    return {"Remove bank", quoted("Are you sure to delete '", name, "'?\nCurrent settings will be discarded."),
            String(),      String(),
            "Yes",         "No"};
}

// Returns the message to show, or an empty string when the name is acceptable. openNameDialog
// trims spaces first, so a name of spaces alone counts as empty here.
String BankFileActions::checkPresetName(const String& name)
{
    if (name.isNullOrEmpty())
        return "Preset name cannot be empty.";
    if (holdsControlCharacter(name))
        return "Preset name cannot contain control characters.";
    return String();
}

String BankFileActions::checkBankName(const String& name)
{
    if (name.isNullOrEmpty())
        return "Bank name cannot be empty.";
    // Two names that differ only there would share one file.
    if (name.contains(static_cast<uint32_t>('/')) || holdsControlCharacter(name))
        return "Bank name cannot contain '/' or control characters.";
    return String();
}

BankFileActions::BankFileActions(QZVCorvantaOTAudioProcessor& owner, PresetDialogs& presetDialogs,
                                 std::function<void()> changed)
    : processor(owner), dialogs(presetDialogs), presetsChanged(std::move(changed)),
      banksFolder(PluginProperties::getInstance()->getBanksFolder())
{
}

// A bank that has no file path yet gets the one derived for it in the banks folder, so the
// commands can treat new and stored banks alike.
File BankFileActions::fileOf(const ProgramBank& bank) const
{
    return bank.getFile().getPath().isNullOrEmpty() ? bank.getFileIn(banksFolder) : bank.getFile();
}

// Returns null for an unknown name as well as for a read-only bank, so callers need one test for
// both. It is called when a command runs, not when its dialog opens, because the bank may have
// changed in between.
ProgramBank* BankFileActions::findWritableBank(const String& name) const
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    ProgramBank* bank = banks.getBank(banks.findBank(name));
    return bank != nullptr && !bank->isReadOnly() ? bank : nullptr;
}

// Works on a copy, so that edits to it can be thrown away if the write fails. Starting from the
// file instead of memory keeps presets that another instance has stored there since this one
// loaded the bank, and keeps unsaved edits to other presets out of the file.
BankFileActions::FileBank BankFileActions::readBankFile(const ProgramBank& bank)
{
    FileBank read{fileOf(bank), bank};
    // What cannot be read as a bank leaves the copy as memory has it, and the command writes
    // that with its change.
    read.bank.readFromFile(read.file);
    // The flag is taken from memory, whatever the read made of it, and the program index is set to
    // a fixed start because the file's choice does not matter to the commands.
    read.bank.setReadOnly(bank.isReadOnly());
    read.bank.setCurrentProgramIndex(0);
    processor.adaptProgramBank(read.bank);
    return read;
}

String BankFileActions::folderError(const char* what) const
{
    return String("Error while ") + what + ".\nPlease check your user permissions for the bank folder:\n\n" +
           banksFolder.getPath();
}

void BankFileActions::showError(const String& message, std::function<void()> reopen)
{
    // A dialog to reopen stays until it is replaced.
    if (!reopen)
        dialogs.closeDialog();
    dialogs.showError(message, std::move(reopen));
}

// --- Dialogs ----------------------------------------------------------------------------------

void BankFileActions::openNameDialog(DialogKind kind, const String& initialText, bool bankName,
                                     std::function<void()> reopen, std::function<void(const String&)> use)
{
    // Any result but 1 cancels. An accepted name goes to use with the dialog still open, so that a
    // later failure can return to it; use therefore has to end by closing or replacing the dialog.
    // A rejected name shows the problem and then calls reopen, which starts again from its own
    // initial text and not from what was typed.
    dialogs.openDialog(
        dialogFor(kind, initialText),
        [this, bankName, reopen = std::move(reopen), use = std::move(use)](int result, const String& text)
        {
            if (result != 1)
            {
                dialogs.closeDialog();
                return;
            }
            // Trimmed before the check, so the name checked is exactly the name stored.
            const String name = text.trim(static_cast<uint32_t>(' '));
            const String problem = bankName ? checkBankName(name) : checkPresetName(name);
            if (!problem.isNullOrEmpty())
                showError(problem, reopen);
            else
                use(name);
        });
}

// As with names, the dialog is still open when confirmed runs, and confirmed must close it.
void BankFileActions::openConfirmation(DialogKind kind, const String& name, std::function<void()> confirmed)
{
    dialogs.openDialog(dialogFor(kind, name),
                       [this, confirmed = std::move(confirmed)](int result, const String&)
                       {
                           if (result != 1)
                               dialogs.closeDialog();
                           else
                               confirmed();
                       });
}

// Looks only at the bank in memory. A name that exists only in the file is caught later by
// storeNewPreset or renamePreset. If the bank has gone, confirm runs at once and the command
// itself finds it missing.
void BankFileActions::confirmOverwrite(const String& name, const String& bankName, bool currentBank,
                                       std::function<void()> confirm, std::function<void()> cancel)
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* bank = banks.getBank(banks.findBank(bankName));
    if (bank == nullptr || !bank->containsProgram(name))
    {
        confirm();
        return;
    }
    const String message = quoted("A Preset named '", name, "' already exists in the ") +
                           (currentBank ? "current" : "selected") + " bank, do you wish to overwrite it?";
    // Exactly one of the two runs, once the prompt is answered. Callers pass their reopen as
    // cancel, so "No" leads back to the name dialog.
    dialogs.askYesNo(message, [confirm = std::move(confirm), cancel = std::move(cancel)](int result)
                     { result == 1 ? confirm() : cancel(); });
}

void BankFileActions::openNewPresetDialog()
{
    const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
    if (bank != nullptr && !bank->isReadOnly() && bank->getCurrentProgram() != nullptr)
        openNewPreset(bank->getName());
}

void BankFileActions::openNewPreset(const String& bankName)
{
    // The lambda calls this method again, so each retry builds a fresh dialog with a fresh reopen.
    // The bank name is copied into it because the reference will not last until the answer.
    auto reopen = [this, bankName] { openNewPreset(bankName); };
    openNameDialog(DialogKind::newPreset, String(), false, reopen,
                   [this, bankName, reopen](const String& name)
                   {
                       // [=, this] copies name, bankName and reopen, since the overwrite prompt
                       // answers after this lambda has returned.
                       confirmOverwrite(
                           name, bankName, true, [=, this] { storeNewPreset(name, bankName, reopen); }, reopen);
                   });
}

// The index names the bank to store into, while the program stored and the name suggested come
// from the current bank. Only the target has to be writable, so a preset from a read-only bank can
// be saved elsewhere.
void BankFileActions::openSaveIntoBankDialog(int bankIndex)
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* bank = banks.getBank(bankIndex);
    const ProgramBank* current = banks.getCurrentBank();
    if (bank != nullptr && !bank->isReadOnly() && current != nullptr && current->getCurrentProgram() != nullptr)
        openSetPresetName(bank->getName(), current->getCurrentProgram()->getName());
}

void BankFileActions::openSetPresetName(const String& bankName, const String& initialName)
{
    auto reopen = [this, bankName, initialName] { openSetPresetName(bankName, initialName); };
    openNameDialog(DialogKind::setPresetName, initialName, false, reopen,
                   [this, bankName, reopen](const String& name)
                   {
                       confirmOverwrite(
                           name, bankName, false, [=, this] { storeNewPreset(name, bankName, reopen); }, reopen);
                   });
}

// Both the program and its bank can be read-only, and either one blocks the command.
void BankFileActions::openRenamePresetDialog()
{
    const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
    const Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
    if (program != nullptr && !program->isReadOnly() && !bank->isReadOnly())
        openRenamePreset(bank->getName(), program->getName());
}

void BankFileActions::openRenamePreset(const String& bankName, const String& programName)
{
    auto reopen = [this, bankName, programName] { openRenamePreset(bankName, programName); };
    openNameDialog(DialogKind::renamePreset, programName, false, reopen,
                   [this, bankName, programName, reopen](const String& name)
                   {
                       // A change of letter case alone is not applied.
                       if (name.equalsIgnoreCase(programName))
                       {
                           dialogs.closeDialog();
                           return;
                       }
                       confirmOverwrite(
                           name, bankName, true, [=, this] { renamePreset(name, bankName, programName); }, reopen);
                   });
}

void BankFileActions::openDeletePresetDialog()
{
    const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
    const Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
    // A bank keeps at least one program; removePreset tests this again, since the count can change
    // while the dialog is open.
    if (program != nullptr && !program->isReadOnly() && !bank->isReadOnly() && bank->getNumPrograms() > 1)
        openDeletePreset(bank->getName(), program->getName());
}

void BankFileActions::openDeletePreset(const String& bankName, const String& programName)
{
    openConfirmation(DialogKind::removePreset, programName,
                     [this, bankName, programName] { removePreset(bankName, programName); });
}

// The current bank may be read-only here: it only supplies the first program of the new bank.
void BankFileActions::openNewBankDialog()
{
    const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
    if (bank != nullptr && bank->getCurrentProgram() != nullptr)
        openNewBank(bank->getName());
}

void BankFileActions::openNewBank(const String& fromBankName)
{
    openNameDialog(
        DialogKind::newBank, String(), true, [this, fromBankName] { openNewBank(fromBankName); },
        [this, fromBankName](const String& name) { createBank(name, fromBankName); });
}

void BankFileActions::openRenameBankDialog()
{
    const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
    if (bank != nullptr && !bank->isReadOnly())
        openRenameBank(bank->getName());
}

void BankFileActions::openRenameBank(const String& bankName)
{
    openNameDialog(
        DialogKind::renameBank, bankName, true, [this, bankName] { openRenameBank(bankName); },
        [this, bankName](const String& name) { renameBank(name, bankName); });
}

// The last bank cannot be deleted, and removeBank repeats the test when the answer comes.
void BankFileActions::openDeleteBankDialog()
{
    const ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* bank = banks.getCurrentBank();
    if (bank != nullptr && !bank->isReadOnly() && banks.getNumBanks() > 1)
        openDeleteBank(bank->getName());
}

void BankFileActions::openDeleteBank(const String& bankName)
{
    openConfirmation(DialogKind::removeBank, bankName, [this, bankName] { removeBank(bankName); });
}

// --- Presets ----------------------------------------------------------------------------------

void BankFileActions::savePreset()
{
    const ProgramBank* bank = processor.getProgramBankAggregator().getCurrentBank();
    Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
    if (program == nullptr || program->isReadOnly() || bank->isReadOnly())
        return;
    // Brings the program's values up to date before they are copied below; edits still pending
    // would otherwise miss the file.
    processor.storePendingParameterValues();
    FileBank target = readBankFile(*bank);
    // The file may lack the program, for instance when it was never saved or another instance
    // removed it. It is then added; otherwise only its values are replaced, and the other programs
    // stay as the file has them.
    const int stored = target.bank.findProgram(program->getName());
    if (stored < 0)
        target.bank.addProgram(*program, false);
    else
        target.bank.getProgram(stored)->copyValuesFrom(*program);
    if (!target.bank.writeToFile(target.file).ok)
    {
        showError(folderError("saving the preset"), {});
        return;
    }
    // Reached only after a successful write, so the values taken as defaults are those on disk.
    program->storeCurrentAsDefaults();
    // It is in its bank's file now, so leaving it no longer discards it.
    program->setUnsaved(false);
    presetsChanged();
}

// Stores a copy of the current program under the new name, in the file first and then in memory,
// and leaves that copy playing. The target can be the current bank or another one.
void BankFileActions::storeNewPreset(const String& name, const String& bankName, std::function<void()> reopen)
{
    ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    ProgramBank* bank = findWritableBank(bankName);
    const ProgramBank* currentBank = banks.getCurrentBank();
    const Program* current = currentBank != nullptr ? currentBank->getCurrentProgram() : nullptr;
    if (bank == nullptr || current == nullptr)
    {
        dialogs.closeDialog();
        return;
    }
    processor.storePendingParameterValues();
    // Tells an overwrite the user was asked about from a clash nobody saw: a name in memory went
    // through confirmOverwrite, while one found only in the file was put there by another instance
    // and is refused.
    const bool inMemory = bank->containsProgram(name);
    FileBank target = readBankFile(*bank);
    if (!inMemory && target.bank.containsProgram(name))
    {
        showError(quoted("A preset named '", name,
                         "' has already been stored by another instance, please choose another name."),
                  {});
        return;
    }
    // Copied before revertCurrentProgram below, which would otherwise discard the very values
    // being stored.
    const Program made = Program::createCopy(name, *current);
    target.bank.addProgram(made, false);
    if (!target.bank.writeToFile(target.file).ok)
    {
        showError(folderError("saving the preset"), std::move(reopen));
        return;
    }
    const bool intoCurrentBank = bank == currentBank;
    // Its changes now live in the new program.
    processor.revertCurrentProgram();
    bank->addProgram(made, true);
    if (!intoCurrentBank)
    {
        // The bank is selected first, because the program index that follows refers to it.
        processor.selectBank(banks.findBank(bankName), false);
        processor.selectProgram(bank->getCurrentProgramIndex(), true);
    }
    // The recorded steps belong to edits made before the new preset took over.
    processor.getUndoRedoHandler().clear();
    presetsChanged();
    dialogs.closeDialog();
}

// Renames the preset in the file and then in memory, replacing a preset that already holds the new
// name if the user agreed to that. Each bank is searched by name again after every removal,
// because a removal shifts the positions behind it.
void BankFileActions::renamePreset(const String& newName, const String& bankName, const String& oldName)
{
    ProgramBank* bank = findWritableBank(bankName);
    const int index = bank != nullptr ? bank->findProgram(oldName) : -1;
    if (index < 0 || bank->getProgram(index)->isReadOnly())
    {
        dialogs.closeDialog();
        return;
    }
    processor.storePendingParameterValues();
    // Only after "Yes" in the overwrite prompt does memory hold the new name already.
    const bool inMemory = bank->containsProgram(newName);
    FileBank target = readBankFile(*bank);
    const int taken = target.bank.findProgram(newName);
    if (taken >= 0 && !inMemory)
    {
        showError(quoted("A preset named '", newName,
                         "' has already been stored by another instance, please choose another name."),
                  {});
        return;
    }
    // taken is -1 when the name is free, so removeProgram has to accept that. The old name is
    // looked up only afterwards: with taken at 2, a preset at position 5 moves to 4.
    target.bank.removeProgram(taken);
    const int stored = target.bank.findProgram(oldName);
    // A stored preset only changes its name, so unsaved edits do not slip into the file. One the
    // file lacks is written with its values from memory.
    if (stored >= 0)
        target.bank.getProgram(stored)->setName(newName);
    else
        target.bank.addProgram(Program::createCopy(newName, *bank->getProgram(index)), false);
    if (!target.bank.writeToFile(target.file).ok)
    {
        showError(folderError("saving the preset"), [this, bankName, oldName] { openRenamePreset(bankName, oldName); });
        return;
    }

    const int replaced = bank->findProgram(newName);
    // Noted before the removal, when the index still points at the preset about to be replaced.
    const bool replacedWasPlaying = replaced >= 0 && bank == processor.getProgramBankAggregator().getCurrentBank() &&
                                    replaced == bank->getCurrentProgramIndex();
    bank->removeProgram(replaced);
    Program& renamed = *bank->getProgram(bank->findProgram(oldName));
    renamed.setName(newName);
    // The preset was missing from the file and has just been written there, so it no longer counts
    // as unsaved.
    if (stored < 0)
        renamed.setUnsaved(false);
    // The preset that was playing has been removed, so the renamed one takes over, at its position
    // after the removal.
    if (replacedWasPlaying)
        processor.selectProgram(bank->findProgram(newName), true);
    presetsChanged();
    dialogs.closeDialog();
}

// Takes the preset out of the file, if it is there, and then out of memory. A failed write returns
// before memory is touched and offers the confirmation again.
void BankFileActions::removePreset(const String& bankName, const String& programName)
{
    ProgramBank* bank = findWritableBank(bankName);
    const int index = bank != nullptr ? bank->findProgram(programName) : -1;
    if (index < 0 || bank->getProgram(index)->isReadOnly() || bank->getNumPrograms() < 2)
    {
        dialogs.closeDialog();
        return;
    }
    FileBank target = readBankFile(*bank);
    const int stored = target.bank.findProgram(programName);
    if (stored >= 0)
    {
        // Moves the file's current program off the one being removed: position 3 gives 2, while
        // position 0 gives 1, the preset that becomes first after the removal.
        target.bank.setCurrentProgramIndex(stored > 0 ? stored - 1 : 1);
        target.bank.removeProgram(stored);
        if (!target.bank.writeToFile(target.file).ok)
        {
            showError(folderError("removing the preset"),
                      [this, bankName, programName] { openDeletePreset(bankName, programName); });
            return;
        }
    }
    // The neighbour plays before the program goes.
    if (bank == processor.getProgramBankAggregator().getCurrentBank() && index == bank->getCurrentProgramIndex())
        processor.selectProgram(index > 0 ? index - 1 : 1, false);
    // Searched again by name because selecting the neighbour may already have discarded an unsaved
    // program, which would make index stale.
    bank->removeProgram(bank->findProgram(programName));
    presetsChanged();
    dialogs.closeDialog();
}

// --- Banks ------------------------------------------------------------------------------------

void BankFileActions::createBank(const String& name, const String& fromBankName)
{
    ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    auto reopen = [this, fromBankName] { openNewBank(fromBankName); };
    // Catches banks loaded in memory; writeToNewFile below covers a file that exists without being
    // loaded here.
    if (banks.containsBank(name))
    {
        showError(bankNameTaken(name), reopen);
        return;
    }
    ProgramBank* from = banks.getBank(banks.findBank(fromBankName));
    const Program* source = from != nullptr ? from->getCurrentProgram() : nullptr;
    if (source == nullptr)
    {
        dialogs.closeDialog();
        return;
    }
    // Must come before the copy, so that the new bank starts with the values as they are now.
    processor.storePendingParameterValues();
    ProgramBank made(name, Program::createCopy(source->getName(), *source), from->getDescriptor());
    const File file = made.getFileIn(banksFolder);
    if (!made.writeToNewFile(file).ok)
    {
        // An existing file after the failure is reported as a taken name, anything else as a
        // problem with the folder.
        showError(file.exists() ? bankNameTaken(name) : folderError("saving the bank"), reopen);
        return;
    }
    // Set only after the write, so the bank refers to a file that exists; fileOf then returns it
    // for later commands.
    made.setFile(file);
    // Only now that the new bank holds it may an unsaved program leave its old bank.
    if (source->isUnsaved())
        from->removeProgram(from->findProgram(source->getName()));
    banks.addBank(made, true);
    processor.getUndoRedoHandler().clear();
    presetsChanged();
    dialogs.closeDialog();
}

// Writes the bank to a new file, deletes the old one, and then rebuilds the bank in memory from
// the file's programs plus what only memory holds. A change of letter case alone closes the dialog
// without effect.
void BankFileActions::renameBank(const String& newName, const String& oldName)
{
    ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    ProgramBank* bank = findWritableBank(oldName);
    if (bank == nullptr || newName.equalsIgnoreCase(oldName))
    {
        dialogs.closeDialog();
        return;
    }
    auto reopen = [this, oldName] { openRenameBank(oldName); };
    if (banks.containsBank(newName))
    {
        showError(bankNameTaken(newName), reopen);
        return;
    }
    processor.storePendingParameterValues();
    FileBank renamed = readBankFile(*bank);
    renamed.bank.setName(newName);
    // Derived after setName, so the path follows the new name, while renamed.file still holds the
    // old path.
    const File file = renamed.bank.getFileIn(banksFolder);
    if (!renamed.bank.writeToNewFile(file).ok)
    {
        showError(file.exists() ? bankNameTaken(newName) : folderError("saving the bank"), reopen);
        return;
    }
    // The old file goes only after the new one is written, so a failure never leaves the bank
    // without a file. If the old one cannot be deleted, the new one is removed again, or the bank
    // would be stored twice.
    if (!renamed.file.remove().ok)
    {
        file.remove();
        showError(folderError("saving the bank"), reopen);
        return;
    }

    // Memory takes the file's programs under the new name, keeping the one playing and what no
    // file holds.
    ProgramBank& result = renamed.bank;
    const Program* current = bank->getCurrentProgram();
    // A program missing from the file is kept if it is playing or unsaved; any other has been
    // removed there and is dropped. For the playing program found in the file, the values in
    // memory win, so the sound does not change.
    for (int i = 0; i < bank->getNumPrograms(); ++i)
    {
        const Program& program = *bank->getProgram(i);
        const int found = result.findProgram(program.getName());
        if (found < 0 && (&program == current || program.isUnsaved()))
        {
            result.addProgram(program, false);
            result.getProgram(result.findProgram(program.getName()))->setModified(program.isModified());
        }
        else if (found >= 0 && &program == current)
            result.getProgram(found)->copyValuesFrom(program);
    }
    // Has to precede the assignment to *bank, which replaces the programs that current points
    // into.
    result.setCurrentProgramIndex(current != nullptr ? result.findProgram(current->getName()) : 0);
    result.setFile(file);
    *bank = result;
    // Copies start unmodified.
    for (int i = 0; i < result.getNumPrograms(); ++i)
        bank->getProgram(i)->setModified(result.getProgram(i)->isModified());
    presetsChanged();
    dialogs.closeDialog();
}

// Deletes the bank's file, moves playback to another bank if this one is playing, and then drops
// the bank from memory.
void BankFileActions::removeBank(const String& bankName)
{
    ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    const ProgramBank* bank = findWritableBank(bankName);
    const int index = banks.findBank(bankName);
    if (bank == nullptr || banks.getNumBanks() < 2)
    {
        dialogs.closeDialog();
        return;
    }
    // The bank to play instead: the one before it (the second when it is first), else the
    // nearest that holds a program.
    int instead = -1;
    // Runs only when the bank being removed is the current one, trying the lower index first at
    // each distance. For index 2 of 4 banks the order is 1, 3, 0. Candidates can fall outside the
    // list, for example -1 for the first bank, so getBank must answer null for those.
    for (int distance = 1; instead < 0 && index == banks.getCurrentBankIndex() && distance < banks.getNumBanks();
         ++distance)
        for (const int candidate : {index - distance, index + distance})
            if (instead < 0 && banks.getBank(candidate) != nullptr && banks.getBank(candidate)->getNumPrograms() > 0)
                instead = candidate;
    // No other bank has a program to play, so nothing is deleted.
    if (index == banks.getCurrentBankIndex() && instead < 0)
    {
        dialogs.closeDialog();
        return;
    }
    // The file goes before playback or memory changes, so a failure leaves the bank loaded and
    // playing.
    if (!fileOf(*bank).remove().ok)
    {
        showError(folderError("deleting the bank"), [this, bankName] { openDeleteBank(bankName); });
        return;
    }
    // Switches while instead is still a valid index; removing the bank first would shift the
    // positions after it.
    if (instead >= 0)
        processor.selectBank(instead, true);
    banks.removeBank(banks.findBank(bankName));
    presetsChanged();
    dialogs.closeDialog();
}
