/*
 * Checks the factory banks from their built-in texts to the banks a user sees at start. The texts
 * are parsed and compared with the parameter table, written to a temporary folder through a
 * FactoryBankFolder, and read back by BankLoader into an aggregator. The writing tests cover
 * existing files, an impossible folder and several processes at once. The loading tests cover
 * which files count as banks, which bank becomes current and what happens when there is nothing to
 * load.
 */
#include <gtest/gtest.h>

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "processor/BankLoader.h"
#include "processor/FactoryBanks.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProperties.h"
#include "processor/PrototypeProgram.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Pyrane;
namespace fs = std::filesystem;

namespace
{

// A parse error is recorded as a failure but does not stop the test, so the caller's own checks
// still run on whatever `value` then holds.
Variant parsed(const String& text)
{
    Variant value;
    EXPECT_TRUE(JSON::parse(text, value).ok);
    return value;
}

// Gives each loading test its own empty aggregator; the properties behind it are the process-wide
// instance.
struct Loaded
{
    Loaded() : banks(*PluginProperties::getInstance()) {}
    ProgramBankAggregator banks;
};

} // namespace

TEST(FactoryBanks, ThreeBanksOfTheFixedShape)
{
    const auto& texts = FactoryBanks::getTexts();
    // An assertion, since the loop below indexes three texts and would run past the end of a
    // shorter list.
    ASSERT_EQ(texts.size(), 3u);
    const std::vector<std::string> files = {"01 Orsk Talvo Presets.bank", "02 Orsk Talvo Custom Presets.bank",
                                            "03 QZV Tones Presets.bank"};
    const std::vector<int> counts = {11, 17, 13};
    for (std::size_t b = 0; b < 3; ++b)
    {
        const auto& text = texts[b];
        SCOPED_TRACE(files[b]);
        EXPECT_EQ(text.fileName.toStdString(), files[b]);
        EXPECT_EQ(text.bankName.toStdString() + ".bank", files[b]);
        EXPECT_EQ(text.numPrograms, counts[b]);

        const Variant bank = parsed(text.text);
        EXPECT_EQ(bank.getProperty("Name").getString().toStdString(), text.bankName.toStdString());
        const Variant& app = bank.getProperty("Application");
        EXPECT_EQ(app.getProperty("Name").getString().toStdString(), "QZV Corvanta - Orsk Talvo");
        EXPECT_EQ(app.getProperty("Vendor").getString().toStdString(), "QZV Tones");
        EXPECT_EQ(app.getProperty("Version").getString().toStdString(), "0.6.0");
        const Variant& attributes = bank.getProperty("Attributes");
        // A count of one means that "Read Only" is the sole attribute.
        EXPECT_EQ(attributes.getNumProperties(), 1);
        EXPECT_TRUE(attributes.getProperty("Read Only").getBool());
        EXPECT_EQ(bank.getProperty("Default Program").getInt(), 0);
        // The type is checked besides the value, so the index has to be stored as an integer.
        EXPECT_TRUE(bank.getProperty("Default Program").isInt());

        const auto& programs = bank.getProperty("Programs").asArray();
        ASSERT_EQ(programs.size(), counts[b]);
        std::set<std::string> names;
        for (int p = 0; p < programs.size(); ++p)
        {
            const Variant& program = programs[p];
            const std::string name = program.getProperty("Name").getString().toStdString();
            SCOPED_TRACE(name);
            // `insert` reports false for a name already in the set, so two programs of one bank
            // may not share a name.
            EXPECT_TRUE(names.insert(name).second);
            // The presence check comes first to tell a stored null from a property that was left
            // out.
            EXPECT_TRUE(program.hasProperty("Model"));
            EXPECT_TRUE(program.getProperty("Model").isVoid());
            const Variant& programAttributes = program.getProperty("Attributes");
            EXPECT_TRUE(programAttributes.getProperty("Read Only").getBool());
            EXPECT_EQ(programAttributes.getProperty("Bank").getString().toStdString(), text.bankName.toStdString());
            // Factory programs carry no version; the loader stamps one when it adapts the bank.
            EXPECT_FALSE(programAttributes.hasProperty("Version"));
            if (b < 2)
            {
                char number[16];
                std::snprintf(number, sizeof number, "%02d ", p + 1);
                // `rfind` with position 0 can only match at the start, which makes this a prefix
                // test: the program at index 0 must begin with "01 ".
                EXPECT_EQ(name.rfind(number, 0), 0u);
            }

            const auto& parameters = program.getProperty("Parameters").asArray();
            // The position in this array is the parameter index, so the length must be right
            // before the table is indexed with it below.
            ASSERT_EQ(parameters.size(), ProductParameters::numFactoryStoredParameters);
            for (int i = 0; i < parameters.size(); ++i)
            {
                // Each entry is an object with a single property, the parameter's id as name and
                // its value on the 0 to 1 scale. Matching ids position by position proves that the
                // file follows the order of the table.
                ASSERT_EQ(parameters[i].getNumProperties(), 1);
                EXPECT_EQ(parameters[i].getPropertyName(0).toStdString(),
                          ProductParameters::parameters[static_cast<std::size_t>(i)].id);
                const float value = parameters[i].getPropertyValue(0).toFloat();
                EXPECT_TRUE(parameters[i].getPropertyValue(0).isNumber());
                EXPECT_GE(value, 0.0f);
                EXPECT_LE(value, 1.0f);
            }

            const Variant& metadata = program.getProperty("Metadata");
            ASSERT_EQ(metadata.getNumProperties(), 4);
            // With the count of four above, these checks leave no room for any other metadata key.
            EXPECT_TRUE(metadata.getProperty("IRPathA").isString());
            EXPECT_TRUE(metadata.getProperty("IRPathB").isString());
            EXPECT_TRUE(metadata.getProperty("AmpCabinetALocked").isBool());
            EXPECT_TRUE(metadata.getProperty("AmpCabinetBLocked").isBool());
            if (b == 1)
            {
                char path[96];
                // The program at index 0 expects "01 IR.wav" and the one at 16 expects "17
                // IR.wav". The "${documents}" part is literal text in the bank, so no path of the
                // building machine gets in. The result is about 50 characters long and fits the
                // buffer.
                std::snprintf(path, sizeof path, "${documents}/QZV/Corvanta/Orsk Talvo/IRs/%02d IR.wav", p + 1);
                EXPECT_EQ(metadata.getProperty("IRPathA").getString().toStdString(), path);
            }
        }
    }
}

