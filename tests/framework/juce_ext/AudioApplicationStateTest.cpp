/*
 * Checks that plugin state is saved as one JSON text ending in a zero byte and restored from it,
 * and that bank files and program folders are loaded and converted. State bytes come from
 * getStateInformation or are built by hand; after a restore the tests look at the current program,
 * the host values and the session metadata. A restore has two parts that succeed or fail
 * separately: placing the program in a bank and making it current, and merging the session
 * metadata member by member. The folder tests work in a temporary home and call the loaders
 * directly.
 */
#include <gtest/gtest.h>

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/TempHome.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using Pyrane::Program;
using Pyrane::ProgramBank;
using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::TestApplication;

namespace
{
// Copies by size and not up to the first zero, so the terminator stays visible to the tests.
std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// size() leaves out the zero that std::string keeps for itself, so a state's terminator has to be
// part of the string.
void restore(TestApplication& app, const std::string& bytes)
{
    app.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

Variant parseState(const std::string& bytes)
{
    Variant root;
    // c_str() ends at the first zero, so the terminator does not reach the parser.
    EXPECT_TRUE(Pyrane::JSON::parse(String(bytes.c_str()), root).ok);
    return root;
}
} // namespace

TEST(AudioApplicationState, StateIsTheProgramJSONWithSessionMetadataAndOneZeroByte)
{
    TestApplication app;
    juce::MemoryBlock plain;
    app.getStateInformation(plain);
    std::string bytes = bytesOf(plain);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\0');
    // strlen stops at the first zero; finding it at size - 1 rules out another one inside the
    // text.
    EXPECT_EQ(std::strlen(bytes.c_str()), bytes.size() - 1); // one zero byte, at the end
    EXPECT_EQ(bytes.find("Session Metadata"), std::string::npos);

    app.setSessionMetadataValue("Input Level", Variant(0.5));
    app.setSessionMetadataValue("Tuner", Variant(true));
    juce::MemoryBlock withSession("prefix", 6);
    app.getStateInformation(withSession);
    bytes = bytesOf(withSession);
    ASSERT_EQ(bytes.substr(0, 6), "prefix"); // appended to what the block held
    bytes = bytes.substr(6);
    EXPECT_EQ(bytes.back(), '\0');

    // The program's own members, then the session metadata, in one object.
    const Variant root = parseState(bytes);
    EXPECT_EQ(root.getProperty("Name").getString().toStdString(), "Alpha");
    EXPECT_TRUE(root.getProperty("Parameters").isArray());
    EXPECT_EQ(root.getPropertyName(root.getNumProperties() - 1).toStdString(), "Session Metadata");
    const Variant& session = root.getProperty("Session Metadata");
    EXPECT_EQ(session.getProperty("Input Level").getDouble(), 0.5);
    EXPECT_TRUE(session.getProperty("Tuner").getBool());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
}

TEST(AudioApplicationState, StateRoundTripsIntoAnotherInstance)
{
    std::string bytes;
    {
        TestApplication app;
        app.selectProgram(1, false);
        app.getHostParameter(1)->setValueNotifyingHost(0.8f);
        app.getHostParameter(2)->setValueNotifyingHost(1.0f);
        app.setProgramMetadata("IRPath", Variant("cab-z.wav"));
        app.setSessionMetadataValue("Input Level", Variant(0.25));
        juce::MemoryBlock state;
        app.getStateInformation(state);
        bytes = bytesOf(state);
    }
    TestApplication other;
    // One member that the state also holds and one that it lacks: the first must be overwritten
    // with 0.25, the second must survive.
    other.setSessionMetadataValue("Input Level", Variant(1.0));
    other.setSessionMetadataValue("Untouched", Variant(7));
    restore(other, bytes);
    // The program of that name receives the values and becomes current.
    EXPECT_EQ(other.current().getName().toStdString(), "Bravo");
    EXPECT_NEAR(other.hostValue(1), 0.8f, 1e-5f);
    EXPECT_NEAR(other.hostValue(2), 1.0f, 1e-5f);
    EXPECT_EQ(other.getProgramMetadata("IRPath").getString().toStdString(), "cab-z.wav");
    EXPECT_EQ(other.getSessionMetadata("Input Level").getDouble(), 0.25);
    EXPECT_EQ(other.getSessionMetadata("Untouched").getInt(), 7);
    // "Bravo" existed already and took the values itself, so no program was added.
    EXPECT_EQ(other.getProgramBankAggregator().getCurrentBank()->getNumPrograms(), 3);
}

TEST(AudioApplicationState, HostileBlocksChangeNothing)
{
    TestApplication app;
    app.setSessionMetadataValue("Input Level", Variant(0.5));
    juce::MemoryBlock before;
    app.getStateInformation(before);

    // Strings with a zero inside are given an explicit length, because a plain literal would end
    // at that zero and lose the terminator.
    const std::string cases[] = {
        std::string(),                           // size 0
        std::string(1, '\0'),                    // one zero byte
        std::string("{"),                        // one byte
        std::string("{}\0", 3),                  // parses, but holds no program
        std::string("{ \"Name\" : \"Alpha\" }"), // no terminator: the "}" is lost
        std::string("\xff\xfe{}\0", 5),          // not UTF-8
        std::string("[1, 2, 3]\0", 10),          // not an object
        std::string("{ \"Name\" : 3 }\0", 15),   // no program name
        std::string("{\"Name\":\"X\",\"Parameters\":[{\"Gain\":0.3}],\"Session Metadata\":{\"Input"), // cut short
    };
    for (const std::string& bytes : cases)
    {
        // All cases share one application, so a change left by one of them also shows up in those
        // after it.
        restore(app, bytes);
        juce::MemoryBlock after;
        app.getStateInformation(after);
        EXPECT_EQ(bytesOf(after), bytesOf(before)) << "after " << bytes.size() << " bytes";
    }
    app.setStateInformation(nullptr, 0);
    // A size without data must be refused too, before any byte is read.
    app.setStateInformation(nullptr, 100);
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getNumPrograms(), 3);
}

