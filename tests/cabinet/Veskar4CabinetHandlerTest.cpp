/*
 * Checks how a cabinet archive is turned into a grid of impulse responses, first with the built-in
 * archive and then with small crafted ones. A crafted case starts from smallGrid, which packs a
 * JSON config and a matching set of marked WAV files; a test changes the config text or the member
 * list and passes the result to Loaded, which zips it and runs the handler. Accepted archives are
 * checked slot by slot through the markers. Refused ones must report their exact message and
 * expose no set, so rewording a message in the handler means updating the table here.
 */
#include "TestArchives.h"

#include "cabinet/BuiltInCabinetData.h"
#include "cabinet/Veskar4CabinetHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace Pyrane;
using namespace PyraneTest;

namespace
{
// The config sections are kept as separate fragments, so a case can replace one and leave the
// others valid. This one describes a grid of two steps in each direction with responses of four
// samples.
const char* const defaultIRs = R"("IRs": {"nc": 2, "na": 2, "nd": 2, "nr": 2, "ns": 4, "sr": 44100})";
const char* const defaultRender =
    R"("Render": {"sdd": true, "zmin": 0.0, "zmax": 0.04, "rgl": 1.5, "zgl": 2.5, "wgl": 3.5})";

// An empty argument leaves its section out altogether. Skipping it before joining avoids a stray
// comma, so the text remains valid JSON and the handler fails on the missing section rather than
// on parsing.
std::string config(const std::string& irs = defaultIRs, const std::string& render = defaultRender,
                   const std::string& load = R"("Load": {"R0": 32})")
{
    std::string members;
    for (const std::string& m : {irs, load, render})
        if (!m.empty())
            members += (members.empty() ? "" : ", ") + m;
    return "{" + members + "}";
}

// For example, (1, 'L', 1, 0) gives "P_Z01_XL01_W00.wav", 18 characters, which fits the buffer
// with its terminator.
std::string responseName(int zz, char side, int xx, int ww)
{
    char name[32];
    std::snprintf(name, sizeof name, "P_Z%02d_X%c%02d_W%02d.wav", zz, side, xx, ww);
    return name;
}

// The first sample of each response tells which file filled a slot.
float marker(int zz, char side, int xx, int ww)
{
    // The values used by smallGrid run from 0.01 to 0.16 and are distinct: with zz and ww at 0 the
    // centre gets 0.01, the right side 0.03 and the left side 0.04. Neighbours are at least 0.01
    // apart, far more than the 1e-4 tolerance of the slot checks.
    return 0.01f * static_cast<float>(1 + zz * 8 + ww * 4 + xx * 2 + (side == 'L' ? 1 : 0));
}

using Members = std::vector<std::pair<std::string, Bytes>>;

// The files always cover the 2 x 2 x 2 x 2 grid, whatever configText says: for each of the four zz
// and ww pairs one centre file and two side files, 12 in total. That fills 16 slots because a
// centre response serves both angles. Passing frames below the "ns" of 4 gives responses that are
// too short.
Members smallGrid(const std::string& configText, int frames = 4)
{
    Members m{{"Config.json", text(configText)}};
    for (int zz = 0; zz < 2; ++zz)
        for (int ww = 0; ww < 2; ++ww)
        {
            m.push_back({responseName(zz, 'C', 0, ww),
                         wav16(std::vector<float>(static_cast<std::size_t>(frames), marker(zz, 'C', 0, ww)))});
            for (char side : {'L', 'R'})
                m.push_back({responseName(zz, side, 1, ww),
                             wav16(std::vector<float>(static_cast<std::size_t>(frames), marker(zz, side, 1, ww)))});
        }
    return m;
}

// The order of the members matters: they are initialised as declared, the archive is given a
// pointer into bytes, and the handler is built from the archive. Moving bytes below archive would
// hand over storage that does not exist yet.
struct Loaded
{
    explicit Loaded(const Members& members)
        : bytes(storedZip(members)), archive(bytes.data(), bytes.size()), handler(archive)
    {
    }
    Bytes bytes;
    ZipFile archive;
    Veskar4CabinetHandler handler;
};
} // namespace

