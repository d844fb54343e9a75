/*
 * Shows the amplifier models as table rows and turns a choice into a host parameter value. A
 * static table feeds an XML list, sorted by name and ended by a disclaimer, and the list box
 * builds a row component from each element. A press on a model row runs through cellClicked() to
 * selectModel(), and the table's change message then closes the enclosing page. The page's menu
 * calls selectModel() and closes without that message. The parameter value comes from a model's
 * place in the static table, so names are mapped back to that place after sorting.
 */
#include "panels/ModelSelectorComponent.h"

#include "core/Array.h"
#include "core/JuceStringConversions.h"
#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "editor/style/ZorvikLookAndFeel.h"

#include <algorithm>

namespace
{
// Design pixels, scaled in layoutChildren(). A selector column is 100 wider than a table column,
// which leaves 50 on each side when there is one column.
constexpr int columnWidth = 1500, tableHeight = 614, designRowHeight = 154;
constexpr int selectorWidth = 1600, selectorHeight = 840;
// Menu ids are this plus the model index. They must not include 0, which a JUCE combo box uses for
// "nothing selected".
constexpr int firstComboId = 1000;

// The position in modelTable is the model index, so reordering entries changes which parameter
// value a name stands for. The name doubles as the key of the guide images and must be unique.
struct Model
{
    const char* name;
    // Raw UTF-8 bytes, to be passed through utf8() before display.
    const char* description;
    const char* guide;
};

// U+00A9 and U+2122 between the pieces.
const Model modelTable[] = {
    {"Amp 1", "This model is based on an EVH\xc2\xa9 5153\xe2\x84\xa2 amplifier.", "Amp1Guide.png"},
    {"Amp 2", "This model is based on a Peavey\xc2\xa9 5150\xe2\x84\xa2 amplifier.", "Amp2Guide.png"},
    {"Amp 3", "This model is based on a Vox\xc2\xa9 AC30\xe2\x84\xa2 amplifier.", "Amp3Guide.png"},
};

const char* const disclaimer =
    "All names of amps, pedals, cabinets, microphones, and other gear and/or accessory brands are trademarks owned "
    "by their respective manufacturers and are in no way affiliated with QZV Tones.\nProduct names are simply used "
    "for the purpose of identifying the hardware that was used as reference when creating the digital models.";

// JUCE expects plain ASCII when a String is built straight from a char pointer, so text with bytes
// above 127 has to be declared as UTF-8.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}
} // namespace

// ---------------------------------------------------------------------------------------------

ModelSelectorTableListBox::ModelSelectorTableListBox(Pyrane::juce_ext::AudioApplication& application, int columns,
                                                     int parameter)
    : juce::TableListBox("ModelSelectorTableListBox", this), processor(application), columnCount(std::max(columns, 1)),
      modelParameter(parameter)
{
    // Column ids start at 1, since JUCE reserves 0; entryAt() subtracts that 1 again. The count is
    // held to at least 1 because getNumRows() divides by it.
    for (int column = 0; column < columnCount; ++column)
        getHeader().addColumn("Column" + juce::String(column), column + 1, columnWidth, 30);
    // The header is hidden but still defines the columns: layoutChildren() sets their widths
    // through it.
    setHeaderHeight(0);
    setRowHeight(designRowHeight);
    getViewport()->setScrollBarsShown(true, false);
    // The selector keeps the keyboard: its keys are Escape and the right arrow.
    setWantsKeyboardFocus(false);
    setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setSize(columnCount * columnWidth, tableHeight);
    buildModelList();
}

ModelSelectorTableListBox::~ModelSelectorTableListBox() = default;

