/*
 * Builds and runs the editor panel for one cabinet simulator block, which holds two cabinets side
 * by side. Each control is tied either to a host parameter or to a metadata key of the program,
 * and the chain number chooses which of the processor's two cabinet blocks those resolve to. User
 * actions write to the processor; refreshFromParameters reads the state back and sets the controls
 * without notifying, so the processor holds the truth and the controls only mirror it. The
 * constructor registers components through adopt in the list that layoutComponents later
 * positions. Response files are listed from the stored file's folder, and the list is rebuilt
 * whenever the path or the file's existence changes.
 */
#include "editor/CabViewComponent.h"

#include "cabinet/CabSimulator.h"
#include "cabinet/CabinetHandler.h"
#include "core/JuceStringConversions.h"
#include "editor/AlertHelpers.h"
#include "editor/BuiltInCabinets.h"
#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "framework/GenericParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <string_view>
#include <tuple>
#include <type_traits>

using Pyrane::CabSimulator;
using Pyrane::Variant;
namespace Row = PanelLayouts;

namespace
{
// Item ids in the boxes start at 1 because a JUCE combo box uses id 0 for "nothing selected". In
// the response box, ids from firstFileId up are positions in the cabinet's file list; in the
// built-in box, ids from firstCabinetId up are positions in the handler's list.
constexpr int loadItemId = 1;
constexpr int firstFileId = 1000;
constexpr int firstCabinetId = 100;
constexpr float dimmedAlpha = 0.4f;
constexpr float levelRange = 18.0f; // dB either side of 0

// The layout table keeps cabinet 2's entry directly after cabinet 1's, so a row constant names the
// entry of cabinet 1 and adding 1 gives its twin. The index is not checked here: cabinet must be 0
// or 1. The result refers into the table itself, which is why adopt can keep its address.
const PanelLayouts::Control& rowOf(int row, int cabinet)
{
    return PanelLayouts::cabinetControls[static_cast<std::size_t>(row + cabinet)];
}

// A string_view need not end in a null character, so the length is passed along with the pointer.
juce::String textOf(std::string_view text)
{
    return juce::String(text.data(), text.size());
}

juce::Image imageOf(int row, int cabinet = 0)
{
    return PluginResourceLoader::getCommonResource(textOf(rowOf(row, cabinet).image));
}

juce::String titleOf(int row, int cabinet)
{
    return textOf(rowOf(row, cabinet).title);
}

// Turns the zero-based index into the number a user reads: numbered("Cabinet Name", 0) gives
// "Cabinet Name 1".
juce::String numbered(const char* text, int cabinet)
{
    return juce::String(text) + " " + juce::String(cabinet + 1);
}

juce::Font inter(float nominalHeight)
{
    return juce::Font(GuiStyle::interRegularTypeface()).withHeight(nominalHeight);
}

// A minimum horizontal scale of 1 keeps JUCE from squeezing the glyphs when the text is too wide
// for the label. With takesClicks false, mouse events pass through to whatever lies beneath.
void setUpLabel(AutoResizableLabel& label, float nominalHeight, float ratio, juce::Justification justification,
                bool takesClicks)
{
    label.setFontHeightRatio(inter(nominalHeight), ratio);
    label.setJustificationType(justification);
    label.setMinimumHorizontalScale(1.0f);
    label.setInterceptsMouseClicks(takesClicks, takesClicks);
}

// Every cabinet key of the block, for cabinet 1 or 2.
const Pyrane::String& internalCabinetKey(int cabinet)
{
    return cabinet == 0 ? CabSimulator::internalCabinetKey() : CabSimulator::internalCabinet2Key();
}

const Pyrane::String& irPathKey(int cabinet)
{
    return cabinet == 0 ? CabSimulator::irPathKey() : CabSimulator::irPath2Key();
}

// Names the files of the stored file's folder that the box lists: regular files only, so a pipe
// or a device named "x.wav" is never offered (nor opened).
bool isListedResponse(const Pyrane::File& file)
{
    // The extension is compared with its dot and without regard to case, so "Room.WAV" is listed
    // too.
    return file.isRegularFile() && file.getExtension(true).equalsIgnoreCase(".wav");
}
} // namespace