TEST(Veskar4CabinetHandler, LoadsTheBuiltInArchive)
{
    ZipFile archive(BuiltInCabinetData::archive(), BuiltInCabinetData::archiveSize());
    Veskar4CabinetHandler handler(archive);
    EXPECT_TRUE(handler.getStatus().ok);
    // Success is told by the ok flag; the message still has this wording after a successful load.
    EXPECT_EQ(handler.getStatus().message.toStdString(), "Not initialized");
    const RadialIRSet* set = handler.getIRSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nc, 7);
    EXPECT_EQ(set->na, 2);
    EXPECT_EQ(set->nd, 3);
    EXPECT_EQ(set->nr, 3);
    EXPECT_EQ(set->ns, 2048);
    EXPECT_EQ(set->sr, 44100.0f);
    EXPECT_TRUE(set->distanceDelay);
    EXPECT_FLOAT_EQ(set->zmax, 0.04f);
    for (int s = 0; s < set->slotCount(); ++s)
        ASSERT_NE(set->slot(s), nullptr) << s;
    // The centre response serves both angles.
    EXPECT_EQ(set->response(0, 0, 1, 2), set->response(0, 1, 1, 2));
    // Away from the centre each angle has a response of its own, so the pointers must differ.
    EXPECT_NE(set->response(3, 0, 1, 2), set->response(3, 1, 1, 2));
}

TEST(Veskar4CabinetHandler, PlacesEachResponseInItsSlot)
{
    Loaded loaded(smallGrid(config()));
    ASSERT_TRUE(loaded.handler.getStatus().ok) << loaded.handler.getStatus().message.toStdString();
    const RadialIRSet* set = loaded.handler.getIRSet();
    ASSERT_NE(set, nullptr);
    for (int zz = 0; zz < 2; ++zz)
        for (int ww = 0; ww < 2; ++ww)
        {
            // Angle 0 takes the 'R' file and angle 1 the 'L' file, while at radius 0 both read the
            // 'C' file. The tolerance covers the truncation to 16 bits, which is at most about
            // 3e-5.
            EXPECT_NEAR(set->response(0, 0, zz, ww)[0], marker(zz, 'C', 0, ww), 1e-4);
            EXPECT_NEAR(set->response(0, 1, zz, ww)[0], marker(zz, 'C', 0, ww), 1e-4);
            EXPECT_NEAR(set->response(1, 0, zz, ww)[0], marker(zz, 'R', 1, ww), 1e-4);
            EXPECT_NEAR(set->response(1, 1, zz, ww)[0], marker(zz, 'L', 1, ww), 1e-4);
        }
    EXPECT_TRUE(set->distanceDelay);
    EXPECT_FLOAT_EQ(set->rgl, 1.5f);
    EXPECT_FLOAT_EQ(set->zgl, 2.5f);
    EXPECT_FLOAT_EQ(set->wgl, 3.5f);
}

// The decimal form is accepted for the sample rate only among the values tried here; the refused
// cases below include "nc" written as 2.0.
TEST(Veskar4CabinetHandler, ToleratesWhatTheFormatAllows)
{
    // "sr" may be written as a decimal; members that are not responses are ignored.
    Members m = smallGrid(config(R"("IRs": {"nc": 2, "na": 2, "nd": 2, "nr": 2, "ns": 4, "sr": 44100.0})"));
    m.push_back({"readme.txt", text("not a response")});
    m.push_back({"Pictures/cab.png", text("no")});
    Loaded loaded(m);
    EXPECT_TRUE(loaded.handler.getStatus().ok);
    ASSERT_NE(loaded.handler.getIRSet(), nullptr);
    EXPECT_EQ(loaded.handler.getIRSet()->sr, 44100.0f);
}

// The archive is described by a function, so it is built when its test runs and not while the case
// table is set up. The text in what also becomes the test name and must stay unique once its other
// characters are replaced by underscores.
struct CraftedCase
{
    const char* what;
    std::function<Members()> members;
    const char* message;
};

class CraftedArchive : public ::testing::TestWithParam<CraftedCase>
{
};

