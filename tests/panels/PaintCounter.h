#pragma once

// A window on the private display that counts how often it is painted, with one component
// inside: any repaint of the component or of its children paints the window too.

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

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        ++paints;
    }

    int paints = 0;
};

} // namespace PyraneTest
