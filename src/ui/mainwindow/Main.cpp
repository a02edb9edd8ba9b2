/*
 * Builds the main window from the command groups' actions, the menus, the tool bar, the waveform
 * views and the track list, and acts as the session's host. A command calls the session or a
 * command group; the session reports back through Changed, which refreshes the captions, caches
 * and read-outs that the change touches. SetState turns the application state into the views' mode
 * and, through the state table, into enabled, checked and visible flags. Long jobs run behind a
 * progress box that fRunningJob names, so a shutdown request can cancel them from inside their
 * event loop. Construction goes in a fixed order, because later steps use the actions and widgets
 * of earlier ones.
 */
#include "Main.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ActionImages.h"
#include "FirstFrameWork.h"
#include "views/TimeRulerBar.h"
#include "output/LoadingDlg.h"
#include "tracks/AutoCutDlg.h"
#include "tracks/TrackListCommands.h"
#include "views/OverviewStrip.h"
#include "platform/AppServices.h"
#include "platform/CommandAction.h"
#include "platform/WindowMessages.h"
#include "platform/Errors.h"
#include "platform/HelpContexts.h"
#include "platform/Priority.h"
#include "prefs/About.h"
#include "prefs/SettingsDialog.h"
#include "session/KeptSplits.h"
#include "session/ReviewPass.h"
#include "tracks/TimeText.h"
#include "views/PositionReadout.h"
#include "views/RepairMarks.h"

namespace sw {
namespace {

const QString kCaption = kProgramTitle;

// The panel comes back with an empty layout for the caller to put one view in. A fixedHeight of 0
// leaves the height to the surrounding layout.
QFrame* BlackPanel(QWidget* parent, int fixedHeight) {
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Qt does not fill a child widget with its palette's Window colour unless this is set; the
    // black would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::black);
    panel->setPalette(pal);
    if (fixedHeight > 0) panel->setFixedHeight(fixedHeight);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    return panel;
}

}  // namespace

// The actions come first because the menus and the tool bar add them by pointer. FormCreate comes
// last because its SetState reaches for nearly everything made before it.
TMainForm::TMainForm() : QMainWindow(nullptr) {
    setObjectName("MainForm");
    setWindowTitle(kCaption);
    resize(545, 544);
    setMinimumSize(380, 305);
    CreateActions();
    CreateMenus();
    CreateControls();
    CreateOpenCommands();
    fTrackCommands.CreateTrackListControls();
    CreateViewHandlers();
    fRecordCommands.CreateRecordingControls();
    FormCreate();
}

// The window's creation: defaults, help file, the initial state and the buffer pool.
void TMainForm::FormCreate() {
    FDeviceID = WAVE_MAPPER;
    SetApplicationHelpFile(HelpFileForProgram(QApplication::applicationFilePath()));
    // FState starts as asNone, so SetState sees a real change here and runs the whole state table
    // once.
    SetState(asEmpty);
    FBuffers = std::make_unique<TWaveBufferPool>();
}

// Takes the window down in dependency order: start-up jobs, document, recorder, buffers, then the
// views. An exception must not leave a destructor, so a failing close is swallowed.
TMainForm::~TMainForm() {
    // Jobs still held back are run now, while the window they work on is whole.
    FinishFirstFrame();
    // Cleared before CloseWaveFile so that the session has no unsaved changes left to ask about.
    fSession.SetModified(false);
    try {
        CloseWaveFile();
    } catch (const std::exception&) {
        // Nothing can be asked or shown while the window goes.
    }
    fRecordCommands.Recorder.StopQuietly();  // a recording the close left running, while its buffers exist
    FBuffers.reset();
    // Before the view model they observe, which goes with the window's fields.
    delete pbTimeRange;
    delete WaveBar;
    delete pbWave;
}

// Makes the window's own commands from a table and lets each command group make its own. Each row
// names the field that receives the action, so a new command needs a field, a row and a picture
// index.
void TMainForm::CreateActions() {
    AtionImageList = MakeActionImageList();
    struct Command {
        QAction** field;
        const char* name;
        const char* category;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
        int image;
        void (TMainForm::*run)();
        bool checkable;
    };
    const Command commands[] = {
        {&FileNewAction, "FileNewAction", "File", "&New", "New|Clear everything", {}, 0,
         &TMainForm::FileNew, false},
        {&FileOpenAction, "FileOpenAction", "File", "&Open...", "Open|Open a new file",
         QKeySequence("Ctrl+O"), 1, &TMainForm::FileOpen, false},
        {&HelpContents, "HelpContents", "Help", "&Help Contents...",
         "Help Contents|Show available help topics", {}, 12, &TMainForm::HelpContents1Click, false},
        {&About, "About", "Help", "&About...", "About|Show version information and other things",
         {}, 11, &TMainForm::HelpAbout, false},
        {&Preferences, "Preferences", "Tools", "&Preferences...", "Various global settings", {},
         13, &TMainForm::Preferences1Click, false},
    };
    for (const Command& s : commands) {
        // Copied out of the row, because the lambda outlives this function's local table.
        const auto run = s.run;
        *s.field = MakeCommandAction(this, {s.name, s.category, s.caption, s.hint, s.shortcut, s.image, s.checkable},
                                     [this, run] { (this->*run)(); });
    }
    // The groups add their actions before the loop below, which walks the window's actions and
    // gives a picture to each one that carries an imageIndex. CreateMenus and CreateControls then
    // read the groups' action fields.
    fOutputCommands.CreateActions();
    fRecordCommands.CreateActions();
    fPlaybackCommands.CreateActions();
    fTrackCommands.CreateActions();
    // Every command's picture, from the window's image list.
    for (QAction* action : actions())
        if (const QVariant image = action->property("imageIndex"); image.isValid())
            action->setIcon(AtionImageList[size_t(image.toInt())]);
}

// Creates the sound system on first use if start-up has not done so. A failure goes to the caller
// as an exception, so a command that needs sound can report it.
TWaveSystem& TMainForm::WaveSystem() {
    if (!FWaveSystem) FWaveSystem = CreateWaveSystem();
    return *FWaveSystem;
}

// The quiet counterpart of WaveSystem for start-up. When creation throws, FWaveSystem stays empty
// and the next WaveSystem call tries again, this time with the error passed on.
void TMainForm::StartWaveSystem() {
    if (FWaveSystem) return;
    try {
        FWaveSystem = CreateWaveSystem();
    } catch (const std::exception&) {
    }
}

// Made on the first call and then kept; what it receives is handed to WindowMessage.
TWindowMessages& TMainForm::WindowMessages() {
    if (!FWindowMessages)
        FWindowMessages = new TWindowMessages(this, [this](const TMessage& m) { WindowMessage(m); });
    return *FWindowMessages;
}

// Hands a message to the command group that deals with its number: playback, repair marks or
// recording. Numbers without a case are dropped.
void TMainForm::WindowMessage(const TMessage& message) {
    // The event loop is no place for an exception: show it as any command's error.
    RunReportingErrors(this, [&] {
        switch (message.Msg) {
            // The playback engine's reports (its own thread refills the device).
            case WM_PLAYPOS:
            case WM_PLAYDONE: fPlaybackCommands.Playback().HandleMessage(message); break;
            case WM_REPAIRMARKS: fPlaybackCommands.Repair.MarksFound(message); break;
            // Recording (recording/RecordCommands.cpp).
            case MM_WIM_OPEN: fRecordCommands.MMWimOpen(message); break;
            case MM_WIM_CLOSE: fRecordCommands.MMWimClose(message); break;
            case MM_WIM_DATA: fRecordCommands.MMWimData(message); break;
            case WM_RECLEVEL: fRecordCommands.WMRecLevel(message.WParam, message.LParam); break;
            case WM_RECSTARTED: fRecordCommands.WMRecStarted(message.LParam); break;
            case WM_REMOTESTOP: fRecordCommands.WMRemoteStop(); break;
            default: break;
        }
    });
}

// Arranges actions that already exist and makes the few that belong to menus alone. The order of
// the addMenu calls is the order on the menu bar.
void TMainForm::CreateMenus() {
    // For entries outside the command table: the action gets a name, a caption and a hint, but no
    // shortcut and no imageIndex.
    auto item = [this](const char* name, const QString& caption, const QString& hint) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        SetHint(action, hint);
        return action;
    };
    FileExitItem = item("FileExitItem", "E&xit", "Exit this application");
    connect(FileExitItem, &QAction::triggered, this, [this] { FileExit(); });

