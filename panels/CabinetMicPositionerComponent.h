#pragma once

#include "framework/ParameterBinder.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/FilmStripKnob.h"

#include <array>
#include <vector>

// The pad over a built-in cabinet's picture where the user places its microphone. A plain drag
// moves X and Y inside the circle in front of the speaker, Ctrl + drag changes the distance (Z),
// a right-button drag the angle (W; upwards increases it), a double click puts the microphone back
// in front of the centre, and a right click on it offers MIDI learn of X and Y. Slots 0..3 (X, Y,
// Z, W) are bound to host parameters; a drag is one change gesture per parameter it moves, from
// press to release, so one drag is one undo step per parameter. The microphone follows the
// parameters at each refresh and moves only when one of them changed. Owned by the cabinet view,
// which listens to it. Message thread.
class CabinetMicPositionerComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    class MicPositionListener
    {
    public:
        virtual ~MicPositionListener() = default;
        // The positioner changed a bound parameter.
        virtual void micPositionChanged(CabinetMicPositionerComponent& positioner) = 0;
        // A press landed on the microphone.
        virtual void micDragStarted(CabinetMicPositionerComponent& positioner) = 0;
        // Any release on the positioner.
        virtual void micDragEnded(CabinetMicPositionerComponent& positioner) = 0;
    };

    enum Slot
    {
        slotX,
        slotY,
        slotZ,
        slotW,
        numSlots
    };

    CabinetMicPositionerComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);
    ~CabinetMicPositionerComponent() override;

    // Each listener once; listeners outlive the positioner.
    void addMicPositionListener(MicPositionListener* listener);
    void bindParameter(int globalIndex, int slot);
    // -1 when the slot is unbound.
    int getBoundParameter(int slot) const;

    // Moves a point outside the circle of centre (0.5, 0.5) and radius 0.5 onto it, along its ray
    // from the centre.
    static void clampToCircle(float& x, float& y);

    void refreshFromParameters();
    void layoutComponents();
    void slowRefresh() override { refreshFromParameters(); }
    void layoutChildren() override { layoutComponents(); }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // The microphone: its bounds in the positioner, transform applied, are where it is hit.
    const juce::Component& getPointer() const noexcept { return pointer; }
    juce::Component& getPointer() noexcept { return pointer; }
    const FilmStripKnob& getMicrophone() const noexcept { return pointer.knob; }
    // "X Position MIDI Learn - Preset" (1), "... - Global" (2), then Y (3, 4).
    const juce::PopupMenu& getLearnMenu() const noexcept { return learnMenu; }

private:
    // The microphone's film strip, which takes no clicks: they all reach the positioner.
    class PointerComponent : public juce::Component
    {
    public:
        PointerComponent();
        void resized() override { knob.setBounds(getLocalBounds()); }

        FilmStripKnob knob;
    };

    enum class Mode
    {
        none,
        xy,
        z,
        w
    };

    float valueOf(int slot) const;
    // Inside a press the first write of a slot opens its gesture, which the release closes;
    // outside one (a double click comes after its release) each write is a gesture of its own.
    void write(int slot, float value);
    void endGestures();
    void notifyPositionChanged();
    bool isOnMicrophone(juce::Point<int> position) const;
    void placePointer(float x, float y);
    void requestLearn(int scope, int slot);

    PointerComponent pointer;
    Pyrane::ParameterBinder binder;
    std::vector<MicPositionListener*> listeners;
    juce::PopupMenu learnMenu;
    Mode mode = Mode::none;
    bool wDragged = false;
    bool pressed = false;
    std::array<bool, numSlots> inGesture{};
    std::array<float, numSlots> atPress{};
    float shownX = -1.0f, shownY = -1.0f, shownZ = -1.0f;
};