// Images and titles come from the layout table, while the numbered names tell the two cabinets'
// otherwise equal components apart. The value labels start with no knob; addKnobs joins each of
// them to its knob later.
CabViewComponent::Cabinet::Cabinet(Pyrane::juce_ext::AudioApplication& app, int index)
    : builtInBox(numbered("Internal Cabinet", index)), name(numbered("Cabinet Name", index), {}),
      responseBox(numbered("External Cabinet", index)),
      previousBuiltIn(imageOf(Row::previousBuiltIn, index), PanelLayouts::iconScaleToolbar,
                      titleOf(Row::previousBuiltIn, index)),
      nextBuiltIn(imageOf(Row::nextBuiltIn, index), PanelLayouts::iconScaleToolbar, titleOf(Row::nextBuiltIn, index)),
      previousResponse(imageOf(Row::previousResponse, index), PanelLayouts::iconScaleToolbar,
                       titleOf(Row::previousResponse, index)),
      nextResponse(imageOf(Row::nextResponse, index), PanelLayouts::iconScaleToolbar,
                   titleOf(Row::nextResponse, index)),
      missingFileWarning(numbered("Missing File Warning", index)),
      internalSwitch(imageOf(Row::internalSwitch, index), PanelLayouts::iconScaleToolbar,
                     titleOf(Row::internalSwitch, index)),
      externalSwitch(imageOf(Row::externalSwitch, index), PanelLayouts::iconScaleToolbar,
                     titleOf(Row::externalSwitch, index)),
      phase(imageOf(Row::phaseSwitch, index), PanelLayouts::iconScaleToolbar, titleOf(Row::phaseSwitch, index)),
      distance(imageOf(Row::distanceKnob, index), PanelLayouts::knobFrames, false, titleOf(Row::distanceKnob, index),
               false),
      angle(imageOf(Row::angleKnob, index), PanelLayouts::knobFrames, false, titleOf(Row::angleKnob, index), false),
      hpf(imageOf(Row::hpfKnob, index), PanelLayouts::knobFrames, false, titleOf(Row::hpfKnob, index), false),
      lpf(imageOf(Row::lpfKnob, index), PanelLayouts::knobFrames, false, titleOf(Row::lpfKnob, index), false),
      resonance(imageOf(Row::resonanceKnob, index), PanelLayouts::knobFrames, false, titleOf(Row::resonanceKnob, index),
                false),
      distanceValue(nullptr), angleValue(nullptr), hpfValue(nullptr), lpfValue(nullptr), resonanceValue(nullptr),
      level(juce::Slider::LinearVertical, titleOf(Row::levelSlider, index)),
      distanceLink(imageOf(Row::distanceLink, index), PanelLayouts::iconScaleToolbar,
                   titleOf(Row::distanceLink, index)),
      hpfLink(imageOf(Row::hpfLink, index), PanelLayouts::iconScaleToolbar, titleOf(Row::hpfLink, index)),
      lpfLink(imageOf(Row::lpfLink, index), PanelLayouts::iconScaleToolbar, titleOf(Row::lpfLink, index)),
      positioner(app, "CabinetMicPositionerView"), blendShare(numbered("Blend Share", index), {}),
      levelValue(numbered("Level Value", index), {}), internalHeading("Heading", "INTERNAL CABINET"),
      responseHeading("Heading", "IMPULSE RESPONSE"), distanceHeading("Heading", "DISTANCE"),
      angleHeading("Heading", "ANGLE"), hpfHeading("Heading", "HPF"), lpfHeading("Heading", "LPF"),
      resonanceHeading("Heading", "RESONANCE")
{
}

// The order of the steps matters: the cabinets must exist before getCabinet is used, every
// component must be adopted before the tooltip loop goes through the list, and the order of adding
// is also the stacking order.
CabViewComponent::CabViewComponent(QZVCorvantaOTAudioProcessor& owner, int chainSlot, const juce::String& name)
    : AudioApplicationEditor(owner, name), processor(owner), chain(chainSlot),
      blend(juce::Slider::LinearHorizontal, titleOf(Row::blendSlider, 0))
{
    chooseFile = [this](const FileRequest& request, std::function<void(const juce::File&)> answer)
    {
        // launchAsync returns at once, so the chooser is kept in a member to stay alive while its
        // dialog is open. Assigning a new one destroys the one before.
        activeChooser = std::make_unique<juce::FileChooser>(request.title, request.start, request.patterns, true);
        activeChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [answer = std::move(answer)](const juce::FileChooser& chooser)
                                   { answer(chooser.getResult()); });
    };
    // Everything below reaches the cabinets through getCabinet, so both are created first.
    for (int k = 0; k < 2; ++k)
    {
        cabinets[static_cast<std::size_t>(k)] = std::make_unique<Cabinet>(owner, k);
        pictures[k] = imageOf(Row::cabinetPicture, k);
    }
    shadow = PluginResourceLoader::getCommonResource("BackgroundShadow.png");
    // Fills both boxes and records the path each was built from, which gives refreshFromParameters
    // something to compare with on its first run.
    for (int k = 0; k < 2; ++k)
        refreshImpulseResponseBox(k);

    // Stacking order, lowest first: what binding adds (levels, blend, phases), then boxes, links,
    // arrows, switches, labels and positioners, the knobs on top; warnings and value labels hidden.
    for (int k = 0; k < 2; ++k)
    {
        Cabinet& c = getCabinet(k);
        c.level.setRange(-levelRange, levelRange, 0.1);
        bindLearnable(c.level, local(k, CabSimulator::CabLevel), Row::levelSlider, k);
        // The sliders are added first and would otherwise end up beneath later siblings; this
        // keeps them in front of those that are not marked the same way.
        c.level.setAlwaysOnTop(true);
    }
    bindLearnable(blend, CabSimulator::Balance, Row::blendSlider, 0);
    for (int k = 0; k < 2; ++k)
        bindLearnable(getCabinet(k).phase, local(k, CabSimulator::CabPhase), Row::phaseSwitch, k);
    for (int k = 0; k < 2; ++k)
        addSelectionControls(k);
    for (int k = 0; k < 2; ++k)
        addLinks(k);
    for (int k = 0; k < 2; ++k)
        addArrows(k);
    for (int k = 0; k < 2; ++k)
        addModeSwitches(k);
    for (int k = 0; k < 2; ++k)
        addLabels(k);
    for (int k = 0; k < 2; ++k)
        addPositioner(k);
    for (int k = 0; k < 2; ++k)
        addKnobs(k);
    for (int k = 0; k < 2; ++k)
    {
        Cabinet& c = getCabinet(k);
        c.missingFileWarning.setImage(imageOf(Row::missingFileWarning, k));
        // addChildComponent leaves the visible flag alone, so a warning that
        // refreshImpulseResponseBox has already switched on for a missing file stays on.
        addChildComponent(c.missingFileWarning);
        adopt(c.missingFileWarning, Row::missingFileWarning, k);
        for (KnobListeningValueLabel* label :
             {&c.distanceValue, &c.angleValue, &c.hpfValue, &c.lpfValue, &c.resonanceValue})
            addChildComponent(*label);
    }
    for (int k = 0; k < 2; ++k)
        for (juce::Component* button : std::initializer_list<juce::Component*>{
                 &getCabinet(k).internalSwitch, &getCabinet(k).externalSwitch, &getCabinet(k).phase,
                 &getCabinet(k).distanceLink, &getCabinet(k).hpfLink, &getCabinet(k).lpfLink})
            button->setColour(juce::TextButton::buttonOnColourId, GuiStyle::accentGreenColour());
    // The tooltips replace the parameter names that binding gave.
    for (const auto& [component, row] : placed)
        if (!row->title.empty())
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(component))
            {
                // A row without a title keeps whatever text the component already has. The loop
                // sees only what adopt has recorded so far, so any control adopted after it would
                // miss its tooltip and title.
                client->setTooltip(textOf(row->title));
                component->setTitle(textOf(row->title));
            }
    // Until the helper exists, layoutComponents returns without placing anything, so it is created
    // once the list of placed components is complete.
    createResizeHelper(PanelLayouts::headWidth, PanelLayouts::headHeight);
}

