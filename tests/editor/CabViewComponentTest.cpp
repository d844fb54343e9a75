/*
 * Drives the cabinet page of an amplifier plug-in as a user would and checks what reaches the host
 * parameters, the program metadata and the screen. Most tests build a CabPage, which owns a
 * processor and the view for one chain and catches file requests, so that a test can answer them
 * itself. State is stored through the processor, or a control is worked; the message queue is then
 * pumped where a click is posted, and refreshFromParameters() makes the view take up the stored
 * state. Expected values are written out as literal indices, ids and texts, so a renumbering in
 * the code under test shows up here.
 */
#include "editor/CabViewComponent.h"
#include "cabinet/CabSimulator.h"
#include "core/JuceStringConversions.h"
#include "editor/BuiltInCabinets.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/core/ExternalTool.h"
#include "tests/panels/CommittedSkins.h"
#include "tests/panels/ControlEvents.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace PyraneTest;
using Pyrane::CabSimulator;
using Pyrane::Variant;
namespace fs = std::filesystem;

namespace
{

// Records which host parameters change, by index.
struct ParameterLog : juce::AudioProcessorListener
{
    // A set keeps one entry per index, so its size counts distinct parameters and not the number
    // of changes.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changed.insert(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::set<int> changed;
};

// One processor and the cabinet page of one chain, on screen, with the file chooser answered
// by the test: the requests wait in `requests` until answer() is called.
struct CabPage
{
    // The view works on the processor by reference, so the processor is built first. The page is
    // laid out on a design of 1600 by 900 units; the default scale of 0.75 gives a view of 1200 by
    // 675 pixels.
    explicit CabPage(int chain, float scale = 0.75f)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&ZorvikLookAndFeel::getInstance());
        processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
        view = std::make_unique<CabViewComponent>(*processor, chain, "CabinetView");
        // The lambda captures this, so a CabPage has to stay at its address for as long as the
        // view can call the chooser. A later request overwrites the pending answer, while the list
        // of requests keeps growing.
        view->setFileChooser(
            [this](const CabViewComponent::FileRequest& request, std::function<void(const juce::File&)> answer)
            {
                requests.push_back(request);
                pending = std::move(answer);
            });
        view->setSize(juce::roundToInt(1600 * scale), juce::roundToInt(900 * scale));
        view->addToDesktop(0);
        view->setVisible(true);
        // Brings the controls in line with the parameters before a test reads or turns one.
        view->refreshFromParameters();
    }
    // Teardown order matters: open alerts and menus are dismissed while the view they belong to
    // still exists, then the view goes before the processor it refers to. The default look and
    // feel is put back last, when no component of the page is left to use it.
    ~CabPage()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        closeMenus();
        view.reset();
        processor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    int chain() const { return view->getChain(); }
    juce::AudioProcessorParameter& parameter(int index) { return *processor->getHostParameter(index); }
    float value(int index) { return parameter(index).getValue(); }
    // Takes the normalised value from 0 to 1 and goes through the host notification, so listeners
    // see the change just as they would see one from a host.
    void set(int index, float v) { parameter(index).setValueNotifyingHost(v); }
    // A parameter of this page's chain, named by its chain-A member.
    int of(HostParameter::Index chainA) const { return HostParameter::forChain(chainA, chain()); }
    const Variant& meta(const std::string& key) { return processor->getProgramMetadata(Pyrane::String(key)); }
    bool setMeta(const std::string& key, const Variant& v) { return processor->setProgramMetadata(key, v).ok; }
    std::string key(const char* chainA) const
    {
        // The last 'A' is the chain letter, hence rfind: "AmpCabinetALocked" also begins with an
        // 'A', and must become "AmpCabinetBLocked". A suffix is kept, so "IRPathA2" becomes
        // "IRPathB2". The name given must contain an 'A', as the result of rfind is used as an
        // index unchecked.
        std::string k(chainA);
        if (chain() == 1)
            k[k.rfind('A')] = 'B';
        return k;
    }
    std::string path(int cabinet)
    {
        // Cabinets count from 0 here while the keys count from 1 and leave the 1 out: cabinet 0
        // reads "IRPathA" and cabinet 1 reads "IRPathA2". A value that is not text, such as void,
        // reads as an empty path.
        const Variant& v = meta(key(cabinet == 0 ? "IRPathA" : "IRPathA2"));
        return v.isString() ? v.asString().toStdString() : std::string();
    }
    void answer(const fs::path& chosen)
    {
        // A failed assertion here returns from answer() alone, so the calling test goes on and
        // fails at its own checks as well.
        ASSERT_TRUE(pending != nullptr) << "no file was asked for";
        // The callback is taken out and the member cleared before the call. A callback that asks
        // for another file can then store its new answer without it being wiped afterwards, and a
        // second answer() without a new request is caught by the assertion.
        auto callback = std::move(pending);
        pending = nullptr;
        // An empty path becomes a default juce::File, which is how the tests express that the user
        // cancelled.
        callback(chosen.empty() ? juce::File() : juce::File(chosen.string()));
    }
    // The failure alert over the page, if one shows.
    juce::AlertWindow* alert()
    {
        // The alert is looked for among the view's own children and has to be modal still, so a
        // window that has been dismissed but not yet deleted does not count.
        for (juce::Component* child : view->getChildren())
            if (auto* window = dynamic_cast<juce::AlertWindow*>(child); window != nullptr && window->isCurrentlyModal())
                return window;
        return nullptr;
    }
    void pressOk()
    {
        juce::AlertWindow* window = alert();
        ASSERT_NE(window, nullptr);
        // Leaving the modal state is completed through the message loop, so messages are pumped
        // before the caller looks at the page again.
        window->exitModalState(0);
        pumpMessages(40);
    }
    CabViewComponent::Cabinet& cabinet(int k) { return view->getCabinet(k); }

    // Members are constructed in this order before the constructor body runs, so the temporary
    // home and the skins are in place when the processor and the view are created. They are
    // destroyed in reverse, after the destructor body has already released view and processor.
    TempHome home;
    CommittedSkins skins;
    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
    std::unique_ptr<CabViewComponent> view;
    std::vector<CabViewComponent::FileRequest> requests;
    std::function<void(const juce::File&)> pending;
};

// "text=id" for every item of a box's menu, submenus as "name>[...]", headings as "#text".
std::string describe(const juce::PopupMenu& menu)
{
    std::string out;
    // The iterator walks one level; submenus are entered by the recursive call below, which is
    // what puts their items inside the brackets. A tick is written as "*" after an item's id but
    // directly after a submenu's name, as in "Custom Tones*>[...]".
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        const auto& item = items.getItem();
        if (!out.empty())
            out += "|";
        if (item.isSeparator)
            out += "-";
        else if (item.isSectionHeader)
        {
            out += "#";
            out += item.text.toStdString();
        }
        else if (item.subMenu != nullptr)
            out += item.text.toStdString() + (item.isTicked ? "*" : "") + ">[" + describe(*item.subMenu) + "]";
        else
            out += item.text.toStdString() + "=" + std::to_string(item.itemID) + (item.isTicked ? "*" : "");
    }
    return out;
}

// Reports whether the component itself is hit by the mouse; the separate flag for its children is
// read because the call demands it and then dropped.
bool takesClicks(const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks(self, children);
    return self;
}

// The texts of a window's buttons.
juce::StringArray buttonsOf(juce::Component& window)
{
    juce::StringArray texts;
    for (juce::Component* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            texts.add(button->getButtonText());
    return texts;
}

// Searches submenus too, which the cabinets from "Cab 4" on need. The pointer refers to an item
// inside the menu and is good only while that menu is unchanged. Separators and headings carry id
// 0, so ask for a non-zero id.
const juce::PopupMenu::Item* findItem(const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator items(menu, true); items.next();)
        if (items.getItem().itemID == id)
            return &items.getItem();
    return nullptr;
}

