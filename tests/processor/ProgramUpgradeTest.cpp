/*
 * Checks how programs of an earlier version are brought up to the present one, and where a program
 * from a saved session ends up among the banks. The upgrade tests start from a version 0 program,
 * set old cabinet choices and compare the result with the built-in names and declared defaults.
 * Whole banks go through BankLoader, which applies the upgrade to their programs and stamps the
 * version. The restoring test is one sequence: each step starts from the banks and the selection
 * that the step before it left.
 */
#include <gtest/gtest.h>

#include "core/JSON.h"
#include "processor/BankLoader.h"
#include "processor/FactoryBanks.h"
#include "processor/HostParameter.h"
#include "processor/PluginProperties.h"
#include "processor/ProgramUpgrade.h"
#include "processor/PrototypeProgram.h"

using namespace HostParameter;
using namespace Pyrane;

namespace
{

// Version 0 makes upgradeProgram act; a program at 1100 is left as it is. The values become the
// defaults before a test edits anything.
Program oldProgram()
{
    Program program = createPrototypeProgram();
    program.setBankNameAndVersion("Old Bank", 0);
    program.storeCurrentAsDefaults();
    return program;
}

std::string text(const Program& program, const char* key)
{
    return program.getMetadataValue(key).getString().toStdString();
}

} // namespace

TEST(ProgramUpgrade, BuiltInIRNamesMapTheSeventeenFormerFiles)
{
    const ProgramUpgrade upgrade;
    EXPECT_EQ(upgrade.getBuiltInIRNames().size(), 17);
    // The number moves up by three: file 01 becomes Cab 4 and file 17 becomes Cab 20. There is no
    // entry for 18, so that search ends in null.
    EXPECT_EQ(upgrade.getBuiltInIRNames().findEntry(String("01 IR.wav"))->value.toStdString(), "Cab 4");
    EXPECT_EQ(upgrade.getBuiltInIRNames().findEntry(String("05 IR.wav"))->value.toStdString(), "Cab 8");
    EXPECT_EQ(upgrade.getBuiltInIRNames().findEntry(String("17 IR.wav"))->value.toStdString(), "Cab 20");
    EXPECT_EQ(upgrade.getBuiltInIRNames().findEntry(String("18 IR.wav")), nullptr);
}

TEST(ProgramUpgrade, AFormerResponseFileBecomesItsBuiltInCabinet)
{
    Program program = oldProgram();
    // The old choice n follows from four times the value: 0.8 gives 3.2 and so 3, 0.3 gives 1.2
    // and so 1, 0.6 gives 2.4 and so 2. The choices below 3 are built-in and become "Cab n+1";
    // with 3, the response path decides.
    program.setParameterValue(cabAModel, 0.8f); // n = 3: the user's response
    program.setMetadataValue("IRPathA", Variant("${documents}/QZV/Corvanta/Orsk Talvo/IRs/03 IR.wav"));
    program.setParameterValue(cabA2Model, 0.3f); // n = 1
    program.setParameterValue(cabBModel, 1.0f);  // n = 4 -> 3, a response of the user's own
    program.setMetadataValue("IRPathB", Variant("/home/user/My IR.wav"));
    program.setParameterValue(cabB2Model, 0.6f); // n = 2
    program.setParameterValue(cabAMicX, 0.9f);
    program.setParameterValue(cabsBBalance, 0.9f);
    // Cleared after the edits above, so that a set flag at the end could come only from the
    // upgrade.
    program.setModified(false);

    ProgramUpgrade().upgradeProgram(program, 2020);
    EXPECT_FLOAT_EQ(program.getParameterValue(cabAModel), 0.0f);
    EXPECT_EQ(text(program, "InternalCabinetA"), "Cab 6");
    EXPECT_EQ(text(program, "IRPathA"), "");
    EXPECT_FLOAT_EQ(program.getParameterValue(cabA2Model), 0.0f);
    EXPECT_EQ(text(program, "InternalCabinetA2"), "Cab 2");
    // The user's own file matches no former name: the model stays at 1.0 and the path is kept,
    // while the built-in name beside it is "Cab 1".
    EXPECT_FLOAT_EQ(program.getParameterValue(cabBModel), 1.0f);
    EXPECT_EQ(text(program, "InternalCabinetB"), "Cab 1");
    EXPECT_EQ(text(program, "IRPathB"), "/home/user/My IR.wav");
    EXPECT_FLOAT_EQ(program.getParameterValue(cabB2Model), 0.0f);
    EXPECT_EQ(text(program, "InternalCabinetB2"), "Cab 3");
    EXPECT_FLOAT_EQ(program.getParameterValue(cabAMicX), 0.3f);
    EXPECT_FLOAT_EQ(program.getParameterValue(cabsBBalance), 0.0f);
    EXPECT_EQ(program.getVersion(), 2020);
    EXPECT_EQ(program.getBankName().toStdString(), "Old Bank");
    // The upgrade alone is no edit.
    EXPECT_FALSE(program.isModified());
    EXPECT_FLOAT_EQ(program.getParameterDefault(cabAModel), 0.0f);
}

TEST(ProgramUpgrade, CabinetSettingsTakeTheirDeclaredDefaults)
{
    Program program = oldProgram();
    // The loop relies on the cabinet settings having consecutive indices. The two second-cabinet
    // models lie in that span but are left out, because the upgrade works them out from the old
    // choice instead of resetting them.
    for (int index = cabAMicX; index <= cabsBBalance; ++index)
        if (index != cabA2Model && index != cabB2Model)
            program.setParameterValue(index, 0.77f);
    ProgramUpgrade().upgradeProgram(program, 2020);
    const Program prototype = createPrototypeProgram();
    for (int index = cabAMicX; index <= cabsBBalance; ++index)
    {
        if (index != cabA2Model && index != cabB2Model)
        {
            EXPECT_FLOAT_EQ(program.getParameterValue(index), prototype.getParameterDefault(index)) << index;
        }
    }
    // It was edited before, so it stays edited.
    EXPECT_TRUE(program.isModified());
}

