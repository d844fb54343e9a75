/*
 * Lists MIDI bindings as sortable table rows and writes the user's edits back to the
 * MidiLearnHandler. The rows are a snapshot: refresh collects them from the handler, sorts them
 * and has the table make its cells again. Each button or slider keeps its own copy of the target
 * and message, which together name the binding it acts on, so it does not depend on the row it was
 * made from. The base class handles sorting, scaling, removal and range changes, while the two
 * derived tables choose the rows, the cells and how a binding is learned again.
 */
#include "panels/MidiSettingsTableListBox.h"

#include "core/JuceStringConversions.h"
#include "editor/style/GuiStyle.h"

#include <algorithm>
#include <cstring>

using Pyrane::MidiBinding;
using Pyrane::MidiLearnEvent;
using Commons = MidiSettingsTableCommons;

namespace
{
// Sizes at the design width; resized multiplies them by the current scale.
constexpr int designHeaderHeight = 24, designRowHeight = 22;
constexpr float cellFontHeight = 15.0f;
// The features the global table always lists; a user-selected preset only when it is bound.
constexpr int alwaysListedFeatures[] = {MidiBinding::PresetNext, MidiBinding::PresetPrevious,
                                        MidiBinding::TunerShowHide, MidiBinding::TapTempo};

// Compares UTF-8 bytes, so upper case sorts before lower case ("Z" before "a") and digits compare
// as text. The result is reduced to -1, 0 or 1.
int compareText(const juce::String& a, const juce::String& b)
{
    const int order = std::strcmp(a.toRawUTF8(), b.toRawUTF8());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

juce::String textOf(const Pyrane::String& text)
{
    return text.toJuceString();
}
} // namespace

// ---- rows and cell controls ----

juce::String Commons::DataEntry::getMessageText() const
{
    // This text is both the button's caption and the sort key of the message column. A control
    // change with number 7 reads "CC # 7".
    if (!isBound())
        return "None";
    const char* prefix = kind == MidiBinding::CC     ? "CC"
                         : kind == MidiBinding::PC   ? "PC"
                         : kind == 2                 ? "EXP"
                         : kind == MidiBinding::None ? ""
                                                     : "N.A.";
    return juce::String(prefix) + " # " + juce::String(number);
}

// Rebuilds the event that, with the target, tells the handler which binding is meant.
MidiLearnEvent Commons::DataEntry::getMessage() const
{
    MidiLearnEvent message;
    message.kind = kind;
    message.number = number;
    return message;
}

// The fields are copied rather than referenced because rebuildRows clears the row vector while
// buttons made from it may still exist.
Commons::MidiBindingActionButton::MidiBindingActionButton(const DataEntry& entry, int rowNumber, Action what)
    : juce::TextButton(what == remove ? juce::String("Remove") : entry.getMessageText()), row(rowNumber),
      target(entry.target), message(entry.getMessage()), action(what), data(entry.data), tap(entry.tap)
{
    // This button stays enabled on an unbound row, so a feature without a binding can be learned
    // from the table.
    if (action == bindAnother)
        setTooltip(relearnTooltip);
    else if (!entry.isBound())
    {
        // Nothing to remove.
        setEnabled(false);
        setAlpha(0.5f);
    }
}

Commons::MidiValueSlider::MidiValueSlider(const DataEntry& entry, int rowNumber, bool isMinimum, float scale)
    : juce::Slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), row(rowNumber), target(entry.target),
      message(entry.getMessage()), minimum(isMinimum)
{
    // The slider snaps to steps of 0.01, so a stored 0.337 is shown as 0.34; the binding itself
    // keeps 0.337 until the user changes the slider. The minimum and maximum sliders do not limit
    // each other, so an inverted range can be set.
    setRange(0.0, 1.0, 0.01);
    setTextBoxStyle(juce::Slider::TextBoxRight, false, juce::roundToInt(40.0f * scale),
                    juce::roundToInt(16.0f * scale));
    setSize(juce::roundToInt(160.0f * scale), juce::roundToInt(16.0f * scale));
    // Showing the stored value must not count as an edit, hence no notification.
    setValue(minimum ? entry.min : entry.max, juce::dontSendNotification);
    setTitle(minimum ? "Min" : "Max");
}

int Commons::compareNames(const DataEntry& a, const DataEntry& b)
{
    return compareText(a.name, b.name);
}

// Text order puts "CC # 10" before "CC # 7", because "1" sorts before "7", and an unbound "None"
// between the CC and PC rows.
int Commons::compareMessages(const DataEntry& a, const DataEntry& b)
{
    return compareText(a.getMessageText(), b.getMessageText());
}

