/*
 * Checks how a Program marks itself modified, what its read-only flag refuses, how copies and the
 * CopiedProgramSlot behave, and how it travels through JSON. The tests build their own programs,
 * mostly with makeProgram(), so they share no program state. Text goes through parse() to a
 * Variant for fromJSON(), and write() turns the result of toJSON() back into text.
 * CopiedProgramSlot is a shared instance, so its test clears it at both ends.
 */
#include <gtest/gtest.h>

#include "core/JSON.h"
#include "framework/CopiedProgramSlot.h"
#include "framework/Program.h"

#include <string>
#include <vector>

using Pyrane::CopiedProgramSlot;
using Pyrane::MissingParameterHandler;
using Pyrane::ParameterRange;
using Pyrane::ParametricComponent;
using Pyrane::Program;
using Pyrane::Result;
using Pyrane::String;
using Pyrane::Variant;

namespace
{
// A failed parse is recorded with EXPECT_TRUE and the value is returned all the same, because
// gtest's ASSERT macros return without a value and cannot be used here.
Variant parse(const char* text)
{
    Variant value;
    const Result result = Pyrane::JSON::parse(text, value);
    EXPECT_TRUE(result.ok) << result.message << " in " << text;
    return value;
}

std::string write(const Program& program)
{
    Variant object(Variant::TypeObject);
    program.toJSON(object);
    return Pyrane::JSON::toString(object).toStdString();
}

// A program of three declared parameters and two metadata keys.
Program makeProgram()
{
    Program program("Lead", 3, "Amp");
    program.addParameter(0, "Gain", 0.5f, ParameterRange());
    program.addParameter(1, "Bass", 0.5f, ParameterRange());
    program.addParameter(2, "Treble", 0.5f, ParameterRange());
    program.addMetadata("Cabinet", Variant("Cab 1"));
    return program;
}

// Collects what fromJSON() reads but the program does not declare. Entries are kept as text in
// call order, so one vector comparison checks ids, values and order together.
class RecordingHandler : public MissingParameterHandler
{
public:
    void onMissingParameter(Program&, const ParametricComponent::Parameter& parameter) override
    {
        parameters.push_back(parameter.getId().toStdString() + "=" + std::to_string(parameter.getValue()));
    }
    void onMissingMetadata(Program&, const ParametricComponent::Metadata& metadata) override
    {
        keys.push_back(metadata.name.toStdString());
    }
    std::vector<std::string> parameters;
    std::vector<std::string> keys;
};
} // namespace

TEST(Program, OnlyAChangedValueMarksItModified)
{
    Program program = makeProgram();
    // Writing 0.5 over 0.5 and "Cab 1" over "Cab 1" is no change, so the flag must stay clear.
    program.setParameterValue(0, 0.5f);
    program.setMetadataValue("Cabinet", Variant("Cab 1"));
    EXPECT_FALSE(program.isModified());
    program.setParameterValue(0, 0.6f);
    EXPECT_TRUE(program.isModified());

    program.resetToDefaults(false);
    EXPECT_FALSE(program.isModified());
    EXPECT_EQ(program.getParameterValue(0), 0.5f);
    program.setMetadataValue("Cabinet", Variant("Cab 2"));
    EXPECT_TRUE(program.isModified());
    program.storeCurrentAsDefaults();
    EXPECT_FALSE(program.isModified());

    program.setMetadataValue("Cabinet", Variant()); // a void value never equals the stored one
    EXPECT_TRUE(program.isModified());
    // The void value has just set the flag, so it is cleared by hand before the unknown id is
    // tried; otherwise the last check could not show that this set was ignored.
    program.setModified(false);
    program.setParameterValue("Nothing", 0.1f);
    EXPECT_FALSE(program.isModified());
}

TEST(Program, ReadOnlyKeepsNameAndDefaultsButNotValues)
{
    Program program = makeProgram();
    program.setReadOnly(true);
    program.setName("Renamed");
    program.setParameterDefault(0, 0.9f);
    program.setParameterDefault("Bass", 0.9f);
    program.setMetadataDefault("Cabinet", Variant("Cab 9"));
    program.setParameterValue(0, 0.1f);
    // The value is 0.1 and the default 0.5 here. If the store went through, the default would
    // become 0.1 and the modified flag would be cleared, so the checks below catch either.
    program.storeCurrentAsDefaults();
    EXPECT_EQ(program.getName().toStdString(), "Lead");
    EXPECT_EQ(program.getParameterDefault(0), 0.5f);
    EXPECT_EQ(program.getParameterDefault(1), 0.5f);
    EXPECT_EQ(program.getMetadataEntry("Cabinet")->defaultValue.asString().toStdString(), "Cab 1");
    EXPECT_EQ(program.getParameterValue(0), 0.1f);
    EXPECT_TRUE(program.isModified()); // storing defaults was refused too
}

