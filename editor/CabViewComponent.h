#pragma once

#include "core/Array.h"
#include "core/File.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/AutoResizableLabel.h"
#include "panels/CabinetMicPositionerComponent.h"
#include "panels/ComboBoxWithClickCallback.h"
#include "panels/FilmStripKnob.h"
#include "panels/IconButton.h"
#include "panels/KnobListeningValueLabel.h"
#include "panels/PanelLayouts.h"
#include "panels/SliderMidiAware.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QZVCorvantaOTAudioProcessor;

// The page of one chain's cabinet stage: its two cabinets side by side (cabinet 1 left), each a
// built-in cabinet with a movable microphone or a user impulse response from a WAV file, with
// their mode switches, selection boxes, microphone distance and angle, filters, resonance, phase
// and level, the blend between them and three links that tie cabinet 2's distance, HPF and LPF to
// cabinet 1's. Everything it shows is read again from the processor's host parameters and program
// metadata at each refresh; it writes only through them. The editor owns two, chain A's and chain
// B's. Message thread.
class CabViewComponent : public Pyrane::juce_ext::AudioApplicationEditor,
                         public CabinetMicPositionerComponent::MicPositionListener
{
public:
    // What "Load..." asks for; the answer is the chosen file, or a null File when cancelled.
    struct FileRequest
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
    };
    using ChooseFile = std::function<void(const FileRequest& request, std::function<void(const juce::File&)> answer)>;

    // The controls of one cabinet (index 0 is cabinet 1, on the left).
    struct Cabinet
    {
        Cabinet(Pyrane::juce_ext::AudioApplication& processor, int index);

        ComboBoxWithClickCallback builtInBox;
        AutoResizableLabel name; // over the built-in box, which draws no text of its own
        ComboBoxWithClickCallback responseBox;
        IconButton previousBuiltIn, nextBuiltIn, previousResponse, nextResponse;
        juce::ImageComponent missingFileWarning;
        FilmStripIconButton internalSwitch, externalSwitch, phase;
        FilmStripKnob distance, angle, hpf, lpf, resonance;
        KnobListeningValueLabel distanceValue, angleValue, hpfValue, lpfValue, resonanceValue;
        SliderMidiAware level;
        FilmStripIconButton distanceLink, hpfLink, lpfLink;
        CabinetMicPositionerComponent positioner;
        AutoResizableLabel blendShare, levelValue;
        AutoResizableLabel internalHeading, responseHeading, distanceHeading, angleHeading, hpfHeading, lpfHeading,
            resonanceHeading;

        // The impulse-response files of the stored file's folder, as the box lists them.
        Pyrane::Array<Pyrane::File> files;
        // The stored path, and whether it was a file, when the box was last built.
        Pyrane::String boxPath;
        bool boxPathExisted = false;
    };

    // chain 0 is A, 1 is B.
    CabViewComponent(QZVCorvantaOTAudioProcessor& processor, int chain, const juce::String& name);
    ~CabViewComponent() override;

    int getChain() const noexcept { return chain; }
    // The chain's global parameter of a cabinet block's local one (1..21); -1 for any other.
    int getParameterIndex(int local) const;
    // The chain's program-metadata key of a cabinet block's own key.
    Pyrane::String getMetadataKey(const Pyrane::String& blockKey) const;

    Cabinet& getCabinet(int index) noexcept { return *cabinets[static_cast<std::size_t>(index)]; }
    SliderMidiAware& getBlendSlider() noexcept { return blend; }
    // Tests answer "Load..." here instead of the system's file dialog.
    void setFileChooser(ChooseFile chooser) { chooseFile = std::move(chooser); }

    // Reads every control again; the pictures are repainted when a cabinet has changed between
    // built in and external (a preset switch, the host, the other editor).
    void refreshFromParameters();
    void layoutComponents();
    void slowRefresh() override { refreshFromParameters(); }
    void layoutChildren() override { layoutComponents(); }
    void paint(juce::Graphics& g) override;

    void sliderValueChanged(juce::Slider* slider) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void micPositionChanged(CabinetMicPositionerComponent& positioner) override;
    void micDragStarted(CabinetMicPositionerComponent&) override { repaint(); }
    void micDragEnded(CabinetMicPositionerComponent&) override { repaint(); }

    // Both built-in boxes: "Internal cabinets" with the cabinets without a category, then
    // "Internal IRs" with one submenu per category; item ids 100 + the cabinet's position.
    void refreshBuiltInCabinetMenus();
    // Makes the cabinet internal, playing the cabinet of the item, and releases the chain's lock.
    void selectBuiltInCabinet(int cabinet, int itemId);
    void stepBuiltInCabinet(int cabinet, bool forward);
    // "Load..." (1), then the WAV files of the stored file's folder (1000 + position), and the
    // missing-file warning.
    void refreshImpulseResponseBox(int cabinet);
    void stepImpulseResponse(int cabinet, bool forward);
    void showInvalidFileAlert(int cabinet);

private:
    int local(int cabinet, int cabinet1Local) const;
    float valueOf(int local) const;
    void writeNotifyingHost(int local, float value);
    const Pyrane::Variant& metadata(const Pyrane::String& blockKey) const;
    bool isExternal(int cabinet) const;
    bool isLinked(const Pyrane::String& linkKey) const;
    Pyrane::String storedPath(int cabinet) const;
    // Stores a path (null clears); false when the processor refuses it.
    bool storePath(int cabinet, const Pyrane::Variant& path);
    void setMode(int cabinet, bool external);
    void composeBackdrop();
    void chooseResponseFile(int cabinet);
    // Bound to its parameter (which names it), learnable, placed by its row.
    template <class Control> void bindLearnable(Control& control, int blockLocal, int row, int cabinet);
    void addSelectionControls(int cabinet);
    void addLinks(int cabinet);
    void addArrows(int cabinet);
    void addModeSwitches(int cabinet);
    void addLabels(int cabinet);
    void addPositioner(int cabinet);
    void addKnobs(int cabinet);
    // Takes a control's design size (and transform) from its row; layout places it there.
    void adopt(juce::Component& component, int row, int cabinet);

    QZVCorvantaOTAudioProcessor& processor;
    const int chain;
    std::array<std::unique_ptr<Cabinet>, 2> cabinets;
    SliderMidiAware blend;
    juce::Image pictures[2];
    juce::Image shadow;
    // The pictures and the shadow as painted: at the page's size, each picture dimmed while its
    // cabinet is external.
    juce::Image backdrop;
    std::array<bool, 2> backdropExternal{};
    std::vector<std::pair<juce::Component*, const PanelLayouts::Control*>> placed;
    ChooseFile chooseFile;
    std::unique_ptr<juce::FileChooser> activeChooser;
};
