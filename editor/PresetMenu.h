#pragma once

#include "editor/BankFileActions.h"
#include "editor/PresetSwitcher.h"
#include "panels/ComboBoxWithClickCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class QZVCorvantaOTAudioProcessor;

// The preset box's menu: every bank with its programs, the commands on the current preset and
// bank, and what a choice from it or a previous/next click does. The editor owns one, rebuilds
// the box from it each time the box opens and hands it the box's choices. Message thread only.
//
// Ids share one space, as JUCE reports the id of any submenu's item to the box: program p of
// bank b is 1000 x (b + 1) + p + 1; the commands are 100000 to 100009; "Save into Bank" items
// act through their own actions. So that no id means two things, only the first 99 banks and
// the first 999 programs of a bank are listed (the others stay reachable by previous and next).
class PresetMenu
{
public:
    enum Command
    {
        newPreset = 100000,
        revertPreset,
        renamePreset,
        savePreset,
        deletePreset,
        copyPreset,
        pastePreset,
        newBank,
        renameBank,
        deleteBank
    };
    static constexpr int saveIntoBankIds = 1000000; // + bank
    static constexpr int newBankInSaveIntoBank = 2000000;
    static constexpr int listedBanks = 99;
    static constexpr int listedPrograms = 999;
    // A bank's submenu starts another column after this many programs.
    static constexpr int programsPerColumn = 20;

    // What an id of the box stands for.
    struct Choice
    {
        enum class Kind
        {
            nothing,
            program,
            command
        };
        Kind kind = Kind::nothing;
        int bank = -1;
        int program = -1;
        int command = 0;
    };

    // 0 (no item) for a program that is not listed.
    static int programId(int bank, int program);
    static Choice decode(int id);

    // presetsChanged runs after every choice and change (the editor shows the current name).
    PresetMenu(QZVCorvantaOTAudioProcessor& processor, PresetDialogs& dialogs, std::function<void()> presetsChanged);

    // The whole menu from the banks as they are now.
    juce::PopupMenu buildMenu();
    // The id of the current program (0 when it is not listed).
    int getCurrentId() const;
    // Text only: the box shows the current program's name and lists nothing. Otherwise the box
    // gets the whole menu with the current program selected. Neither notifies; callers leave the box alone
    // while a choice of its is still pending.
    void rebuild(ComboBoxWithClickCallback& box, bool textOnly);

    // A choice from the box.
    PresetSwitcher::CabinetRepaint choose(int id);
    // The previous (-1) or next (1) button.
    PresetSwitcher::CabinetRepaint step(int direction) { return switcher.step(direction); }

    PresetSwitcher& getSwitcher() noexcept { return switcher; }
    BankFileActions& getActions() noexcept { return actions; }

private:
    juce::PopupMenu buildSaveIntoBankMenu();

    QZVCorvantaOTAudioProcessor& processor;
    std::function<void()> presetsChanged;
    PresetSwitcher switcher;
    BankFileActions actions;
};
