// One guitarist's session with the product's editor in its window while a thread of the test's
// own plays the processor as a host's audio thread does: a preset saved from a panel's knob, a
// MIDI learn, user impulse responses, the model selector under the lock, mixer mode, and
// pictures of every page and popup. Every block the thread plays must come out finite.

#include "core/JuceStringConversions.h"
#include "editor/BaseAmpViewComponent.h"
#include "editor/CabViewComponent.h"
#include "editor/style/PluginResourceLoader.h"
#include "processor/HostParameter.h"
#include "processor/PluginProperties.h"
#include "tests/core/ExternalTool.h"
#include "tests/editor/EditorPresetMenus.h"
#include "tests/editor/EditorSession.h"
#include "tests/editor/FooterPopups.h"
#include "tests/editor/PresetTestSupport.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace HostParameter;
using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::leftClick;
using PyraneTest::pumpMessages;
using View = QZVCorvantaOTAudioProcessorEditor::View;
using Place = PanelLayouts::MixerFooterPlace;

namespace
{

// Stands in for the host's audio thread: plays blocks of a quiet tone, paced as a sound card
// asks for them, with the MIDI messages the test hands it, until stopped.
class HostAudioThread
{
public:
    // The thread starts in the constructor's body, after every member has been initialised,
    // because run() reads the mutex, the flag and the counters from its first turn.
    HostAudioThread(juce::AudioProcessor& p, double rate, int size) : processor(p), sampleRate(rate), block(size)
    {
        thread = std::thread([this] { run(); });
    }
    ~HostAudioThread() { stop(); }
    HostAudioThread(const HostAudioThread&) = delete;
    HostAudioThread& operator=(const HostAudioThread&) = delete;

