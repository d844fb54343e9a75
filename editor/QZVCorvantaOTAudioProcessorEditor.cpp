/*
 * Builds the plug-in's main window and keeps it in step with the processor. The toolbar, the two
 * footers and the six pages are members; user actions write to host parameters, program metadata
 * or session metadata, and slowRefresh reads these back into the controls. Because of this, most
 * handlers need not update what they changed. Preset choices pass through the preset menu, which
 * calls back to show the current name. Sizes and positions are given in design units and scaled by
 * the resize helper, so the constructor must create that helper before it sets the window's size.
 */
#include "editor/QZVCorvantaOTAudioProcessorEditor.h"

#include "core/JuceStringConversions.h"
#include "editor/AlertPresetDialogs.h"
#include "editor/DesignCanvas.h"
#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "framework/MidiBinding.h"
#include "framework/TapTempo.h"
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/HostParameter.h"
#include "processor/PluginProperties.h"
#include "processor/ProgramMetadataHooks.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <algorithm>
#include <cmath>

using Pyrane::String;
using Pyrane::Variant;
using Pyrane::juce_ext::MidiLearnRequest;

// The index of a key is the number of its view, so the order has to follow the view constants. The
// texts are stored in the session: changing one makes sessions that hold the old text open on the
// default page.
const std::array<const char*, QZVCorvantaOTAudioProcessorEditor::numViews> QZVCorvantaOTAudioProcessorEditor::viewKeys =
    {"Stomps", "AmpA", "CabA", "AmpB", "CabB", "FX", "Mixer"};

namespace
{

constexpr float iconScale = 0.75f;
constexpr float captionHeightRatio = 0.45f;
constexpr double defaultScale = 0.75;
constexpr double minimumScale = 0.5;
constexpr double maximumScale = 1.0;
// These limits apply to a tempo typed into the label; a tapped tempo does not pass through them
// here.
constexpr double minimumTempo = 2.0;
constexpr double maximumTempo = 960.0;
constexpr double fallbackTempo = 120.0;
constexpr int cornerSize = 16;

// Routing box ids follow the routing modes: "Mono" 1, "Mono/Stereo" 2, "Stereo" 3.
constexpr int monoId = 1;

// Decided when the binary is compiled, so it names the build that is running rather than the
// machine.
const char* architectureName()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#else
    return "unknown";
#endif
}

// The tap button's own counter, shared by every editor of the process.
Pyrane::TapTempo& tapTempo()
{
    // Built on first use and kept until the process ends, so closing and reopening the editor does
    // not reset the taps.
    static Pyrane::TapTempo taps = Pyrane::TapTempo::makeDefault();
    return taps;
}

// A stored number, or 0 for any other kind of value.
double numberOf(const Variant& value)
{
    return value.isInt() ? value.getInt() : value.getDouble();
}

// The scale the editor opens at: a stored number pinned to the scales it can show; a value of
// another kind (a damaged state) opens at the default rather than at nothing.
double openingScale(const Variant& stored)
{
    // NaN has to be caught here: std::clamp would let it through, and converting it to an int
    // window size is undefined.
    if (!stored.isNumber() || std::isnan(numberOf(stored)))
        return defaultScale;
    // A stored 1.7 opens at 1.0 and a stored 0.2 at 0.5.
    return std::clamp(numberOf(stored), minimumScale, maximumScale);
}

int routingIdOf(const Variant& value)
{
    // Modes count from 0 but box ids from 1, since a JUCE combo box uses id 0 for "nothing
    // selected". A value that is not a string is looked up as empty text.
    return ProgramMetadataHooks::routingModeOf(value.isString() ? value.asString() : String()) + monoId;
}

void setCaption(AutoResizableLabel& label, const juce::Font& font, juce::Justification justification)
{
    label.setFontHeightRatio(font, captionHeightRatio);
    // At 1.0 a caption that is too long is cut short instead of being squeezed.
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(justification);
}