// Folders of short responses written by sox and a shell: "irs" holds a.WAV, B.wav and c.aif,
// with a folder "d.wav" and a pipe "e.wav" beside them; "bad" holds bad.wav (text) and a pipe
// pipe.wav; "one" holds only.wav alone.
struct ResponseFolders
{
    explicit ResponseFolders(const fs::path& root) : irs(root / "irs"), bad(root / "bad"), one(root / "one")
    {
        for (const fs::path& folder : {irs, bad, one})
            fs::create_directories(folder);
        // Four milliseconds of a 900 Hz sine, faded out over the last three: 192 samples at 48000
        // Hz, so the files are quick to write and to load. The -D option turns dither off, which
        // keeps the samples the same from run to run.
        const std::string tone = " synth 0.004 sine 900 fade 0 0.004 0.003";
        // The names test the listing as much as the audio does: the upper-case extension needs a
        // match that ignores case, and "a" before "B" needs an order that ignores case, since
        // plain byte order would put "B" first.
        ExternalTool::run(irs, "sox -D -n -r 48000 -b 16 -c 1 -t wav a.WAV" + tone);
        ExternalTool::run(irs, "sox -D -n -r 44100 -b 24 -c 1 -t wav B.wav" + tone);
        // Real audio under another extension, so it is the "*.wav" pattern that has to keep it out
        // of the list.
        ExternalTool::run(irs, "sox -D -n -r 48000 -b 16 -c 1 -t aiff c.aif" + tone);
        // Both names match the pattern but neither is a regular file. A pipe is the harder case,
        // because opening one for reading blocks until something writes to it.
        ExternalTool::run(irs, "mkdir d.wav && mkfifo e.wav");
        ExternalTool::run(bad, "echo 'not audio at all' > bad.wav && mkfifo pipe.wav");
        ExternalTool::run(one, "sox -D -n -r 48000 -b 16 -c 1 -t wav only.wav" + tone);
    }
    fs::path irs, bad, one;
};

// A stored value as the tests compare it: its text, "(void)" or "(other)".
std::string textOf(const Variant& value)
{
    // Keeping void apart from other non-text values lets a comparison tell a key without a value
    // from one that holds, say, a number.
    return value.isString() ? value.asString().toStdString() : value.isVoid() ? "(void)" : "(other)";
}

// The "Custom Tones" submenu's items, "Cab 4" to "Cab 20", one of them ticked (0: none).
std::string customTones(int ticked)
{
    std::string out;
    // Menu ids are 99 plus the cabinet's number, so the submenu runs from "Cab 4" at 103 to "Cab
    // 20" at 119. With ticked = 6 the third entry ends in "=105*".
    for (int n = 4; n <= 20; ++n)
    {
        // Appended piece by piece: GCC 12 warns falsely on a chain of concatenations here.
        out += n > 4 ? "|" : "";
        // The text comes from the same function the menu may be built with, so this helper pins
        // the ids, the order and the tick; the wording is pinned by literals elsewhere in the
        // tests.
        out += BuiltInCabinets::displayText(Variant(BuiltInCabinets::keyFor(n))).toStdString();
        out += "=";
        out += std::to_string(99 + n);
        out += n == ticked ? "*" : "";
    }
    return out;
}

// Checks the two halves of stepping separately: numberOf() turns a stored value into a number, and
// stepped() moves that number round the list.
TEST(BuiltInCabinets, KeysStepRoundTheCabinetsAndAnyOtherValueStartsAtAnEnd)
{
    TempHome home;
    const int n = BuiltInCabinets::count();
    // The expected neighbours below assume a list of 20, so another count stops the test here.
    ASSERT_EQ(n, 20);
    struct Case
    {
        Variant key;
        int number, next, previous;
    };
    // Text without a number and values that are not text parse as 0. Numbers outside 1 to 20 are
    // returned as read, so "Cab 99" gives 99, and it is stepped() that sends them to an end:
    // forward to 1, back to 20. Text after the number is ignored, so "Cab 12 B" counts as 12.
    const Case cases[] = {
        {Variant("Cab 7"), 7, 8, 6},     {Variant("Cab 1"), 1, 2, 20},   {Variant("Cab 20"), 20, 1, 19},
        {Variant("Cab 19"), 19, 20, 18}, {Variant("Cab x"), 0, 1, 20},   {Variant(""), 0, 1, 20},
        {Variant("Cab"), 0, 1, 20},      {Variant(), 0, 1, 20},          {Variant(3.0), 0, 1, 20},
        {Variant("Cab 99"), 99, 1, 20},  {Variant("Cab -4"), -4, 1, 20}, {Variant("Cab 12 B"), 12, 13, 11},
    };
    for (const Case& c : cases)
    {
        const int number = BuiltInCabinets::numberOf(c.key);
        EXPECT_EQ(number, c.number) << textOf(c.key);
        EXPECT_EQ(BuiltInCabinets::stepped(number, true), c.next) << textOf(c.key);
        EXPECT_EQ(BuiltInCabinets::stepped(number, false), c.previous) << textOf(c.key);
    }
    EXPECT_EQ(BuiltInCabinets::keyFor(17).toStdString(), "Cab 17");
    EXPECT_EQ(BuiltInCabinets::displayText(Variant("Cab 1")), "Cab 1 - Matching Amp 1");
    EXPECT_EQ(BuiltInCabinets::displayText(Variant("Cab 4")), "Cab 4 - Closed 4x12 Tight");
    // Unlike numberOf(), which returns a number even when it is out of range, the text falls back
    // to the placeholder for a number past the end, for a lower-case key and for values that are
    // not text.
    for (const Variant& none : {Variant("Cab 21"), Variant("cab 1"), Variant(), Variant(true)})
        EXPECT_EQ(BuiltInCabinets::displayText(none), "Select a cabinet...");
}

TEST(CabView, MapsTheBlocksIndicesAndKeysToItsChain)
{
    // Indexed by the local parameter number, with -1 at both ends for locals that have no host
    // parameter. The tables hold 23 entries and the loop below reads up to and including
    // NumParameters, so that constant must not exceed 22 unless the tables grow with it.
    const int chainA[] = {-1,  106, 117, 118, 119, 120, 121, 122, 123, 131, 132, 135,
                          136, 137, 138, 139, 140, 141, 142, 143, 144, 155, -1};
    // No fixed offset leads from one chain to the other: 106 pairs with 108, 117 with 124, 135
    // with 145 and 155 with 156. That is why both tables are spelled out.
    const int chainB[] = {-1,  108, 124, 125, 126, 127, 128, 129, 130, 133, 134, 145,
                          146, 147, 148, 149, 150, 151, 152, 153, 154, 156, -1};
    // Column 0 is the name without a chain, columns 1 and 2 the stored key of chain A and chain B,
    // hence key[chain + 1] in the loop. The chain letter goes before a trailing 2 or in the middle
    // of the name, so it can't simply be appended.
    const char* keys[][3] = {
        {"InternalCabinet", "InternalCabinetA", "InternalCabinetB"},
        {"InternalCabinet2", "InternalCabinetA2", "InternalCabinetB2"},
        {"IRPath", "IRPathA", "IRPathB"},
        {"IRPath2", "IRPathA2", "IRPathB2"},
        {"AmpLock", "AmpCabinetALocked", "AmpCabinetBLocked"},
        {"CabsLinkDistance", "CabsALinkDistance", "CabsBLinkDistance"},
        {"CabsLinkHPF", "CabsALinkHPF", "CabsBLinkHPF"},
        {"CabsLinkLPF", "CabsALinkLPF", "CabsBLinkLPF"},
    };
    for (int chain : {0, 1})
    {
        CabPage page(chain);
        for (int local = 0; local <= CabSimulator::NumParameters; ++local)
            EXPECT_EQ(page.view->getParameterIndex(local), (chain == 0 ? chainA : chainB)[local])
                << "chain " << chain << ", local " << local;
        // A local index below the range has to be answered with -1 as well, and not read in front
        // of a table.
        EXPECT_EQ(page.view->getParameterIndex(-1), -1);
        for (const auto& key : keys)
            EXPECT_EQ(page.view->getMetadataKey(key[0]).toStdString(), key[chain + 1]) << key[0];
    }
}

