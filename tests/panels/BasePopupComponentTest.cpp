#include "panels/BasePopupComponent.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{

class Editor : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    explicit Editor(Pyrane::juce_ext::AudioApplication& processor) : AudioApplicationEditor(processor, "editor")
    {
        setSize(400, 300);
    }
};

class Popup : public BasePopupComponent
{
public:
    explicit Popup(Pyrane::juce_ext::AudioApplication& processor) : BasePopupComponent(processor, "popup")
    {
        setSize(120, 80);
    }
};

class PopupBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.addToDesktop(0);
        editor.setVisible(true);
    }

    TempHome home;
    PyraneTest::TestApplication processor;
    Editor editor{processor};
    Popup popup{processor};
};

int indexOf(juce::Component& parent, const juce::Component& child)
{
    return parent.getIndexOfChildComponent(&child);
}

TEST_F(PopupBase, ShownItIsModalOverADimmerCoveringTheEditor)
{
    editor.addChildComponent(popup);
    popup.setCentrePosition(200, 150);
    popup.setVisible(true);
    EXPECT_TRUE(popup.isCurrentlyModal());
    auto& dimmer = popup.getDimmer();
    ASSERT_EQ(dimmer.getParentComponent(), &editor);
    EXPECT_TRUE(dimmer.isVisible());
    EXPECT_EQ(dimmer.getBounds(), editor.getLocalBounds());
    EXPECT_EQ(indexOf(editor, dimmer) + 1, indexOf(editor, popup));
    EXPECT_EQ(dimmer.createComponentSnapshot({0, 0, 1, 1}).getPixelAt(0, 0), juce::Colour(0x80000000));

    popup.setVisible(false);
    EXPECT_FALSE(popup.isCurrentlyModal());
    EXPECT_EQ(dimmer.getParentComponent(), nullptr);
}

TEST_F(PopupBase, WithNoEditorAboveItItIsModalWithoutADimmer)
{
    juce::Component plain;
    plain.setSize(300, 200);
    plain.addToDesktop(0);
    plain.setVisible(true);
    plain.addChildComponent(popup);
    popup.setVisible(true);
    EXPECT_TRUE(popup.isCurrentlyModal());
    EXPECT_EQ(popup.getDimmer().getParentComponent(), nullptr);
    popup.setVisible(false);
    EXPECT_FALSE(popup.isCurrentlyModal());
}

TEST_F(PopupBase, ShowingAgainLeavesOneDimmer)
{
    editor.addChildComponent(popup);
    for (int i = 0; i < 3; ++i)
    {
        popup.setVisible(true);
        popup.setVisible(false);
    }
    popup.setVisible(true);
    int dimmers = 0;
    for (auto* child : editor.getChildren())
        dimmers += child == &popup.getDimmer() ? 1 : 0;
    EXPECT_EQ(dimmers, 1);
    popup.setVisible(false);
}

} // namespace