// Reads parameters by position, which works because the stored order follows the table. Index 31
// is "Dist Status", a switch that counts as on from 0.5 upwards, while index 109 counts only at
// exactly 1.
TEST(FactoryBanks, ThirdBankHoldsMixerAndDistortionTones)
{
    const Variant bank = parsed(FactoryBanks::getTexts()[2].text);
    int mixer = 0;
    int distortion = 0;
    for (const Variant& program : bank.getProperty("Programs").asArray())
    {
        const auto& parameters = program.getProperty("Parameters").asArray();
        mixer += parameters[109].getPropertyValue(0).toFloat() == 1.0f ? 1 : 0;
        distortion += parameters[31].getPropertyValue(0).toFloat() >= 0.5f ? 1 : 0;
    }
    EXPECT_EQ(mixer, 3);
    EXPECT_GE(distortion, 2);
}

TEST(FactoryBanks, FirstStartWritesTheBanksAndSelectsTheFirst)
{
    TempHome home;
    // The folder does not exist yet, so writing has to create it along with its parents.
    const fs::path folder = home.path() / "Documents/QZV/Corvanta/Orsk Talvo/Banks";
    FactoryBankFolder record(File(String(folder.string())));
    ASSERT_TRUE(FactoryBanks::writeFactoryBanks(record));
    for (const auto& text : FactoryBanks::getTexts())
        EXPECT_EQ(readBytes(folder / text.fileName.toStdString()), text.text.toStdString());
    // Nothing but the three banks is left behind (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);

    Loaded loaded;
    // Loads from the folder the record holds, so the same path is used for writing and reading.
    BankLoader::loadBanks(loaded.banks, createPrototypeProgram(), record.folder, *PluginProperties::getInstance());
    ASSERT_EQ(loaded.banks.getNumBanks(), 3);
    ASSERT_NE(loaded.banks.getCurrentBank(), nullptr);
    EXPECT_EQ(loaded.banks.getCurrentBank()->getName().toStdString(), "01 Orsk Talvo Presets");
    // Being current is not enough: the bank must also have its first program selected, as the
    // check of program values below reads through it.
    EXPECT_EQ(loaded.banks.getCurrentBank()->getCurrentProgramIndex(), 0);
    EXPECT_EQ(loaded.banks.getBank(1)->getNumPrograms(), 17);
    EXPECT_EQ(loaded.banks.getBank(2)->getNumPrograms(), 13);
    // Parameters the files leave out keep the table's defaults.
    const Program& program = *loaded.banks.getCurrentBank()->getCurrentProgram();
    // Index 117 is "Cab A Mic X" and 122 is "Cab A LPF"; their values come from the prototype
    // program handed to the loader.
    EXPECT_FLOAT_EQ(program.getParameterValue(117), 0.3f);
    EXPECT_FLOAT_EQ(program.getParameterValue(122), 1.0f);
}