TEST(CabView, TheBuiltInMenusHoldTheCabinetsByCategoryWithTheirIds)
{
    CabPage page(0);
    ASSERT_TRUE(page.setMeta("AmpCabinetALocked", Variant(false)));
    ASSERT_TRUE(page.setMeta("InternalCabinetA", Variant("Cab 2")));
    ASSERT_TRUE(page.setMeta("InternalCabinetA2", Variant("Cab 6")));
    page.view->refreshBuiltInCabinetMenus();
    // The first three cabinets sit at the top level and the rest in the submenu, with ids that run
    // on across both: 100 to 102, then 103 to 119.
    const std::string top = "#Internal cabinets|Cab 1 - Matching Amp 1=100|Cab 2 - Matching Amp 2=101|"
                            "Cab 3 - Matching Amp 3=102|#Internal IRs|";
    // Cabinet 1 holds "Cab 2", a top-level entry, so nothing in the submenu is ticked. Cabinet 2
    // holds "Cab 6", so both that item and the submenu leading to it carry a tick.
    EXPECT_EQ(describe(*page.cabinet(0).builtInBox.getRootMenu()), top + "Custom Tones>[" + customTones(0) + "]");
    EXPECT_EQ(describe(*page.cabinet(1).builtInBox.getRootMenu()), top + "Custom Tones*>[" + customTones(6) + "]");
    EXPECT_EQ(page.cabinet(0).builtInBox.getSelectedId(), 101);
    EXPECT_EQ(page.cabinet(1).builtInBox.getSelectedId(), 105);

    // An external cabinet's box shows no choice, and nothing selected reads as the label does.
    page.set(HostParameter::cabA2Model, 1.0f);
    // The box is rebuilt from the mode as well as from the stored key: the key still says "Cab 6",
    // yet an external cabinet selects id 0.
    page.view->refreshBuiltInCabinetMenus();
    EXPECT_EQ(page.cabinet(1).builtInBox.getSelectedId(), 0);
    EXPECT_EQ(page.cabinet(1).builtInBox.getTextWhenNothingSelected(), "Select a cabinet...");
    // The submenu's tick has to go together with the selection.
    EXPECT_EQ(describe(*page.cabinet(1).builtInBox.getRootMenu()).find("Custom Tones*"), std::string::npos);
    page.view->refreshFromParameters();
    EXPECT_EQ(page.cabinet(0).name.getText(), "Cab 2 - Matching Amp 2");
    // The label goes on naming the stored cabinet while the box beneath it has nothing selected,
    // so the two are filled from different conditions.
    EXPECT_EQ(page.cabinet(1).name.getText(), "Cab 6 - Closed 4x12 Scooped");
    // The box's own text is never seen: the label lies over it.
    EXPECT_EQ(page.cabinet(0).builtInBox.findColour(juce::ComboBox::textColourId).getAlpha(), 0);
    // A label that took clicks would keep them from the box it covers, and the menu could not be
    // opened.
    EXPECT_FALSE(takesClicks(page.cabinet(0).name));
}

TEST(CabView, ChoosingABuiltInCabinetMakesItInternalAndReleasesTheLock)
{
    struct Case
    {
        int chain, cabinet, id;
        HostParameter::Index model;
        const char* key;
        const char* cabinetKey;
    };
    // The ids follow the same sum of 99 plus the number: 104 is "Cab 5", 119 is "Cab 20" and 100
    // is "Cab 1". The rows cover both ends of the list, both cabinets and both chains.
    const Case cases[] = {
        {1, 1, 104, HostParameter::cabB2Model, "InternalCabinetB2", "Cab 5"},
        {0, 0, 119, HostParameter::cabAModel, "InternalCabinetA", "Cab 20"},
        {0, 1, 100, HostParameter::cabA2Model, "InternalCabinetA2", "Cab 1"},
    };
    for (const Case& c : cases)
    {
        CabPage page(c.chain);
        // Both chains are locked first, so that the test can show one lock being released and the
        // other one staying.
        for (const char* lock : {"AmpCabinetALocked", "AmpCabinetBLocked"})
            ASSERT_TRUE(page.setMeta(lock, Variant(true)));
        // Starting from external makes the switch to internal visible as a change from 1 to 0.
        page.set(c.model, 1.0f);
        page.view->refreshBuiltInCabinetMenus();
        const juce::PopupMenu::Item* item = findItem(*page.cabinet(c.cabinet).builtInBox.getRootMenu(), c.id);
        ASSERT_NE(item, nullptr);
        // Each of these menu items carries its own action, which is called directly here without
        // opening the menu or going through the box's selection.
        item->action();
        EXPECT_EQ(page.value(c.model), 0.0f) << c.key;
        EXPECT_EQ(textOf(page.meta(c.key)), c.cabinetKey);
        EXPECT_FALSE(page.meta(page.key("AmpCabinetALocked")).getBool());
        // The type is checked next to the value, so that releasing the lock stores false and does
        // not just leave the key without a boolean.
        EXPECT_TRUE(page.meta(page.key("AmpCabinetALocked")).isBool());
        // The other chain is left alone.
        EXPECT_TRUE(page.meta(c.chain == 0 ? "AmpCabinetBLocked" : "AmpCabinetALocked").getBool());
    }
}

TEST(CabView, StepsTheBuiltInCabinetRoundTheListKeepingTheMode)
{
    struct Case
    {
        const char* what;
        Variant from; // written into the program as it stands, as a damaged preset could hold it
        bool forward;
        const char* to;
    };
    const Case cases[] = {
        {"Cab 20 forward", Variant("Cab 20"), true, "Cab 1"},
        {"Cab 1 back", Variant("Cab 1"), false, "Cab 20"},
        {"Cab 7 forward", Variant("Cab 7"), true, "Cab 8"},
        {"Cab 7 back", Variant("Cab 7"), false, "Cab 6"},
        {"unparsed back", Variant("Cabinet"), false, "Cab 20"},
        {"unparsed forward", Variant("Cabinet"), true, "Cab 1"},
        {"null forward", Variant(), true, "Cab 1"},
    };
    // Stepping has to work alike in both modes, so each row runs twice, on a fresh page each time.
    for (const bool external : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (external ? ", external" : ", internal"));
            CabPage page(1);
            page.set(HostParameter::cabB2Model, external ? 1.0f : 0.0f);
            page.processor->getProgramBankAggregator().getCurrentBank()->getCurrentProgram()->setMetadataValue(
                "InternalCabinetB2", c.from);
            (c.forward ? page.cabinet(1).nextBuiltIn : page.cabinet(1).previousBuiltIn).triggerClick();
            // triggerClick() posts the click to the message queue, so nothing has happened until
            // messages are pumped.
            pumpMessages(20);
            EXPECT_EQ(textOf(page.meta("InternalCabinetB2")), c.to);
            // Stepping releases the lock just as choosing from the menu does, but the mode stays
            // as it was, where the menu would have made the cabinet internal.
            EXPECT_FALSE(page.meta("AmpCabinetBLocked").getBool());
            EXPECT_EQ(page.value(HostParameter::cabB2Model), external ? 1.0f : 0.0f);
            // The same cabinet of the other chain must still hold the value it started with.
            EXPECT_EQ(textOf(page.meta("InternalCabinetA2")), "Cab 1");
        }
}

