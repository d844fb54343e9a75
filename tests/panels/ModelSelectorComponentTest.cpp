/*
 * Drives the amp model chooser as a user would and checks what reaches the processor. The tests
 * open a selector in its own desktop window through the fixture, then act on its table, its rows,
 * its keys or its combo box. ParameterWrites records the parameter writes and gestures, while
 * Closings counts the change messages that report a closing. Part of this arrives through the
 * message loop, so the tests pump it before they judge visibility or closings. A selector has to
 * be open before its rows are fetched, and opening a new one discards the last.
 */
#include "panels/ModelSelectorComponent.h"
#include "processor/HostParameter.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductPanelTest.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

using namespace PyraneTest;
using namespace HostParameter;

namespace
{

// Counts the selector's change messages.
struct Closings : juce::ChangeListener
{
    // The count is not reset between openings, so tests note it beforehand and compare with that.
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class ModelSelector : public ProductPanelTest
{
protected:
    // A selector of chain 0 (A) or 1 (B), open in a window as the amp view opens it.
    void openSelector(int chain)
    {
        // Lets a test call this in a loop: the previous selector stops reporting to closings
        // before the next one starts.
        dropSelector();
        selector = std::make_unique<ModelSelectorComponent>(*processor, 1, chain == 0 ? ampAModel : ampBModel);
        selector->addChangeListener(&closings);
        selector->setTopLeftPosition(0, 0);
        selector->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        selector->open();
        pumpMessages(50);
        // A failed ASSERT in here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(selector->isVisible());
        ASSERT_TRUE(selector->isCurrentlyModal());
    }
    void dropSelector()
    {
        // Menus go first, while the component that opened them still exists.
        closeMenus();
        // Reached with no selector when a test never opened one, or when the last one is already
        // gone.
        if (selector == nullptr)
            return;
        // Unregistered before the modal state ends, so that the teardown itself is not counted as
        // a closing.
        selector->removeChangeListener(&closings);
        selector->exitModalState(0);
        selector.reset();
    }
    void TearDown() override
    {
        // The selector was built on the processor, so it goes before the base class tears down its
        // own things.
        dropSelector();
        ProductPanelTest::TearDown();
    }

    // The row component belongs to the current selector's table, so fetch it again after each
    // opening. Column 1 is a column id, not a position.
    juce::Component* row(int number) { return selector->getTable().getCellComponent(1, number); }
    // Takes the count noted before the action. Exactly one more message is required, so a selector
    // that reports twice fails just as one that stays silent.
    void expectClosed(int closingsBefore)
    {
        pumpMessages(30);
        EXPECT_FALSE(selector->isVisible());
        EXPECT_FALSE(selector->isCurrentlyModal());
        EXPECT_EQ(closings.count, closingsBefore + 1);
    }

    // Declared before the selector, so it is destroyed after it and outlives its registration as a
    // listener.
    Closings closings;
    std::unique_ptr<ModelSelectorComponent> selector;
};

TEST_F(ModelSelector, ListsTheModelsByNameThenTheDisclaimer)
{
    openSelector(0);
    ModelSelectorTableListBox& table = selector->getTable();
    // Three models and the disclaimer, which is a row of its own at index 3.
    ASSERT_EQ(table.getNumRows(), 4);
    const char* names[] = {"Amp 1", "Amp 2", "Amp 3"};
    // The escaped bytes are UTF-8 and have to be declared as such, because juce::String expects
    // plain ASCII from a bare char pointer.
    const juce::String descriptions[] = {
        juce::CharPointer_UTF8("This model is based on an EVH\xc2\xa9 5153\xe2\x84\xa2 amplifier."),
        juce::CharPointer_UTF8("This model is based on a Peavey\xc2\xa9 5150\xe2\x84\xa2 amplifier."),
        juce::CharPointer_UTF8("This model is based on a Vox\xc2\xa9 AC30\xe2\x84\xa2 amplifier."),
    };
    for (int i = 0; i < 3; ++i)
    {
        const juce::XmlElement& entry = *table.getModelList().getChildElement(i);
        EXPECT_EQ(entry.getStringAttribute("name"), names[i]);
        EXPECT_EQ(entry.getStringAttribute("description"), descriptions[i]);
        auto* item = dynamic_cast<ModelSelectorTableItem*>(row(i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->getModelIndex(), i);
        EXPECT_TRUE(table.getGuideImage(names[i]).isValid()) << i;
    }
    const juce::XmlElement& disclaimer = *table.getModelList().getChildElement(3);
    EXPECT_EQ(disclaimer.getStringAttribute("name"), "disclaimer");
    // One attribute beyond the name and description read here.
    EXPECT_EQ(disclaimer.getNumAttributes(), 3);
    EXPECT_TRUE(disclaimer.getStringAttribute("description").contains("in no way affiliated with QZV Tones.\nProduct"));
    EXPECT_NE(dynamic_cast<ModelSelectorTableDisclaimerItem*>(row(3)), nullptr);
    // The lookup is case-sensitive and answers 0 for a name it does not know. As 0 is also the
    // first model's index, the result alone cannot tell the two apart.
    EXPECT_EQ(ModelSelectorTableListBox::getModelIndex("Amp 3"), 2);
    EXPECT_EQ(ModelSelectorTableListBox::getModelIndex("amp 3"), 0);
    EXPECT_EQ(ModelSelectorTableListBox::getModelIndex("Amp 4"), 0);
}

TEST_F(ModelSelector, AChosenRowSetsTheModelInOneGestureAndCloses)
{
    struct Case
    {
        int chain, row;
        bool locked;
        float value;
    };
    // The values are the middles of three equal parts of the range 0 to 1: row r gives (r + 0.5) /
    // 3, so row 2 gives 2.5 / 3 = 0.8333334.
    const Case cases[] = {
        {0, 0, false, 0.16666667f}, {0, 1, false, 0.5f},
        {0, 2, false, 0.8333334f},  {1, 2, false, 0.8333334f},
        {1, 0, true, 0.16666667f},  {0, 1, true, 0.5f} /* the model that is active already */,
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.chain) + " " + juce::String(c.row) + (c.locked ? " locked" : ""));
        // Set before the recorder exists, so that writes caused by locking are not taken for the
        // row's.
        ASSERT_TRUE(processor
                        ->setProgramMetadata(c.chain == 0 ? "AmpCabinetALocked" : "AmpCabinetBLocked",
                                             Pyrane::Variant(c.locked))
                        .ok);
        openSelector(c.chain);
        const int closed = closings.count;
        ParameterWrites writes(*processor);
        juce::Component& item = *row(c.row);
        // The row acts on the press alone, and its writes are complete when mouseDown returns;
        // only the closing needs the loop.
        item.mouseDown(mouseEvent(item, {10.0f, 10.0f}, leftClick, {10.0f, 10.0f}));
        // A locked chain's lock then sets both its cabinet models to the built-in one, outside the gesture.
        ASSERT_EQ(writes.writes.size(), c.locked ? 3u : 1u);
        EXPECT_EQ(writes.writes[0].index, c.chain == 0 ? ampAModel : ampBModel);
        EXPECT_EQ(writes.writes[0].value, c.value);
        // Skipped for an unlocked chain. For a locked one, write 1 is the first cabinet and write
        // 2 the second, with forChain turning chain A's parameter into that of the chain under
        // test.
        for (std::size_t i = 1; i < writes.writes.size(); ++i)
        {
            EXPECT_EQ(writes.writes[i].index, forChain(i == 1 ? cabAModel : cabA2Model, c.chain));
            EXPECT_EQ(writes.writes[i].value, 0.0f);
        }
        EXPECT_EQ(writes.gestureStarts, 1);
        EXPECT_EQ(writes.gestureEnds, 1);
        expectClosed(closed);
    }
}

TEST_F(ModelSelector, ALockedChainTakesTheMatchingCabinetAndAnUnlockedOneKeepsItsOwn)
{
    struct Case
    {
        int chain;
        bool locked;
        int row;
        const char* cabinet;
    };
    // Row r matches "Cab r+1", so row 2 gives "Cab 3". "Cab 7" matches none of the rows, which
    // shows that an unlocked chain was left alone.
    const Case cases[] = {
        {0, true, 2, "Cab 3"}, {0, true, 0, "Cab 1"},  {0, false, 1, "Cab 7"},
        {1, true, 1, "Cab 2"}, {1, false, 2, "Cab 7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.chain) + (c.locked ? " locked" : " unlocked"));
        const char* lock = c.chain == 0 ? "AmpCabinetALocked" : "AmpCabinetBLocked";
        const char* first = c.chain == 0 ? "InternalCabinetA" : "InternalCabinetB";
        const char* second = c.chain == 0 ? "InternalCabinetA2" : "InternalCabinetB2";
        // Unlocks, stores the cabinets, then sets the wanted lock, so that each case starts from
        // "Cab 7" whatever the last one left. The second case, for instance, follows one that
        // ended locked on "Cab 3".
        ASSERT_TRUE(processor->setProgramMetadata(lock, Pyrane::Variant(false)).ok);
        ASSERT_TRUE(processor->setProgramMetadata(first, Pyrane::Variant("Cab 7")).ok);
        ASSERT_TRUE(processor->setProgramMetadata(second, Pyrane::Variant("Cab 7")).ok);
        ASSERT_TRUE(processor->setProgramMetadata(lock, Pyrane::Variant(c.locked)).ok);
        const char* other = c.chain == 0 ? "InternalCabinetB" : "InternalCabinetA";
        // Compared with its own earlier value, since previous cases may have changed the other
        // chain.
        const Pyrane::String othersBefore = processor->getProgramMetadata(other).getString();
        openSelector(c.chain);
        juce::Component& item = *row(c.row);
        item.mouseDown(mouseEvent(item, {10.0f, 10.0f}, leftClick, {10.0f, 10.0f}));
        EXPECT_EQ(processor->getProgramMetadata(first).getString().toStdString(), c.cabinet);
        EXPECT_EQ(processor->getProgramMetadata(second).getString().toStdString(), c.cabinet);
        // The other chain keeps its cabinets.
        EXPECT_EQ(processor->getProgramMetadata(other).getString().toStdString(), othersBefore.toStdString());
    }
}

TEST_F(ModelSelector, TheDisclaimerChoosesNothingAndStaysOpen)
{
    openSelector(0);
    const int closed = closings.count;
    ParameterWrites writes(*processor);
    // A click can arrive through the table's callback or through the row's own handler, and
    // neither may choose.
    selector->getTable().cellClicked(3, 1, mouseEvent(*row(3), {5.0f, 5.0f}, leftClick, {5.0f, 5.0f}));
    row(3)->mouseDown(mouseEvent(*row(3), {5.0f, 5.0f}, leftClick, {5.0f, 5.0f}));
    // Gives a late write or closing time to show up before its absence is checked.
    pumpMessages(30);
    EXPECT_TRUE(writes.writes.empty());
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(closings.count, closed);
}

TEST_F(ModelSelector, ClosesWithoutAChangeOnTheEmptyAreaOutsideOrEscape)
{
    // inputAttemptWhenModal is what JUCE calls when a click lands outside a modal component.
    const std::function<void(ModelSelectorComponent&)> ways[] = {
        [](ModelSelectorComponent& s) {
            s.getTable().backgroundClicked(mouseEvent(s.getTable(), {5.0f, 600.0f}, leftClick, {5.0f, 600.0f}));
        },
        [](ModelSelectorComponent& s) { s.inputAttemptWhenModal(); },
        [](ModelSelectorComponent& s) { EXPECT_TRUE(s.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), &s)); },
    };
    for (const auto& close : ways)
    {
        openSelector(0);
        const int closed = closings.count;
        ParameterWrites writes(*processor);
        close(*selector);
        // Pumps the loop first, so the check for writes after it also covers late ones.
        expectClosed(closed);
        EXPECT_TRUE(writes.writes.empty());
    }
    // Other keys are not the selector's.
    openSelector(0);
    // Returning false lets JUCE offer the key to other components.
    EXPECT_FALSE(selector->keyPressed(juce::KeyPress('a'), selector.get()));
    EXPECT_FALSE(selector->keyPressed(juce::KeyPress(juce::KeyPress::leftKey), selector.get()));
}

