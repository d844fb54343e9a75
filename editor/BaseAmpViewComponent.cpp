/*
 * Builds and runs one chain's amplifier page: three model panels stacked at the same spot, of
 * which the chain's model parameter shows one. The constructor binds each panel to its chain's
 * parameters through the tables below, then lays everything out. After that the page polls:
 * slowRefresh reads the parameter, switches the panels and renames the button, so a model change
 * from any source shows up at the next tick.
 */
#include "editor/BaseAmpViewComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <algorithm>
#include <array>

using namespace HostParameter;

namespace
{
// Each head's parameters of chain A by the head's local index; chain B's are their twins.
constexpr std::array<Index, 9> amp1Locals{amp1AStatus,    amp1AGain,     amp1ABass,   amp1AMids, amp1ATreble,
                                          amp1AResonance, amp1APresence, amp1AVolume, amp1ATubes};
constexpr std::array<Index, 10> amp2Locals{amp2AStatus, amp2AGain,      amp2ABass,     amp2AMids,   amp2ATreble,
                                           amp2AFocus,  amp2AResonance, amp2APresence, amp2AVolume, amp2ATubes};
// The third head's local 5 is its volume and 6 its tone cut, the reverse of the parameters' order.
constexpr std::array<Index, 9> amp3Locals{amp3AStatus, amp3AMode,    amp3AGain,         amp3ABass,        amp3ATreble,
                                          amp3AVolume, amp3AToneCut, amp3ATremoloSpeed, amp3ATremoloDepth};

// A parameter's position in the table becomes its local index, so reordering a table rewires that
// panel's controls. For example, local 5 is the resonance in the first table but the focus in the
// second.
template <std::size_t n> Pyrane::ParameterBinder binderFor(const std::array<Index, n>& locals, int chain)
{
    Pyrane::ParameterBinder binder;
    for (std::size_t local = 0; local < n; ++local)
        binder.bind(forChain(locals[local], chain), static_cast<int>(local));
    return binder;
}

constexpr int viewWidth = DesignCanvas::width, viewHeight = DesignCanvas::height;
} // namespace

BaseAmpViewComponent::BaseAmpViewComponent(QZVCorvantaOTAudioProcessor& processor, int modelParameterIndex,
                                           const juce::String& name)
    : AudioApplicationEditor(processor, name), modelParameter(modelParameterIndex),
      modelSelector(processor, 1, modelParameterIndex)
{
    // The panels are added later and would otherwise cover the button and the selector. The
    // selector, added after the button, lies above it.
    modelButton.setAlwaysOnTop(true);
    modelButton.setSize(140, 28);
    modelButton.onClick = [this] { modelSelector.open(); };
    modelSelector.setAlwaysOnTop(true);
    modelSelector.addChangeListener(this);
    addAndMakeVisible(modelButton);
    addChildComponent(modelSelector);
    createResizeHelper(viewWidth, viewHeight);

    // Any index other than ampAModel selects chain B.
    const int chain = modelParameter == ampAModel ? 0 : 1;
    panels.push_back(std::make_unique<Amp1Component>(processor, binderFor(amp1Locals, chain), "Amp1"));
    panels.push_back(std::make_unique<Amp2Component>(processor, binderFor(amp2Locals, chain), "Amp2"));
    panels.push_back(std::make_unique<Amp3Component>(processor, binderFor(amp3Locals, chain), "Amp3"));
    // Panels start hidden; the first slowRefresh shows the right one.
    for (auto& panel : panels)
        addChildComponent(*panel);
    layoutChildren();
}

BaseAmpViewComponent::~BaseAmpViewComponent()
{
    // Done in the body, while the selector member still exists.
    modelSelector.removeChangeListener(this);
}

void BaseAmpViewComponent::slowRefresh()
{
    for (auto& panel : panels)
        panel->refreshTick(false);
    // The value's range is cut into equal thirds: 0.5 gives 1.5, so model 1. The min matters at
    // 1.0, which gives 3 and would otherwise match no panel.
    const float value = getApplication().getHostParameter(modelParameter)->getValue();
    const int model = std::min(static_cast<int>(value * 3.0f), 2);
    for (std::size_t i = 0; i < panels.size(); ++i)
        panels[i]->setVisible(static_cast<int>(i) == model);
    modelButton.setButtonText("Amp " + juce::String(model + 1));
    modelSelector.refreshTick(false);
}

void BaseAmpViewComponent::layoutChildren()
{
    // Without a resize helper there is nothing to scale by, so the constructor creates it before
    // its own call here.
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    helper->setScaledBounds(modelButton, viewWidth / 2, 165);
    helper->setScaledBounds(modelSelector, viewWidth / 2, viewHeight / 2 + 80);
    for (auto& panel : panels)
        helper->setScaledBounds(*panel, viewWidth / 2, viewHeight / 2);
}

void BaseAmpViewComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &modelSelector)
        layoutChildren();
}