TEST(AudioApplicationState, AFailedProgramStillAppliesItsSessionMetadata)
{
    TestApplication app;
    app.setSessionMetadataValue("Input Level", Variant(0.5));
    // The length 64 is 63 characters and the zero. There is no "Name", so the program part fails
    // while the metadata still applies.
    const std::string bytes("{ \"Session Metadata\" : { \"Input Level\" : 0.9, \"Tuner\" : \"x\" } }\0", 64);
    restore(app, bytes);
    EXPECT_EQ(app.getSessionMetadata("Input Level").getDouble(), 0.9);
    EXPECT_EQ(app.getSessionMetadata("Tuner").getString().toStdString(), "x");
    // A refused member is skipped and the others stay.
    const std::string refused("{ \"Session Metadata\" : { \"Input Level\" : \"loud\" } }\0", 52);
    // Text is not accepted for "Input Level", so the 0.9 from the first restore remains.
    restore(app, refused);
    EXPECT_EQ(app.getSessionMetadata("Input Level").getDouble(), 0.9);
    EXPECT_EQ(app.current().getName().toStdString(), "Alpha");
}

TEST(AudioApplicationState, AStateWithoutItsTerminatorIsReadWithoutItsLastByte)
{
    TestApplication app;
    // Older hosts may hand back the text plus one extra byte in place of the zero.
    Program bravo(*app.getProgramBankAggregator().getCurrentBank()->getProgram(1));
    bravo.setParameterValue(0, 0.6f);
    Variant object(Variant::TypeObject);
    bravo.toJSON(object);
    const std::string text(Pyrane::JSON::toString(object).toUTF8());
    // The last byte is dropped without looking at what it is. Here that is the closing brace,
    // parsing fails and "Alpha" stays current; in the second call it is the added space, and the
    // JSON survives.
    restore(app, text); // without the zero, the closing brace is lost
    EXPECT_EQ(app.current().getName().toStdString(), "Alpha");
    restore(app, text + " ");
    EXPECT_EQ(app.current().getName().toStdString(), "Bravo");
    EXPECT_NEAR(app.hostValue(0), 0.6f, 1e-5f);
}

TEST(AudioApplicationState, RestoringDefaultNamesAddsAUserPresetToTheCurrentBank)
{
    // "User Preset 1" is taken on purpose, to force a new name below.
    TestApplication app({"Alpha", "User Preset 1"});
    Program program(PyraneTest::makeTestPrototype());
    program.setBankName("Default");
    program.setParameterValue(0, 0.66f);
    Variant object(Variant::TypeObject);
    program.toJSON(object);
    const String text = Pyrane::JSON::toString(object);
    std::string bytes(text.toUTF8());
    bytes.push_back('\0');
    restore(app, bytes);
    ProgramBank* bank = app.getProgramBankAggregator().getCurrentBank();
    EXPECT_EQ(bank->getName().toStdString(), "Factory");
    EXPECT_EQ(bank->getNumPrograms(), 3);
    // A program named "Default" is stored as "User Preset 1"; that name is in use, so a 2 is
    // appended. With no user bank present it joins "Factory", making 2 + 1 = 3 programs.
    EXPECT_EQ(app.current().getName().toStdString(), "User Preset 1 2");
    EXPECT_TRUE(app.current().isUnsaved());
    EXPECT_NEAR(app.hostValue(0), 0.66f, 1e-5f);
}

