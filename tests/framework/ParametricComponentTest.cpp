/*
 * Checks how ParametricComponent keeps numbered parameters and keyed metadata, where entries carry
 * a current value, a default and flags. The tests build a component, replace its placeholders
 * through addParameter or fill it through addMetadata, then write by index, id or key and read
 * back normalised or real values. Ids and keys have to match exactly, and a write that matches
 * nothing must leave no trace. A recording subclass tells a silent reset from an announced one,
 * and the last test checks that copies share no state, down to the owner pointer in the
 * attributes.
 */
#include <gtest/gtest.h>

#include "framework/ParametricComponent.h"

#include <vector>

using Pyrane::ParameterRange;
using Pyrane::ParametricComponent;
using Pyrane::String;
using Pyrane::Variant;

namespace
{
// Records what resetToDefaults announces through the virtual setters.
class RecordingComponent : public ParametricComponent
{
public:
    using ParametricComponent::ParametricComponent;
    using ParametricComponent::setMetadataValue;
    using ParametricComponent::setParameterValue;

    // The index is noted before the qualified base call, which does the real work without
    // dispatching back here. The using-declarations above keep the base overloads visible, such as
    // the one taking an id, which this override would otherwise hide.
    void setParameterValue(int index, float value) override
    {
        parameterCalls.push_back(index);
        ParametricComponent::setParameterValue(index, value);
    }
    void setMetadataValue(const String& key, const Variant& value) override
    {
        metadataCalls.push_back(key.toStdString());
        ParametricComponent::setMetadataValue(key, value);
    }

    // Holds indices in call order with repeats, so one comparison shows both which parameters were
    // announced and in what sequence.
    std::vector<int> parameterCalls;
    std::vector<std::string> metadataCalls;
};
} // namespace

