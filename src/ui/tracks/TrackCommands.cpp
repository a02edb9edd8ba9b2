// The track commands' actions and pop-up menu, and what they share of the window.
#include "tracks/TrackCommands.h"

#include <QMenu>
#include <QTreeView>

#include "platform/AppServices.h"
#include "platform/CommandAction.h"
#include "platform/HelpContexts.h"
#include "session/EditorSession.h"
#include "session/ReviewPass.h"
#include "tracks/AutoCutDlg.h"
#include "tracks/TrackListCommands.h"
#include "window/EditorWindow.h"

namespace sw {

// These three are defined here because the header only declares the window's class and cannot call
// into it.
TAppState TTrackCommands::State() const { return fWindow.State(); }

QWidget* TTrackCommands::Window() const { return fWindow.Widget(); }

QTreeView* TTrackCommands::TrackList() const { return fWindow.TrackListView(); }

// Must run before CreateTrackListControls, which adds Deletetracksplit1 to the list view and
// enables or disables the pop-up's items, using the pointers set here.
void TTrackCommands::CreateActions() {
    QWidget* window = Window();
    AutoSplitAction = MakeCommandAction(window,
                                        {"AutoSplitAction", "Tools", "&Auto Split",
                                         "Autosplit|Generate tracks using silence detection", {}, 10, false},
                                        [this] { BtnAutoSplitClick(); });
    // Makes the action without connecting it; the pop-up's items get their handlers further down,
    // through run.
    auto item = [window](const char* name, const QString& caption) {
        auto* action = new QAction(caption, window);
        action->setObjectName(name);
        return action;
    };
    // A menu item that runs its handler with its errors in the error box.
    auto command = [this, window, item](const char* name, const QString& caption, const QString& hint,
                                        void (TTrackCommands::*handler)()) {
        QAction* action = item(name, caption);
        SetHint(action, hint);
        QObject::connect(action, &QAction::triggered, window,
                         [this, handler] { RunReportingErrors(Window(), [this, handler] { (this->*handler)(); }); });
        return action;
    };
    Savecuesheet1 = command("Savecuesheet1", "Save cue sheet...", "Save splits as DAO compatible cue sheet",
                            &TTrackCommands::Savecuesheet1Click);
    Savecuesheet1->setProperty("helpContext", hcSaveCueSheet);
    Loadcuesheet1 = command("Loadcuesheet1", "Load cue sheet...", "Load a previously saved cue sheet",
                            &TTrackCommands::Loadcuesheet1Click);
    Loadcuesheet1->setProperty("helpContext", hcLoadCueSheet);
    Importtracklist1 = command("Importtracklist1", "Import track list...",
                               "Split and name the tracks as a published track list says",
                               &TTrackCommands::Importtracklist1Click);
    Importtracklist1->setProperty("helpContext", hcImportTrackList);
    Clearallsplits1 = command("Clearallsplits1", "&Clear all splits", QString(), &TTrackCommands::Clearallsplits1Click);
    // A second action for the same handler, so that the pop-up has its own caption and object name
    // beside Clearallsplits1.
    ClearAllsplits2 = command("ClearAllsplits2", "Clear All splits", QString(), &TTrackCommands::Clearallsplits1Click);

    TrackPopupMenu = new QMenu(window);
    TrackPopupMenu->setObjectName("TrackPopupMenu");
    Deletetracksplit1 = item("Deletetracksplit1", "&Delete track split");
    Deletetracksplit1->setShortcut(QKeySequence("Ctrl+Del"));
    // Ctrl+Del works only while the list view or a child of it has the focus. For that the action
    // must also belong to the view, which CreateTrackListControls sees to; being in the pop-up
    // menu is not enough.
    Deletetracksplit1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Renametrack1 = item("Renametrack1", "&Rename track");
    Checkall1 = item("Checkall1", "&Check all");
    Uncheckall1 = item("Uncheckall1", "&Uncheck all");
    TrackPopupMenu->addActions({Deletetracksplit1, Renametrack1, ClearAllsplits2});
    TrackPopupMenu->addSeparator()->setObjectName("N6");
    TrackPopupMenu->addActions({Checkall1, Uncheckall1});
    // Connects an action that item has already made, with the same error box as command gives. An
    // exception from a handler is thus dealt with inside the slot and does not travel on through
    // Qt's signal code.
    const auto run = [this, window](QAction* action, void (TTrackCommands::*handler)()) {
        QObject::connect(action, &QAction::triggered, window,
                         [this, handler] { RunReportingErrors(Window(), [this, handler] { (this->*handler)(); }); });
    };
    run(Deletetracksplit1, &TTrackCommands::Deletetracksplit1Click);
    run(Renametrack1, &TTrackCommands::Renametrack1Click);
    run(Checkall1, &TTrackCommands::Checkall1Click);
    run(Uncheckall1, &TTrackCommands::Uncheckall1Click);
    // Whether an item applies depends on the track count and the selection, so the items are
    // enabled or disabled again just before the menu shows.
    QObject::connect(TrackPopupMenu, &QMenu::aboutToShow, window, [this] { TrackPopupMenuPopup(); });
}

}  // namespace sw
