/*
 * Drives the undo history of AbstractUndoRedoHandler through a small application that holds
 * parameter values and metadata. A parameter gesture stores the starting value when it begins and
 * turns it into an action when it ends, while a metadata change is applied and recorded in one
 * call. Undo and redo come back through undoAction and redoAction, which write the old or new
 * value straight to the application and so record nothing themselves. The tests then compare
 * position, flags and action count with the values the application ended up with.
 */
#include <gtest/gtest.h>

#include "core/HashMap.h"
#include "framework/AbstractUndoRedoHandler.h"

#include <string>
#include <vector>

using Pyrane::AbstractUndoRedoHandler;
using Pyrane::String;
using Pyrane::Variant;
using Action = AbstractUndoRedoHandler::Action;

namespace
{

// Stands in for the application: host parameters, program metadata, and a count of the
// metadata applications that undo and redo make.
class StubApplication
{
public:
    explicit StubApplication(int parameterCount) : parameters(static_cast<size_t>(parameterCount), 0.5f) {}

    bool hasParameter(int index) const { return index >= 0 && index < static_cast<int>(parameters.size()); }
    // Unlike setValue, this doesn't check the index, so callers must make sure it exists first.
    float getValue(int index) const { return parameters[static_cast<size_t>(index)]; }
    // What a host knob drag or a setValueNotifyingHost does.
    void setValue(int index, float value)
    {
        // An unknown index is ignored, so an action aimed at a missing parameter can be undone and
        // redone without effect.
        if (hasParameter(index))
            parameters[static_cast<size_t>(index)] = value;
    }

    void applyProgramMetadata(const String& key, const Variant& value)
    {
        // Direct changes through setProgramMetadata are counted too, so a test of undo and redo
        // compares with a count taken just before them.
        ++metadataApplications;
        metadata.put(key, value);
    }
    Variant getMetadata(const String& key) const
    {
        // A missing key reads as a void Variant. That becomes the old value of a first change, and
        // undoing it stores void under the key instead of removing the key.
        const auto* entry = metadata.findEntry(key);
        return entry != nullptr ? entry->value : Variant();
    }

    std::vector<float> parameters;
    Pyrane::HashMap<String, Variant> metadata{16, 0.75f};
    int metadataApplications = 0;
};

// The application's handler in miniature: gestures on host parameters become actions, and
// undo and redo apply them back.
class StubUndoRedoHandler : public AbstractUndoRedoHandler
{
public:
    explicit StubUndoRedoHandler(StubApplication& app) : application(app) {}

    void beginParameterGesture(int index)
    {
        // The starting value has to be taken now, since the application keeps only the current
        // one. The 0.0 is a placeholder that endParameterGesture overwrites.
        if (application.hasParameter(index))
            pendingGestures.put(index, makeParameterAction(index, application.getValue(index), 0.0));
    }

    void endParameterGesture(int index)
    {
        // Finds nothing when no gesture was begun, when it has already ended, or when
        // beginParameterGesture turned the index down.
        const auto* entry = pendingGestures.findEntry(index);
        if (entry == nullptr)
            return;
        Action action = entry->value;
        // Widening float to double is exact, so converting back on undo or redo gives the very
        // same float and the tests can compare with EXPECT_EQ.
        action.newValue = Variant(static_cast<double>(application.getValue(index)));
        addAction(action);
        // Without this, a second end for the same index would record the old starting value again.
        pendingGestures.remove(index);
    }

    void setProgramMetadata(const String& key, const Variant& value)
    {
        // Must be read before the new value is applied, or the action would hold the new value on
        // both sides.
        const Variant old = application.getMetadata(key);
        application.applyProgramMetadata(key, value);
        addAction(makeMetadataAction(key, old, value));
    }