TEST(ParametricComponent, PlaceholdersCarryNumberedIdsAndTheGivenValue)
{
    const ParametricComponent component(3, 0.5f);
    ASSERT_EQ(component.getNumParameters(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const std::string id = "Parameter " + std::to_string(i);
        EXPECT_EQ(component.getParameter(i).getId().toStdString(), id);
        EXPECT_EQ(component.getParameterDisplayName(i).toStdString(), id);
        EXPECT_EQ(component.getParameterValue(i), 0.5f);
        EXPECT_EQ(component.getParameterDefault(i), 0.5f);
        EXPECT_EQ(component.getParameterAttributes(i).versionHint, 1);
        // The owner must be the parameter inside this very component, not a temporary it was built
        // from.
        EXPECT_EQ(component.getParameterAttributes(i).owner, &component.getParameter(i));
    }
    // A count of zero or below gives an empty component instead of a failure.
    EXPECT_EQ(ParametricComponent(0, 0.5f).getNumParameters(), 0);
    EXPECT_EQ(ParametricComponent(-2, 0.5f).getNumParameters(), 0);
}

TEST(ParametricComponent, DeclarationsReplaceInPlaceAndNeverChangeTheCount)
{
    ParametricComponent component(2, 0.5f);
    // The 0.25 is normalised: it reads back unchanged although the range runs from -12 to 12.
    component.addParameter(1, "Gain", 0.25f, ParameterRange(-12.0f, 12.0f, 0), "", true, 2);
    EXPECT_EQ(component.getNumParameters(), 2);
    EXPECT_EQ(component.getParameter(1).getId().toStdString(), "Gain");
    EXPECT_EQ(component.getParameterDisplayName(1).toStdString(), "Gain"); // empty display name shows the id
    EXPECT_EQ(component.getParameterValue(1), 0.25f);
    EXPECT_EQ(component.getParameterDefault(1), 0.25f);
    EXPECT_TRUE(component.getParameterAttributes(1).meta);
    EXPECT_EQ(component.getParameterAttributes(1).versionHint, 2);
    EXPECT_EQ(component.getParameterRange(1).min, -12.0f);
    EXPECT_EQ(component.getParameter(0).getId().toStdString(), "Parameter 0");

    // With two parameters the valid indices are 0 and 1, so 2 and -1 are dropped, neither appended
    // nor clamped.
    component.addParameter(2, "Beyond", 0.1f, ParameterRange());
    component.addParameter(-1, "Before", 0.1f, ParameterRange());
    EXPECT_EQ(component.getNumParameters(), 2);
    EXPECT_EQ(component.indexOfParameter("Beyond"), -1);
    EXPECT_EQ(component.indexOfParameter("Before"), -1);

    // An empty component is the exception to the fixed count: index 1 is still refused, but index
    // 0 creates the first parameter.
    ParametricComponent empty(0, 0.0f);
    empty.addParameter(1, "Second", 0.1f, ParameterRange());
    EXPECT_EQ(empty.getNumParameters(), 0);
    ParametricComponent::Parameter::Attributes attributes(20.0f, 20000.0f, 1, "Hz", 0);
    empty.addParameter(0, "First", 0.1f, attributes, "Frequency");
    ASSERT_EQ(empty.getNumParameters(), 1);
    EXPECT_EQ(empty.getParameterDisplayName(0).toStdString(), "Frequency");
    EXPECT_EQ(empty.getParameterAttributes(0).label.toStdString(), "Hz");
    EXPECT_EQ(empty.getParameterAttributes(0).decimals, 0);
    EXPECT_EQ(empty.getParameterRange(0).skew, 9.0f);
}

TEST(ParametricComponent, IdsCompareByteForByte)
{
    ParametricComponent component(2, 0.5f);
    component.addParameter(0, "Gain", 0.5f, ParameterRange());
    // The id differs from "Gain" only in case, so the write finds no parameter and is silently
    // ignored.
    component.setParameterValue("gain", 0.9f);
    EXPECT_EQ(component.getParameterValue(0), 0.5f);
    component.setParameterValue("Gain", 0.9f);
    EXPECT_EQ(component.getParameterValue(0), 0.9f);
    EXPECT_EQ(component.indexOfParameter("GAIN"), -1);
}

TEST(ParametricComponent, RealValuesArePinnedToTheEndsOfTheRange)
{
    ParametricComponent component(1, 0.5f);
    component.addParameter(0, "Frequency", 0.5f, ParameterRange(20.0f, 20000.0f, 1));
    // 30000 is pinned to 1 and 5 to 0. 2018 lies a tenth of the way along the span yet maps to
    // 0.5, because this range is skewed.
    const struct
    {
        float real;
        float normalised;
    } cases[] = {{30000.0f, 1.0f}, {20000.0f, 1.0f}, {5.0f, 0.0f}, {20.0f, 0.0f}, {2018.0f, 0.5f}};
    for (const auto& c : cases)
    {
        component.setParameterRealValue(0, c.real);
        EXPECT_NEAR(component.getParameterValue(0), c.normalised, 1e-6f) << c.real;
    }
    // Defaults are stored normalised and converted only when the real value is asked for.
    component.setParameterDefault(0, 0.5f);
    EXPECT_NEAR(component.getParameterDefaultRealValue(0), 2018.0f, 0.01f); // 20 + 19980 x 0.1
}

TEST(ParametricComponent, FlagsAccumulate)
{
    ParametricComponent component(1, 0.5f);
    component.addParameterFlags(0, ParametricComponent::NotStored);
    component.addParameterFlags(0, ParametricComponent::Locked);
    EXPECT_EQ(component.getParameterFlags(0), 6);
    component.addMetadata("Path", Variant("a"));
    // Added flags join those already set: 4 and then 2 gives 6, where overwriting would leave 2.
    component.addMetadataFlags("Path", 4);
    component.addMetadataFlags("Path", 2);
    EXPECT_EQ(component.getMetadataFlags("Path"), 6);
    EXPECT_EQ(component.getMetadataFlags("Unknown"), 0);
}

TEST(ParametricComponent, MetadataKeysAreExactAndUnknownKeysAreLeftAlone)
{
    ParametricComponent component(0, 0.5f);
    component.addMetadata("Routing", Variant("Mono"));
    component.setMetadataValue("routing", Variant("Stereo"));
    // Setting a value never declares a key; only addMetadata creates an entry.
    component.setMetadataValue("Other", Variant(true));
    EXPECT_EQ(component.getMetadataValue("Routing").asString().toStdString(), "Mono");
    EXPECT_FALSE(component.hasMetadata("Other"));
    EXPECT_TRUE(component.getMetadataValue("Other").isVoid());
    // A missing key gives a null entry but a void value, so callers using the entry have to check
    // the pointer first.
    EXPECT_EQ(component.getMetadataEntry("Other"), nullptr);

    component.setMetadataValue("Routing", Variant("Stereo"));
    component.addMetadata("Routing", Variant("Mono/Stereo")); // a new declaration replaces the entry
    EXPECT_EQ(component.getMetadataValue("Routing").asString().toStdString(), "Mono/Stereo");
    EXPECT_EQ(component.getMetadataTable().size(), 1);
}

TEST(ParametricComponent, ResetToDefaultsAnnouncesEachValueOnlyWhenAsked)
{
    RecordingComponent component(3, 0.2f);
    component.addMetadata("A", Variant(1));
    component.addMetadata("B", Variant(2));
    component.setParameterValue(1, 0.9f);
    component.setMetadataValue("A", Variant(5));
    // The two writes above were recorded too, so the lists are emptied before the resets are
    // observed.
    component.parameterCalls.clear();
    component.metadataCalls.clear();

    // Without announcement the values still return to their defaults, but the virtual setters are
    // bypassed.
    component.resetToDefaults(false);
    EXPECT_EQ(component.getParameterValue(1), 0.2f);
    EXPECT_EQ(component.getMetadataValue("A").getInt(), 1);
    EXPECT_TRUE(component.parameterCalls.empty());
    EXPECT_TRUE(component.metadataCalls.empty());

    // The values already equal their defaults after the first reset, yet all three indices are
    // announced. For metadata only the number of calls is checked, leaving their order open.
    component.resetToDefaults(true);
    EXPECT_EQ(component.parameterCalls, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(component.metadataCalls.size(), 2u);
}

TEST(ParametricComponent, StoredDefaultsAndCopiesAreIndependent)
{
    ParametricComponent component(2, 0.5f);
    component.addMetadata("Name", Variant("x"));
    component.setParameterValue(0, 0.7f);
    component.setMetadataValue("Name", Variant("y"));
    // The present values, 0.7 and "y", become the defaults, replacing 0.5 and "x".
    component.storeCurrentAsDefaults();
    EXPECT_EQ(component.getParameterDefault(0), 0.7f);
    EXPECT_EQ(component.getMetadataEntry("Name")->defaultValue.asString().toStdString(), "y");

    ParametricComponent copy(component);
    copy.setParameterValue(0, 0.1f);
    copy.setMetadataValue("Name", Variant("z"));
    EXPECT_EQ(component.getParameterValue(0), 0.7f);
    EXPECT_EQ(component.getMetadataValue("Name").asString().toStdString(), "y");
    // Copying the pointer member by member would leave the copy's attributes pointing into the
    // source component.
    EXPECT_EQ(copy.getParameterAttributes(0).owner, &copy.getParameter(0));

    // Five parameters shrink to the source's two, so assignment replaces the old content rather
    // than merging into it.
    ParametricComponent assigned(5, 0.0f);
    assigned = component;
    EXPECT_EQ(assigned.getNumParameters(), 2);
    EXPECT_EQ(assigned.getParameterValue(0), 0.7f);
    EXPECT_EQ(assigned.getParameterAttributes(1).owner, &assigned.getParameter(1));
}