TEST(CabView, TheResponseBoxListsTheWavFilesOfTheStoredFilesFolder)
{
    CabPage page(0);
    const ResponseFolders folders(page.home.path());
    auto& box = page.cabinet(0).responseBox;
    // With no stored path there is no folder to list, so the box holds the "Load..." entry and a
    // separator and nothing else.
    EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-");
    EXPECT_EQ(box.getTextWhenNothingSelected(), "No external IR Selected");
    EXPECT_FALSE(page.cabinet(0).missingFileWarning.isVisible());

    // Both files lie in the same folder, so the list must come out the same whichever is stored,
    // and just the selection moves.
    for (const char* stored : {"B.wav", "a.WAV"})
    {
        ASSERT_TRUE(page.setMeta("IRPathA", Variant((folders.irs / stored).string().c_str()))) << stored;
        page.view->refreshImpulseResponseBox(0);
        // File ids start at 1000, clear of the 1 that "Load..." uses. The extension is dropped,
        // and the .aif file, the folder and the pipe stay out.
        EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-|a=1000|B=1001");
        EXPECT_EQ(box.getSelectedId(), std::string(stored) == "a.WAV" ? 1000 : 1001);
        EXPECT_FALSE(page.cabinet(0).missingFileWarning.isVisible());
    }
    // Cabinet 2 has its own list.
    EXPECT_EQ(describe(*page.cabinet(1).responseBox.getRootMenu()), "Load...=1|-");
    // Storing a path never changes the mode.
    EXPECT_EQ(page.value(HostParameter::cabAModel), 0.0f);
}

