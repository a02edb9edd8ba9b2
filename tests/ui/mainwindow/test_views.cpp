// The overview strip, the zoom bar and the zoomed view of the real main window: what they
// draw, where the mouse, the spin buttons and the S key put the marker and the play line.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "views/TimeRulerBar.h"
#include "views/ViewDrawing.h"
#include "views/ViewCache.h"
#include "support/LayoutCheck.h"
#include "support/EditorFormsTest.h"
#include "support/WavBytes.h"
#include "tracks/TimeText.h"
#include "views/ZoomScale.h"

namespace sw {
bool operator==(const TViewColumn& a, const TViewColumn& b) {
    return a.Top == b.Top && a.Bottom == b.Bottom;
}
void PrintTo(const TViewColumn& c, std::ostream* os) { *os << "{" << c.Top << ", " << c.Bottom << "}"; }
}  // namespace sw

using namespace sw;
using namespace swtest;

namespace {

constexpr uint32_t SB = 2352;  // bytes per sector of 44100 Hz 16-bit stereo
constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kLime = 0xFF00FF00;
const std::array<uint32_t, 8> kColors = {0xFF0000, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                         0x00FFFF, 0x808080, 0xFF8000, 0x8000FF};

QRgb Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// 44100 Hz 16-bit stereo; sector s alternates +a[s] and -a[s], so its peak is (-a[s], a[s]).
// extraBytes of silence follow the whole sectors.
Bytes SectorWav(const std::vector<int16_t>& amplitudes, uint32_t extraBytes = 0) {
    Bytes data;
    data.reserve(amplitudes.size() * SB + extraBytes);
    for (int16_t a : amplitudes)
        for (int frame = 0; frame < 588; ++frame) {
            const auto v = uint16_t(frame % 2 ? -a : a);
            Put16(data, v);
            Put16(data, v);
        }
    data.resize(data.size() + extraBytes, 0);
    return Wav(2, 44100, 16, data);
}

// 1200 sectors: varying loud sound, a silent stretch [400, 600), then a steady level.
int16_t MainAmplitude(uint32_t s) {
    if (s < 400) return int16_t(4000 + (s % 50) * 500);
    if (s < 600) return 0;
    return 20000;
}
std::vector<int16_t> MainAmplitudes(uint32_t count = 1200) {
    std::vector<int16_t> a(count);
    for (uint32_t s = 0; s < count; ++s) a[s] = MainAmplitude(s);
    return a;
}

// The non-black pixels of one column: one colour over one run of rows, or not.
struct ColumnPixels {
    int top = -1;
    int bottom = -1;
    QRgb color = kBlack;
    bool clean = true;  // one colour, contiguous
};
ColumnPixels ColumnRun(const QImage& img, int x) {
    ColumnPixels r;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb c = img.pixel(x, y) | 0xFF000000u;
        if (c == kBlack) continue;
        if (r.top < 0) {
            r.top = y;
            r.color = c;
        } else if (c != r.color || y != r.bottom + 1) {
            r.clean = false;
        }
        r.bottom = y;
    }
    return r;
}

bool AllBlack(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) != kBlack) return false;
    return true;
}

// Collects the regions painted on a widget.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;
    std::vector<int> releasedKeys;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        if (e->type() == QEvent::KeyRelease) releasedKeys.push_back(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
};

QRegion Columns(std::initializer_list<int> xs, int height) {
    QRegion r;
    for (int x : xs) r += QRect(x, 0, 1, height);
    return r;
}

class ViewsTest : public ::testing::Test {
public:
    void SetUp() override {
        settingsFile = TempDir() + "/views-settings-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        NewForm();
    }
    // A main window of its own, shown, with no document.
    void NewForm() {
        if (form) form->Session().SetModified(false);
        forms.reset();
        std::remove(settingsFile.c_str());
        // Documents are opened over unsaved splits here without the question.
        StateConfirmChanges(settingsFile, false);
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        form->Session().SetTrackColors(kColors);
        form->resize(640, 520);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        Settle();
    }
    void TearDown() override {
        form->Session().SetModified(false);
        forms.reset();
        file.reset();
        std::remove(settingsFile.c_str());
    }

    void Open(const Bytes& wav) {
        file = std::make_unique<TempFile>(wav);
        form->OpenWaveFile(QString::fromStdString(file->path()));
        Settle();
    }
    // Delivers what the window has queued, the update requests and so the paints they ask for.
    static void Settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Resizes the window and waits until `ready` holds of the views at the new size.
    void ResizeUntil(int width, const std::function<bool()>& ready) {
        form->resize(width, 520);
        ASSERT_TRUE(QTest::qWaitFor(ready)) << "the views did not follow a resize to " << width;
        Settle();
    }
    // The widget painted afresh, as a whole.
    static QImage Grab(QWidget* w) { return w->grab().toImage(); }
    // What the window shows now, without repainting anything.
    QImage OnScreen(QWidget* w) const {
        const QPoint at = w->mapTo(form, QPoint(0, 0));
        return form->screen()
            ->grabWindow(form->winId(), at.x(), at.y(), w->width(), w->height())
            .toImage();
    }
    QString Time(uint32_t pos) const {
        return QString::fromStdString(FormatTime(pos, form->Session().Doc().FFormat));
    }
    void Press(QWidget* w, int x) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(x, w->height() / 2)); }
    void Move(QWidget* w, int x) { QTest::mouseMove(w, QPoint(x, w->height() / 2)); }
    void Release(QWidget* w, int x) {
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(x, w->height() / 2));
    }
    void Drag(QWidget* w, int from, int to) {
        Press(w, from);
        Move(w, (from + to) / 2);
        Move(w, to);
        Release(w, to);
        Settle();
    }
    // The zoomed-view column of sector s drawn as the peak rule gives it.
    void ExpectSectorColumn(const QImage& img, int x, int16_t amplitude) const {
        const ColumnPixels r = ColumnRun(img, x);
        EXPECT_TRUE(r.clean) << "column " << x;
        EXPECT_EQ(r.color, kLime) << "column " << x;
        EXPECT_EQ(r.top, PeakRow(int16_t(-amplitude), img.height())) << "column " << x;
        EXPECT_EQ(r.bottom, PeakRow(amplitude, img.height())) << "column " << x;
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    std::unique_ptr<TempFile> file;
};