// A tooltip is also the control's accessibility title.
template <class Control> void describe(Control& control, const juce::String& text)
{
    control.setTooltip(text);
    control.setTitle(text);
}

} // namespace

QZVCorvantaOTAudioProcessorEditor::Toolbar::Toolbar()
    : previousButton(PluginResourceLoader::getCommonResource("IconPrev.png"), iconScale, "Previous"),
      nextButton(PluginResourceLoader::getCommonResource("IconNext.png"), iconScale, "Next"),
      resizeButton(PluginResourceLoader::getCommonResource("IconResize.png"), iconScale, "Resize"),
      manualButton("Manual"),
      routingLockButton(PluginResourceLoader::getCommonResource("ButtonLock.png"), iconScale, "Routing Lock")
{
}

// Order matters in this constructor: the preset dialogs and menu come before the first
// rebuildPresetMenu, the controls' design sizes before the resize helper places them, and the
// helper before setSize, as layoutChildren does nothing without it.
QZVCorvantaOTAudioProcessorEditor::QZVCorvantaOTAudioProcessorEditor(QZVCorvantaOTAudioProcessor& processor)
    : AudioApplicationEditor(processor, "QZVCorvantaOTAudioProcessorEditor"), productProcessor(processor),
      isStandalone(processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone), footer(processor, "Footer"),
      mixerFooter(processor, "Footer"), ampAViewComponent(processor, "Amp A View"),
      ampBViewComponent(processor, "Amp B View"), pedalsViewComponent(processor, "Pedals View"),
      cabAViewComponent(processor, 0, "CabinetView"), cabBViewComponent(processor, 1, "CabinetView"),
      effectsViewComponent(processor, "Effects View"),
      background(PluginResourceLoader::getCommonResource("Background.png")),
      manualLauncher([](const juce::File& file) { return file.startAsProcess(); })
{
    auto& t = toolbar;

    // The pages are added after the footers and would otherwise be stacked in front of them.
    footer.setAlwaysOnTop(true);
    mixerFooter.setAlwaysOnTop(true);
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &footer, &mixerFooter, &ampAViewComponent, &ampBViewComponent, &pedalsViewComponent, &cabAViewComponent,
             &cabBViewComponent, &effectsViewComponent, &t.resizeButton})
        addAndMakeVisible(child);

    // The item texts are also the values stored as the program's "Routing" and compared with it
    // when the box opens, so their wording cannot change on its own.
    t.routingBox.addItem("Mono", monoId);
    t.routingBox.addItem("Mono/Stereo", monoId + 1);
    t.routingBox.addItem("Stereo", monoId + 2);
    t.routingBox.onClick = [this] { routingBoxOpening(); };
    // Also creates the preset menu, which the box's callback and rebuildPresetMenu use without a
    // null check.
    setPresetDialogs(std::make_unique<AlertPresetDialogs>(*this));
    // The full menu is built each time the box is clicked; until then the box holds only a text.
    t.presetBox.onClick = [this] { rebuildPresetMenu(false); };
    // Choosing the current program again must be reported as well, because that reloads its stored
    // values.
    t.presetBox.reportsChoiceOfSelectedItem = true;

    addAndMakeVisibleComboBox(t.presetBox);
    addAndMakeVisibleButton(t.nextButton);
    addAndMakeVisibleButton(t.previousButton);
    addAndMakeVisibleButton(t.manualButton);
    addAndMakeVisibleButton(t.routingLockButton);
    addAndMakeVisibleComboBox(t.routingBox);
    for (juce::Component* label :
         std::initializer_list<juce::Component*>{&t.presetsCaption, &t.routingCaption, &t.versionLabel})
        addAndMakeVisible(label);
    // Added hidden; they are made visible further down when the plug-in runs standalone.
    for (juce::Component* standaloneOnly :
         std::initializer_list<juce::Component*>{&t.tempoCaption, &t.tempoLabel, &t.tapButton})
        addChildComponent(standaloneOnly);
    tooltipWindow.setOpaque(false);
    addAndMakeVisible(tooltipWindow);
    addAndMakeVisible(cornerResizer);

    // The tempo value looks like a combo box and is typed into after a double click.
    t.tempoLabel.setEditable(false, true, true);
    t.tempoLabel.setColour(juce::Label::outlineColourId, findColour(juce::ComboBox::outlineColourId));
    t.tempoLabel.setColour(juce::Label::backgroundColourId, findColour(juce::ComboBox::backgroundColourId));
    t.tempoLabel.setJustificationType(juce::Justification::centred);
    t.tempoLabel.setFontHeightRatio(t.tempoLabel.getFont(), captionHeightRatio);
    t.tempoLabel.setMinimumHorizontalScale(1.0f);
    t.tapButton.setButtonText("TAP");
    t.manualButton.setButtonText("?");
    const juce::Font captionFont(GuiStyle::interRegularTypeface());
    const juce::Font caption = captionFont.withHeight(12.0f).withStyle(juce::Font::plain);
    t.versionLabel.setText(juce::String("v") + PluginProperties::getInstance()->getVersionString(false).toJuceString() +
                               " " + architectureName(),
                           juce::dontSendNotification);
    setCaption(t.presetsCaption, caption, juce::Justification::centred);
    setCaption(t.tempoCaption, caption, juce::Justification::centred);
    setCaption(t.routingCaption, caption, juce::Justification::centred);
    setCaption(t.versionLabel, caption, juce::Justification::centredRight);

    const String& storedView = processor.getSessionMetadata("ActiveView").asString();
    // The page used when the session holds no key or one that is not in viewKeys.
    int view = ampAView;
    for (int i = 0; i < numViews; ++i)
        if (storedView.equals(viewKeys[static_cast<std::size_t>(i)]))
        {
            view = i;
            break;
        }
    // Also writes the key back, so after this the session names a page that exists.
    showView(view);

    t.resizeButton.onClick = [this] { cycleScale(); };
    t.tempoLabel.onTextChange = [this] { tempoTextChanged(); };
    t.tapButton.onClick = [this] { tapClicked(); };
    addAndMakeVisibleButton(mixerModeButton);
    mixerModeButton.onClick = [this] { toggleMixerMode(); };

    // The features learn globally only; the preset box's request names the program it stands for.
    userSelectedCallback = [this](MidiLearnRequest& request)
    {
        const Pyrane::ProgramBank* bank = productProcessor.getProgramBankAggregator().getCurrentBank();
        const Pyrane::Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
        // The data has both properties even without a bank or a program; the names are then empty.
        Variant data(Variant::TypeObject);
        data.setProperty("Bank", Variant(bank != nullptr ? bank->getName() : String("")));
        data.setProperty("Preset", Variant(program != nullptr ? program->getName() : String("")));
        request.data = data;
    };
    for (MidiConfigurableControl* feature :
         std::initializer_list<MidiConfigurableControl*>{&t.tapButton, &t.nextButton, &t.previousButton, &t.presetBox})
        feature->setMenuRules(&MidiLearnMenuRules::forSpecialFeatures());
    // The callback is handed over by address, so it has to be a member of the editor rather than a
    // local of this constructor.
    const auto learn = [this](MidiConfigurableControl& control, int target,
                              MidiConfigurableControl::RequestCallback* callback) {
        control.setMidiLearnTarget(&productProcessor, MidiLearnTarget{target, 0.0f, 1.0f, Variant(), false}, callback);
    };
    learn(t.tapButton, Pyrane::MidiBinding::TapTempo, nullptr);
    learn(t.nextButton, Pyrane::MidiBinding::PresetNext, nullptr);
    learn(t.previousButton, Pyrane::MidiBinding::PresetPrevious, nullptr);
    learn(t.presetBox, Pyrane::MidiBinding::PresetUserSelected, &userSelectedCallback);
    // The one target here that is a host parameter; it is also left out of the special menu rules
    // set above.
    learn(mixerModeButton, HostParameter::mixerMode, nullptr);

    // Puts the current program's name in the box before the first refresh.
    rebuildPresetMenu(true);

    describe(t.resizeButton, "Resize Graphic User Interface");
    describe(t.previousButton, "Previous Preset");
    describe(t.nextButton, "Next Preset");
    describe(t.routingLockButton, "Lock Audio Routing on Preset change");
    describe(t.manualButton, "User Manual");
    t.tapButton.setTitle("Tap Global Tempo");
    t.tempoLabel.setTitle("Global Tempo BPM (double click to edit)");
    mixerModeButton.setTitle("Toggle Mixer Mode");
    t.presetBox.setTitle("Presets");
    t.routingBox.setTitle("Audio Routing");
    // The controls next to the captions carry titles of their own, so a screen reader would
    // otherwise announce each of them twice.
    for (juce::Component* caption :
         std::initializer_list<juce::Component*>{&t.presetsCaption, &t.routingCaption, &t.tempoCaption})
        caption->setAccessible(false);

    if (isStandalone)
        for (juce::Component* standaloneOnly :
             std::initializer_list<juce::Component*>{&t.tempoCaption, &t.tempoLabel, &t.tapButton})
            standaloneOnly->setVisible(true);

    // Every control has its design size before the helper first places it.
    for (const Placement& p : toolbarPlacements())
        p.component->setSize(p.width, p.height);
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
    // Half to full design size, the same range as minimumScale to maximumScale; the two have to
    // change together.
    constrainer.setSizeLimits(DesignCanvas::width / 2, DesignCanvas::height / 2, DesignCanvas::width,
                              DesignCanvas::height);
    constrainer.setFixedAspectRatio(static_cast<double>(DesignCanvas::width) / DesignCanvas::height);
    // Hosts may resize the editor within the constrainer; the corner is the editor's own.
    setResizable(true, false);
    setConstrainer(&constrainer);

    const double scale = openingScale(processor.getSessionMetadata("GUIScalingFactor"));
    // The casts cut off fractions, so the scale read back from the width can be slightly below the
    // one asked for.
    setSize(static_cast<int>(DesignCanvas::width * scale), static_cast<int>(DesignCanvas::height * scale));

    startTimerHz(refreshRateHz);
}