// ---- the table ----

BaseMidiSettingsTableListBox::BaseMidiSettingsTableListBox(Pyrane::juce_ext::AudioApplication& owner, bool isGlobal,
                                                           int designWidthOfTable, int designHeight,
                                                           const juce::String& name,
                                                           std::span<const Column> tableColumns)
    : juce::TableListBox(name, nullptr), application(owner), global(isGlobal), designWidth(designWidthOfTable),
      columns(tableColumns.begin(), tableColumns.end())
{
    // The base constructor was given a null model because the rows did not exist yet. From here
    // the table may ask this object for its row count, which is still 0.
    setModel(this);
    setHeaderHeight(designHeaderHeight);
    setRowHeight(designRowHeight);
    auto& header = getHeader();
    header.setColour(juce::TableHeaderComponent::backgroundColourId, GuiStyle::backgroundColour().withBrightness(0.2f));
    header.setColour(juce::TableHeaderComponent::textColourId, GuiStyle::textWhiteColour());
    header.setColour(juce::TableHeaderComponent::highlightColourId, GuiStyle::outlineGreyColour());
    setColour(juce::ListBox::backgroundColourId, GuiStyle::backgroundColour());
    // The -1 means no maximum width. The resizable and draggable flags are left out, so the user
    // can neither resize nor reorder columns, and resized alone decides the widths.
    for (const Column& column : columns)
        header.addColumn(column.title, column.id, column.width, column.minimum, -1,
                         juce::TableHeaderComponent::visible |
                             (column.sortable ? juce::TableHeaderComponent::sortable : 0));
    setSize(designWidthOfTable, designHeight);
}

BaseMidiSettingsTableListBox::~BaseMidiSettingsTableListBox()
{
    // The cells' controls listen to this table; they go first.
    setModel(nullptr);
}

// Replaces the rows but not the cells on screen; refresh does both. Without a handler the old rows
// stay.
void BaseMidiSettingsTableListBox::rebuildRows()
{
    const Pyrane::MidiLearnHandler* handler = application.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    rows.clear();
    collectRows(*handler, rows);
    const Commons::Comparator order = comparator;
    const bool ascending = forwards;
    // Descending order swaps the arguments instead of negating the result, because a negated test
    // would be true for equal rows and break the ordering std::stable_sort requires. Equal rows
    // thus keep the order in which they were collected, in both directions.
    std::stable_sort(rows.begin(), rows.end(),
                     [order, ascending](const DataEntry& a, const DataEntry& b)
                     { return ascending ? order(a, b) < 0 : order(b, a) < 0; });
}

void BaseMidiSettingsTableListBox::refresh()
{
    // The rows must be rebuilt first, since updateContent reads their count and makes cells from
    // them.
    rebuildRows();
    updateContent();
    repaint();
}

int BaseMidiSettingsTableListBox::getNumRows()
{
    return static_cast<int>(rows.size());
}

void BaseMidiSettingsTableListBox::paintRowBackground(juce::Graphics& g, int rowNumber, int, int, bool)
{
    g.fillAll(GuiStyle::backgroundColour().withBrightness(rowNumber % 2 == 1 ? 0.3f : 0.25f));
}

juce::Component* BaseMidiSettingsTableListBox::refreshComponentForCell(int rowNumber, int columnId, bool,
                                                                       juce::Component* existing)
{
    // Cells are made afresh, so each carries its row as it is now.
    delete existing;
    // Checked after the delete, so the old cell is released even when its row no longer exists.
    if (rowNumber < 0 || rowNumber >= getNumRows())
        return nullptr;
    return createCell(rows[static_cast<std::size_t>(rowNumber)], rowNumber, columnId);
}

void BaseMidiSettingsTableListBox::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    // Only the name and message columns have a comparator; another id keeps the current one and
    // changes just the direction.
    if (newSortColumnId == 1)
        comparator = &Commons::compareNames;
    else if (newSortColumnId == 2)
        comparator = &Commons::compareMessages;
    forwards = isForwards;
    // Sorting goes through refresh, so a click on the header also picks up bindings changed since
    // the rows were built.
    refresh();
}

// Gives a column its share of the width less 8 pixels. In a parameter table 808 wide, 800 are
// shared out: 240 for the name, 160 each for message, minimum and maximum, and 80 for the action.
// An unknown id gets 0.
int BaseMidiSettingsTableListBox::getColumnAutoSizeWidth(int columnId)
{
    for (const Column& column : columns)
        if (column.id == columnId)
            return static_cast<int>(column.share * static_cast<float>(getWidth() - 8));
    return 0;
}

