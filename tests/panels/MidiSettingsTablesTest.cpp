/*
 * Loads a fixed set of global and preset bindings and checks the tables that list and edit them. A
 * table reads its rows from the processor's handler on refresh(), and its cells act back on the
 * handler: a message button starts a learn, a slider stores a range and a remove button deletes.
 * Tests read rows as text joined by bars, find a live cell by the start of that text and operate
 * it. They then compare the handler, the table and the global file, which changes with global
 * bindings but not with preset ones.
 */
#include "core/FileStreams.h"
#include "core/JSON.h"
#include "panels/MidiSettingsTableListBox.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Pyrane::MidiBinding;
using PyraneTest::pumpMessages;
using Commons = MidiSettingsTableCommons;

namespace
{

// Chosen to reach the special cases: CC 7 and PC 3 share a target, CC 12 is a tap binding with a
// range of its own, and the rest mixes parameters with features, one of which carries data.
const char* const globalBindings = R"({ "CC" : [
    { "7" : "Output Level", "Min" : 0.2, "Max" : 0.8 },
    { "10" : "Noise Gate Threshold", "Min" : 0, "Max" : 1 },
    { "12" : "Delay Delay Time", "Min" : 100, "Max" : 2000, "Tap" : true },
    { "64" : "Tap Tempo", "Min" : 0, "Max" : 1, "Tap" : true },
    { "65" : "Preset - Next", "Min" : 0, "Max" : 1 } ],
  "PC" : [
    { "3" : "Output Level", "Min" : 0, "Max" : 0.5 },
    { "4" : "Preset - User selected", "Min" : 0, "Max" : 1, "Data" : { "Bank" : "Live", "Preset" : "Clean" } } ] })";

// One parameter and one feature. The feature is the one that must not turn up in a table.
const char* const presetBindings = R"({ "CC" : [
    { "5" : "Reverb Wet Level", "Min" : 0, "Max" : 1 },
    { "6" : "Preset - Previous", "Min" : 0, "Max" : 1 } ] })";

class BindingTables : public PyraneTest::ProductGuiTest
{
protected:
    void SetUp() override
    {
        // The global set goes in through a file, since importBindings() reads one, while the
        // preset set is passed as parsed JSON.
        const juce::File file = juce::File(home.path().c_str()).getChildFile("import.zvmb");
        ASSERT_TRUE(file.replaceWithText(globalBindings));
        ASSERT_TRUE(handler().importBindings(Pyrane::File(file.getFullPathName().toRawUTF8())).ok);
        Pyrane::Variant preset;
        ASSERT_TRUE(Pyrane::JSON::parse(Pyrane::String(presetBindings), preset).ok);
        ASSERT_TRUE(handler().loadPresetBindings(preset).ok);
        // The tables were built with the fixture, before the bindings were loaded, so they need a
        // refresh. They also have to be visible in the editor, as getCellComponent() finds
        // components just for rows the list has laid out.
        for (BaseMidiSettingsTableListBox* table :
             std::initializer_list<BaseMidiSettingsTableListBox*>{&globalTable, &presetTable, &featureTable})
        {
            editor.addAndMakeVisible(table);
            table->refresh();
        }
    }

    Pyrane::MidiLearnHandler& handler() { return *processor->getMidiLearnHandler(); }

    // Read from disk at each call, so a comparison sees what was really written and not what the
    // handler holds in memory.
    std::string globalFile()
    {
        return Pyrane::FileInputStream(handler().getGlobalBindingsFile()).readEntireStreamAsString().toStdString();
    }

    // A row as it shows: its cells' texts, a slider as its value, joined by "|".
    static std::string shown(BaseMidiSettingsTableListBox& table, int row)
    {
        std::string text;
        // Goes by position among the visible columns and turns that into the column's id, which is
        // what the cells are asked for.
        for (int i = 0; i < table.getHeader().getNumColumns(true); ++i)
        {
            const int column = table.getHeader().getColumnIdOfIndex(i, true);
            // With no existing component passed in, the table makes a new cell, which the pointer
            // frees again. The live cells in the list are not touched.
            std::unique_ptr<juce::Component> cell(table.refreshComponentForCell(row, column, false, nullptr));
            if (!text.empty())
                text += "|";
            if (auto* label = dynamic_cast<juce::Label*>(cell.get()))
                text += label->getText().toStdString();
            else if (auto* slider = dynamic_cast<juce::Slider*>(cell.get()))
                text += juce::String(slider->getValue(), 2).toStdString();
            else if (auto* button = dynamic_cast<juce::Button*>(cell.get()))
                text += (button->isEnabled() ? "" : "(off)") + button->getButtonText().toStdString();
        }
        return text;
    }

