// The overview strip, the zoom bar and the zoomed view with the marker. Window thread only.
//
// Qt draws only inside paint events, so the handlers that move a line do not draw it: they
// invalidate the one-pixel columns it leaves and enters, and the paint handlers draw every
// line from the caches and the positions. Painting never reads the peak table.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Main.h"
#include "views/ViewCache.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"

namespace sw {
namespace {

const char* const kOverlayName = "ViewOverlay";
const QColor kLime(0, 255, 0);

// What the handlers have placed on the views beyond what the caches hold, and the window's
// first look at every key release.
class TViewOverlay : public QObject {
public:
    explicit TViewOverlay(TMainForm* form) : QObject(form), fForm(form) {
        setObjectName(kOverlayName);
    }
    int PlayLineColumn = -1;   // strip column that shows the play line; -1: none shown
    int HighlightColumn = -1;  // zoomed-view column drawn on HighlightColor instead of black
    QColor HighlightColor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == fForm->pbTimeRange) {
            // A repaint of the whole strip wipes the play line until it next moves.
            const auto* paint = static_cast<QPaintEvent*>(event);
            if (QRegion(fForm->pbTimeRange->rect()).subtracted(paint->region()).isEmpty())
                PlayLineColumn = -1;
        } else if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->window() == fForm) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat()) return false;  // a held key is released once
            const bool accepted = key->isAccepted();
            fForm->FormKeyUp(key);
            if (key->isAccepted()) return true;
            key->setAccepted(accepted);
        }
        return false;
    }

private:
    TMainForm* fForm;
};

TViewOverlay* OverlayOf(const TMainForm& form) {
    return dynamic_cast<TViewOverlay*>(
        form.findChild<QObject*>(kOverlayName, Qt::FindDirectChildrenOnly));
}

int MouseColumn(const QMouseEvent* event) { return int(std::floor(event->position().x())); }

bool IsColumnOf(int64_t x, const QWidget* box) { return x >= 0 && x < box->width(); }

void UpdateColumn(QWidget* box, int64_t x) {
    if (IsColumnOf(x, box)) box->update(QRect(int(x), 0, 1, box->height()));
}

void DrawColumn(QPainter& painter, int x, const TViewColumn& c, const QColor& color) {
    if (HasLine(c)) painter.fillRect(QRect(x, c.Top, 1, c.Bottom - c.Top + 1), color);
}

QColor TrackQColor(uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

QString TimeText(uint32_t pos, const WAVEFORMATEX& format) {
    return QString::fromStdString(FormatTime(pos, format));
}

}  // namespace

void TMainForm::CreateViewHandlers() {
    qApp->installEventFilter(new TViewOverlay(this));

    pbTimeRange->OnPaint = [this](QPainter& p) { pbTimeRangePaint(p); };
    pbTimeRange->OnMouseDown = [this](QMouseEvent* e) { pbTimeRangeMouseDown(e); };
    pbTimeRange->OnMouseMove = [this](QMouseEvent* e) { pbTimeRangeMouseMove(e); };
    pbTimeRange->OnMouseUp = [this](QMouseEvent* e) { pbTimeRangeMouseUp(e); };

    WaveBar->OnPaint = [this](QPainter& p) { WaveBarPaint(p); };
    WaveBar->OnMouseDown = [this](QMouseEvent* e) { WaveBarMouseDown(e); };
    WaveBar->OnMouseMove = [this](QMouseEvent* e) { WaveBarMouseMove(MouseColumn(e), false); };
    WaveBar->OnMouseUp = [this](QMouseEvent* e) { WaveBarMouseUp(e); };

    pbWave->OnPaint = [this](QPainter& p) { pbWavePaint(p); };
    pbWave->OnMouseDown = [this](QMouseEvent* e) { pbWaveMouseDown(e); };
    pbWave->OnMouseMove = [this](QMouseEvent* e) { pbWaveMouseMove(e); };
    pbWave->OnMouseUp = [this](QMouseEvent* e) { pbWaveMouseUp(e); };

    connect(SpinButton1, &TSpinButton::UpClick, this, [this] { SpinButton1UpClick(); });
    connect(SpinButton1, &TSpinButton::DownClick, this, [this] { SpinButton1DownClick(); });
}

// ---- overview strip ---------------------------------------------------------------------

void TMainForm::BuildOverviewCache() {
    if (!Doc.FPeaks) return;
    const auto width = uint32_t(std::max(0, pbTimeRange->width()));
    FOverviewWidth = width;
    FOverviewCache = BuildOverviewColumns(Doc.FPeaks.data(),
                                          std::min(Doc.FSectorCount, Doc.FPeaks.size()), width,
                                          pbTimeRange->height());
}