    QMenu* file = FileMenu = menuBar()->addMenu("&File");
    file->addActions({FileNewAction, FileOpenAction, fOutputCommands.FileSaveAction, Preferences});
    file->addSeparator();
    TTrackCommands& tracks = fTrackCommands;
    file->addActions({tracks.Savecuesheet1, tracks.Loadcuesheet1, tracks.Importtracklist1, tracks.Album1});
    file->addSeparator();
    file->addAction(FileExitItem);
    // CreateEditMenu adds its menu to the bar itself, so the place of this call puts Edit between
    // File and Actions.
    QMenu* edit = CreateEditMenu();
    QMenu* actions = menuBar()->addMenu("&Actions");
    actions->addAction(fRecordCommands.RecordAction);
    actions->addSeparator();
    const TPlaybackCommands& play = fPlaybackCommands;
    actions->addActions({play.Play, play.FastForward, play.Pause, play.Back, play.Skip, play.Stop});
    actions->addSeparator();
    actions->addAction(play.Repair.PlayRepaired);
    QMenu* split = menuBar()->addMenu("&Split");
    split->addActions({tracks.AutoSplitAction, tracks.Clearallsplits1});
    tracks.CreateReviewControls(split);
    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->addAction(fOutputCommands.ChangeFormat1);
    tools->addAction(tracks.Levels1);
    tools->addSeparator();
    tools->addAction(Preferences);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(HelpContents);
    help->addSeparator();
    help->addAction(About);
    for (QMenu* menu : {file, edit, actions, split, tools, help}) menu->setToolTipsVisible(false);

    // The items' order, their data and their index in PositionModeItems all equal the mode number
    // that SetPositionMode takes. Changing one means changing the others.
    pmPositionMode = new QMenu(this);
    pmPositionMode->setObjectName("pmPositionMode");
    // An action group is exclusive by default: checking one item unchecks the one before.
    auto* group = new QActionGroup(this);
    const char* names[4] = {"Total2", "Remaining1", "Track2", "Trackremaining1"};
    const char* captions[4] = {"Total", "Remaining", "Track", "Track remaining"};
    for (int mode = 0; mode < 4; ++mode) {
        QAction* a = pmPositionMode->addAction(captions[mode]);
        a->setObjectName(names[mode]);
        a->setCheckable(true);
        a->setData(mode);  // the item's Tag
        group->addAction(a);
        PositionModeItems[size_t(mode)] = a;
        // The triggered signal comes from the user's choice and not from setChecked, so
        // SetPositionMode can check an item without being called back.
        connect(a, &QAction::triggered, this, [this, a] { Total2Click(a); });
    }
    // Matches FPositionMode's starting value of 0; SetPositionMode would return early for that
    // mode and check nothing.
    PositionModeItems[0]->setChecked(true);
}

