/*
 * Checks which program plays, and with which values, after stepping, choosing, reverting, copying
 * and pasting through the preset menu. Two table tests call the static step and cabinet functions
 * directly; the others drive a real processor through PresetSession. For those the fixture writes
 * a bank file first, the test then builds its session, and load() gives the programs distinct
 * levels, so the output level knob tells which program is playing. Prompts stay pending in the
 * scripted dialogs until a test answers them, and the session's change counter shows whether the
 * menu called back.
 */
#include "tests/editor/PresetTestSupport.h"

#include "processor/HostParameter.h"

using namespace Pyrane;
using namespace HostParameter;

namespace
{

const std::string discardPrompt = "Current preset is not saved and will be discarded, do you wish to continue?";

// Gives program i of a bank its own stored output level, 0.1 x (i + 1).
void giveLevels(ProgramBank& bank)
{
    // Program 0 gets 0.1, program 1 gets 0.2 and so on, so no two programs of a small bank share a
    // level.
    for (int i = 0; i < bank.getNumPrograms(); ++i)
    {
        bank.getProgram(i)->setParameterValue(outputLevel, 0.1f * static_cast<float>(i + 1));
        // Storing makes the level the value a program returns to. Without it the level would be an
        // unsaved edit, and the tests of dropped changes would have nothing to compare with.
        bank.getProgram(i)->storeCurrentAsDefaults();
    }
}

class PresetSwitcherTest : public PresetTest
{
protected:
    // "My Bank" of A, B and C with levels 0.1, 0.2, 0.3, A playing.
    void load(PresetSession& session)
    {
        // The levels go in before A is chosen, because choosing is what brings a program's values
        // to the knobs. The bank must exist already, since the index found is used unchecked.
        giveLevels(*session.banks().getBank(session.banks().findBank("My Bank")));
        session.choose("My Bank", "A");
        ASSERT_FLOAT_EQ(session.knob(outputLevel), 0.1f);
    }

    // Runs before the test body, so the file is there when the body builds its PresetSession and
    // the processor loads its banks.
    void SetUp() override { writeUserBank("My Bank", {"A", "B", "C"}); }
};

} // namespace

TEST(PresetSwitcherSteps, PreviousAndNextGoRoundTheEnds)
{
    struct Case
    {
        int index, count, direction, expected;
    };
    // Stepping forward from the last index gives 0, as 2 of 3 does, and stepping back from 0 gives
    // count - 1. With two programs both directions lead to the other one.
    const Case cases[] = {
        {0, 3, 1, 1},  {1, 3, 1, 2}, {2, 3, 1, 0}, {0, 3, -1, 2}, {1, 3, -1, 0},
        {2, 3, -1, 1}, {0, 2, 1, 1}, {1, 2, 1, 0}, {0, 2, -1, 1}, {1, 2, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetSwitcher::stepIndex(c.index, c.count, c.direction), c.expected)
            << c.index << " of " << c.count << " by " << c.direction;
}

TEST(PresetSwitcherCabinets, AChainIsRepaintedWhenItsSourceTurnsBetweenBuiltInAndUserResponses)
{
    struct Case
    {
        std::vector<std::pair<Index, float>> from, to;
        bool chainA, chainB;
    };
    // A cabinet value of 0.5 or more counts as a user response and a lower one as built-in: going
    // from 0.5 to 0 repaints chain A, going from 0.49 to 0 does not. Either cabinet of a chain is
    // enough to make the chain a user one.
    const Case cases[] = {
        {{}, {}, false, false},
        {{}, {{cabAModel, 1.0f}}, true, false},
        {{{cabA2Model, 0.5f}}, {}, true, false},
        // Still a user response on chain A, through its other cabinet.
        {{{cabAModel, 1.0f}}, {{cabA2Model, 1.0f}}, false, false},
        {{}, {{cabBModel, 0.7f}}, false, true},
        {{{cabB2Model, 1.0f}}, {{cabAModel, 1.0f}}, true, true},
        {{{cabAModel, 0.49f}}, {}, false, false},
    };
    const Program prototype = createPrototypeProgram();
    for (const Case& c : cases)
    {
        // Both programs start with the four cabinet values at 0, so a case has to list just the
        // ones that differ and does not depend on the prototype's own settings.
        Program from(prototype), to(prototype);
        for (Program* program : {&from, &to})
            for (Index index : {cabAModel, cabA2Model, cabBModel, cabB2Model})
                program->setParameterValue(index, 0.0f);
        for (const auto& [index, value] : c.from)
            from.setParameterValue(index, value);
        for (const auto& [index, value] : c.to)
            to.setParameterValue(index, value);
        const PresetSwitcher::CabinetRepaint repaint = PresetSwitcher::cabinetRepaint(from, to);
        EXPECT_EQ(repaint.chainA, c.chainA);
        EXPECT_EQ(repaint.chainB, c.chainB);
    }
}

TEST_F(PresetSwitcherTest, PreviousAndNextStepRoundTheBankAndPlayEachProgram)
{
    PresetSession session;
    load(session);
    struct Step
    {
        int direction;
        const char* name;
        float level;
    };
    // The steps build on each other. From A, back wraps to C and then reaches B; forward passes C,
    // wraps to A and ends on B.
    const Step steps[] = {{-1, "C", 0.3f}, {-1, "B", 0.2f}, {1, "C", 0.3f}, {1, "A", 0.1f}, {1, "B", 0.2f}};
    for (const Step& step : steps)
    {
        // The count is taken anew for each step, and the check asks for an increase rather than
        // exactly one, so a step may report more than one change.
        const int changes = session.changes;
        session.menu.step(step.direction);
        EXPECT_EQ(session.programName(), step.name);
        EXPECT_FLOAT_EQ(session.knob(outputLevel), step.level) << step.name;
        EXPECT_GT(session.changes, changes);
    }
    EXPECT_TRUE(session.dialogs.prompt.empty());
}

TEST_F(PresetSwitcherTest, LeavingAModifiedProgramDropsItsChanges)
{
    PresetSession session;
    load(session);
    session.setKnob(outputLevel, 0.9f);
    ASSERT_TRUE(session.program().isModified());
    session.menu.step(1);
    // B is playing by now, so A is fetched by its index to see that leaving it put 0.1 back in
    // place of 0.9.
    const Program& left = *session.bank().getProgram(0);
    EXPECT_FALSE(left.isModified());
    EXPECT_FLOAT_EQ(left.getParameterValue(outputLevel), 0.1f);
    session.menu.step(-1);
    EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.1f);

    // Choosing the modified program itself again plays its stored values.
    session.setKnob(outputLevel, 0.9f);
    session.choose("My Bank", "A");
    EXPECT_FALSE(session.program().isModified());
    EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.1f);
}

