#pragma once
// The output commands: Save (the checked tracks into a folder, through the Select Output
// dialog) and Change Format (relabels the document's rate and channels), with their actions
// and dialogs, the dialogs made on first use by the makers the start-up gives. Window thread
// only.
#include <QAction>
#include <functional>

#include "platform/MadeOnFirstUse.h"
#include "restore/ClickRepairer.h"

namespace sw {

class TAdjustFormatForm;
class TEditorWindow;
class TSelectDirDlg;

class TOutputCommands {
public:
    explicit TOutputCommands(TEditorWindow& window) : fWindow(window) {}

    // FileSaveAction (menu and tool bar) and the Tools menu's ChangeFormat1, made once.
    void CreateActions();

    void FileSave();
    void ChangeFormat1Click();
    // The click strength Select Output shows (normal before it is made).
    TClickStrength RepairStrength();

    // A dialog set here takes the made one's place.
    void SetSelectDirDlg(TSelectDirDlg* dialog) { fSelectDirDlg.Set(dialog); }
    void SetSelectDirDlgMaker(std::function<TSelectDirDlg*()> make) { fSelectDirDlg.SetMaker(std::move(make)); }
    TSelectDirDlg* SelectDirDlg() const { return fSelectDirDlg.Get(); }
    void SetAdjustFormatForm(TAdjustFormatForm* form) { fAdjustFormatForm.Set(form); }
    void SetAdjustFormatFormMaker(std::function<TAdjustFormatForm*()> make) {
        fAdjustFormatForm.SetMaker(std::move(make));
    }
    TAdjustFormatForm* AdjustFormatForm() const { return fAdjustFormatForm.Get(); }

    QAction* FileSaveAction = nullptr;
    QAction* ChangeFormat1 = nullptr;

private:
    TEditorWindow& fWindow;
    TMadeOnFirstUse<TSelectDirDlg> fSelectDirDlg;
    TMadeOnFirstUse<TAdjustFormatForm> fAdjustFormatForm;
};

}  // namespace sw
