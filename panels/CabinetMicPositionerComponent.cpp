/*
 * Turns mouse presses on the microphone into host parameter values, and places the microphone from
 * those values. mouseDown picks a mode and stores the values at the press, mouseDrag computes new
 * ones and sends them through write, and mouseUp closes the gestures that write left open. The
 * mouse code never moves the pointer itself: refreshFromParameters and layoutComponents do,
 * reading the parameters back. X and Y are clamped to the circle both when written and when shown,
 * so a corner value set by the host is still drawn on the circle.
 */
#include "panels/CabinetMicPositionerComponent.h"

#include "editor/style/PluginResourceLoader.h"
#include "framework/MidiBinding.h"
#include "panels/PanelLayouts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float padLow = static_cast<float>(PanelLayouts::positionerPadLow);
constexpr float padSpan = static_cast<float>(PanelLayouts::positionerPadSpan);
// A vertical drag of this many design units sweeps Z or W across its whole range.
constexpr float dragRange = 80.0f;

// A design coordinate on the pad as a normalised position, 0 before the pad and 1 beyond it.
float padPosition(float design)
{
    if (design < padLow)
        return 0.0f;
    if (design > padLow + padSpan)
        return 1.0f;
    return (design - padLow) / padSpan;
}

// The inverse of padPosition for positions from 0 to 1, cut down to a whole design unit.
int padCoordinate(float position)
{
    return static_cast<int>(padLow + padSpan * position);
}
} // namespace

CabinetMicPositionerComponent::PointerComponent::PointerComponent()
    : knob(PluginResourceLoader::getCommonResource("KnobMicrophone.png"), PanelLayouts::microphoneFrames, false,
           "Microphone", true)
{
    setName("PointerComponent");
    addAndMakeVisible(knob);
    setSize(PanelLayouts::microphoneSize, PanelLayouts::microphoneSize);
    setInterceptsMouseClicks(false, false);
    knob.setInterceptsMouseClicks(false, false);
}

CabinetMicPositionerComponent::CabinetMicPositionerComponent(Pyrane::juce_ext::AudioApplication& processor,
                                                             const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    addAndMakeVisible(pointer);
    const auto learnItem = [this](int id, const char* text, int scope, int slot)
    {
        juce::PopupMenu::Item item(text);
        item.itemID = id;
        // The menu opens asynchronously, so the positioner may be gone when an item is chosen; the
        // safe pointer then turns the action into nothing.
        item.action = [safe = juce::Component::SafePointer<CabinetMicPositionerComponent>(this), scope, slot]
        {
            if (safe != nullptr)
                safe->requestLearn(scope, slot);
        };
        learnMenu.addItem(std::move(item));
    };
    learnItem(1, "X Position MIDI Learn - Preset", Pyrane::MidiBinding::Preset, slotX);
    learnItem(2, "X Position MIDI Learn - Global", Pyrane::MidiBinding::Global, slotX);
    learnMenu.addSeparator();
    learnItem(3, "Y Position MIDI Learn - Preset", Pyrane::MidiBinding::Preset, slotY);
    learnItem(4, "Y Position MIDI Learn - Global", Pyrane::MidiBinding::Global, slotY);
    createResizeHelper(PanelLayouts::positionerSize, PanelLayouts::positionerSize);
}

CabinetMicPositionerComponent::~CabinetMicPositionerComponent()
{
    // A positioner taken away in the middle of a drag leaves no gesture open in the host.
    endGestures();
}