// Besides the message, a refusal must leave no set behind, not even one that was partly filled
// before the error.
TEST_P(CraftedArchive, IsRefusedWithItsMessage)
{
    Loaded loaded(GetParam().members());
    EXPECT_FALSE(loaded.handler.getStatus().ok);
    EXPECT_EQ(loaded.handler.getStatus().message.toStdString(), GetParam().message);
    EXPECT_EQ(loaded.handler.getIRSet(), nullptr);
}

namespace
{
// Works on its own copy and removes every entry with that name; a name that does not occur leaves
// the list as it was.
Members withoutMember(Members m, const std::string& name)
{
    std::erase_if(m, [&](const auto& e) { return e.first == name; });
    return m;
}

// Appends without replacing. Adding "P_Z00_XL01_W00.wav" to a full grid therefore gives an archive
// with that name twice, the good response first and the crafted one later.
Members withMember(Members m, const std::string& name, Bytes data)
{
    m.push_back({name, std::move(data)});
    return m;
}

// The cases store only c_str() pointers into these strings, so they need to live as long as the
// tests do and must be defined above the table.
const std::string invalidData = "Cabinet config file has invalid data";
const std::string invalidGrid = "Cabinet config file has an invalid IR grid";
} // namespace

// Each case breaks one thing in an otherwise complete archive, so the message can be tied to that
// fault. The order goes from the config file and its sections through value types and grid limits
// to the names and contents of the responses.
INSTANTIATE_TEST_SUITE_P(
    Messages, CraftedArchive,
    ::testing::Values(
        CraftedCase{"no config", [] { return withoutMember(smallGrid(config()), "Config.json"); },
                    "Error retrieving Cabinet config file, content may be corrupted"},
        CraftedCase{"config not JSON", [] { return smallGrid("{ nc : "); }, "Error parsing Cabinet config file"},
        CraftedCase{"config root an array", [] { return smallGrid("[1, 2]"); }, "Error parsing Cabinet config file"},
        CraftedCase{"no Load", [] { return smallGrid(config(defaultIRs, defaultRender, "")); },
                    "Cabinet config file is missing mandatory data"},
        CraftedCase{"no Render", [] { return smallGrid(config(defaultIRs, "")); },
                    "Cabinet config file is missing mandatory data"},
        CraftedCase{"IRs not an object", [] { return smallGrid(config(R"("IRs": [2, 2])")); }, invalidData.c_str()},
        CraftedCase{"nc missing",
                    [] { return smallGrid(config(R"("IRs": {"na": 2, "nd": 2, "nr": 2, "ns": 4, "sr": 44100})")); },
                    invalidData.c_str()},
        CraftedCase{
            "nc a decimal",
            [] { return smallGrid(config(R"("IRs": {"nc": 2.0, "na": 2, "nd": 2, "nr": 2, "ns": 4, "sr": 44100})")); },
            invalidData.c_str()},
        CraftedCase{"sdd a number",
                    []
                    {
                        // The flag has to be a JSON boolean; the number 1 is not taken as true.
                        return smallGrid(
                            config(defaultIRs,
                                   R"("Render": {"sdd": 1, "zmin": 0, "zmax": 0.04, "rgl": 0, "zgl": 0, "wgl": 0})"));
                    },
                    invalidData.c_str()},
        CraftedCase{"zmax a text",
                    []
                    {
                        return smallGrid(config(
                            defaultIRs,
                            R"("Render": {"sdd": true, "zmin": 0, "zmax": "far", "rgl": 0, "zgl": 0, "wgl": 0})"));
                    },
                    invalidData.c_str()},
        CraftedCase{
            "one radius step",
            [] { return smallGrid(config(R"("IRs": {"nc": 1, "na": 2, "nd": 2, "nr": 2, "ns": 4, "sr": 44100})")); },
            invalidGrid.c_str()},
        CraftedCase{
            "no angle",
            [] { return smallGrid(config(R"("IRs": {"nc": 2, "na": 0, "nd": 2, "nr": 2, "ns": 4, "sr": 44100})")); },
            invalidGrid.c_str()},
        CraftedCase{
            "one distance step",
            [] { return smallGrid(config(R"("IRs": {"nc": 2, "na": 2, "nd": 1, "nr": 2, "ns": 4, "sr": 44100})")); },
            invalidGrid.c_str()},
        CraftedCase{
            "one fourth step",
            [] { return smallGrid(config(R"("IRs": {"nc": 2, "na": 2, "nd": 2, "nr": 1, "ns": 4, "sr": 44100})")); },
            invalidGrid.c_str()},
        CraftedCase{
            "ns not a power of two",
            [] { return smallGrid(config(R"("IRs": {"nc": 2, "na": 2, "nd": 2, "nr": 2, "ns": 3, "sr": 44100})")); },
            invalidGrid.c_str()},
        CraftedCase{"rate zero",
                    []
                    { return smallGrid(config(R"("IRs": {"nc": 2, "na": 2, "nd": 2, "nr": 2, "ns": 4, "sr": 0})")); },
                    invalidGrid.c_str()},
        CraftedCase{"a huge grid",
                    [] {
                        // These counts multiply to 100000 * 2 * 100000 * 2 = 40 billion slots,
                        // more than a 32-bit integer holds. The grid must be refused for its size,
                        // before the handler gets as far as noticing that the files do not fill
                        // it.
                        return smallGrid(
                            config(R"("IRs": {"nc": 100000, "na": 2, "nd": 100000, "nr": 2, "ns": 4, "sr": 44100})"));
                    },
                    invalidGrid.c_str()},
        CraftedCase{"radius outside the grid",
                    [] {
                        // With "nc" at 2 the valid radius steps are 0 and 1, so step 5 has no
                        // slot. The regular files are all present, which leaves the extra one as
                        // the only reason to refuse.
                        return withMember(smallGrid(config()), "P_Z00_XL05_W00.wav", wav16({0.1f, 0, 0, 0}));
                    },
                    "Error placing IR, its name does not fit the cabinet grid"},
        CraftedCase{"distance outside the grid",
                    [] {
                        // The first step past the end: "nd" is 2, so 01 is the last valid
                        // distance.
                        return withMember(smallGrid(config()), "P_Z02_XL01_W00.wav", wav16({0.1f, 0, 0, 0}));
                    },
                    "Error placing IR, its name does not fit the cabinet grid"},
        CraftedCase{"a name shorter than the form",
                    [] {
                        // Unlike "readme.txt", which is ignored, this name begins like a response
                        // and is held to the full form. It ends before the positions where the
                        // later digits would be read.
                        return withMember(smallGrid(config()), "P_Z0.wav", wav16({0.1f, 0, 0, 0}));
                    },
                    "Error placing IR, its name does not fit the cabinet grid"},
        CraftedCase{"digits that are not digits",
                    [] {
                        // Has the same length as a proper name, so only a check of the characters
                        // themselves can catch the "x" in the distance field.
                        return withMember(smallGrid(config()), "P_Zx0_XL01_W00.wav", wav16({0.1f, 0, 0, 0}));
                    },
                    "Error placing IR, its name does not fit the cabinet grid"},
        CraftedCase{"a response that is not audio",
                    [] { return withMember(smallGrid(config()), "P_Z00_XL01_W00.wav", text("RIFF but not really")); },
                    "Error loading IR, data may be corrupted"},
        CraftedCase{"an empty response", [] { return withMember(smallGrid(config()), "P_Z00_XL01_W00.wav", Bytes{}); },
                    "Error loading IR, data may be corrupted"},
        CraftedCase{"a short response", [] { return smallGrid(config(), 3); },
                    "Error loading IR, it is shorter than the cabinet grid needs"},
        CraftedCase{"an empty slot", [] { return withoutMember(smallGrid(config()), "P_Z01_XL01_W01.wav"); },
                    "Cabinet IR set is incomplete, data may be corrupted"}),
    [](const auto& info)
    {
        // Test names may hold only letters, digits and underscores, so "no config" becomes
        // "no_config". The cast to unsigned char is needed because isalnum is undefined for
        // negative values.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