TEST(Program, CopiesStartUnmodifiedAndCreateCopyMakesAWritableProgram)
{
    Program source = makeProgram();
    source.setReadOnly(true);
    source.setUnsaved(true);
    source.setBankNameAndVersion("Factory", 2020);
    source.setParameterValue(1, 0.8f);
    ASSERT_TRUE(source.isModified());

    const Program copy(source);
    EXPECT_FALSE(copy.isModified());
    EXPECT_TRUE(copy.isReadOnly());
    EXPECT_TRUE(copy.isUnsaved());
    EXPECT_EQ(copy.getBankName().toStdString(), "Factory");
    EXPECT_EQ(copy.getVersion(), 2020);
    EXPECT_EQ(copy.getParameterValue(1), 0.8f);

    // Name, bank and version come from the arguments, and the read-only and unsaved flags are
    // dropped. Bass was 0.8 over a default of 0.5 in the source; here 0.8 is the default as well.
    const Program created = Program::createCopy("Mine", source, "User", 7);
    EXPECT_EQ(created.getName().toStdString(), "Mine");
    EXPECT_FALSE(created.isReadOnly());
    EXPECT_FALSE(created.isUnsaved());
    EXPECT_TRUE(created.isCopyable());
    EXPECT_FALSE(created.isModified());
    EXPECT_EQ(created.getParameterDefault(1), 0.8f); // the copied values are its defaults
    EXPECT_EQ(created.getBankName().toStdString(), "User");
    EXPECT_EQ(created.getVersion(), 7);
}

TEST(Program, CopyValuesFromTakesOnlySharedIdsAndKeys)
{
    Program target = makeProgram();
    Program other("Other", 3, "Amp");
    // Treble sits at index 0 here and at index 2 in the target, so its 0.9 arrives in the right
    // place only if values are matched by id and not by index.
    other.addParameter(0, "Treble", 0.9f, ParameterRange());
    other.addParameter(1, "Presence", 0.1f, ParameterRange());
    other.addParameter(2, "gain", 0.1f, ParameterRange());
    other.addMetadata("Cabinet", Variant("Cab 7"));
    other.addMetadata("Routing", Variant("Stereo"));

    target.copyValuesFrom(other);
    EXPECT_EQ(target.getParameterValue(2), 0.9f);
    EXPECT_EQ(target.getParameterValue(0), 0.5f); // "gain" is not "Gain"
    EXPECT_EQ(target.getMetadataValue("Cabinet").asString().toStdString(), "Cab 7");
    EXPECT_FALSE(target.hasMetadata("Routing"));
    EXPECT_EQ(target.indexOfParameter("Presence"), -1);
    EXPECT_TRUE(target.isModified());
}

TEST(Program, CopiedProgramSlotCopiesOnceThenCopiesValues)
{
    CopiedProgramSlot& slot = CopiedProgramSlot::getInstance();
    // An earlier user of the shared instance may have left a program in it, and the first paste
    // must find it empty to return false.
    slot.clear();
    Program current = makeProgram();
    EXPECT_FALSE(slot.paste(current));

    current.setParameterValue(0, 0.3f);
    slot.copy(current);
    ASSERT_TRUE(slot.holdsProgram());

    // The slot already holds Gain, Bass and Treble, so this second copy raises its Gain from 0.3
    // to 0.9, and Depth finds no place there.
    Program other("Other", 2, "Amp");
    other.addParameter(0, "Gain", 0.9f, ParameterRange());
    other.addParameter(1, "Depth", 0.9f, ParameterRange());
    slot.copy(other); // values only: the slot keeps the first program's declarations
    Program target = makeProgram();
    ASSERT_TRUE(slot.paste(target));
    EXPECT_EQ(target.getParameterValue(0), 0.9f);
    EXPECT_EQ(target.getName().toStdString(), "Lead");
    EXPECT_TRUE(target.isModified());
    slot.clear();
}