TEST(CabView, AFileChosenThroughTheChooserIsStoredAndListed)
{
    CabPage page(0);
    const ResponseFolders folders(page.home.path());
    auto& box = page.cabinet(0).responseBox;
    // The synchronous notification runs the box's handler inside this call, so the request is
    // already recorded on the next line.
    box.setSelectedId(1, juce::sendNotificationSync);
    ASSERT_EQ(page.requests.size(), 1u);
    EXPECT_EQ(page.requests[0].title, "Select an Impulse Response file to load...");
    EXPECT_EQ(page.requests[0].patterns, "*.wav");
    // Neither cabinet of this fresh page has a file yet, which leaves the documents folder as the
    // place to start.
    EXPECT_EQ(page.requests[0].start, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
    page.answer(folders.irs / "B.wav");
    EXPECT_EQ(page.path(0), (folders.irs / "B.wav").string());
    // Loading a file stores the path but does not switch the cabinet to external; that is left to
    // the mode switch.
    EXPECT_EQ(page.value(HostParameter::cabAModel), 0.0f);
    EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-|a=1000|B=1001");
    EXPECT_EQ(box.getSelectedId(), 1001);
    EXPECT_EQ(box.getText(), "B");
    EXPECT_EQ(page.alert(), nullptr);

    // Cancelled: nothing changes, the box is rebuilt.
    box.setSelectedId(1, juce::sendNotificationSync);
    // Before the answer the box stands on "Load..."; after a cancel it has to name the stored file
    // again.
    page.answer({});
    EXPECT_EQ(page.path(0), (folders.irs / "B.wav").string());
    EXPECT_EQ(box.getSelectedId(), 1001);

    // Choosing from the list.
    box.setSelectedId(1000, juce::sendNotificationSync);
    EXPECT_EQ(page.path(0), (folders.irs / "a.WAV").string());
    // Still the two requests from above: picking a listed file stores it without opening the
    // chooser.
    EXPECT_EQ(page.requests.size(), 2u);
}

TEST(CabView, TheChooserStartsAtTheCabinetsFileElseTheOthersElseTheDocuments)
{
    struct Case
    {
        const char* what;
        const char* own;   // in "irs", or "" for none
        const char* other; // likewise
        int cabinet;
        const char* start; // "" for the documents folder
    };
    const Case cases[] = {
        {"own file", "a.WAV", "B.wav", 1, "a.WAV"},
        {"the other cabinet's file", "", "B.wav", 1, "B.wav"},
        {"the other cabinet's file, for cabinet 1", "", "a.WAV", 0, "a.WAV"},
        {"neither", "", "", 1, ""},
        {"own file deleted", "deleted.wav", "B.wav", 1, "B.wav"},
        {"both deleted", "deleted.wav", "deleted.wav", 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CabPage page(0);
        const ResponseFolders folders(page.home.path());
        // The copy is a valid response while its path is stored and is removed only further down,
        // so these rows test a path that was good when it was written and has since lost its file.
        ExternalTool::run(folders.irs, "cp B.wav deleted.wav");
        const char* keys[] = {"IRPathA", "IRPathA2"};
        // Places the two names by cabinet: with cabinet = 1, "own" goes to "IRPathA2" and "other"
        // to "IRPathA"; with 0 it is the reverse. An empty name stores nothing, so that key keeps
        // its starting value.
        for (auto [name, cabinet] : {std::pair{c.own, c.cabinet}, std::pair{c.other, 1 - c.cabinet}})
        {
            if (*name != 0)
            {
                ASSERT_TRUE(page.setMeta(keys[cabinet], Variant((folders.irs / name).string().c_str())));
            }
        }
        fs::remove(folders.irs / "deleted.wav");
        page.cabinet(c.cabinet).responseBox.setSelectedId(1, juce::sendNotificationSync);
        ASSERT_EQ(page.requests.size(), 1u);
        // The expected start is the file itself and not its folder.
        const juce::File expected = *c.start == 0 ? juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                                  : juce::File((folders.irs / c.start).string());
        EXPECT_EQ(page.requests[0].start, expected);
    }
}

TEST(CabView, AFileThatIsNotAudioOrAPipeShowsTheAlertAndKeepsTheStoredFile)
{
    // Text fails to parse as audio, while a pipe has to be turned down without a read that would
    // block the test. Each is tried both as the chooser's answer and as an entry of a list already
    // on show.
    for (const char* chosen : {"bad.wav", "pipe.wav"})
        for (const bool throughChooser : {true, false})
        {
            SCOPED_TRACE(std::string(chosen) + (throughChooser ? " through the chooser" : " set beside"));
            CabPage page(0);
            const ResponseFolders folders(page.home.path());
            const std::string kept = (folders.irs / "B.wav").string();
            ASSERT_TRUE(page.setMeta("IRPathA2", Variant(kept.c_str())));
            // Builds the list with "a" at 1000 and "B" at 1001 while both files are still good.
            // The second path relies on this: id 1000 keeps standing for a.WAV after that file has
            // been replaced.
            page.view->refreshImpulseResponseBox(1);
            auto& box = page.cabinet(1).responseBox;
            if (throughChooser)
            {
                box.setSelectedId(1, juce::sendNotificationSync);
                page.answer(folders.bad / chosen);
            }
            else
            {
                // Another file of the folder that went bad since the list was built.
                ExternalTool::run(folders.irs,
                                  std::string("rm a.WAV && ") +
                                      (std::string(chosen) == "pipe.wav" ? "mkfifo a.WAV" : "echo text > a.WAV"));
                box.setSelectedId(1000, juce::sendNotificationSync);
            }
            juce::AlertWindow* window = page.alert();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->getName(), "Error");
            EXPECT_EQ(window->getDescription(), "Error. The selected audio file format is not valid for this plug-in.");
            EXPECT_EQ(window->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ(buttonsOf(*window).joinIntoString("|"), "OK");
            // Checked while the alert is still up and again after OK, so the rejected file is not
            // stored even for a moment that a test could see.
            EXPECT_EQ(page.path(1), kept);
            page.pressOk();
            EXPECT_EQ(page.alert(), nullptr);
            EXPECT_EQ(page.path(1), kept);
            // The rejected choice had moved the box's selection, so it must have been set back to
            // the kept file.
            EXPECT_EQ(box.getText(), "B");
        }
}

TEST(CabView, StepsTheResponseRoundItsFolderOnlyWhenExternalWithTwoFiles)
{
    struct Case
    {
        const char* what;
        bool external;
        const char* folder;
        const char* from;
        bool forward;
        const char* to;
    };
    // The "irs" folder lists two files, so one step past either end lands on the other. Unlike the
    // built-in cabinets, responses step in external mode alone, and a folder of one file leaves
    // the path as it is.
    const Case cases[] = {
        {"next after the last is the first", true, "irs", "B.wav", true, "a.WAV"},
        {"previous before the first is the last", true, "irs", "a.WAV", false, "B.wav"},
        {"next", true, "irs", "a.WAV", true, "B.wav"},
        {"one file: nothing", true, "one", "only.wav", true, "only.wav"},
        {"internal: nothing", false, "irs", "a.WAV", true, "a.WAV"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CabPage page(1);
        const ResponseFolders folders(page.home.path());
        const fs::path folder = std::string(c.folder) == "irs" ? folders.irs : folders.one;
        ASSERT_TRUE(page.setMeta("IRPathB", Variant((folder / c.from).string().c_str())));
        page.set(HostParameter::cabBModel, c.external ? 1.0f : 0.0f);
        // The buttons are used after a refresh, so that the page has taken up the path and the
        // mode before the step.
        page.view->refreshFromParameters();
        (c.forward ? page.cabinet(0).nextResponse : page.cabinet(0).previousResponse).triggerClick();
        pumpMessages(20);
        EXPECT_EQ(page.path(0), (folder / c.to).string());
        // The box shows the file name without its extension, hence the stem.
        EXPECT_EQ(page.cabinet(0).responseBox.getText().toStdString(), fs::path(c.to).stem().string());
        EXPECT_EQ(page.value(HostParameter::cabBModel), c.external ? 1.0f : 0.0f);
    }
}

TEST(CabView, TheBoxAndItsWarningFollowTheStoredPathAtTheNextRefresh)
{
    CabPage page(0);
    const ResponseFolders folders(page.home.path());
    auto& box = page.cabinet(0).responseBox;
    auto& warning = page.cabinet(0).missingFileWarning;
    const std::string a = (folders.irs / "a.WAV").string(), only = (folders.one / "only.wav").string();
    ASSERT_TRUE(page.setMeta("IRPathA", Variant(a.c_str())));
    page.view->refreshFromParameters();
    EXPECT_EQ(box.getText(), "a");

    // Another path stored from elsewhere (a preset, the host, another editor).
    ASSERT_TRUE(page.setMeta("IRPathA", Variant(only.c_str())));
    page.view->refreshFromParameters();
    // The whole list is replaced by that of the new folder and the ids start again at 1000, so an
    // id means something only for the list on show.
    EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-|only=1000");
    EXPECT_EQ(box.getText(), "only");

    // The file goes: only "Load..." and the warning naming the path.
    fs::remove(folders.one / "only.wav");
    // The stored path has not changed since the last refresh. A refresh that merely compared paths
    // would miss that the file has gone, so it has to look at the disk too.
    page.view->refreshFromParameters();
    EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-");
    EXPECT_EQ(box.getText(), "");
    EXPECT_TRUE(warning.isVisible());
    EXPECT_EQ(warning.getTooltip(),
              "Error loading IR from path:\n" + juce::String(only) + ".\nCheck if the file exists on your drive");
    // A preset that names another file.
    Pyrane::ProgramBank& bank = *page.processor->getProgramBankAggregator().getCurrentBank();
    // Picks a program other than the current one, so that selecting it is a real change of preset.
    const int other = bank.getCurrentProgramIndex() == 0 ? 1 : 0;
    bank.getProgram(other)->setMetadataValue("IRPathA", Variant((folders.irs / "B.wav").string().c_str()));
    page.processor->selectProgram(other, true);
    page.view->refreshFromParameters();
    EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-|a=1000|B=1001");
    EXPECT_EQ(box.getText(), "B");
    EXPECT_FALSE(warning.isVisible());
    // While the user's list is open it is left as it is, so that a choice names the file shown.
    box.showPopup();
    ASSERT_TRUE(box.isPopupActive());
    ASSERT_TRUE(page.setMeta("IRPathA", Variant(a.c_str())));
    page.view->refreshFromParameters();
    // The stored path is already a.WAV here, but the box must wait: rebuilding under an open menu
    // could make the clicked id stand for another file.
    EXPECT_EQ(box.getText(), "B");
    closeMenus();
    // The refresh passed over while the menu was open is made up for by the next one after it
    // closes.
    page.view->refreshFromParameters();
    EXPECT_EQ(box.getText(), "a");
    // The missing file again, as a preset saved before it went holds it.
    page.processor->getProgramBankAggregator().getCurrentBank()->getCurrentProgram()->setMetadataValue(
        "IRPathA", Variant(only.c_str()));
    page.view->refreshFromParameters();
    EXPECT_TRUE(warning.isVisible());
    // It comes back.
    ExternalTool::run(folders.one, "cp ../irs/B.wav only.wav");
    // Again the path is the same and just the disk differs, this time the other way round, so a
    // warning once shown must be able to clear by itself.
    page.view->refreshFromParameters();
    EXPECT_EQ(box.getText(), "only");
    EXPECT_FALSE(warning.isVisible());
    // Cleared.
    ASSERT_TRUE(page.setMeta("IRPathA", Variant()));
    page.view->refreshFromParameters();
    // No path gives the same short list as a missing file, but no warning, since nothing is being
    // looked for.
    EXPECT_EQ(describe(*box.getRootMenu()), "Load...=1|-");
    EXPECT_FALSE(warning.isVisible());
}

// The alpha of the page's own painting (pictures and shadow, no controls) at a design point.
float paintedAlpha(CabPage& page, juce::Point<int> design)
{
    // The image starts fully transparent, so the alpha read back comes from the page's painting
    // alone.
    juce::Image image(juce::Image::ARGB, page.view->getWidth(), page.view->getHeight(), true);
    {
        juce::Graphics g(image);
        // Calling paint() directly leaves the child components out, which painting the entire
        // component would include.
        page.view->paint(g);
    }
    // Recovers the page's scale from its width. At 0.75 the design point (650, 420) is read at
    // pixel (488, 315).
    const float scale = static_cast<float>(page.view->getWidth()) / 1600.0f;
    return image.getPixelAt(juce::roundToInt(design.x * scale), juce::roundToInt(design.y * scale)).getFloatAlpha();
}

TEST(CabView, OnlyTheSwitchOfTheModeNotPlayingTakesClicksAndTheOtherSideDims)
{
    CabPage page(0);
    auto& c = page.cabinet(0);
    // On the speakers of both pictures.
    const juce::Point<int> speaker1{650, 420}, speaker2{1090, 420};
    // Both pictures start opaque, including the cabinet 2 picture that serves as the control when
    // cabinet 1 dims.
    EXPECT_GT(paintedAlpha(page, speaker1), 0.95f);
    EXPECT_GT(paintedAlpha(page, speaker2), 0.95f);
    EXPECT_TRUE(c.internalSwitch.getToggleState());
    EXPECT_FALSE(takesClicks(c.internalSwitch));
    EXPECT_TRUE(takesClicks(c.externalSwitch));
    // While the built-in cabinet plays it is the file side that is dimmed, to 0.4.
    EXPECT_EQ(c.responseBox.getAlpha(), 0.4f);
    EXPECT_EQ(c.positioner.getAlpha(), 1.0f);
    // Clearing the history first lets the count of 1 below prove that a switch of mode is one
    // single undo step.
    page.processor->getUndoRedoHandler().clear();
    c.externalSwitch.triggerClick();
    pumpMessages(20);
    EXPECT_EQ(page.value(HostParameter::cabAModel), 1.0f);
    EXPECT_EQ(page.processor->getUndoRedoHandler().getNumActions(), 1);
    // The toggles and the dimming follow the parameter at the refresh, so they are checked after
    // it.
    page.view->refreshFromParameters();
    EXPECT_TRUE(c.externalSwitch.getToggleState());
    EXPECT_FALSE(c.internalSwitch.getToggleState());
    EXPECT_TRUE(takesClicks(c.internalSwitch));
    EXPECT_FALSE(takesClicks(c.externalSwitch));
    for (juce::Component* builtIn :
         std::initializer_list<juce::Component*>{&c.builtInBox, &c.name, &c.previousBuiltIn, &c.nextBuiltIn,
                                                 &c.distance, &c.angle, &c.internalHeading, &c.positioner})
        EXPECT_EQ(builtIn->getAlpha(), 0.4f) << builtIn->getName();
    for (juce::Component* file : std::initializer_list<juce::Component*>{&c.responseBox, &c.previousResponse,
                                                                         &c.nextResponse, &c.responseHeading})
        EXPECT_EQ(file->getAlpha(), 1.0f) << file->getName();
    // These controls act in both modes, so they keep full strength whichever side is playing.
    for (juce::Component* never :
         std::initializer_list<juce::Component*>{&c.hpf, &c.lpf, &c.resonance, &c.phase, &c.level, &c.distanceLink})
        EXPECT_EQ(never->getAlpha(), 1.0f) << never->getName();
    // Cabinet 2 is untouched; cabinet 1's picture shows at 0.4 of its alpha.
    EXPECT_EQ(page.cabinet(1).builtInBox.getAlpha(), 1.0f);
    EXPECT_NEAR(paintedAlpha(page, speaker1), 0.4f, 0.03f);
    EXPECT_GT(paintedAlpha(page, speaker2), 0.95f);
    c.internalSwitch.triggerClick();
    pumpMessages(20);
    EXPECT_EQ(page.value(HostParameter::cabAModel), 0.0f);
}

TEST(CabView, LinksTieCabinet2ToCabinet1OnlyAtTheUsersChange)
{
    struct Case
    {
        const char* what;
        const char* link; // chain A's key, set to `on`
        bool on;
        int cabinet; // whose knob turns
        // A pointer to member, so that one row can name the knob and the loop can pick the cabinet
        // it belongs to.
        FilmStripKnob CabViewComponent::Cabinet::*knob;
        HostParameter::Index turned, other; // chain A's
        bool follows;
    };
    using C = CabViewComponent::Cabinet;
    using P = HostParameter::Index;
    // A link works in both directions, so rows turn a knob of cabinet 1 as well as one of cabinet
    // 2. Others check that a link carries its own kind of knob alone: with just the HPF linked,
    // the LPF of the other cabinet stays put.
    const Case cases[] = {
        {"HPF of cabinet 2, linked", "CabsALinkHPF", true, 1, &C::hpf, P::cabA2Hpf, P::cabAHpf, true},
        {"HPF of cabinet 2, not linked", "CabsALinkHPF", false, 1, &C::hpf, P::cabA2Hpf, P::cabAHpf, false},
        {"distance of cabinet 1, linked", "CabsALinkDistance", true, 0, &C::distance, P::cabAMicZ, P::cabA2MicZ, true},
        {"distance of cabinet 2, linked", "CabsALinkDistance", true, 1, &C::distance, P::cabA2MicZ, P::cabAMicZ, true},
        {"LPF of cabinet 1, linked", "CabsALinkLPF", true, 0, &C::lpf, P::cabALpf, P::cabA2Lpf, true},
        {"LPF of cabinet 1 with only HPF linked", "CabsALinkHPF", true, 0, &C::lpf, P::cabALpf, P::cabA2Lpf, false},
        {"angle has no link", "CabsALinkDistance", true, 0, &C::angle, P::cabAMicW, P::cabA2MicW, false},
        {"resonance has no link", "CabsALinkHPF", true, 1, &C::resonance, P::cabA2Resonance, P::cabAResonance, false},
    };
    for (int chain : {0, 1})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " in chain " + std::to_string(chain));
            CabPage page(chain);
            ASSERT_TRUE(page.setMeta(page.key(c.link), Variant(c.on)));
            // Read before the knob turns, as an unlinked partner has to keep precisely this value.
            const float before = page.value(page.of(c.other));
            (page.cabinet(c.cabinet).*c.knob).setValue(0.73, juce::sendNotificationSync);
            // The refresh is not needed here: the synchronous notification writes the turned
            // parameter and, if linked, its partner within the same call.
            EXPECT_FLOAT_EQ(page.value(page.of(c.turned)), 0.73f);
            EXPECT_FLOAT_EQ(page.value(page.of(c.other)), c.follows ? 0.73f : before);
        }
    // A value from elsewhere is not carried over; the knob follows its own parameter at the refresh.
    CabPage page(0);
    ASSERT_TRUE(page.setMeta("CabsALinkHPF", Variant(true)));
    const float other = page.value(HostParameter::cabA2Hpf);
    // Set through the parameter, not the knob. If the link reacted to that, automation of one
    // cabinet would overwrite the other, and a preset with two different values could not be kept.
    page.set(HostParameter::cabAHpf, 0.2f);
    page.view->refreshFromParameters();
    EXPECT_FLOAT_EQ(page.value(HostParameter::cabA2Hpf), other);
    EXPECT_NEAR(page.cabinet(0).hpf.getValue(), 0.2, 1e-6);
}

TEST(CabView, AMicrophoneDragCarriesTheDistanceWhenLinked)
{
    for (const bool linked : {true, false})
    {
        CabPage page(1);
        ASSERT_TRUE(page.setMeta("CabsBLinkDistance", Variant(linked)));
        auto& positioner = page.cabinet(1).positioner;
        // The pointer's centre, in the positioner's own coordinates, so that the mouse goes down
        // on the microphone itself.
        const auto micCentre = positioner.getPointer().getBoundsInParent().getCentre().toFloat();
        const juce::Point<float> down = micCentre + juce::Point<float>(0.0f, 30.0f);
        // With ctrl held the drag changes the distance; 30 pixels downwards must bring it above
        // 0.3.
        const Mods ctrlLeft{Mods::leftButtonModifier | Mods::ctrlModifier};
        positioner.mouseDown(mouseEvent(positioner, micCentre, ctrlLeft, micCentre));
        positioner.mouseDrag(mouseEvent(positioner, down, ctrlLeft, micCentre));
        positioner.mouseUp(mouseEvent(positioner, down, ctrlLeft, micCentre));
        const float z = page.value(HostParameter::cabB2MicZ);
        EXPECT_GT(z, 0.3f);
        // Unlinked, the partner stays at 0.0, its starting value on a fresh page. Chain A's
        // distance is checked for the same value in both cases.
        EXPECT_FLOAT_EQ(page.value(HostParameter::cabBMicZ), linked ? z : 0.0f) << (linked ? "linked" : "not linked");
        EXPECT_FLOAT_EQ(page.value(HostParameter::cabAMicZ), 0.0f);
    }
}

TEST(CabView, TheLinkButtonsWriteTheirChainsKeyAndBothShowIt)
{
    struct Case
    {
        int chain, cabinet;
        FilmStripIconButton CabViewComponent::Cabinet::*button;
        const char* key;
        const char* otherChainsKey;
    };
    using C = CabViewComponent::Cabinet;
    const Case cases[] = {
        {0, 1, &C::distanceLink, "CabsALinkDistance", "CabsBLinkDistance"},
        {1, 0, &C::distanceLink, "CabsBLinkDistance", "CabsALinkDistance"},
        {0, 0, &C::hpfLink, "CabsALinkHPF", "CabsBLinkHPF"},
        {1, 1, &C::hpfLink, "CabsBLinkHPF", "CabsALinkHPF"},
        {0, 1, &C::lpfLink, "CabsALinkLPF", "CabsBLinkLPF"},
        {1, 0, &C::lpfLink, "CabsBLinkLPF", "CabsALinkLPF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        CabPage page(c.chain);
        // A copy and not a reference, so that it keeps the earlier value whatever the clicks below
        // do to the metadata.
        const Variant otherBefore = page.meta(c.otherChainsKey);
        // The link starts off, so the first click stores true and the second false.
        for (const bool state : {true, false})
        {
            (page.cabinet(c.cabinet).*c.button).triggerClick();
            pumpMessages(20);
            EXPECT_TRUE(page.meta(c.key).isBool());
            EXPECT_EQ(page.meta(c.key).getBool(), state);
            page.view->refreshFromParameters();
            // There is one key per chain, so the button of the cabinet that was not clicked has to
            // show the new state as well.
            EXPECT_EQ((page.cabinet(0).*c.button).getToggleState(), state);
            EXPECT_EQ((page.cabinet(1).*c.button).getToggleState(), state);
        }
        EXPECT_TRUE(page.meta(c.otherChainsKey) == otherBefore);
    }
}

TEST(CabView, ShowsTheLevelsAndTheBlendShares)
{
    struct Case
    {
        float level1, level2, blend;
        const char *level1Text, *level2Text, *left, *right;
    };
    // A level spans 36 dB from -18: 0.75 gives -18 + 27 = 9.0 dB, and 0.5 gives 0.0. A blend of
    // 0.255 shows 25% on the right and 75% on the left, so the two shares still add up to 100 when
    // the value falls between whole percents.
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, "0.0\ndB", "-18.0\ndB", "100%", "0%"},
        {1.0f, 0.75f, 1.0f, "18.0\ndB", "9.0\ndB", "0%", "100%"},
        {0.25f, 0.5f, 0.5f, "-9.0\ndB", "0.0\ndB", "50%", "50%"},
        {0.5f, 0.5f, 0.255f, "0.0\ndB", "0.0\ndB", "75%", "25%"},
    };
    for (const Case& c : cases)
    {
        CabPage page(1);
        page.set(HostParameter::cabBLevel, c.level1);
        page.set(HostParameter::cabB2Level, c.level2);
        page.set(HostParameter::cabsBBalance, c.blend);
        page.view->refreshFromParameters();
        EXPECT_EQ(page.cabinet(0).levelValue.getText(), c.level1Text);
        EXPECT_EQ(page.cabinet(1).levelValue.getText(), c.level2Text);
        EXPECT_EQ(page.cabinet(0).blendShare.getText(), c.left) << c.blend;
        EXPECT_EQ(page.cabinet(1).blendShare.getText(), c.right) << c.blend;
        // The level knob works in decibels while its parameter is normalised; the blend slider
        // below uses the 0 to 1 range as it is.
        EXPECT_NEAR(page.cabinet(0).level.getValue(), -18.0 + 36.0 * c.level1, 1e-4);
        EXPECT_NEAR(page.view->getBlendSlider().getValue(), c.blend, 1e-6);
    }
}