void CabinetMicPositionerComponent::addMicPositionListener(MicPositionListener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void CabinetMicPositionerComponent::bindParameter(int globalIndex, int slot)
{
    binder.bind(globalIndex, slot);
}

int CabinetMicPositionerComponent::getBoundParameter(int slot) const
{
    return binder.getGlobalIndex(slot);
}

// Works in coordinates from -1 to 1 around the centre, where the circle has radius 1. The corner
// (1, 1) gives dx = dy = 1, a length of about 1.41 and an angle of 45 degrees, and comes back as
// about (0.854, 0.854). Points inside or on the circle stay as they are.
void CabinetMicPositionerComponent::clampToCircle(float& x, float& y)
{
    const float dx = 2.0f * (x - 0.5f), dy = 2.0f * (y - 0.5f);
    if (std::sqrt(dx * dx + dy * dy) <= 1.0f)
        return;
    const float angle = std::atan2(dy, dx);
    x = (std::cos(angle) + 1.0f) / 2.0f;
    y = (std::sin(angle) + 1.0f) / 2.0f;
}

// Gives 0 when the slot has no host parameter, which callers cannot tell from a real 0.
float CabinetMicPositionerComponent::valueOf(int slot) const
{
    const juce::AudioProcessorParameter* parameter = getApplication().getHostParameter(getBoundParameter(slot));
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void CabinetMicPositionerComponent::write(int slot, float value)
{
    juce::AudioProcessorParameter* parameter = getApplication().getHostParameter(getBoundParameter(slot));
    if (parameter == nullptr)
        return;
    // The flag spans the calls of one drag: the first write begins the gesture and sets it, later
    // ones only send values, and endGestures ends it.
    auto& open = inGesture[static_cast<std::size_t>(slot)];
    if (!open)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(value);
    if (pressed)
        open = true;
    else
        parameter->endChangeGesture();
}

void CabinetMicPositionerComponent::endGestures()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& open = inGesture[static_cast<std::size_t>(slot)];
        if (!open)
            continue;
        // Clearing the flag keeps a second call, such as the destructor's after a release, from
        // ending the same gesture twice.
        open = false;
        if (auto* parameter = getApplication().getHostParameter(getBoundParameter(slot)))
            parameter->endChangeGesture();
    }
}

void CabinetMicPositionerComponent::notifyPositionChanged()
{
    for (MicPositionListener* listener : listeners)
        listener->micPositionChanged(*this);
}

bool CabinetMicPositionerComponent::isOnMicrophone(juce::Point<int> position) const
{
    return pointer.getBoundsInParent().contains(position);
}

void CabinetMicPositionerComponent::placePointer(float x, float y)
{
    if (auto* helper = getResizeHelper())
        helper->setScaledBounds(pointer, padCoordinate(x), padCoordinate(y));
}

void CabinetMicPositionerComponent::requestLearn(int scope, int slot)
{
    const int target = getBoundParameter(slot);
    if (target >= 0)
        getApplication().requestMidiLearn(scope, target, 0.0f, 1.0f, Pyrane::Variant(), false, nullptr);
}

void CabinetMicPositionerComponent::refreshFromParameters()
{
    float x = valueOf(slotX), y = valueOf(slotY);
    clampToCircle(x, y);
    const float z = valueOf(slotZ);
    // The shown values start at -1, outside the range of a parameter, so the first refresh always
    // sets the scale and the place. The scale runs in a straight line from the near scale at Z = 0
    // to the far scale at Z = 1. A new scale needs a new placement even when X and Y have not
    // changed.
    if (z != shownZ)
    {
        const float scale = PanelLayouts::microphoneNearScale +
                            (PanelLayouts::microphoneFarScale - PanelLayouts::microphoneNearScale) * z;
        pointer.setTransform(juce::AffineTransform::scale(scale));
        placePointer(x, y);
        shownZ = z;
        shownX = x;
        shownY = y;
    }
    if (x != shownX || y != shownY)
    {
        placePointer(x, y);
        shownX = x;
        shownY = y;
    }
    // Without a notification the knob only displays W, and a refresh is not mistaken for a user's
    // turn.
    pointer.knob.setValue(valueOf(slotW), juce::dontSendNotification);
}