CabViewComponent::~CabViewComponent() = default;

// Ties a control to its parameter, makes the same parameter its MIDI learn target and registers it
// for layout. Sliders and other controls go through different attach calls, chosen at compile
// time. blockLocal must already be shifted for the cabinet by local(), while k only selects the
// layout row.
template <class Control> void CabViewComponent::bindLearnable(Control& control, int blockLocal, int row, int k)
{
    const int global = getParameterIndex(blockLocal);
    if constexpr (std::is_base_of_v<juce::Slider, Control>)
        attachSliderToParameter(control, global);
    else
        addParameterControl(control, global);
    MidiLearnTarget target;
    target.targetIndex = global;
    control.setMidiLearnTarget(&processor, target, nullptr);
    adopt(control, row, k);
}

// Both boxes rebuild their contents when clicked, so the lists follow cabinets and files that have
// changed since the last time. The built-in box is rebuilt for both cabinets at once, the response
// box only for the cabinet that was clicked.
void CabViewComponent::addSelectionControls(int k)
{
    Cabinet& c = getCabinet(k);
    // The box's own text is hidden because the name label shows the chosen cabinet. That label
    // takes no clicks, so it does not keep them from the box.
    c.builtInBox.setColour(juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    c.builtInBox.setTextWhenNothingSelected(BuiltInCabinets::noCabinetText);
    c.builtInBox.onClick = [this] { refreshBuiltInCabinetMenus(); };
    c.responseBox.setTextWhenNothingSelected("No external IR Selected");
    c.responseBox.onClick = [this, k] { refreshImpulseResponseBox(k); };
    for (auto [box, row] : {std::pair{&c.builtInBox, Row::builtInBox}, std::pair{&c.responseBox, Row::responseBox}})
    {
        // Gives screen readers a numbered title such as "Internal Cabinet 1". The constructor
        // replaces it later where the layout row has a title of its own.
        box->setTitle(box->getName());
        addAndMakeVisibleComboBox(*box);
        adopt(*box, row, k);
    }
}

// The click handlers hold copies of the button and key pointers, not references to the loop's
// variables, which are gone by the time of a click. The key accessors return references, so the
// strings pointed to must outlive the buttons. Setting a link changes no parameter by itself: the
// cabinets are brought together at the next move of a linked control.
void CabViewComponent::addLinks(int k)
{
    Cabinet& c = getCabinet(k);
    for (auto [button, row, key] : {std::tuple{&c.distanceLink, Row::distanceLink, &CabSimulator::linkDistanceKey()},
                                    std::tuple{&c.hpfLink, Row::hpfLink, &CabSimulator::linkHPFKey()},
                                    std::tuple{&c.lpfLink, Row::lpfLink, &CabSimulator::linkLPFKey()}})
    {
        // Both buttons of a pair write the one key of the chain.
        button->onClick = [this, button = button, key = key]
        {
            processor.setProgramMetadata(getMetadataKey(*key), Variant(button->getToggleState()));
            repaint();
        };
        addAndMakeVisible(*button);
        adopt(*button, row, k);
    }
}

// The arrows pass only the cabinet and a direction; true means forward. The step methods read the
// current choice from the metadata at the time of the click, so the arrows hold no position of
// their own.
void CabViewComponent::addArrows(int k)
{
    Cabinet& c = getCabinet(k);
    c.previousBuiltIn.onClick = [this, k] { stepBuiltInCabinet(k, false); };
    c.nextBuiltIn.onClick = [this, k] { stepBuiltInCabinet(k, true); };
    c.previousResponse.onClick = [this, k] { stepImpulseResponse(k, false); };
    c.nextResponse.onClick = [this, k] { stepImpulseResponse(k, true); };
    for (auto [button, row] :
         {std::pair{&c.previousBuiltIn, Row::previousBuiltIn}, std::pair{&c.nextBuiltIn, Row::nextBuiltIn},
          std::pair{&c.previousResponse, Row::previousResponse}, std::pair{&c.nextResponse, Row::nextResponse}})
    {
        addAndMakeVisible(*button);
        adopt(*button, row, k);
    }
}

// The two switches work as a pair of radio buttons, but neither sets the other: setMode writes the
// one mode parameter and refreshFromParameters then derives both toggle states from it.
void CabViewComponent::addModeSwitches(int k)
{
    Cabinet& c = getCabinet(k);
    c.internalSwitch.onClick = [this, k] { setMode(k, false); };
    c.externalSwitch.onClick = [this, k] { setMode(k, true); };
    for (auto [button, row] :
         {std::pair{&c.internalSwitch, Row::internalSwitch}, std::pair{&c.externalSwitch, Row::externalSwitch}})
    {
        addAndMakeVisible(*button);
        adopt(*button, row, k);
    }
}

void CabViewComponent::addLabels(int k)
{
    Cabinet& c = getCabinet(k);
    const auto centred = juce::Justification::centred;
    // The headings of the two cabinets mirror each other: cabinet 1 is aligned to the left,
    // cabinet 2 to the right.
    const auto side = k == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight;
    setUpLabel(c.name, 14.0f, 0.5f, centred, false);
    setUpLabel(c.blendShare, 12.0f, 0.5f, centred, false);
    setUpLabel(c.levelValue, 12.0f, 0.25f, centred, false);
    // Unlike the three value texts above, the headings take the mouse, which JUCE needs in order
    // to show a tooltip over them.
    setUpLabel(c.internalHeading, 12.0f, 1.0f, side, true);
    setUpLabel(c.responseHeading, 12.0f, 1.0f, side, true);
    for (AutoResizableLabel* heading :
         {&c.distanceHeading, &c.angleHeading, &c.hpfHeading, &c.lpfHeading, &c.resonanceHeading})
        setUpLabel(*heading, 12.0f, 1.0f, centred, true);
    for (auto [label, row] : {std::pair{&c.name, Row::cabinetName}, std::pair{&c.blendShare, Row::blendShare},
                              std::pair{&c.levelValue, Row::levelValue}})
    {
        addAndMakeVisible(*label);
        adopt(*label, row, k);
    }
    for (auto [heading, row] :
         {std::pair{&c.internalHeading, Row::internalHeading}, std::pair{&c.responseHeading, Row::responseHeading},
          std::pair{&c.distanceHeading, Row::distanceHeading}, std::pair{&c.angleHeading, Row::angleHeading},
          std::pair{&c.hpfHeading, Row::hpfHeading}, std::pair{&c.lpfHeading, Row::lpfHeading},
          std::pair{&c.resonanceHeading, Row::resonanceHeading}})
    {
        addAndMakeVisible(*heading);
        adopt(*heading, row, k);
        // Captions: the controls they name carry their own titles.
        heading->setAccessible(false);
    }
}

void CabViewComponent::addPositioner(int k)
{
    CabinetMicPositionerComponent& positioner = getCabinet(k).positioner;
    // The position in this array is the positioner's slot number, so the order has to match the
    // slots and there must be at least numSlots entries. Slots 2 and 3 share their parameters with
    // the distance and angle knobs, so pad and knobs move the same values.
    const int slotLocals[] = {CabSimulator::CabMicX, CabSimulator::CabMicY, CabSimulator::CabMicZ,
                              CabSimulator::CabMicW};
    for (int slot = 0; slot < CabinetMicPositionerComponent::numSlots; ++slot)
        positioner.bindParameter(getParameterIndex(local(k, slotLocals[slot])), slot);
    // Without this the distance link would follow only the knob, not a drag on the pad; see
    // micPositionChanged.
    positioner.addMicPositionListener(this);
    positioner.setAccessible(false);
    addAndMakeVisible(positioner);
    adopt(positioner, Row::microphonePad, k);
}

// One table drives the set-up of all five knobs: scale, parameter, MIDI learning, layout and value
// label. The angle and resonance knobs have no link key, which is why they are left out of the
// listener loop at the end.
void CabViewComponent::addKnobs(int k)
{
    Cabinet& c = getCabinet(k);
    using Mapper = Pyrane::ParameterTextToValueMapper;
    struct Knob
    {
        FilmStripKnob& knob;
        KnobListeningValueLabel& value;
        int row;
        // The block-local index for cabinet 1; local() turns it into the one for cabinet k.
        int cabinet1Local;
        // Carries the limits and the unit for the text of the value label, since the knob itself
        // works in the parameter's 0 to 1.
        std::shared_ptr<const Mapper> mapper;
    };
    const Knob knobs[] = {
        {c.distance, c.distanceValue, Row::distanceKnob, CabSimulator::CabMicZ,
         std::make_shared<const Mapper>(0.0f, 100.0f, 0, 0, "%")},
        {c.angle, c.angleValue, Row::angleKnob, CabSimulator::CabMicW,
         std::make_shared<const Mapper>(0.0f, 45.0f, 0, 0, "")},
        {c.hpf, c.hpfValue, Row::hpfKnob, CabSimulator::CabHPF,
         std::make_shared<const Mapper>(10.0f, 400.0f, 0, 0, "Hz")},
        {c.lpf, c.lpfValue, Row::lpfKnob, CabSimulator::CabLPF,
         std::make_shared<const Mapper>(6.0f, 22.05f, 0, 1, "KHz")},
        {c.resonance, c.resonanceValue, Row::resonanceKnob, CabSimulator::CabResonance,
         std::make_shared<const Mapper>(0.0f, 100.0f, 0, 0, "%")},
    };
    for (const Knob& knob : knobs)
    {
        // Drawn from its full-size strip frame through the row's scale.
        knob.knob.setTransform(juce::AffineTransform::scale(rowOf(knob.row, k).scale));
        bindLearnable(knob.knob, local(k, knob.cabinet1Local), knob.row, k);
        knob.knob.attachValueLabel(knob.value, knob.mapper);
    }
    // Only the linked knobs tell the view of their changes.
    for (juce::Slider* linked : {static_cast<juce::Slider*>(&c.distance), static_cast<juce::Slider*>(&c.hpf),
                                 static_cast<juce::Slider*>(&c.lpf)})
        linked->addListener(this);
}

// Records where a component belongs, to be placed by layoutComponents. A table width of 0 leaves
// the component the size it already has. The list holds plain pointers, so the component must live
// as long as the view uses the list.
void CabViewComponent::adopt(juce::Component& component, int row, int k)
{
    const PanelLayouts::Control& control = rowOf(row, k);
    if (control.width > 0)
        component.setSize(control.width, control.height);
    placed.emplace_back(&component, &control);
}

// --- Mappings ---------------------------------------------------------------------------------

int CabViewComponent::getParameterIndex(int blockLocal) const
{
    // Block-local indexes run from CabModel to Balance; anything outside gives -1 and never
    // reaches the bindings.
    if (blockLocal < CabSimulator::CabModel || blockLocal > CabSimulator::Balance)
        return -1;
    // Chain 0 uses the A bindings and every other value the B bindings. The casts bring both arms
    // of the conditional to the common base type.
    const ParameterDispatcher& dispatcher = processor.getDispatcher();
    return (chain == 0 ? static_cast<const Pyrane::ParameterBinder&>(dispatcher.cabSimABindings)
                       : static_cast<const Pyrane::ParameterBinder&>(dispatcher.cabSimBBindings))
        .getGlobalIndex(blockLocal);
}

// The counterpart of getParameterIndex for metadata: it turns a key of the block into the key of
// the chain, so the same block key addresses different entries in the two chains.
Pyrane::String CabViewComponent::getMetadataKey(const Pyrane::String& blockKey) const
{
    const ParameterDispatcher& dispatcher = processor.getDispatcher();
    return (chain == 0 ? static_cast<const Pyrane::ParameterBinder&>(dispatcher.cabSimABindings)
                       : static_cast<const Pyrane::ParameterBinder&>(dispatcher.cabSimBBindings))
        .getGlobalKey(blockKey);
}

// Relies on the parameters of cabinet 2 following in the same order as those of cabinet 1, at a
// constant distance. So local(0, CabModel) is CabModel and local(1, CabModel) is Cab2Model.
// Balance belongs to both cabinets and must not be passed through here.
int CabViewComponent::local(int k, int cabinet1Local) const
{
    return cabinet1Local + k * (CabSimulator::Cab2Model - CabSimulator::CabModel);
}

// Returns the host's normalised value, 0 to 1, not dB or Hz. A parameter that cannot be found
// reads as 0, which the callers cannot tell from a real 0.
float CabViewComponent::valueOf(int blockLocal) const
{
    const juce::AudioProcessorParameter* parameter = processor.getHostParameter(getParameterIndex(blockLocal));
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Expects a normalised value and does nothing if the parameter is not found. It opens no change
// gesture, unlike setMode.
void CabViewComponent::writeNotifyingHost(int blockLocal, float value)
{
    if (auto* parameter = processor.getHostParameter(getParameterIndex(blockLocal)))
        parameter->setValueNotifyingHost(value);
}

const Variant& CabViewComponent::metadata(const Pyrane::String& blockKey) const
{
    return processor.getProgramMetadata(getMetadataKey(blockKey));
}

// The mode is a parameter used as a switch: below 0.5 the built-in cabinet is chosen, from 0.5 up
// the response file.
bool CabViewComponent::isExternal(int k) const
{
    return valueOf(local(k, CabSimulator::CabModel)) >= 0.5f;
}

// Link keys carry no cabinet number, so the answer holds for both cabinets.
bool CabViewComponent::isLinked(const Pyrane::String& linkKey) const
{
    return metadata(linkKey).getBool();
}

// An entry that is not a string, such as the empty Variant that comboBoxChanged stores to clear
// the choice, comes back as an empty path, which the callers treat as no file chosen.
Pyrane::String CabViewComponent::storedPath(int k) const
{
    const Variant& path = metadata(irPathKey(k));
    return path.isString() ? path.asString() : Pyrane::String("");
}

// Returns whether the processor accepted the path. The callers that store a file show the alert on
// false.
bool CabViewComponent::storePath(int k, const Variant& path)
{
    return processor.setProgramMetadata(getMetadataKey(irPathKey(k)), path).ok;
}

// --- Refresh, layout, paint -------------------------------------------------------------------

void CabViewComponent::refreshFromParameters()
{
    // Every value is set without notification. A notifying call on a linked knob would end up in
    // sliderValueChanged and write to the other cabinet, although the user has moved nothing.
    blend.setValue(valueOf(CabSimulator::Balance), juce::dontSendNotification);
    // Single precision, as the share is shown: 0.29 reads 72% and 28%.
    const int share = static_cast<int>(valueOf(CabSimulator::Balance) * 100.0f);
    for (int k = 0; k < 2; ++k)
    {
        Cabinet& c = getCabinet(k);
        // Maps 0 to 1 onto the slider's dB scale: 0 gives -18, 0.5 gives 0 and 0.75 gives -18 + 36
        // * 0.75 = 9 dB.
        const float dB = -levelRange + 2.0f * levelRange * valueOf(local(k, CabSimulator::CabLevel));
        c.level.setValue(dB, juce::dontSendNotification);
        c.phase.setToggleState(valueOf(local(k, CabSimulator::CabPhase)) >= 0.5f, juce::dontSendNotification);
        // These knobs take the normalised value as it is; only the level slider works in real
        // units.
        for (auto [knob, cabinet1Local] :
             {std::pair{&c.distance, CabSimulator::CabMicZ}, std::pair{&c.angle, CabSimulator::CabMicW},
              std::pair{&c.resonance, CabSimulator::CabResonance}, std::pair{&c.hpf, CabSimulator::CabHPF},
              std::pair{&c.lpf, CabSimulator::CabLPF}})
            knob->setValue(valueOf(local(k, cabinet1Local)), juce::dontSendNotification);
        c.name.setText(BuiltInCabinets::displayText(metadata(internalCabinetKey(k))), juce::dontSendNotification);
        c.distanceLink.setToggleState(isLinked(CabSimulator::linkDistanceKey()), juce::dontSendNotification);
        c.hpfLink.setToggleState(isLinked(CabSimulator::linkHPFKey()), juce::dontSendNotification);
        c.lpfLink.setToggleState(isLinked(CabSimulator::linkLPFKey()), juce::dontSendNotification);

        // Only the switch of the mode that is not playing takes clicks.
        const bool external = isExternal(k);
        c.internalSwitch.setToggleState(!external, juce::dontSendNotification);
        c.internalSwitch.setInterceptsMouseClicks(external, false);
        c.externalSwitch.setToggleState(external, juce::dontSendNotification);
        c.externalSwitch.setInterceptsMouseClicks(!external, false);
        // The phase switch, level slider, HPF, LPF and resonance controls are in neither of the
        // two lists, so they keep their opacity whichever mode is on.
        for (juce::Component* builtIn :
             std::initializer_list<juce::Component*>{&c.builtInBox, &c.name, &c.previousBuiltIn, &c.nextBuiltIn,
                                                     &c.distance, &c.angle, &c.internalHeading, &c.positioner})
            builtIn->setAlpha(external ? dimmedAlpha : 1.0f);
        for (juce::Component* file : std::initializer_list<juce::Component*>{&c.responseBox, &c.previousResponse,
                                                                             &c.nextResponse, &c.responseHeading})
            file->setAlpha(external ? 1.0f : dimmedAlpha);

        // Cabinet 1 gets what is left of 100, so the two texts always add up: a balance of 0.756
        // is cut to 75 and shows as 25% and 75%.
        c.blendShare.setText(juce::String(k == 0 ? 100 - share : share) + "%", juce::dontSendNotification);
        c.levelValue.setText(juce::String(dB, 1) + "\ndB", juce::dontSendNotification);

        // A preset change, another editor or a deleted file: the box follows the stored path,
        // but never under the user's open list.
        const Pyrane::String path = storedPath(k);
        // The second test catches a file that vanishes or returns while the path stays the same.
        // If the list is open the rebuild is skipped, but boxPath and boxPathExisted keep their
        // old values, so a refresh after the list closes finds the difference again.
        if ((!path.equals(c.boxPath) || Pyrane::File(path).isRegularFile() != c.boxPathExisted) &&
            !c.responseBox.isPopupActive())
            refreshImpulseResponseBox(k);
    }
    composeBackdrop();
    for (int k = 0; k < 2; ++k)
        getCabinet(k).positioner.refreshTick(false);
}

// Places all adopted components from their table rows. The backdrop is composed first because it
// depends on the new size.
void CabViewComponent::layoutComponents()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    composeBackdrop();
    for (const auto& [component, row] : placed)
        helper->setScaledBounds(*component, row->x, row->y);
    for (int k = 0; k < 2; ++k)
    {
        Cabinet& c = getCabinet(k);
        // The value labels are not in the placed list: they have no row of their own, but share
        // one column per cabinet and take their height from the knob they belong to.
        const int x = PanelLayouts::cabinetValueLabelX[static_cast<std::size_t>(k)];
        for (auto [label, row] :
             {std::pair{&c.distanceValue, Row::distanceKnob}, std::pair{&c.angleValue, Row::angleKnob},
              std::pair{&c.hpfValue, Row::hpfKnob}, std::pair{&c.lpfValue, Row::lpfKnob},
              std::pair{&c.resonanceValue, Row::resonanceKnob}})
            helper->setScaledPosition(*label, x, rowOf(row, k).y);
    }
}

void CabViewComponent::paint(juce::Graphics& g)
{
    g.drawImageAt(backdrop, 0, 0);
}

// Keeps a ready-made picture of the panel and redraws it only when the size or a cabinet's mode
// has changed. That makes it cheap to call from every refresh, layout and mode change.
void CabViewComponent::composeBackdrop()
{
    const std::array<bool, 2> external{isExternal(0), isExternal(1)};
    if (backdrop.getBounds() == getLocalBounds() && external == backdropExternal)
        return;
    backdropExternal = external;
    // Dropping the old picture first means that an empty view is left with a null image. Once the
    // view has a size, the bounds differ and the picture is composed.
    backdrop = juce::Image();
    if (getLocalBounds().isEmpty())
        return;
    // Stretched and dimmed here, once per size and mode, so that a paint only copies pixels.
    backdrop = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g(backdrop);
    const auto whole = getLocalBounds().toFloat();
    for (int k = 0; k < 2; ++k)
    {
        // Both pictures are stretched over the whole panel, one on top of the other, and each is
        // dimmed by its own cabinet's mode.
        g.setOpacity(external[static_cast<std::size_t>(k)] ? dimmedAlpha : 1.0f);
        g.drawImage(pictures[k], whole, juce::RectanglePlacement::stretchToFit);
    }
    // Without this reset the shadow would be drawn with the opacity left over from cabinet 2's
    // picture.
    g.setOpacity(1.0f);
    g.drawImage(shadow, whole, juce::RectanglePlacement::stretchToFit);
    // Reached only when the picture was really recomposed, so regular refreshes do not cause
    // needless repaints from here.
    repaint();
}

// --- User changes -----------------------------------------------------------------------------

void CabViewComponent::setMode(int k, bool external)
{
    if (auto* parameter = processor.getHostParameter(getParameterIndex(local(k, CabSimulator::CabModel))))
    {
        // The gesture brackets tell the host that this is one complete user action, which it needs
        // when recording automation.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(external ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
    // Shows the new dimming of the backdrop at once. The switches and the opacity of the controls
    // follow with the next refreshFromParameters.
    composeBackdrop();
}

// Carries a linked knob's move over to the other cabinet. Knob values are normalised and the twin
// parameter is the same kind, so the value is passed on unchanged. With the HPF link on, moving
// cabinet 1's knob (k = 0) writes local(1, CabHPF). The other knob is later set by
// refreshFromParameters without notification, so that step does not come back here.
void CabViewComponent::sliderValueChanged(juce::Slider* slider)
{
    struct Link
    {
        const Pyrane::String& key;
        int cabinet1Local;
        // A pointer to member, so that one table entry serves the knobs of both cabinets.
        FilmStripKnob Cabinet::*knob;
    };
    const Link links[] = {{CabSimulator::linkDistanceKey(), CabSimulator::CabMicZ, &Cabinet::distance},
                          {CabSimulator::linkHPFKey(), CabSimulator::CabHPF, &Cabinet::hpf},
                          {CabSimulator::linkLPFKey(), CabSimulator::CabLPF, &Cabinet::lpf}};
    for (const Link& link : links)
        for (int k = 0; k < 2; ++k)
            if (slider == &(getCabinet(k).*link.knob) && isLinked(link.key))
                writeNotifyingHost(local(1 - k, link.cabinet1Local), static_cast<float>(slider->getValue()));
}

// Does for the pad what sliderValueChanged does for the knobs. Only the distance is copied; the
// other three slots stay separate. The value is read from the parameter, not from the pad, so the
// pad must have written it before calling its listeners.
void CabViewComponent::micPositionChanged(CabinetMicPositionerComponent& positioner)
{
    if (!isLinked(CabSimulator::linkDistanceKey()))
        return;
    for (int k = 0; k < 2; ++k)
        if (&positioner == &getCabinet(k).positioner)
            writeNotifyingHost(local(1 - k, CabSimulator::CabMicZ), valueOf(local(k, CabSimulator::CabMicZ)));
}

void CabViewComponent::comboBoxChanged(juce::ComboBox* box)
{
    for (int k = 0; k < 2; ++k)
    {
        Cabinet& c = getCabinet(k);
        const int id = box->getSelectedId();
        if (box == &c.builtInBox)
        {
            // The choice itself is made by the menu item's action, which calls
            // selectBuiltInCabinet. Here the menus are only rebuilt to show the current state.
            if (id > 0)
            {
                refreshBuiltInCabinetMenus();
                repaint();
            }
        }
        else if (box == &c.responseBox)
        {
            // Three cases: the load entry opens the chooser and stores nothing yet, an id above 0
            // stands for a listed file, and no selection clears the stored path.
            if (id == loadItemId)
                chooseResponseFile(k);
            else if (id > 0)
            {
                // Undoes the numbering of refreshImpulseResponseBox: id 1003 is position 3. The
                // range check covers an id that does not fit the present list.
                const int position = id - firstFileId;
                if (position >= 0 && position < c.files.size() && !storePath(k, Variant(c.files[position].getPath())))
                    showInvalidFileAlert(k);
                repaint();
            }
            else
                storePath(k, Variant());
        }
    }
}

// --- Built-in cabinets ------------------------------------------------------------------------

void CabViewComponent::refreshBuiltInCabinetMenus()
{
    // Rebuilds the menus of both cabinets from the handler's list. Ids are positions in that list,
    // so selectBuiltInCabinet must walk it in the same order to find the entry again.
    const Pyrane::CabinetHandler& handler = Pyrane::CabinetHandler::getInstance();
    const auto& categories = handler.getCategories();
    for (int k = 0; k < 2; ++k)
    {
        Cabinet& c = getCabinet(k);
        c.builtInBox.clear(juce::dontSendNotification);
        c.builtInBox.setTextWhenNothingSelected(BuiltInCabinets::noCabinetText);
        c.builtInBox.addSectionHeading("Internal cabinets");
        const Variant& stored = metadata(internalCabinetKey(k));
        const Pyrane::String key = stored.isString() ? stored.asString() : Pyrane::String("");
        const bool external = isExternal(k);
        // One submenu per category, at the same index as the category, so that indexOf can be used
        // directly to pick the submenu.
        std::vector<juce::PopupMenu> submenus(static_cast<std::size_t>(categories.size()));
        // A currentCategory of -1 marks no submenu as current, and a currentId of 0 leaves the box
        // without a selection.
        int currentCategory = -1, currentId = 0, position = 0;
        for (const auto& entry : handler.getBuiltInIRs())
        {
            // The position counts every entry, whether it lands in a submenu or in the root menu;
            // the fourth is 103 in either case. Counting per menu would break the lookup in
            // selectBuiltInCabinet.
            const int id = firstCabinetId + position++;
            const bool current = entry.key.equals(key);
            juce::PopupMenu::Item item((entry.key + " - " + entry.value->name).toJuceString());
            item.itemID = id;
            // The safe pointer turns the action into a no-op if the view is gone by the time it
            // runs.
            item.action = [safe = juce::Component::SafePointer<CabViewComponent>(this), k, id]
            {
                if (safe != nullptr)
                    safe->selectBuiltInCabinet(k, id);
            };
            if (current)
                currentId = id;
            const int category = categories.indexOf(entry.value->category);
            // An entry whose category is empty or not in the handler's list goes straight into the
            // root menu, so it can still be chosen. The others are gathered first and added as
            // submenus after the loop.
            if (entry.value->category.isEmpty() || category < 0)
            {
                c.builtInBox.getRootMenu()->addItem(std::move(item));
                continue;
            }
            item.isTicked = current;
            submenus[static_cast<std::size_t>(category)].addItem(std::move(item));
            if (!external && current)
                currentCategory = category;
        }
        if (categories.size() > 0)
        {
            c.builtInBox.addSectionHeading("Internal IRs");
            for (int category = 0; category < categories.size(); ++category)
                c.builtInBox.getRootMenu()->addSubMenu(categories[category].toJuceString(),
                                                       submenus[static_cast<std::size_t>(category)], true, nullptr,
                                                       category == currentCategory, 0);
        }
        // An external cabinet's box shows no built-in choice.
        c.builtInBox.setSelectedIdQuietly(external ? 0 : currentId);
    }
}

// Finds the entry by counting through the handler's list from firstCabinetId. An id past the end
// matches nothing and changes nothing.
void CabViewComponent::selectBuiltInCabinet(int k, int itemId)
{
    if (itemId < firstCabinetId)
        return;
    int position = firstCabinetId;
    for (const auto& entry : Pyrane::CabinetHandler::getInstance().getBuiltInIRs())
        if (position++ == itemId)
        {
            // Choosing a built-in cabinet also switches this cabinet to internal mode. The key is
            // stored next, and the amp lock, a single entry for both cabinets, is turned off.
            writeNotifyingHost(local(k, CabSimulator::CabModel), 0.0f);
            processor.setProgramMetadata(getMetadataKey(internalCabinetKey(k)), Variant(entry.key));
            processor.setProgramMetadata(getMetadataKey(CabSimulator::ampLockKey()), Variant(false));
            return;
        }
}

// Converts the stored key to a number, steps it and converts it back. As with a choice from the
// menu the amp lock is turned off, but the mode is left alone, so stepping while a response file
// is in use does not switch over to the built-in cabinet.
void CabViewComponent::stepBuiltInCabinet(int k, bool forward)
{
    const int number = BuiltInCabinets::stepped(BuiltInCabinets::numberOf(metadata(internalCabinetKey(k))), forward);
    processor.setProgramMetadata(getMetadataKey(internalCabinetKey(k)), Variant(BuiltInCabinets::keyFor(number)));
    processor.setProgramMetadata(getMetadataKey(CabSimulator::ampLockKey()), Variant(false));
    repaint();
}

// --- Impulse-response files -------------------------------------------------------------------

void CabViewComponent::refreshImpulseResponseBox(int k)
{
    // Rebuilds the list from the folder of the stored file. With no path, or with a path whose
    // file is missing, the box offers only the load entry, and the warning shows in the second
    // case alone.
    Cabinet& c = getCabinet(k);
    c.responseBox.clear(juce::dontSendNotification);
    c.responseBox.addItem("Load...", loadItemId);
    c.responseBox.addSeparator();
    const Pyrane::String path = storedPath(k);
    const Pyrane::File file(path);
    const bool exists = !path.isEmpty() && file.isRegularFile();
    int selected = 0;
    if (exists)
    {
        // The list is cleared only when there is a folder to read. If the stored file has
        // vanished, the earlier list remains, so stepImpulseResponse can still find its place in
        // it and move on.
        c.files.clear();
        for (Pyrane::FileIterator entries = file.getParentDirectory().getFileIterator(); entries.hasNext();)
        {
            const Pyrane::File entry = entries.next();
            const Pyrane::String entryName = entry.getFileName(true);
            if (!entryName.equals(".") && !entryName.equals("..") && isListedResponse(entry))
                c.files.add(entry);
        }
        // Sorting has to come before the ids are given out, because an id is the file's position
        // in the sorted list.
        c.files.sort(Pyrane::File::CaseInsensitiveTypeAndNameComparator::getInstance());
        for (int i = 0; i < c.files.size(); ++i)
        {
            c.responseBox.addItem(c.files[i].getFileName(false).toJuceString(), firstFileId + i);
            if (selected == 0 && c.files[i] == file)
                selected = firstFileId + i;
        }
    }
    c.responseBox.setSelectedIdQuietly(selected);
    c.missingFileWarning.setTooltip("Error loading IR from path:\n" + path.toJuceString() +
                                    ".\nCheck if the file exists on your drive");
    c.missingFileWarning.setVisible(!exists && !path.isEmpty());
    // Remembers what the box was built from; refreshFromParameters compares against these two to
    // decide on a rebuild.
    c.boxPath = path;
    c.boxPathExisted = exists;
}

// Moves to the neighbouring file in the list. It does nothing in internal mode, with fewer than
// two files, or when the stored file is not in the list.
void CabViewComponent::stepImpulseResponse(int k, bool forward)
{
    Cabinet& c = getCabinet(k);
    if (!isExternal(k) || c.files.size() < 2)
        return;
    const Pyrane::File current(storedPath(k));
    int i = 0;
    while (i < c.files.size() && c.files[i] != current)
        ++i;
    if (i == c.files.size())
        return;
    const int n = c.files.size();
    // Wraps at both ends. With n = 3, forward from 2 gives 3 % 3 = 0 and back from 0 gives (0 + 3
    // - 1) % 3 = 2. Adding n keeps the left side from going negative, where % would give -1.
    const int next = forward ? (i + 1) % n : (i + n - 1) % n;
    if (storePath(k, Variant(c.files[next].getPath())))
        c.responseBox.setSelectedIdQuietly(firstFileId + next);
    else
        showInvalidFileAlert(k);
}

void CabViewComponent::chooseResponseFile(int k)
{
    const auto existing = [](const Pyrane::String& path)
    { return !path.isEmpty() && Pyrane::File(path).isRegularFile(); };
    // The dialog starts at this cabinet's file if it exists, else at the other cabinet's, else in
    // the documents folder.
    const Pyrane::String own = storedPath(k), other = storedPath(1 - k);
    const juce::File start = existing(own)     ? juce::File(own.toJuceString())
                             : existing(other) ? juce::File(other.toJuceString())
                                               : juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    chooseFile({"Select an Impulse Response file to load...", start, "*.wav"},
               [safe = juce::Component::SafePointer<CabViewComponent>(this), k](const juce::File& chosen)
               {
                   // The answer comes after this method has returned, and the view may have been
                   // closed in the meantime.
                   if (safe == nullptr)
                       return;
                   // Cancelling the dialog yields an empty File; the stored path then stays as it
                   // was.
                   if (chosen != juce::File())
                   {
                       if (safe->storePath(k, Variant(Pyrane::String(chosen.getFullPathName()))))
                           safe->getCabinet(k).responseBox.setText(chosen.getFileNameWithoutExtension(),
                                                                   juce::dontSendNotification);
                       else
                           safe->showInvalidFileAlert(k);
                   }
                   // Runs after a cancel as well: the load entry is still the box's selection at
                   // that point, and the rebuild puts the stored file back in its place.
                   safe->refreshImpulseResponseBox(k);
               });
}

void CabViewComponent::showInvalidFileAlert(int k)
{
    auto* window =
        AlertHelpers::createAlertWindow(juce::MessageBoxIconType::WarningIcon, "Error",
                                        "The selected audio file format is not valid for this plug-in.", *this);
    window->addButton("OK", 0);
    // The box may still show the rejected file, so closing the alert rebuilds it from the stored
    // path. The callback runs later, hence the safe pointer.
    AlertHelpers::enterModal(*window,
                             [safe = juce::Component::SafePointer<CabViewComponent>(this), k](int)
                             {
                                 if (safe != nullptr)
                                     safe->refreshImpulseResponseBox(k);
                             });
}