TEST(FactoryBanks, AnExistingFileIsNeverReplaced)
{
    TempHome home;
    const fs::path folder = home.path() / "Banks";
    fs::create_directories(folder);
    const std::string edited = "{ \"edited by the user\" : true }";
    // Only the second of the three files exists beforehand, so the test sees both cases in one
    // run: this one is kept and the others are still written.
    writeBytes(folder / "02 Orsk Talvo Custom Presets.bank", edited);
    FactoryBankFolder record(File(String(folder.string())));
    // Finding a file already there counts as success, not as a failed write.
    EXPECT_TRUE(FactoryBanks::writeFactoryBanks(record));
    EXPECT_EQ(readBytes(folder / "02 Orsk Talvo Custom Presets.bank"), edited);
    EXPECT_EQ(readBytes(folder / "01 Orsk Talvo Presets.bank"), FactoryBanks::getTexts()[0].text.toStdString());
}

TEST(FactoryBanks, AFolderThatCannotBeMadeWritesNothing)
{
    TempHome home;
    const fs::path blocker = home.path() / "Banks";
    // A regular file cannot have children, so creating "Banks/Banks" fails even for a user who may
    // write anywhere, which a permission-based test could not guarantee.
    writeBytes(blocker, "a file where the folder should be");
    FactoryBankFolder record(File(String((blocker / "Banks").string())));
    EXPECT_FALSE(FactoryBanks::writeFactoryBanks(record));
    EXPECT_EQ(readBytes(blocker), "a file where the folder should be");
}

// Six processes race to fill the same folder. Each must report success, including those that find
// the files already written, and the folder must end up with three complete files and no
// leftovers.
TEST(FactoryBanks, ProcessesStartingTogetherNeverCutOrOverwriteABank)
{
    TempHome home;
    for (int round = 0; round < 8; ++round)
    {
        // A fresh folder per round repeats the first start, the only moment when the files are
        // still missing; reusing one would leave seven rounds without a race.
        const fs::path folder = home.path() / ("Banks" + std::to_string(round));
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i)
        {
            const pid_t child = ::fork();
            // A failed fork returns -1, which must not reach the list of children to wait for.
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                // Each process has its own record and lock, like separate hosts.
                FactoryBankFolder record(File(String(folder.string())));
                ::_exit(FactoryBanks::writeFactoryBanks(record) ? 0 : 1);
            }
            children.push_back(child);
        }
        // All children must have ended before the folder is examined, or a file still being
        // written could be counted or compared.
        for (const pid_t child : children)
        {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The exit code is meaningful only after a normal exit, so a child killed by a signal
            // fails on the first half.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (const auto& text : FactoryBanks::getTexts())
            EXPECT_EQ(readBytes(folder / text.fileName.toStdString()), text.text.toStdString());
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    }
}

TEST(BankLoader, SkipsWhatIsNotABankAndLaterNamesReplaceEarlierOnes)
{
    TempHome home;
    const fs::path folder = home.path() / "Banks";
    // A directory whose name ends in ".bank" must be passed over.
    fs::create_directories(folder / "folder.bank");
    const std::string bank01 = FactoryBanks::getTexts()[0].text.toStdString();
    // The content is a valid factory bank, so only the upper-case extension keeps it out. If it
    // were loaded, the count below would be three and it would become current.
    writeBytes(folder / "01 Orsk Talvo Presets.BANK", bank01);
    writeBytes(folder / "broken.bank", "{ not json");
    // Same bank name as the next file, ignoring case; "b" sorts after "a".
    const auto userBank = [](const char* name, const char* program)
    {
        return std::string("{\"Name\":\"") + name +
               "\",\"Application\":{\"Name\":\"QZV Corvanta - Orsk Talvo\"},\"Programs\":[{\"Name\":\"" + program +
               "\",\"Parameters\":[{\"Output Level\":0.25}]}]}";
    };
    writeBytes(folder / "a.bank", userBank("My Bank", "First"));
    writeBytes(folder / "b.bank", userBank("MY BANK", "Second"));
    // Well-formed JSON, turned away because the application name belongs to another product.
    writeBytes(folder / "other.bank", "{\"Name\":\"Other\",\"Application\":{\"Name\":\"Another Product\"}}");

    Loaded loaded;
    BankLoader::loadBanks(loaded.banks, createPrototypeProgram(), File(String(folder.string())),
                          *PluginProperties::getInstance());
    // The two are "MY BANK" and the added "Default"; the directory, the upper-case file, the
    // broken file and the foreign bank add nothing.
    ASSERT_EQ(loaded.banks.getNumBanks(), 2);
    const ProgramBank& user = *loaded.banks.getBank(0);
    EXPECT_EQ(user.getName().toStdString(), "MY BANK");
    ASSERT_EQ(user.getNumPrograms(), 1);
    EXPECT_EQ(user.getProgram(0)->getName().toStdString(), "Second");
    // Index 116 is the "Output Level" given in the file. Index 0 is not in the file and keeps the
    // prototype's 0.5.
    EXPECT_FLOAT_EQ(user.getProgram(0)->getParameterValue(116), 0.25f);
    EXPECT_FLOAT_EQ(user.getProgram(0)->getParameterValue(0), 0.5f);
    // The bank goes back to the file it came from, not to one named after it.
    EXPECT_EQ(user.getFile(), File(String((folder / "b.bank").string())));
    // No first factory bank: the "Default" bank of the prototype becomes current.
    ASSERT_NE(loaded.banks.getCurrentBank(), nullptr);
    EXPECT_EQ(loaded.banks.getCurrentBank()->getName().toStdString(), "Default");
    ASSERT_NE(loaded.banks.getCurrentBank()->getCurrentProgram(), nullptr);
    EXPECT_EQ(loaded.banks.getCurrentBank()->getCurrentProgram()->getName().toStdString(), "Default");
    // The default bank was not read from disk, so it has no file to be saved back to.
    EXPECT_TRUE(loaded.banks.getCurrentBank()->getFile().getPath().isNullOrEmpty());
}