QZVCorvantaOTAudioProcessorEditor::~QZVCorvantaOTAudioProcessorEditor()
{
    // Stopped first so that no further tick reaches an editor that is being taken apart.
    stopTimer();
    // The tuner's status belongs to the processor and would stay on after the window has gone.
    productProcessor.guitarTuner().setParameterValue(Pyrane::GuitarTuner::status, 0.0f);
}

// Each entry is a control, its width and height, and the position of its centre. The preset box
// reaches 174 to either side of its centre, and the previous button, centred 198 to the left and
// 36 wide, ends at 180, which leaves a gap of 6. The tempo label and the tap button span -36 to 76
// around the fourth sixth, so their caption is centred at +20.
std::array<QZVCorvantaOTAudioProcessorEditor::Placement, 14> QZVCorvantaOTAudioProcessorEditor::toolbarPlacements()
{
    constexpr int w = DesignCanvas::width;
    constexpr int sixth = w / 6;
    constexpr int presets = sixth + 24;
    auto& t = toolbar;
    // The return type fixes the number of entries at 14. It has to grow with the list; a size
    // larger than the list would leave a null component that the placing loops dereference.
    return {{{&t.resizeButton, 36, 36, 36, 54},
             {&mixerModeButton, 140, 28, w / 2, 125},
             {&t.presetsCaption, 348, 36, presets, 20},
             {&t.presetBox, 348, 36, presets, 54},
             {&t.previousButton, 36, 36, presets - 198, 54},
             {&t.nextButton, 36, 36, presets + 198, 54},
             {&t.tempoCaption, 348, 36, 4 * sixth + 20, 20},
             {&t.tempoLabel, 64, 36, 4 * sixth - 4, 54},
             {&t.tapButton, 44, 36, 4 * sixth + 54, 54},
             {&t.routingCaption, 220, 36, 5 * sixth - 24, 20},
             {&t.routingBox, 220, 36, 5 * sixth - 24, 54},
             {&t.routingLockButton, 36, 36, w - 160, 54},
             {&t.manualButton, 36, 36, w - 36, 54},
             {&t.versionLabel, 164, 36, w - 94, 20}}};
}