TEST_F(PresetSwitcherTest, RevertPlaysTheStoredValuesAgain)
{
    PresetSession session;
    load(session);
    session.setKnob(outputLevel, 0.9f);
    session.menu.choose(PresetMenu::revertPreset);
    EXPECT_FALSE(session.program().isModified());
    EXPECT_FLOAT_EQ(session.program().getParameterValue(outputLevel), 0.1f);
    EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.1f);
    // The audio side must follow as well as the knob: the stored level of 0.1 reaches the
    // processing field as a gain of 0.2.
    EXPECT_FLOAT_EQ(session.processor->getFields().outputGain.load(), 0.2f);
}

TEST_F(PresetSwitcherTest, ABankOfOneProgramDoesNotStep)
{
    // This bank has to be written before the session is built, or the processor would not find it
    // when it loads.
    writeUserBank("Solo", {"Only"});
    PresetSession session;
    session.choose("Solo", "Only");
    // Read after the choice, which may itself report changes, so that just the two steps are
    // measured.
    const int changes = session.changes;
    for (int direction : {1, -1})
        session.menu.step(direction);
    EXPECT_EQ(session.programName(), "Only");
    EXPECT_EQ(session.changes, changes);
}

TEST_F(PresetSwitcherTest, ChoosingAProgramOfAnotherBankPlaysIt)
{
    PresetSession session;
    load(session);
    session.choose("01 Orsk Talvo Presets", "01 Slot One Showcase");
    EXPECT_EQ(session.bankName(), "01 Orsk Talvo Presets");
    session.choose("My Bank", "C");
    EXPECT_EQ(session.bankName(), "My Bank");
    EXPECT_EQ(session.programName(), "C");
    EXPECT_FLOAT_EQ(session.knob(outputLevel), 0.3f);
}

TEST_F(PresetSwitcherTest, AnUnsavedProgramIsLeftOnlyAfterYes)
{
    enum Via
    {
        menuChoice,
        next,
        previous
    };
    struct Case
    {
        Via via;
        int answer;
        const char* expected;
    };
    // The unsaved program joins the end of the bank: next goes round to the first program.
    const Case cases[] = {{menuChoice, 1, "B"}, {menuChoice, 0, "Session Tone"},
                          {next, 1, "A"},       {next, 0, "Session Tone"},
                          {previous, 1, "C"},   {previous, 0, "Session Tone"}};
    for (const Case& c : cases)
    {
        // Packs the case into one number for a failure message: 21 is the previous button answered
        // with yes, 10 the next button answered with no.
        SCOPED_TRACE(static_cast<int>(c.via) * 10 + c.answer);
        // A new session for each case, because a yes removes the unsaved program from the bank and
        // the next case needs it again.
        PresetSession session;
        load(session);
        playUnsavedProgram(session, "Session Tone");
        if (c.via == menuChoice)
            session.choose("My Bank", "B");
        else
            session.menu.step(c.via == next ? 1 : -1);
        // Nothing happens before the answer.
        EXPECT_EQ(session.dialogs.prompt, discardPrompt);
        EXPECT_EQ(session.programName(), "Session Tone");
        const int changes = session.changes;
        session.dialogs.answerPrompt(c.answer);
        EXPECT_EQ(session.programName(), c.expected);
        // Yes takes the discarded program out of the bank, leaving 3 of the 4 programs; no keeps
        // it there and playing.
        EXPECT_EQ(session.bank().containsProgram("Session Tone"), c.answer != 1);
        EXPECT_EQ(session.bank().getNumPrograms(), c.answer == 1 ? 3 : 4);
        // "No" from the menu puts the program's name back into the box.
        if (c.via == menuChoice || c.answer == 1)
        {
            // A step answered with no is not checked here, so the test leaves open whether it
            // reports a change.
            EXPECT_GT(session.changes, changes);
        }
    }
}