    // Undo and redo share one path and differ only in which side of the action they write.
    void undoAction(const Action& action) override { apply(action, action.oldValue); }
    void redoAction(const Action& action) override { apply(action, action.newValue); }

private:
    void apply(const Action& action, const Variant& value)
    {
        // The kind is tested before the target is read, because the target is an int for
        // parameters and a string for metadata. An action of another kind falls through and
        // changes nothing.
        if (isParameterAction(action))
            application.setValue(action.target.getInt(), value.toFloat());
        else if (isMetadataAction(action))
            application.applyProgramMetadata(action.target.getString(), value);
    }

    // Held by reference, so the application must outlive the handler.
    StubApplication& application;
    // Keyed by parameter index, so gestures on different parameters can overlap.
    Pyrane::HashMap<int, Action> pendingGestures{16, 0.75f};
};

class UndoRedoTest : public ::testing::Test
{
protected:
    void drag(int index, float from, float to)
    {
        // Set before the gesture begins, because that is when the old value is read.
        application.setValue(index, from);
        handler.beginParameterGesture(index);
        // A halfway value that must not reach the history: drag(1, 0.2f, 0.7f) passes through 0.45
        // but records only 0.2 and 0.7.
        application.setValue(index, (from + to) / 2.0f);
        application.setValue(index, to);
        handler.endParameterGesture(index);
    }