Pyrane::juce_ext::AudioApplicationEditor* QZVCorvantaOTAudioProcessorEditor::getViewComponent(int view)
{
    switch (view)
    {
    case stompsView:
        return &pedalsViewComponent;
    case ampAView:
        return &ampAViewComponent;
    case cabAView:
        return &cabAViewComponent;
    case ampBView:
        return &ampBViewComponent;
    case cabBView:
        return &cabBViewComponent;
    case effectsView:
        return &effectsViewComponent;
    // mixerView has no page of its own, so it ends up here and callers have to expect null.
    default:
        return nullptr;
    }
}

void QZVCorvantaOTAudioProcessorEditor::showView(int view)
{
    currentView = view;
    // Stops before mixerView, so getViewComponent does not return null in this loop.
    for (int i = 0; i < mixerView; ++i)
        getViewComponent(i)->setVisible(i == view);
    // A number outside the keys hides all the pages and leaves the stored key as it was.
    if (view >= 0 && view < numViews)
        productProcessor.setSessionMetadata("ActiveView", Variant(viewKeys[static_cast<std::size_t>(view)]));
}

void QZVCorvantaOTAudioProcessorEditor::toggleTunerPopup()
{
    // Only the footer that shows: a modal popup left in the hidden one would block the editor.
    if (isMixerModeOn())
        mixerFooter.toggleTunerPopup();
    else
        footer.toggleTunerPopup();
}

