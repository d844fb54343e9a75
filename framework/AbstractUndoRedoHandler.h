#pragma once

#include "core/LinkedList.h"
#include "core/String.h"
#include "core/Variant.h"

namespace Pyrane
{

// The undo history of the current program's edits: an ordered list of actions that have
// already been applied, and the position of the last applied one. What an action means is the
// subclass's: the application applies "Parameter" actions to its host parameters and
// "Metadata" actions to the program's metadata. Used on the message thread; no lock is taken.
class AbstractUndoRedoHandler
{
public:
    struct Action
    {
        Variant kind;     // "Parameter" or "Metadata"
        Variant target;   // parameter index (int) or metadata key (string)
        Variant oldValue; // normalised value (double) or any metadata value
        Variant newValue;
    };

    static const char* const parameterKind;
    static const char* const metadataKind;

    static Action makeParameterAction(int index, double oldValue, double newValue);
    static Action makeMetadataAction(const String& key, const Variant& oldValue, const Variant& newValue);
    // Exact comparison of the kind with "Parameter" or "Metadata".
    static bool isParameterAction(const Action& action);
    static bool isMetadataAction(const Action& action);

    virtual ~AbstractUndoRedoHandler() = default;

    // Records an applied action; the redo steps after the position are dropped. The history
    // has no limit until it is cleared.
    virtual void addAction(const Action& action);
    virtual bool canUndo() const;
    virtual bool canRedo() const;
    // undoAction on the action at the position, which then moves back; false when there is
    // nothing to undo.
    virtual bool undo();
    // The position moves forward and redoAction runs on that action; false when there is
    // nothing to redo.
    virtual bool redo();
    virtual void clear();
    virtual void undoAction(const Action& action) = 0;
    virtual void redoAction(const Action& action) = 0;

    int getNumActions() const noexcept { return actions.size(); }
    // Index of the last applied action; -1 when nothing can be undone.
    int getPosition() const noexcept { return position; }
    const Action& getAction(int index) const { return actions.get(index); }

private:
    LinkedList<Action> actions;
    int position = -1;
};

} // namespace Pyrane