// Runs when a tab switch shows the table, so changes made while it was hidden appear.
void BaseMidiSettingsTableListBox::visibilityChanged()
{
    juce::TableListBox::visibilityChanged();
    if (isVisible())
        refresh();
}

void BaseMidiSettingsTableListBox::resized()
{
    // A table designed 400 wide and shown 600 wide has the scale 1.5, which gives a header of 36,
    // rows of 33 and a cell font of 22.5. A design width of 0 falls back to 1 instead of dividing
    // by it.
    const float newScale = designWidth > 0 ? static_cast<float>(getWidth()) / static_cast<float>(designWidth) : 1.0f;
    const bool rescaled = newScale != scale;
    scale = newScale;
    if (rescaled)
    {
        // Both heights are set before the base class lays out the rows with them.
        setHeaderHeight(juce::roundToInt(designHeaderHeight * scale));
        setRowHeight(juce::roundToInt(designRowHeight * scale));
    }
    juce::TableListBox::resized();
    for (const Column& column : columns)
        getHeader().setColumnWidth(column.id, getColumnAutoSizeWidth(column.id));
    // At once, not when the header's own update arrives, so no scroll bar flashes up.
    setMinimumContentWidth(getHeader().getTotalWidth());
    // Cells take their font and slider sizes from the scale when they are made, so a new scale
    // needs new cells. The rows are unchanged and are not collected again.
    if (rescaled)
        updateContent();
}

juce::Label* BaseMidiSettingsTableListBox::createLabel(const juce::String& text) const
{
    // The caller owns the label; refreshComponentForCell passes it on to the table, which keeps it
    // until the cell is made again.
    auto* label = new juce::Label({}, text);
    label->setFont(label->getFont().withHeight(cellFontHeight * scale));
    label->setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    // Clicks pass through the label to the table row behind it.
    label->setInterceptsMouseClicks(false, false);
    return label;
}

juce::Component* BaseMidiSettingsTableListBox::createActionButton(const DataEntry& row, int rowNumber,
                                                                  Commons::MidiBindingActionButton::Action action)
{
    auto* button = new Commons::MidiBindingActionButton(row, rowNumber, action);
    button->addListener(this);
    return button;
}

// Handles the buttons of both derived tables. The button's action chooses between learning and
// removing, and the table's scope decides whether a global or a preset binding is removed. The
// message is passed along with the target because one target can have several bindings.
void BaseMidiSettingsTableListBox::buttonClicked(juce::Button* clicked)
{
    Pyrane::MidiLearnHandler* handler = application.getMidiLearnHandler();
    auto* button = dynamic_cast<Commons::MidiBindingActionButton*>(clicked);
    if (handler == nullptr || button == nullptr)
        return;
    if (button->action == Commons::MidiBindingActionButton::bindAnother)
        relearn(*handler, *button);
    else if (global)
        handler->removeGlobalBinding(button->target, button->message);
    else
        handler->removePresetBinding(button->target, button->message);
    // The button may be gone after this.
    refresh();
}

void BaseMidiSettingsTableListBox::sliderValueChanged(juce::Slider* slider)
{
    // Inside a gesture the value is stored once, when it ends.
    if (auto* range = dynamic_cast<Commons::MidiValueSlider*>(slider); range != nullptr && !range->isInGesture())
        storeRange(*range);
}

void BaseMidiSettingsTableListBox::sliderDragEnded(juce::Slider* slider)
{
    if (auto* range = dynamic_cast<Commons::MidiValueSlider*>(slider))
        storeRange(*range);
}

// Writes one end of the range to the handler and to the row snapshot. It does not call refresh,
// because that would delete the slider whose callback is still running.
void BaseMidiSettingsTableListBox::storeRange(Commons::MidiValueSlider& slider)
{
    Pyrane::MidiLearnHandler* handler = application.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    const auto value = static_cast<float>(slider.getValue());
    // Row by row: a parameter bound to two messages has two ranges.
    const MidiLearnEvent& message = slider.message;
    if (global)
        slider.minimum ? handler->setGlobalBindingMin(slider.target, value, &message)
                       : handler->setGlobalBindingMax(slider.target, value, &message);
    else
        slider.minimum ? handler->setPresetBindingMin(slider.target, value, &message)
                       : handler->setPresetBindingMax(slider.target, value, &message);
    // A cell made again for this row (a scroll) shows what is stored.
    if (slider.row >= 0 && slider.row < getNumRows())
        (slider.minimum ? rows[static_cast<std::size_t>(slider.row)].min
                        : rows[static_cast<std::size_t>(slider.row)].max) = value;
}