    static std::vector<std::string> shown(BaseMidiSettingsTableListBox& table)
    {
        std::vector<std::string> rows;
        for (int row = 0; row < table.getNumRows(); ++row)
            rows.push_back(shown(table, row));
        return rows;
    }

    // The live cell of the row whose first column reads `name`.
    template <typename Cell> static Cell& cellOf(BaseMidiSettingsTableListBox& table, const char* name, int column)
    {
        // Compares from the start of the row's text, so a name can run on into further columns:
        // "Output|CC # 7" tells apart the two rows named "Output". A row without a live component
        // in that column is passed over.
        for (int row = 0; row < table.getNumRows(); ++row)
            if (shown(table, row).rfind(std::string(name) + "|", 0) == 0)
                if (auto* cell = dynamic_cast<Cell*>(table.getCellComponent(column, row)))
                    return *cell;
        ADD_FAILURE() << "no row " << name;
        static Cell* none = nullptr;
        return *none;
    }

    void sortBy(BaseMidiSettingsTableListBox& table, int column, bool forwards)
    {
        table.getHeader().setSortColumnId(column, forwards);
        // The header reports a new sort column asynchronously, so the rows are in the new order
        // after this.
        pumpMessages(30);
    }

    // A CC through the processor, as a host would deliver it, and the message thread's turn.
    void controller(int number, int value = 64)
    {
        process([](int) { return 0.0f; }, 64, {juce::MidiMessage::controllerEvent(1, number, value)});
        // The block is processed first; the learn it may complete is finished on the message
        // thread.
        pumpMessages(60);
    }

    // Declared before the tables and therefore destroyed after them, since they are its children.
    PyraneTest::StandInEditor editor{*processor, 1.0};
    // The flag selects the scope that is listed: true for the global bindings, false for those of
    // the preset.
    MidiSettingsTableListBox globalTable{*processor, true, 860, 280};
    MidiSettingsTableListBox presetTable{*processor, false, 860, 576};
    MidiSettingsSpecialBindingsTableListBox featureTable{*processor, true, 860, 280};
};

TEST(BindingRows, MessageTexts)
{
    struct Case
    {
        int kind;
        int number;
        const char* text;
    };
    // An unknown kind gives "N.A.", and MidiBinding::None gives an empty prefix. From the numbers
    // tried here, 128 and 255 lie beyond the MIDI range of 0 to 127 and read "None" whatever the
    // kind.
    for (const Case c : {Case{MidiBinding::CC, 7, "CC # 7"}, Case{MidiBinding::PC, 0, "PC # 0"}, Case{2, 1, "EXP # 1"},
                         Case{MidiBinding::None, 5, " # 5"}, Case{9, 5, "N.A. # 5"}, Case{MidiBinding::CC, 128, "None"},
                         Case{MidiBinding::None, 255, "None"}})
    {
        Commons::DataEntry entry;
        entry.kind = c.kind;
        entry.number = c.number;
        EXPECT_EQ(entry.getMessageText(), c.text) << c.kind << " " << c.number;
    }
}

