/*
 * Turns a placement table into a working panel. The constructor makes one Row per table entry, in
 * table order, so a row number is also the entry's index in the canvas. build() creates the
 * component and decides whether it is bound; slowRefresh() then copies parameter values into bound
 * rows, and place() positions what each row holds. Subclasses find their rows by image or title
 * and drive the unbound ones themselves.
 */
#include "panels/SkinnedPanel.h"

#include "editor/style/PluginResourceLoader.h"
#include "framework/GenericParameter.h"

#include <algorithm>

using PanelLayouts::Kind;

namespace
{
juce::String text(std::string_view view)
{
    // A string_view need not end in a null character, so its length is passed along.
    return juce::String(view.data(), view.size());
}
} // namespace

// The canvas is kept by reference and rows point into its controls, so the table must outlive the
// panel. The binder is copied, so the caller's may go away.
SkinnedPanel::SkinnedPanel(Pyrane::juce_ext::AudioApplication& application, const juce::String& name,
                           const PanelLayouts::Canvas& layout, const Pyrane::ParameterBinder* localBinder)
    : AudioApplicationEditor(application, name), processor(application), canvas(layout),
      binder(localBinder != nullptr ? std::make_unique<Pyrane::ParameterBinder>(*localBinder) : nullptr),
      rows(canvas.controls.size())
{
    background.addLayer(PluginResourceLoader::getResource(text(canvas.archive), text(canvas.skin)));
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        rows[i].control = &canvas.controls[i];
        // Mapped once, here; refreshes, MIDI learning and getParameterIndex() use the stored host
        // index.
        rows[i].parameter = getGlobalIndex(canvas.controls[i].parameter);
        build(rows[i]);
    }
    // Value labels lie over every control, so a dragged knob's value shows over its neighbours.
    for (Row& row : rows)
    {
        // A label position of (0, 0) in the table means that the knob has no value label.
        const PanelLayouts::ValueLabel& design = row.control->label;
        if (row.knob == nullptr || (design.x == 0 && design.y == 0))
            continue;
        row.label = std::make_unique<KnobListeningValueLabel>(nullptr);
        row.knob->attachValueLabel(*row.label, std::make_shared<const Pyrane::ParameterTextToValueMapper>(
                                                   design.minimum, design.maximum, design.curve, design.decimals,
                                                   Pyrane::String(std::string(design.unit).c_str())));
        // Added hidden; the knob brings it up when its value is to be shown.
        addChildComponent(*row.label);
    }
    // Until the helper exists, place() returns without doing anything.
    createResizeHelper(canvas.width, canvas.height);
}

// In each Row the label is declared after the owned control, so it is destroyed before the knob it
// follows.
SkinnedPanel::~SkinnedPanel() = default;

// Fills the row's pointers. The row owns the component through its base type; knob and button are
// typed pointers to the same object, taken before the move empties the local unique_ptr.
void SkinnedPanel::build(Row& row)
{
    const PanelLayouts::Control& control = *row.control;
    const juce::Image image = control.image.empty()
                                  ? juce::Image()
                                  : PluginResourceLoader::getResource(text(control.archive), text(control.image));
    const MidiLearnTarget target{row.parameter, 0.0f, 1.0f, {}, false};
    switch (control.kind)
    {
    case Kind::knob:
    {
        auto knob = std::make_unique<FilmStripKnob>(image, control.frames, false, text(control.image), false);
        row.knob = knob.get();
        row.owned = std::move(knob);
        // A knob of no parameter is still shown, but stays unbound, so slowRefresh() passes over
        // it.
        if (row.parameter >= 0)
        {
            row.knob->setMidiLearnTarget(&processor, target, nullptr);
            attachSliderToParameter(*row.knob, row.parameter);
            row.bound = true;
        }
        else
            addAndMakeVisible(*row.knob);
        break;
    }
    case Kind::toggle:
    {
        auto button = std::make_unique<FilmStripToggleButton>(image, control.inverted, text(control.image), false);
        row.button = button.get();
        row.owned = std::move(button);
        row.button->showsPressedState = control.showsPressed;
        // An unbound switch keeps its parameter index, so the panel's code can still read that
        // parameter through getParameterIndex().
        if (row.parameter >= 0 && !control.unbound)
        {
            row.button->setMidiLearnTarget(&processor, target, nullptr);
            addParameterControl(*row.button, row.parameter);
            row.bound = true;
        }
        else
        {
            // Its state comes from the panel's refresh alone, never from being clicked.
            row.button->setClickingTogglesState(false);
            addAndMakeVisibleButton(*row.button);
        }
        break;
    }
    case Kind::image:
    {
        auto picture = std::make_unique<juce::ImageComponent>(text(control.image));
        picture->setImage(image, juce::RectanglePlacement::stretchToFit);
        picture->setSize(control.width, control.height);
        // Art over the skin: the controls under it keep their clicks.
        picture->setInterceptsMouseClicks(false, false);
        picture->setAccessible(false);
        // Added hidden: the picture appears only once something makes it visible.
        addChildComponent(*picture);
        row.owned = std::move(picture);
        break;
    }
    case Kind::iconToggle:
    case Kind::icon:
    case Kind::area:
    case Kind::text:
        // No component is made for these kinds. The row's component stays null, and place() skips
        // the row until setAreaComponent() supplies one.
        return;
    }
    row.component = row.owned.get();
    if (!control.title.empty())
        row.component->setTitle(text(control.title));
}

