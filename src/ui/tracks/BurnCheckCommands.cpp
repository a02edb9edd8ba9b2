// The burn check: the read-out in the status line and the rows in the warning
// colour, each with its reasons as the tool tip.
#include <QBrush>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include "tracks/TrackCommands.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"
#include <QLabel>
#include "tracks/BurnCheck.h"

namespace sw {
namespace {

const QColor kWarningColor(0xC0, 0x40, 0x00);
constexpr int kColumns = 3;

// Touches the item only where it changes.
void MarkRow(QTreeWidgetItem& item, const QString& reasons) {
    for (int column = 0; column < kColumns; ++column) {
        if (item.toolTip(column) == reasons) continue;
        if (reasons.isEmpty()) {
            item.setData(column, Qt::ForegroundRole, QVariant());
        } else {
            item.setForeground(column, QBrush(kWarningColor));
        }
        item.setToolTip(column, reasons);
    }
}

}  // namespace

void TTrackCommands::ScheduleBurnCheck() {
    // A load or an auto-split makes many rows at once: one check when they are all in.
    if (FBurnCheckPending) return;
    FBurnCheckPending = true;
    QTimer::singleShot(0, Window(), [this] { ShowBurnCheck(); });
}

void TTrackCommands::ShowBurnCheck() {
    FBurnCheckPending = false;
    std::vector<QString> reasons(size_t(TrackList()->topLevelItemCount()));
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
    // Only colours and tool tips change: one repaint instead of a model signal per cell
    // (thousands of short tracks after an auto-split).
    {
        const QSignalBlocker quiet(TrackList()->model());
        for (size_t k = 0; k < reasons.size(); ++k)
            if (QTreeWidgetItem* item = TrackList()->topLevelItem(int(k))) MarkRow(*item, reasons[k]);
    }
    TrackList()->viewport()->update();
}

}  // namespace sw
