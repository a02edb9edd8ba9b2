// The Play repaired command, its read-out and the zoomed view's marks of the repairs.
#include "playback/RepairPreviewCommands.h"

#include <QLabel>
#include <QStatusBar>

#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"
#include "platform/WindowMessages.h"
#include "playback/PlaybackCommands.h"
#include "session/EditorSession.h"
#include "tracks/TimeText.h"
#include "views/RepairMarks.h"
#include "views/ZoomScale.h"
#include "views/ZoomedView.h"
#include "window/EditorWindow.h"

namespace sw {

// Runs while the TPlaybackCommands that holds this object is still being constructed, before its
// engine pointers exist, so it may store the references but not call through them.
TRepairPreviewCommands::TRepairPreviewCommands(TEditorWindow& window, TPlaybackCommands& playback)
    : fWindow(window), fPlayback(playback) {}

// fViews is set only by CreateActions, so there may be nothing to unregister. The view model has
// to outlive this object.
TRepairPreviewCommands::~TRepairPreviewCommands() {
    if (fViews) fViews->RemoveObserver(this);
}

void TRepairPreviewCommands::CreateActions() {
    QWidget* window = fWindow.Widget();
    PlayRepaired = new QAction("Play &repaired", window);
    PlayRepaired->setObjectName("PlayRepaired");
    PlayRepaired->setProperty("category", "PlayControl");
    SetHint(PlayRepaired, "Play repaired|Play the sound with its clicks repaired, as Save writes it with Repair clicks");
    PlayRepaired->setShortcut(QKeySequence("F7"));
    PlayRepaired->setShortcutContext(Qt::WindowShortcut);
    PlayRepaired->setCheckable(true);
    QObject::connect(PlayRepaired, &QAction::triggered, window, [this, window] {
        // Qt has already flipped the check when triggered arrives. setChecked emits toggled but
        // not triggered, so setting it here and in PlayRepairedClick does not run the command
        // again.
        PlayRepaired->setChecked(fOn);  // the check is the command's, set by the handler
        RunReportingErrors(window, [this] { PlayRepairedClick(); });
    });
    // A shortcut works only for an action that belongs to a widget, so F7 does not depend on the
    // menu holding it.
    window->addAction(PlayRepaired);
    fViews = &fWindow.ViewModel();
    fViews->AddObserver(this);
}

void TRepairPreviewCommands::CreateIndicator(QStatusBar* line) {
    lRepairPreview = new QLabel(line);
    lRepairPreview->setObjectName("lRepairPreview");
    lRepairPreview->setToolTip("Play repaired (F7): the clicks repaired as Save writes them; "
                               "the strength is chosen in Select Output");
    lRepairPreview->hide();
    line->addPermanentWidget(lRepairPreview);
}

void TRepairPreviewCommands::PlayRepairedClick() {
    fOn = !fOn;
    PlayRepaired->setChecked(fOn);
    StrengthChanged();
}

void TRepairPreviewCommands::StrengthChanged() {
    // While the command is off the engine gets nullopt, whatever strength is chosen. This call
    // makes the engine if nothing has used it yet.
    fPlayback.Playback().SetRepairPreview(fOn ? std::optional(fWindow.RepairStrength()) : std::nullopt);
    SearchMarks();
    ShowIndicator();
}

void TRepairPreviewCommands::TracksChanged() {
    // SearchMarks skips a stretch it has already searched; the new number makes it search again
    // though the view has not moved.
    ++fTracksGeneration;
    SearchMarks();
}

void TRepairPreviewCommands::DocumentGoing() {
    if (fFinder) fFinder->Cancel();  // before the file it reads closes
    // Also sets Generation to 0, so the same byte range in the next document is not taken as
    // already searched.
    fSearched = {};
    fWindow.ZoomedView().SetRepairMarks({});
}

// Compares what is asked for (strength) with what is heard (repaired). Both give "Repaired", lit
// only while playing; only the first gives "Repaired from" the switch point, only the second
// "Repaired until" it; neither hides the label. When nothing plays the two agree, so no switch
// time is shown.
void TRepairPreviewCommands::ShowIndicator() {
    if (!lRepairPreview) return;
    TPlaybackEngine& engine = fPlayback.Playback();
    const std::optional<TClickStrength> strength = engine.RepairPreview();
    const TAppState state = fWindow.State();
    const bool playing = state == asPlaying || state == asPaused;
    const uint64_t heard = playing ? engine.GetPlayPosition() : 0;
    const bool repaired = playing ? engine.RepairedAt(heard) : strength.has_value();
    QString text;
    bool lit = false;
    if (strength && repaired) {
        text = QString("Repaired (%1)").arg(ClickStrengthName(*strength));
        lit = state == asPlaying;
    } else if (strength || repaired) {
        // Switched at the next buffer (the device could not tell where it is heard): it still
        // plays what was queued before.
        const std::string at = FormatTime(engine.RepairSwitchAt(), fWindow.Session().Doc().FFormat);
        text = QString::fromStdString((strength ? "Repaired from " : "Repaired until ") + at);
    }
    lRepairPreview->setText(text);
    // Asked at every position notice: a style sheet set again would polish the label anew each time.
    const QString style = lit ? "QLabel { background: #206020; color: white; padding: 0 4px; }"
                              : "QLabel { padding: 0 4px; }";
    if (lRepairPreview->styleSheet() != style) lRepairPreview->setStyleSheet(style);
    lRepairPreview->setVisible(!text.isEmpty());
}

void TRepairPreviewCommands::ViewChanged(const TViewChange& change) {
    if (change.Has(TViewChange::Zoom | TViewChange::ZoomWidth | TViewChange::Mode)) SearchMarks();
}

void TRepairPreviewCommands::SearchMarks() {
    // Generation 0 stands for no search. Switched off with a search recorded, the code goes on to
    // the branch below, which cancels it and clears the marks.
    if (!fViews || (!fOn && fSearched.Generation == 0)) return;  // off, and no marks shown
    TZoomedView& view = fWindow.ZoomedView();
    const TWaveDocument& doc = fWindow.Session().Doc();
    TSampleLayout layout;
    if (!fOn || !fViews->ShowsDocument() || doc.FSectorBytes == 0 || !SampleLayoutOf(doc.FFormat, layout)) {
        if (fFinder && fSearched.Generation != 0) fFinder->Cancel();
        fSearched = {};
        view.SetRepairMarks({});
        return;
    }
    // The stretch is in bytes of sound data, cut to the data's end. With 2352-byte sectors, a
    // start of 100 and a span of 50 sectors, from is 235200 and to is 352800, or 300000 if the
    // data ends there. A start past the end gives an empty stretch.
    const uint64_t from = std::min<uint64_t>(uint64_t(std::max(fViews->ZoomStart(), 0)) * doc.FSectorBytes, doc.FDataSize);
    const uint64_t span = uint64_t(ZoomSpanSectors(std::max(fViews->ZoomWidth(), 1u), fViews->ZoomLevel())) * doc.FSectorBytes;
    const uint64_t to = std::min<uint64_t>(from + span, doc.FDataSize);
    const TClickStrength strength = fWindow.RepairStrength();
    // View notices can repeat without changing the stretch; a search already made or still running
    // for the same range, strength and tracks is kept.
    if (fSearched.Generation != 0 && fSearched.From == from && fSearched.To == to &&
        fSearched.Strength == int(strength) && fTracksGeneration == fSearchedTracks)
        return;
    if (!fFinder) fFinder = std::make_unique<TRepairMarkFinder>(fWindow.WindowMessages().Target());
    TRepairMarkSearch search;
    search.Layout = layout;
    search.Strength = strength;
    search.DataSize = doc.FDataSize;
    // Called from the worker thread with doc held by reference, which is why DocumentGoing must
    // cancel before the file closes. Positions count from the start of the sound data: with an
    // FDataOffset of 44, position 0 reads file byte 44.
    search.Read = [&doc](uint8_t* buffer, size_t count, uint64_t position) {
        int error = 0;
        return doc.FWaveFile.ReadAt(buffer, count, int64_t(doc.FDataOffset) + int64_t(position), &error);
    };
    const TTrackList& tracks = fWindow.Session().Tracks();
    // The starts are copied, so the worker does not read the track list while the window thread
    // changes it.
    for (size_t k = 0; k < tracks.Count(); ++k) search.TrackStarts.push_back(tracks.Row(k).Data.Start);
    search.From = from;
    search.To = to;
    // The marks of the old stretch would sit in the wrong columns: none until the new ones come.
    view.SetRepairMarks({});
    // Recorded as soon as the search starts, not when its marks arrive, so that the test above
    // also recognises a search in progress.
    fSearched = {from, to, fFinder->Find(std::move(search)), int(strength)};
    fSearchedTracks = fTracksGeneration;
}

// When Take returns nothing for this message, the marks on view stay as they are.
void TRepairPreviewCommands::MarksFound(const TMessage& message) {
    if (!fFinder) return;
    if (std::optional<std::vector<TRepairMark>> marks = fFinder->Take(message))
        fWindow.ZoomedView().SetRepairMarks(std::move(*marks));
}

}  // namespace sw
