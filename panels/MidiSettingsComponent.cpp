/*
 * Builds the bindings popup, switches its two tabs by showing and hiding children, and moves the
 * global bindings to and from files. The tables read the processor's MidiLearnHandler themselves;
 * this class only tells them when to do so, on showing and after an import. Export and import
 * share one path: a FileRequest goes to the launcher, which answers now or later, and the answer
 * looks the handler up again before using it. Child positions come from one layout table, applied
 * whenever the popup is laid out.
 */
#include "panels/MidiSettingsComponent.h"

#include "core/JuceStringConversions.h"
#include "editor/style/GuiStyle.h"

namespace
{
using PanelLayouts::midiSettingsControls;
namespace Place = PanelLayouts::MidiSettingsPlace;

constexpr float titleFontHeight = 24.0f, noteFontHeight = 16.0f;

const PanelLayouts::Control& row(std::size_t entry)
{
    return midiSettingsControls[entry];
}

// One of two buttons that act as one two-segment switch: the one that is on takes no clicks.
void setTabOn(juce::TextButton& tab, bool on)
{
    // No notification is sent, so setting a tab from showGlobalTab or showPresetTab does not run
    // its onClick again. Since a click toggles a tab, the one already on must ignore clicks or it
    // would switch itself off.
    tab.setToggleState(on, juce::dontSendNotification);
    tab.setInterceptsMouseClicks(!on, false);
}
} // namespace

MidiSettingsComponent::MidiSettingsComponent(Pyrane::juce_ext::AudioApplication& owner)
    : BasePopupComponent(owner, "MidiSettingsView"), processor(owner),
      globalTable(owner, true, row(Place::globalTable).width, row(Place::globalTable).height),
      presetTable(owner, false, row(Place::presetTable).width, row(Place::presetTable).height),
      featureTable(owner, true, row(Place::featureTable).width, row(Place::featureTable).height)
{
    title.setJustificationType(juce::Justification::centred);
    title.setFont(juce::Font(GuiStyle::interBoldTypeface()).withHeight(20.0f));
    title.setAccessible(false);
    globalTab.setConnectedEdges(juce::Button::ConnectedOnRight);
    presetTab.setConnectedEdges(juce::Button::ConnectedOnLeft);
    for (juce::TextButton* tab : {&globalTab, &presetTab})
        tab->setClickingTogglesState(true);
    globalTab.onClick = [this] { showGlobalTab(); };
    presetTab.onClick = [this] { showPresetTab(); };
    exportButton.onClick = [this] { exportBindings(); };
    importButton.onClick = [this] { importBindings(); };
    note.setJustificationType(juce::Justification::centredLeft);
    CanvasPlacement::prepare(placedChildren());

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &title, &closeButton, &globalTab, &presetTab, &exportButton, &importButton, &globalTable, &featureTable})
        addAndMakeVisible(child);
    // The popup starts on the global tab, so these two are added without being made visible.
    addChildComponent(presetTable);
    addChildComponent(note);
    setTabOn(globalTab, true);
    setTabOn(presetTab, false);

    launchFileChooser = [this](const FileRequest& request, std::function<void(const juce::File&)> done)
    {
        // The chooser is a member because it must outlive this call while its dialog is open; the
        // next request replaces it.
        fileChooser = std::make_unique<juce::FileChooser>(request.title, request.start, request.pattern);
        const int flags =
            juce::FileBrowserComponent::canSelectFiles |
            (request.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                          : juce::FileBrowserComponent::openMode);
        // The callback is captured by value, as it runs after this function has returned. A
        // cancelled dialog gives an empty file.
        fileChooser->launchAsync(flags, [done](const juce::FileChooser& chooser) { done(chooser.getResult()); });
    };
    createResizeHelper(designWidth, designHeight);
}

MidiSettingsComponent::~MidiSettingsComponent() = default;

// Pairs each child with its layout entry. The constructor and layoutChildren both use this list,
// so a child missing here is neither prepared nor placed.
std::array<CanvasPlacement::Placed, PanelLayouts::MidiSettingsPlace::count> MidiSettingsComponent::placedChildren()
{
    const auto at = [](std::size_t entry) { return &midiSettingsControls[entry]; };
    return {{{&closeButton, at(Place::close)},
             {&title, at(Place::title)},
             {&globalTab, at(Place::globalTab)},
             {&presetTab, at(Place::presetTab)},
             {&featureTable, at(Place::featureTable)},
             {&globalTable, at(Place::globalTable)},
             {&presetTable, at(Place::presetTable)},
             {&importButton, at(Place::importButton)},
             {&exportButton, at(Place::exportButton)},
             {&note, at(Place::note)}}};
}