// Lays out the window from top to bottom: tool bar, overview strip, zoom bar, ruler, zoomed view,
// read-outs, track list and status line. The views get the session and the shared view model,
// through which they follow each other.
void TMainForm::CreateControls() {
    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addActions({FileNewAction, FileOpenAction, fOutputCommands.FileSaveAction});
    ToolBar1->addSeparator();
    ToolBar1->addAction(fTrackCommands.AutoSplitAction);
    ToolBar1->addSeparator();
    ToolBar1->addAction(fRecordCommands.RecordAction);
    ToolBar1->addSeparator();
    const TPlaybackCommands& play = fPlaybackCommands;
    ToolBar1->addActions({play.Play, play.FastForward, play.Pause, play.Back, play.Skip, play.Stop});
    ToolBar1->addSeparator();
    ToolBar1->addActions({About, HelpContents});
    // Separators have widgets of their own in a tool bar; they are skipped so that they keep their
    // narrow width.
    for (QAction* a : ToolBar1->actions())
        if (QWidget* button = ToolBar1->widgetForAction(a); button && !a->isSeparator())
            button->setFixedSize(25, 24);

    // Has no parent yet: the splitter takes it over in addWidget further down.
    auto* waveArea = new QWidget;
    auto* waveLayout = new QVBoxLayout(waveArea);
    waveLayout->setContentsMargins(0, 0, 0, 0);
    waveLayout->setSpacing(0);

    TimeDragPanel = BlackPanel(waveArea, 72);
    pbTimeRange = new TOverviewStrip(fSession, fViews, TimeDragPanel);
    pbTimeRange->setObjectName("pbTimeRange");
    pbTimeRange->setStatusTip("Full waveform view");
    TimeDragPanel->layout()->addWidget(pbTimeRange);
    waveLayout->addWidget(TimeDragPanel);

    Panel4 = BlackPanel(waveArea, 12);
    // The margin set by BlackPanel would take two of this strip's 12 pixels; only the frame stays.
    Panel4->layout()->setContentsMargins(0, 0, 0, 0);
    WaveBar = new TZoomBar(fSession, fViews, Panel4);
    WaveBar->setObjectName("WaveBar");
    SetHint(WaveBar, "Zoom range bar");
    Panel4->layout()->addWidget(WaveBar);
    waveLayout->addWidget(Panel4);

    // The ruler's panel frames it as Panel2 frames the zoomed view: their columns line up.
    PanelRuler = BlackPanel(waveArea, 0);
    TimeRuler = new TTimeRulerBar(fSession, fViews, PanelRuler);
    TimeRuler->setObjectName("TimeRuler");
    SetHint(TimeRuler, "Time ruler of the zoomed view (minutes:seconds.sectors)");
    PanelRuler->layout()->addWidget(TimeRuler);
    // Room for the ruler's own height plus, above and below, the one-pixel margin from BlackPanel
    // and the frame. With a hint of 16 and a frame width of 1 that is 16 + 2 * (1 + 1) = 20. A
    // change of the margin in BlackPanel must be made here too.
    PanelRuler->setFixedHeight(TimeRuler->sizeHint().height() + 2 * (1 + PanelRuler->frameWidth()));
    waveLayout->addWidget(PanelRuler);

    Panel2 = BlackPanel(waveArea, 0);
    Panel2->installEventFilter(this);
    pbWave = new TZoomedView(fSession, fViews, Panel2);
    pbWave->setObjectName("pbWave");
    SetHint(pbWave, "Zoomed waveform - click to set marker");
    Panel2->layout()->addWidget(pbWave);
    // The stretch of 1 gives the zoomed view the height left over by the panels around it, whose
    // heights are fixed.
    waveLayout->addWidget(Panel2, 1);
    fTrackCommands.CreateReviewBar(waveLayout, waveLayout->indexOf(PanelRuler));  // the ruler stays on the view

    Panel1 = new QWidget(waveArea);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(31);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    Panel5 = new TReadout("Marker", "00:00.00", Panel1);
    Panel5->setObjectName("Panel5");
    // The marker and position labels are the read-outs' own labels under a second name; setting
    // their text changes the read-out.
    lMarkerPos = Panel5->Value;
    Label2 = Panel5->Title;
    SetHint(Panel5, "Marker position");
    row->addWidget(Panel5);
    SpinButton1 = new TSpinButton(Panel1);
    SpinButton1->setObjectName("SpinButton1");
    row->addWidget(SpinButton1);
    BtnSplit = new QPushButton(SplitButtonImage(), "&Split", Panel1);
    BtnSplit->setObjectName("BtnSplit");
    // Its mnemonic would share Alt+S with the Split menu, and Qt takes turns between
    // ambiguous shortcuts: every other press focused the button and let S split.
    BtnSplit->setShortcut(QKeySequence());
    // A click leaves the keyboard focus where it was, so keys go on working in the view or list
    // the user was in.
    BtnSplit->setFocusPolicy(Qt::NoFocus);
    BtnSplit->setFixedHeight(29);
    connect(BtnSplit, &QPushButton::clicked, this,
            [this] { RunReportingErrors(this, [this] { fTrackCommands.BtnSplitClick(); }); });
    row->addWidget(BtnSplit);
    Panel6 = new TReadout("Position", "00:00.00", Panel1);
    Panel6->setObjectName("Panel6");
    lPosition = Panel6->Value;
    lTimeDisplay = Panel6->Title;
    SetHint(Panel6, "Playback position");
    // With this policy a right click emits customContextMenuRequested. Its point is in Panel6's
    // coordinates while popup takes screen coordinates, hence the mapToGlobal.
    Panel6->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel6, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmPositionMode->popup(Panel6->mapToGlobal(at)); });
    connect(Panel6, &TReadout::TitleClicked, this, [this] { lTimeDisplayClick(); });
    row->addWidget(Panel6);
    pExtra = new TReadout("Selected", "00:00.00", Panel1);
    pExtra->setObjectName("pExtra");
    lExtra = pExtra->Value;
    lDesExtra = pExtra->Title;
    // Hidden at first; a state row with the Visible flag can show it through ApplyStateRow.
    pExtra->hide();
    row->addWidget(pExtra);
    VolumePanel = new QWidget(Panel1);
    VolumePanel->setObjectName("VolumePanel");
    VolumePanel->hide();
    row->addWidget(VolumePanel, 1);
    row->addStretch(0);
    waveLayout->addWidget(Panel1);

    // Its model, columns and widths come from the track commands.
    TrackList = new QTreeView;
    TrackList->setObjectName("TrackList");
    TrackList->setRootIsDecorated(false);
    // Lets the view measure one row and take the rest to be as high, which keeps long lists quick.
    // It holds only while no row is taller than the others.
    TrackList->setUniformRowHeights(true);
    TrackList->setSelectionMode(QAbstractItemView::SingleSelection);
    TrackList->setSelectionBehavior(QAbstractItemView::SelectRows);
    TrackList->header()->setSectionsClickable(false);
    TrackList->header()->setStretchLastSection(false);
    // A name is edited with the platform's edit key or by clicking a row that is already selected,
    // so a first click just selects.
    TrackList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    TrackList->setContextMenuPolicy(Qt::CustomContextMenu);
    SetHint(TrackList, "Cue list");

    Splitter2 = new QSplitter(Qt::Vertical);
    Splitter2->setObjectName("Splitter2");
    // Wide enough to grab; the track list takes its share when the window grows.
    Splitter2->setHandleWidth(7);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(waveArea);
    Splitter2->addWidget(TrackList);
    Splitter2->setStretchFactor(0, 2);
    Splitter2->setStretchFactor(1, 1);
    // Only the ratio counts, since the splitter shares out the height it really has: 307 pixels
    // less the 7 of the handle give 200 and 100, where the minimum sizes allow it.
    Splitter2->setSizes({2, 1});
    setCentralWidget(Splitter2);

    StatusLine = statusBar();
    StatusLine->setObjectName("StatusLine");
    fPlaybackCommands.Repair.CreateIndicator(StatusLine);
    lBurnCheck = new QLabel(StatusLine);
    lBurnCheck->setObjectName("lBurnCheck");
    // Permanent widgets sit at the right of the status line and are not covered by the passing
    // texts of showMessage.
    StatusLine->addPermanentWidget(lBurnCheck);
    lZoomLevel = new QLabel(StatusLine);
    lZoomLevel->setObjectName("lZoomLevel");
    lZoomLevel->setToolTip("Zoom of the zoomed view (Ctrl+wheel, + and -)");
    StatusLine->addPermanentWidget(lZoomLevel);
    // The ruler writes the level into this label, so the label has to exist by now.
    TimeRuler->ShowZoomLevelIn(lZoomLevel);
}