TEST_F(PresetSwitcherTest, ChoosingTheUnsavedProgramItselfKeepsIt)
{
    PresetSession session;
    load(session);
    playUnsavedProgram(session, "Session Tone");
    session.choose("My Bank", "Session Tone");
    // The choice leads back to the program already playing, so nothing would be discarded and
    // there is nothing to ask.
    EXPECT_TRUE(session.dialogs.prompt.empty());
    EXPECT_EQ(session.programName(), "Session Tone");
    EXPECT_TRUE(session.program().isUnsaved());
}

TEST_F(PresetSwitcherTest, APromptAnsweredAfterTheProgramChangedElsewhereDoesNothing)
{
    PresetSession session;
    load(session);
    playUnsavedProgram(session, "Session Tone");
    // The step only raises the prompt; its answer stays pending while the program changes below.
    session.menu.step(1);
    // A MIDI program change, say, plays another program meanwhile.
    session.processor->selectProgram(1, true);
    // If this late yes were still acted on, the unsaved program would be removed and A would play.
    // B playing and the program still in its bank show that the answer was dropped.
    session.dialogs.answerPrompt(1);
    EXPECT_EQ(session.programName(), "B");
    EXPECT_TRUE(session.bank().containsProgram("Session Tone"));
}

TEST_F(PresetSwitcherTest, CopyAndPasteCarryValuesBetweenProcessorsAndOutliveTheEditor)
{
    // The target never gets the test levels, so the 0.66 and 0.33 it ends with can come only from
    // the copy slot. The source lives in an inner scope and is destroyed before the paste.
    PresetSession target;
    target.choose("My Bank", "C");
    {
        PresetSession source;
        load(source);
        // An empty slot pastes nothing.
        source.menu.choose(PresetMenu::pastePreset);
        EXPECT_FALSE(source.program().isModified());
        source.setKnob(outputLevel, 0.77f);
        source.setKnob(inputLevel, 0.33f);
        source.menu.choose(PresetMenu::copyPreset);
        // A second copy takes the values now.
        source.setKnob(outputLevel, 0.66f);
        // The slot now holds 0.66 in place of the 0.77 of the first copy, while the input level is
        // still 0.33.
        source.menu.choose(PresetMenu::copyPreset);
    }
    target.menu.choose(PresetMenu::pastePreset);
    EXPECT_EQ(target.programName(), "C");
    EXPECT_EQ(target.bankName(), "My Bank");
    // Pasting changes the current values and not the stored ones, so C counts as modified and
    // keeps its own name and bank.
    EXPECT_TRUE(target.program().isModified());
    EXPECT_FLOAT_EQ(target.program().getParameterValue(outputLevel), 0.66f);
    EXPECT_FLOAT_EQ(target.knob(outputLevel), 0.66f);
    EXPECT_FLOAT_EQ(target.knob(inputLevel), 0.33f);
}

TEST_F(PresetSwitcherTest, SwitchesTellWhichCabinetViewsToRepaint)
{
    PresetSession session;
    load(session);
    // B plays a user response on chain A (the processor may pin it back once B plays).
    const auto markB = [&session]
    {
        // Stored as well as set, since switching to a program plays its stored values.
        Program& b = *session.bank().getProgram(1);
        b.setParameterValue(cabAModel, 1.0f);
        b.storeCurrentAsDefaults();
    };
    markB();
    const PresetSwitcher::CabinetRepaint chosen =
        session.menu.choose(PresetMenu::programId(session.banks().findBank("My Bank"), 1));
    EXPECT_TRUE(chosen.chainA);
    EXPECT_FALSE(chosen.chainB);

    // Back to A, whose chain A is built-in, and B is marked again in case playing it changed its
    // cabinet. The step then meets the same change as the choice did.
    session.processor->selectProgram(0, true);
    markB();
    const PresetSwitcher::CabinetRepaint next = session.menu.step(1);
    EXPECT_TRUE(next.chainA);
    EXPECT_FALSE(next.chainB);

    session.processor->selectProgram(0, true);
    // From A the step back wraps to C. Both are copies of one factory preset with the same
    // cabinets, so neither view needs repainting.
    const PresetSwitcher::CabinetRepaint previous = session.menu.step(-1);
    EXPECT_FALSE(previous.chainA);
    EXPECT_FALSE(previous.chainB);
}