TEST(ProgramJSON, WritesTheProgramObjectExactly)
{
    Program program = makeProgram();
    // A NotStored parameter is left out altogether, so Treble follows Gain directly and an
    // element's position says nothing about its index.
    program.addParameterFlags(1, ParametricComponent::NotStored);
    program.setParameterValue(2, 0.25f);
    program.setBankNameAndVersion("User", 2020);
    EXPECT_EQ(write(program), "{ \"Model\" : \"Amp\", \"Name\" : \"Lead\", \"Attributes\" : { \"Read Only\" : false, "
                              "\"Copyable\" : true, \"Bank\" : \"User\", \"Version\" : 2020 }, \"Parameters\" : [ "
                              "{ \"Gain\" : 0.500000 }, { \"Treble\" : 0.250000 } ], \"Metadata\" : { \"Cabinet\" "
                              ": \"Cab 1\" } }");

    // The one parameter is never added, yet it is written as "Parameter 0" with 0.5. Without
    // declared keys there is no Metadata member at all.
    Program bare("Bare", 1, String());
    EXPECT_EQ(write(bare), "{ \"Model\" : null, \"Name\" : \"Bare\", \"Attributes\" : { \"Read Only\" : false, "
                           "\"Copyable\" : true, \"Bank\" : null, \"Version\" : 0 }, \"Parameters\" : [ "
                           "{ \"Parameter 0\" : 0.500000 } ] }");
    bare.addMetadata("Hidden", Variant(1));
    bare.addMetadataFlags("Hidden", ParametricComponent::NotStored);
    // A declared key brings the Metadata member in even when NotStored keeps the key itself out,
    // so the object is written empty.
    EXPECT_NE(write(bare).find("\"Metadata\" : {  }"), std::string::npos) << write(bare);
}

TEST(ProgramJSON, WriterReplacesMembersAndKeepsTheCallersOwn)
{
    Variant object = parse("{ \"Extra\" : 1, \"Name\" : \"Old\" }");
    makeProgram().toJSON(object);
    EXPECT_EQ(object.getProperty("Extra").getInt(), 1);
    // Name keeps its place at index 1, after Extra: the writer replaces the value of the existing
    // member instead of adding a second one.
    EXPECT_EQ(object.getPropertyName(1).toStdString(), "Name");
    EXPECT_EQ(object.getProperty("Name").asString().toStdString(), "Lead");
}

TEST(ProgramJSON, ReaderTextsForBrokenObjects)
{
    // Name must be a string and Parameters an array, and neither may be missing. Metadata is
    // optional but must be an object when present.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"[ 1 ]", "JSON root is not an Object."},
        {"{ \"Parameters\" : [] }", "Program Name not valid."},
        {"{ \"Name\" : 5, \"Parameters\" : [] }", "Program Name not valid."},
        {"{ \"Name\" : \"P\" }", "Parameters array not valid."},
        {"{ \"Name\" : \"P\", \"Parameters\" : {} }", "Parameters array not valid."},
        {"{ \"Name\" : \"P\", \"Parameters\" : [], \"Metadata\" : 3 }", "Metadata object not valid."},
    };
    for (const auto& c : cases)
    {
        Program program = makeProgram();
        const Result result = program.fromJSON(parse(c.text));
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.message.toStdString(), c.message) << c.text;
    }
    Program program = makeProgram();
    EXPECT_EQ(program.fromJSON(Variant(3)).message.toStdString(), "JSON root is not an Object.");
}

