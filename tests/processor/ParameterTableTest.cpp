#include <gtest/gtest.h>

#include "processor/ParameterTable.h"

#include <set>
#include <string>
#include <vector>

using namespace ProductParameters;

TEST(ParameterTable, IdsAreDistinctAndDefaultsNormalised)
{
    std::set<std::string> ids;
    for (const auto& p : parameters)
    {
        EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id " << p.id;
        EXPECT_GE(p.defaultValue, 0.0f) << p.id;
        EXPECT_LE(p.defaultValue, 1.0f) << p.id;
        EXPECT_NE(std::string(p.displayName), "") << p.id;
    }
    EXPECT_EQ(ids.size(), 157u);
}

TEST(ParameterTable, VersionHintsSplitAtTheCabinetAdditions)
{
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(parameters[i].versionHint, i < firstVersion2Parameter ? 1 : 2) << i;
}

TEST(ParameterTable, TwentyParametersShowAsUnused)
{
    const std::vector<int> expected = {0,  1,  2,  12, 13, 23,  24,  30,  32,  49,
                                       58, 68, 77, 86, 96, 106, 108, 115, 135, 145};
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
    for (int i = numFactoryStoredParameters; i < numParameters; ++i)
        tail.insert(parameters[i].id);
    EXPECT_EQ(tail, std::set<std::string>(omitted.begin(), omitted.end()));
}

TEST(ParameterTable, MetadataKeysAreDistinct)
{
    std::set<std::string> keys;
    for (const auto& m : programMetadata)
        EXPECT_TRUE(keys.insert(m.key).second) << m.key;
    for (const auto& m : sessionMetadata)
        EXPECT_TRUE(keys.insert(m.key).second) << m.key;
    EXPECT_EQ(keys.size(), 27u);
}