void TMainForm::pbTimeRangePaint(QPainter& painter) {
    painter.fillRect(pbTimeRange->rect(), Qt::black);
    if (FState < asStopped) return;
    const int width = pbTimeRange->width();
    if (uint32_t(width) != FOverviewWidth) BuildOverviewCache();
    if (!FOverviewCache.empty()) {
        const auto columns = int64_t(FOverviewCache.size());
        int64_t next = 0;
        for (size_t i = 0; i < Tracks.Count(); ++i) {
            const TTrackData* track = TrackAt(int(i));
            const QColor color = TrackQColor(track->Color);
            int64_t last =
                StripColumnOf(int64_t(track->Start) + track->Length, uint32_t(width), Doc.FDataSize);
            // Rounding puts the end of the data one past the last column.
            if (last >= columns) last = columns - 1;
            for (int64_t x = next; x <= last; ++x)
                DrawColumn(painter, int(x), FOverviewCache[size_t(x)], color);
            next = std::max(next, last + 1);
        }
    }
    if (const TViewOverlay* overlay = OverlayOf(*this);
        overlay && IsColumnOf(overlay->PlayLineColumn, pbTimeRange))
        painter.fillRect(QRect(overlay->PlayLineColumn, 0, 1, pbTimeRange->height()), Qt::white);
    ShowPosition();
}

void TMainForm::ShowPlayPos(uint32_t pos) {
    if (Doc.FDataSize != 0) {
        const auto width = uint32_t(std::max(0, pbTimeRange->width()));
        const int64_t oldColumn = StripColumnOf(FPlayPos, width, Doc.FDataSize);
        const int64_t newColumn = StripColumnOf(pos, width, Doc.FDataSize);
        if (oldColumn != newColumn) RedrawOverviewColumn(int(std::clamp<int64_t>(oldColumn, -1, width)));
        if (TViewOverlay* overlay = OverlayOf(*this))
            overlay->PlayLineColumn = IsColumnOf(newColumn, pbTimeRange) ? int(newColumn) : -1;
        UpdateColumn(pbTimeRange, newColumn);
    }
    FPlayPos = pos;
    ShowPosition();
}

// The paint handler gives the column back its track's colour.
void TMainForm::RedrawOverviewColumn(int x) {
    if (TViewOverlay* overlay = OverlayOf(*this); overlay && overlay->PlayLineColumn == x)
        overlay->PlayLineColumn = -1;
    UpdateColumn(pbTimeRange, x);
}

void TMainForm::pbTimeRangeMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FRangeDragging = true;
    pbTimeRangeMouseMove(event);
}

void TMainForm::pbTimeRangeMouseMove(QMouseEvent* event) {
    if (!FRangeDragging) return;
    const int x = MouseColumn(event);
    const int64_t p =
        std::max<int64_t>(0, StripPositionOf(x, uint32_t(std::max(0, pbTimeRange->width())),
                                             Doc.FDataSize));
    // Far right of a long document the position may pass 32 bits; it stays past the end.
    const auto position = uint32_t(std::min<int64_t>(p, std::numeric_limits<uint32_t>::max()));
    ShowPlayPos(position);
    SetMarker(p);
    if (FState == asPlaying || FState == asPaused)
        RunReportingErrors(this, [this, position] { PlayFrom(position); });
    WaveBarMouseMove(x, true);
}

void TMainForm::pbTimeRangeMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FRangeDragging = false;
}

// ---- zoom bar ---------------------------------------------------------------------------

void TMainForm::WaveBarPaint(QPainter& painter) {
    painter.fillRect(WaveBar->rect(), Qt::black);
    if (Doc.FSectorCount == 0) return;
    const auto width = uint32_t(std::max(0, WaveBar->width()));
    const int64_t from = BarColumnOf(FZoomStart, width, Doc.FSectorCount);
    const int64_t to = BarColumnOf(int64_t(FZoomStart) + FZoomWidth, width, Doc.FSectorCount);
    const int64_t left = std::clamp<int64_t>(from, 0, width);
    const int64_t right = std::clamp<int64_t>(to, 0, width);
    if (right > left)
        painter.fillRect(QRect(int(left), 0, int(right - left), WaveBar->height()), kLime);
}

void TMainForm::WaveBarMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FBarDragging = true;
    WaveBarMouseMove(MouseColumn(event), false);
}

void TMainForm::WaveBarMouseMove(int x, bool fromStrip) {
    if (!FBarDragging && !fromStrip) return;
    if (Doc.FSectorCount == 0) return;
    SetZoomStart(BarZoomStart(x, uint32_t(std::max(0, WaveBar->width())), Doc.FSectorCount,
                              FZoomWidth));
}

void TMainForm::WaveBarMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FBarDragging = false;
}

// ---- zoomed view and marker ---------------------------------------------------------------

void TMainForm::BuildZoomCache() {
    const auto width = uint32_t(std::max(0, pbWave->width()));
    if (FState == asRecording) {
        FZoomCache = RecordingZoomColumns(FZoomCache, FZoomWidth, width);
        FZoomWidth = width;
        FZoomHeight = pbWave->height();
    } else if (Doc.FPeaks) {
        FZoomHeight = pbWave->height();
        FZoomWidth = width;
        FZoomCache = BuildZoomColumns(Doc.FPeaks.data(),
                                      std::min(Doc.FSectorCount, Doc.FPeaks.size()), FZoomStart,
                                      width, FZoomHeight);
    }
}

void TMainForm::SetZoomStart(int32_t sector) {
    if (sector == FZoomStart) return;
    FZoomStart = sector;
    BuildZoomCache();
    WaveBar->update();
    pbWave->update();
}

void TMainForm::SetMarker(int64_t pos) {
    // An open document without data has no position but 0 to offer.
    const uint32_t marker =
        Doc.IsOpen() && Doc.FDataSize == 0 ? 0 : ClampMarker(pos, Doc.FDataSize, Doc.FSectorBytes);
    lMarkerPos->setText(TimeText(marker, Doc.FFormat));
    if (marker != FMarkerPos) {
        const int64_t oldColumn = ZoomColumnOf(FMarkerPos, Doc.FSectorBytes, FZoomStart);
        if (IsColumnOf(oldColumn, pbWave)) RedrawZoomColumn(int(oldColumn), Qt::black);
        FMarkerPos = marker;
    }
    UpdateColumn(pbWave, ZoomColumnOf(marker, Doc.FSectorBytes, FZoomStart));
}

void TMainForm::RedrawZoomColumn(int column, QColor color) {
    if (TViewOverlay* overlay = OverlayOf(*this)) {
        if (color != QColor(Qt::black)) {
            overlay->HighlightColumn = column;
            overlay->HighlightColor = color;
        } else if (overlay->HighlightColumn == column) {
            overlay->HighlightColumn = -1;
        }
    }
    UpdateColumn(pbWave, column);
}

void TMainForm::pbWavePaint(QPainter& painter) {
    const int width = pbWave->width();
    const int height = pbWave->height();
    painter.fillRect(pbWave->rect(), Qt::black);
    if (FState < asStopped) return;
    const uint32_t n = std::min(uint32_t(std::max(0, width)), Doc.FSectorCount);
    if (n != FZoomWidth || height != FZoomHeight) {
        const uint32_t shownWidth = FZoomWidth;
        BuildZoomCache();
        if (FZoomWidth != shownWidth) WaveBar->update();  // its block is the view's width
    }
    if (const TViewOverlay* overlay = OverlayOf(*this);
        overlay && IsColumnOf(overlay->HighlightColumn, pbWave))
        painter.fillRect(QRect(overlay->HighlightColumn, 0, 1, height), overlay->HighlightColor);
    // A recording has no sectors: its columns are all the trace there is.
    const size_t shown =
        FState == asRecording ? FZoomCache.size() : std::min<size_t>(n, FZoomCache.size());
    for (size_t i = 0; i < shown && i < size_t(std::max(0, width)); ++i)
        DrawColumn(painter, int(i), FZoomCache[i], kLime);
    const int64_t marker = ZoomColumnOf(FMarkerPos, Doc.FSectorBytes, FZoomStart);
    if (IsColumnOf(marker, pbWave)) painter.fillRect(QRect(int(marker), 0, 1, height), Qt::white);
    lMarkerPos->setText(TimeText(FMarkerPos, Doc.FFormat));
}

void TMainForm::pbWaveMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    FWaveDragging = true;
    pbWaveMouseMove(event);
}

void TMainForm::pbWaveMouseMove(QMouseEvent* event) {
    if (!FWaveDragging || FState < asStopped) return;
    SetMarker(ZoomPositionOf(MouseColumn(event), Doc.FSectorBytes, FZoomStart));
    ShowPlayPos(FMarkerPos);
    if (FState == asPlaying || FState == asPaused)
        RunReportingErrors(this, [this] { PlayFrom(FMarkerPos); });
}

void TMainForm::pbWaveMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FWaveDragging = false;
}

void TMainForm::SpinButton1UpClick() { SetMarker(int64_t(FMarkerPos) + Doc.FSectorBytes); }

void TMainForm::SpinButton1DownClick() { SetMarker(int64_t(FMarkerPos) - Doc.FSectorBytes); }

// S splits at the play position, whatever modifiers are held; every other key passes on.
void TMainForm::FormKeyUp(QKeyEvent* event) {
    if (event->key() == Qt::Key_S && NotEditingTrackName()) {
        SetMarker(FPlayPos);
        RunReportingErrors(this, [this] { BtnSplitClick(); });
        event->accept();
        return;
    }
    event->ignore();
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event);
    if (!event->isAccepted()) QMainWindow::keyReleaseEvent(event);
}

}  // namespace sw
