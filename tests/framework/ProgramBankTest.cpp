/*
 * Checks a bank of programs: its list and current index, its JSON form and its files. Most tests
 * take a bank from bankOf or build one on the fixture's prototype, then change it directly, read
 * text into it through bankText, or send it through a temporary folder. Readers start from the
 * prototype, so values a text leaves out keep the prototype's, and a refused read must leave the
 * bank as it was. The bank stamps its own name and version on its programs, whichever way they
 * arrive.
 */
#include <gtest/gtest.h>

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/ProgramBank.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Pyrane::AudioApplicationDescriptor;
using Pyrane::File;
using Pyrane::ParameterRange;
using Pyrane::ParametricComponent;
using Pyrane::Program;
using Pyrane::ProgramBank;
using Pyrane::Result;
using Pyrane::String;
using Pyrane::Variant;

namespace
{
// Reports bad JSON as a failure of the test itself but still returns, so it suits only texts meant
// to be well formed. Broken input goes through readFromFile instead.
Variant parse(const std::string& text)
{
    Variant value;
    const Result result = Pyrane::JSON::parse(text.c_str(), value);
    EXPECT_TRUE(result.ok) << result.message << " in " << text;
    return value;
}

// Returns the names in list order, so one comparison covers count, order and spelling.
std::vector<std::string> names(const ProgramBank& bank)
{
    std::vector<std::string> result;
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        result.push_back(bank.getProgram(i)->getName().toStdString());
    return result;
}

// A product-like identity and a prototype of two declared parameters and one metadata key.
class ProgramBankTest : public ::testing::Test
{
protected:
    // The two addParameter calls turn the numbered placeholders into "Gain" and "Volume", the ids
    // the JSON texts refer to. The name "Test Amp" appears twice, as the program's model and as
    // the application name that bank texts must match.
    ProgramBankTest() : prototype("Init", 2, "Test Amp")
    {
        descriptor.setName("Test Amp");
        descriptor.setVendor("Test Vendor");
        descriptor.setVersion("2.0.2");
        descriptor.setNumParameters(2);
        prototype.addParameter(0, "Gain", 0.5f, ParameterRange());
        prototype.addParameter(1, "Volume", 0.5f, ParameterRange());
        prototype.addMetadata("Cabinet", Variant("Cab 1"));
    }

    // Works on a copy, so the shared prototype keeps the name "Init" and its values of 0.5.
    Program named(const char* name) const
    {
        Program program(prototype);
        program.setName(name);
        return program;
    }

    // A bank holding the programs of the given names, the first of them current.
    ProgramBank bankOf(const std::vector<const char*>& programNames) const
    {
        // A new bank already holds a copy of the prototype, which has to go first or "Init" would
        // stand before the requested names. Names that differ only in case would replace each
        // other here, so the lists passed in keep them distinct.
        ProgramBank bank("Bank", prototype, descriptor);
        bank.removeProgram(0);
        for (const char* name : programNames)
            bank.addProgram(named(name), false);
        bank.setCurrentProgramIndex(0);
        return bank;
    }

    Result read(ProgramBank& bank, const std::string& text) const { return bank.fromJSON(parse(text)); }

    // A bank text with the given members after "Name" and "Application".
    std::string bankText(const std::string& rest, const char* application = "Test Amp") const
    {
        // The version 0.6.0 differs from the descriptor's 2.0.2 on purpose: texts built here are
        // still accepted, so the application's version does not decide whether a bank is read.
        return std::string("{ \"Name\" : \"Read\", \"Application\" : { \"Name\" : \"") + application +
               "\", \"Vendor\" : \"Test Vendor\", \"Version\" : \"0.6.0\" }" + rest + " }";
    }

    AudioApplicationDescriptor descriptor{false};
    Program prototype;
};
} // namespace

