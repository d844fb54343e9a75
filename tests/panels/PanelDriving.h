#pragma once

// Moves every bound control of a skinned panel as a user would and checks the parameter it
// writes against the names a test expects, then moves the parameter as a host would and checks
// that the next refresh shows it without writing anything back.

#include "panels/SkinnedPanel.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductPanelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PyraneTest
{

struct Binding
{
    std::string image; // the control's image, as its row names it
    juce::String id;   // the parameter it drives, by its id in the parameter table
};

inline juce::String parameterId(juce::AudioProcessor& processor, int index)
{
    return dynamic_cast<juce::RangedAudioParameter&>(*processor.getParameters()[index]).getParameterID();
}

inline void expectSingleWrite(const ParameterWrites& writes, const Binding& binding, juce::AudioProcessor& processor,
                              float value)
{
    ASSERT_EQ(writes.writes.size(), 1u) << binding.image << " to " << value;
    EXPECT_EQ(parameterId(processor, writes.writes[0].index), binding.id) << binding.image;
    EXPECT_FLOAT_EQ(writes.writes[0].value, value) << binding.image;
}

// `expected` lists the panel's bound controls in the order of its rows.
inline void expectBindings(SkinnedPanel& panel, juce::AudioProcessor& processor, const std::vector<Binding>& expected)
{
    ParameterWrites writes(processor);
    std::size_t next = 0;
    for (std::size_t row = 0; row < panel.getNumRows(); ++row)
    {
        if (!panel.isBound(row))
            continue;
        ASSERT_LT(next, expected.size()) << "more bound controls than expected: " << panel.getName();
        const Binding& binding = expected[next++];
        SCOPED_TRACE(binding.image + " of " + panel.getName().toStdString());
        EXPECT_EQ(std::string(panel.getCanvas().controls[row].image), binding.image);
        const int index = panel.getParameterIndex(row);
        juce::AudioProcessorParameter& parameter = *processor.getParameters()[index];
        // Named after its parameter, and learning MIDI for it.
        EXPECT_EQ(panel.getControl(row)->getTitle(), parameter.getName(72));

        if (FilmStripKnob* knob = panel.getKnob(row))
        {
            EXPECT_EQ(knob->getMidiLearnTarget().targetIndex, index);
            for (float value : {1.0f, 0.0f, 0.5f})
            {
                // From another position, so that the move is one.
                knob->setValue(value > 0.0f ? 0.0 : 1.0, juce::dontSendNotification);
                writes.clear();
                knob->setValue(value, juce::sendNotificationSync);
                expectSingleWrite(writes, binding, processor, value);
            }
            parameter.setValueNotifyingHost(0.25f);
            writes.clear();
            panel.refreshTick(true);
            EXPECT_DOUBLE_EQ(knob->getValue(), 0.25);
            EXPECT_TRUE(writes.writes.empty());
        }
        else if (FilmStripToggleButton* button = panel.getButton(row))
        {
            EXPECT_EQ(button->getMidiLearnTarget().targetIndex, index);
            parameter.setValueNotifyingHost(0.0f);
            panel.refreshTick(true);
            for (float value : {1.0f, 0.0f})
            {
                writes.clear();
                click(*button, leftClick);
                expectSingleWrite(writes, binding, processor, value);
                EXPECT_EQ(writes.gestureStarts, 1);
                EXPECT_EQ(writes.gestureEnds, 1);
                writes.clear();
                panel.refreshTick(true);
                EXPECT_EQ(button->getToggleState(), value >= 0.5f);
                EXPECT_TRUE(writes.writes.empty());
            }
            // A host's value shows as on from 0.5.
            parameter.setValueNotifyingHost(0.5f);
            panel.refreshTick(true);
            EXPECT_TRUE(button->getToggleState());
        }
        else
            ADD_FAILURE() << "a bound row without a knob or a button";
    }
    EXPECT_EQ(next, expected.size()) << "fewer bound controls than expected: " << panel.getName();
}

// Resized to half its width, a panel halves every control's size and centre; value labels
// keep their size and only move.
inline void expectHalfWidthHalvesControlsAndMovesLabels(SkinnedPanel& panel)
{
    SCOPED_TRACE(panel.getName());
    struct Seen
    {
        juce::Rectangle<int> drawn, label;
    };
    std::vector<Seen> before;
    for (std::size_t row = 0; row < panel.getNumRows(); ++row)
    {
        juce::Component* control = panel.getControl(row);
        ASSERT_NE(control, nullptr) << panel.getCanvas().controls[row].image;
        KnobListeningValueLabel* label = panel.getValueLabel(row);
        before.push_back(
            {control->getBoundsInParent(), label != nullptr ? label->getBounds() : juce::Rectangle<int>()});
    }
    panel.setSize(panel.getWidth() / 2, panel.getHeight() / 2);
    for (std::size_t row = 0; row < panel.getNumRows(); ++row)
    {
        const auto drawn = panel.getControl(row)->getBoundsInParent();
        SCOPED_TRACE(panel.getCanvas().controls[row].image);
        EXPECT_NEAR(drawn.getWidth(), before[row].drawn.getWidth() / 2.0, 1.5);
        EXPECT_NEAR(drawn.getHeight(), before[row].drawn.getHeight() / 2.0, 1.5);
        EXPECT_NEAR(drawn.getCentreX(), before[row].drawn.getCentreX() / 2.0, 1.5);
        EXPECT_NEAR(drawn.getCentreY(), before[row].drawn.getCentreY() / 2.0, 1.5);
        if (KnobListeningValueLabel* label = panel.getValueLabel(row))
        {
            EXPECT_EQ(label->getWidth(), before[row].label.getWidth());
            EXPECT_EQ(label->getHeight(), before[row].label.getHeight());
            EXPECT_NEAR(label->getBounds().getCentreX(), before[row].label.getCentreX() / 2.0, 1.0);
            EXPECT_NEAR(label->getBounds().getCentreY(), before[row].label.getCentreY() / 2.0, 1.0);
        }
    }
}

} // namespace PyraneTest
