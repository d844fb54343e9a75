#pragma once

// A window on the private display that counts how often it is painted, with one component
// inside: any repaint of the component or of its children paints the window too.

#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PyraneTest
{

class PaintCounter : public juce::Component
{
public:
    explicit PaintCounter(juce::Component& content)
    {
        addAndMakeVisible(content);
        setSize(content.getWidth(), content.getHeight());
        setOpaque(true);
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }
    ~PaintCounter() override { removeFromDesktop(); }

    // Runs the loop until the window has been painted and then a tenth of a second has passed
    // without a paint (for at most a few seconds): a new window's first paint waits for the display
    // server to show it, which a loaded machine delays by far more than a fixed short pump.
    void settle()
    {
        for (int round = 0; round < 50; ++round)
        {
            const int before = paints;
            pumpMessages(100);
            if (paints > 0 && paints == before)
                return;
        }
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        ++paints;
    }

    int paints = 0;
};

} // namespace PyraneTest