TEST_F(ProgramBankTest, NewBankHoldsOneStampedCopyOfThePrototype)
{
    const ProgramBank bank("User", prototype, descriptor);
    // The number comes from the descriptor's "2.0.2", and the program inside carries the same one.
    EXPECT_EQ(bank.getVersion(), 2020);
    ASSERT_EQ(bank.getNumPrograms(), 1);
    EXPECT_EQ(bank.getCurrentProgramIndex(), 0);
    EXPECT_EQ(bank.getCurrentProgram()->getName().toStdString(), "Init");
    EXPECT_EQ(bank.getCurrentProgram()->getBankName().toStdString(), "User");
    EXPECT_EQ(bank.getCurrentProgram()->getVersion(), 2020);

    EXPECT_EQ(ProgramBank::getDefaultName().toStdString(), "User Presets 1");
    EXPECT_EQ(Program::getDefaultName().toStdString(), "User Preset 1");

    // Given no prototype, the bank makes its own from the descriptor, with "Test Amp" as model and
    // numbered parameter ids.
    const ProgramBank placeholders("Default", descriptor);
    EXPECT_EQ(placeholders.getPrototype().getName().toStdString(), "Default");
    EXPECT_EQ(placeholders.getPrototype().getModel().toStdString(), "Test Amp");
    EXPECT_EQ(placeholders.getProgram(0)->getParameter(1).getId().toStdString(), "Parameter 1");
}

TEST_F(ProgramBankTest, AddingANameThatDiffersOnlyInCaseReplacesTheProgram)
{
    ProgramBank bank = bankOf({"Clean", "Crunch", "Lead"});
    Program replacement = named("CRUNCH");
    replacement.setParameterValue(0, 0.9f);
    // "CRUNCH" matches "Crunch", so the program is replaced at index 1 and takes the new spelling.
    // The flag then makes that slot current rather than a new one at the end.
    bank.addProgram(replacement, true);
    EXPECT_EQ(names(bank), (std::vector<std::string>{"Clean", "CRUNCH", "Lead"}));
    EXPECT_EQ(bank.getCurrentProgramIndex(), 1);
    EXPECT_EQ(bank.getProgram(1)->getParameterValue(0), 0.9f);
    // The replacement was made outside the bank and is stamped on the way in.
    EXPECT_EQ(bank.getProgram(1)->getBankName().toStdString(), "Bank");

    // An unknown name is appended. With the flag false the current index stays at 1; the next add,
    // with true, moves it to the new last slot, 4.
    bank.addProgram(named("Solo"), false);
    EXPECT_EQ(bank.getNumPrograms(), 4);
    EXPECT_EQ(bank.getCurrentProgramIndex(), 1);
    bank.addProgram(named("Ambient"), true);
    EXPECT_EQ(bank.getCurrentProgramIndex(), 4);

    EXPECT_EQ(bank.findProgram("lead"), 2);
    EXPECT_TRUE(bank.containsProgram("SOLO"));
    // An empty name finds nothing, like a name that is not there.
    EXPECT_EQ(bank.findProgram(String()), -1);
    EXPECT_EQ(bank.findProgram("Nothing"), -1);
}

