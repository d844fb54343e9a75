/*
 * Drives ProgrammableComponent through LoggingBlock, whose hooks write to a log, and
 * LoggingListener, which writes to that same log, so one comparison checks which calls ran and in
 * what order. A block has a current program with the live values and a reference program that
 * takes over stored defaults, and the tests look at both. The log is cleared between steps where
 * later calls must be seen alone.
 */
#include <gtest/gtest.h>

#include "framework/ProgrammableComponent.h"

#include <string>
#include <vector>

using Pyrane::ParameterRange;
using Pyrane::ParametricComponent;
using Pyrane::Program;
using Pyrane::ProgrammableComponent;
using Pyrane::Result;
using Pyrane::String;
using Pyrane::Variant;

namespace
{
// A block of three parameters and two metadata keys that logs its hooks; it refuses the
// value 0.666 and the metadata text "bad".
class LoggingBlock : public ProgrammableComponent
{
public:
    LoggingBlock() : ProgrammableComponent("Block", 3)
    {
        addParameter(0, "Status", 1.0f, ParameterRange());
        addParameter(1, "Time", 0.5f, ParameterRange(1.0f, 2000.0f, 0));
        addParameter(2, "Mix", 0.5f, ParameterRange());
        addMetadata("Path", Variant("none"));
        addMetadata("Link", Variant(false));
        // Members are constructed before this body runs, so a hook reached while declaring can
        // already write to the log; clearing it gives the tests an empty start.
        log.clear();
    }

    bool validateParameterValue(int, float value) override { return value != 0.666f; }
    Result validateMetadata(const String& key, const Variant& value) override
    {
        if (value.isString() && value.asString().equals(String("bad")))
            return Result::failure(key + " refused");
        return Result::success();
    }
    void parameterAboutToChange(int index, float) override { note("about", index); }
    void parameterChanged(int index, float) override { note("changed", index); }
    void parameterDefaultChanged(int index, float) override { note("default", index); }
    void parameterRangeChanged(int index, const ParameterRange&) override { note("range", index); }
    void defaultsStored() override { log.push_back("stored"); }
    void metadataChanged(const String& key, const Variant&) override { log.push_back("meta " + key.toStdString()); }

    void note(const char* what, int index) { log.push_back(std::string(what) + " " + std::to_string(index)); }
    std::vector<std::string> log;
};

class LoggingListener : public ProgrammableComponent::ParameterChangeListener
{
public:
    // The listener holds a reference to the block's own log, so the block has to be declared first
    // and live longer.
    explicit LoggingListener(std::vector<std::string>& target) : log(target) {}
    void parameterValueChanged(ProgrammableComponent*, int index, float) override
    {
        log.push_back("listener " + std::to_string(index));
    }
    void metadataValueChanged(ProgrammableComponent*, const String& key, const Variant&) override
    {
        log.push_back("listener " + key.toStdString());
    }
    std::vector<std::string>& log;
};

using Log = std::vector<std::string>;
} // namespace

TEST(ProgrammableComponent, ASetRunsTheHooksThenTheListenersEvenForAnUnchangedValue)
{
    LoggingBlock block;
    LoggingListener listener(block.log);
    block.addListener(&listener);
    // Adding the same listener twice registers it once: the log below shows a single "listener 2".
    block.addListener(&listener);
    EXPECT_TRUE(block.setParameterValue(2, 0.5f));
    EXPECT_EQ(block.log, (Log{"about 2", "changed 2", "listener 2"}));
    EXPECT_FALSE(block.getCurrentProgram().isModified());
    EXPECT_TRUE(block.setParameterValue(2, 0.25f));
    EXPECT_TRUE(block.getCurrentProgram().isModified());
    EXPECT_EQ(block.getParameterValue(2), 0.25f);

    block.removeListener(&listener);
    block.log.clear();
    EXPECT_TRUE(block.applyParameterValue(2, false, true));
    EXPECT_EQ(block.log, (Log{"about 2", "changed 2"}));
}