void MidiSettingsComponent::refreshTables()
{
    globalTable.refresh();
    featureTable.refresh();
    presetTable.refresh();
}

// Sets both tabs itself, so it works when called directly as well as from a click. A table that
// becomes visible refreshes itself through visibilityChanged, so no refresh is needed here.
void MidiSettingsComponent::showGlobalTab()
{
    setTabOn(globalTab, true);
    setTabOn(presetTab, false);
    presetTable.setVisible(false);
    note.setVisible(false);
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&globalTable, &featureTable, &importButton, &exportButton})
        child->setVisible(true);
}

void MidiSettingsComponent::showPresetTab()
{
    setTabOn(presetTab, true);
    setTabOn(globalTab, false);
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&globalTable, &featureTable, &importButton, &exportButton})
        child->setVisible(false);
    presetTable.setVisible(true);
    note.setVisible(true);
}

MidiSettingsComponent::FileRequest MidiSettingsComponent::requestFor(bool save, const juce::String& chooserTitle) const
{
    FileRequest request;
    request.save = save;
    request.title = chooserTitle;
    // Without a handler the folder and pattern stay empty. With one, a global file named
    // "midi.abc" gives the pattern "*.abc" and its own folder as the start.
    if (const Pyrane::MidiLearnHandler* handler = processor.getMidiLearnHandler())
    {
        const juce::File global(handler->getGlobalBindingsFile().getPath().toJuceString());
        request.start = global.getParentDirectory();
        request.pattern = "*" + global.getFileExtension();
    }
    return request;
}

void MidiSettingsComponent::setFileChooserLauncher(FileChooserLauncher launcher)
{
    // The launcher must not be empty, because exchangeBindings calls it without a check.
    launchFileChooser = std::move(launcher);
}

void MidiSettingsComponent::exportBindings()
{
    exchangeBindings(true, "Save Global MIDI Bindings to file...");
}

void MidiSettingsComponent::importBindings()
{
    exchangeBindings(false, "Select a Global MIDI Bindings file to import...");
}

// Without a handler no chooser opens. The answer may come after the popup has been deleted, so it
// holds a SafePointer instead of this, and it fetches the handler anew rather than keeping a
// pointer across the wait.
void MidiSettingsComponent::exchangeBindings(bool save, const juce::String& chooserTitle)
{
    if (processor.getMidiLearnHandler() == nullptr)
        return;
    launchFileChooser(requestFor(save, chooserTitle),
                      [popup = SafePointer<MidiSettingsComponent>(this), save](const juce::File& file)
                      {
                          if (popup == nullptr || file == juce::File())
                              return;
                          Pyrane::MidiLearnHandler* handler = popup->processor.getMidiLearnHandler();
                          if (handler == nullptr)
                              return;
                          const Pyrane::File chosen(Pyrane::String(file.getFullPathName()));
                          // An import replaces the instance's global bindings; the global file
                          // is not rewritten.
                          const Pyrane::Result result =
                              save ? handler->exportBindings(chosen) : handler->importBindings(chosen);
                          // An export changes nothing the tables show, so only a successful import
                          // refreshes them.
                          if (!result.ok)
                              showError(result.message.toJuceString());
                          else if (!save)
                              popup->refreshTables();
                      });
}

void MidiSettingsComponent::showError(const juce::String& message)
{
    // Asynchronous, so the message thread is not blocked, and tied to no component.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error", message, "OK", nullptr);
}

// Showing the popup does not change its children's own visible flags, so the tables'
// visibilityChanged does not run then; this call brings their rows up to date.
void MidiSettingsComponent::afterVisibilityChanged()
{
    // Neither modal nor dimmed: the popup base's showing is not wanted here.
    if (isVisible())
        refreshTables();
}

void MidiSettingsComponent::layoutChildren()
{
    // A layout requested before the resize helper exists is skipped.
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    CanvasPlacement::place(*helper, placedChildren());
    helper->scaleFont(title, titleFontHeight);
    helper->scaleFont(note, noteFontHeight);
}

void MidiSettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}