// Every control of chain B's page, used: only chain B's parameters and keys change.
TEST(CabView, ChainBsPageTouchesOnlyChainBsParametersAndKeys)
{
    CabPage page(1);
    const ResponseFolders folders(page.home.path());
    ParameterLog log;
    // Listening starts, and the undo history is cleared, after the page is built, so that changes
    // made during set-up count neither in the log nor among the keys.
    page.processor->addListener(&log);
    page.processor->getUndoRedoHandler().clear();
    for (int k = 0; k < 2; ++k)
    {
        auto& c = page.cabinet(k);
        // External comes before internal, so that each of the two is a real change of mode. The
        // links belong to the chain and start off: cabinet 1's clicks turn them on and cabinet 2's
        // turn them off again, so the knobs below run in both states.
        for (juce::Button* button :
             std::initializer_list<juce::Button*>{&c.externalSwitch, &c.internalSwitch, &c.phase, &c.distanceLink,
                                                  &c.hpfLink, &c.lpfLink, &c.nextBuiltIn, &c.previousBuiltIn})
        {
            button->triggerClick();
            pumpMessages(10);
            page.view->refreshFromParameters();
        }
        // Sets each knob to 60% of its own range, whatever its unit is; the level goes to -18 +
        // 0.6 * 36 = 3.6 dB.
        for (juce::Slider* slider :
             std::initializer_list<juce::Slider*>{&c.distance, &c.angle, &c.hpf, &c.lpf, &c.resonance, &c.level})
            slider->setValue(slider->getMinimum() + 0.6 * (slider->getMaximum() - slider->getMinimum()),
                             juce::sendNotificationSync);
        page.view->refreshBuiltInCabinetMenus();
        // Id 110 is "Cab 11". Choosing it makes the cabinet internal again, which is why the
        // external switch is clicked once more before the response is stepped.
        findItem(*c.builtInBox.getRootMenu(), 110)->action();
        c.responseBox.setSelectedId(1, juce::sendNotificationSync);
        page.answer(folders.irs / (k == 0 ? "a.WAV" : "B.wav"));
        c.externalSwitch.triggerClick();
        pumpMessages(10);
        page.view->refreshFromParameters();
        c.nextResponse.triggerClick();
        pumpMessages(10);
        const auto centre = c.positioner.getPointer().getBoundsInParent().getCentre().toFloat();
        // The positioner gives different gestures to different parameters, so a plain, a ctrl and
        // a right-button drag are each made, followed by a double click.
        for (const Mods mods : {leftClick, Mods(Mods::leftButtonModifier | Mods::ctrlModifier), rightClick})
            click(c.positioner, mods, centre, centre + juce::Point<float>(-20.0f, -25.0f));
        c.positioner.mouseDoubleClick(mouseEvent(c.positioner, centre, leftClick, centre, 2));
    }
    page.view->getBlendSlider().setValue(0.4, juce::sendNotificationSync);
    // The log is declared after the page and so is destroyed before it; it has to leave the
    // processor first, or the processor would be left with a dangling listener.
    page.processor->removeListener(&log);

    // The 21 host indices of chain B, the same ones as in the mapping test: 108, 124 to 130, 133,
    // 134, 145 to 154 and 156.
    std::set<int> chainB{108, 156};
    for (int i = 124; i <= 130; ++i)
        chainB.insert(i);
    for (int i = 145; i <= 154; ++i)
        chainB.insert(i);
    chainB.insert(133);
    chainB.insert(134);
    for (int index : log.changed)
        EXPECT_TRUE(chainB.count(index) == 1) << "parameter " << index << " changed";
    // Without this the loop above would pass on an empty log. At least 20 of the 21 parameters
    // must have moved.
    EXPECT_GE(log.changed.size(), 20u);
    // The history serves as the record of metadata writes, since the parameter log does not see
    // them.
    const auto& undo = page.processor->getUndoRedoHandler();
    std::set<std::string> keys;
    for (int i = 0; i < undo.getNumActions(); ++i)
        if (Pyrane::AbstractUndoRedoHandler::isMetadataAction(undo.getAction(i)))
            keys.insert(undo.getAction(i).target.asString().toStdString());
    // Comparing whole sets works both ways: no key of chain A was written, and each of chain B's
    // eight keys was.
    EXPECT_EQ(keys, (std::set<std::string>{"InternalCabinetB", "InternalCabinetB2", "IRPathB", "IRPathB2",
                                           "AmpCabinetBLocked", "CabsBLinkDistance", "CabsBLinkHPF", "CabsBLinkLPF"}));
    for (const char* untouched : {"IRPathA", "IRPathA2"})
        EXPECT_TRUE(page.meta(untouched).isVoid() || page.meta(untouched).asString().isEmpty()) << untouched;
    // The lock is on when a page is built, so it must still be on after all the work in the other
    // chain.
    EXPECT_TRUE(page.meta("AmpCabinetALocked").getBool());
}