    // Declared before the handler, so it is built first and destroyed last, as the handler's
    // reference needs.
    StubApplication application{4};
    StubUndoRedoHandler handler{application};
};

TEST_F(UndoRedoTest, StartsEmpty)
{
    EXPECT_FALSE(handler.canUndo());
    EXPECT_FALSE(handler.canRedo());
    // The position is the index of the last applied action, so -1 means that none is applied.
    EXPECT_EQ(handler.getPosition(), -1);
    EXPECT_FALSE(handler.undo());
    EXPECT_FALSE(handler.redo());
    EXPECT_EQ(handler.getPosition(), -1);
}

TEST_F(UndoRedoTest, UndoAndRedoAKnobDrag)
{
    drag(1, 0.2f, 0.7f);
    ASSERT_EQ(handler.getNumActions(), 1);
    const Action& action = handler.getAction(0);
    EXPECT_EQ(action.kind.getString().toStdString(), "Parameter");
    EXPECT_EQ(action.target.getType(), Variant::TypeInt);
    EXPECT_EQ(action.target.getInt(), 1);
    EXPECT_EQ(action.oldValue.getType(), Variant::TypeDouble);
    // The expected value is 0.2f widened to double, which is not equal to the double literal 0.2.
    EXPECT_EQ(action.oldValue.getDouble(), static_cast<double>(0.2f));
    EXPECT_EQ(action.newValue.getDouble(), static_cast<double>(0.7f));

    EXPECT_TRUE(handler.undo());
    EXPECT_EQ(application.getValue(1), 0.2f);
    EXPECT_TRUE(handler.canRedo());
    EXPECT_FALSE(handler.canUndo());
    EXPECT_TRUE(handler.redo());
    EXPECT_EQ(application.getValue(1), 0.7f);
    EXPECT_FALSE(handler.canRedo());
    EXPECT_EQ(handler.getNumActions(), 1); // undo and redo record nothing
}

TEST_F(UndoRedoTest, SequencesMoveThePositionAndDropTheRedoTail)
{
    // Steps: "dI" drags parameter I from 0.1 * (I + 1) to 0.9, "u" undo, "r" redo, "c" clear.
    // After each: position, canUndo, canRedo, number of actions.
    const struct
    {
        const char* steps;
        // For "d0 d1 u u d2" the position runs 0, 1, 0, -1; the new drag then drops both undone
        // actions and becomes action 0.
        int position;
        bool canUndo;
        bool canRedo;
        // Undone actions still count until a new one replaces them. In "d0 d1 d2 u d3" the last
        // drag takes the place of d2, so the count stays 3.
        int actions;
    } cases[] = {
        {"d0", 0, true, false, 1},
        {"d0 d1", 1, true, false, 2},
        {"d0 d1 u", 0, true, true, 2},
        {"d0 d1 u u", -1, false, true, 2},
        {"d0 d1 u u u", -1, false, true, 2},
        {"d0 d1 u u d2", 0, true, false, 1},
        {"d0 d1 d2 u u r", 1, true, true, 3},
        {"d0 d1 d2 u r r r", 2, true, false, 3},
        {"d0 d1 d2 u d3", 2, true, false, 3},
        {"d0 d1 c", -1, false, false, 0},
        {"d0 u c r", -1, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        // Each row gets its own application and history, so no values or actions carry over from
        // the row before.
        StubApplication app(4);
        StubUndoRedoHandler history(app);
        const std::string steps = c.steps;
        for (size_t i = 0; i < steps.size(); ++i)
        {
            switch (steps[i])
            {
            case 'd':
            {
                // Also steps past the digit, so the loop doesn't read it as a command. The index
                // is a single digit and must be below 4 here.
                const int index = steps[++i] - '0';
                // Gives each parameter its own old value, 0.3 for index 2, so a mix-up between
                // parameters shows.
                app.setValue(index, 0.1f * static_cast<float>(index + 1));
                history.beginParameterGesture(index);
                app.setValue(index, 0.9f);
                history.endParameterGesture(index);
                break;
            }
            case 'u':
                // The result is ignored because some rows undo past the beginning on purpose.
                history.undo();
                break;
            case 'r':
                history.redo();
                break;
            case 'c':
                history.clear();
                break;
            // Skips the spaces between steps.
            default:
                break;
            }
        }
        EXPECT_EQ(history.getPosition(), c.position);
        EXPECT_EQ(history.canUndo(), c.canUndo);
        EXPECT_EQ(history.canRedo(), c.canRedo);
        EXPECT_EQ(history.getNumActions(), c.actions);
        // Every applied action holds its new value; every undone one its old value.
        for (int i = 0; i < history.getNumActions(); ++i)
        {
            const Action& action = history.getAction(i);
            // With two actions at position 0, action 0 must show its new value and action 1 its
            // old one. This holds because no row drags the same parameter twice; otherwise two
            // actions would expect different values of one parameter.
            const Variant& expected = i <= history.getPosition() ? action.newValue : action.oldValue;
            EXPECT_EQ(app.getValue(action.target.getInt()), expected.toFloat()) << "action " << i;
        }
    }
}

TEST_F(UndoRedoTest, TwoGesturesUndoneThenAThirdLeavesOnlyTheThird)
{
    drag(0, 0.1f, 0.2f);
    drag(1, 0.3f, 0.4f);
    handler.undo();
    handler.undo();
    drag(2, 0.5f, 0.6f);
    ASSERT_EQ(handler.getNumActions(), 1);
    EXPECT_EQ(handler.getAction(0).target.getInt(), 2);
    EXPECT_FALSE(handler.canRedo());
    // Dropping the undone actions leaves their parameters at the values that undo restored.
    EXPECT_EQ(application.getValue(0), 0.1f);
    EXPECT_EQ(application.getValue(1), 0.3f);
}

TEST_F(UndoRedoTest, AGestureEndWithoutABeginRecordsNothing)
{
    handler.endParameterGesture(1);
    handler.beginParameterGesture(9); // no such parameter
    handler.endParameterGesture(9);
    EXPECT_EQ(handler.getNumActions(), 0);
    // A click without moving still records an action.
    handler.beginParameterGesture(1);
    handler.endParameterGesture(1);
    ASSERT_EQ(handler.getNumActions(), 1);
    // Nothing has moved parameter 1, so both sides hold the initial 0.5.
    EXPECT_EQ(handler.getAction(0).oldValue.getDouble(), handler.getAction(0).newValue.getDouble());
    // The pending gesture is gone once ended.
    handler.endParameterGesture(1);
    EXPECT_EQ(handler.getNumActions(), 1);
}

TEST_F(UndoRedoTest, MetadataActionsApplyThroughTheApplication)
{
    handler.setProgramMetadata("IRPathA", Variant("/irs/first.wav"));
    handler.setProgramMetadata("IRPathA", Variant("/irs/second.wav"));
    ASSERT_EQ(handler.getNumActions(), 2);
    const Action& action = handler.getAction(1);
    EXPECT_EQ(action.kind.getString().toStdString(), "Metadata");
    EXPECT_EQ(action.target.getString().toStdString(), "IRPathA");
    // The two direct changes have already been counted, so this is 2, and one undo plus one redo
    // bring it to 4.
    const int applied = application.metadataApplications;

    EXPECT_TRUE(handler.undo());
    EXPECT_EQ(application.getMetadata("IRPathA").getString().toStdString(), "/irs/first.wav");
    EXPECT_TRUE(handler.redo());
    EXPECT_EQ(application.getMetadata("IRPathA").getString().toStdString(), "/irs/second.wav");
    EXPECT_EQ(application.metadataApplications, applied + 2);
    EXPECT_EQ(handler.getNumActions(), 2);

    // The redo above left both changes applied, so the first undo returns to first.wav and the
    // second to the void value.
    handler.undo();
    handler.undo();
    EXPECT_TRUE(application.getMetadata("IRPathA").isVoid()); // the value before the first change
}

TEST_F(UndoRedoTest, ClearingEmptiesTheHistory)
{
    drag(0, 0.1f, 0.2f);
    handler.setProgramMetadata("Tempo", Variant(120.0));
    // Leaves one applied and one undone action, so clear has to empty both sides of the position.
    handler.undo();
    handler.clear();
    EXPECT_FALSE(handler.canUndo());
    EXPECT_FALSE(handler.canRedo());
    EXPECT_EQ(handler.getPosition(), -1);
    EXPECT_EQ(handler.getNumActions(), 0);
}

TEST_F(UndoRedoTest, ActionsOfAnotherKindOrTargetChangeNothing)
{
    const std::vector<float> before = application.parameters;
    handler.addAction(Action{Variant("parameter"), Variant(1), Variant(0.0), Variant(1.0)}); // kinds compare exactly
    handler.addAction(Action{Variant("Parameter"), Variant(7), Variant(0.0), Variant(1.0)}); // no such parameter
    // An int as the kind matches neither the parameter nor the metadata test.
    handler.addAction(Action{Variant(3), Variant(1), Variant(0.0), Variant(1.0)});
    // The undos succeed although no value changes: the position moves whether or not the
    // application can use the action.
    EXPECT_TRUE(handler.undo());
    EXPECT_TRUE(handler.undo());
    EXPECT_TRUE(handler.undo());
    EXPECT_TRUE(handler.redo());
    EXPECT_EQ(application.parameters, before);
    EXPECT_EQ(application.metadataApplications, 0);
}

TEST(UndoRedoActions, KindsAndFactories)
{
    const Action parameter = AbstractUndoRedoHandler::makeParameterAction(3, 0.25, 0.5);
    EXPECT_TRUE(AbstractUndoRedoHandler::isParameterAction(parameter));
    EXPECT_FALSE(AbstractUndoRedoHandler::isMetadataAction(parameter));
    EXPECT_EQ(parameter.target.getInt(), 3);
    const Action metadata = AbstractUndoRedoHandler::makeMetadataAction("Tempo", Variant(), Variant(90));
    EXPECT_TRUE(AbstractUndoRedoHandler::isMetadataAction(metadata));
    EXPECT_EQ(metadata.target.getString().toStdString(), "Tempo");
    // The void old value passes through the factory unchanged, which is what lets undo restore a
    // key that had no value.
    EXPECT_TRUE(metadata.oldValue.isVoid());
    EXPECT_EQ(metadata.newValue.getInt(), 90);
}

} // namespace
