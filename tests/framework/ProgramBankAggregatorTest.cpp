/*
 * Checks the ordered set of program banks and its index of the current bank. Tests fill a
 * ProgramBankAggregator either with addBank or by parsing text and passing the result to fromJSON,
 * then compare the bank names and the current index. Names match without regard to case on both
 * paths, but addBank lets the later bank win while the reader keeps the first. The closing tests
 * cover writing a set and reading it back, and the limit on programs across a whole set.
 */
#include <gtest/gtest.h>

#include "core/JSON.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/ProgramBankAggregator.h"

#include <string>
#include <vector>

using Pyrane::AudioApplicationDescriptor;
using Pyrane::ProgramBank;
using Pyrane::ProgramBankAggregator;
using Pyrane::Result;
using Pyrane::String;
using Pyrane::Variant;

namespace
{
class ProgramBankAggregatorTest : public ::testing::Test
{
protected:
    // The name here must equal the one in bankText, or the reader would drop those banks as
    // foreign. The version 2.0.2 shows up as 2020 in the banks.
    ProgramBankAggregatorTest()
    {
        descriptor.setName("Test Amp");
        descriptor.setNumParameters(2);
        descriptor.setVersion("2.0.2");
    }

    // Without an explicit prototype the bank gets the descriptor's two placeholder parameters and
    // starts with one program.
    ProgramBank bank(const char* name) const { return ProgramBank(name, descriptor); }

    std::vector<std::string> names(const ProgramBankAggregator& set) const
    {
        std::vector<std::string> result;
        for (int i = 0; i < set.getNumBanks(); ++i)
            result.push_back(set.getBank(i)->getName().toStdString());
        return result;
    }

    // A text that isn't JSON fails the test here, so the returned result speaks only for fromJSON.
    // A set passed in twice is read into again, not rebuilt.
    Result read(ProgramBankAggregator& set, const std::string& text) const
    {
        Variant value;
        const Result parsed = Pyrane::JSON::parse(text.c_str(), value);
        EXPECT_TRUE(parsed.ok) << parsed.message;
        return set.fromJSON(value);
    }

    // Gives one bank as a JSON fragment, to be joined with others by commas. It names only the
    // second parameter, "Parameter 1", and leaves out attributes, so the reader has to fill in the
    // rest.
    static std::string bankText(const char* name, const char* program = "P")
    {
        return std::string("{ \"Name\" : \"") + name +
               "\", \"Application\" : { \"Name\" : \"Test Amp\" }, \"Programs\" : [ { \"Name\" : \"" + program +
               "\", \"Parameters\" : [ { \"Parameter 1\" : 0.25 } ] } ] }";
    }

    AudioApplicationDescriptor descriptor{false};
};
} // namespace

TEST_F(ProgramBankAggregatorTest, TheFirstBankBecomesCurrentAndLaterOnesOnlyWhenSelected)
{
    ProgramBankAggregator set(descriptor);
    EXPECT_EQ(set.getCurrentBankIndex(), -1);
    EXPECT_EQ(set.getCurrentBank(), nullptr);
    // The flag is false, yet this bank becomes current because no other one is.
    set.addBank(bank("A"), false);
    EXPECT_EQ(set.getCurrentBankIndex(), 0);
    set.addBank(bank("B"), false);
    EXPECT_EQ(set.getCurrentBankIndex(), 0);
    set.addBank(bank("C"), true);
    EXPECT_EQ(set.getCurrentBankIndex(), 2);
    EXPECT_EQ(set.findBank("c"), 2);
    EXPECT_TRUE(set.containsBank("b"));
    // An empty name finds nothing instead of matching some unnamed bank.
    EXPECT_EQ(set.findBank(String()), -1);
}

TEST_F(ProgramBankAggregatorTest, ANameThatDiffersOnlyInCaseReplacesTheBank)
{
    ProgramBankAggregator set(descriptor);
    set.addBank(bank("Factory"), false);
    set.addBank(bank("User"), false);
    ProgramBank replacement = bank("USER");
    // The new bank already holds a program of the prototype's name, so this first add replaces it
    // and the count stays at one. Once program 0 is renamed "Other", the second add finds no match
    // and appends, which gives the two programs expected below.
    replacement.addProgram(replacement.getPrototype(), false);
    replacement.getProgram(0)->setName("Other");
    replacement.addProgram(replacement.getPrototype(), false);
    // "USER" takes over the slot of "User" at index 1 instead of being appended as a third bank.
    set.addBank(replacement, true);
    EXPECT_EQ(names(set), (std::vector<std::string>{"Factory", "USER"}));
    EXPECT_EQ(set.getCurrentBankIndex(), 1);
    EXPECT_EQ(set.getBank(1)->getNumPrograms(), 2);
}