int SkinnedPanel::getGlobalIndex(int tableParameter) const
{
    // A negative index means no parameter and must not reach the binder. Without a binder the
    // table's indices are host indices already.
    if (tableParameter < 0 || binder == nullptr)
        return tableParameter;
    return binder->getGlobalIndex(tableParameter);
}

// Searches in table order, so of two rows with the same image the first wins. The result for no
// match is one past the last row and must not be passed to getControl() and its like, which do not
// check the index.
std::size_t SkinnedPanel::findRow(std::string_view imageOrTitle) const
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].control->image == imageOrTitle || rows[i].control->title == imageOrTitle)
            return i;
    return rows.size();
}

void SkinnedPanel::setAreaComponent(std::size_t row, juce::Component& component)
{
    const PanelLayouts::Control& control = *rows[row].control;
    // Only a pointer is kept: the caller owns the component and must keep it alive as long as the
    // panel may lay it out.
    rows[row].component = &component;
    component.setSize(control.width, control.height);
    if (!control.title.empty())
        component.setTitle(text(control.title));
    // Placed at once as well, in case the panel has already been laid out.
    place(rows[row]);
}

void SkinnedPanel::paint(juce::Graphics& g)
{
    background.draw(g);
}

void SkinnedPanel::afterVisibilityChanged()
{
    background.update(*this);
}

float SkinnedPanel::getParameterValue(int globalIndex) const
{
    const juce::AudioProcessorParameter* parameter = processor.getHostParameter(globalIndex);
    // An index without a parameter reads as 0, so a switch shows off and a knob its minimum.
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void SkinnedPanel::writeParameter(int globalIndex, float value)
{
    juce::AudioProcessorParameter* parameter = processor.getHostParameter(globalIndex);
    if (parameter == nullptr)
        return;
    // The begin and end calls let the host treat the write as one complete edit, for instance when
    // recording automation. The value is normalised, 0 to 1.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(value);
    parameter->endChangeGesture();
}

void SkinnedPanel::setSliderFromParameter(juce::Slider& knob, int globalIndex)
{
    // Maps the normalised value onto the knob's own range: 0.25 on a knob from 0 to 10 sets 2.5.
    const double value = std::clamp(getParameterValue(globalIndex), 0.0f, 1.0f);
    knob.setValue(knob.getMinimum() + (knob.getMaximum() - knob.getMinimum()) * value, juce::dontSendNotification);
}

void SkinnedPanel::slowRefresh()
{
    for (const Row& row : rows)
    {
        // Unbound rows are left alone, so a subclass sets them after calling this method.
        if (!row.bound)
            continue;
        if (row.knob != nullptr)
            setSliderFromParameter(*row.knob, row.parameter);
        else if (row.button != nullptr)
            row.button->setToggleState(getParameterValue(row.parameter) >= 0.5f, juce::dontSendNotification);
    }
}

void SkinnedPanel::place(const Row& row)
{
    auto* helper = getResizeHelper();
    if (helper == nullptr || row.component == nullptr)
        return;
    const PanelLayouts::Control& control = *row.control;
    // Film-strip controls are scaled by a transform, not by their size. setTransform() replaces
    // the earlier one, so repeated layouts do not compound the scale.
    if (row.knob != nullptr || row.button != nullptr)
        row.component->setTransform(juce::AffineTransform::scale(control.scale));
    helper->setScaledBounds(*row.component, control.x, control.y);
    // The label has its own design position and does not move with the knob's.
    if (row.label != nullptr)
        helper->setScaledPosition(*row.label, control.label.x, control.label.y);
}

void SkinnedPanel::layoutChildren()
{
    background.update(*this);
    for (const Row& row : rows)
        place(row);
}
