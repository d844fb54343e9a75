/*
 * Drives the two-button alert prompt through real JUCE modal handling and checks where its window
 * sits, what each key answers and what remains when the parent dies first. The fixture puts a
 * visible parent on the desktop, opens prompts over it and collects each answer in a shared list.
 * Callbacks run from the message loop, so a key press is followed by a pump before the list is
 * read.
 */
#include "editor/AlertHelpers.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

using PyraneTest::pumpMessages;

namespace
{

class Prompt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent = std::make_unique<juce::Component>();
        parent->setBounds(100, 100, 600, 400);
        parent->addToDesktop(0);
        parent->setVisible(true);
    }
    // The modal manager is shared by the whole process, so a prompt still open here would stay
    // modal into the next test.
    void TearDown() override { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); }

    juce::AlertWindow* ask()
    {
        return AlertHelpers::showTwoButtons(juce::MessageBoxIconType::WarningIcon, "Preset modified",
                                            "Discard the changes?", "Yes", "No", *parent,
                                            [this](int r) { answers.push_back(r); });
    }

    static void press(juce::AlertWindow& window, int key)
    {
        static_cast<juce::Component&>(window).keyPressed(juce::KeyPress(key));
        pumpMessages();
    }

    std::unique_ptr<juce::Component> parent;
    std::vector<int> answers;
};

TEST_F(Prompt, AWindowStartsAsAHiddenChildOfItsParent)
{
    auto* window = AlertHelpers::createAlertWindow(juce::MessageBoxIconType::WarningIcon, "Title", "Message", *parent);
    EXPECT_EQ(window->getParentComponent(), parent.get());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isOnDesktop());
    EXPECT_EQ(&window->getLookAndFeel(), &parent->getLookAndFeel());
    // A JUCE parent does not delete its children, so the test has to delete the window itself.
    delete window;
}

TEST_F(Prompt, ReturnAnswersOneAndEscapeZero)
{
    struct Case
    {
        int key;
        int answer;
    };
    for (const auto& c : {Case{juce::KeyPress::returnKey, 1}, Case{juce::KeyPress::escapeKey, 0}})
    {
        answers.clear();
        auto* window = ask();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isCurrentlyModal());
        EXPECT_EQ(window->getParentComponent(), parent.get());
        // Centred over its parent.
        EXPECT_EQ(window->getBounds().getCentre(), parent->getLocalBounds().getCentre());
        press(*window, c.key);
        // Comparing the whole list also catches a callback that runs twice.
        EXPECT_EQ(answers, std::vector<int>{c.answer}) << c.key;
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST_F(Prompt, APromptWhoseParentGoesFirstNeverAnswersAndLeavesNothingModal)
{
    // The safe pointer turns null when the window is deleted, so the check below touches no freed
    // memory.
    juce::Component::SafePointer<juce::AlertWindow> window(ask());
    parent.reset();
    pumpMessages();
    EXPECT_EQ(window.getComponent(), nullptr);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace
