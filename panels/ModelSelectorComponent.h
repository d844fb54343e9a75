#pragma once

#include "core/AbstractComparator.h"
#include "core/Uncopyable.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/ComboBoxWithClickCallback.h"

#include <memory>

// The page that chooses a chain's amplifier model: one large row per model (its guide image, its
// name and the hardware it follows) and a disclaimer row. A choice sets the chain's model
// parameter in one gesture (the processor's cabinet lock follows it as it follows the host). The
// amp view shows it modally; it closes on a choice, a click on
// the empty area or outside it, or Escape, and broadcasts a change whenever it closes. The
// right-arrow key opens the same choice as a menu. Message thread.
class ModelSelectorTableListBox : public juce::TableListBoxModel,
                                  public juce::TableListBox,
                                  public juce::ChangeBroadcaster
{
public:
    // One model while the list is built, ordered by name.
    struct DataEntry
    {
        int modelIndex = 0;
        juce::String name;

        bool operator==(const DataEntry&) const = default;

        class Comparator : public Pyrane::AbstractComparator<DataEntry>, public Pyrane::Singleton<Comparator>
        {
        public:
            int compare(const DataEntry& a, const DataEntry& b) const override { return a.name.compare(b.name); }
            bool equals(const DataEntry& a, const DataEntry& b) const override { return a.name == b.name; }
        };
    };

    // The host parameter of the chain's model: 34 chain A, anything else chain B.
    ModelSelectorTableListBox(Pyrane::juce_ext::AudioApplication& processor, int columnCount, int modelParameter);
    ~ModelSelectorTableListBox() override;

    void buildModelList();
    // Sets the model; the processor gives a chain whose cabinets are locked the matching built-in one.
    void selectModel(const juce::String& name);
    void selectModel(int modelIndex);
    // "Amp 1" 0, "Amp 2" 1, "Amp 3" 2, any other 0.
    static int getModelIndex(const juce::String& name);

    const juce::XmlElement& getModelList() const { return *models; }
    juce::Image getGuideImage(const juce::String& name) const { return guideImages[name]; }
    int getColumnCount() const noexcept { return columnCount; }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool isRowSelected,
                                             juce::Component* existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& event) override;
    void backgroundClicked(const juce::MouseEvent& event) override;

private:
    // The list's element of a cell, or null.
    juce::XmlElement* entryAt(int row, int columnId) const;

    Pyrane::juce_ext::AudioApplication& processor;
    const int columnCount;
    const int modelParameter;
    std::unique_ptr<juce::XmlElement> models;
    juce::HashMap<juce::String, juce::Image> guideImages;
};

// A row's two texts, a title and a body, laid out on the row's design size of 1500 x 154.
class ModelSelectorRowTexts : public juce::Component
{
public:
    void resized() override;

protected:
    struct Text
    {
        juce::String text;
        juce::Typeface::Ptr face;
        float fontHeight;   // as built
        float layoutHeight; // at the design size
        juce::Justification justification;
        int width, height, x, y; // design size and centre
    };
    ModelSelectorRowTexts(const Text& title, const Text& body);

    juce::Label title, body;

private:
    const Text titleDesign, bodyDesign;
    Pyrane::juce_ext::ComponentResizeHelper resizeHelper;
};

// One model's row: a press chooses it.
class ModelSelectorTableItem : public ModelSelectorRowTexts
{
public:
    ModelSelectorTableItem(ModelSelectorTableListBox& table, int row, int columnId, int modelIndex);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

    int getModelIndex() const noexcept { return modelIndex; }

private:
    void hoverChanged();

    ModelSelectorTableListBox& table;
    const int row, columnId, modelIndex;
    const juce::Image guide;
};

class ModelSelectorTableDisclaimerItem : public ModelSelectorRowTexts
{
public:
    ModelSelectorTableDisclaimerItem(ModelSelectorTableListBox& table, int row, int columnId);

    void paint(juce::Graphics& g) override;
};

class ModelSelectorComponent : public Pyrane::juce_ext::AudioApplicationEditor,
                               public juce::ChangeListener,
                               public juce::ChangeBroadcaster,
                               public juce::KeyListener
{
public:
    ModelSelectorComponent(Pyrane::juce_ext::AudioApplication& processor, int columnCount, int modelParameter);
    ~ModelSelectorComponent() override;

    // Shown and modal, with the keyboard focus.
    void open();
    // Leaves the modal state, hides, and broadcasts.
    void close();

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void inputAttemptWhenModal() override;
    void paint(juce::Graphics& g) override;
    void layoutChildren() override;

    ModelSelectorTableListBox& getTable() noexcept { return table; }
    ComboBoxWithClickCallback& getComboBox() noexcept { return comboBox; }

private:
    const int columnCount;
    ComboBoxWithClickCallback comboBox;
    ModelSelectorTableListBox table;
};
