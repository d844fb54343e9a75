/*
 * Compares the prototype program with the product's parameter table and metadata defaults. New
 * programs and banks are made from this prototype, and hosts address parameters by index, so
 * order, ids and defaults have to agree with the table.
 */
#include <gtest/gtest.h>

#include "processor/ParameterTable.h"
#include "processor/PrototypeProgram.h"

using namespace Pyrane;

TEST(PrototypeProgram, DeclaresTheTableInIndexOrder)
{
    const Program program = createPrototypeProgram();
    EXPECT_EQ(program.getName().toStdString(), "Default");
    EXPECT_TRUE(program.getModel().isNull());
    // Stops the test on a mismatch, since the loop uses one index for the program and for the
    // table.
    ASSERT_EQ(program.getNumParameters(), ProductParameters::numParameters);
    for (int i = 0; i < ProductParameters::numParameters; ++i)
    {
        const auto& info = ProductParameters::parameters[static_cast<std::size_t>(i)];
        const auto& attributes = program.getParameterAttributes(i);
        EXPECT_EQ(program.getParameter(i).getId().toStdString(), info.id);
        // The id must lead back to the same index, which a duplicate id in the table would break.
        EXPECT_EQ(program.indexOfParameter(String(info.id)), i) << info.id;
        EXPECT_FLOAT_EQ(program.getParameterValue(i), info.defaultValue);
        EXPECT_FLOAT_EQ(program.getParameterDefault(i), info.defaultValue);
        EXPECT_EQ(program.getParameterDisplayName(i).toStdString(), info.displayName);
        EXPECT_EQ(attributes.versionHint, info.versionHint);
        EXPECT_EQ(attributes.kind, 1);
        EXPECT_EQ(attributes.decimals, 2);
        EXPECT_EQ(attributes.flags, 0);
        EXPECT_FALSE(attributes.meta);
        EXPECT_TRUE(attributes.label.isEmpty());
    }
}

TEST(PrototypeProgram, CarriesTheProgramMetadataDefaults)
{
    const Program program = createPrototypeProgram();
    EXPECT_EQ(program.getMetadataValue("InternalCabinetA").getString().toStdString(), "Cab 1");
    EXPECT_EQ(program.getMetadataValue("IRPathB2").getString().toStdString(), "");
    EXPECT_TRUE(program.getMetadataValue("IRPathB2").isString());
    EXPECT_TRUE(program.getMetadataValue("AmpCabinetALocked").getBool());
    EXPECT_TRUE(program.getMetadataValue("CabsBLinkLPF").isBool());
    EXPECT_FALSE(program.getMetadataValue("CabsBLinkLPF").getBool());
    EXPECT_EQ(program.getMetadataValue("Routing").getString().toStdString(), "Mono");
    EXPECT_DOUBLE_EQ(program.getMetadataValue("Preset BPM").getDouble(), 120.0);
    // The key exists although its value is void, so presence and value are checked apart.
    EXPECT_TRUE(program.hasMetadata("MIDI Bindings"));
    EXPECT_TRUE(program.getMetadataValue("MIDI Bindings").isVoid());
    // Catches a key added to the prototype but not counted in the table.
    EXPECT_EQ(program.getMetadataTable().size(), ProductParameters::numProgramMetadata);
}
