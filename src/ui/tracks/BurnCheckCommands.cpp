// The burn check: the read-out in the status line and the rows in the warning
// colour, each with its reasons as the tool tip.
#include <QLabel>
#include <QTimer>

#include "tracks/TrackCommands.h"
#include "tracks/TrackListCommands.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"
#include <QLabel>
#include "tracks/BurnCheck.h"

namespace sw {

void TTrackCommands::ScheduleBurnCheck() {
    // A load or an auto-split makes many rows at once: one check when they are all in.
    if (FBurnCheckPending) return;
    FBurnCheckPending = true;
    QTimer::singleShot(0, Window(), [this] { ShowBurnCheck(); });
}

void TTrackCommands::ShowBurnCheck() {
    FBurnCheckPending = false;
    std::vector<QString> reasons(fSession.Tracks().Count());
    if (!fSession.Doc().IsOpen() || fSession.Tracks().Empty()) {
        fWindow.BurnCheckReadout()->clear();
        fWindow.BurnCheckReadout()->setToolTip("");
    } else {
        const TBurnCheck check = fSession.BurnCheck();
        QStringList all;
        for (const TBurnProblem& problem : check.Problems) {
            const QString text = QString::fromUtf8(problem.Text);
            all << text;
            if (problem.Row < 0 || size_t(problem.Row) >= reasons.size()) continue;
            QString& row = reasons[size_t(problem.Row)];
            row += (row.isEmpty() ? "" : "\n") + text;
        }
        fWindow.BurnCheckReadout()->setText(QString::fromUtf8(BurnReadout(check)));
        fWindow.BurnCheckReadout()->setToolTip(all.join("\n"));
    }
    // The rows wait while a name is edited (a change of its item resets the editor); the
    // edit's end changes the row and brings them here again.
    if (!NotEditingTrackName()) return;
    TTrackListMirror::Of(*this).SetFaults(std::move(reasons));
}

}  // namespace sw