// Replaces the whole list, so references from getModelList() and pointers from entryAt() do not
// outlive a call.
void ModelSelectorTableListBox::buildModelList()
{
    models = std::make_unique<juce::XmlElement>("models");
    guideImages.clear();
    Pyrane::Array<DataEntry> entries;
    for (int i = 0; i < static_cast<int>(std::size(modelTable)); ++i)
        entries.add({i, modelTable[i].name});
    // Sorting affects the display order alone; each entry carries its index into modelTable along.
    entries.sort(DataEntry::Comparator::getInstance());
    for (const DataEntry& entry : entries)
    {
        const Model& model = modelTable[entry.modelIndex];
        // The key matters even if the image is invalid: refreshComponentForCell() recognises a
        // model by its presence in this map.
        guideImages.set(entry.name, PluginResourceLoader::getResource(entry.name, model.guide));
        juce::XmlElement* element = models->createNewChildElement("model");
        element->setAttribute("name", entry.name);
        element->setAttribute("description", utf8(model.description));
    }
    juce::XmlElement* element = models->createNewChildElement("model");
    element->setAttribute("name", "disclaimer");
    element->setAttribute("description", disclaimer);
    // This third attribute marks the disclaimer. Its presence is tested by counting attributes and
    // its value is not read, so a third attribute on a model would make cellClicked() ignore it.
    element->setAttribute("flag", juce::String());
    // Comes last because the list box may ask for rows and cells at once, which needs the list and
    // images complete.
    updateContent();
}

int ModelSelectorTableListBox::getModelIndex(const juce::String& name)
{
    for (int i = 0; i < static_cast<int>(std::size(modelTable)); ++i)
        if (name == modelTable[i].name)
            return i;
    return 0;
}

void ModelSelectorTableListBox::selectModel(const juce::String& name)
{
    selectModel(getModelIndex(name));
}

// Expects an index from 0 to 2 and aims at the middle of three equal bands: 0 gives about 0.167, 1
// gives 0.5 and 2 gives about 0.833. An index of 3 would give about 1.167, beyond the 0..1 of a
// host parameter, so a fourth model needs other constants.
void ModelSelectorTableListBox::selectModel(int modelIndex)
{
    juce::AudioProcessorParameter* parameter = processor.getHostParameter(modelParameter);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(static_cast<float>(modelIndex) * 0.33333334f + 0.16666667f);
    parameter->endChangeGesture();
}

int ModelSelectorTableListBox::getNumRows()
{
    // Asked while the list box is set up, before the list exists.
    if (models == nullptr)
        return 0;
    // Rounds up so that a partly filled last row counts. Three models and the disclaimer make 4
    // rows in one column, 2 in two or three.
    return (models->getNumChildElements() + columnCount - 1) / columnCount;
}

juce::XmlElement* ModelSelectorTableListBox::entryAt(int row, int columnId) const
{
    // Elements fill the cells row by row. With two columns, row 1 and column 2 give 1 * 2 + 2 - 1
    // = 3, the disclaimer. Past the last element the result is null, which leaves the cell empty.
    return models != nullptr ? models->getChildElement(row * columnCount + columnId - 1) : nullptr;
}

// The list box hands over the existing component, which must be either deleted or returned. Items
// fix their row, column and model when built, so they are replaced rather than updated.
juce::Component* ModelSelectorTableListBox::refreshComponentForCell(int row, int columnId, bool,
                                                                    juce::Component* existing)
{
    const juce::XmlElement* entry = entryAt(row, columnId);
    if (entry == nullptr)
    {
        delete existing;
        return nullptr;
    }
    const juce::String name = entry->getStringAttribute("name");
    if (guideImages.contains(name))
    {
        delete existing;
        return new ModelSelectorTableItem(*this, row, columnId, getModelIndex(name));
    }
    if (entry->getNumAttributes() > 2)
    {
        delete existing;
        return new ModelSelectorTableDisclaimerItem(*this, row, columnId);
    }
    return existing;
}

void ModelSelectorTableListBox::cellClicked(int row, int columnId, const juce::MouseEvent&)
{
    const juce::XmlElement* entry = entryAt(row, columnId);
    // The disclaimer chooses nothing.
    if (entry == nullptr || entry->getNumAttributes() >= 3)
        return;
    selectModel(entry->getStringAttribute("name"));
    // Delivered asynchronously, so the page closes after the pressed row's mouseDown() has
    // returned.
    sendChangeMessage();
}

