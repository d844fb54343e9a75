#pragma once

#include <gtest/gtest.h>

#include "core/JSON.h"
#include "editor/PresetDialogs.h"
#include "editor/PresetMenu.h"
#include "framework/CopiedProgramSlot.h"
#include "processor/FactoryBanks.h"
#include "processor/PluginProperties.h"
#include "processor/PrototypeProgram.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Stands in for the editor's alert windows: records what the commands show and lets a test
// answer it, as a person would, later.
class ScriptedDialogs : public PresetDialogs
{
public:
    void openDialog(const Dialog& shown, DialogAnswer answerWith) override
    {
        dialog = shown;
        answer = std::move(answerWith);
        open = true;
        ++opened;
    }
    void closeDialog() override { open = false; }
    void askYesNo(const Pyrane::String& message, PromptAnswer answerWith) override
    {
        prompt = message.toStdString();
        promptAnswer = std::move(answerWith);
    }
    void showError(const Pyrane::String& message, std::function<void()> dismissedWith) override
    {
        errors.push_back(message.toStdString());
        dismissed = std::move(dismissedWith);
    }

    // Presses "OK" (1) or "Cancel" (0) on the open dialog with text in its field.
    void reply(int result, const std::string& text = std::string())
    {
        ASSERT_TRUE(open && answer != nullptr) << "no dialog is open";
        auto pending = std::move(answer);
        answer = nullptr;
        pending(result, Pyrane::String(text));
    }
    void submit(const std::string& text) { reply(1, text); }
    void answerPrompt(int result)
    {
        ASSERT_TRUE(promptAnswer != nullptr) << "no prompt is showing";
        auto pending = std::move(promptAnswer);
        promptAnswer = nullptr;
        prompt.clear();
        pending(result);
    }
    void dismissError()
    {
        auto pending = std::move(dismissed);
        dismissed = nullptr;
        if (pending)
            pending();
    }
    std::string title() const { return open ? dialog.title.toStdString() : std::string(); }
    std::string lastError() const { return errors.empty() ? std::string() : errors.back(); }

    Dialog dialog;
    DialogAnswer answer;
    bool open = false;
    int opened = 0;
    std::string prompt;
    PromptAnswer promptAnswer;
    std::vector<std::string> errors;
    std::function<void()> dismissed;
};

// One processor with what its editor would own of the preset box.
struct PresetSession
{
    PresetSession()
        : processor(std::make_unique<QZVCorvantaOTAudioProcessor>()), menu(*processor, dialogs, [this] { ++changes; })
    {
    }

    Pyrane::ProgramBankAggregator& banks() { return processor->getProgramBankAggregator(); }
    Pyrane::ProgramBank& bank() { return *banks().getCurrentBank(); }
    Pyrane::Program& program() { return *bank().getCurrentProgram(); }
    std::string programName() { return program().getName().toStdString(); }
    std::string bankName() { return bank().getName().toStdString(); }
    // Chooses a program from the menu by names.
    void choose(const char* bankName, const char* programName)
    {
        const int b = banks().findBank(bankName);
        ASSERT_GE(b, 0) << bankName;
        const int p = banks().getBank(b)->findProgram(programName);
        ASSERT_GE(p, 0) << programName;
        menu.choose(PresetMenu::programId(b, p));
    }
    void setKnob(int index, float value) { processor->getHostParameter(index)->setValueNotifyingHost(value); }
    float knob(int index) { return processor->getHostParameter(index)->getValue(); }

    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
    ScriptedDialogs dialogs;
    int changes = 0;
    PresetMenu menu;
};

inline Pyrane::File banksFolder()
{
    return PluginProperties::getInstance()->getBanksFolder();
}

inline std::filesystem::path banksPath()
{
    return std::filesystem::path(banksFolder().getPath().toStdString());
}

// A program as a factory preset plays it: applying it changes none of its values.
inline Pyrane::Program factoryProgram()
{
    Pyrane::ProgramBank factory("Factory", createPrototypeProgram(), *PluginProperties::getInstance());
    Pyrane::Variant object;
    EXPECT_TRUE(Pyrane::JSON::parse(FactoryBanks::getTexts()[0].text, object).ok);
    EXPECT_TRUE(factory.fromJSON(object).ok);
    return Pyrane::Program::createCopy("Factory", *factory.getProgram(0));
}

// A user bank file of programs made from a factory preset, written before a processor loads it.
inline void writeUserBank(const std::string& bankName, const std::vector<std::string>& programs,
                          const std::string& fileName = std::string())
{
    const Pyrane::Program source = factoryProgram();
    Pyrane::ProgramBank bank(Pyrane::String(bankName), createPrototypeProgram(), *PluginProperties::getInstance());
    for (const std::string& name : programs)
        bank.addProgram(Pyrane::Program::createCopy(Pyrane::String(name), source), false);
    bank.removeProgram(0);
    // As old as the factory texts, so that loading upgrades the programs as it does those.
    bank.setVersion(0);
    std::filesystem::create_directories(banksPath());
    const Pyrane::File file = fileName.empty() ? bank.getFileIn(banksFolder()) : banksFolder().getChildFile(fileName);
    ASSERT_TRUE(bank.writeToFile(file).ok);
}

// The programs a bank file holds now, by name; empty when it cannot be read.
inline std::vector<std::string> programsInFile(const std::string& fileName)
{
    Pyrane::ProgramBank bank("Read", createPrototypeProgram(), *PluginProperties::getInstance());
    std::vector<std::string> names;
    if (!bank.readFromFile(banksFolder().getChildFile(Pyrane::String(fileName))).ok)
        return names;
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        names.push_back(bank.getProgram(i)->getName().toStdString());
    return names;
}

inline std::vector<std::string> programsOf(const Pyrane::ProgramBank& bank)
{
    std::vector<std::string> names;
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        names.push_back(bank.getProgram(i)->getName().toStdString());
    return names;
}

// Every test starts in an empty home with an empty copy slot (the slot is process-wide).
class PresetTest : public ::testing::Test
{
protected:
    PresetTest() { Pyrane::CopiedProgramSlot::getInstance().clear(); }

    TempHome home;
};

// Turns a copy of the current program into one restored from a session whose bank is gone: it
// joins the current bank unsaved and plays.
inline void playUnsavedProgram(PresetSession& session, const char* name)
{
    Pyrane::Program restored(session.program());
    restored.setReadOnly(false);
    restored.setName(name);
    restored.setBankName("A Bank Nobody Has");
    session.processor->restoreSessionProgram(restored);
    session.processor->applyCurrentProgram();
    ASSERT_EQ(session.programName(), name);
    ASSERT_TRUE(session.program().isUnsaved());
}
