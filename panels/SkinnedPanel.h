#pragma once

#include "editor/style/StretchedBackground.h"
#include "framework/ParameterBinder.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/FilmStripKnob.h"
#include "panels/FilmStripToggleButton.h"
#include "panels/KnobListeningValueLabel.h"
#include "panels/PanelLayouts.h"

#include <memory>
#include <vector>

// A panel of the editor: a skin image with film-strip controls laid over it, every control built,
// bound, placed and refreshed from the panel's placement table (PanelLayouts). Knobs and
// switches of the table are bound to their parameters and learn MIDI for them; rows marked
// unbound, and buttons of no parameter, are left to the panel's own code, which listens to
// them. Rows that JUCE draws (areas) get their component from the panel (setAreaComponent).
// The panel writes to the processor only through host parameters. Message thread.
class SkinnedPanel : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    // The table's parameters are host indices, or panel-local ones that the binder maps
    // (getGlobalIndex) when one is given; the panel keeps its own copy of it.
    SkinnedPanel(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name,
                 const PanelLayouts::Canvas& canvas, const Pyrane::ParameterBinder* binder = nullptr);
    ~SkinnedPanel() override;

    void paint(juce::Graphics& g) override;
    // Knobs and bound switches from their parameters, without notification: a refresh never
    // writes a parameter back, and one that changes nothing repaints nothing.
    void slowRefresh() override;
    void layoutChildren() override;
    void afterVisibilityChanged() override;

    const PanelLayouts::Canvas& getCanvas() const noexcept { return canvas; }
    std::size_t getNumRows() const noexcept { return rows.size(); }
    // The row's control (null for an area the panel has not filled), its knob or button when
    // it is one, its value label when it has one.
    juce::Component* getControl(std::size_t row) const { return rows[row].component; }
    FilmStripKnob* getKnob(std::size_t row) const { return rows[row].knob; }
    FilmStripToggleButton* getButton(std::size_t row) const { return rows[row].button; }
    KnobListeningValueLabel* getValueLabel(std::size_t row) const { return rows[row].label.get(); }
    // The host parameter of the row; -1 for none.
    int getParameterIndex(std::size_t row) const { return rows[row].parameter; }
    // The row's control writes its parameter itself (and learns MIDI for it).
    bool isBound(std::size_t row) const { return rows[row].bound; }
    int getGlobalIndex(int tableParameter) const;
    // The first row the table gives this image or title; the rows' count when none.
    std::size_t findRow(std::string_view imageOrTitle) const;

protected:
    // The row's control is the panel's own (sized to the row's design size here, placed by the
    // layout from now on); it is not added as a child here.
    void setAreaComponent(std::size_t row, juce::Component& component);
    // Drawn over the skin, stretched like it; before the panel is first shown.
    void setCover(const juce::Image& image) { background.addLayer(image); }

    float getParameterValue(int globalIndex) const;
    // One gesture: begin, write, end.
    void writeParameter(int globalIndex, float value);
    void setSliderFromParameter(juce::Slider& knob, int globalIndex);

    Pyrane::juce_ext::AudioApplication& processor;

private:
    struct Row
    {
        const PanelLayouts::Control* control = nullptr;
        int parameter = -1;
        std::unique_ptr<juce::Component> owned;
        juce::Component* component = nullptr;
        FilmStripKnob* knob = nullptr;
        FilmStripToggleButton* button = nullptr;
        std::unique_ptr<KnobListeningValueLabel> label;
        bool bound = false;
    };

    void build(Row& row);
    void place(const Row& row);

    const PanelLayouts::Canvas& canvas;
    std::unique_ptr<Pyrane::ParameterBinder> binder;
    StretchedBackground background;
    std::vector<Row> rows;
};