// The learnable controls learn their own parameter; the others offer no learning.
TEST(CabView, EveryLearnableControlLearnsItsChainsParameter)
{
    for (int chain : {0, 1})
    {
        CabPage page(chain);
        for (int k = 0; k < 2; ++k)
        {
            auto& c = page.cabinet(k);
            // The local indices of cabinet 2 lie ten above those of cabinet 1, so one list of
            // constants serves both.
            const int off = k * 10;
            const std::pair<MidiConfigurableControl*, int> learnable[] = {
                {&c.phase, CabSimulator::CabPhase + off}, {&c.distance, CabSimulator::CabMicZ + off},
                {&c.angle, CabSimulator::CabMicW + off},  {&c.hpf, CabSimulator::CabHPF + off},
                {&c.lpf, CabSimulator::CabLPF + off},     {&c.resonance, CabSimulator::CabResonance + off},
                {&c.level, CabSimulator::CabLevel + off},
            };
            for (const auto& [control, local] : learnable)
                EXPECT_EQ(control->getMidiLearnTarget().targetIndex, page.view->getParameterIndex(local));
            // A target index of -1 stands for a control that has nothing to learn. The mode switch
            // is among these although it changes a host parameter.
            for (MidiConfigurableControl* never : std::initializer_list<MidiConfigurableControl*>{
                     &c.internalSwitch, &c.externalSwitch, &c.distanceLink, &c.builtInBox, &c.nextResponse})
                EXPECT_EQ(never->getMidiLearnTarget().targetIndex, -1);
        }
        EXPECT_EQ(page.view->getBlendSlider().getMidiLearnTarget().targetIndex,
                  page.view->getParameterIndex(CabSimulator::Balance));
    }
}

