#pragma once

// The footer's popups as a person opens and closes them, for tests that show each over the
// editor, and the check that a picture of the editor was drawn with its fonts and images.

#include "editor/FooterCommons.h"
#include "framework/juce_ext/AudioApplication.h"
#include "tests/panels/ControlEvents.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

namespace PyraneTest
{

struct FooterPopup
{
    const char* name;
    std::function<void(FooterCommons&)> open;
    std::function<void(FooterCommons&)> close;
    std::function<bool(FooterCommons&)> shows;
};

inline std::vector<FooterPopup> footerPopups(Pyrane::juce_ext::AudioApplication& processor)
{
    return {
        {"tuner", [](FooterCommons& c) { c.toggleTunerPopup(); }, [](FooterCommons& c) { c.toggleTunerPopup(); },
         [](FooterCommons& c) { return c.getTunerPopup().isShowing(); }},
        {"input-level", [](FooterCommons& c) { click(c.getInputLevelButton(), leftClick); },
         [](FooterCommons& c) { c.getInputLevelPopup().setVisible(false); },
         [](FooterCommons& c) { return c.getInputLevelPopup().isShowing(); }},
        {"midi", [](FooterCommons& c) { click(c.getMidiButton(), leftClick); },
         [](FooterCommons& c) { click(c.getMidiButton(), leftClick); },
         [](FooterCommons& c) { return c.getMidiPopup().isShowing(); }},
        {"learn-window", [](FooterCommons& c) { runMenuItem(c.getGateKnob(), "MIDI Learn - Global"); },
         [&processor](FooterCommons&) { processor.cancelMidiLearn(); },
         [](FooterCommons& c) { return c.getLearnWindow() != nullptr && c.getLearnWindow()->isShowing(); }},
    };
}

// A picture drawn without its fonts or skin archives is of a handful of colours.
inline void expectManyColours(const juce::Image& shown)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < shown.getHeight(); y += 7)
        for (int x = 0; x < shown.getWidth(); x += 7)
            colours.insert(shown.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 16u);
}

} // namespace PyraneTest
