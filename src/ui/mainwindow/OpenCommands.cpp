// The ways into a document besides File > Open: files dropped on the window, the command
// line's file and File > Open recent. All go through OpenWaveFile or the session's cue
// sheet load, so their questions and errors are those of File > Open and Load cue sheet.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include "Main.h"
#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"

namespace sw {

namespace {

// The suffix is what follows the last dot, so "take.1.WAV" matches "wav" and "take.wav.txt" does
// not.
bool HasSuffix(const QString& path, const char* suffix) {
    return QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

// Keeps the order of the URLs. Those that name no local file, such as a web address, are left out,
// so the result can be empty although something was dragged.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList paths;
    if (!mime) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile());
    return paths;
}

}  // namespace

void TMainForm::CreateOpenCommands() {
    setAcceptDrops(true);
    OpenRecentMenu = new QMenu("Open &recent", this);
    OpenRecentMenu->setObjectName("OpenRecentMenu");
    OpenRecentMenu->menuAction()->setObjectName("OpenRecent1");
    FileMenu->insertMenu(fOutputCommands.FileSaveAction, OpenRecentMenu);
    connect(OpenRecentMenu, &QMenu::aboutToShow, this, [this] { RebuildRecentMenu(); });
    // Needed before any aboutToShow: the rebuild also enables or disables the submenu's own entry,
    // and a disabled entry cannot be opened to start a rebuild.
    RebuildRecentMenu();
}

// Catches nothing itself, so callers wrap it in RunReportingErrors, as OpenDroppedFiles does.
// Whatever lacks the cue suffix is taken as a wave file.
void TMainForm::OpenDocument(const QString& path) {
    if (HasSuffix(path, "cue")) {
        fSession.LoadCueSheet(QFile::encodeName(path).toStdString());
        ShowMarkerInZoom();
    } else
        OpenWaveFile(path);
}

void TMainForm::OpenDroppedFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // One file is opened per drop: the first wav, or else the first cue, wherever it stands. With
    // a.txt, b.cue and c.wav the wav pass sets chosen to 2 and the cue pass is not reached.
    qsizetype chosen = -1;
    for (const char* suffix : {"wav", "cue"}) {
        for (qsizetype i = 0; i < paths.size() && chosen < 0; ++i)
            if (HasSuffix(paths[i], suffix)) chosen = i;
        if (chosen >= 0) break;
    }
    // With neither suffix present the first file is tried as a wave file, so the drop ends in
    // OpenWaveFile's own result.
    if (chosen < 0) chosen = 0;
    const bool opened = RunReportingErrors(this, [&] { OpenDocument(paths[chosen]); });
    // The list of files left out is shown only beside a document that did open.
    if (!opened || paths.size() == 1) return;
    QStringList rest;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (i != chosen) rest.push_back(QFileInfo(paths[i]).fileName());
    StatusLine->showMessage("Not opened: " + rest.join(", "));
}

// Only while File > Open could run: not while recording.
void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (FileOpenAction->isEnabled() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    // Tested again because the action's state can change between the drag entering the window and
    // the drop.
    if (!FileOpenAction->isEnabled() || paths.isEmpty()) return;
    event->acceptProposedAction();
    OpenDroppedFiles(paths);
}

// ---- recent documents ----------------------------------------------------------------------

void TMainForm::SetRecentStore(const TSettingsStore& store) {
    fRecentStore = store;
    fRecent = ReadRecentFiles(store);
    RebuildRecentMenu();
}

void TMainForm::KeepRecent(const std::string& path) {
    if (!fRecentStore) return;
    // Made absolute so that the entry still names the same file when a later run starts in another
    // directory.
    fRecent.Add(QFile::encodeName(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath()).toStdString());
    // The file is synced to the disk, which may take long: at start-up, once the window shows.
    RebuildRecentMenu();
    AfterFirstFrame([this] { WriteRecent(); });
}

// A settings file that cannot be written costs only the list.
void TMainForm::WriteRecent() {
    try {
        WriteRecentFiles(*fRecentStore, fRecent);
    } catch (const std::exception&) {
    }
    // Reached after a failed write too, so the menu follows the list in memory.
    RebuildRecentMenu();
}

void TMainForm::RebuildRecentMenu() {
    if (!OpenRecentMenu) return;
    OpenRecentMenu->clear();
    bool anyMissing = false;
    for (const std::string& item : fRecent.Items()) {
        const QString path = QFile::decodeName(item.c_str());
        QAction* action = OpenRecentMenu->addAction(path);
        const bool exists = QFileInfo::exists(path);
        anyMissing = anyMissing || !exists;
        action->setEnabled(exists);
        // The path is captured by value because the handler runs long after this loop. Entries
        // stay enabled while FileOpenAction is disabled, so its state is tested at the click.
        connect(action, &QAction::triggered, this, [this, path] {
            if (FileOpenAction->isEnabled())
                RunReportingErrors(this, [this, &path] { OpenWaveFile(path); });
        });
    }
    OpenRecentMenu->addSeparator();
    QAction* removeMissing = OpenRecentMenu->addAction("Remove &missing files");
    removeMissing->setObjectName("RemoveMissingFiles1");
    removeMissing->setEnabled(anyMissing);
    connect(removeMissing, &QAction::triggered, this, [this] { RemoveMissingRecentFiles(); });
    OpenRecentMenu->menuAction()->setEnabled(!fRecent.Items().empty());
}

void TMainForm::RemoveMissingRecentFiles() {
    if (!fRecentStore) return;
    // The loop walks a copy, since Remove changes the list itself.
    const std::vector<std::string> items = fRecent.Items();
    for (const std::string& item : items)
        if (!QFileInfo::exists(QFile::decodeName(item.c_str()))) fRecent.Remove(item);
    WriteRecent();
}

}  // namespace sw