TEST_F(ProgramBankTest, RemovingProgramsMovesTheCurrentIndex)
{
    // Removing program 2 while 4 is current gives 3, since the current program slides down.
    // Removing the current program 4 also gives 3, the one before it, and removing 0 stays at 0
    // instead of going to -1. A removal behind the current program, or at 6 or -1, leaves the
    // index alone. Emptying the bank in the last row still gives 0.
    const struct
    {
        int count;
        int current;
        int removed;
        int currentAfter;
    } cases[] = {
        {6, 4, 2, 3}, {6, 4, 4, 3}, {6, 0, 0, 0}, {6, 2, 5, 2}, {6, 2, 6, 2}, {6, 2, -1, 2}, {1, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        ProgramBank bank = bankOf({"a", "b", "c", "d", "e", "f"});
        // Trimming from the end leaves the indices of the remaining programs as they were.
        while (bank.getNumPrograms() > c.count)
            bank.removeProgram(bank.getNumPrograms() - 1);
        bank.setCurrentProgramIndex(c.current);
        EXPECT_EQ(bank.removeProgram(c.removed), c.currentAfter) << c.count << " " << c.current << " " << c.removed;
        EXPECT_EQ(bank.getCurrentProgramIndex(), c.currentAfter);
    }
}

TEST_F(ProgramBankTest, CurrentIndexOutsideTheProgramsGivesNoProgram)
{
    ProgramBank bank = bankOf({"a", "b"});
    bank.removeCurrentProgram();
    bank.removeCurrentProgram();
    EXPECT_EQ(bank.getNumPrograms(), 0);
    // The index is 0 after the last removal, but no program stands there, so the pointer must be
    // checked before use.
    EXPECT_EQ(bank.getCurrentProgram(), nullptr);
    bank.removeCurrentProgram(); // nothing left: nothing happens
    // Sorting has to cope with having no current program to follow; it then leaves the index at
    // -1.
    bank.sortPrograms();
    EXPECT_EQ(bank.getCurrentProgramIndex(), -1);

    ProgramBank other = bankOf({"a", "b"});
    // The setter neither clamps nor refuses such an index in a way callers could notice; they get
    // a null program, as from getProgram.
    for (int index : {-1, 2, 1000})
    {
        other.setCurrentProgramIndex(index);
        EXPECT_EQ(other.getCurrentProgram(), nullptr) << index;
        EXPECT_EQ(other.getProgram(index), nullptr) << index;
    }
}

TEST_F(ProgramBankTest, SortingByNameKeepsTheCurrentProgram)
{
    ProgramBank bank = bankOf({"b", "A", "c"});
    bank.setCurrentProgramIndex(2);
    bank.sortPrograms();
    EXPECT_EQ(names(bank), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(bank.getCurrentProgramIndex(), 2);

    // Mixed case tells the orderings apart: comparing bytes would put C, K and Z before a, b, m
    // and y. The current program is followed by its identity and checked by name.
    ProgramBank larger = bankOf({"m", "Z", "a", "K", "b", "y", "C"});
    larger.setCurrentProgramIndex(3);
    larger.sortPrograms();
    EXPECT_EQ(names(larger), (std::vector<std::string>{"a", "b", "C", "K", "m", "y", "Z"}));
    EXPECT_EQ(larger.getCurrentProgram()->getName().toStdString(), "K");
}

TEST_F(ProgramBankTest, ReadOnlyBanksKeepNameAndVersionAndCopiesAreStamped)
{
    ProgramBank bank = bankOf({"a", "b"});
    // From here the name and version setters are ignored without any error.
    bank.setReadOnly(true);
    bank.setName("Renamed");
    bank.setVersion(1);
    EXPECT_EQ(bank.getName().toStdString(), "Bank");
    EXPECT_EQ(bank.getVersion(), 2020);

    bank.setReadOnly(false);
    bank.setName("Renamed");
    // Both setters pass the new value on to the programs already in the bank, so stamps never lag
    // behind the bank.
    bank.setVersion(3000);
    for (int i = 0; i < bank.getNumPrograms(); ++i)
    {
        EXPECT_EQ(bank.getProgram(i)->getBankName().toStdString(), "Renamed");
        EXPECT_EQ(bank.getProgram(i)->getVersion(), 3000);
    }

    ProgramBank assigned("Other", prototype, descriptor);
    assigned = bank;
    bank.getProgram(0)->setParameterValue(0, 0.1f);
    EXPECT_EQ(assigned.getProgram(0)->getParameterValue(0), 0.5f); // a deep copy
    EXPECT_EQ(names(assigned), names(bank));
    // Equality looks at the name without regard to case. The bank on the right has another version
    // and other programs, and the two still count as equal.
    EXPECT_TRUE(assigned == ProgramBank("RENAMED", descriptor));
}

TEST_F(ProgramBankTest, WritesTheBankObjectExactly)
{
    // Compares the whole text, so a change in key order, spacing or the six decimals of a value
    // fails here. Existing bank files depend on this layout being readable, which makes it a
    // format to change with care.
    ProgramBank bank("User", prototype, descriptor);
    bank.getProgram(0)->setParameterValue(1, 0.75f);
    // The lambda runs on the spot to provide a Variant that is already an object for toJSON to
    // fill.
    EXPECT_EQ(Pyrane::JSON::toString(
                  [&]
                  {
                      Variant object(Variant::TypeObject);
                      bank.toJSON(object);
                      return object;
                  }())
                  .toStdString(),
              "{ \"Name\" : \"User\", \"Application\" : { \"Name\" : \"Test Amp\", \"Vendor\" : \"Test Vendor\", "
              "\"Version\" : \"2.0.2\" }, \"Attributes\" : { \"Read Only\" : false, \"Version\" : 2020 }, "
              "\"Programs\" : [ { \"Model\" : \"Test Amp\", \"Name\" : \"Init\", \"Attributes\" : { \"Read Only\" : "
              "false, \"Copyable\" : true, \"Bank\" : \"User\", \"Version\" : 2020 }, \"Parameters\" : [ "
              "{ \"Gain\" : 0.500000 }, { \"Volume\" : 0.750000 } ], \"Metadata\" : { \"Cabinet\" : \"Cab 1\" } } ], "
              "\"Default Program\" : 0 }");
}

TEST_F(ProgramBankTest, ReaderTexts)
{
    // A valid program list, so the rows that use it can fail only because of the application name.
    const std::string programs = ", \"Programs\" : [ { \"Name\" : \"P\", \"Parameters\" : [] } ]";
    // Each row breaks one thing, and the message names it. The application name has to match
    // exactly: "test amp" and a trailing space are both refused. A program list that is an object
    // or a string is an error, whereas a missing or null list is accepted as empty in a later
    // test.
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {"[ ]", "JSON root is not an Object."},
        {"{ \"Name\" : 1 }", "Program Bank Name not valid."},
        {"{ \"Name\" : \"B\" }", "Application object not present."},
        {"{ \"Name\" : \"B\", \"Application\" : \"Test Amp\" }", "Application object not present."},
        {"{ \"Name\" : \"B\", \"Application\" : { \"Vendor\" : \"Test Vendor\" } }", "Application name not valid."},
        {bankText(programs, "test amp"), "Application name doesn't match."},
        {bankText(programs, "Test Amp "), "Application name doesn't match."},
        {bankText(", \"Metadata\" : [ 1 ]"), "Metadata object not valid."},
        {bankText(", \"Programs\" : { }"), "Error parsing programs array."},
        {bankText(", \"Programs\" : \"none\""), "Error parsing programs array."},
    };
    for (const auto& c : cases)
    {
        ProgramBank bank("Untouched", prototype, descriptor);
        const Result result = read(bank, c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.message.toStdString(), c.message) << c.text;
        // The old name and program must survive, so a read may replace the bank's content only
        // after the whole text has passed.
        EXPECT_EQ(bank.getName().toStdString(), "Untouched") << c.text;
        EXPECT_EQ(bank.getNumPrograms(), 1) << c.text;
    }
}

TEST_F(ProgramBankTest, ReadsProgramsOverThePrototypeAndSkipsBrokenOnes)
{
    ProgramBank bank("Scratch", prototype, descriptor);
    // Of the five program entries, "One" and "Two" survive. The second has no name, the third is a
    // number and "Broken" has parameters that are not an array; all three are skipped without
    // failing the read. The default index 1 therefore means "Two" in the kept list, not the second
    // entry of the text.
    const Result result = read(bank, bankText(", \"Attributes\" : { \"Read Only\" : true, \"Version\" : 600 }, "
                                              "\"Metadata\" : { \"Author\" : \"me\" }, \"Programs\" : [ "
                                              "{ \"Name\" : \"One\", \"Attributes\" : { \"Bank\" : \"Elsewhere\", "
                                              "\"Version\" : 5 }, \"Parameters\" : [ { \"Gain\" : 0.25 } ] }, "
                                              "{ \"Parameters\" : [ { \"Gain\" : 0.75 } ] }, 3, "
                                              "{ \"Name\" : \"Broken\", \"Parameters\" : 1 }, "
                                              "{ \"Name\" : \"Two\", \"Parameters\" : [ ] } ], "
                                              "\"Default Program\" : 1"));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(bank.getName().toStdString(), "Read");
    EXPECT_EQ(bank.getVersion(), 600);
    // The flag read from the text does not get in the way of taking over the name, version and
    // programs of the same text.
    EXPECT_TRUE(bank.isReadOnly());
    EXPECT_EQ(bank.getMetadata().findEntry("Author")->value.asString().toStdString(), "me");
    EXPECT_EQ(names(bank), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(bank.getCurrentProgramIndex(), 1);
    const Program& one = *bank.getProgram(0);
    EXPECT_EQ(one.getParameterValue(0), 0.25f);
    EXPECT_EQ(one.getParameterValue(1), 0.5f);          // the prototype's value
    EXPECT_EQ(one.getBankName().toStdString(), "Read"); // the bank's stamp wins over the program's
    EXPECT_EQ(one.getVersion(), 600);
    // The text gives no metadata for this program, so the prototype's entry stays.
    EXPECT_EQ(one.getMetadataValue("Cabinet").asString().toStdString(), "Cab 1");
}

TEST_F(ProgramBankTest, EmptyOrMissingProgramsAndStrayIndicesLoadSafely)
{
    // With no programs the index is -1 whatever the text says. Otherwise 7, -4, the largest int
    // and the string "1" all fall back to 0, while a valid 1 is kept.
    const struct
    {
        std::string rest;
        int programs;
        int current;
    } cases[] = {
        {", \"Programs\" : [], \"Default Program\" : 0", 0, -1},
        {", \"Default Program\" : 3", 0, -1},
        {", \"Programs\" : null", 0, -1},
        {", \"Programs\" : [ { \"Name\" : \"A\", \"Parameters\" : [] } ], \"Default Program\" : 7", 1, 0},
        {", \"Programs\" : [ { \"Name\" : \"A\", \"Parameters\" : [] } ], \"Default Program\" : -4", 1, 0},
        {", \"Programs\" : [ { \"Name\" : \"A\", \"Parameters\" : [] } ], \"Default Program\" : 2147483647", 1, 0},
        {", \"Programs\" : [ { \"Name\" : \"A\", \"Parameters\" : [] } ], \"Default Program\" : \"1\"", 1, 0},
        {", \"Programs\" : [ { \"Name\" : \"A\", \"Parameters\" : [] }, { \"Name\" : \"B\", \"Parameters\" : [] } "
         "], \"Default Program\" : 1",
         2, 1},
    };
    for (const auto& c : cases)
    {
        ProgramBank bank("Scratch", prototype, descriptor);
        ASSERT_TRUE(read(bank, bankText(c.rest)).ok) << c.rest;
        EXPECT_EQ(bank.getNumPrograms(), c.programs) << c.rest;
        EXPECT_EQ(bank.getCurrentProgramIndex(), c.current) << c.rest;
        // The pointer has to agree with the index: null for -1, a program otherwise.
        if (c.programs == 0)
            EXPECT_EQ(bank.getCurrentProgram(), nullptr);
        else
            EXPECT_NE(bank.getCurrentProgram(), nullptr);
    }
}

TEST_F(ProgramBankTest, RoundTripThroughARealFile)
{
    TempHome home;
    const auto banks = home.path() / "Banks";
    std::filesystem::create_directory(banks);
    const File folder(String(banks.c_str()));
    // The quotes in the third name have to be escaped when written and restored when read.
    ProgramBank bank = bankOf({"Clean", "Lead", "Crunch \"live\""});
    bank.setName("My Bank");
    // Differs from the descriptor's 2020, so a reader that restamped the bank with its own version
    // would be noticed.
    bank.setVersion(1999);
    bank.getMetadata().put("Author", Variant("me"));
    bank.getMetadata().put("Count", Variant(3));
    // Six decimals turn this into 0.333333, about 0.0000003 away, so it can't come back exactly.
    bank.getProgram(1)->setParameterValue(0, 0.3333333f);
    bank.getProgram(1)->setMetadataValue("Cabinet", Variant("Cab 12"));
    bank.getProgram(2)->setReadOnly(true);
    bank.setCurrentProgramIndex(2);
    // Set last, because a read-only bank would have ignored the new name and version above. It
    // does not prevent writing to a file.
    bank.setReadOnly(true);

    // The file name is the bank's name with ".bank" added.
    const File file = bank.getFileIn(folder);
    EXPECT_EQ(file.getFileName().toStdString(), "My Bank.bank");
    ASSERT_TRUE(bank.writeToFile(file).ok);
    // One file, no temporary left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(banks), {}), 1);

    ProgramBank read("Scratch", prototype, descriptor);
    const Result result = read.readFromFile(file);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(read.getName().toStdString(), "My Bank");
    EXPECT_EQ(read.getVersion(), 1999);
    EXPECT_TRUE(read.isReadOnly());
    EXPECT_EQ(read.getCurrentProgramIndex(), 2);
    EXPECT_EQ(read.getMetadata().size(), 2);
    EXPECT_EQ(read.getMetadata().findEntry("Count")->value.getInt(), 3);
    EXPECT_EQ(names(read), names(bank));
    for (int i = 0; i < bank.getNumPrograms(); ++i)
    {
        // Compares program by program, with names already checked above. The tolerance of 5e-7 is
        // half a unit in the sixth decimal, the largest error that rounding to the written form
        // can cause.
        const Program& a = *bank.getProgram(i);
        const Program& b = *read.getProgram(i);
        EXPECT_EQ(b.getModel().toStdString(), a.getModel().toStdString());
        EXPECT_EQ(b.isReadOnly(), a.isReadOnly());
        EXPECT_EQ(b.isCopyable(), a.isCopyable());
        EXPECT_EQ(b.getBankName().toStdString(), "My Bank");
        EXPECT_EQ(b.getVersion(), 1999);
        // Filling in a program from the file must not count as an edit.
        EXPECT_FALSE(b.isModified());
        EXPECT_EQ(b.getMetadataValue("Cabinet"), a.getMetadataValue("Cabinet"));
        for (int p = 0; p < a.getNumParameters(); ++p)
            EXPECT_NEAR(b.getParameterValue(p), a.getParameterValue(p), 5e-7f);
    }

    // Rewriting replaces the file whole.
    read.setReadOnly(false);
    // Two programs make a shorter text than three, so any tail left from the first write would
    // spoil the next read.
    read.removeProgram(0);
    ASSERT_TRUE(read.writeToFile(file).ok);
    ProgramBank again("Scratch", prototype, descriptor);
    ASSERT_TRUE(again.readFromFile(file).ok);
    EXPECT_EQ(again.getNumPrograms(), 2);
}

TEST_F(ProgramBankTest, ReadsABankFileWrittenByHand)
{
    TempHome home;
    const auto path = home.path() / "Hand.bank";
    // Uses line breaks and spacing the writer does not produce, and leaves out vendor, attributes,
    // model and "Gain". The temporary stream closes at the end of the statement, so the text is on
    // disk before it is read.
    std::ofstream(path) << "{\n  \"Name\": \"Hand\",\n  \"Application\": {\"Name\": \"Test Amp\"},\n"
                           "  \"Programs\": [{\"Name\": \"X\", \"Parameters\": [{\"Volume\": 0.125}]}],\n"
                           "  \"Default Program\": 0\n}\n";
    ProgramBank bank("Scratch", prototype, descriptor);
    const Result result = bank.readFromFile(File(String(path.c_str())));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(bank.getName().toStdString(), "Hand");
    // Without attributes the version is 0, not the 2020 of the reading application.
    EXPECT_EQ(bank.getVersion(), 0);
    EXPECT_FALSE(bank.isReadOnly());
    ASSERT_EQ(bank.getNumPrograms(), 1);
    // The value is placed by its id: "Volume" is the first entry in the text but parameter 1 of
    // the prototype.
    EXPECT_EQ(bank.getProgram(0)->getParameterValue(1), 0.125f);
}

TEST_F(ProgramBankTest, HostileBankFilesAreRefusedWithoutHarm)
{
    TempHome home;
    // Writes the bytes unchanged and hands back the file. The stream is a temporary, so it is
    // closed before the return.
    const auto put = [&](const char* name, const std::string& bytes)
    {
        std::ofstream(home.path() / name, std::ios::binary) << bytes;
        return File(String((home.path() / name).c_str()));
    };
    std::filesystem::create_directory(home.path() / "Folder.bank");
    // A hundred thousand open brackets: a parser that calls itself for each level without a limit
    // would run out of stack instead of returning an error.
    std::string nested(100000, '[');

    // The cut at 90 bytes falls inside the key "Version". The binary text needs its explicit
    // length because it begins with a null byte, which would otherwise end the string at once.
    // "42" is valid JSON but no object, and the last two are a directory and a path where nothing
    // exists.
    const File files[] = {
        put("Cut.bank", bankText(", \"Programs\" : [ { \"Name\" : \"A\", ").substr(0, 90)),
        put("Binary.bank", std::string("\0\xff\xfe{\x01\x80", 7)),
        put("Nested.bank", nested),
        put("Empty.bank", ""),
        put("Number.bank", "42"),
        File(String((home.path() / "Folder.bank").c_str())),
        File(String((home.path() / "Missing.bank").c_str())),
    };
    for (const File& file : files)
    {
        ProgramBank bank("Untouched", prototype, descriptor);
        const Result result = bank.readFromFile(file);
        EXPECT_FALSE(result.ok) << file.getPath();
        // Whatever went wrong, the caller gets some text to show, and the bank keeps its single
        // program.
        EXPECT_FALSE(result.message.isNullOrEmpty()) << file.getPath();
        EXPECT_EQ(bank.getNumPrograms(), 1) << file.getPath();
    }

    // A file far larger than any bank is refused before it is read.
    const auto big = home.path() / "Big.bank";
    // resize_file needs an existing file, so an empty one is made first and then stretched to 2^30
    // bytes, one gibibyte, without writing that much data.
    std::ofstream(big).close();
    std::filesystem::resize_file(big, std::uintmax_t(1) << 30);
    ProgramBank bank("Untouched", prototype, descriptor);
    EXPECT_FALSE(bank.readFromFile(File(String(big.c_str()))).ok);
}

TEST_F(ProgramBankTest, FileNamesStayInTheFolderAndFailedWritesAreReported)
{
    TempHome home;
    const File folder(String(home.path().c_str()));
    ProgramBank bank = bankOf({"a"});
    // Each slash becomes an underscore while the dots stay, so the name turns into one
    // harmless-looking component and the file remains a direct child of the folder.
    bank.setName("../../etc/x");
    const File file = bank.getFileIn(folder);
    EXPECT_EQ(file.getParentDirectory(), folder);
    EXPECT_EQ(file.getFileName().toStdString(), ".._.._etc_x.bank");

    // Running as root, a read-only folder would not stop the write; a file in place of the
    // folder does.
    std::ofstream(home.path() / "NotAFolder") << "x";
    // The parent in this path is an ordinary file, so nothing can be created beneath it.
    const File blocked(String((home.path() / "NotAFolder" / "B.bank").c_str()));
    EXPECT_FALSE(bank.writeToFile(blocked).ok);
    // The failed write must not have replaced or emptied the file that stood in the way.
    std::ifstream kept(home.path() / "NotAFolder");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");
}

TEST_F(ProgramBankTest, ABankAskingForMoreProgramsThanAnyRealOneIsRefused)
{
    const auto programs = [](int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::string(i == 0 ? "" : ", ") + "{ \"Name\" : \"P\", \"Parameters\" : [] }";
        return ", \"Programs\" : [ " + text + " ]";
    };
    ProgramBank bank("Untouched", prototype, descriptor);
    // One program over the limit refuses the whole text rather than cutting the list short, and
    // the bank keeps what it had.
    const Result result = read(bank, bankText(programs(ProgramBank::maximumPrograms + 1)));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.toStdString(), "Too many programs.");
    EXPECT_EQ(bank.getNumPrograms(), 1);

    // Exactly the limit is allowed. All these programs are called "P" and all are kept: unlike
    // addProgram, the reader does not merge equal names.
    ASSERT_TRUE(read(bank, bankText(programs(ProgramBank::maximumPrograms))).ok);
    EXPECT_EQ(bank.getNumPrograms(), ProgramBank::maximumPrograms);
}

TEST_F(ProgramBankTest, ABankRemembersTheFileItWasReadFromAndCopiesKeepIt)
{
    TempHome home;
    const File folder(String(home.path().c_str()));
    // A file whose name is not its bank's.
    const File file = folder.getChildFile("renamed by hand.bank");
    ASSERT_TRUE(bankOf({"a", "b"}).writeToFile(file).ok);

    ProgramBank read("Scratch", prototype, descriptor);
    // A bank that was never read from disk has an empty path.
    EXPECT_TRUE(read.getFile().getPath().isNullOrEmpty());
    ASSERT_TRUE(read.readFromFile(file).ok);
    EXPECT_EQ(read.getFile(), file);
    // getFileIn builds the path from the bank's name, here "Bank.bank", so only getFile leads back
    // to the renamed file. Saving to the former would leave a second file beside the first.
    EXPECT_NE(read.getFileIn(folder), file);
    const ProgramBank copy(read);
    EXPECT_EQ(copy.getFile(), file);
    ProgramBank assigned("Other", prototype, descriptor);
    // Assignment takes over the source's file as well, just as the copy constructor does.
    assigned = read;
    EXPECT_EQ(assigned.getFile(), file);

    // A failed read records nothing.
    ProgramBank missing("Scratch", prototype, descriptor);
    EXPECT_FALSE(missing.readFromFile(folder.getChildFile("missing.bank")).ok);
    EXPECT_TRUE(missing.getFile().getPath().isNullOrEmpty());
}

TEST_F(ProgramBankTest, ANewFileNeverReplacesWhatStandsAtItsName)
{
    TempHome home;
    const File folder(String(home.path().c_str()));
    const ProgramBank bank = bankOf({"a"});
    const File file = bank.getFileIn(folder);
    // Succeeds because nothing stands at that path yet; unlike writeToFile, this call does not
    // replace.
    ASSERT_TRUE(bank.writeToNewFile(file).ok);
    ProgramBank read("Scratch", prototype, descriptor);
    ASSERT_TRUE(read.readFromFile(file).ok);
    EXPECT_EQ(names(read), names(bank));

    // Another bank aimed at the same path is refused, and reading again has to give the first
    // bank's single program, which shows the file was not touched on the way to the error.
    EXPECT_FALSE(bankOf({"x", "y"}).writeToNewFile(file).ok);
    ASSERT_TRUE(read.readFromFile(file).ok);
    EXPECT_EQ(names(read), names(bank));
}