// Every control sits where the page's table puts it, at every scale, and carries its title; the
// captions and the positioners are kept from screen readers.
TEST(CabView, EveryControlSitsAtItsRowAndCarriesItsTitle)
{
    for (float scale : {0.5f, 0.75f, 1.0f})
    {
        CabPage page(0, scale);
        // Controls are found by title, so two with the same title would hide one another here and
        // fail the position check.
        std::map<juce::String, juce::Component*> titled;
        for (juce::Component* child : page.view->getChildren())
            if (child->getTitle().isNotEmpty())
                titled[child->getTitle()] = child;
        int checked = 0;
        for (const PanelLayouts::Control& row : PanelLayouts::cabinetControls)
        {
            if (row.title.empty())
                continue;
            // Indexing the map with an unknown title yields a null pointer, which the assertion
            // reports with the row's title.
            juce::Component* child = titled[juce::String(std::string(row.title))];
            ASSERT_NE(child, nullptr) << row.title;
            // Dividing by the scale brings the centre back to design units. The tolerance is two
            // screen pixels at any scale, which makes 4 units at 0.5 and 2 at full size.
            const auto centre = child->getBoundsInParent().toFloat().getCentre() / scale;
            EXPECT_NEAR(centre.x, static_cast<float>(row.x), 2.0f / scale) << row.title;
            EXPECT_NEAR(centre.y, static_cast<float>(row.y), 2.0f / scale) << row.title;
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(child))
            {
                EXPECT_EQ(client->getTooltip(), juce::String(std::string(row.title)));
            }
            ++checked;
        }
        // Guards against rows losing their titles: those are skipped above and would otherwise go
        // unchecked without a failure.
        EXPECT_EQ(checked, 33);
        // The knobs show their strip frame at a third of its size.
        EXPECT_NEAR(page.cabinet(1).resonance.getBoundsInParent().getWidth(), 128.0f * 0.33f * scale, 1.5f);
        for (int k = 0; k < 2; ++k)
        {
            auto& c = page.cabinet(k);
            // The positioner is one of the parts kept from screen readers; the headings below are
            // the others, as the controls beside them carry titles of their own.
            EXPECT_FALSE(c.positioner.isAccessible());
            for (AutoResizableLabel* heading : {&c.internalHeading, &c.responseHeading, &c.distanceHeading,
                                                &c.angleHeading, &c.hpfHeading, &c.lpfHeading, &c.resonanceHeading})
                EXPECT_FALSE(heading->isAccessible()) << heading->getText();
            EXPECT_TRUE(c.level.isAlwaysOnTop());
        }
    }
}

TEST(CabView, Screenshots)
{
    // Six pictures, one for each chain at each scale. The two chains are set up differently so
    // that together they show more of the page's states.
    for (int chain : {0, 1})
        for (float scale : {0.5f, 0.75f, 1.0f})
        {
            CabPage page(chain, scale);
            const ResponseFolders folders(page.home.path());
            if (chain == 0)
            {
                // Chain A shows a loaded response on an external cabinet 2, a moved microphone, an
                // uneven blend and a lit link.
                ASSERT_TRUE(page.setMeta("IRPathA2", Variant((folders.irs / "B.wav").string().c_str())));
                page.set(HostParameter::cabA2Model, 1.0f);
                page.set(HostParameter::cabAMicX, 0.3f);
                page.set(HostParameter::cabAMicY, 0.65f);
                page.set(HostParameter::cabAMicZ, 0.8f);
                page.set(HostParameter::cabsABalance, 0.35f);
                ASSERT_TRUE(page.setMeta("CabsALinkHPF", Variant(true)));
            }
            else
            {
                ASSERT_TRUE(page.setMeta("AmpCabinetBLocked", Variant(false)));
                ASSERT_TRUE(page.setMeta("InternalCabinetB2", Variant("Cab 9")));
                ASSERT_TRUE(page.setMeta("IRPathB", Variant((folders.one / "only.wav").string().c_str())));
                // Removed after its path was stored and before the refresh, so the picture shows
                // the warning for a missing file.
                fs::remove(folders.one / "only.wav");
                page.set(HostParameter::cabB2MicW, 1.0f);
                page.set(HostParameter::cabB2MicX, 0.7f);
                page.set(HostParameter::cabBLevel, 0.8f);
            }
            page.view->refreshFromParameters();
            page.view->refreshTick(true);
            juce::Image picture(juce::Image::ARGB, page.view->getWidth(), page.view->getHeight(), true);
            {
                juce::Graphics g(picture);
                // The page leaves parts of itself transparent, so the common background is drawn
                // beneath it to give the picture a user would see.
                g.drawImage(PluginResourceLoader::getCommonResource("Background.png"), picture.getBounds().toFloat());
                // Paints the controls along with the page, unlike paintedAlpha().
                page.view->paintEntireComponent(g, false);
            }
            // Gives names such as "cabinet-view-chain-A-75", so the six pictures do not overwrite
            // one another.
            saveScreenshot(picture, "cabinet-view-chain-" + juce::String(chain == 0 ? "A" : "B") + "-" +
                                        juce::String(juce::roundToInt(scale * 100)));
        }
}

} // namespace