TEST_F(BindingTables, EachTableShowsItsScopeByName)
{
    // Rows come sorted by the displayed name, which can differ from the one in the JSON: "Output
    // Level" shows as "Output". A tap binding is marked and shows dashes in place of its range of
    // 100 to 2000.
    EXPECT_EQ(shown(globalTable),
              (std::vector<std::string>{"Delay Time [TAP]|CC # 12|-|-|Remove", "Gate|CC # 10|0.00|1.00|Remove",
                                        "Output|CC # 7|0.20|0.80|Remove", "Output|PC # 3|0.00|0.50|Remove"}));
    // Every feature but the user-selected preset has a row, bound or not; feature bindings of
    // the preset are listed nowhere.
    EXPECT_EQ(shown(featureTable),
              (std::vector<std::string>{"Preset - Next|CC # 65| -|Remove", "Preset - Previous|None| -|(off)Remove",
                                        "Preset - User selected|PC # 4|Live : Clean|Remove",
                                        "Tap Tempo|CC # 64| -|Remove", "Tuner - Show/Hide|None| -|(off)Remove"}));
    EXPECT_EQ(shown(presetTable), (std::vector<std::string>{"Reverb Wet|CC # 5|0.00|1.00|Remove"}));
    // Remove is column 4 in the feature table and column 5 in the other two, because one data
    // column stands in for min and max.
    auto& placeholder = cellOf<juce::Button>(featureTable, "Tuner - Show/Hide", 4);
    EXPECT_FALSE(placeholder.isEnabled());
    // JUCE keeps a component's transparency in eight bits, so 0.5 comes back only approximately.
    EXPECT_NEAR(placeholder.getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ(cellOf<juce::Button>(globalTable, "Gate", 2).getTooltip(), "Click to bind a different MIDI message");
}

TEST_F(BindingTables, SortingIsByTextEitherWay)
{
    sortBy(globalTable, 2, true);
    std::vector<std::string> messages;
    for (const auto& row : globalTable.getRows())
        messages.push_back(row.getMessageText().toStdString());
    // Text, not numbers: 10 and 12 before 7.
    EXPECT_EQ(messages, (std::vector<std::string>{"CC # 10", "CC # 12", "CC # 7", "PC # 3"}));
    sortBy(globalTable, 2, false);
    messages.clear();
    for (const auto& row : globalTable.getRows())
        messages.push_back(row.getMessageText().toStdString());
    // The exact reverse of the order above.
    EXPECT_EQ(messages, (std::vector<std::string>{"PC # 3", "CC # 7", "CC # 12", "CC # 10"}));
    sortBy(globalTable, 1, false);
    EXPECT_EQ(globalTable.getRows().front().name, "Output");
    EXPECT_EQ(globalTable.getRows().back().name, "Delay Time");

    // "None" falls between the controllers and the program changes.
    sortBy(featureTable, 2, true);
    messages.clear();
    for (const auto& row : featureTable.getRows())
        messages.push_back(row.getMessageText().toStdString());
    EXPECT_EQ(messages, (std::vector<std::string>{"CC # 64", "CC # 65", "None", "None", "PC # 4"}));
    // A column that does not sort keeps the order.
    featureTable.sortOrderChanged(3, true);
    EXPECT_EQ(featureTable.getRows().front().getMessageText(), "CC # 64");
}

TEST_F(BindingTables, AMessageButtonLearnsAnotherMessageForItsRow)
{
    // The name includes the message, because the program change bound to the same target also has
    // a row called "Output".
    PyraneTest::click(cellOf<juce::Button>(globalTable, "Output|CC # 7", 2), PyraneTest::leftClick);
    ASSERT_TRUE(handler().isLearning());
    controller(20);
    EXPECT_FALSE(handler().isLearning());
    // 116 is the target of "Output Level". The learned message takes the place of the row's old
    // one instead of being added beside it.
    EXPECT_EQ(handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 7), nullptr);
    const MidiBinding* learned = handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 20);
    ASSERT_NE(learned, nullptr);
    EXPECT_FLOAT_EQ(learned->min, 0.2f); // the row's range goes with it
    EXPECT_FLOAT_EQ(learned->max, 0.8f);
    // The other message bound to the same target must survive.
    EXPECT_NE(handler().findBinding(MidiBinding::Global, MidiBinding::PC, 116, 3), nullptr);
    globalTable.refresh();
    // Index 2 follows "Delay Time" and "Gate" in name order, as before the learn.
    EXPECT_EQ(shown(globalTable)[2], "Output|CC # 20|0.20|0.80|Remove");
    EXPECT_NE(globalFile().find("\"20\" : \"Output Level\""), std::string::npos);

    // An unbound feature's "None" learns the feature.
    PyraneTest::click(cellOf<juce::Button>(featureTable, "Tuner - Show/Hide", 2), PyraneTest::leftClick);
    ASSERT_TRUE(handler().isLearning());
    controller(30);
    featureTable.refresh();
    // The last row by name, now with a message and its remove button enabled.
    EXPECT_EQ(shown(featureTable).back(), "Tuner - Show/Hide|CC # 30| -|Remove");
    EXPECT_NE(globalFile().find("\"30\" : \"Tuner - Show/Hide\""), std::string::npos);
}

TEST_F(BindingTables, ARowWhoseBindingWentLearnsNothing)
{
    // The cell is fetched while its binding still exists. Removing the binding behind the table's
    // back then leaves a button whose row is out of date.
    auto& button = cellOf<juce::Button>(globalTable, "Gate", 2);
    Pyrane::MidiLearnEvent gone;
    gone.number = 10;
    // 3 is the target of "Gate", bound to CC # 10. The event names the message, as one target can
    // have several.
    handler().removeGlobalBinding(3, gone);
    PyraneTest::click(button, PyraneTest::leftClick);
    EXPECT_FALSE(handler().isLearning());
    EXPECT_EQ(shown(globalTable).size(), 3u); // and the rows were rebuilt
}