TEST(ProgrammableComponent, LockedOrRefusedValuesChangeNothing)
{
    LoggingBlock block;
    LoggingListener listener(block.log);
    block.addListener(&listener);
    block.addParameterFlags(1, ParametricComponent::Locked);
    EXPECT_EQ(block.getCurrentProgram().getParameterFlags(1), ParametricComponent::Locked);

    EXPECT_FALSE(block.setParameterValue(1, 0.9f));
    EXPECT_FALSE(block.setParameterRealValue(1, 100.0f));
    EXPECT_FALSE(block.applyParameterValue(1, false, true));
    EXPECT_FALSE(block.setParameterValue(2, 0.666f));
    // With three parameters the valid indexes are 0 to 2, so 3 and -1 are the nearest ones
    // outside. Like the lock and the refused value, they give false before any hook runs.
    EXPECT_FALSE(block.setParameterValue(3, 0.5f));
    EXPECT_FALSE(block.setParameterValue(-1, 0.5f));
    EXPECT_TRUE(block.log.empty());
    EXPECT_EQ(block.getParameterValue(1), 0.5f);

    EXPECT_TRUE(block.applyParameterValue(1, true, false)); // skipping the checks passes the lock
    // The listener is still registered, yet this call reaches the hooks alone.
    EXPECT_EQ(block.log, (Log{"about 1", "changed 1"}));

    block.log.clear();
    EXPECT_TRUE(block.setParameterDefault(1, 0.8f)); // defaults are not locked
    EXPECT_EQ(block.log, (Log{"default 1"}));
    EXPECT_EQ(block.getParameterDefault(1), 0.8f);
    // The lock does not cover defaults, but the block's validation does, so 0.666 is turned down
    // here as well.
    EXPECT_FALSE(block.setParameterDefault(2, 0.666f));
}

TEST(ProgrammableComponent, MetadataLockedAndRefusedValues)
{
    LoggingBlock block;
    LoggingListener listener(block.log);
    block.addListener(&listener);

    Result refused = block.setMetadataValue("Path", Variant("bad"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message.toStdString(), "Path refused");
    EXPECT_EQ(block.getMetadataValue("Path").asString().toStdString(), "none");

    Result accepted = block.setMetadataValue("Path", Variant("/a.wav"));
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.message.toStdString(), "OK");
    // Metadata has no hook before the change, and the refused set above left no entry either.
    EXPECT_EQ(block.log, (Log{"meta Path", "listener Path"}));

    block.log.clear();
    block.addMetadataFlags("Path", ParametricComponent::Locked);
    EXPECT_EQ(block.getMetadataFlags("Path"), ParametricComponent::Locked);
    // "/b.wav" would pass validateMetadata(), so the failure can come from the lock alone.
    Result locked = block.setMetadataValue("Path", Variant("/b.wav"));
    EXPECT_FALSE(locked.ok);
    EXPECT_EQ(locked.message.toStdString(), "Metadata locked");
    EXPECT_TRUE(block.log.empty());
    EXPECT_EQ(block.getMetadataValue("Path").asString().toStdString(), "/a.wav");
}

TEST(ProgrammableComponent, RealValuesGoThroughTheReferenceRange)
{
    LoggingBlock block;
    // Time was declared with 1 to 2000; the new range replaces that. 25 now becomes 25 / 100 =
    // 0.25, while 250 and -5 lie outside and end at 1.0 and 0.0.
    block.setParameterRange(1, ParameterRange(0.0f, 100.0f, 0));
    EXPECT_EQ(block.log, (Log{"range 1"}));
    EXPECT_EQ(block.getCurrentProgram().getParameterRange(1).max, 100.0f);
    const struct
    {
        float real;
        float value;
    } cases[] = {{25.0f, 0.25f}, {250.0f, 1.0f}, {-5.0f, 0.0f}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(block.setParameterRealValue(1, c.real));
        EXPECT_FLOAT_EQ(block.getParameterValue(1), c.value) << c.real;
    }
    block.setParameterValue(1, 0.4f);
    EXPECT_FLOAT_EQ(block.getParameterRealValue(1), 40.0f);
}