TEST_F(ViewsTest, ZoomedViewDrawsOneSectorPerColumnWithTheMarkerInColumnZero) {
    Open(SectorWav(MainAmplitudes()));
    const QImage img = Grab(form->pbWave);
    ASSERT_GT(img.width(), 400);  // the silent stretch starts inside the view
    EXPECT_EQ(form->pbWave->ZoomWidth(), uint32_t(img.width()));
    EXPECT_EQ(form->pbWave->ZoomHeight(), img.height());
    const ColumnPixels marker = ColumnRun(img, 0);
    EXPECT_EQ(marker.color, kWhite);
    EXPECT_EQ(marker.top, 0);
    EXPECT_EQ(marker.bottom, img.height() - 1);
    for (int x = 1; x < img.width(); ++x) ExpectSectorColumn(img, x, MainAmplitude(uint32_t(x)));
    // A silent column is the centre pixel alone.
    const ColumnPixels silent = ColumnRun(img, 450);
    EXPECT_EQ(silent.top, img.height() / 2);
    EXPECT_EQ(silent.bottom, img.height() / 2);
    EXPECT_EQ(form->lMarkerPos->text(), "00:00.00");
}

// The split lines (the doubtful ones in their own colour) and the play line, full height,
// under the white marker.
TEST_F(ViewsTest, ZoomedViewDrawsTheSplitsAndThePlayLine) {
    Open(SectorWav(MainAmplitudes()));
    form->TrackCommands().SplitAt(100 * SB);
    form->TrackCommands().SplitAt(200 * SB);
    form->Session().SetDoubtful(2, true);
    form->SetMarker(250 * SB);
    form->ShowPlayPos(300 * SB + 5);
    Settle();
    const QImage img = Grab(form->pbWave);
    struct Line {
        int x;
        QRgb color;
    };
    for (const Line& line : {Line{100, 0xFFFF4040}, Line{200, 0xFFFFAA00}, Line{300, 0xFFFFFF00}, Line{250, kWhite}}) {
        const ColumnPixels run = ColumnRun(img, line.x);
        EXPECT_EQ(run.color, line.color) << line.x;
        EXPECT_TRUE(run.clean) << line.x;
        EXPECT_EQ(run.top, 0) << line.x;
        EXPECT_EQ(run.bottom, img.height() - 1) << line.x;
    }
    ExpectSectorColumn(img, 150, MainAmplitude(150));
    // The play line moves by repainting the two columns it leaves and enters.
    PaintSpy spy(form->pbWave);
    form->ShowPlayPos(310 * SB);
    Settle();
    EXPECT_EQ(spy.painted, Columns({300, 310}, form->pbWave->height()));
    EXPECT_EQ(ColumnRun(OnScreen(form->pbWave), 310).color, 0xFFFFFF00);
    ExpectSectorColumn(OnScreen(form->pbWave), 300, MainAmplitude(300));
    // Deleting a split takes its line away.
    form->Session().DeleteSplit(1);
    Settle();
    EXPECT_EQ(ColumnRun(Grab(form->pbWave), 100).color, kLime);
}