bool QZVCorvantaOTAudioProcessorEditor::isMixerModeOn() const
{
    const juce::AudioProcessorParameter* mode = productProcessor.getHostParameter(HostParameter::mixerMode);
    // Without the parameter, mixer mode counts as off.
    return mode != nullptr && mode->getValue() >= 0.5f;
}

void QZVCorvantaOTAudioProcessorEditor::setMixerMode(bool on)
{
    if (juce::AudioProcessorParameter* mode = productProcessor.getHostParameter(HostParameter::mixerMode))
    {
        // The gesture brackets the change so that a host recording automation sees it as one
        // complete user action.
        mode->beginChangeGesture();
        mode->setValueNotifyingHost(on ? 1.0f : 0.0f);
        mode->endChangeGesture();
    }
}

// Chain B's pages give way to the matching page of chain A; the other pages stay as they are.
void QZVCorvantaOTAudioProcessorEditor::leaveChainBViews()
{
    if (currentView == ampBView)
        showView(ampAView);
    else if (currentView == cabBView)
        showView(cabAView);
}

void QZVCorvantaOTAudioProcessorEditor::toggleMixerMode()
{
    // The button does not toggle itself: its state follows the parameter on each refresh.
    if (mixerModeButton.getToggleState())
    {
        setMixerMode(false);
        // Done at once here; when the parameter is switched off elsewhere, slowRefresh does the
        // same.
        leaveChainBViews();
        mixerModeButton.setButtonText("Normal Mode");
    }
    else
    {
        setMixerMode(true);
        mixerModeButton.setButtonText("Mixer Mode");
    }
}

void QZVCorvantaOTAudioProcessorEditor::rebuildPresetMenu(bool textOnly)
{
    // A choice the box has still to report would be overwritten before it is seen.
    if (!toolbar.presetBox.isUserChangePending())
        presetMenu->rebuild(toolbar.presetBox, textOnly);
}

