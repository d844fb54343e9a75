/*
 * Checks the static parameter and metadata tables: distinct ids and keys, defaults between 0 and
 * 1, and where the version hints and factory banks divide the rows. The expected lists are spelled
 * out, so moving, renaming or adding a row fails here until the list is changed on purpose. The
 * last test derives the other chain's name from each id and uses it to check the index mapping of
 * forChain.
 */
#include <gtest/gtest.h>

#include "processor/ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace HostParameter;
using namespace ProductParameters;

TEST(ParameterTable, IdsAreDistinctAndDefaultsNormalised)
{
    std::set<std::string> ids;
    for (const auto& p : parameters)
    {
        // insert reports false in second when the id is already in the set, so the message names
        // the repeated id.
        EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id " << p.id;
        EXPECT_GE(p.defaultValue, 0.0f) << p.id;
        EXPECT_LE(p.defaultValue, 1.0f) << p.id;
        EXPECT_NE(std::string(p.displayName), "") << p.id;
    }
    EXPECT_EQ(ids.size(), 157u);
}

// Hints of 1 come first and hints of 2 after, with no mixing, so firstVersion2Parameter alone
// marks the boundary.
TEST(ParameterTable, VersionHintsSplitAtTheCabinetAdditions)
{
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(parameters[i].versionHint, i < firstVersion2Parameter ? 1 : 2) << i;
}

TEST(ParameterTable, TwentyParametersShowAsUnused)
{
    // Listed in table order, because the loop below collects indices from low to high and the
    // vectors are compared in sequence.
    const std::vector<int> expected = {inputLevel,    tunerStatus,    noiseGateStatus, delayHpf,    delayLpf,
                                       reverbModRate, reverbModDepth, odModel,         distModel,   amp1AStatus,
                                       amp2AStatus,   amp3AStatus,    amp1BStatus,     amp2BStatus, amp3BStatus,
                                       cabAModel,     cabBModel,      routing,         cabA2Model,  cabB2Model};
    std::vector<int> unused;
    for (int i = 0; i < numParameters; ++i)
        if (std::string(parameters[i].displayName) == "Unused")
            unused.push_back(i);
    EXPECT_EQ(unused, expected);
}

TEST(ParameterTable, FactoryBanksOmitTheFortyCabinetParameters)
{
    const std::vector<std::string> omitted = {
        "Cab A Mic X",     "Cab A Mic Y",      "Cab A Mic Z",    "Cab A Mic W",   "Cab A HPF",    "Cab A LPF",
        "Cab A Resonance", "Cab B Mic X",      "Cab B Mic Y",    "Cab B Mic Z",   "Cab B Mic W",  "Cab B HPF",
        "Cab B LPF",       "Cab B Resonance",  "Cab A Phase",    "Cab A Level",   "Cab B Phase",  "Cab B Level",
        "Cab A2 Model",    "Cab A2 Mic X",     "Cab A2 Mic Y",   "Cab A2 Mic Z",  "Cab A2 Mic W", "Cab A2 HPF",
        "Cab A2 LPF",      "Cab A2 Resonance", "Cab A2 Phase",   "Cab A2 Level",  "Cab B2 Model", "Cab B2 Mic X",
        "Cab B2 Mic Y",    "Cab B2 Mic Z",     "Cab B2 Mic W",   "Cab B2 HPF",    "Cab B2 LPF",   "Cab B2 Resonance",
        "Cab B2 Phase",    "Cab B2 Level",     "Cabs A Balance", "Cabs B Balance"};
    std::set<std::string> tail;
    // Factory banks hold the rows before this index, so the omitted parameters must sit together
    // at the end. Sets are compared, so their order among themselves is free.
    for (int i = numFactoryStoredParameters; i < numParameters; ++i)
        tail.insert(parameters[i].id);
    EXPECT_EQ(tail, std::set<std::string>(omitted.begin(), omitted.end()));
}

TEST(ParameterTable, MetadataKeysAreDistinct)
{
    // One set serves both lists, so a key may not appear in the program's and the session's
    // metadata at once.
    std::set<std::string> keys;
    for (const auto& m : programMetadata)
        EXPECT_TRUE(keys.insert(m.key).second) << m.key;
    for (const auto& m : sessionMetadata)
        EXPECT_TRUE(keys.insert(m.key).second) << m.key;
    EXPECT_EQ(keys.size(), 27u);
}

namespace
{

// The id of the other chain's twin: the chain letter stands alone ("Amp A Model", "Mixer Chain A
// Level") or beside the model or cabinet number ("Amp 1A Gain", "Cab A2 HPF"). None for a
// parameter of no chain.
std::optional<std::string> twinId(const std::string& id, char from, char to)
{
    std::string twin;
    bool swapped = false;
    std::size_t start = 0;
    while (start <= id.size())
    {
        // find returns npos after the last space; min turns that into the end of the id, so the
        // last word is handled like the others.
        const std::size_t end = std::min(id.find(' ', start), id.size());
        std::string word = id.substr(start, end - start);
        const bool alone = word.size() == 1 && word[0] == from;
        // "1A" and "A2" both match. The cast is needed because isdigit is undefined for negative
        // char values.
        const bool numbered =
            word.size() == 2 && ((std::isdigit(static_cast<unsigned char>(word[0])) && word[1] == from) ||
                                 (word[0] == from && std::isdigit(static_cast<unsigned char>(word[1]))));
        if (alone || numbered)
        {
            word[word.find(from)] = to;
            swapped = true;
        }
        twin += (twin.empty() ? "" : " ") + word;
        // After the last word this is one past the size, which ends the loop. "Cab A2 HPF" has by
        // then become "Cab B2 HPF".
        start = end + 1;
    }
    if (!swapped)
        return std::nullopt;
    return twin;
}

// Returns the row with this id, or -1 if there is none; callers must check before using it as an
// index.
int rowOf(const std::string& id)
{
    for (int i = 0; i < numParameters; ++i)
        if (id == parameters[static_cast<std::size_t>(i)].id)
            return i;
    return -1;
}

} // namespace

TEST(ParameterTable, EachChainAParameterFindsItsChainBTwinByName)
{
    int pairs = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        const auto name = static_cast<Index>(i);
        const std::string id = parameters[static_cast<std::size_t>(i)].id;
        SCOPED_TRACE(id);
        EXPECT_EQ(forChain(name, 0), name);
        // The name gives the expected twin and forChain the actual one, so a pair that is out of
        // step in the index order is caught.
        if (const auto twin = twinId(id, 'A', 'B'))
        {
            ++pairs;
            ASSERT_NE(rowOf(*twin), -1) << *twin;
            EXPECT_EQ(parameters[static_cast<std::size_t>(forChain(name, 1))].id, *twin);
        }
        else if (!twinId(id, 'B', 'A'))
        {
            EXPECT_EQ(forChain(name, 1), name) << "a parameter of no chain is the same for both";
        }
    }
    // Two selectors, 28 amplifier controls, two cabinet selectors, two mixer controls and 20
    // cabinet settings per chain.
    EXPECT_EQ(pairs, 2 + 28 + 2 + 2 + 20);
}
