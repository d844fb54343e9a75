#pragma once

#include "core/File.h"
#include "editor/PresetDialogs.h"
#include "framework/ProgramBank.h"

#include <functional>

class QZVCorvantaOTAudioProcessor;

// The editor's commands that change bank files: Save, New Preset, Save into Bank, Rename and
// Delete of the current preset; New Bank, Rename and Delete of the current bank. Each re-reads
// the bank's file, changes that copy and writes it whole; the banks in memory change only once
// the file is written, so a failed write loses nothing. Banks go back to the files they came
// from; a new or renamed bank never takes a file that exists. Read-only (factory) banks are
// never written. The editor owns one; message thread only.
class BankFileActions
{
public:
    // The dialogs of the commands, opened for a program or bank of the given name.
    enum class DialogKind
    {
        newPreset,
        setPresetName,
        renamePreset,
        removePreset,
        newBank,
        renameBank,
        removeBank
    };
    static PresetDialogs::Dialog dialogFor(DialogKind kind, const Pyrane::String& name);

    // What keeps a name from being used (after its blanks at both ends are trimmed); empty when
    // it may be used. Bank names become file names, so they may hold no "/" either.
    static Pyrane::String checkPresetName(const Pyrane::String& name);
    static Pyrane::String checkBankName(const Pyrane::String& name);

    // presetsChanged runs whenever a command changed the banks in memory.
    BankFileActions(QZVCorvantaOTAudioProcessor& processor, PresetDialogs& dialogs,
                    std::function<void()> presetsChanged);

    // "Save": the current program into its bank's file; no dialog.
    void savePreset();
    void openNewPresetDialog();
    // "Save into Bank": bank is an index of the bank set.
    void openSaveIntoBankDialog(int bank);
    void openRenamePresetDialog();
    void openDeletePresetDialog();
    void openNewBankDialog();
    void openRenameBankDialog();
    void openDeleteBankDialog();

    // Where a bank is written: the file it came from, else its name's file in the banks folder.
    Pyrane::File fileOf(const Pyrane::ProgramBank& bank) const;

private:
    // What the command writes: its file's programs as they are now (another instance may have
    // changed them), read over a copy of the bank in memory.
    struct FileBank
    {
        Pyrane::File file;
        Pyrane::ProgramBank bank;
    };

    void openNewPreset(const Pyrane::String& bankName);
    void openSetPresetName(const Pyrane::String& bankName, const Pyrane::String& initialName);
    void openRenamePreset(const Pyrane::String& bankName, const Pyrane::String& programName);
    void openDeletePreset(const Pyrane::String& bankName, const Pyrane::String& programName);
    void openNewBank(const Pyrane::String& fromBankName);
    void openRenameBank(const Pyrane::String& bankName);
    void openDeleteBank(const Pyrane::String& bankName);

    // The steps every name dialog shares: any answer but 1 closes it; a name that cannot be used
    // shows why and opens the dialog again; else use runs with the trimmed name.
    void openNameDialog(DialogKind kind, const Pyrane::String& initialText, bool bankName, std::function<void()> reopen,
                        std::function<void(const Pyrane::String&)> use);
    void openConfirmation(DialogKind kind, const Pyrane::String& name, std::function<void()> confirmed);
    void confirmOverwrite(const Pyrane::String& name, const Pyrane::String& bankName, bool currentBank,
                          std::function<void()> confirm, std::function<void()> cancel);

    void storeNewPreset(const Pyrane::String& name, const Pyrane::String& bankName, std::function<void()> reopen);
    void renamePreset(const Pyrane::String& newName, const Pyrane::String& bankName, const Pyrane::String& oldName);
    void removePreset(const Pyrane::String& bankName, const Pyrane::String& programName);
    void createBank(const Pyrane::String& name, const Pyrane::String& fromBankName);
    void renameBank(const Pyrane::String& newName, const Pyrane::String& oldName);
    void removeBank(const Pyrane::String& bankName);

    FileBank readBankFile(const Pyrane::ProgramBank& bank);
    // A writable bank of the set by name, or null.
    Pyrane::ProgramBank* findWritableBank(const Pyrane::String& name) const;
    Pyrane::String folderError(const char* what) const;
    void showError(const Pyrane::String& message, std::function<void()> reopen);

    QZVCorvantaOTAudioProcessor& processor;
    PresetDialogs& dialogs;
    std::function<void()> presetsChanged;
    const Pyrane::File banksFolder;
};
