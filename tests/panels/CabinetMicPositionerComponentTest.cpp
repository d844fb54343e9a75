#include "panels/CabinetMicPositionerComponent.h"
#include "framework/MidiLearnHandler.h"
#include "panels/PanelLayouts.h"
#include "tests/panels/CommittedSkins.h"
#include "tests/panels/ControlEvents.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace PyraneTest;
using Pyrane::AudioApplicationDescriptor;
using Pyrane::Program;

namespace
{

constexpr int micX = 0, micY = 1, micZ = 2, micW = 3;

AudioApplicationDescriptor& microphoneDescriptor()
{
    static AudioApplicationDescriptor d = []
    {
        AudioApplicationDescriptor made(false);
        made.setName("Microphone Test");
        made.setVersion("2.0.2");
        made.setNumParameters(4);
        return made;
    }();
    return d;
}

Program prototype()
{
    Program program("Default", 4, "Microphone Test");
    const char* names[] = {"Mic X", "Mic Y", "Mic Z", "Mic W"};
    const float defaults[] = {0.5f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        Pyrane::ParametricComponent::Parameter::Attributes attributes(0.0f, 1.0f, 0, "", 2);
        attributes.displayName = names[i];
        program.addParameter(i, names[i], defaults[i], attributes, names[i]);
    }
    program.addMetadata("MIDI Bindings", Pyrane::Variant());
    return program;
}

// The four microphone parameters of one cabinet, with an undo history and a MIDI learn handler
// whose global file lies in the test's home.
class MicrophoneApplication : public Pyrane::juce_ext::AudioApplication
{
public:
    explicit MicrophoneApplication(const TempHome& home) : AudioApplication(&microphoneDescriptor())
    {
        const Program program = prototype();
        Pyrane::ProgramBank bank("Factory", program, microphoneDescriptor());
        getProgramBankAggregator().addBank(bank, true);
        createHostParameters(program);
        applyCurrentProgram();
        setMidiLearnHandler(new Pyrane::MidiLearnHandler(
            program, Pyrane::File((home.path() / "bindings.json").string().c_str()), "MIDI Bindings"));
    }
    AudioApplicationDescriptor* getDescriptor() override { return &microphoneDescriptor(); }
    void processAudio(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    float value(int index) const { return getHostParameter(index)->getValue(); }
    void set(int index, float v) { getHostParameter(index)->setValueNotifyingHost(v); }
};

struct Heard : CabinetMicPositionerComponent::MicPositionListener
{
    void micPositionChanged(CabinetMicPositionerComponent&) override { ++changed; }
    void micDragStarted(CabinetMicPositionerComponent&) override { ++started; }
    void micDragEnded(CabinetMicPositionerComponent&) override { ++ended; }
    int changed = 0, started = 0, ended = 0;
};

// A positioner of the four parameters at a scale (its width / 400), refreshed once.
struct Pad
{
    explicit Pad(float scale) : processor(home), positioner(processor, "CabinetMicPositionerView")
    {
        for (int slot = 0; slot < CabinetMicPositionerComponent::numSlots; ++slot)
            positioner.bindParameter(slot, slot);
        positioner.addMicPositionListener(&heard);
        positioner.addMicPositionListener(&heard);
        const int side = juce::roundToInt(PanelLayouts::positionerSize * scale);
        positioner.setSize(side, side);
        positioner.refreshFromParameters();
        k = scale;
    }

    juce::Point<float> at(juce::Point<float> design) const { return design * k; }
    // The microphone's centre, in design units.
    juce::Point<float> microphone() const
    {
        return positioner.getPointer().getBoundsInParent().toFloat().getCentre() / k;
    }

    void press(juce::Point<float> design, Mods mods)
    {
        downAt = at(design);
        positioner.mouseDown(mouseEvent(positioner, downAt, mods, downAt));
    }
    void dragTo(juce::Point<float> design, Mods mods)
    {
        positioner.mouseDrag(mouseEvent(positioner, at(design), mods, downAt));
    }
    void release(juce::Point<float> design, Mods mods)
    {
        positioner.mouseUp(mouseEvent(positioner, at(design), mods, downAt));
    }

