/*
 * Moves the application from one program to another and makes sure that an unsaved program is only
 * dropped after a "Yes". choose and step share one pattern: they note names, pass the switch
 * itself as a callback to confirmDiscardUnsaved, and that callback looks everything up again
 * because it may run much later. A program from a bank file is reverted before it is left; an
 * unsaved one is removed from its bank after the next one has been selected. Revert, Copy and
 * Paste work on the current program in memory and do nothing without one.
 */
#include "editor/PresetSwitcher.h"

#include "framework/CopiedProgramSlot.h"
#include "framework/juce_ext/AudioApplication.h"
#include "processor/HostParameter.h"

using namespace Pyrane;

namespace
{

const String discardMessage("Current preset is not saved and will be discarded, do you wish to continue?");

bool playsUserResponse(const Program& program, HostParameter::Index first, HostParameter::Index second)
{
    // One of the two parameters at 0.5 or above is enough.
    return program.getParameterValue(first) >= 0.5f || program.getParameterValue(second) >= 0.5f;
}

// The current bank when its current program is still the one named: a prompt answered late
// acts only on what it asked about.
ProgramBank* bankStillPlaying(ProgramBankAggregator& banks, const String& bankName, const String& programName)
{
    ProgramBank* bank = banks.getCurrentBank();
    if (bank == nullptr || !bank->getName().equalsIgnoreCase(bankName))
        return nullptr;
    const Program* program = bank->getCurrentProgram();
    return program != nullptr && program->getName().equalsIgnoreCase(programName) ? bank : nullptr;
}

// An unsaved program is in no file: leaving it drops it from its bank.
void dropProgram(ProgramBankAggregator& banks, const String& bankName, const String& programName)
{
    // A bank that is no longer there yields a null pointer, and nothing is removed.
    if (ProgramBank* bank = banks.getBank(banks.findBank(bankName)))
        bank->removeProgram(bank->findProgram(programName));
}

} // namespace

PresetSwitcher::PresetSwitcher(juce_ext::AudioApplication& owner, PresetDialogs& presetDialogs,
                               std::function<void()> changed)
    : application(owner), dialogs(presetDialogs), presetsChanged(std::move(changed))
{
}

// In a bank of 5, forward from 4 gives 0 and back from 0 gives 4. Every direction that is not
// positive counts as back.
int PresetSwitcher::stepIndex(int index, int count, int direction)
{
    if (direction > 0)
        return index < count - 1 ? index + 1 : 0;
    return index >= 1 ? index - 1 : count - 1;
}

PresetSwitcher::CabinetRepaint PresetSwitcher::cabinetRepaint(const Program& from, const Program& to)
{
    using namespace HostParameter;
    // Only the yes/no answers are compared: a switch from a user response in the first cabinet to
    // one in the second gives true on both sides, so no repaint.
    return {playsUserResponse(from, cabAModel, cabA2Model) != playsUserResponse(to, cabAModel, cabA2Model),
            playsUserResponse(from, cabBModel, cabB2Model) != playsUserResponse(to, cabBModel, cabB2Model)};
}

PresetSwitcher::CabinetRepaint PresetSwitcher::choose(int bankIndex, int programIndex)
{
    ProgramBankAggregator& banks = application.getProgramBankAggregator();
    const ProgramBank* oldBank = banks.getCurrentBank();
    const Program* old = oldBank != nullptr ? oldBank->getCurrentProgram() : nullptr;
    const ProgramBank* targetBank = banks.getBank(bankIndex);
    const Program* target = targetBank != nullptr ? targetBank->getProgram(programIndex) : nullptr;
    CabinetRepaint repaint;
    // Choosing an unsaved program again would only discard it.
    if (old == nullptr || target == nullptr || (old == target && old->isUnsaved()))
    {
        // Nothing is switched, but the box still has to return from the chosen entry to the
        // current name.
        presetsChanged();
        return repaint;
    }
    // Worked out before the switch, while both programs still exist and the old one still has its
    // edited values.
    repaint = cabinetRepaint(*old, *target);
    // Copied names rather than pointers go into the callback: by the time a prompt is answered,
    // the programs may have been renamed, removed or replaced.
    const String oldBankName = oldBank->getName(), oldName = old->getName();
    const String targetBankName = targetBank->getName(), targetName = target->getName();
    const bool unsaved = old->isUnsaved();
    confirmDiscardUnsaved(
        *old,
        [this, oldBankName, oldName, targetBankName, targetName, unsaved]
        {
            ProgramBankAggregator& all = application.getProgramBankAggregator();
            const int bank = all.findBank(targetBankName);
            const int program = bank >= 0 ? all.getBank(bank)->findProgram(targetName) : -1;
            if (bankStillPlaying(all, oldBankName, oldName) != nullptr && program >= 0)
            {
                // Must come before the selection, as it acts on whichever program is current. It
                // keeps abandoned edits from staying in the program that is left.
                if (!unsaved)
                    application.revertCurrentProgram();
                application.selectBank(bank, false);
                // Forced, so that choosing the current program again plays its stored values.
                application.selectProgram(program, true);
                // Removed last because removal shifts the indices behind it: with the old program
                // at 1 and the target at 3 of the same bank, removing first would leave the target
                // at 2.
                if (unsaved)
                    dropProgram(all, oldBankName, oldName);
            }
            presetsChanged();
        },
        presetsChanged);
    // With a prompt still open this shows the old program's name again until the answer arrives.
    presetsChanged();
    return repaint;
}