void QZVCorvantaOTAudioProcessorEditor::setPresetDialogs(std::unique_ptr<PresetDialogs> dialogs)
{
    // The old menu holds a reference to the old dialogs, so it has to go before they are replaced.
    presetMenu.reset();
    presetDialogs = std::move(dialogs);
    // The menu reports back with the text-only rebuild: after a choice the box shows a name and
    // lists nothing.
    presetMenu = std::make_unique<PresetMenu>(productProcessor, *presetDialogs, [this] { rebuildPresetMenu(true); });
}

void QZVCorvantaOTAudioProcessorEditor::repaintCabinetViews(PresetSwitcher::CabinetRepaint repaint)
{
    if (repaint.chainA)
        cabAViewComponent.repaint();
    if (repaint.chainB)
        cabBViewComponent.repaint();
}

void QZVCorvantaOTAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    // Only four buttons are handled here; the resize, tap and mixer mode buttons act through their
    // own onClick.
    if (button == &toolbar.previousButton || button == &toolbar.nextButton)
        repaintCabinetViews(presetMenu->step(button == &toolbar.nextButton ? 1 : -1));
    else if (button == &toolbar.manualButton)
        openUserManual();
    else if (button == &toolbar.routingLockButton)
        routingLockClicked();
}

void QZVCorvantaOTAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box)
{
    // Takes the choice that was pending in the box, the one rebuildPresetMenu has been careful not
    // to overwrite.
    if (box == &toolbar.presetBox)
        repaintCabinetViews(presetMenu->choose(toolbar.presetBox.takeUserChoice()));
    else if (box == &toolbar.routingBox)
        productProcessor.setProgramMetadata("Routing", Variant(String::fromJuceString(box->getText())));
}

void QZVCorvantaOTAudioProcessorEditor::routingBoxOpening()
{
    auto& box = toolbar.routingBox;
    // Both stereo modes need two output channels; "Mono" can be chosen with any layout.
    const bool stereoOutput = productProcessor.getTotalNumOutputChannels() >= 2;
    box.setItemEnabled(monoId + 1, stereoOutput);
    box.setItemEnabled(monoId + 2, stereoOutput);
    if (productProcessor.getTotalNumOutputChannels() == 1)
    {
        // Changes only what the box shows. The program keeps its stored routing for use with a
        // stereo output.
        box.setSelectedIdQuietly(monoId);
        return;
    }
    const juce::String routing = productProcessor.getProgramMetadata("Routing").getString().toJuceString();
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == routing)
        {
            // The item has the same text as the stored routing, so a notification that follows
            // writes back the value already there. A stored text that matches no item leaves the
            // selection alone.
            box.setSelectedItemIndex(i, juce::sendNotificationAsync);
            break;
        }
}

void QZVCorvantaOTAudioProcessorEditor::routingLockClicked()
{
    // The click has already flipped the button.
    if (toolbar.routingLockButton.getToggleState())
    {
        // The presence of this entry is the lock: slowRefresh treats any value other than void as
        // locked, disables the routing box and shows the value.
        productProcessor.setSessionMetadata("RoutingLocked", productProcessor.getProgramMetadata("Routing"));
        return;
    }
    // Copied, because the next line clears the entry it comes from.
    const Variant locked = productProcessor.getSessionMetadata("RoutingLocked");
    productProcessor.setSessionMetadata("RoutingLocked", Variant());
    // The program takes over the routing that was locked, so unlocking does not make the displayed
    // routing jump.
    productProcessor.setProgramMetadata("Routing", locked);
}