TEST_F(BindingTables, RemoveTakesTheRowsBindingAway)
{
    PyraneTest::click(cellOf<juce::Button>(globalTable, "Output|PC # 3", 5), PyraneTest::leftClick);
    EXPECT_EQ(handler().findBinding(MidiBinding::Global, MidiBinding::PC, 116, 3), nullptr);
    EXPECT_NE(handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 7), nullptr);
    EXPECT_EQ(shown(globalTable).size(), 3u);
    // The removal was written out at once: the file holds exactly what the handler has in memory.
    EXPECT_EQ(globalFile(), Pyrane::JSON::toString(handler().getBindingsJSON(MidiBinding::Global)).toStdString());

    // A preset binding goes from the preset's tables; the global file stays as it was.
    const std::string before = globalFile();
    PyraneTest::click(cellOf<juce::Button>(presetTable, "Reverb Wet", 5), PyraneTest::leftClick);
    EXPECT_EQ(handler().findBinding(MidiBinding::Preset, MidiBinding::CC, 18, 5), nullptr);
    // Empty although the preset still has a binding for "Preset - Previous", since features of the
    // preset are not listed.
    EXPECT_TRUE(shown(presetTable).empty());
    EXPECT_EQ(globalFile(), before);

    // A feature's row turns into its placeholder.
    PyraneTest::click(cellOf<juce::Button>(featureTable, "Preset - Next", 4), PyraneTest::leftClick);
    // A feature keeps its row when it loses its binding, so the order and the number of rows stay
    // the same.
    EXPECT_EQ(shown(featureTable).front(), "Preset - Next|None| -|(off)Remove");
}

// Typed or wheeled, a range is stored in the binding (and the global file), not only shown.
TEST_F(BindingTables, MinAndMaxAreStoredRowByRow)
{
    auto& min = cellOf<juce::Slider>(globalTable, "Output|PC # 3", 3);
    juce::Label* box = nullptr;
    // The slider's text box is a juce::Label among its children and is not offered by name, so it
    // is looked up by type.
    for (auto* child : min.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            box = label;
    ASSERT_NE(box, nullptr);
    // The synchronous notification makes the slider take the text at once, as if it had been
    // typed, so the binding can be checked on the next line.
    box->setText("0.9", juce::sendNotificationSync); // above the row's max: allowed
    const MidiBinding* pc = handler().findBinding(MidiBinding::Global, MidiBinding::PC, 116, 3);
    EXPECT_FLOAT_EQ(pc->min, 0.9f);
    EXPECT_FLOAT_EQ(pc->max, 0.5f);
    // The other "Output" row has the same target but a range of its own, which must not follow.
    EXPECT_FLOAT_EQ(handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 7)->min, 0.2f);
    EXPECT_NE(globalFile().find("\"Min\" : 0.900000, \"Max\" : 0.500000"), std::string::npos) << globalFile();

    auto& max = cellOf<juce::Slider>(globalTable, "Output|CC # 7", 4);
    // The other fields start at zero, so the movement is purely upwards and must raise the value
    // above 0.8.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    max.mouseWheelMove(PyraneTest::mouseEvent(max, {10.0f, 5.0f}, {}, {10.0f, 5.0f}), wheel);
    const float wheeled = handler().findBinding(MidiBinding::Global, MidiBinding::CC, 116, 7)->max;
    EXPECT_GT(wheeled, 0.8f);
    // What is stored and what the slider shows must agree after the wheel as well.
    EXPECT_FLOAT_EQ(wheeled, static_cast<float>(max.getValue()));

    // A value set without a gesture is stored too; preset rows write no file.
    const std::string file = globalFile();
    auto& presetMax = cellOf<juce::Slider>(presetTable, "Reverb Wet", 4);
    presetMax.setValue(0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(handler().findBinding(MidiBinding::Preset, MidiBinding::CC, 18, 5)->max, 0.4f);
    EXPECT_EQ(globalFile(), file);
    // A row made again shows what was stored.
    presetTable.updateContent();
    EXPECT_EQ(shown(presetTable)[0], "Reverb Wet|CC # 5|0.00|0.40|Remove");
}

TEST(BindingTablesWithoutHandler, StayEmptyAndInert)
{
    // Created first and so destroyed last, which keeps the temporary home in place while the
    // application exists.
    TempHome home;
    PyraneTest::TestApplication application;
    MidiSettingsTableListBox table(application, true, 860, 280);
    MidiSettingsSpecialBindingsTableListBox features(application, true, 860, 280);
    table.refresh();
    features.refresh();
    EXPECT_EQ(table.getNumRows(), 0);
    // Even the features, which otherwise have a placeholder row when unbound, are not listed
    // without a handler.
    EXPECT_EQ(features.getNumRows(), 0);
}

} // namespace