TEST_F(ModelSelector, TheRightArrowOpensTheModelsAsAMenuThatChoosesAsTheRowsDo)
{
    openSelector(1);
    ComboBoxWithClickCallback& box = selector->getComboBox();
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(selector->keyPressed(juce::KeyPress(juce::KeyPress::rightKey), selector.get()));
    pumpMessages(30);
    ASSERT_EQ(box.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(box.getItemText(i), "Amp " + juce::String(i + 1));
        // Ids start at 1000 because a JUCE combo box reserves id 0 for no selection. The third
        // model is therefore 1002, the id chosen below.
        EXPECT_EQ(box.getItemId(i), 1000 + i);
    }
    EXPECT_TRUE(closeMenus());
    // A second opening fills it afresh, not twice.
    EXPECT_TRUE(selector->keyPressed(juce::KeyPress(juce::KeyPress::rightKey), selector.get()));
    pumpMessages(30);
    EXPECT_EQ(box.getNumItems(), 3);
    EXPECT_TRUE(closeMenus());

    const int closed = closings.count;
    // With chain B unlocked, one write is expected; a locked chain would add its two cabinets.
    ASSERT_TRUE(processor->setProgramMetadata("AmpCabinetBLocked", Pyrane::Variant(false)).ok);
    ParameterWrites writes(*processor);
    // The synchronous notification makes the choice take effect inside this call, so the writes
    // can be read without pumping.
    box.setSelectedId(1002, juce::sendNotificationSync);
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_EQ(writes.writes[0].index, ampBModel);
    EXPECT_EQ(writes.writes[0].value, 0.8333334f);
    expectClosed(closed);
}

TEST_F(ModelSelector, RowsFollowTheSelectorsScale)
{
    openSelector(0);
    // Shrinks and then grows again. At 0.5 the selector is 800 by 420, with rows 77 high and a
    // table 750 wide centred at y 155.
    for (double scale : {1.0, 0.5, 0.75})
    {
        selector->setSize(juce::roundToInt(1600 * scale), juce::roundToInt(840 * scale));
        pumpMessages(20); // the table's header tells its rows of new widths later
        ModelSelectorTableListBox& table = selector->getTable();
        EXPECT_EQ(table.getRowHeight(), juce::roundToInt(154 * scale));
        EXPECT_NEAR(table.getWidth(), 1500 * scale, 1.0);
        EXPECT_NEAR(table.getBounds().getCentreY(), 310 * scale, 1.0);
        EXPECT_NEAR(row(0)->getWidth(), 1500 * scale, 1.0);
    }
    // The loop ends at 0.75, so full size is restored for the picture.
    selector->setSize(1600, 840);
    pumpMessages(30);
    saveScreenshot(*selector, "panels-model-selector");
}

} // namespace