void QZVCorvantaOTAudioProcessorEditor::tempoTextChanged()
{
    const juce::String text = toolbar.tempoLabel.getText();
    const std::string bytes = text.toStdString();
    // The typed tempo is pinned to the limits: "1.5" is stored as 2 and "1000" as 960.
    if (String::isValidDoubleWithLength(bytes.data(), static_cast<int32_t>(bytes.size())))
        productProcessor.setProgramMetadata(
            "Preset BPM", Variant(std::clamp(String::parseDouble(bytes.c_str()), minimumTempo, maximumTempo)));
    else
    {
        // Text that is not a number sets 120 rather than bringing back the previous tempo.
        productProcessor.setProgramMetadata("Preset BPM", Variant(fallbackTempo));
        toolbar.tempoLabel.setText(juce::String(fallbackTempo, 1), juce::dontSendNotification);
    }
    // The next refresh shows the tempo in force, whatever was typed.
    lastShownTempo = std::nan("");
}

void QZVCorvantaOTAudioProcessorEditor::tapClicked()
{
    Pyrane::TapTempo& taps = tapTempo();
    // A tap that does not yet yield a tempo returns false and leaves the stored one unchanged.
    if (taps.tap())
        productProcessor.setProgramMetadata("Preset BPM", Variant(taps.getBpm()));
}

void QZVCorvantaOTAudioProcessorEditor::openUserManual()
{
    const juce::File manual(PluginProperties::getUserManualFile().getPath().toJuceString());
    // The launcher is only tried on a file that exists; a missing file and a failed launch lead to
    // the same message.
    if (!manual.existsAsFile() || !manualLauncher(manual))
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error",
                                               "Manual not found, please reinstall the plug-in", "OK", this);
}

double QZVCorvantaOTAudioProcessorEditor::currentScale() const
{
    // The width alone is enough because the constrainer fixes the aspect ratio.
    return static_cast<double>(getWidth()) / DesignCanvas::width;
}

void QZVCorvantaOTAudioProcessorEditor::cycleScale()
{
    const double f = currentScale();
    // Steps from 0.5 to 0.75 to 1.0 and back to 0.5. The thresholds lie just below the steps
    // because whole pixels can make 0.75 read back as 0.7495, which must still move on to 1.0.
    // From a size in between, such as 0.6, it goes to the next step up, 0.75.
    const double next = f < 0.74 ? 0.75 : f < 0.99 ? 1.0 : 0.5;
    setSize(static_cast<int>(DesignCanvas::width * next), static_cast<int>(DesignCanvas::height * next));
}