void CabinetMicPositionerComponent::layoutComponents()
{
    // An unbound slot has to be tested here, since valueOf would give 0 and pull the microphone
    // from the centre to the edge of the circle.
    float x = binder.hasLocalIndex(slotX) ? valueOf(slotX) : 0.5f;
    float y = binder.hasLocalIndex(slotY) ? valueOf(slotY) : 0.5f;
    clampToCircle(x, y);
    placePointer(x, y);
}

void CabinetMicPositionerComponent::mouseDown(const juce::MouseEvent& e)
{
    // A press beside the microphone leaves the mode at none, which makes mouseDrag ignore the rest
    // of that drag.
    mode = Mode::none;
    wDragged = false;
    if (!isOnMicrophone(e.getPosition()))
        return;
    for (MicPositionListener* listener : listeners)
        listener->micDragStarted(*this);
    const juce::ModifierKeys& mods = e.mods;
    if (mods.isLeftButtonDown() && !mods.isCtrlDown())
        mode = Mode::xy;
    else if (mods.isRightButtonDown())
        mode = Mode::w;
    else if (mods.isLeftButtonDown() && mods.isCtrlDown())
        mode = Mode::z;
    pressed = true;
    // Z and W are later computed from these values plus the whole distance since the press, so
    // rounding does not add up over a drag and moving back to the start restores them.
    for (int slot = 0; slot < numSlots; ++slot)
        atPress[static_cast<std::size_t>(slot)] = valueOf(slot);
}

void CabinetMicPositionerComponent::mouseDrag(const juce::MouseEvent& e)
{
    const auto* helper = getResizeHelper();
    const auto k = static_cast<float>(helper != nullptr ? helper->getScaleFactor() : 1.0);
    if (mode == Mode::none || k <= 0.0f)
        return;
    // The range grows with the canvas, so a drag feels the same at each size. At a scale of 1.5 it
    // is 120 pixels: dragging 60 down adds 0.5 to Z, taking 0.2 to 0.7, while the same drag takes
    // W from 0.2 to -0.3, clamped to 0.
    const float range = dragRange * k;
    const float d =
        std::clamp(static_cast<float>(juce::roundToInt(e.position.y - e.mouseDownPosition.y)), -range, range);
    switch (mode)
    {
    case Mode::z:
        write(slotZ, std::clamp(atPress[slotZ] + d / range, 0.0f, 1.0f));
        notifyPositionChanged();
        break;
    case Mode::w:
        write(slotW, std::clamp(atPress[slotW] - d / range, 0.0f, 1.0f));
        notifyPositionChanged();
        wDragged = true;
        break;
    case Mode::xy:
    {
        // X and Y follow the mouse's own position, not its distance from the press; dividing by k
        // brings pixels back to design units.
        float x = padPosition(e.position.x / k), y = padPosition(e.position.y / k);
        clampToCircle(x, y);
        write(slotX, x);
        write(slotY, y);
        notifyPositionChanged();
        break;
    }
    case Mode::none:
        break;
    }
}

void CabinetMicPositionerComponent::mouseUp(const juce::MouseEvent& e)
{
    // A right-button drag that changed W must not also open the menu on its release, hence the
    // wDragged test.
    if (!wDragged && isOnMicrophone(e.getPosition()) && e.mods.isRightButtonDown())
        learnMenu.showMenuAsync(juce::PopupMenu::Options());
    mode = Mode::none;
    wDragged = false;
    // Cleared before the listeners run, and the gestures are closed too, so a write after this
    // point is a complete gesture of its own.
    pressed = false;
    endGestures();
    // This also runs after a press that missed the microphone, so listeners can hear of an end
    // without a start.
    for (MicPositionListener* listener : listeners)
        listener->micDragEnded(*this);
}

void CabinetMicPositionerComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!isOnMicrophone(e.getPosition()))
        return;
    // The reset writes all four slots, also those already at these values, and tells the listeners
    // once at the end.
    write(slotX, 0.5f);
    write(slotY, 0.5f);
    write(slotZ, 0.0f);
    write(slotW, 0.0f);
    notifyPositionChanged();
}
