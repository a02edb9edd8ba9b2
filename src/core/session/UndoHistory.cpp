/*
 * Keeps undo and redo steps in one vector divided by fDone.
 */
#include "session/UndoHistory.h"

namespace sw {

namespace {
const std::string kNone;
}

void TUndoHistory::Clear() {
    fSteps.clear();
    fDone = 0;
    fSavedAt = 0;
}

void TUndoHistory::Push(TUndoStep step) {
    fSteps.resize(fDone);
    // Saved after five steps and undone to three, the mark at 5 would otherwise match unrelated
    // steps later.
    if (fSavedAt != kNoSave && fSavedAt > fDone) fSavedAt = kNoSave;
    fSteps.push_back(std::move(step));
    ++fDone;
}

const std::string& TUndoHistory::UndoCaption() const { return CanUndo() ? StepToUndo().Caption : kNone; }

const std::string& TUndoHistory::RedoCaption() const { return CanRedo() ? StepToRedo().Caption : kNone; }

}  // namespace sw