PresetSwitcher::CabinetRepaint PresetSwitcher::step(int direction)
{
    const ProgramBank* bank = application.getProgramBankAggregator().getCurrentBank();
    const Program* old = bank != nullptr ? bank->getCurrentProgram() : nullptr;
    // With a single program a step would lead back to itself.
    if (old == nullptr || bank->getNumPrograms() < 2)
        return {};
    const int next = stepIndex(bank->getCurrentProgramIndex(), bank->getNumPrograms(), direction);
    const CabinetRepaint repaint = cabinetRepaint(*old, *bank->getProgram(next));
    const String bankName = bank->getName(), oldName = old->getName();
    const bool unsaved = old->isUnsaved();
    confirmDiscardUnsaved(*old,
                          [this, bankName, oldName, unsaved, direction]
                          {
                              ProgramBankAggregator& all = application.getProgramBankAggregator();
                              const ProgramBank* current = bankStillPlaying(all, bankName, oldName);
                              if (current == nullptr || current->getNumPrograms() < 2)
                                  return;
                              // Counted again from the bank as it is now, since programs may have
                              // come or gone while the prompt was open.
                              const int index =
                                  stepIndex(current->getCurrentProgramIndex(), current->getNumPrograms(), direction);
                              if (!unsaved)
                                  application.revertCurrentProgram();
                              // Not forced: with two or more programs the step always lands on a
                              // different one.
                              application.selectProgram(index, false);
                              if (unsaved)
                                  dropProgram(all, bankName, oldName);
                              presetsChanged();
                          },
                          {});
    return repaint;
}

void PresetSwitcher::confirmDiscardUnsaved(const Program& program, std::function<void()> proceed,
                                           std::function<void()> cancel)
{
    // For a saved program proceed has finished before this method returns; otherwise it runs after
    // the return, so callers must capture by value whatever it uses.
    if (!program.isUnsaved())
    {
        proceed();
        return;
    }
    dialogs.askYesNo(discardMessage,
                     [proceed = std::move(proceed), cancel = std::move(cancel)](int result)
                     {
                         if (result == 1)
                             proceed();
                         else if (cancel)
                             cancel();
                     });
}

void PresetSwitcher::revertPreset()
{
    const ProgramBank* bank = application.getProgramBankAggregator().getCurrentBank();
    if (bank == nullptr || bank->getCurrentProgram() == nullptr)
        return;
    application.revertCurrentProgram();
    // Forced, because the index does not change and the reverted values still have to be played.
    application.selectProgram(bank->getCurrentProgramIndex(), true);
    presetsChanged();
}

void PresetSwitcher::copyPreset()
{
    const ProgramBank* bank = application.getProgramBankAggregator().getCurrentBank();
    if (bank == nullptr || bank->getCurrentProgram() == nullptr)
        return;
    // The copy takes what the host has just changed too.
    application.storePendingParameterValues();
    CopiedProgramSlot::getInstance().copy(*bank->getCurrentProgram());
}

void PresetSwitcher::pastePreset()
{
    const ProgramBank* bank = application.getProgramBankAggregator().getCurrentBank();
    if (bank == nullptr || bank->getCurrentProgram() == nullptr)
        return;
    // Done before the paste, so that values still waiting from the host do not land on top of the
    // pasted ones.
    application.storePendingParameterValues();
    // When the slot reports that nothing was pasted, the program is not selected again and keeps
    // playing as it is.
    if (!CopiedProgramSlot::getInstance().paste(*bank->getCurrentProgram()))
        return;
    application.selectProgram(bank->getCurrentProgramIndex(), true);
    presetsChanged();
}
