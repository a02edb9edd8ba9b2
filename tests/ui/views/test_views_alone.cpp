// The waveform views built alone, over a session and a view model and no window: what they
// draw from the model, and where their gestures go.
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <vector>

#include "core/session/SessionTesting.h"
#include "session/EditorSession.h"
#include "support/WavBytes.h"
#include "views/OverviewStrip.h"
#include "views/ViewModel.h"
#include "views/ZoomBar.h"
#include "views/ZoomedView.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kLime = 0xFF00FF00;

struct TRecordedRequests final : TViewRequests {
    std::vector<int64_t> markers;
    std::vector<uint64_t> plays;
    void PlaceMarker(int64_t pos) override { markers.push_back(pos); }
    void PlacePlayPos(uint64_t pos) override { plays.push_back(pos); }
};

// 200 sectors: loud, then silent from sector 100.
class ViewsAloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<int16_t> levels = Loud(100);
        levels.resize(200, 0);
        file = std::make_unique<TempFile>(StereoWav(levels));
        session.Open(file->path());
        views.SetRequests(&requests);
        views.SetMode(TViewMode::Document);
    }

    static QImage Grab(QWidget& view) { return view.grab().toImage(); }
    static QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }
    static int RowsOf(const QImage& img, int x, QRgb color) {
        int rows = 0;
        for (int y = 0; y < img.height(); ++y) rows += At(img, x, y) == color;
        return rows;
    }

    TFakeHost host;
    TEditorSession session{host};
    std::unique_ptr<TempFile> file;
    TViewModel views;
    TRecordedRequests requests;
};

}  // namespace

// One sector a column from the zoom start: sound up to sector 100, the marker white, and a
// click places the marker and the play position through the model's owner.
TEST_F(ViewsAloneTest, ZoomedViewDrawsTheModelAndPassesClicksOn) {
    TZoomedView view(session, views, nullptr);
    view.resize(150, 60);
    views.SetZoomStart(20);
    views.SetMarker(30 * kSector);
    view.BuildZoomCache();
    EXPECT_EQ(views.ZoomWidth(), 150u) << "the zoom bar's block follows the columns made";
    const QImage img = Grab(view);
    EXPECT_GT(RowsOf(img, 5, kLime), 5) << "sector 25 is loud";
    EXPECT_EQ(RowsOf(img, 90, kLime), 1) << "sector 110 is silent: its centre pixel";
    EXPECT_EQ(At(img, 10, 30), kWhite) << "the marker at sector 30";

    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(requests.markers, std::vector<int64_t>{60 * int64_t(kSector)});
    EXPECT_EQ(requests.plays, std::vector<uint64_t>{session.Marker()})
        << "the play position follows the marker its owner placed";

    // A model with nothing to show: no click goes anywhere, and the view stays black.
    views.SetMode(TViewMode::Empty);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(requests.markers.size(), 1u);
    const QImage empty = Grab(view);
    EXPECT_EQ(RowsOf(empty, 5, kLime), 0);
    EXPECT_EQ(RowsOf(empty, 10, kWhite), 0);
}

// Ctrl+wheel zooms through the model (away from the user is closer in); a plain wheel does not.
TEST_F(ViewsAloneTest, ZoomedViewZoomsWithCtrlAndTheWheel) {
    TZoomedView view(session, views, nullptr);
    view.resize(150, 60);
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent event(QPointF(20, 30), view.mapToGlobal(QPointF(20, 30)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(views.ZoomLevel(), 0);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(views.ZoomLevel(), 1);
    wheel(240, Qt::ControlModifier);
    EXPECT_EQ(views.ZoomLevel(), 0);
}

// The bar's block spans what the zoomed view shows; the strip's play line follows the model.
TEST_F(ViewsAloneTest, BarAndStripFollowTheModel) {
    TZoomBar bar(session, views, nullptr);
    bar.resize(200, 12);
    views.SetZoomWidth(50);
    views.SetZoomStart(100);
    const QImage img = Grab(bar);
    EXPECT_EQ(At(img, 99, 6), kBlack);
    EXPECT_EQ(At(img, 100, 6), kLime);
    EXPECT_EQ(At(img, 149, 6), kLime);
    EXPECT_EQ(At(img, 150, 6), kBlack);

    TOverviewStrip strip(session, views, nullptr);
    strip.resize(200, 40);
    strip.BuildOverviewCache();
    views.SetPlayPos(50 * kSector);
    EXPECT_EQ(strip.PlayLineColumn(), 50);
    views.SetPlayPos(60 * kSector);
    EXPECT_EQ(strip.PlayLineColumn(), 60);
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
    EXPECT_EQ(requests.markers, std::vector<int64_t>{120 * int64_t(kSector)});
    EXPECT_EQ(requests.plays, std::vector<uint64_t>{120 * kSector});
}