TEST(ProgramJSON, ReadsElementsTheWayFilesHoldThem)
{
    Program program = makeProgram();
    // Sets the modified flag and moves Treble away from 0.5, so the checks below show that the
    // read both replaces the value and clears the flag.
    program.setParameterValue(2, 0.75f);
    RecordingHandler handler;
    // The empty object and the bare 7 are skipped without failing the read. The 0.0 for Gain
    // inside Treble's element is ignored, so Gain keeps the 1 from the first element.
    const Result result = program.fromJSON(
        parse("{ \"Model\" : null, \"Name\" : \"Read\", \"Attributes\" : { \"Bank\" : 4 }, \"Parameters\" : [ "
              "{ \"Gain\" : 1 }, { \"Bass\" : \"loud\" }, { \"Treble\" : 0.1, \"Gain\" : 0.0 }, { }, 7, "
              "{ \"gain\" : 0.3 }, { \"Presence\" : 0.4 } ], \"Metadata\" : { \"Cabinet\" : \"Cab 3\", "
              "\"Mic\" : 1 } }"),
        &handler);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(program.getName().toStdString(), "Read");
    EXPECT_EQ(program.getModel().toStdString(), "Amp"); // null keeps the model
    EXPECT_EQ(program.getParameterValue(0), 1.0f);      // an integer is a number
    EXPECT_EQ(program.getParameterValue(1), 0.5f);      // a string is skipped
    EXPECT_EQ(program.getParameterValue(2), 0.1f);      // only the first member counts
    EXPECT_EQ(program.getParameterDefault(2), 0.1f);    // read values are the defaults
    EXPECT_EQ(program.getMetadataValue("Cabinet").asString().toStdString(), "Cab 3");
    // Ids are case-sensitive, so "gain" goes to the handler as unknown, and the calls follow the
    // order of the elements.
    EXPECT_EQ(handler.parameters, (std::vector<std::string>{"gain=0.300000", "Presence=0.400000"}));
    EXPECT_EQ(handler.keys, (std::vector<std::string>{"Mic"}));
    EXPECT_TRUE(program.isCopyable());
    EXPECT_FALSE(program.isReadOnly());
    EXPECT_EQ(program.getVersion(), 0);
    EXPECT_TRUE(program.getBankName().isNull()); // a bank that is not a string leaves it
    EXPECT_FALSE(program.isModified());
}

TEST(ProgramJSON, StoredValuesAreClampedToTheNormalisedRange)
{
    // 1e308 is a finite double but far above the largest float, about 3.4e38, so the clamp must
    // also hold for numbers that cannot simply be narrowed.
    const struct
    {
        const char* number;
        float value;
    } cases[] = {{"1.5", 1.0f},   {"-0.25", 0.0f},  {"12", 1.0f},   {"-3", 0.0f},
                 {"1e308", 1.0f}, {"-1e308", 0.0f}, {"0.25", 0.25f}};
    for (const auto& c : cases)
    {
        Program program = makeProgram();
        const std::string text =
            std::string("{ \"Name\" : \"P\", \"Parameters\" : [ { \"Gain\" : ") + c.number + " } ] }";
        ASSERT_TRUE(program.fromJSON(parse(text.c_str())).ok) << text;
        EXPECT_EQ(program.getParameterValue(0), c.value) << c.number;
        EXPECT_EQ(program.getParameterDefault(0), c.value) << c.number;
    }
}

TEST(ProgramJSON, ReadOnlyProgramsTakeNameAndDefaultsFromTheirFile)
{
    Program program = makeProgram();
    // Read-only refuses setName() and setParameterDefault(), yet here the flag arrives together
    // with a name and a value. Both must still be taken, so reading has to get past that refusal.
    ASSERT_TRUE(program
                    .fromJSON(parse("{ \"Name\" : \"Factory 01\", \"Attributes\" : { \"Read Only\" : true, "
                                    "\"Copyable\" : false, \"Bank\" : \"F\", \"Version\" : 600 }, \"Parameters\" : "
                                    "[ { \"Bass\" : 0.125 } ] }"))
                    .ok);
    EXPECT_EQ(program.getName().toStdString(), "Factory 01");
    EXPECT_TRUE(program.isReadOnly());
    EXPECT_FALSE(program.isCopyable());
    EXPECT_EQ(program.getBankName().toStdString(), "F");
    EXPECT_EQ(program.getVersion(), 600);
    EXPECT_EQ(program.getParameterDefault(1), 0.125f);
}

TEST(ProgramJSON, RoundTripKeepsWhatTravels)
{
    Program source = makeProgram();
    source.setParameterValue(0, 0.123456789f);
    source.setMetadataValue("Cabinet", Variant("Cab \"7\" \\ x"));
    source.setReadOnly(true);
    Variant object(Variant::TypeObject);
    source.toJSON(object);

    // fromJSON() fills in only what a program declares, so the receiving program needs the same
    // ids and keys as the source.
    Program read = makeProgram();
    Variant reparsed;
    ASSERT_TRUE(Pyrane::JSON::parse(Pyrane::JSON::toString(object), reparsed).ok);
    ASSERT_TRUE(read.fromJSON(reparsed).ok);
    EXPECT_EQ(read.getParameterValue(0), 0.123457f); // six decimals, then single precision
    EXPECT_EQ(read.getMetadataValue("Cabinet").asString().toStdString(), "Cab \"7\" \\ x");
    EXPECT_TRUE(read.isReadOnly());
}