// One sector a column by default; + and Ctrl+wheel up go finer, down to a few samples a
// column, - and Ctrl+wheel down coarser, up to 64 sectors a column; what lies under the
// marker (or the mouse) stays in its column.
TEST_F(ViewsTest, ZoomStepsFromSamplesToManySectorsAColumn) {
    Open(SectorWav(MainAmplitudes()));
    EXPECT_EQ(form->ZoomLevel(), 0);
    form->SetZoomStart(300);
    form->SetMarker(350 * SB);
    Settle();
    auto key = [this](Qt::Key k) {
        QTest::keyClick(form->windowHandle(), k);
        Settle();
    };
    key(Qt::Key_Minus);
    EXPECT_EQ(form->ZoomLevel(), 1);
    EXPECT_EQ(form->ZoomStart(), 250);  // the marker stays in column 50
    {
        const QImage img = Grab(form->pbWave);
        EXPECT_EQ(ColumnRun(img, 50).color, kWhite);
        // Column x holds sectors 250 + 2x and the one after: the louder of the two.
        ExpectSectorColumn(img, 10, std::max(MainAmplitude(270), MainAmplitude(271)));
    }
    key(Qt::Key_Plus);
    key(Qt::Key_Plus);
    EXPECT_EQ(form->ZoomLevel(), -1);
    EXPECT_EQ(form->ZoomStart(), 325);  // column 50 is sector 325 + 25
    {
        // Two columns a sector, drawn from the samples: the same peaks as the sector's.
        const QImage img = Grab(form->pbWave);
        EXPECT_EQ(ColumnRun(img, 50).color, kWhite);
        ExpectSectorColumn(img, 2 * 10, MainAmplitude(335));
        ExpectSectorColumn(img, 2 * 10 + 1, MainAmplitude(335));
        ExpectSectorColumn(img, 2 * 60 + 1, MainAmplitude(385));
    }
    // A click places the marker inside a sector, on a sample frame.
    Drag(form->pbWave, 61, 61);
    EXPECT_EQ(form->MarkerPos(), 355 * SB + 294 * 4);
    for (int k = 0; k < 20; ++k) key(Qt::Key_Plus);
    EXPECT_EQ(form->ZoomLevel(), ZoomMinLevel(588));
    EXPECT_EQ(ZoomMinLevel(588), -7);  // 4.6 frames a column
    ExpectSectorColumn(Grab(form->pbWave), 3, MainAmplitude(uint32_t(form->ZoomStart())));
    for (int k = 0; k < 20; ++k) key(Qt::Key_Minus);
    EXPECT_EQ(form->ZoomLevel(), kZoomMaxLevel);

    // Ctrl+wheel about the mouse; a plain wheel does not zoom.
    form->SetZoomLevel(0, 100);
    Settle();
    auto wheel = [this](int x, int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent event(QPointF(x, 10), form->pbWave->mapToGlobal(QPointF(x, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->pbWave, &event);
        Settle();
    };
    wheel(40, 120, Qt::NoModifier);
    EXPECT_EQ(form->ZoomLevel(), 0);
    wheel(40, -120, Qt::ControlModifier);
    EXPECT_EQ(form->ZoomLevel(), 1);
    EXPECT_EQ(form->ZoomStart(), 60);  // sector 140 stays under column 40
    wheel(40, 120, Qt::ControlModifier);
    EXPECT_EQ(form->ZoomLevel(), 0);
    EXPECT_EQ(form->ZoomStart(), 100);
    // A new document starts at one sector a column.
    form->SetZoomLevel(-3, 0);
    Open(SectorWav(MainAmplitudes(300)));
    EXPECT_EQ(form->ZoomLevel(), 0);
}

// The keys move the marker and the play position as a click in the zoomed view does, and the
// view follows the marker; Alt and Meta leave them to menus and the review of splits.
TEST_F(ViewsTest, KeysMoveTheMarkerBySectorsSecondsAndSplits) {
    Open(SectorWav(MainAmplitudes()));
    form->TrackCommands().SplitAt(300 * SB);
    form->TrackCommands().SplitAt(700 * SB);
    form->TrackList->setFocus();
    struct Case {
        const char* name;
        uint32_t from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t to;
    };
    const Case cases[] = {
        {"right a sector", 100 * SB, Qt::Key_Right, Qt::NoModifier, 101 * SB},
        {"left a sector", 100 * SB, Qt::Key_Left, Qt::NoModifier, 99 * SB},
        {"left at the start", 0, Qt::Key_Left, Qt::NoModifier, 0},
        {"shift right a second", 100 * SB, Qt::Key_Right, Qt::ShiftModifier, 175 * SB},
        {"shift left a second", 100 * SB, Qt::Key_Left, Qt::ShiftModifier, 25 * SB},
        {"ctrl right: the next split", 100 * SB, Qt::Key_Right, Qt::ControlModifier, 300 * SB},
        {"ctrl right from a split", 300 * SB, Qt::Key_Right, Qt::ControlModifier, 700 * SB},
        {"ctrl right after the last", 900 * SB, Qt::Key_Right, Qt::ControlModifier, 900 * SB},
        {"ctrl left: the split before", 500 * SB, Qt::Key_Left, Qt::ControlModifier, 300 * SB},
        {"ctrl left from a split", 700 * SB, Qt::Key_Left, Qt::ControlModifier, 300 * SB},
        {"ctrl left to the start", 300 * SB, Qt::Key_Left, Qt::ControlModifier, 0},
        {"home", 500 * SB, Qt::Key_Home, Qt::NoModifier, 0},
        {"end: the last sector", 5 * SB, Qt::Key_End, Qt::NoModifier, 1199 * SB},
        {"right past the end", 1199 * SB, Qt::Key_Right, Qt::ShiftModifier, 1199 * SB},
        {"alt right is not ours", 100 * SB, Qt::Key_Right, Qt::AltModifier, 100 * SB},
        {"meta left is not ours", 100 * SB, Qt::Key_Left, Qt::MetaModifier, 100 * SB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetZoomStart(0);
        form->SetMarker(c.from);
        form->ShowPlayPos(c.from);
        Settle();
        QTest::keyClick(form->windowHandle(), c.key, c.modifiers);
        Settle();
        EXPECT_EQ(form->MarkerPos(), c.to);
        EXPECT_EQ(form->PlayPos(), c.to);
        const int64_t column = ZoomColumnAt(c.to, SB, form->ZoomStart(), 0);
        EXPECT_TRUE(column >= 0 && column < form->pbWave->width()) << "the view follows the marker";
        EXPECT_EQ(form->Session().Tracks().Count(), 3u);
    }
    // Moved there by keys alone, S splits at the marker.
    form->SetMarker(0);
    form->ShowPlayPos(0);
    for (int k = 0; k < 4; ++k) QTest::keyClick(form->windowHandle(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(form->windowHandle(), Qt::Key_Left);
    QTest::keyClick(form->windowHandle(), Qt::Key_S);
    ASSERT_EQ(form->Session().Tracks().Count(), 4u);
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Start, 299 * SB);
}

TEST_F(ViewsTest, MovingTheMarkerRepaintsOnlyItsOldAndNewColumns) {
    Open(SectorWav(MainAmplitudes()));
    struct Case {
        const char* name;
        uint32_t start;
        std::function<void(ViewsTest&)> act;
        uint32_t marker;
        std::initializer_list<int> painted;  // every column the marker left or entered
    };
    const Case cases[] = {
        {"click in the view", 0, [](ViewsTest& t) { t.Drag(t.form->pbWave, 37, 37); }, 37 * SB,
         {0, 37}},
        {"drag in the view", 5 * SB, [](ViewsTest& t) { t.Drag(t.form->pbWave, 20, 90); }, 90 * SB,
         {5, 20, 55, 90}},
        {"spin up", 37 * SB, [](ViewsTest& t) {
             QTest::mouseClick(t.form->SpinButton1->UpButton, Qt::LeftButton);
         }, 38 * SB, {37, 38}},
        {"spin down keeps the offset in the sector", 37 * SB + 100, [](ViewsTest& t) {
             QTest::mouseClick(t.form->SpinButton1->DownButton, Qt::LeftButton);
         }, 36 * SB + 100, {37, 36}},
        {"into the silent stretch", 3 * SB, [](ViewsTest& t) { t.Drag(t.form->pbWave, 450, 450); },
         450 * SB, {3, 450}},
    };
    const int h = form->pbWave->height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetMarker(c.start);
        // The play line waits outside the view: a click brings it to the marker's column.
        form->ShowPlayPos(1199 * SB);
        Settle();
        const int oldColumn = int(c.start / SB);
        const int newColumn = int(c.marker / SB);
        PaintSpy spy(form->pbWave);
        c.act(*this);
        Settle();
        EXPECT_EQ(form->MarkerPos(), c.marker);
        EXPECT_EQ(form->lMarkerPos->text(), Time(c.marker));
        EXPECT_EQ(spy.painted, Columns(c.painted, h));
        const QImage screen = OnScreen(form->pbWave);
        const ColumnPixels now = ColumnRun(screen, newColumn);
        EXPECT_EQ(now.color, kWhite);
        EXPECT_EQ(now.bottom - now.top + 1, h);
        ExpectSectorColumn(screen, oldColumn, MainAmplitude(uint32_t(oldColumn)));
    }
}

TEST_F(ViewsTest, DragsFarOutsideTheViewsAreKeptInsideTheData) {
    Open(SectorWav(MainAmplitudes()));
    const uint32_t n = form->Session().Doc().FSectorCount;
    const uint32_t d = form->Session().Doc().FDataSize;
    const int wv = form->pbWave->width();
    const int ws = form->pbTimeRange->width();
    const int wb = form->WaveBar->width();
    struct Case {
        const char* name;
        QWidget* box;
        int32_t zoomStart;
        int from;
        int to;
        uint32_t marker;
        int64_t play;
        int32_t zoomAfter;
    };
    const int32_t endStart = int32_t(n) - wv;
    const Case cases[] = {
        {"view past its left edge", form->pbWave, 0, 10, -500, 0, 0, 0},
        {"view past its right edge at the end", form->pbWave, endStart, 10, wv + 500, (n - 1) * SB,
         (n - 1) * SB, endStart},
        {"strip at its left edge", form->pbTimeRange, 300, 0, 0, 0, 0, 0},
        {"strip past its left edge", form->pbTimeRange, 300, 5, -300, 0, 0, 0},
        {"strip past its right edge", form->pbTimeRange, 0, 5, ws + 300, (n - 1) * SB,
         StripPositionOf(ws + 300, uint32_t(ws), d), int32_t(n) - wb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetZoomStart(c.zoomStart);
        form->SetMarker(600 * SB);
        Settle();
        Drag(c.box, c.from, c.to);
        EXPECT_EQ(form->MarkerPos(), c.marker);
        EXPECT_EQ(form->PlayPos(), uint32_t(c.play));
        EXPECT_EQ(form->ZoomStart(), c.zoomAfter);
        EXPECT_EQ(form->lMarkerPos->text(), Time(c.marker));
        EXPECT_FALSE(form->pbWave->Dragging() || form->pbTimeRange->Dragging() ||
                     form->WaveBar->Dragging());
    }
}

TEST_F(ViewsTest, SpinButtonsStopAtTheEndsOfTheData) {
    struct Case {
        const char* name;
        uint32_t sectors;
        uint32_t extraBytes;
        uint32_t start;
        bool up;
        uint32_t marker;
    };
    const Case cases[] = {
        {"down at 0", 20, 0, 0, false, 0},
        {"down from inside the first sector", 20, 0, 100, false, 0},
        {"up at the last sector", 20, 0, 19 * SB, true, 19 * SB},
        {"up keeps the offset in the sector", 20, 0, 5 * SB + 17, true, 6 * SB + 17},
        {"up into the partial sector stops at its start", 10, 100, 10 * SB - 50, true, 10 * SB},
        {"up at the partial sector", 10, 100, 10 * SB, true, 10 * SB},
        {"down from the partial sector", 10, 100, 10 * SB, false, 9 * SB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(SectorWav(MainAmplitudes(c.sectors), c.extraBytes));
        ASSERT_TRUE(form->SpinButton1->isEnabled());
        form->SetMarker(c.start);
        QTest::mouseClick(c.up ? form->SpinButton1->UpButton : form->SpinButton1->DownButton,
                          Qt::LeftButton);
        EXPECT_EQ(form->MarkerPos(), c.marker);
        EXPECT_EQ(form->lMarkerPos->text(), Time(c.marker));
        EXPECT_EQ(form->PlayPos(), 0u);  // the spin buttons move neither play line nor playback
    }
}

TEST_F(ViewsTest, ZoomBarClicksCentreTheViewInsideTheDocument) {
    Open(SectorWav(MainAmplitudes()));
    const uint32_t n = form->Session().Doc().FSectorCount;
    const int wb = form->WaveBar->width();
    struct Case {
        const char* name;
        int x;
        int32_t start;
    };
    const Case cases[] = {
        {"near its start", 2, 0},
        {"near its end", wb - 2, int32_t(n) - wb},
        {"in the middle", wb / 2, BarZoomStart(wb / 2, uint32_t(wb), n, form->pbWave->ZoomWidth())},
        {"dragged far left", -400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SetZoomStart(77);
        Drag(form->WaveBar, c.x, c.x);
        ASSERT_EQ(form->ZoomStart(), c.start);
        EXPECT_EQ(form->MarkerPos(), 0u);  // the bar moves only the view
        const QImage bar = Grab(form->WaveBar);
        const int64_t from = BarColumnOf(c.start, uint32_t(wb), n);
        const int64_t to = std::min<int64_t>(
            BarColumnOf(int64_t(c.start) + form->pbWave->ZoomWidth(), uint32_t(wb), n), wb);
        for (int x = 0; x < wb; ++x)
            EXPECT_EQ(bar.pixel(x, bar.height() / 2) | 0xFF000000u,
                      x >= from && x < to ? kLime : kBlack)
                << "bar column " << x;
        const QImage view = Grab(form->pbWave);
        for (int x : {1, 2, 100, view.width() - 1})
            ExpectSectorColumn(view, x, MainAmplitude(uint32_t(c.start + x)));
    }
}

TEST_F(ViewsTest, OverviewColumnsCarryTheirTracksColours) {
    Open(SectorWav(MainAmplitudes()));
    form->TrackCommands().SplitAt(300 * SB);
    form->TrackCommands().SplitAt(800 * SB + 5);  // inside a sector: the split is at its start
    Settle();
    ASSERT_EQ(form->Session().Tracks().Count(), 3u);
    const uint32_t d = form->Session().Doc().FDataSize;
    const QImage img = Grab(form->pbTimeRange);
    const int w = img.width();
    const int h = img.height();
    EXPECT_EQ(form->pbTimeRange->OverviewWidth(), uint32_t(w));
    const int64_t last0 = StripColumnOf(300 * SB, uint32_t(w), d);
    const int64_t last1 = StripColumnOf(800 * SB, uint32_t(w), d);
    for (int x = 0; x < w; ++x) {
        const int track = x <= last0 ? 0 : x <= last1 ? 1 : 2;
        const ColumnPixels r = ColumnRun(img, x);
        EXPECT_TRUE(r.clean) << "column " << x;
        EXPECT_EQ(r.color, Opaque(form->TrackCommands().TrackAt(track)->Color)) << "column " << x;
    }
    EXPECT_EQ(ColumnRun(img, w - 1).color, Opaque(kColors[2]));  // though its end rounds to w
    // A column of the silent stretch is the centre pixel; one of the steady level its rows.
    const int silent = int(500 * uint64_t(w) / 1200);
    EXPECT_EQ(ColumnRun(img, silent).top, h / 2);
    EXPECT_EQ(ColumnRun(img, silent).bottom, h / 2);
    const ColumnPixels steady = ColumnRun(img, w - 2);
    EXPECT_EQ(steady.top, PeakRow(-20000, h));
    EXPECT_EQ(steady.bottom, PeakRow(20000, h));
}

TEST_F(ViewsTest, PlayLineMovesByTwoColumnsAndAFullRepaintHidesIt) {
    Open(SectorWav(MainAmplitudes()));
    const uint32_t d = form->Session().Doc().FDataSize;
    const int w = form->pbTimeRange->width();
    const int h = form->pbTimeRange->height();
    struct Case {
        uint32_t pos;
        int column;
    };
    const uint32_t nearEnd = uint32_t(uint64_t(d) * (w - 1) / w);  // the end itself rounds to w
    const Case steps[] = {{d / 4, int(StripColumnOf(d / 4, uint32_t(w), d))},
                          {d / 2 + 1234, int(StripColumnOf(d / 2 + 1234, uint32_t(w), d))},
                          {nearEnd, w - 1}};
    int previous = 0;
    for (const Case& s : steps) {
        SCOPED_TRACE(s.pos);
        PaintSpy spy(form->pbTimeRange);
        form->ShowPlayPos(s.pos);
        Settle();
        EXPECT_EQ(spy.painted, Columns({previous, s.column}, h));
        const QImage screen = OnScreen(form->pbTimeRange);
        const ColumnPixels line = ColumnRun(screen, s.column);
        EXPECT_EQ(line.color, kWhite);
        EXPECT_EQ(line.bottom - line.top + 1, h);
        EXPECT_NE(ColumnRun(screen, previous).color, kWhite);
        EXPECT_EQ(form->PlayPos(), s.pos);
        EXPECT_EQ(form->lPosition->text(), Time(s.pos));
        previous = s.column;
    }
    // A wider window: the cache follows at the next paint and the line is gone until it moves.
    ResizeUntil(760, [this, w] {
        const int now = form->pbTimeRange->width();
        return now > w && form->pbTimeRange->OverviewWidth() == uint32_t(now);
    });
    const int wider = form->pbTimeRange->width();
    EXPECT_EQ(form->pbTimeRange->OverviewWidth(), uint32_t(wider));
    EXPECT_EQ(form->pbTimeRange->OverviewCache().size(), size_t(wider));
    const QImage after = OnScreen(form->pbTimeRange);
    for (int x = 0; x < wider; ++x) ASSERT_NE(ColumnRun(after, x).color, kWhite) << x;
    form->ShowPlayPos(d / 4);
    Settle();
    EXPECT_EQ(ColumnRun(OnScreen(form->pbTimeRange), int(StripColumnOf(d / 4, uint32_t(wider), d))).color,
              kWhite);
}

TEST_F(ViewsTest, SKeySplitsAtThePlayPositionOnlyWithoutCommandModifiers) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool splits;  // with Alt, Ctrl or Meta the key belongs to a menu or a command
    };
    const Case cases[] = {{"plain", Qt::NoModifier, true},
                          {"with shift", Qt::ShiftModifier, true},
                          {"with alt", Qt::AltModifier, false},
                          {"with ctrl", Qt::ControlModifier, false},
                          {"with meta", Qt::MetaModifier, false},
                          {"with shift and alt", Qt::ShiftModifier | Qt::AltModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(SectorWav(MainAmplitudes()));
        const uint32_t play = 500 * SB + 77;
        form->ShowPlayPos(play);
        // The key goes to the window as the keyboard's would, and on to the control with focus.
        QWidget* target = form->TrackList;
        target->setFocus();
        ASSERT_EQ(form->focusWidget(), target);
        PaintSpy spy(target);
        QTest::keyRelease(form->windowHandle(), Qt::Key_S, c.modifiers);
        // Consumed before the control saw it (QTest releases the modifiers after it), or passed on.
        EXPECT_EQ(std::count(spy.releasedKeys.begin(), spy.releasedKeys.end(), int(Qt::Key_S)), c.splits ? 0 : 1);
        ASSERT_EQ(form->Session().Tracks().Count(), c.splits ? 2u : 1u);
        if (c.splits) {
            EXPECT_EQ(form->MarkerPos(), play);
            EXPECT_EQ(form->TrackCommands().TrackAt(1)->Start, 500 * SB);
        }
        // Other keys pass on untouched.
        QTest::keyRelease(form->windowHandle(), Qt::Key_A);
        EXPECT_EQ(std::count(spy.releasedKeys.begin(), spy.releasedKeys.end(), int(Qt::Key_A)), 1);
        EXPECT_EQ(form->Session().Tracks().Count(), c.splits ? 2u : 1u);
    }
}

// Alt+S is the Split menu's key: pressed again and again, whole presses as a keyboard sends
// them, it opens the menu and never splits (it used to split every other time, when the
// Split button's mnemonic took its turn at the shared shortcut).
TEST_F(ViewsTest, AltSOpensTheSplitMenuAndNeverSplits) {
    Open(SectorWav(MainAmplitudes()));
    form->ShowPlayPos(500 * SB);
    form->activateWindow();
    QMenu* splitMenu = nullptr;
    for (QAction* a : form->menuBar()->actions())
        if (a->text() == "&Split") splitMenu = a->menu();
    ASSERT_NE(splitMenu, nullptr);
    int opened = 0;
    for (int press = 0; press < 4; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
        Settle();
        if (splitMenu->isVisible()) ++opened;
        EXPECT_EQ(form->Session().Tracks().Count(), 1u);
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            QTest::keyClick(form->windowHandle(), Qt::Key_Escape);  // and out of the menu bar
        }
        Settle();
    }
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(form->BtnSplit->text(), "&Split");
    // S alone still splits.
    QTest::keyClick(form->windowHandle(), Qt::Key_S);
    EXPECT_EQ(form->Session().Tracks().Count(), 2u);
}

// One Escape closes the Split menu but leaves the menu bar holding the keys; with no menu
// open, S is still the split key (it used to open the Split menu again by its mnemonic).
TEST_F(ViewsTest, SSplitsOnceTheMenuIsClosedByOneEscape) {
    Open(SectorWav(MainAmplitudes()));
    form->ShowPlayPos(500 * SB);
    form->activateWindow();
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
    Settle();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "Alt+S opens the Split menu";
    QTest::keyClick(popup, Qt::Key_Escape);
    Settle();
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(form->windowHandle(), Qt::Key_S);
    Settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "S opened a menu";
    EXPECT_EQ(form->Session().Tracks().Count(), 2u);
    EXPECT_FALSE(form->menuBar()->hasFocus()) << "the menu bar let the keys go";
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
    Settle();
    EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "Alt+S still opens the menu";
    if (QWidget* open = QApplication::activePopupWidget()) QTest::keyClick(open, Qt::Key_Escape);
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    Settle();
}

// The ruler over the zoomed view: its columns are the view's, its labels read the time at
// their tick and follow the zoom, whose level the status line shows. The overview marks
// every minute.
TEST_F(ViewsTest, TheTimeRulerFollowsTheZoomAndTheOverviewMarksEachMinute) {
    Open(SectorWav(MainAmplitudes(3 * 4500 + 100)));  // a little over 3 minutes
    EXPECT_EQ(form->TimeRuler->mapTo(form, QPoint(0, 0)).x(), form->pbWave->mapTo(form, QPoint(0, 0)).x());
    EXPECT_EQ(form->TimeRuler->width(), form->pbWave->width());
    EXPECT_GE(form->TimeRuler->height(), form->TimeRuler->fontMetrics().height());
    const auto labelled = [&] {
        const QImage image = Grab(form->TimeRuler);
        std::vector<int> columns;  // where the long ticks stand
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, image.height() - 6) != kBlack && image.pixel(x, image.height() - 2) != kBlack)
                columns.push_back(x);
        return columns;
    };
    const struct {
        int step;  // ZoomBy
        const char* level;
        int spacing;  // columns between labelled ticks
    } rows[] = {{0, "1 sector/px", 75}, {1, "2 sectors/px", 75}, {1, "4 sectors/px", 94}, {-3, "2 px/sector", 150}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        if (row.step) form->ZoomBy(row.step);
        Settle();
        EXPECT_EQ(form->lZoomLevel->text().toStdString(), row.level);
        const std::vector<int> ticks = labelled();
        ASSERT_GE(ticks.size(), 2u);
        for (size_t k = 1; k < ticks.size(); ++k) EXPECT_NEAR(ticks[k] - ticks[k - 1], row.spacing, 1);
        // The first one stands where the view draws its time.
        const int64_t first = ZoomPositionAt(ticks[0], SB, 4, form->ZoomStart(), form->ZoomLevel()) / SB;
        EXPECT_EQ(first % (row.spacing * int64_t(SectorsPerColumn(form->ZoomLevel())) / int64_t(ColumnsPerSector(form->ZoomLevel()))), 0);
    }
    SaveScreenshot(form, "ruler-and-overview");

    const QImage strip = Grab(form->pbTimeRange);
    std::vector<int> marks;
    for (int x = 0; x < strip.width(); ++x)
        if (strip.pixel(x, 1) != kBlack) marks.push_back(x);
    const double perMinute = double(strip.width()) * 4500 / (3 * 4500 + 100);
    ASSERT_EQ(marks.size(), 3u);
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(marks[size_t(m)], perMinute * (m + 1), 1);

    form->CloseWaveFile();
    Settle();
    EXPECT_EQ(form->lZoomLevel->text(), "");
    EXPECT_TRUE(labelled().empty());
}

// After a command that moves the marker out of sight (an auto-split, a cue sheet loaded, an
// undo or a redo) the zoomed view shows it; in the review the split under the marker stays
// visible beside it.
TEST_F(ViewsTest, TheViewFollowsTheMarkerAndTheReviewedSplitShowsBesideIt) {
    std::vector<int16_t> amplitudes(4000, 12000);
    std::fill(amplitudes.begin() + 2900, amplitudes.begin() + 3100, int16_t(0));
    Open(SectorWav(amplitudes));
    const auto markerShown = [&] {
        return IsColumnOf(ZoomColumnAt(form->MarkerPos(), SB, form->ZoomStart(), form->ZoomLevel()), form->pbWave);
    };
    const std::string cue = TempDir() + "/views-follow.cue";
    const struct {
        const char* name;
        uint32_t markerBefore;  // sector; the view starts at 0
        std::function<void()> command;
    } rows[] = {
        {"auto split: the marker on its split", 0, [&] { form->TrackCommands().AutoSplit(-512, 512, 50, 150); }},
        {"undo", 3500, [&] { form->Undo1Click(); }},
        {"redo", 3500, [&] { form->Redo1Click(); }},
        {"cue sheet: the marker on its last split", 0, [&] {
             form->Session().SaveCueSheet(cue);
             form->Session().ResetTracks();
             form->SetMarker(0);
             form->OpenDocument(QString::fromStdString(cue));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->SetMarker(int64_t(row.markerBefore) * SB);
        form->SetZoomStart(0);
        row.command();
        Settle();
        EXPECT_GT(form->MarkerPos() / SB, uint32_t(form->pbWave->width())) << "the marker out of the first view";
        EXPECT_TRUE(markerShown()) << "marker at sector " << form->MarkerPos() / SB << ", view from " << form->ZoomStart();
    }
    ASSERT_EQ(form->Session().Tracks().Count(), 2u);
    const uint32_t split = form->Session().Tracks().Row(1).Data.Start;

    form->TrackCommands().ReviewSplits1Click();
    Settle();
    ASSERT_TRUE(form->TrackCommands().Reviewing());
    ASSERT_EQ(form->MarkerPos(), split);
    const QImage view = Grab(form->pbWave);
    const int x = int(ZoomColumnAt(split, SB, form->ZoomStart(), form->ZoomLevel()));
    const int y = view.height() / 2;
    EXPECT_EQ(view.pixel(x, y), kWhite) << "the marker";
    EXPECT_EQ(view.pixel(x - 1, y), kZoomSplit.rgb()) << "the split beside it";
    EXPECT_EQ(view.pixel(x + 1, y), kZoomSplit.rgb());
    SaveScreenshot(form, "review-bar");
    form->TrackCommands().EndReview();
    std::remove(cue.c_str());
}

TEST_F(ViewsTest, SKeyTypesIntoATrackNameBeingEdited) {
    Open(SectorWav(MainAmplitudes()));
    form->ShowPlayPos(500 * SB);
    const QModelIndex row = test::ListIndex(form->TrackList, 0);
    ASSERT_TRUE(row.isValid());
    form->TrackList->edit(row);
    Settle();
    auto* editor = form->TrackList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(form->TrackCommands().NotEditingTrackName());
    editor->setFocus();
    ASSERT_EQ(form->focusWidget(), editor);
    editor->end(false);
    const QString before = editor->text();
    QTest::keyClick(form->windowHandle(), Qt::Key_S);
    EXPECT_EQ(editor->text(), before + "s");
    EXPECT_EQ(form->Session().Tracks().Count(), 1u);
    EXPECT_EQ(form->MarkerPos(), 0u);
}

TEST_F(ViewsTest, OpeningAnotherDocumentShowsItsOwnWaveform) {
    struct Case {
        const char* name;
        std::vector<int16_t> second;
    };
    const Case cases[] = {
        {"as long, another level", std::vector<int16_t>(1200, 9000)},
        {"shorter than a sector", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewForm();
        Open(SectorWav(MainAmplitudes()));
        Open(SectorWav(c.second, c.second.empty() ? 1000 : 0));
        const QImage strip = Grab(form->pbTimeRange);
        const QImage view = Grab(form->pbWave);
        if (c.second.empty()) {
            EXPECT_TRUE(AllBlack(strip));
            for (int x = 1; x < view.width(); ++x) ASSERT_EQ(ColumnRun(view, x).top, -1) << x;
            continue;
        }
        for (int x = 0; x < strip.width(); ++x) {
            const ColumnPixels r = ColumnRun(strip, x);
            ASSERT_EQ(r.top, PeakRow(-9000, strip.height())) << "strip column " << x;
            ASSERT_EQ(r.bottom, PeakRow(9000, strip.height())) << "strip column " << x;
        }
        for (int x = 1; x < view.width(); ++x) ExpectSectorColumn(view, x, 9000);
    }
}

TEST_F(ViewsTest, ShortDocuments) {
    struct Case {
        const char* name;
        uint32_t sectors;
        uint32_t extraBytes;
    };
    const Case cases[] = {
        {"shorter than the view", 100, 0},
        {"one sector", 1, 0},
        {"ten sectors and a bit", 10, 100},
        {"less than a sector", 0, 1000},
        {"no data at all", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewForm();
        Open(SectorWav(MainAmplitudes(c.sectors), c.extraBytes));
        ASSERT_EQ(form->FState, asStopped);
        ASSERT_EQ(form->Session().Doc().FSectorCount, c.sectors);
        const uint32_t d = form->Session().Doc().FDataSize;

        const QImage view = Grab(form->pbWave);
        for (int x = 1; x < view.width(); ++x) {
            if (uint32_t(x) < c.sectors)
                ExpectSectorColumn(view, x, MainAmplitude(uint32_t(x)));
            else
                ASSERT_EQ(ColumnRun(view, x).top, -1) << "column " << x << " has no sector";
        }
        const QImage bar = Grab(form->WaveBar);
        const QImage strip = Grab(form->pbTimeRange);
        if (c.sectors == 0) {
            EXPECT_TRUE(AllBlack(bar));
            EXPECT_TRUE(AllBlack(strip));
        } else {
            for (int x = 0; x < bar.width(); ++x)
                ASSERT_EQ(bar.pixel(x, 0) | 0xFF000000u, kLime) << "bar column " << x;
            int centreOnly = 0;
            for (int x = 0; x < strip.width(); ++x) {
                const ColumnPixels r = ColumnRun(strip, x);
                ASSERT_EQ(r.color, Opaque(kColors[0])) << "strip column " << x;
                centreOnly += r.top == strip.height() / 2 && r.bottom == r.top;
            }
            EXPECT_GE(centreOnly, strip.width() - int(c.sectors));
        }

        // The marker cannot pass the start of the last sector that holds data.
        const uint32_t lastStart = d == 0 ? 0 : (d - 1) / SB * SB;
        Drag(form->pbWave, 3, form->pbWave->width() + 50);
        EXPECT_EQ(form->MarkerPos(), lastStart);
        EXPECT_EQ(form->lMarkerPos->text(), Time(lastStart));
        Drag(form->pbTimeRange, 3, form->pbTimeRange->width() + 50);
        EXPECT_EQ(form->MarkerPos(), lastStart);
        QTest::mouseClick(form->SpinButton1->UpButton, Qt::LeftButton);
        EXPECT_EQ(form->MarkerPos(), lastStart);
        Drag(form->pbWave, 3, -50);
        EXPECT_EQ(form->MarkerPos(), 0u);
    }
}

TEST_F(ViewsTest, WithNoDocumentClicksDrawNothing) {
    struct Case {
        const char* name;
        QWidget* box;
        int from;
        int to;
    };
    const Case cases[] = {
        {"strip click", form->pbTimeRange, 40, 40},
        {"strip drag far right", form->pbTimeRange, 40, 4000},
        {"bar click", form->WaveBar, 40, 40},
        {"view click", form->pbWave, 40, 40},
        {"view drag far left", form->pbWave, 40, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.box, c.from, c.to);
        EXPECT_EQ(form->MarkerPos(), 0u);
        EXPECT_EQ(form->PlayPos(), 0u);
        EXPECT_EQ(form->ZoomStart(), 0);
        EXPECT_EQ(form->lMarkerPos->text(), "00:00.00");
        EXPECT_EQ(form->lPosition->text(), "00:00.00");
        for (QWidget* w : {static_cast<QWidget*>(form->pbTimeRange),
                           static_cast<QWidget*>(form->WaveBar), static_cast<QWidget*>(form->pbWave)}) {
            EXPECT_TRUE(AllBlack(OnScreen(w))) << w->objectName().toStdString();
            EXPECT_TRUE(AllBlack(Grab(w))) << w->objectName().toStdString();
        }
    }
}

TEST_F(ViewsTest, RecordingKeepsTheTraceAcrossResizes) {
    form->SetState(asRecording);
    form->BuildZoomCache();  // as a recording starts: every column zero
    TZoomedView* view = form->pbWave;
    // The trace an earlier recording left: column i reaches row i.
    const auto width = uint32_t(view->width());
    ASSERT_EQ(view->ZoomWidth(), width);
    std::vector<TViewColumn> trace(width);
    for (uint32_t i = 0; i < width; ++i) {
        trace[i] = {int32_t(i % 20), int32_t(i % 20 + 5)};
        view->SetZoomColumn(i, trace[i]);
    }
    view->update();
    Settle();
    EXPECT_EQ(view->ZoomCache(), trace) << "a paint at the same width keeps every column";

    ResizeUntil(520, [view, width] {
        return uint32_t(view->width()) < width && view->ZoomWidth() == uint32_t(view->width());
    });
    const auto narrow = uint32_t(form->pbWave->width());
    ASSERT_EQ(view->ZoomCache().size(), narrow);
    EXPECT_TRUE(std::equal(view->ZoomCache().begin(), view->ZoomCache().end(), trace.begin()));

    ResizeUntil(760, [view, narrow] {
        return uint32_t(view->width()) > narrow && view->ZoomWidth() == uint32_t(view->width());
    });
    const auto wide = uint32_t(form->pbWave->width());
    ASSERT_EQ(view->ZoomCache().size(), wide);
    EXPECT_TRUE(std::equal(view->ZoomCache().begin(), view->ZoomCache().begin() + narrow, trace.begin()));
    for (uint32_t i = narrow; i < wide; ++i)
        ASSERT_EQ(view->ZoomCache()[i], (TViewColumn{0, 0})) << i;

    // Kept columns draw their rows, zeroed ones the top pixel; the sweep column is white.
    form->RedrawZoomColumn(30, Qt::white);
    Settle();
    QImage img = OnScreen(form->pbWave);
    const ColumnPixels kept = ColumnRun(img, 3);
    EXPECT_EQ(kept.color, kLime);
    EXPECT_EQ(kept.top, 3);
    EXPECT_EQ(kept.bottom, 8);
    const ColumnPixels zero = ColumnRun(img, int(wide) - 1);
    EXPECT_EQ(zero.top, 0);
    EXPECT_EQ(zero.bottom, 0);
    EXPECT_EQ(img.pixel(30, img.height() - 1) | 0xFF000000u, kWhite);
    EXPECT_EQ(img.pixel(30, 12) | 0xFF000000u, kLime);  // its lime line over the white
    form->RedrawZoomColumn(30, Qt::black);
    Settle();
    img = OnScreen(form->pbWave);
    const ColumnPixels restored = ColumnRun(img, 30);
    EXPECT_EQ(restored.color, kLime);
    EXPECT_EQ(restored.top, 10);
    EXPECT_EQ(restored.bottom, 15);
}

}  // namespace

// The views' columns, drawn in one image, come out pixel for pixel as one fillRect a column
// would draw them: over any background, clipped, off the device, translucent and at two
// device pixels a pixel (the last two drawn a column at a time).
TEST(ViewDrawingTest, ColumnsDrawAsOneFillRectAColumn) {
    const struct {
        const char* what;
        QRect clip;  // empty: none
        int32_t shift;  // added to every column's rows, some then off the device
        QColor color;
        qreal ratio;
        size_t first, end;
    } cases[] = {
        {"plain", {}, 0, QColor(0, 255, 0), 1, 0, 300},
        {"clipped", QRect(37, 11, 150, 60), 0, QColor(255, 64, 64), 1, 20, 250},
        {"rows off the device", {}, -90, QColor(0, 0, 255), 1, 0, 300},
        {"past the columns", {}, 50, QColor(9, 99, 199), 1, 280, 400},
        {"no columns", {}, 0, QColor(0, 255, 0), 1, 40, 40},
        {"translucent", {}, 0, QColor(0, 255, 0, 128), 1, 0, 300},
        {"two device pixels a pixel", QRect(5, 5, 200, 100), 0, QColor(0, 255, 0), 2, 0, 300},
    };
    uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<sw::TViewColumn> columns(300);
        for (sw::TViewColumn& column : columns) {
            column.Top = int32_t(next() % 140) - 10 + c.shift;
            column.Bottom = column.Top + int32_t(next() % 150) - 20;  // some have no line
        }
        QImage background(int(320 * c.ratio), int(130 * c.ratio), QImage::Format_RGB32);
        for (int y = 0; y < background.height(); ++y)
            for (int x = 0; x < background.width(); ++x) background.setPixel(x, y, next());
        background.setDevicePixelRatio(c.ratio);
        QImage byRects = background.copy();
        QImage byImage = background.copy();
        {
            QPainter p(&byRects);
            if (!c.clip.isEmpty()) p.setClipRect(c.clip);
            for (size_t x = c.first; x < c.end && x < columns.size(); ++x)
                if (sw::HasLine(columns[x]))
                    p.fillRect(QRect(int(x), columns[x].Top, 1, columns[x].Bottom - columns[x].Top + 1), c.color);
        }
        {
            QPainter p(&byImage);
            if (!c.clip.isEmpty()) p.setClipRect(c.clip);
            sw::DrawColumns(p, columns, c.first, c.end, c.color);
        }
        EXPECT_TRUE(byImage == byRects);
        if (c.first < c.end && c.ratio == 1 && c.color.alpha() == 255) {
            EXPECT_FALSE(byImage == background) << "something drawn";
        }
    }
}