// ---- the parameter table ----

namespace
{
// Each entry gives the id, title, first width, minimum width, whether the column sorts, and its
// share of the table. The shares must add up to 1, or the columns leave a gap or overflow; the
// first width gives way to the share in resized.
constexpr BaseMidiSettingsTableListBox::Column parameterColumns[] = {
    {MidiSettingsTableListBox::parameterColumn, "Parameter", 200, 40, true, 0.3f},
    {MidiSettingsTableListBox::messageColumn, "Message", 80, 40, true, 0.2f},
    {MidiSettingsTableListBox::minColumn, "Min", 160, 60, false, 0.2f},
    {MidiSettingsTableListBox::maxColumn, "Max", 160, 60, false, 0.2f},
    {MidiSettingsTableListBox::actionColumn, "Action", 54, 40, false, 0.1f},
};

// The content column's 0.4 stands in for the two range columns of the parameter table, so these
// shares add up to 1 as well.
constexpr BaseMidiSettingsTableListBox::Column featureColumns[] = {
    {MidiSettingsSpecialBindingsTableListBox::featureColumn, "Feature", 200, 40, true, 0.3f},
    {MidiSettingsSpecialBindingsTableListBox::messageColumn, "Message", 80, 40, true, 0.2f},
    {MidiSettingsSpecialBindingsTableListBox::contentColumn, "Content", 320, 120, false, 0.4f},
    {MidiSettingsSpecialBindingsTableListBox::actionColumn, "Action", 54, 40, false, 0.1f},
};

// Every binding of one scope's two tables, CC first, that the filter takes.
template <typename Take> void forEachBinding(const Pyrane::MidiLearnHandler& handler, int scope, Take&& take)
{
    // Collecting CC before PC settles the order of rows with equal names: a parameter bound to
    // both lists its CC binding first, whichever way the names are sorted.
    for (const int kind : {MidiBinding::CC, MidiBinding::PC})
        for (const auto& entry : handler.getTable(scope, kind))
            for (const MidiBinding& binding : entry.value)
                take(binding, kind);
}

// Does not copy the binding's data. The feature table adds it afterwards, and the parameter table
// reads it from the handler when it learns again.
MidiSettingsTableCommons::DataEntry entryOf(const MidiBinding& binding, int kind, const juce::String& name)
{
    MidiSettingsTableCommons::DataEntry entry;
    entry.target = binding.target;
    entry.name = name;
    entry.kind = kind;
    entry.number = binding.number;
    entry.min = binding.min;
    entry.max = binding.max;
    entry.tap = binding.tap;
    return entry;
}

juce::String parameterName(const Pyrane::MidiLearnHandler& handler, int index)
{
    const Pyrane::Program& program = handler.getProgram();
    // A binding may name an index the program does not have; its row is then listed with an empty
    // name.
    if (index < 0 || index >= program.getNumParameters())
        return {};
    const Pyrane::String& display = program.getParameterDisplayName(index);
    // A parameter without a display name is listed by its id.
    return textOf(display.isNullOrEmpty() ? program.getParameter(index).getId() : display);
}
} // namespace

MidiSettingsTableListBox::MidiSettingsTableListBox(Pyrane::juce_ext::AudioApplication& owner, bool isGlobal,
                                                   int designWidth, int designHeight)
    : BaseMidiSettingsTableListBox(owner, isGlobal, designWidth, designHeight, "MidiSettingsTableListBox",
                                   parameterColumns)
{
    // Called here and not in the base constructor, where the virtual collectRows could not yet
    // reach this class. The feature table does the same.
    rebuildRows();
}

void MidiSettingsTableListBox::collectRows(const Pyrane::MidiLearnHandler& handler, std::vector<DataEntry>& into) const
{
    forEachBinding(handler, global ? MidiBinding::Global : MidiBinding::Preset,
                   [&](const MidiBinding& binding, int kind)
                   {
                       // Features are left out, as their targets are not parameter indices.
                       if (!binding.isFeature())
                           into.push_back(entryOf(binding, kind, parameterName(handler, binding.target)));
                   });
}

