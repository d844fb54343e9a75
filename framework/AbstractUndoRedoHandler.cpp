/*
 * Keeps a linear edit history and walks it in both directions. Callers build an action with a
 * factory, apply it themselves and then record it; undo and redo move the position and hand the
 * action to the subclass. The position is the shared state: everything up to it is applied,
 * everything after it can be redone.
 */
#include "framework/AbstractUndoRedoHandler.h"

namespace Pyrane
{

const char* const AbstractUndoRedoHandler::parameterKind = "Parameter";
const char* const AbstractUndoRedoHandler::metadataKind = "Metadata";

namespace
{

bool hasKind(const AbstractUndoRedoHandler::Action& action, const char* kind)
{
    return action.kind.isString() && action.kind.asString().equals(String(kind));
}

} // namespace

AbstractUndoRedoHandler::Action AbstractUndoRedoHandler::makeParameterAction(int index, double oldValue,
                                                                             double newValue)
{
    return Action{Variant(parameterKind), Variant(static_cast<int32_t>(index)), Variant(oldValue), Variant(newValue)};
}

AbstractUndoRedoHandler::Action AbstractUndoRedoHandler::makeMetadataAction(const String& key, const Variant& oldValue,
                                                                            const Variant& newValue)
{
    return Action{Variant(metadataKind), Variant(key), oldValue, newValue};
}

bool AbstractUndoRedoHandler::isParameterAction(const Action& action)
{
    return hasKind(action, parameterKind);
}

bool AbstractUndoRedoHandler::isMetadataAction(const Action& action)
{
    return hasKind(action, metadataKind);
}

void AbstractUndoRedoHandler::addAction(const Action& action)
{
    // With five actions and position 2, indices 3 and 4 are dropped and the new action lands at
    // index 3.
    while (actions.size() > position + 1)
        actions.removeAt(actions.size() - 1);
    actions.append(action);
    position = actions.size() - 1;
}

bool AbstractUndoRedoHandler::canUndo() const
{
    return position >= 0;
}

bool AbstractUndoRedoHandler::canRedo() const
{
    return actions.size() > 0 && position < actions.size() - 1;
}

bool AbstractUndoRedoHandler::undo()
{
    if (!canUndo())
        return false;
    // A copy, so the action stays valid even if undoAction changes the list. The position moves
    // first, so canUndo and canRedo already give the new answer inside the callback.
    const Action action = actions.get(position);
    --position;
    undoAction(action);
    return true;
}

bool AbstractUndoRedoHandler::redo()
{
    if (!canRedo())
        return false;
    ++position;
    redoAction(actions.get(position));
    return true;
}

void AbstractUndoRedoHandler::clear()
{
    actions.clear();
    position = -1;
}

} // namespace Pyrane
