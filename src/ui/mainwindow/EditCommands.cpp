// The Edit menu of the main window: Undo and Redo over the session's steps.
#include <QMenuBar>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"

namespace sw {

QMenu* TMainForm::CreateEditMenu() {
    Undo1 = new QAction("&Undo", this);
    Undo1->setObjectName("Undo1");
    Undo1->setShortcut(QKeySequence("Ctrl+Z"));
    Redo1 = new QAction("&Redo", this);
    Redo1->setObjectName("Redo1");
    Redo1->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    for (QAction* a : {Undo1, Redo1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(Undo1, &QAction::triggered, this, [this] { RunReportingErrors(this, [this] { Undo1Click(); }); });
    connect(Redo1, &QAction::triggered, this, [this] { RunReportingErrors(this, [this] { Redo1Click(); }); });
    EditMenu = menuBar()->addMenu("&Edit");
    EditMenu->setObjectName("EditMenu");
    EditMenu->addActions({Undo1, Redo1});
    UpdateUndoCommands();
    return EditMenu;
}

void TMainForm::UpdateUndoCommands() {
    if (!Undo1 || !Redo1) return;
    // A name being typed has its own undo, and a recording its own document to come.
    const bool free = FState != asRecording && !fTrackCommands.TrackNameEditorOpen();
    const std::string& undo = fSession.UndoCaption();
    const std::string& redo = fSession.RedoCaption();
    Undo1->setText(undo.empty() ? QString("&Undo") : "&Undo " + QString::fromStdString(undo));
    Redo1->setText(redo.empty() ? QString("&Redo") : "&Redo " + QString::fromStdString(redo));
    Undo1->setEnabled(free && fSession.CanUndo());
    Redo1->setEnabled(free && fSession.CanRedo());
}

void TMainForm::Undo1Click() {
    UpdateUndoCommands();
    if (!Undo1->isEnabled()) return;
    fSession.Undo();
    AfterUndoOrRedo();
}

void TMainForm::Redo1Click() {
    UpdateUndoCommands();
    if (!Redo1->isEnabled()) return;
    fSession.Redo();
    AfterUndoOrRedo();
}

void TMainForm::AfterUndoOrRedo() {
    // The review's splits may be gone or moved back: it ends rather than guess.
    fTrackCommands.EndReview();
    fTrackCommands.ShowCheckedLength();
    BuildOverviewCache();
    RepaintViews();
    ShowMarkerInZoom();  // where the step put the marker
}

}  // namespace sw