TEST(ProgramUpgrade, CurrentProgramsAreLeftAlone)
{
    Program program = oldProgram();
    program.setBankNameAndVersion("Bank", 1100);
    program.setParameterValue(cabAModel, 0.8f);
    program.setParameterValue(cabAMicX, 0.9f);
    // The version stays 1100 as well: upgradeProgram does not stamp 2020 on a program it has no
    // need to change.
    ProgramUpgrade().upgradeProgram(program, 2020);
    EXPECT_EQ(program.getVersion(), 1100);
    EXPECT_FLOAT_EQ(program.getParameterValue(cabAModel), 0.8f);
    EXPECT_FLOAT_EQ(program.getParameterValue(cabAMicX), 0.9f);
}

TEST(ProgramUpgrade, TheCustomFactoryBankGetsBuiltInCabinetsAndStaysReadOnly)
{
    const Program prototype = createPrototypeProgram();
    ProgramBank bank("x", prototype, *PluginProperties::getInstance());
    Variant object;
    ASSERT_TRUE(JSON::parse(FactoryBanks::getTexts()[1].text, object).ok);
    ASSERT_TRUE(bank.fromJSON(object).ok);
    const ProgramUpgrade upgrade;
    // The adapter takes the upgrade as a function and runs it on the bank's programs, which here
    // are read-only and must still be so afterwards.
    BankLoader::adaptProgramBank(
        bank, [&upgrade](Program& p) { upgrade.upgradeProgram(p, 2020); }, 2020);
    // Must stop the test on a mismatch, since the loop dereferences seventeen programs. Program 0
    // used file 01 and gets Cab 4, so program i gets Cab i+4.
    ASSERT_EQ(bank.getNumPrograms(), 17);
    for (int i = 0; i < 17; ++i)
    {
        const Program& program = *bank.getProgram(i);
        SCOPED_TRACE(program.getName().toStdString());
        EXPECT_EQ(text(program, "InternalCabinetA"), "Cab " + std::to_string(i + 4));
        EXPECT_EQ(text(program, "IRPathA"), "");
        EXPECT_FLOAT_EQ(program.getParameterValue(cabAModel), 0.0f);
        EXPECT_TRUE(program.isReadOnly());
        EXPECT_FALSE(program.isModified());
        EXPECT_EQ(program.getVersion(), 2020);
    }
}

TEST(BankLoader, ARestoredProgramReturnsToItsBankOrIsAddedUnderAFreeName)
{
    const Program prototype = createPrototypeProgram();
    const auto& descriptor = *PluginProperties::getInstance();
    ProgramBankAggregator banks(descriptor);
    ProgramBank user("User", prototype, descriptor);
    // A new bank already holds one program made from the prototype, so the bank has two after this
    // one is added.
    Program clean = Program::createCopy("Clean", prototype, "User", 2020);
    user.addProgram(clean, false);
    banks.addBank(user, true);
    ProgramBank other("Other", prototype, descriptor);
    banks.addBank(other, false);

    // Its own bank and name: the values go over the stored program.
    Program restored = Program::createCopy("CLEAN", prototype, "user", 2020);
    restored.setParameterValue(outputLevel, 0.9f);
    // The other bank is selected first, so the restore has to find the program's bank and switch
    // to it. "CLEAN" in "user" meets "Clean" in "User": names are matched without regard to case,
    // and the stored spelling stays.
    banks.setCurrentBankIndex(1);
    BankLoader::restoreSessionProgram(banks, restored);
    ASSERT_EQ(banks.getCurrentBankIndex(), 0);
    EXPECT_EQ(banks.getCurrentBank()->getNumPrograms(), 2);
    EXPECT_EQ(banks.getCurrentBank()->getCurrentProgram()->getName().toStdString(), "Clean");
    EXPECT_FLOAT_EQ(banks.getCurrentBank()->getCurrentProgram()->getParameterValue(outputLevel), 0.9f);

    // Its own bank, a name the bank lacks: added there, unsaved and writable.
    Program lead = Program::createCopy("Lead", prototype, "User", 2020);
    // Set so that the check below proves the added copy is made writable.
    lead.setReadOnly(true);
    BankLoader::restoreSessionProgram(banks, lead);
    ASSERT_EQ(banks.getCurrentBank()->getNumPrograms(), 3);
    EXPECT_EQ(banks.getCurrentBank()->getCurrentProgram()->getName().toStdString(), "Lead");
    EXPECT_TRUE(banks.getCurrentBank()->getCurrentProgram()->isUnsaved());
    EXPECT_FALSE(banks.getCurrentBank()->getCurrentProgram()->isReadOnly());

    // A missing bank: into the current bank under a name not taken yet.
    Program lost = Program::createCopy("Clean", prototype, "Gone", 2020);
    BankLoader::restoreSessionProgram(banks, lost);
    EXPECT_EQ(banks.getCurrentBank()->getCurrentProgram()->getName().toStdString(), "Clean 2");
    // Both "Clean" and "Clean 2" are taken by now. The suffix is added to the whole name again,
    // not counted up, which gives "Clean 2 2".
    BankLoader::restoreSessionProgram(banks, lost);
    EXPECT_EQ(banks.getCurrentBank()->getCurrentProgram()->getName().toStdString(), "Clean 2 2");
    EXPECT_TRUE(banks.getCurrentBank()->getCurrentProgram()->isUnsaved());
}