TEST(AudioApplicationState, RestoringIntoAnExistingUserBank)
{
    TestApplication app;
    ProgramBank user("User Presets 1", PyraneTest::makeTestPrototype(), PyraneTest::testDescriptor());
    // Emptied first, so that "Kept" is the bank's only program and the count of 1 below is
    // meaningful.
    user.removeProgram(0); // the prototype's copy
    Program kept(PyraneTest::makeTestPrototype());
    kept.setName("Kept");
    user.addProgram(kept, true);
    // Not made current, so the switch away from "Factory" has to come from the restore.
    app.getProgramBankAggregator().addBank(user, false);

    Program program(PyraneTest::makeTestPrototype());
    // Bank "Default" leads to the existing "User Presets 1". "Kept" is found there and takes the
    // values instead of being added a second time.
    program.setBankName("Default");
    program.setName("Kept");
    program.setParameterValue(2, 1.0f);
    Variant object(Variant::TypeObject);
    program.toJSON(object);
    std::string bytes(Pyrane::JSON::toString(object).toUTF8());
    bytes.push_back('\0');
    restore(app, bytes);
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getName().toStdString(), "User Presets 1");
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getNumPrograms(), 1);
    EXPECT_EQ(app.current().getName().toStdString(), "Kept");
    EXPECT_NEAR(app.hostValue(2), 1.0f, 1e-5f);
}

TEST(AudioApplicationFolders, MissingFoldersGiveOneDefaultBank)
{
    TempHome home;
    TestApplication app;
    // Cleared first, so the single bank counted below can only come from the load.
    app.getProgramBankAggregator().removeAllBanks();
    app.loadProgramBanks(Pyrane::File((home.path() / "none").string().c_str()), "bank", "Factory",
                         PyraneTest::makeTestPrototype());
    ASSERT_EQ(app.getProgramBankAggregator().getNumBanks(), 1);
    // The requested name "Factory" is not used for the substitute bank.
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getName().toStdString(), "Default");
}

TEST(AudioApplicationFolders, ConvertedProgramFilesAreReplacedNotAppended)
{
    TempHome home;
    TestApplication app;
    const std::filesystem::path banks = home.path() / "banks";
    const std::filesystem::path programs = home.path() / "programs";
    std::filesystem::create_directories(banks);
    // The colon here and the slash in "Lead/Solo" cannot stay in folder and file names; both are
    // removed, giving "My Bank" and "LeadSolo.json".
    ProgramBank bank("My: Bank", PyraneTest::makeTestPrototype(), PyraneTest::testDescriptor());
    bank.removeProgram(0);
    Program first(PyraneTest::makeTestPrototype());
    first.setName("Lead/Solo");
    first.setParameterValue(0, 0.8f);
    bank.addProgram(first, true);
    ASSERT_TRUE(bank.writeToFile(Pyrane::File((banks / "my.bank").string().c_str())).ok);

    // The second run meets the files of the first and has to replace their content.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(app.convertBankFilesToProgramFolders(Pyrane::File(banks.string().c_str()), "bank",
                                                         Pyrane::File(programs.string().c_str()), "json",
                                                         PyraneTest::makeTestPrototype()));
    const std::filesystem::path file = programs / "My Bank" / "LeadSolo.json";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Variant root;
    ASSERT_TRUE(Pyrane::JSON::parse(String(text.c_str()), root).ok);
    // The first and the last occurrence at one position mean the name was written once; appended
    // text would hold a second one. The next check makes sure there is one at all.
    EXPECT_EQ(text.find("\"Name\""), text.rfind("\"Name\"")) << "written twice into one file: " << text;
    EXPECT_EQ(root.getProperty("Name").getString().toStdString(), "LeadSolo");

    // The folders read back as banks, one program per file.
    app.loadProgramFolders(Pyrane::File(programs.string().c_str()), "json", "My Bank", PyraneTest::makeTestPrototype());
    // The name passed to the loader picks the bank that becomes current.
    ProgramBank* loaded = app.getProgramBankAggregator().getCurrentBank();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getName().toStdString(), "My Bank");
    // A bank made from the prototype holds its "Default" copy too.
    ASSERT_EQ(loaded->getNumPrograms(), 2);
    // Looked up by name, so the test does not depend on the order of the two programs.
    const Program* solo = loaded->getProgram(loaded->findProgram("LeadSolo"));
    ASSERT_NE(solo, nullptr);
    EXPECT_NEAR(solo->getParameterValue(0), 0.8f, 1e-5f);
}

TEST(AudioApplicationState, AReadOnlyDefaultProgramIsRestoredUnderTheUserName)
{
    TestApplication app;
    const std::string bytes(
        "{ \"Name\" : \"Default\", \"Attributes\" : { \"Read Only\" : true, \"Bank\" : \"Default\" }, "
        "\"Parameters\" : [ { \"Gain\" : 0.4 } ] }");
    // The zero is added as a string of length 1, because appending the literal "\0" would add
    // nothing.
    restore(app, bytes + std::string(1, '\0'));
    EXPECT_EQ(app.current().getName().toStdString(), "User Preset 1");
    // The read-only mark is dropped along with the name, although the state sets it.
    EXPECT_FALSE(app.current().isReadOnly());
    // Saved and restored again, it keeps that name.
    juce::MemoryBlock saved;
    app.getStateInformation(saved);
    TestApplication other;
    other.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // The second application has no program of this name, so no number is appended.
    EXPECT_EQ(other.current().getName().toStdString(), "User Preset 1");
    EXPECT_NEAR(other.hostValue(0), 0.4f, 1e-5f);
}
