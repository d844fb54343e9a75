/*
 * Checks that a ParameterBinder answers lookups from global to local and from local to global, for
 * integer indices and for string keys. Each test fills its own binder, so no state passes between
 * tests. Lookups take an optional fallback that comes back when nothing is bound, and the counts
 * follow the global side.
 */
#include <gtest/gtest.h>

#include "framework/ParameterBinder.h"

using Pyrane::ParameterBinder;
using Pyrane::String;

TEST(ParameterBinder, IndicesMapBothWays)
{
    ParameterBinder binder;
    binder.bind(33, 5);
    binder.bind(40, 6);
    const struct
    {
        int global;
        int local;
    } bound[] = {{33, 5}, {40, 6}};
    for (const auto& b : bound)
    {
        EXPECT_EQ(binder.getLocalIndex(b.global, -1), b.local);
        EXPECT_EQ(binder.getLocalIndex(b.global), b.local);
        EXPECT_EQ(binder.getGlobalIndex(b.local, -1), b.global);
        EXPECT_TRUE(binder.hasGlobalIndex(b.global));
        EXPECT_TRUE(binder.hasLocalIndex(b.local));
    }
    EXPECT_EQ(binder.getLocalIndex(34, -1), -1);
    EXPECT_EQ(binder.getGlobalIndex(33, 99), 99); // a global index is not a local one
    EXPECT_FALSE(binder.hasLocalIndex(33));
    EXPECT_EQ(binder.getNumBindings(), 2);
}

TEST(ParameterBinder, RebindingAGlobalIndexKeepsBothReverseEntries)
{
    ParameterBinder binder;
    binder.bind(7, 1);
    // The forward entry for 7 is overwritten, but local 1 still leads back to 7. The count stays 1
    // because it follows distinct global indices, not reverse entries.
    binder.bind(7, 2);
    EXPECT_EQ(binder.getLocalIndex(7), 2);
    EXPECT_EQ(binder.getGlobalIndex(1), 7);
    EXPECT_EQ(binder.getGlobalIndex(2), 7);
    EXPECT_EQ(binder.getNumBindings(), 1);

    EXPECT_TRUE(binder.unbind(7, 2));
    EXPECT_FALSE(binder.hasGlobalIndex(7));
    EXPECT_TRUE(binder.hasLocalIndex(1));
    // The pair went with the first call, so a repeat reports false, although local 1 still has its
    // reverse entry.
    EXPECT_FALSE(binder.unbind(7, 2));
    EXPECT_EQ(binder.getNumBindings(), 0);
}

TEST(ParameterBinder, ManyBindingsSurviveTheTablesGrowing)
{
    ParameterBinder binder;
    for (int i = 0; i < 157; ++i)
        binder.bind(i, 1000 - i);
    for (int i = 0; i < 157; ++i)
    {
        EXPECT_EQ(binder.getLocalIndex(i, -1), 1000 - i);
        EXPECT_EQ(binder.getGlobalIndex(1000 - i, -1), i);
    }
    EXPECT_EQ(binder.getNumBindings(), 157);
}

TEST(ParameterBinder, MetadataKeysMapBothWaysAndCompareExactly)
{
    ParameterBinder binder;
    binder.bindMetadata("InternalCabinetA", "InternalCabinet");
    binder.bindMetadata("IRPathA", "IRPath");
    EXPECT_EQ(binder.getLocalKey("IRPathA").toStdString(), "IRPath");
    EXPECT_EQ(binder.getGlobalKey("InternalCabinet", "x").toStdString(), "InternalCabinetA");
    // Differs from the bound key only in case, so the fallback is returned.
    EXPECT_EQ(binder.getLocalKey("irpatha", "fallback").toStdString(), "fallback");
    EXPECT_TRUE(binder.getLocalKey("Missing").isNull());
    EXPECT_TRUE(binder.hasGlobalKey("IRPathA"));
    EXPECT_TRUE(binder.hasLocalKey("IRPath"));
    EXPECT_FALSE(binder.hasLocalKey("IRPathA"));
    EXPECT_EQ(binder.getNumMetadataBindings(), 2);

    EXPECT_TRUE(binder.unbindMetadata("IRPathA", "IRPath"));
    EXPECT_FALSE(binder.hasGlobalKey("IRPathA"));
    EXPECT_EQ(binder.getNumMetadataBindings(), 1);
    EXPECT_FALSE(binder.unbindMetadata("IRPathA", "IRPath"));
}
