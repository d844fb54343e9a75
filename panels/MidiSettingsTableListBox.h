#pragma once

#include "core/Variant.h"
#include "framework/MidiBinding.h"
#include "framework/juce_ext/AudioApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>
#include <vector>

// The rows, cell controls and orderings that the two binding tables share.
class MidiSettingsTableCommons
{
public:
    // One row: a binding of the handler, or an unbound feature's placeholder.
    struct DataEntry
    {
        int target = -1; // a parameter index or a feature id
        juce::String name;
        int kind = Pyrane::MidiBinding::None;
        int number = unbound; // 0..127; 128 and above: unbound
        float min = 0.0f;
        float max = 1.0f;
        Pyrane::Variant data; // feature rows only
        bool tap = false;

        static constexpr int unbound = 255;

        bool isBound() const noexcept { return number >= 0 && number < 128; }
        // "CC # 7", "PC # 3", "None" for an unbound row.
        juce::String getMessageText() const;
        Pyrane::MidiLearnEvent getMessage() const;
    };

    // The message button of a row (learn another message for its target) or its "Remove".
    class MidiBindingActionButton : public juce::TextButton
    {
    public:
        enum Action
        {
            bindAnother = 0,
            remove = 1
        };

        MidiBindingActionButton(const DataEntry& row, int rowNumber, Action action);

        const int row;
        const int target;
        const Pyrane::MidiLearnEvent message;
        const Action action;
        const Pyrane::Variant data;
        const bool tap;
    };

    // The slider of a row's minimum or maximum, 0..1 in steps of 0.01.
    class MidiValueSlider : public juce::Slider
    {
    public:
        // The text box is 40 x 16 at a scale of 1.
        MidiValueSlider(const DataEntry& row, int rowNumber, bool minimum, float scale);

        // Between the start and the end of a drag (a wheel turn and a typed value are one too).
        bool isInGesture() const noexcept { return inGesture; }

        const int row;
        const int target;
        const Pyrane::MidiLearnEvent message;
        const bool minimum;

    private:
        void startedDragging() override { inGesture = true; }
        void stoppedDragging() override { inGesture = false; }

        bool inGesture = false;
    };

    // Byte-wise comparisons of the UTF-8 texts: -1, 0 or 1.
    using Comparator = int (*)(const DataEntry&, const DataEntry&);
    static int compareNames(const DataEntry& a, const DataEntry& b);
    static int compareMessages(const DataEntry& a, const DataEntry& b);

    static constexpr const char* relearnTooltip = "Click to bind a different MIDI message";
};

// A table of one scope's MIDI bindings (global or preset) of the processor's handler, in which
// the user learns another message for a row, removes a row's binding and sets its range. Its
// rows are a snapshot of the handler's tables, rebuilt when it is built, becomes visible, acts,
// is sorted or is refreshed; a header click on a sortable column orders them (by name, until
// the first click). Everything here runs on the message thread, which alone changes the
// handler's tables. A processor without a handler leaves it empty and inert.
class BaseMidiSettingsTableListBox : public juce::TableListBoxModel,
                                     public juce::TableListBox,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener
{
public:
    using DataEntry = MidiSettingsTableCommons::DataEntry;

    struct Column
    {
        int id;
        const char* title;
        int width;
        int minimum;
        bool sortable;
        float share; // of the table's width less 8 pixels
    };

    ~BaseMidiSettingsTableListBox() override;

    void rebuildRows();
    // The rows rebuilt and the list updated.
    void refresh();
    const std::vector<DataEntry>& getRows() const noexcept { return rows; }
    bool isGlobal() const noexcept { return global; }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    float getScale() const noexcept { return scale; }
    juce::Component* refreshComponentForCell(int rowNumber, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth(int columnId) override;

    void visibilityChanged() override;
    void resized() override;

    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

protected:
    // Subclasses build their rows once they are made.
    BaseMidiSettingsTableListBox(Pyrane::juce_ext::AudioApplication& application, bool global, int designWidth,
                                 int designHeight, const juce::String& name, std::span<const Column> columns);

    // This table's rows of the handler's tables, unsorted.
    virtual void collectRows(const Pyrane::MidiLearnHandler& handler, std::vector<DataEntry>& into) const = 0;
    // The cell component of a column of a row.
    virtual juce::Component* createCell(const DataEntry& row, int rowNumber, int columnId) = 0;
    // The learn that a row's message button arms.
    virtual void relearn(Pyrane::MidiLearnHandler& handler,
                         const MidiSettingsTableCommons::MidiBindingActionButton&) = 0;

    juce::Label* createLabel(const juce::String& text) const;
    juce::Component* createActionButton(const DataEntry& row, int rowNumber,
                                        MidiSettingsTableCommons::MidiBindingActionButton::Action action);

    Pyrane::juce_ext::AudioApplication& application;
    const bool global;

private:
    void storeRange(MidiSettingsTableCommons::MidiValueSlider& slider);

    const int designWidth;
    // Rows, header and cells grow and shrink with the table's width.
    float scale = 1.0f;
    std::vector<Column> columns;
    std::vector<DataEntry> rows;
    MidiSettingsTableCommons::Comparator comparator = &MidiSettingsTableCommons::compareNames;
    bool forwards = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseMidiSettingsTableListBox)
};

// The bindings whose targets are parameters: "Parameter" (with " [TAP]" for a tap binding),
// "Message", "Min", "Max" (a tap binding's range is in milliseconds: "-") and "Action".
class MidiSettingsTableListBox : public BaseMidiSettingsTableListBox
{
public:
    enum ColumnId
    {
        parameterColumn = 1,
        messageColumn,
        minColumn,
        maxColumn,
        actionColumn
    };

    MidiSettingsTableListBox(Pyrane::juce_ext::AudioApplication& application, bool global, int designWidth,
                             int designHeight);

protected:
    void collectRows(const Pyrane::MidiLearnHandler& handler, std::vector<DataEntry>& into) const override;
    juce::Component* createCell(const DataEntry& row, int rowNumber, int columnId) override;
    void relearn(Pyrane::MidiLearnHandler& handler,
                 const MidiSettingsTableCommons::MidiBindingActionButton& button) override;
};

// The bindings of the five editor features: "Feature", "Message", "Content" (the bank and preset
// of "Preset - User selected") and "Action". In the global scope every feature but "Preset - User
// selected" has a row, an unbound one showing "None".
class MidiSettingsSpecialBindingsTableListBox : public BaseMidiSettingsTableListBox
{
public:
    enum ColumnId
    {
        featureColumn = 1,
        messageColumn,
        contentColumn,
        actionColumn
    };

    MidiSettingsSpecialBindingsTableListBox(Pyrane::juce_ext::AudioApplication& application, bool global,
                                            int designWidth, int designHeight);

protected:
    void collectRows(const Pyrane::MidiLearnHandler& handler, std::vector<DataEntry>& into) const override;
    juce::Component* createCell(const DataEntry& row, int rowNumber, int columnId) override;
    void relearn(Pyrane::MidiLearnHandler& handler,
                 const MidiSettingsTableCommons::MidiBindingActionButton& button) override;
};