TEST_F(ProgramBankAggregatorTest, RemovingBanksKeepsTheCurrentBankSelected)
{
    ProgramBankAggregator set(descriptor);
    for (const char* name : {"A", "B", "C", "D"})
        set.addBank(bank(name), false);
    set.setCurrentBankIndex(2);
    // C was current at index 2. With A gone the index has to drop to 1 to keep pointing at C.
    set.removeBank(0);
    EXPECT_EQ(set.getCurrentBank()->getName().toStdString(), "C");
    // The banks are now B, C and D, so this removes D, behind the current one. The calls with 7
    // and -1 change nothing.
    set.removeBank(2);
    set.removeBank(7);
    set.removeBank(-1);
    EXPECT_EQ(names(set), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(set.getCurrentBankIndex(), 1);

    set.removeAllBanks();
    // Clearing leaves the old index standing, so an index of 0 or more does not prove that a bank
    // exists; getCurrentBank does.
    EXPECT_EQ(set.getCurrentBankIndex(), 1);
    EXPECT_EQ(set.getCurrentBank(), nullptr);
    set.addBank(bank("Fresh"), false); // no bank was current, so this one is
    EXPECT_EQ(set.getCurrentBankIndex(), 0);
}

TEST_F(ProgramBankAggregatorTest, ReadsTheBankSetKeepingTheFirstOfEqualNames)
{
    ProgramBankAggregator set(descriptor);
    set.addBank(bank("Old"), true);
    // Six entries yield two banks: the number 5, the object without a name, the repeated "MINE"
    // and the bank of another application are skipped without failing the read. The default index
    // counts the kept banks, so 1 means "Yours", not the second entry of the array. "Old" is gone
    // because reading replaces the whole set.
    const Result result = read(set, "{ \"Program Banks\" : [ " + bankText("Mine", "First") +
                                        ", 5, { \"Application\" : {} }, " + bankText("MINE", "Second") +
                                        ", { \"Name\" : \"Foreign\", \"Application\" : { \"Name\" : "
                                        "\"Other Amp\" } }, " +
                                        bankText("Yours") + " ], \"Default Program Bank\" : 1 }");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(names(set), (std::vector<std::string>{"Mine", "Yours"}));
    EXPECT_EQ(set.getBank(0)->getProgram(0)->getName().toStdString(), "First");
    EXPECT_EQ(set.getBank(0)->getProgram(0)->getParameterValue(1), 0.25f);
    EXPECT_EQ(set.getCurrentBankIndex(), 1);
}

TEST_F(ProgramBankAggregatorTest, ReaderTextsAndStrayIndices)
{
    ProgramBankAggregator set(descriptor);
    EXPECT_EQ(read(set, "[ ]").message.toStdString(), "JSON root is not an Object.");
    EXPECT_EQ(read(set, "{ \"Banks\" : [] }").message.toStdString(), "Program Banks not found.");

    // An index outside the banks, or none at all, falls back to 0, and an empty set gives -1. The
    // rows share one set, so each read also has to clear what the row before left behind.
    const struct
    {
        std::string text;
        int banks;
        int current;
    } cases[] = {
        {"{ \"Program Banks\" : [], \"Default Program Bank\" : 0 }", 0, -1},
        {"{ \"Program Banks\" : [ " + bankText("A") + " ], \"Default Program Bank\" : 4 }", 1, 0},
        {"{ \"Program Banks\" : [ " + bankText("A") + " ], \"Default Program Bank\" : -2 }", 1, 0},
        {"{ \"Program Banks\" : [ " + bankText("A") + ", " + bankText("B") + " ] }", 2, 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(read(set, c.text).ok) << c.text;
        EXPECT_EQ(set.getNumBanks(), c.banks) << c.text;
        EXPECT_EQ(set.getCurrentBankIndex(), c.current) << c.text;
        EXPECT_EQ(set.getCurrentBank() != nullptr, c.banks > 0) << c.text;
    }
}

TEST_F(ProgramBankAggregatorTest, BankSetRoundTrip)
{
    ProgramBankAggregator set(descriptor);
    set.addBank(bank("A"), false);
    ProgramBank second = bank("B");
    // 0.75 is exact in binary and in a few decimals, so it can be compared for equality after
    // passing through text.
    second.getProgram(0)->setParameterValue(0, 0.75f);
    set.addBank(second, true);

    Variant object(Variant::TypeObject);
    set.toJSON(object);
    EXPECT_EQ(object.getPropertyName(0).toStdString(), "Program Banks");
    EXPECT_EQ(object.getPropertyName(1).toStdString(), "Default Program Bank");

    // This local hides the fixture's read helper, which is why the text is parsed by hand below.
    ProgramBankAggregator read(descriptor);
    Variant reparsed;
    ASSERT_TRUE(Pyrane::JSON::parse(Pyrane::JSON::toString(object), reparsed).ok);
    ASSERT_TRUE(read.fromJSON(reparsed).ok);
    EXPECT_EQ(names(read), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(read.getCurrentBankIndex(), 1);
    EXPECT_EQ(read.getCurrentBank()->getCurrentProgram()->getParameterValue(0), 0.75f);
    EXPECT_EQ(read.getCurrentBank()->getVersion(), 2020);
}

TEST_F(ProgramBankAggregatorTest, ASetAskingForMoreProgramsThanAnyRealOneIsRefused)
{
    std::string programs;
    for (int i = 0; i < ProgramBank::maximumPrograms; ++i)
        programs += std::string(i == 0 ? "" : ", ") + "{ \"Name\" : \"P\", \"Parameters\" : [] }";
    std::string banks;
    // The "<=" makes one bank more than the quotient, so the total always exceeds the set's limit:
    // with limits of 10 and 4 it would be three banks and 12 programs. Each bank stays exactly at
    // its own limit, and the numbered names keep any from being dropped as a repeat, so only the
    // total can cause the refusal.
    for (int b = 0; b <= ProgramBankAggregator::maximumPrograms / ProgramBank::maximumPrograms; ++b)
        banks += std::string(b == 0 ? "" : ", ") + "{ \"Name\" : \"Bank " + std::to_string(b) +
                 "\", \"Application\" : { \"Name\" : \"Test Amp\" }, \"Programs\" : [ " + programs + " ] }";
    ProgramBankAggregator set(descriptor);
    const Result result = read(set, "{ \"Program Banks\" : [ " + banks + " ] }");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.toStdString(), "Too many programs.");
}