TEST(BankLoader, AFirstFactoryBankWithoutProgramsLeavesTheDefaultBankCurrent)
{
    TempHome home;
    const fs::path folder = home.path() / "Banks";
    fs::create_directories(folder);
    // Has the name that is normally selected at start but no program to select, so making it
    // current would leave no current program.
    writeBytes(folder / "01 Orsk Talvo Presets.bank",
               "{\"Name\":\"01 Orsk Talvo Presets\",\"Application\":{\"Name\":\"QZV Corvanta - Orsk Talvo\"},"
               "\"Programs\":[]}");
    writeBytes(folder / "00 Empty.bank",
               "{\"Name\":\"00 Empty\",\"Application\":{\"Name\":\"QZV Corvanta - Orsk Talvo\"}}");
    Loaded loaded;
    BankLoader::loadBanks(loaded.banks, createPrototypeProgram(), File(String(folder.string())),
                          *PluginProperties::getInstance());
    // Both files are loaded even though they hold no programs, and "Default" is added as the third
    // bank.
    ASSERT_EQ(loaded.banks.getNumBanks(), 3);
    ASSERT_NE(loaded.banks.getCurrentBank(), nullptr);
    EXPECT_EQ(loaded.banks.getCurrentBank()->getName().toStdString(), "Default");
    EXPECT_NE(loaded.banks.getCurrentBank()->getCurrentProgram(), nullptr);
}

TEST(BankLoader, NoFolderGivesTheDefaultBankOnly)
{
    TempHome home;
    Loaded loaded;
    // A missing folder is not an error: the loader still provides a bank, so there is a current
    // one to work with.
    BankLoader::loadBanks(loaded.banks, createPrototypeProgram(), File(String((home.path() / "missing").string())),
                          *PluginProperties::getInstance());
    ASSERT_EQ(loaded.banks.getNumBanks(), 1);
    EXPECT_EQ(loaded.banks.getCurrentBank()->getName().toStdString(), "Default");
}

TEST(BankLoader, AdaptingStampsEveryProgramAndKeepsReadOnly)
{
    const Program prototype = createPrototypeProgram();
    // The name "Factory" is provisional; reading the JSON replaces it, as the bank names checked
    // at the end show.
    ProgramBank bank("Factory", prototype, *PluginProperties::getInstance());
    ASSERT_TRUE(bank.fromJSON(parsed(FactoryBanks::getTexts()[0].text)).ok);
    ASSERT_TRUE(bank.isReadOnly());
    EXPECT_EQ(bank.getVersion(), 0);
    int upgraded = 0;
    BankLoader::adaptProgramBank(
        bank, [&upgraded](Program&) { ++upgraded; }, 2020);
    EXPECT_EQ(upgraded, 11);
    // Read-only status must survive, although adapting has just changed the bank's programs.
    EXPECT_TRUE(bank.isReadOnly());
    EXPECT_EQ(bank.getVersion(), 2020);
    for (int i = 0; i < bank.getNumPrograms(); ++i)
    {
        EXPECT_EQ(bank.getProgram(i)->getVersion(), 2020);
        EXPECT_EQ(bank.getProgram(i)->getBankName().toStdString(), "01 Orsk Talvo Presets");
    }
}