juce::Component* MidiSettingsTableListBox::createCell(const DataEntry& row, int rowNumber, int columnId)
{
    switch (columnId)
    {
    case parameterColumn:
        return createLabel(row.tap ? row.name + " [TAP]" : row.name);
    case messageColumn:
        return createActionButton(row, rowNumber, Commons::MidiBindingActionButton::bindAnother);
    case minColumn:
    case maxColumn:
    {
        // A tap binding's range is in milliseconds, not a share of the parameter.
        if (row.tap)
            return createLabel("-");
        // The slider sets its value while being constructed, before this table listens to it, so
        // making a cell never stores anything.
        auto* slider = new Commons::MidiValueSlider(row, rowNumber, columnId == minColumn, getScale());
        slider->addListener(this);
        return slider;
    }
    case actionColumn:
        return createActionButton(row, rowNumber, Commons::MidiBindingActionButton::remove);
    default:
        return nullptr;
    }
}

void MidiSettingsTableListBox::relearn(Pyrane::MidiLearnHandler& handler,
                                       const Commons::MidiBindingActionButton& button)
{
    const int scope = global ? MidiBinding::Global : MidiBinding::Preset;
    // A binding removed since the rows were built is learned no more.
    const MidiBinding* binding = handler.findBinding(scope, button.message.kind, button.target, button.message.number);
    if (binding == nullptr)
        return;
    // Copied because the pointer leads into the handler's tables, which may change during the
    // request.
    const MidiBinding request = *binding;
    application.requestMidiLearn(scope, request.target, request.min, request.max, request.data, request.tap,
                                 &button.message);
}

// ---- the feature table ----

MidiSettingsSpecialBindingsTableListBox::MidiSettingsSpecialBindingsTableListBox(
    Pyrane::juce_ext::AudioApplication& owner, bool isGlobal, int designWidth, int designHeight)
    : BaseMidiSettingsTableListBox(owner, isGlobal, designWidth, designHeight,
                                   "MidiSettingsSpecialBindingsTableListBox", featureColumns)
{
    rebuildRows();
}

void MidiSettingsSpecialBindingsTableListBox::collectRows(const Pyrane::MidiLearnHandler& handler,
                                                          std::vector<DataEntry>& into) const
{
    // Remembers which features have a binding. A feature bound to two messages gets two rows and
    // no placeholder.
    std::vector<int> seen;
    forEachBinding(handler, global ? MidiBinding::Global : MidiBinding::Preset,
                   [&](const MidiBinding& binding, int kind)
                   {
                       if (!binding.isFeature())
                           return;
                       DataEntry entry = entryOf(binding, kind, textOf(MidiBinding::getFeatureName(binding.target)));
                       entry.data = binding.data;
                       into.push_back(entry);
                       seen.push_back(binding.target);
                   });
    // Placeholders belong to the global table; a preset table lists only what is bound.
    if (!global)
        return;
    // If only the tap tempo is bound, the table has its row and three placeholders, one for each
    // other feature in the list.
    for (const int feature : alwaysListedFeatures)
        if (std::find(seen.begin(), seen.end(), feature) == seen.end())
        {
            // Kind and number keep their defaults, as there is no message yet.
            DataEntry placeholder;
            placeholder.target = feature;
            placeholder.name = textOf(MidiBinding::getFeatureName(feature));
            into.push_back(placeholder);
        }
}

juce::Component* MidiSettingsSpecialBindingsTableListBox::createCell(const DataEntry& row, int rowNumber, int columnId)
{
    switch (columnId)
    {
    case featureColumn:
        return createLabel(row.name);
    case messageColumn:
        return createActionButton(row, rowNumber, Commons::MidiBindingActionButton::bindAnother);
    case contentColumn:
    {
        // The user-selected preset's bank and preset.
        const Pyrane::Variant& bank = row.data.getProperty("Bank");
        const Pyrane::Variant& preset = row.data.getProperty("Preset");
        // The names are shown only if both are strings: "Clean" and "Jazz" read "Clean : Jazz".
        // Features without such data show a dash.
        return createLabel(row.data.isObject() && bank.isString() && preset.isString()
                               ? textOf(bank.asString()) + " : " + textOf(preset.asString())
                               : juce::String(" -"));
    }
    case actionColumn:
        return createActionButton(row, rowNumber, Commons::MidiBindingActionButton::remove);
    default:
        return nullptr;
    }
}

void MidiSettingsSpecialBindingsTableListBox::relearn(Pyrane::MidiLearnHandler&,
                                                      const Commons::MidiBindingActionButton& button)
{
    // Everything comes from the button and the range is always 0 to 1. Unlike the parameter table,
    // this does not look for an existing binding, because a placeholder row has none and must
    // still be learnable.
    application.requestMidiLearn(global ? MidiBinding::Global : MidiBinding::Preset, button.target, 0.0f, 1.0f,
                                 button.data, button.tap, &button.message);
}