    TempHome home;
    CommittedSkins skins;
    MicrophoneApplication processor;
    CabinetMicPositionerComponent positioner;
    Heard heard;
    float k = 1.0f;
    juce::Point<float> downAt;
};

const Mods ctrlLeft{Mods::leftButtonModifier | Mods::ctrlModifier};
constexpr float corner = 0.5f - 0.5f / 1.41421356f; // a pad corner pulled onto the circle

TEST(CabinetMicPositioner, ClampsOutsidePointsOntoTheCircleAlongTheirRay)
{
    struct Case
    {
        float x, y, clampedX, clampedY;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f},
        {0.3f, 0.8f, 0.3f, 0.8f}, // inside: unchanged
        {1.0f, 0.5f, 1.0f, 0.5f},
        {0.5f, 0.0f, 0.5f, 0.0f}, // on the circle
        {0.0f, 0.0f, corner, corner},
        {1.0f, 1.0f, 1.0f - corner, 1.0f - corner},
        {1.0f, 0.0f, 1.0f - corner, corner},
    };
    for (const Case& c : cases)
    {
        float x = c.x, y = c.y;
        CabinetMicPositionerComponent::clampToCircle(x, y);
        EXPECT_NEAR(x, c.clampedX, 1e-6f) << c.x << ", " << c.y;
        EXPECT_NEAR(y, c.clampedY, 1e-6f) << c.x << ", " << c.y;
    }
}

// The drags of a person at each scale of the editor: where the press lands, the buttons, where
// the pointer goes, and what the four parameters and the listeners end with.
TEST(CabinetMicPositioner, DragsSetTheirParametersAtEveryScale)
{
    struct Case
    {
        const char* what;
        std::array<float, 4> before; // X, Y, Z, W
        juce::Point<float> press;    // design units
        Mods mods;
        std::optional<juce::Point<float>> dragTo;
        std::array<float, 4> after;
        bool menu;
        int started, changed;
    };
    const juce::Point<float> centre{200.0f, 200.0f};
    const Case cases[] = {
        {"left drag to the pad's top left corner: onto the circle at 45 degrees",
         {0.5f, 0.5f, 0.0f, 0.0f},
         centre,
         leftClick,
         juce::Point<float>{40.0f, 40.0f},
         {corner, corner, 0.0f, 0.0f},
         false,
         1,
         1},
        {"left drag to a point inside the circle: its pad coordinates exactly",
         {0.5f, 0.5f, 0.3f, 0.2f},
         centre,
         leftClick,
         juce::Point<float>{232.0f, 168.0f},
         {0.6f, 0.4f, 0.3f, 0.2f},
         false,
         1,
         1},
        {"left drag beyond the pad's right edge: X is 1 before clamping",
         {0.5f, 0.5f, 0.0f, 0.0f},
         centre,
         leftClick,
         juce::Point<float>{390.0f, 200.0f},
         {1.0f, 0.5f, 0.0f, 0.0f},
         false,
         1,
         1},
        {"left drag beyond the pad's top and left: the corner on the circle",
         {0.5f, 0.5f, 0.0f, 0.0f},
         centre,
         leftClick,
         juce::Point<float>{-30.0f, -20.0f},
         {corner, corner, 0.0f, 0.0f},
         false,
         1,
         1},
        {"ctrl drag down 40 from Z 0.2",
         {0.5f, 0.5f, 0.2f, 0.0f},
         centre,
         ctrlLeft,
         juce::Point<float>{200.0f, 240.0f},
         {0.5f, 0.5f, 0.7f, 0.0f},
         false,
         1,
         1},
        {"ctrl drag down 200 from Z 0.2: Z stops at 1",
         {0.5f, 0.5f, 0.2f, 0.0f},
         centre,
         ctrlLeft,
         juce::Point<float>{200.0f, 400.0f},
         {0.5f, 0.5f, 1.0f, 0.0f},
         false,
         1,
         1},
        {"ctrl drag up 40 from Z 0.2: Z stops at 0",
         {0.5f, 0.5f, 0.2f, 0.0f},
         centre,
         ctrlLeft,
         juce::Point<float>{200.0f, 160.0f},
         {0.5f, 0.5f, 0.0f, 0.0f},
         false,
         1,
         1},
        {"right drag up 40 from W 0: W 0.5 and no menu",
         {0.5f, 0.5f, 0.0f, 0.0f},
         centre,
         rightClick,
         juce::Point<float>{200.0f, 160.0f},
         {0.5f, 0.5f, 0.0f, 0.5f},
         false,
         1,
         1},
        {"right drag down from W 0.5 on a far microphone",
         {0.5f, 0.5f, 1.0f, 0.5f},
         centre,
         rightClick,
         juce::Point<float>{200.0f, 220.0f},
         {0.5f, 0.5f, 1.0f, 0.25f},
         false,
         1,
         1},
        {"right click on the microphone: the learn menu",
         {0.5f, 0.5f, 0.0f, 0.0f},
         centre,
         rightClick,
         std::nullopt,
         {0.5f, 0.5f, 0.0f, 0.0f},
         true,
         1,
         0},
        {"right click beside the microphone: nothing but the end",
         {0.5f, 0.5f, 0.0f, 0.0f},
         {60.0f, 330.0f},
         rightClick,
         std::nullopt,
         {0.5f, 0.5f, 0.0f, 0.0f},
         false,
         0,
         0},
        {"left drag from beside the microphone moves nothing",
         {0.5f, 0.5f, 0.0f, 0.0f},
         {60.0f, 330.0f},
         leftClick,
         juce::Point<float>{100.0f, 100.0f},
         {0.5f, 0.5f, 0.0f, 0.0f},
         false,
         0,
         0},
        {"left drag on a microphone moved off centre",
         {0.2f, 0.7f, 0.0f, 0.0f},
         {104.0f, 264.0f},
         leftClick,
         juce::Point<float>{136.0f, 296.0f},
         {0.3f, 0.8f, 0.0f, 0.0f},
         false,
         1,
         1},
    };
    for (float scale : {0.5f, 0.75f, 1.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
            Pad pad(scale);
            for (int i = 0; i < 4; ++i)
                pad.processor.set(i, c.before[static_cast<std::size_t>(i)]);
            pad.positioner.refreshFromParameters();
            pad.press(c.press, c.mods);
            if (c.dragTo)
                pad.dragTo(*c.dragTo, c.mods);
            pad.release(c.dragTo.value_or(c.press), c.mods);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(pad.processor.value(i), c.after[static_cast<std::size_t>(i)], 1e-5f) << "parameter " << i;
            EXPECT_EQ(closeMenus(), c.menu);
            EXPECT_EQ(pad.heard.started, c.started);
            EXPECT_EQ(pad.heard.changed, c.changed);
            EXPECT_EQ(pad.heard.ended, 1);
            // The pointer follows at the next refresh.
            pad.positioner.refreshFromParameters();
            float x = pad.processor.value(micX), y = pad.processor.value(micY);
            CabinetMicPositionerComponent::clampToCircle(x, y);
            const juce::Point<float> expected(40.0f + 320.0f * x, 40.0f + 320.0f * y);
            EXPECT_LT(pad.microphone().getDistanceFrom(expected), 2.5f / scale);
        }
}

TEST(CabinetMicPositioner, ADoubleClickOnTheMicrophoneResetsAllFourAndBesideItNothing)
{
    for (bool onMicrophone : {true, false})
    {
        Pad pad(0.75f);
        const std::array<float, 4> set{0.3f, 0.7f, 0.6f, 0.9f};
        for (int i = 0; i < 4; ++i)
            pad.processor.set(i, set[static_cast<std::size_t>(i)]);
        pad.positioner.refreshFromParameters();
        const juce::Point<float> where =
            onMicrophone ? pad.microphone() : juce::Point<float>(pad.microphone().x + 90.0f, pad.microphone().y);
        pad.press(where, leftClick);
        pad.release(where, leftClick);
        pad.positioner.mouseDoubleClick(mouseEvent(pad.positioner, pad.at(where), leftClick, pad.at(where), 2));
        const std::array<float, 4> expected = onMicrophone ? std::array<float, 4>{0.5f, 0.5f, 0.0f, 0.0f} : set;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pad.processor.value(i), expected[static_cast<std::size_t>(i)])
                << (onMicrophone ? "on" : "beside") << " the microphone, parameter " << i;
        EXPECT_EQ(pad.heard.changed, onMicrophone ? 1 : 0);
        // Four writes outside a press: each its own step.
        EXPECT_EQ(pad.processor.getUndoRedoHandler().getNumActions(), onMicrophone ? 4 : 0);
    }
}

TEST(CabinetMicPositioner, ADragIsOneUndoStepPerParameterItMoved)
{
    struct Case
    {
        const char* what;
        Mods mods;
        std::vector<juce::Point<float>> path; // design units, from the microphone at the centre
        std::vector<int> undoneInTurn;        // the parameter each undo step restores
    };
    const Case cases[] = {
        {"X/Y drag", leftClick, {{210.0f, 190.0f}, {250.0f, 150.0f}, {260.0f, 230.0f}}, {micY, micX}},
        {"Z drag", ctrlLeft, {{200.0f, 210.0f}, {200.0f, 230.0f}, {200.0f, 250.0f}}, {micZ}},
        {"W drag", rightClick, {{200.0f, 190.0f}, {200.0f, 170.0f}, {200.0f, 150.0f}}, {micW}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Pad pad(1.0f);
        const std::array<float, 4> start{0.5f, 0.5f, 0.0f, 0.0f};
        pad.processor.getUndoRedoHandler().clear();
        pad.press({200.0f, 200.0f}, c.mods);
        for (const auto& point : c.path)
            pad.dragTo(point, c.mods);
        pad.release(c.path.back(), c.mods);
        closeMenus();
        auto& undo = pad.processor.getUndoRedoHandler();
        ASSERT_EQ(undo.getNumActions(), static_cast<int>(c.undoneInTurn.size()));
        std::array<float, 4> moved{};
        for (int i = 0; i < 4; ++i)
            moved[static_cast<std::size_t>(i)] = pad.processor.value(i);
        for (int parameter : c.undoneInTurn)
        {
            EXPECT_NE(pad.processor.value(parameter), start[static_cast<std::size_t>(parameter)]);
            ASSERT_TRUE(undo.undo());
            moved[static_cast<std::size_t>(parameter)] = start[static_cast<std::size_t>(parameter)];
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(pad.processor.value(i), moved[static_cast<std::size_t>(i)])
                    << "after undoing parameter " << parameter << ", parameter " << i;
        }
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST(CabinetMicPositioner, APositionerGoneInTheMiddleOfADragLeavesNoGestureOpen)
{
    TempHome home;
    CommittedSkins skins;
    MicrophoneApplication processor(home);
    {
        CabinetMicPositionerComponent positioner(processor, "CabinetMicPositionerView");
        for (int slot = 0; slot < CabinetMicPositionerComponent::numSlots; ++slot)
            positioner.bindParameter(slot, slot);
        positioner.setSize(400, 400);
        positioner.refreshFromParameters();
        const juce::Point<float> centre{200.0f, 200.0f}, to{260.0f, 150.0f};
        positioner.mouseDown(mouseEvent(positioner, centre, leftClick, centre));
        positioner.mouseDrag(mouseEvent(positioner, to, leftClick, centre));
        EXPECT_TRUE(processor.getUndoRedoHandler().hasPendingGesture(micX));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(processor.getUndoRedoHandler().hasPendingGesture(i)) << i;
    EXPECT_EQ(processor.getUndoRedoHandler().getNumActions(), 2);
}

TEST(CabinetMicPositioner, TheLearnMenuArmsALearnOfXOrYInEitherScope)
{
    struct Case
    {
        int item;
        int scope, target;
    };
    const Case cases[] = {{1, 0, micX}, {2, 1, micX}, {3, 0, micY}, {4, 1, micY}};
    for (const Case& c : cases)
    {
        Pad pad(1.0f);
        const juce::PopupMenu::Item* chosen = nullptr;
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator items(pad.positioner.getLearnMenu()); items.next();)
        {
            const auto& item = items.getItem();
            texts.add(item.isSeparator ? "-" : item.text);
            if (item.itemID == c.item)
                chosen = &item;
        }
        EXPECT_EQ(texts.joinIntoString("|"), "X Position MIDI Learn - Preset|X Position MIDI Learn - Global|-|"
                                             "Y Position MIDI Learn - Preset|Y Position MIDI Learn - Global");
        ASSERT_NE(chosen, nullptr);
        chosen->action();
        auto* handler = pad.processor.getMidiLearnHandler();
        ASSERT_TRUE(handler->isLearning()) << "item " << c.item;
        const Pyrane::MidiBinding& pending = handler->getPendingBinding();
        EXPECT_EQ(pending.scope, c.scope) << "item " << c.item;
        EXPECT_EQ(pending.target, c.target) << "item " << c.item;
        EXPECT_EQ(pending.min, 0.0f);
        EXPECT_EQ(pending.max, 1.0f);
        EXPECT_TRUE(pending.data.isVoid());
        EXPECT_FALSE(pending.tap);
    }
}

TEST(CabinetMicPositioner, TheMicrophoneIsDrawnAtHalfToThreeQuartersOfItsSizeAndShowsTheAngle)
{
    struct Case
    {
        float z, w;
        float shownScale;
        int frame;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.5f, 0}, {1.0f, 1.0f, 0.75f, 44}, {0.5f, 0.5f, 0.625f, 22}};
    for (float scale : {0.5f, 0.75f, 1.0f})
        for (const Case& c : cases)
        {
            Pad pad(scale);
            pad.processor.set(micZ, c.z);
            pad.processor.set(micW, c.w);
            pad.positioner.refreshFromParameters();
            const auto bounds = pad.positioner.getPointer().getBoundsInParent().toFloat();
            EXPECT_NEAR(bounds.getWidth(), 128.0f * scale * c.shownScale, 1.5f) << "Z " << c.z << " scale " << scale;
            EXPECT_NEAR(bounds.getCentreX() / scale, 200.0f, 1.5f / scale);
            EXPECT_EQ(pad.positioner.getMicrophone().getCurrentFrame(), c.frame);
        }
}

// Counts how often the microphone is moved or resized.
struct Moves : juce::ComponentListener
{
    void componentMovedOrResized(juce::Component&, bool moved, bool resized) override
    {
        count += moved || resized ? 1 : 0;
    }
    int count = 0;
};

TEST(CabinetMicPositioner, ARefreshMovesTheMicrophoneOnlyWhenAValueChanged)
{
    Pad pad(0.75f);
    Moves moves;
    pad.positioner.getPointer().addComponentListener(&moves);
    struct Step
    {
        const char* what;
        int parameter;
        float value;
        bool moves;
    };
    const Step steps[] = {
        {"nothing changed", -1, 0.0f, false},
        {"X", micX, 0.3f, true},
        {"nothing changed", -1, 0.0f, false},
        {"Z", micZ, 0.8f, true},
        {"W only", micW, 0.4f, false},
        {"Y", micY, 0.6f, true},
        {"X set to its own value", micX, 0.3f, false},
    };
    for (const Step& step : steps)
    {
        if (step.parameter >= 0)
            pad.processor.set(step.parameter, step.value);
        moves.count = 0;
        pad.positioner.refreshFromParameters();
        EXPECT_EQ(moves.count > 0, step.moves) << step.what;
    }
    pad.positioner.getPointer().removeComponentListener(&moves);
}

TEST(CabinetMicPositioner, Screenshot)
{
    Pad pad(1.0f);
    pad.processor.set(micX, 0.3f);
    pad.processor.set(micY, 0.62f);
    pad.processor.set(micZ, 1.0f);
    pad.processor.set(micW, 0.6f);
    pad.positioner.refreshFromParameters();
    juce::Image picture(juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g(picture);
        g.fillAll(juce::Colour(40, 40, 44));
        g.setColour(juce::Colours::grey);
        g.drawEllipse(40.0f, 40.0f, 320.0f, 320.0f, 1.0f);
        pad.positioner.paintEntireComponent(g, false);
    }
    saveScreenshot(picture, "panels-mic-positioner");
}

} // namespace