void ModelSelectorTableListBox::backgroundClicked(const juce::MouseEvent&)
{
    // Broadcasts without selecting, so the page closes and the parameter keeps its value.
    sendChangeMessage();
}

// ---------------------------------------------------------------------------------------------

ModelSelectorRowTexts::ModelSelectorRowTexts(const Text& titleText, const Text& bodyText)
    : titleDesign(titleText), bodyDesign(bodyText), resizeHelper(*this, columnWidth, designRowHeight)
{
    for (auto [label, design] : {std::pair{&title, &titleDesign}, std::pair{&body, &bodyDesign}})
    {
        label->setText(design->text, juce::dontSendNotification);
        label->setFont(juce::Font(design->face).withHeight(design->fontHeight));
        label->setJustificationType(design->justification);
        label->setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
        label->setBorderSize({});
        // A press anywhere on the row is the row's.
        label->setInterceptsMouseClicks(false, false);
        label->setSize(design->width, design->height);
        addAndMakeVisible(*label);
    }
    // Triggers the first resized(), so it follows the setup of both labels.
    setSize(columnWidth, designRowHeight);
}

void ModelSelectorRowTexts::resized()
{
    // Works from the stored design values rather than the labels' current state, so repeated
    // resizing does not build up rounding errors.
    for (auto [label, design] : {std::pair{&title, &titleDesign}, std::pair{&body, &bodyDesign}})
    {
        resizeHelper.setScaledBounds(*label, design->x, design->y);
        resizeHelper.scaleFont(*label, design->layoutHeight);
    }
}

ModelSelectorTableItem::ModelSelectorTableItem(ModelSelectorTableListBox& owner, int rowNumber, int column, int model)
    : ModelSelectorRowTexts({modelTable[model].name, GuiStyle::interBoldTypeface(), 18.0f, 27.0f,
                             juce::Justification::centredLeft, 1125, 36, 945, 61},
                            {utf8(modelTable[model].description), GuiStyle::interRegularTypeface(), 14.0f, 24.0f,
                             juce::Justification::topLeft, 1109, 94, 936, 124}),
      table(owner), row(rowNumber), columnId(column), modelIndex(model),
      guide(owner.getGuideImage(modelTable[model].name))
{
}

void ModelSelectorTableItem::paint(juce::Graphics& g)
{
    // Passing true also counts the mouse being over a child component.
    const bool over = isMouseOver(true);
    g.fillAll(over ? ZorvikLookAndFeel::getInstance()
                         .findColour(juce::TextButton::buttonColourId)
                         .overlaidWith(GuiStyle::panelGreyColour().withMultipliedAlpha(0.75f))
                   : GuiStyle::backgroundColour());
    if (guide.isValid())
    {
        // Faded but for the row under the mouse; drawn with an opacity rather than from a copy.
        g.setOpacity(over ? 1.0f : 0.8f);
        g.drawImageWithin(guide, 0, 0, getWidth(), getHeight(),
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop);
        g.setOpacity(1.0f);
    }
    g.setColour(GuiStyle::outlineGreyColour());
    g.drawHorizontalLine(getHeight() - 1, 0.0f, static_cast<float>(getWidth()));
}

void ModelSelectorTableItem::mouseDown(const juce::MouseEvent& event)
{
    // The cell component receives the press instead of the table, so it has to forward it. The
    // choice is made on the press, not on the release.
    table.cellClicked(row, columnId, event);
}

void ModelSelectorTableItem::mouseEnter(const juce::MouseEvent&)
{
    hoverChanged();
}

void ModelSelectorTableItem::mouseExit(const juce::MouseEvent&)
{
    hoverChanged();
}

void ModelSelectorTableItem::hoverChanged()
{
    title.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    body.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    // paint() reads the hover state itself, so entering and leaving need a repaint to change the
    // background and the image's opacity.
    repaint();
}