// Made on first use and kept, so the dialog's settings last from one opening to the next.
QFileDialog* TMainForm::OpenDialog() {
    if (fOpenDialog) return fOpenDialog;
    fOpenDialog = new QFileDialog(this);
    fOpenDialog->setObjectName("OpenDialog");
    fOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    fOpenDialog->setOption(QFileDialog::ReadOnly, false);
    fOpenDialog->setNameFilter("Wave audio (*.wav)");
    fOpenDialog->setFileMode(QFileDialog::ExistingFile);
    fOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    AddFileDialogHelp(fOpenDialog, hcOpenFile);
    return fOpenDialog;
}

// Qt sends a StatusTip event when the mouse enters an action or widget with a tip, and one with an
// empty tip when it leaves. Returning true keeps the main window's own handling from acting on it
// as well.
bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// Replaces whatever message stands in the status line, a session note included, which is why
// RunReading compares the text before it clears it.
void TMainForm::ShowHint(const QString& longHint) { StatusLine->showMessage(longHint); }

// Lets the document decide whether the window may close. Start-up work held back is finished
// first, so that closing does not run ahead of it.
void TMainForm::closeEvent(QCloseEvent* event) {
    FinishFirstFrame();
    // False when closing the document threw, as it does on the user's Cancel; the event is then
    // ignored and the window stays open.
    const bool closed = RunReportingErrors(this, [this] { CloseWaveFile(); });
    BtnStopClick();
    if (closed) {
        // Done only for a close that goes through, not for one the user cancelled.
        KeepPlacement();
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- document -------------------------------------------------------------------------

void TMainForm::OpenWaveFile(const QString& path) {
    // Stands outside the try block: when the user cancels here, the exception leaves the old
    // document and its state as they were.
    CloseWaveFile();
    try {
        fSession.Open(QFile::encodeName(path).toStdString());
    } catch (...) {
        // Open may have moved the state through Changed before it failed, so the window goes back
        // to empty before the caller sees the error.
        SetState(asEmpty);
        throw;
    }
    // Reached only after a successful Open, with the new document in place.
    OfferKeptSplits(fSession, *this, fKeptSplitsFolder);
}

// In asNone and asEmpty there is no document and the call does nothing. Otherwise the window's
// share of the work is done in Changed as the session reports its steps. An exception from Close
// goes on to the caller, so code after this call runs only when the document is really closed.
void TMainForm::CloseWaveFile() {
    if (FState <= asEmpty) return;
    fSession.Close();
}

// ---- the session's host -----------------------------------------------------------------

TSessionAnswer TMainForm::Ask(const std::string& question, unsigned answers, TSessionAnswer byDefault) {
    // Pairs each answer with its message box button and serves both directions. The answers
    // argument is a set of bits: saYes | saNo with saNo as the default shows Yes and No, with No
    // preselected.
    static constexpr std::pair<TSessionAnswer, QMessageBox::StandardButton> kButtons[] = {
        {saOk, QMessageBox::Ok}, {saCancel, QMessageBox::Cancel}, {saYes, QMessageBox::Yes},
        {saNo, QMessageBox::No}};
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    for (const auto& [answer, button] : kButtons) {
        if (answers & answer) buttons |= button;
        if (answer == byDefault) defaultButton = button;
    }
    const auto given =
        ShowMessageBox(this, QMessageBox::Question, "Confirm", QString::fromUtf8(question), buttons, defaultButton);
    for (const auto& [answer, button] : kButtons)
        if (button == given) return answer;
    // The box came back with a button outside the table, so no answer was given.
    return saNone;
}

// A copy of the text is kept so that RunReading can tell the session's note from a hint that has
// replaced it.
void TMainForm::ShowStatus(const std::string& text) {
    fSessionStatus = QString::fromUtf8(text);
    StatusLine->showMessage(fSessionStatus);
}

namespace {

// Names the progress box of the job under way for as long as the job runs.
class TRunningJob {
public:
    // Keeps the slot's earlier value before overwriting it, so a job started within another gives
    // the outer job's box back when it ends. The slot is held by reference and must outlive this
    // object.
    TRunningJob(TLoadingDlg*& slot, TLoadingDlg& dialog) : fSlot(slot), fPrevious(slot) { slot = &dialog; }
    ~TRunningJob() { fSlot = fPrevious; }
    // A copy would restore the slot a second time, possibly after another job had taken it.
    TRunningJob(const TRunningJob&) = delete;
    TRunningJob& operator=(const TRunningJob&) = delete;

private:
    TLoadingDlg*& fSlot;
    TLoadingDlg* fPrevious;
};

}  // namespace

void TMainForm::Warn(const std::string& message) {
    ShowMessageBox(this, QMessageBox::Warning, ApplicationTitle(), QString::fromUtf8(message), QMessageBox::Ok);
}

void TMainForm::RunReading(const std::function<void(TProgress&)>& job) {
    TLoadingDlg dialog(this);
    // Declared after the dialog and therefore destroyed before it: fRunningJob does not point at a
    // box that is gone, even when the job throws.
    TRunningJob running(fRunningJob, dialog);
    // A job that starts after shutdown was requested begins with its box's button pressed. Should
    // the job clear that, FinishShutdown presses it again.
    if (fShutdown) dialog.BitBtn1Click();
    // The session's note about the reading ("Loading NNNNkb") is over when the reading ends,
    // however it ends.
    struct TStatusAfterReading {
        QStatusBar* line;
        // A reference, so the destructor compares with the last note set during the reading and
        // not with the one that stood at its start.
        const QString& note;
        ~TStatusAfterReading() {
            // Clears the line only while it still shows the note; a hint that came up in the
            // meantime stays.
            if (!note.isEmpty() && line->currentMessage() == note) line->clearMessage();
        }
    } statusAfter{StatusLine, fSessionStatus};
    dialog.RunReading(job);
}

void TMainForm::RunExport(const std::function<void(TExportProgress&)>& job) {
    TLoadingDlg dialog(this);
    TRunningJob running(fRunningJob, dialog);
    if (fShutdown) dialog.BitBtn1Click();
    dialog.RunExport(job);
    // Runs only when the export returned without an exception. The repairs are held by the dialog,
    // so they must be read before it goes out of scope.
    if (!dialog.FRepairs.empty()) ShowStatus(RepairSummary(dialog.FRepairs));
}

// The session's reports come in here, and each case refreshes just the parts of the window that
// depend on the change. There is no default case, so a newly added kind has no effect until it
// gets one.
void TMainForm::Changed(TSessionChange change) {
    switch (change) {
        case TSessionChange::UpdatesSuspended:
            // Suspensions nest: each pushes one entry that keeps the list from repainting, and
            // UpdatesResumed drops the newest. Every resume needs an earlier suspend, since
            // pop_back on an empty vector is undefined.
            fListUpdates.push_back(fTrackCommands.SuspendListRepaint());
            return;
        case TSessionChange::UpdatesResumed:
            fListUpdates.pop_back();
            pbWave->update();  // its split lines
            return;
        case TSessionChange::StopPlayback:
            // States before asPlaying have nothing running that would need stopping.
            if (FState >= asPlaying) BtnStopClick();
            fPlaybackCommands.Repair.DocumentGoing();
            return;
        case TSessionChange::Closed:
            pbTimeRange->ClearOverviewCache();
            pbWave->ClearZoomCache();
            SetState(asEmpty);
            fCaptionName.clear();
            ShowCaption();
            ShowPlayPos(0);
            // The next document starts at the default scale, one sector a column, from sector 0.
            SetZoomLevel(0, 0);
            lDesExtra->clear();
            lExtra->setText(QString::fromStdString(FormatTime(0, fSession.Doc().FFormat)));
            return;
        case TSessionChange::Opened:
            ++fDocumentsOpened;
            SetState(asStopped);
            fCaptionName = QString::fromUtf8(fSession.Doc().FBaseName);  // the file's name, before the track names cut it
            ShowCaption();
            KeepRecent(fSession.Doc().FFileName);
            return;
        case TSessionChange::Loaded:
            lDesExtra->setText("Total time");
            lExtra->setText(QString::fromStdString(FormatTime(fSession.Doc().FDataSize, fSession.Doc().FFormat)));
            // The caches are rebuilt before the views are asked to repaint, so the next paint
            // finds the new document's data.
            BuildOverviewCache();
            BuildZoomCache();
            RepaintViews();
            fPlaybackCommands.Repair.TracksChanged();
            return;
        case TSessionChange::TracksReset:
            fTrackCommands.ShowCheckedLength();
            fPlaybackCommands.Repair.TracksChanged();
            return;
        case TSessionChange::Split:
            fPlaybackCommands.Repair.TracksChanged();
            lDesExtra->setText("Total tracks");
            fTrackCommands.ShowCheckedLength();
            // The strip and the zoomed view are repainted for the new split; the zoom bar and the
            // ruler are left alone.
            pbTimeRange->update();
            pbWave->update();
            return;
        case TSessionChange::Marker: ShowMarker(); return;
        case TSessionChange::Modified: ShowCaption(); return;
        case TSessionChange::History: UpdateUndoCommands(); return;
        case TSessionChange::Album: return;
    }
}

// Shows the title alone without a document, otherwise the title, a dash and the name, with a star
// while there are unsaved changes. The name is the copy taken at Opened, so later changes to the
// document's own name field do not reach the title.
void TMainForm::ShowCaption() {
    if (fCaptionName.isEmpty())
        setWindowTitle(kCaption);
    else
        setWindowTitle(kCaption + " - " + fCaptionName + (fSession.Modified() ? "*" : ""));
}

void TMainForm::RepaintViews() {
    // update only queues a paint, and Qt merges repeated requests, so calling this several times
    // in one command costs one repaint.
    pbWave->update();
    WaveBar->update();
    TimeRuler->update();
    pbTimeRange->update();
}

// ---- commands ---------------------------------------------------------------------------

void TMainForm::FileNew() {
    // Throws when the user cancels, so the repaint below is skipped and the document stays.
    CloseWaveFile();
    RepaintViews();
}

// Takes the first entry of the recent list whose folder still exists, passing over deleted folders
// and missing drives. Returns an empty string when none is left, and FileOpen then keeps the
// dialog's own folder.
QString TMainForm::LastDocumentFolder() const {
    for (const std::string& path : fRecent.Items()) {
        const QFileInfo folder(QFileInfo(QFile::decodeName(path.c_str())).absolutePath());
        if (folder.isDir()) return folder.absoluteFilePath();
    }
    return {};
}

void TMainForm::FileOpen() {
    // Where the last document came from.
    if (const QString folder = LastDocumentFolder(); !folder.isEmpty()) OpenDialog()->setDirectory(folder);
    if (OpenDialog()->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog()->selectedFiles();
    if (!chosen.isEmpty()) OpenWaveFile(chosen.first());
}

void TMainForm::FileExit() { close(); }

// Only marks the request and cancels the job under way; the closing itself is left to
// FinishShutdown. The flag also makes jobs that start later begin cancelled.
void TMainForm::ShutdownRequested() {
    fShutdown = true;
    if (fRunningJob) fRunningJob->BitBtn1Click();
    // A delay of 0 means the next turn of the event loop, after the caller has returned. That may
    // be the loop of a dialog or of a job.
    QTimer::singleShot(0, this, [this] { FinishShutdown(); });
}

// Runs from whatever event loop is turning: a job's progress or a dialog's. Each pass
// cancels what is in the way and comes back until nothing is left, then closes.
void TMainForm::FinishShutdown() {
    // More than one pass can be waiting on a timer, for instance after a second request; those
    // that arrive once closing has begun do nothing.
    if (fShutdownClosed) return;
    constexpr int kRetryMs = 20;
    // Begin of the next block of a job clears Abort: press it again until the job ends.
    if (fRunningJob) {
        fRunningJob->BitBtn1Click();
        QTimer::singleShot(kRetryMs, this, [this] { FinishShutdown(); });
        return;
    }
    // An open menu is closed first and needs no further pass; a modal window behind it is dealt
    // with in this same one.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Rejecting ends the dialog's exec as a cancel, so the code that opened it takes its
        // ordinary way out. Modal widgets that are not dialogs can only be closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // The code waiting on the dialog has to return before the window can go. Two dialogs, one
        // on top of the other, take two such passes, 20 ms apart.
        QTimer::singleShot(kRetryMs, this, [this] { FinishShutdown(); });
        return;
    }
    // Set before the steps below, because stopping and closing may run events and let another
    // waiting pass in.
    fShutdownClosed = true;
    BtnStopClick();  // a recording's file is finished here; OpenRecording leaves it closed
    // No question can be asked now: unsaved splits are kept for the next opening instead.
    KeepUnsavedSplits(fSession, fKeptSplitsFolder);
    // Comes after the splits are kept and before close, whose closeEvent closes the document and
    // would otherwise find unsaved changes to ask about.
    fSession.SetModified(false);
    // False when closeEvent refused. The flag is then taken back so that a later request can try
    // again.
    if (close())
        QApplication::quit();
    else
        fShutdownClosed = false;
}

void TMainForm::HelpContents1Click() { ShowHelpContext(this, hcContents); }

void TMainForm::HelpAbout() { TAboutBox::Execute(this); }

void TMainForm::Preferences1Click() {
    // Can be null, in which case the command does nothing. The settings are applied only when the
    // dialog was accepted.
    TSettingsDialog* dialog = SettingsDialog();
    if (dialog && dialog->exec() == QDialog::Accepted) ApplySettings();
}

// Turns the holding back on: until this is called, AfterFirstFrame runs its jobs at once. The
// object is a child of the window and is deleted with it.
void TMainForm::HoldUntilFirstFrame() {
    if (!fFirstFrame) fFirstFrame = new TFirstFrameWork(*this);
}

// The job runs after the first frame, or straight away when nothing is being held back or that
// frame is past. It must therefore be ready to run inside this very call.
void TMainForm::AfterFirstFrame(std::function<void()> job) {
    if (fFirstFrame)
        fFirstFrame->Add(std::move(job));
    else
        job();
}

// Runs the jobs still waiting, in order. A second call finds none left, so closeEvent and the
// destructor can both make it.
void TMainForm::FinishFirstFrame() {
    if (fFirstFrame) fFirstFrame->Finish();
}

void TMainForm::ApplySettings() {
    if (const TSettingsDialog* dialog = SettingsDialog()) ApplySettings(dialog->Values());
}

// Spreads one set of preferences over the window, the session and the command groups. It can run
// in any state, a recording included.
void TMainForm::ApplySettings(const TPreferences& prefs) {
    fSettings = prefs;
    FRecPriority = prefs.PerfBoost;
    // The process priority changes at once only while recording; in other states the new value is
    // just stored and given to the recorder.
    if (FState == asRecording) SetProcessPriority(FRecPriority);
    fRecordCommands.Recorder.SetPriority(FRecPriority);
    SetFlatButtons(prefs.Flat);
    std::array<uint32_t, 8> colors{};
    for (size_t k = 0; k < colors.size(); ++k) {
        const TRgb& c = prefs.Colors[k];
        // Packs a colour as 0x00RRGGBB: red 255, green 128 and blue 0 give 0x00FF8000.
        colors[k] = uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    }
    fSession.SetTrackColors(colors);
    fRecordCommands.FRecMode = prefs.RecThdMode;
    fSession.SetConfirmChanges(prefs.ConfChanges);
    fSession.SetDiscMinutes(prefs.DiscMinutes);
    fSession.SetSnapSplits(prefs.SnapSplits);
    fTrackCommands.FReviewSeconds = prefs.ReviewSeconds;
    fTrackCommands.FReviewDoubtfulOnly = prefs.ReviewDoubtfulOnly;
    fTrackCommands.ScheduleBurnCheck();
}

void TMainForm::SetFlatButtons(bool value) {
    // Finds the buttons among the tool bar's children, so buttons added later are covered by the
    // next call without a list to maintain.
    for (QToolButton* button : ToolBar1->findChildren<QToolButton*>()) button->setAutoRaise(value);
}

void TMainForm::StopRecording() { fRecordCommands.StopRecording(); }

TLiveSplitRule TMainForm::LiveSplitRule() {
    // Without the dialog a default-constructed rule is returned.
    const TAutoCutDlg* autoCut = fTrackCommands.AutoCutDialog();
    return autoCut ? autoCut->LiveSplitRule() : TLiveSplitRule{};
}

// ---- state ------------------------------------------------------------------------------

QObject* TMainForm::StateTargetObject(TStateTarget target) const {
    // Ties each name used in the state table to its object. A new TStateTarget value needs a case
    // here, or its rows have no effect.
    switch (target) {
        case TStateTarget::FileNewAction: return FileNewAction;
        case TStateTarget::FileOpenAction: return FileOpenAction;
        case TStateTarget::FileSaveAction: return fOutputCommands.FileSaveAction;
        case TStateTarget::AutoSplitAction: return fTrackCommands.AutoSplitAction;
        case TStateTarget::Clearallsplits1: return fTrackCommands.Clearallsplits1;
        case TStateTarget::ClearAllsplits2: return fTrackCommands.ClearAllsplits2;
        case TStateTarget::Savecuesheet1: return fTrackCommands.Savecuesheet1;
        case TStateTarget::pExtra: return pExtra;
        case TStateTarget::Play: return fPlaybackCommands.Play;
        case TStateTarget::RecordAction: return fRecordCommands.RecordAction;
        case TStateTarget::SpinButton1: return SpinButton1;
        case TStateTarget::BtnSplit: return BtnSplit;
        case TStateTarget::Pause: return fPlaybackCommands.Pause;
        case TStateTarget::Back: return fPlaybackCommands.Back;
        case TStateTarget::Skip: return fPlaybackCommands.Skip;
        case TStateTarget::Stop: return fPlaybackCommands.Stop;
        case TStateTarget::FastForward: return fPlaybackCommands.FastForward;
        case TStateTarget::VolumePanel: return VolumePanel;
    }
    // With a null target both casts in ApplyStateRow give null, so the row is passed over, and
    // StateRowFlag answers false.
    return nullptr;
}

// Actions and widgets are separate branches because QAction is not a QWidget. A Checked row that
// names a widget does nothing.
void TMainForm::ApplyStateRow(const TStateRow& row, bool on) {
    QObject* target = StateTargetObject(row.What);
    if (auto* action = qobject_cast<QAction*>(target)) {
        if (row.Flag == TStateFlag::Enabled) action->setEnabled(on);
        if (row.Flag == TStateFlag::Checked) action->setChecked(on);
        if (row.Flag == TStateFlag::Visible) action->setVisible(on);
    } else if (auto* widget = qobject_cast<QWidget*>(target)) {
        if (row.Flag == TStateFlag::Enabled) widget->setEnabled(on);
        if (row.Flag == TStateFlag::Visible) widget->setVisible(on);
    }
}

// Reads back the flag that ApplyStateRow sets, from the object itself and not from the table.
bool TMainForm::StateRowFlag(const TStateRow& row) const {
    QObject* target = StateTargetObject(row.What);
    if (auto* action = qobject_cast<QAction*>(target)) {
        switch (row.Flag) {
            case TStateFlag::Enabled: return action->isEnabled();
            case TStateFlag::Checked: return action->isChecked();
            case TStateFlag::Visible: return action->isVisible();
        }
    } else if (auto* widget = qobject_cast<QWidget*>(target)) {
        switch (row.Flag) {
            case TStateFlag::Enabled: return widget->isEnabled();
            case TStateFlag::Checked: return false;
            // Asks for the widget's own hidden flag. isVisible would also be false for a shown
            // widget whose window is not on the screen yet.
            case TStateFlag::Visible: return !widget->isHidden();
        }
    }
    return false;
}

// Moves the window to another state and brings everything that depends on it into line. Asking for
// the current state again does nothing, so a flag changed elsewhere is not repaired by a repeated
// call.
void TMainForm::SetState(TAppState state) {
    if (state == FState) return;
    // Stored before the calls below, because UpdateUndoCommands reads FState to decide whether
    // Undo and Redo are allowed.
    FState = state;
    // Recording is tested first, so it gets its own mode wherever it stands in the order of
    // states. Of the rest, those before asStopped show nothing and those from it on show the
    // document: asEmpty gives Empty, asPaused gives Document.
    fViews.SetMode(state == asRecording ? TViewMode::Recording
                   : state < asStopped  ? TViewMode::Empty
                                        : TViewMode::Document);
    for (const TStateRow& row : StateTable) ApplyStateRow(row, FlagInState(row, state));
    UpdateUndoCommands();
    fTrackCommands.UpdateReviewCommand();
    // A review works on an open document, so it ends when a recording starts or the document goes.
    if (fTrackCommands.Reviewing() && (state == asRecording || state < asStopped)) fTrackCommands.EndReview();
    if (state == asRecording) {
        QPalette pal = pbTimeRange->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pbTimeRange->setPalette(pal);
        // Mode 4 has no menu item, so fCheckedModeItem goes on holding the user's last choice
        // during the recording.
        SetPositionMode(4);
    }
}

// ---- read-outs --------------------------------------------------------------------------

void TMainForm::SetPositionMode(int mode) {
    // The index is the mode. Modes 0 to 3 are the pop-up menu's items in order; 4 is used while
    // recording.
    static const char* const captions[5] = {"Elapsed time", "Remaining", "Track time",
                                            "Track remain", "Recording"};
    // An unchanged mode or one outside 0 to 4 is ignored, which also keeps the index into captions
    // in range.
    if (mode == FPositionMode || mode < 0 || mode > 4) return;
    FPositionMode = mode;
    lTimeDisplay->setText(captions[mode]);
    if (mode < 4) {
        PositionModeItems[size_t(mode)]->setChecked(true);
        // Remembered so that Total2Click can restore the check after a choice made in a state that
        // does not allow it.
        fCheckedModeItem = mode;
    }
    ShowPosition();
}

void TMainForm::ShowPosition() {
    lPosition->setText(QString::fromStdString(PositionReadout(
        FPositionMode, FState == asRecording, fViews.PlayPos(), fSession.Doc().FDataSize, fSession.Tracks(), fSession.Doc().FFormat)));
}

void TMainForm::Total2Click(QAction* item) {
    // The choice counts only from asStopped to asPaused; with no document or during a recording it
    // is undone.
    if (FState < asStopped || FState > asPaused) {
        // The menu checked the item already: put the check back where it was.
        PositionModeItems[size_t(fCheckedModeItem)]->setChecked(true);
        return;
    }
    // The item's data is the mode number that CreateMenus stored in it.
    SetPositionMode(item->data().toInt());
}

void TMainForm::lTimeDisplayClick() {
    // Each click steps to the next of the four menu modes and wraps round: from 3, (3 + 1) % 4 is
    // 0. Outside asStopped to asPaused a click does nothing.
    if (FState >= asStopped && FState <= asPaused) SetPositionMode((FPositionMode + 1) % 4);
}

}  // namespace sw