// Reads the state from the processor each time instead of being told of changes, so it does not
// matter whether the editor, the host or a loaded session made them. Controls are set without
// notification, or the refresh would act like a click or a choice by the user.
void QZVCorvantaOTAudioProcessorEditor::slowRefresh()
{
    auto& t = toolbar;
    const Pyrane::ProgramBank* bank = productProcessor.getProgramBankAggregator().getCurrentBank();
    const Pyrane::Program* program = bank != nullptr ? bank->getCurrentProgram() : nullptr;
    // The whole menu stays in the box only while it shows: arrow keys on the box would step
    // through it onto its commands.
    if ((program != nullptr && t.presetBox.getText() != program->getName().toJuceString()) ||
        (!t.presetBox.isPopupActive() && t.presetBox.getNumItems() > 0))
        rebuildPresetMenu(true);

    // Void means unlocked; otherwise the locked value is shown in place of the program's own.
    const Variant& lockedRouting = productProcessor.getSessionMetadata("RoutingLocked");
    const bool locked = !lockedRouting.isVoid();
    t.routingBox.setEnabled(!locked);
    if (!t.routingBox.isUserChangePending())
        t.routingBox.setSelectedIdQuietly(
            routingIdOf(locked ? lockedRouting : productProcessor.getProgramMetadata("Routing")));
    // With fewer than two outputs the box reads "Mono" even if "Stereo" is stored or locked; the
    // stored value is not touched.
    if (productProcessor.getTotalNumOutputChannels() < 2 && t.routingBox.getSelectedId() != monoId)
        t.routingBox.setSelectedIdQuietly(monoId);

    // The same condition under which a step does anything.
    const bool severalPrograms = bank != nullptr && bank->getNumPrograms() > 1;
    t.previousButton.setEnabled(severalPrograms);
    t.nextButton.setEnabled(severalPrograms);
    t.routingLockButton.setToggleState(locked, juce::dontSendNotification);

    for (Pyrane::juce_ext::AudioApplicationEditor* view :
         std::initializer_list<Pyrane::juce_ext::AudioApplicationEditor*>{&pedalsViewComponent, &ampAViewComponent,
                                                                          &ampBViewComponent, &cabAViewComponent,
                                                                          &cabBViewComponent, &effectsViewComponent})
        view->refreshTick(false);

    mixerModeButton.setVisible(!ampAViewComponent.isModelSelectorOpen() && !ampBViewComponent.isModelSelectorOpen());

    const bool mixer = isMixerModeOn();
    // Covers the parameter being switched off without the button, for example by automation, while
    // a page of chain B is open.
    if (!mixer)
        leaveChainBViews();
    // A notification would run the button's onClick, which switches the parameter.
    mixerModeButton.setToggleState(mixer, juce::dontSendNotification);
    mixerModeButton.setButtonText(mixer ? "Mixer Mode" : "Normal Mode");
    // Exactly one of the two footers is visible, and only that one gets the tick below.
    mixerFooter.setVisible(mixer);
    footer.setVisible(!mixer);
    (mixer ? static_cast<Pyrane::juce_ext::AudioApplicationEditor&>(mixerFooter) : footer).refreshTick(false);

    // Whatever resized the editor (the resize button, the corner, the host), the scale follows.
    // The processor keeps the scale within what the editor opens at, so that is what to compare.
    const double scale = currentScale();
    // Without the clamp, a scale of 0.4997 would never equal the 0.5 that is kept for it and would
    // be written again on every refresh.
    if (numberOf(productProcessor.getSessionMetadata("GUIScalingFactor")) !=
        std::clamp(scale, minimumScale, maximumScale))
        productProcessor.setSessionMetadata("GUIScalingFactor", Variant(scale));

    if (isStandalone)
    {
        const double tempo = productProcessor.getStandaloneTempo();
        // NaN differs from every number, itself included, so the value left by tempoTextChanged
        // makes this true on the next refresh.
        if (tempo != lastShownTempo)
        {
            t.tempoLabel.setText(juce::String(tempo, 1), juce::dontSendNotification);
            lastShownTempo = tempo;
        }
    }
}

void QZVCorvantaOTAudioProcessorEditor::layoutChildren()
{
    Pyrane::juce_ext::ComponentResizeHelper* helper = getResizeHelper();
    // Resizes that arrive before the constructor has created the helper are ignored; its own
    // setSize brings the first real layout.
    if (helper == nullptr)
        return;
    for (juce::Component* page : std::initializer_list<juce::Component*>{
             &footer, &mixerFooter, &ampAViewComponent, &ampBViewComponent, &pedalsViewComponent, &cabAViewComponent,
             &cabBViewComponent, &effectsViewComponent})
        helper->setScaledSize(*page, 0, 0);
    // Only positions are passed on; the sizes were set once in the constructor.
    for (const Placement& p : toolbarPlacements())
        helper->setScaledBounds(*p.component, p.x, p.y);
    // The corner keeps its 16 pixels at every scale, so it stays easy to grab in a small window.
    cornerResizer.setBounds(getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);
    // Stretched once per size rather than on every paint, which then only copies pixels.
    if (background.isValid() && !getLocalBounds().isEmpty())
        scaledBackground = background.rescaled(getWidth(), getHeight(), juce::Graphics::highResamplingQuality);
}

// Depends on layoutChildren having made the scaled image; until then the plain colour is painted.
void QZVCorvantaOTAudioProcessorEditor::paint(juce::Graphics& g)
{
    // Without the skin archives the editor still has its colour behind the controls.
    if (!scaledBackground.isValid())
    {
        g.fillAll(GuiStyle::backgroundColour());
        return;
    }
    g.drawImageAt(scaledBackground, 0, 0);
}
