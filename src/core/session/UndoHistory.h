#pragma once
// The steps that can be undone and redone, and the step at which the document was saved.
#include <cstddef>
#include <string>
#include <vector>

#include "session/UndoStep.h"

namespace sw {

class TUndoHistory {
public:
    // No steps; the document as it is counts as saved.
    void Clear();
    // A new step after the current one; the steps that could be redone go (and with them a
    // saved mark among them).
    void Push(TUndoStep step);

    bool CanUndo() const { return fDone > 0; }
    bool CanRedo() const { return fDone < fSteps.size(); }
    // The caption of the step Undo (Redo) would take; "" when there is none.
    const std::string& UndoCaption() const;
    const std::string& RedoCaption() const;
    // The step to take back; Undone moves before it.
    const TUndoStep& StepToUndo() const { return fSteps[fDone - 1]; }
    void Undone() { --fDone; }
    const TUndoStep& StepToRedo() const { return fSteps[fDone]; }
    void Redone() { ++fDone; }

    // The document as it is now is saved.
    void MarkSaved() { fSavedAt = fDone; }
    bool AtSaved() const { return fSavedAt == fDone; }

private:
    static constexpr size_t kNoSave = size_t(-1);
    std::vector<TUndoStep> fSteps;
    size_t fDone = 0;  // steps in force: fSteps[0, fDone)
    size_t fSavedAt = 0;
};

}  // namespace sw