TEST(ProgrammableComponent, LoadingAProgramWithAndWithoutChecks)
{
    // Mix is at index 0 here and at 2 in the block, so loading must go by id. Time and Path hold
    // values the block refuses, and Unknown and Other have no counterpart in it.
    Program source("Preset", 3, "Block");
    source.addParameter(0, "Mix", 0.9f, ParameterRange());
    source.addParameter(1, "Time", 0.666f, ParameterRange());
    source.addParameter(2, "Unknown", 0.1f, ParameterRange());
    source.addMetadata("Path", Variant("bad"));
    source.addMetadata("Other", Variant(1));

    LoggingBlock checked;
    checked.loadProgram(source, true);
    EXPECT_EQ(checked.getParameterValue(2), 0.9f);
    EXPECT_EQ(checked.getParameterValue(1), 0.5f); // refused by the block
    EXPECT_EQ(checked.getParameterValue(0), 1.0f); // not in the source
    EXPECT_EQ(checked.getMetadataValue("Path").asString().toStdString(), "none");
    EXPECT_EQ(checked.log, (Log{"about 2", "changed 2"}));

    LoggingBlock direct;
    // Without checks the refused values go in and the hook before a change is not called. The
    // changed hooks then run for the whole block, Status included though its value stayed: three
    // parameters and two keys make five entries.
    direct.loadProgram(source, false);
    EXPECT_EQ(direct.getParameterValue(2), 0.9f);
    EXPECT_EQ(direct.getParameterValue(1), 0.666f);
    EXPECT_EQ(direct.getParameterValue(0), 1.0f);
    EXPECT_EQ(direct.getMetadataValue("Path").asString().toStdString(), "bad");
    // applyAll: every parameter, then every key.
    ASSERT_EQ(direct.log.size(), 5u);
    // The size check has to come first, because begin() + 3 needs at least three entries. Only the
    // parameters are compared, which leaves the order of the keys open.
    EXPECT_EQ((Log(direct.log.begin(), direct.log.begin() + 3)), (Log{"changed 0", "changed 1", "changed 2"}));
}

TEST(ProgrammableComponent, StoredDefaultsAreWhatAResetReturnsTo)
{
    LoggingBlock block;
    block.setParameterValue(2, 0.1f);
    block.setMetadataValue("Link", Variant(true));
    // Storing makes 0.1 and true the defaults, carries them to the reference program and leaves
    // neither program modified.
    block.storeCurrentAsDefaults();
    EXPECT_EQ(block.log.back(), "stored");
    EXPECT_EQ(block.getParameterDefault(2), 0.1f);
    EXPECT_EQ(block.getReferenceProgram().getParameterValue(2), 0.1f);
    EXPECT_FALSE(block.getCurrentProgram().isModified());
    EXPECT_FALSE(block.getReferenceProgram().isModified());
    EXPECT_TRUE(block.getReferenceProgram().getMetadataValue("Link").getBool());

    block.setParameterValue(2, 0.7f);
    block.setMetadataValue("Link", Variant(false));
    // Status has the value 1.0 but now a default of 0.8, so the reset must move it to 0.8, while
    // Mix goes from 0.7 back to the stored 0.1.
    block.setParameterDefault(0, 0.8f);
    block.log.clear();
    block.resetToDefaults();
    EXPECT_EQ(block.getParameterValue(2), 0.1f);
    EXPECT_EQ(block.getParameterValue(0), 0.8f);
    EXPECT_TRUE(block.getMetadataValue("Link").getBool());
    EXPECT_EQ(block.log.size(), 5u); // applyAll
}

TEST(ProgrammableComponent, UndeclaredKeysAnswerEmpty)
{
    LoggingBlock block;
    // Asking for an unknown key must not create it: the count afterwards is still the two declared
    // keys.
    EXPECT_TRUE(block.getMetadataValue("Nothing").isVoid());
    EXPECT_EQ(block.getMetadataFlags("Nothing"), 0);
    EXPECT_EQ(block.getMetadata().size(), 2);
    EXPECT_EQ(block.getParameter(1).getId().toStdString(), "Time");
    EXPECT_EQ(block.getComponentName().toStdString(), "Block");
    EXPECT_EQ(block.getCurrentProgram().getModel().toStdString(), "Block");
}