// ---------------------------------------------------------------------------------------------

ModelSelectorTableDisclaimerItem::ModelSelectorTableDisclaimerItem(ModelSelectorTableListBox&, int, int)
    : ModelSelectorRowTexts({"Disclaimer:", GuiStyle::interBoldTypeface(), 18.0f, 18.0f,
                             juce::Justification::bottomLeft, 1484, 36, 750, 37},
                            {disclaimer, GuiStyle::interRegularTypeface(), 14.0f, 18.0f, juce::Justification::topLeft,
                             1484, 94, 750, 114})
{
}

// With no mouse handling in this class, a press on the disclaimer neither selects nor closes.
void ModelSelectorTableDisclaimerItem::paint(juce::Graphics& g)
{
    g.fillAll(GuiStyle::backgroundColour());
}

// ---------------------------------------------------------------------------------------------

ModelSelectorComponent::ModelSelectorComponent(Pyrane::juce_ext::AudioApplication& application, int columns,
                                               int modelParameter)
    : AudioApplicationEditor(application, "ModelSelectorView"), columnCount(std::max(columns, 1)),
      comboBox("ModelSelectorComboBox"), table(application, columnCount, modelParameter)
{
    // The table was built with columnCount, which must therefore stay declared before it in the
    // class.
    table.addChangeListener(this);
    addKeyListener(this);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(table);

    comboBox.setSize(400, 32);
    // Added hidden: the box serves as the source of the popup that the right arrow opens.
    addChildComponent(comboBox);
    comboBox.addListener(this);
    // Filled afresh each time it opens.
    comboBox.onClick = [this]
    {
        // Silent, because a notification would reach comboBoxChanged() with id 0, hence index
        // -1000, and close the page. Clearing also drops the last selection, so picking the same
        // model again counts as a change.
        comboBox.clear(juce::dontSendNotification);
        for (int i = 0; i < static_cast<int>(std::size(modelTable)); ++i)
            comboBox.addItem(modelTable[i].name, firstComboId + i);
    };
    createResizeHelper(columnCount * selectorWidth, selectorHeight);
}

ModelSelectorComponent::~ModelSelectorComponent()
{
    table.removeChangeListener(this);
    removeKeyListener(this);
}

void ModelSelectorComponent::open()
{
    setVisible(true);
    // The final false keeps the component alive after it is dismissed, so it can be opened again.
    enterModalState(true, nullptr, false);
}

void ModelSelectorComponent::close()
{
    exitModalState(0);
    setVisible(false);
    sendChangeMessage();
}

void ModelSelectorComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &table)
        close();
}

void ModelSelectorComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != &comboBox)
        return;
    // The third item has id 1002, giving index 2. This overload of selectModel() sends no change
    // message, hence the explicit close().
    table.selectModel(comboBox.getSelectedId() - firstComboId);
    close();
}

bool ModelSelectorComponent::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Returning true consumes the key; other keys are passed on.
    if (key == juce::KeyPress::rightKey)
    {
        comboBox.showPopup();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void ModelSelectorComponent::inputAttemptWhenModal()
{
    close();
}

void ModelSelectorComponent::paint(juce::Graphics& g)
{
    g.fillAll(GuiStyle::backgroundColour());
}

void ModelSelectorComponent::layoutChildren()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    const double scale = helper->getScaleFactor();
    helper->setScaledBounds(comboBox, helper->getDesignWidth() / 2, 50);
    helper->setScaledBounds(table, helper->getDesignWidth() / 2, selectorHeight / 2 - 110);
    // Row height and column widths are set apart from the table's bounds. At a scale of 0.5 a row
    // is 77 high and a column 750 wide; the floor of 1 keeps tiny scales from rounding to zero.
    table.setRowHeight(std::max(1, juce::roundToInt(designRowHeight * scale)));
    for (int column = 1; column <= columnCount; ++column)
        table.getHeader().setColumnWidth(column, std::max(1, juce::roundToInt(columnWidth * scale)));
}