    // May be called twice, as a test's fixture and then the destructor do: after the first join
    // the thread is no longer joinable. The loop looks at the flag once per block, so the join can
    // wait for one block and its pause.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Returns once a whole block holding the messages has been played.
    void send(const std::vector<juce::MidiMessage>& messages)
    {
        // Two blocks are needed because the block now playing may have taken its messages already.
        // With 10 blocks played and the 11th under way, the new messages go into the 12th, so the
        // wait is for a count of 12. Had the 11th not yet taken them, the wait is one block longer
        // than needed. An empty list therefore waits for at least one whole block begun after the
        // call.
        std::uint64_t target = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending.insert(pending.end(), messages.begin(), messages.end());
            target = played.load() + 2;
        }
        // Checking running as well keeps a call made after stop() from waiting for a count that no
        // longer grows.
        while (played.load() < target && running.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::uint64_t blocksPlayed() const { return played.load(); }
    std::uint64_t nonFiniteBlocks() const { return nonFinite.load(); }

private:
    void run()
    {
        // The processor writes its output over the input in this buffer, so the tone is written
        // afresh into both channels for each block.
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::vector<juce::MidiMessage> taken;
        double phase = 0.0;
        const double step = juce::MathConstants<double>::twoPi * 110.0 / sampleRate;
        // For 256 samples at 48000 Hz this is 5333 microseconds, the fraction being dropped.
        const auto period = std::chrono::microseconds(static_cast<long long>(1.0e6 * block / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            {
                // The swap holds the lock for a moment only, not while the block plays. taken was
                // emptied on the turn before, so pending is left empty for the next send().
                std::lock_guard<std::mutex> lock(mutex);
                taken.swap(pending);
            }
            midi.clear();
            // Messages are put one sample apart in the order they were sent. From the 256th on
            // they share the last sample, 255, since a position must lie inside the block; JUCE
            // keeps events at one position in the order they were added.
            int position = 0;
            for (const auto& message : taken)
                midi.addEvent(message, std::min(position++, block - 1));
            taken.clear();
            // The phase runs on from block to block, so the tone has no jump at a block's edge.
            for (int i = 0; i < block; ++i, phase += step)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, i, static_cast<float>(0.1 * std::sin(phase)));
            processor.processBlock(buffer, midi);
            bool finite = true;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < block; ++i)
                    finite = finite && std::isfinite(buffer.getSample(c, i));
            // Counted before played goes up, so whoever sees the block counted as played also sees
            // its verdict.
            if (!finite)
                ++nonFinite;
            ++played;
            // The deadline moves on from the previous deadline, not from the present time. A block
            // that ran late is made up for by shorter pauses, or none, and the average pace stays
            // that of the sample rate.
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    juce::AudioProcessor& processor;
    const double sampleRate;
    const int block;
    std::mutex mutex;
    std::vector<juce::MidiMessage> pending;
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> played{0}, nonFinite{0};
    std::thread thread;
};

// Saves the picture; fails when it is of (nearly) one colour, as it is without fonts or skins.
void expectPicture(const juce::Image& shown, const juce::String& name, double scale)
{
    // A failed ASSERT leaves this function alone; the calling test goes on to its next picture.
    ASSERT_TRUE(shown.isValid()) << name;
    // The canvas is 1600 wide at full scale, so the window must measure 800 at 0.5 and 1200 at
    // 0.75.
    EXPECT_EQ(shown.getWidth(), juce::roundToInt(1600 * scale)) << name;
    PyraneTest::expectManyColours(shown);
    PyraneTest::saveScreenshot(shown, "e2e-" + name + "-" + (scale == 1.0 ? juce::String("1.0") : juce::String(scale)));
}

// Holds one session of processor and editor with a HostAudioThread playing that processor for the
// whole of each test. The editor is opened by the test itself through openEditor(), which must
// come before editor() and commons(), as both follow the session's editor pointer unchecked. The
// checks common to all tests are made in the destructor.
class EditorEndToEnd : public ::testing::Test
{
protected:
    EditorEndToEnd()
    {
        PluginResourceLoader::setInstanceFolder(PyraneTest::committedSkins());
        // The processor must be prepared before the thread below begins to call processBlock, and
        // with the same rate and block size as the thread uses.
        processor().prepareToPlay(sampleRate, block);
        audio = std::make_unique<HostAudioThread>(processor(), sampleRate, block);
    }

    ~EditorEndToEnd() override
    {
        // A test that stopped at a failed assertion can leave a popup or an alert modal. These are
        // cancelled first, and the messages pumped, while the components and the processor still
        // exist.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages(20);
        // Joining the thread before the counters are read makes them final, and nothing plays the
        // processor any more while the session closes.
        audio->stop();
        EXPECT_GT(audio->blocksPlayed(), 0u);
        EXPECT_EQ(audio->nonFiniteBlocks(), 0u);
        session.close();
        // Read last, so it covers each image asked for up to the closing of the editor.
        const juce::StringArray missing = PluginResourceLoader::getInstance().getMissingImages();
        EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
    }

    QZVCorvantaOTAudioProcessor& processor() { return *session.processor; }
    QZVCorvantaOTAudioProcessorEditor& editor() { return *session.editor; }
    // The host's normalised value, from 0 to 1, which the audio thread may change between two
    // calls.
    float value(int parameter) { return processor().getHostParameter(parameter)->getValue(); }
    // Gives a program's metadata as text for comparison: a string as it is, a bool as "true" or
    // "false", and a value of another kind as "?", which shows up in the failure message.
    std::string program(const char* key)
    {
        const Variant& v = processor().getProgramMetadata(String(key));
        return v.isString() ? v.asString().toStdString() : v.isBool() ? (v.getBool() ? "true" : "false") : "?";
    }
    FooterCommons& commons() { return editor().getFooter().getCommons(); }
    // The window pointer can be null when no learn is under way, so both it and its visibility are
    // tested.
    bool learnWindowShows()
    {
        const MidiLearnAlertWindow* window = commons().getLearnWindow();
        return window != nullptr && window->isShowing();
    }

    // The message loop with the processor's service and the editor's refresh, until the
    // condition holds or a loaded machine's while has passed.
    bool waitFor(const std::function<bool()>& condition)
    {
        return PyraneTest::pumpMessagesUntil(
            [&]
            {
                // Both calls come before the condition, so it judges the state of this turn, not
                // of the one before. A learn finished by a message on the audio thread is seen by
                // the test through this loop.
                processor().serviceMessageThreadWork();
                session.refresh();
                return condition();
            });
    }

    // The refresh is called by hand so that the test can check the editor straight after the click
    // without waiting for its timer.
    void clickAndRefresh(juce::Component& control)
    {
        PyraneTest::click(control, leftClick);
        session.refresh();
    }

    // The editor in its window, its preset commands answered by the test.
    QZVCorvantaOTAudioProcessorEditor& openEditor()
    {
        auto& shown = session.openInWindow();
        // The editor takes ownership of the scripted dialogs, and dialogs keeps a plain pointer to
        // them. It is good as long as this editor holds them; opening the editor again replaces
        // it.
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        shown.setPresetDialogs(std::move(scripted));
        PyraneTest::activateWindow(shown);
        return shown;
    }

    // Opens the editor's preset box menu as a click does and presses the items of path in turn.
    static void chooseFromMenu(QZVCorvantaOTAudioProcessorEditor& shown, std::initializer_list<const char*> path)
    {
        // The menu opens through the message loop, hence the pause before its items are pressed.
        // Waiting for it to close keeps the next call from finding the old menu. The editor is a
        // parameter because one test drives the menu of a second session.
        shown.getToolbar().presetBox.showPopup();
        pumpMessages(40);
        PyraneTest::pressMenuItems(path);
        EXPECT_TRUE(PyraneTest::waitForMenusToClose());
    }

    // Amplifier A's page with the panel of the model it plays.
    BaseAmpComponent& ampAPanel()
    {
        editor().showView(View::ampAView);
        session.refresh();
        auto* view = dynamic_cast<BaseAmpViewComponent*>(editor().getViewComponent(View::ampAView));
        EXPECT_NE(view, nullptr);
        // The model's range falls into three equal bands, one per panel: 0.8333334 times 3 is 2.5,
        // giving panel 2. A value of exactly 1 would give 3, so it is held to 2.
        return view->getPanel(std::min(static_cast<int>(value(ampAModel) * 3.0f), 2));
    }

    // The panel's first knob that writes its parameter itself.
    static std::size_t firstBoundKnob(BaseAmpComponent& panel)
    {
        // Rows without a knob, rows not bound and rows with a negative parameter index are passed
        // over, so the row returned can be used with getKnob() and value() directly.
        for (std::size_t row = 0; row < panel.getNumRows(); ++row)
            if (panel.getKnob(row) != nullptr && panel.isBound(row) && panel.getParameterIndex(row) >= 0)
                return row;
        // A function that returns a value can't use gtest's fatal assertions, so the failure is
        // recorded here and row 0 returned.
        ADD_FAILURE() << "no knob on " << panel.getName();
        return 0;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int block = 256;

    // Declared before the session, so the temporary home exists before the processor is made and
    // is removed after the processor has gone.
    TempHome home;
    PyraneTest::EditorSession session;
    ScriptedDialogs* dialogs = nullptr;
    // Stopped before the processor goes.
    std::unique_ptr<HostAudioThread> audio;
};

TEST_F(EditorEndToEnd, AKnobTurnedOnItsPanelAndSavedIntoANewBankIsKeptByANewProcessor)
{
    openEditor();
    BaseAmpComponent& panel = ampAPanel();
    ASSERT_TRUE(panel.isShowing());
    const std::size_t row = firstBoundKnob(panel);
    FilmStripKnob& knob = *panel.getKnob(row);
    const int parameter = panel.getParameterIndex(row);
    const float before = value(parameter);
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // The drag goes towards the farther end of the range: down by 40 from a value above 0.5, up by
    // 40 otherwise. A knob resting at either end thus still has room to turn.
    PyraneTest::click(knob, leftClick, centre, centre.translated(0.0f, before > 0.5f ? 40.0f : -40.0f));
    const float turned = value(parameter);
    // Without a real change the comparison at the end of the test would prove nothing, as a new
    // processor could hold the same value by default.
    ASSERT_NE(turned, before) << "the drag did not turn " << knob.getName();

    // The new bank has to be made first: the preset created next is expected in it, and the bank
    // must then be the current one.
    chooseFromMenu(editor(), {"Current preset", "Save into Bank", "New Bank..."});
    ASSERT_EQ(dialogs->title(), "Create new Bank");
    dialogs->submit("Gig Bank");
    chooseFromMenu(editor(), {"New Preset"});
    ASSERT_EQ(dialogs->title(), "Create preset");
    dialogs->submit("Gig Sound");
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(processor().getProgramBankAggregator().getCurrentBank()->getName().toStdString(), "Gig Bank");

    // Another instance, as a host makes one, reads the banks folder.
    PyraneTest::EditorSession restarted;
    // This session is made after the preset was saved and shares the temporary home, so finding
    // the bank here shows that it reached the disk.
    ASSERT_TRUE(restarted.processor->getProgramBankAggregator().containsBank("Gig Bank"));
    auto& other = restarted.openInWindow();
    PyraneTest::activateWindow(other);
    chooseFromMenu(other, {"Gig Bank", "Gig Sound"});
    EXPECT_EQ(
        restarted.processor->getProgramBankAggregator().getCurrentBank()->getCurrentProgram()->getName().toStdString(),
        "Gig Sound");
    // The same parameter index is read in the other processor, which has not seen the drag; the
    // value can only have come with the chosen preset.
    EXPECT_FLOAT_EQ(restarted.processor->getHostParameter(parameter)->getValue(), turned);
}

TEST_F(EditorEndToEnd, AGlobalLearnFromAnAmplifierKnobCompletesAcrossTheAudioThread)
{
    openEditor();
    BaseAmpComponent& panel = ampAPanel();
    const std::size_t row = firstBoundKnob(panel);
    const int parameter = panel.getParameterIndex(row);
    const juce::File file(PluginProperties::getGlobalMidiBindingsFile().getPath().toJuceString());
    ASSERT_EQ(file.getFileName(), "GlobalMidiBindings.zvmb");
    // The temporary home starts without the file, so its presence later shows that this learn
    // wrote it.
    ASSERT_FALSE(file.exists());

    PyraneTest::runMenuItem(*panel.getKnob(row), "MIDI Learn - Global");
    // The message is sent once the window shows, when the learn is known to be waiting for it.
    ASSERT_TRUE(waitFor([&] { return learnWindowShows(); }));
    EXPECT_EQ(commons().getLearnWindow()->getName(), "MIDI Learn");
    audio->send({juce::MidiMessage::controllerEvent(1, 20, 64)});
    ASSERT_TRUE(waitFor([&] { return !learnWindowShows(); }));

    clickAndRefresh(commons().getMidiButton());
    auto& table = commons().getMidiPopup().getGlobalTable();
    ASSERT_EQ(table.getNumRows(), 1);
    EXPECT_EQ(table.getRows()[0].getMessageText(), "CC # 20");
    // The file is waited for, not checked at once, so the test does not depend on its being
    // written together with the table's row.
    ASSERT_TRUE(waitFor([&] { return file.existsAsFile(); }));
    EXPECT_TRUE(file.loadFileAsString().contains("\"CC\""));
    clickAndRefresh(commons().getMidiButton());

    // The values asked for are 1, 0 and 1. Going down and up again shows that the knob follows the
    // controller whatever value it held before.
    for (const int v : {127, 0, 127})
    {
        audio->send({juce::MidiMessage::controllerEvent(1, 20, v)});
        // No waitFor is needed: send() returns after the block with the message has been
        // processed, and the parameter has been set by then.
        EXPECT_FLOAT_EQ(value(parameter), v / 127.0f);
    }
}

TEST_F(EditorEndToEnd, AUserResponseIsLoadedSteppedAndAFileThatIsNotAudioIsRejected)
{
    const auto irs = home.path() / "irs";
    const std::string tone = " synth 0.01 sine 700 fade 0 0.01 0.008";
    // Two mono tones of 10 ms are made, one at the session's 48000 Hz and 16 bits, the other at
    // 44100 Hz and 24 bits, so that a response with a rate unlike the session's is loaded too.
    // Notes.wav is plain text under an audio name, which leaves its content as the ground for
    // refusal. The test needs sox on the path.
    ExternalTool::run(home.path(), "mkdir irs && sox -D -n -r 48000 -b 16 -c 1 -t wav irs/Room.wav" + tone +
                                       " && sox -D -n -r 44100 -b 24 -c 1 -t wav irs/Stage.wav" + tone +
                                       " && echo not a sound > irs/Notes.wav");
    openEditor();
    editor().showView(View::cabAView);
    session.refresh();
    auto* page = dynamic_cast<CabViewComponent*>(editor().getViewComponent(View::cabAView));
    ASSERT_NE(page, nullptr);
    std::function<void(const juce::File&)> pending;
    // Instead of opening a file dialog, the page's request is kept, and choose() answers it with a
    // file of the test's.
    page->setFileChooser([&pending](const CabViewComponent::FileRequest&, std::function<void(const juce::File&)> answer)
                         { pending = std::move(answer); });
    const auto choose = [&](const char* name)
    {
        // The synchronous notification makes the page ask for a file before this call returns, so
        // pending must be filled by the next line.
        page->getCabinet(0).responseBox.setSelectedId(1, juce::sendNotificationSync);
        ASSERT_TRUE(pending != nullptr);
        // The answer is moved out and pending cleared before it is called, so the check above
        // can't be met on the next call by a request left from this one.
        auto answer = std::move(pending);
        pending = nullptr;
        answer(juce::File((irs / name).string()));
        session.refresh();
    };

    choose("Room.wav");
    EXPECT_EQ(program("IRPathA"), (irs / "Room.wav").string());
    clickAndRefresh(page->getCabinet(0).externalSwitch);
    EXPECT_EQ(value(cabAModel), 1.0f);
    // Played for a while with the response.
    audio->send({});

    // A click arrives as a message.
    page->getCabinet(0).nextResponse.triggerClick();
    // Stage.wav follows Room.wav by name, so one step forward must reach it.
    EXPECT_TRUE(waitFor([&] { return program("IRPathA") == (irs / "Stage.wav").string(); })) << program("IRPathA");
    EXPECT_EQ(page->getCabinet(0).responseBox.getText(), "Stage");
    audio->send({});

    choose("Notes.wav");
    juce::AlertWindow* alert = nullptr;
    // The alert is looked for among the page's own children, and must be modal, so an alert that
    // is merely present does not count.
    for (juce::Component* child : page->getChildren())
        if (auto* window = dynamic_cast<juce::AlertWindow*>(child); window != nullptr && window->isCurrentlyModal())
            alert = window;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getDescription(), "Error. The selected audio file format is not valid for this plug-in.");
    alert->exitModalState(0);
    pumpMessages(40);
    // The refused file changes nothing: the path still names the last response that loaded, and
    // the cabinet still uses the external one.
    EXPECT_EQ(program("IRPathA"), (irs / "Stage.wav").string());
    EXPECT_EQ(value(cabAModel), 1.0f);
    audio->send({});
}

TEST_F(EditorEndToEnd, TheModelSelectorUnderTheLockMovesBothCabinetsOfTheChain)
{
    openEditor();
    // The lock ties the cabinets to the amplifier's model. It is set before the selector is used,
    // since the choice of a model is what should carry the cabinets along.
    ASSERT_TRUE(processor().setProgramMetadata("AmpCabinetALocked", Variant(true)).ok);
    editor().showView(View::ampAView);
    session.refresh();
    auto* view = dynamic_cast<BaseAmpViewComponent*>(editor().getViewComponent(View::ampAView));
    ASSERT_NE(view, nullptr);
    clickAndRefresh(view->getModelButton());
    ASSERT_TRUE(view->isModelSelectorOpen());
    // Column 1, row 2: JUCE counts rows from 0, so this is the third model, "Amp 3".
    juce::Component& row = *view->getModelSelector().getTable().getCellComponent(1, 2);
    row.mouseDown(PyraneTest::mouseEvent(row, {10.0f, 10.0f}, leftClick, {10.0f, 10.0f}));
    ASSERT_TRUE(waitFor([&] { return !view->isModelSelectorOpen(); }));
    EXPECT_EQ(view->getModelButton().getButtonText(), "Amp 3");
    // This is 2.5 divided by 3, the middle of the third model's band.
    EXPECT_FLOAT_EQ(value(ampAModel), 0.8333334f);
    EXPECT_EQ(program("InternalCabinetA"), "Cab 3");
    EXPECT_EQ(program("InternalCabinetA2"), "Cab 3");
    audio->send({});
}

TEST_F(EditorEndToEnd, MixerModeArrowsAndLeavingItFromCabinetBShowsCabinetA)
{
    openEditor();
    clickAndRefresh(editor().getMixerModeButton());
    ASSERT_GE(value(mixerMode), 0.5f);
    FooterMixerComponent& mixer = editor().getMixerFooter();
    ASSERT_TRUE(mixer.isShowing());

    const float ampB = value(ampBModel);
    // The arrow does two things, checked separately: it steps amplifier B's model and brings
    // amplifier B's page to the front.
    clickAndRefresh(mixer.getControl(Place::ampBNext));
    EXPECT_NE(value(ampBModel), ampB);
    EXPECT_EQ(editor().getCurrentView(), View::ampBView);
    audio->send({});

    ASSERT_TRUE(processor().setProgramMetadata("AmpCabinetBLocked", Variant(true)).ok);
    // Read after the lock is set, so a cabinet changed by the lock itself would not be taken for
    // the arrow's doing.
    const std::string cabinet = program("InternalCabinetB");
    clickAndRefresh(mixer.getControl(Place::cabBNext));
    // Choosing a cabinet by hand releases the lock, as cabinet and amplifier no longer go
    // together.
    EXPECT_EQ(program("AmpCabinetBLocked"), "false");
    EXPECT_NE(program("InternalCabinetB"), cabinet);
    EXPECT_EQ(editor().getCurrentView(), View::cabBView);
    audio->send({});

    // Cabinet B's page is showing at this point, and it belongs to mixer mode, so leaving the mode
    // has to move the editor to chain A's page of the same kind.
    clickAndRefresh(editor().getMixerModeButton());
    EXPECT_LT(value(mixerMode), 0.5f);
    EXPECT_EQ(editor().getCurrentView(), View::cabAView);
    EXPECT_TRUE(editor().getViewComponent(View::cabAView)->isShowing());
    EXPECT_FALSE(mixer.isVisible());
    EXPECT_TRUE(editor().getFooter().isShowing());
}

// Every page, the mixer footer and each popup, at each scale, from the editor's window.
TEST_F(EditorEndToEnd, PicturesOfEveryPageTheMixerFooterAndEachPopup)
{
    // The mixer flag goes with the page: chain B's pages need mixer mode on. The last entry shows
    // amplifier A again, this time for the mixer footer beneath it.
    const struct
    {
        const char* name;
        int view;
        bool mixer;
    } pages[] = {{"amp-a", View::ampAView, false},      {"stomps", View::stompsView, false},
                 {"cab-a", View::cabAView, false},      {"effects", View::effectsView, false},
                 {"amp-b", View::ampBView, true},       {"cab-b", View::cabBView, true},
                 {"mixer-footer", View::ampAView, true}};
    // The model selector's entry captures this pointer by reference, so it follows the page of
    // whichever editor is open. It is set anew at each scale before the popups are opened, because
    // closing the session ends the old page.
    BaseAmpViewComponent* ampView = nullptr;
    std::vector<PyraneTest::FooterPopup> popups = PyraneTest::footerPopups(processor());
    popups.push_back({"model-selector", [&](FooterCommons&) { clickAndRefresh(ampView->getModelButton()); },
                      [&](FooterCommons&) { ampView->getModelSelector().setVisible(false); },
                      [&](FooterCommons&) { return ampView->isModelSelectorOpen(); }});
    for (const double scale : {0.5, 0.75, 1.0})
    {
        // The scale is set while no editor is open, so each window is built at its size from the
        // start.
        ASSERT_TRUE(processor().setSessionMetadata("GUIScalingFactor", Variant(scale)).ok);
        openEditor();
        for (const auto& p : pages)
        {
            SCOPED_TRACE(juce::String(p.name) + " " + juce::String(scale));
            // The mode is switched and refreshed before the page is asked for, so that a page of
            // chain B is allowed when showView() runs.
            processor().getHostParameter(mixerMode)->setValueNotifyingHost(p.mixer ? 1.0f : 0.0f);
            session.refresh();
            editor().showView(p.view);
            session.refresh();
            ASSERT_EQ(editor().getCurrentView(), p.view);
            ASSERT_EQ(editor().getMixerFooter().isShowing(), p.mixer);
            pumpMessages(40);
            expectPicture(PyraneTest::captureWindow(editor()), p.name, scale);
        }
        // The page loop ends in mixer mode. The popups belong to the ordinary footer, and the
        // model selector to amplifier A's page, so both are brought back first.
        processor().getHostParameter(mixerMode)->setValueNotifyingHost(0.0f);
        editor().showView(View::ampAView);
        session.refresh();
        ampView = dynamic_cast<BaseAmpViewComponent*>(editor().getViewComponent(View::ampAView));
        ASSERT_NE(ampView, nullptr);
        for (const auto& p : popups)
        {
            SCOPED_TRACE(juce::String(p.name) + " " + juce::String(scale));
            p.open(commons());
            session.refresh();
            ASSERT_TRUE(waitFor([&] { return p.shows(commons()); }));
            pumpMessages(40);
            expectPicture(PyraneTest::captureWindow(editor()), juce::String("popup-") + p.name, scale);
            // Each popup is closed before the next opens; otherwise it would appear in the next
            // picture, and a modal one could block the next button.
            p.close(commons());
            session.refresh();
            pumpMessages(30);
        }
        session.close();
    }
}

} // namespace
