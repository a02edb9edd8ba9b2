// The volume meter drawn into an image: bar width, peak mark and border for given levels, and
// the peak clearing by mouse.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/VolumeMeter.h"

namespace {

using sw::TVolumeMeter;

// Checks a volume meter widget by rendering it off screen and comparing every pixel with a simple
// model: border rows and unused columns in the back colour, a bar from the left, and one column
// for the peak. Levels go in through SetVolume, the picture comes back through Grab, and
// ExpectPixels judges it. Each case builds a fresh meter, so no peak carries over from another.
// The last test needs a shown window and a running event loop, because it counts paint events
// instead of pixels.
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kLime(0, 255, 0);

QImage Grab(TVolumeMeter& meter) {
    // RGB32 has no alpha channel, so each pixel reads back opaque and can equal the plain colours
    // passed to ExpectPixels.
    return meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares every pixel with what the bar (columns 0 to bar - 1), the mark (column peak, none
// when -1) and the border rows should show; reports the first few that differ.
void ExpectPixels(const QImage& image, int border, int bar, int peak, const QColor& back,
                  const QColor& barColor, const QColor& peakColor) {
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor expected = back;
            // With height 16 and border 3, rows 3 to 12 carry the bar. A border of 8 leaves no row
            // that passes, so only the back colour is expected.
            if (y >= border && y < image.height() - border) {
                if (x == peak)
                    expected = peakColor;
                else if (x < bar)
                    expected = barColor;
            }
            const QColor seen = image.pixelColor(x, y);
            // The counter goes up on each mismatch, but only the first five are printed; the check
            // after the loops still gives the total.
            if (seen != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << seen.name().toStdString()
                              << ", expected " << expected.name().toStdString();
        }
    EXPECT_EQ(wrong, 0);
}

TEST(VolumeMeterTest, StartsAsTheMainWindowsInstanceExpects) {
    TVolumeMeter meter;
    EXPECT_EQ(meter.size(), QSize(64, 16));
    EXPECT_EQ(meter.BarColor(), kGreen);
    EXPECT_EQ(meter.PeakColor(), kLime);
    EXPECT_EQ(meter.BackColor(), kBlack);
    EXPECT_EQ(meter.Volume(), 0);
    EXPECT_EQ(meter.Peak(), 0);
    EXPECT_EQ(meter.BorderSize(), 0);
    ExpectPixels(Grab(meter), 0, 0, -1, kBlack, kGreen, kLime);
}

TEST(VolumeMeterTest, BarAndPeakMarkForTheLevelsGiven) {
    // Expected columns are level * width / 32768, rounded down: 20000 * 219 / 32768 gives 133 and
    // 5000 gives 33. Full scale therefore stops one short of the width, at 218 of 219.
    struct TCase {
        const char* what;
        int width, height, border;
        std::vector<int16_t> levels;  // given in turn
        int bar;   // columns of the bar
        int peak;  // column of the mark, -1 for none
    };
    const TCase cases[] = {
        {"full scale", 219, 16, 3, {32767}, 218, 218},
        {"half scale", 219, 16, 3, {16384}, 109, 109},
        {"silence", 219, 16, 3, {0}, 0, -1},
        {"falling level keeps the peak", 219, 16, 3, {20000, 5000}, 33, 133},
        {"the mark sits on the bar's last column plus one", 219, 16, 3, {100, 32000}, 213, 213},
        {"no border", 100, 10, 0, {8192}, 25, 25},
        {"border leaves nothing", 100, 16, 8, {30000}, 0, -1},
        {"narrow meter", 64, 16, 3, {32767}, 63, 63},
        // A buffer whose largest sample is below zero is quiet: no bar, and the peak stays.
        {"negative level", 219, 16, 3, {-5000}, 0, -1},
        {"negative after a level", 219, 16, 3, {10000, -3000}, 0, 66},
        {"most negative", 219, 16, 3, {int16_t(-32768)}, 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TVolumeMeter meter;
        meter.resize(c.width, c.height);
        meter.SetBorderSize(c.border);
        for (int16_t level : c.levels) meter.SetVolume(level);
        // Volume returns the last level as given, negative ones included, although those draw no
        // bar. levels must not be empty, or back() is undefined.
        EXPECT_EQ(meter.Volume(), c.levels.back());
        ExpectPixels(Grab(meter), c.border, c.bar, c.peak, kBlack, kGreen, kLime);
    }
}

TEST(VolumeMeterTest, ColoursChangedAtRunTimeShowAtTheNextPaint) {
    TVolumeMeter meter;
    meter.resize(219, 16);
    meter.SetBorderSize(3);
    meter.SetVolume(16384);
    const QColor back(10, 20, 30), bar(200, 0, 0), peak(0, 0, 250);
    meter.SetBackColor(back);
    meter.SetBarColor(bar);
    meter.SetPeakColor(peak);
    // The lower second level parts the bar from the mark, so all three new colours show: bar 8192
    // * 219 / 32768 = 54 columns, mark left at 109 by 16384.
    meter.SetVolume(8192);
    ExpectPixels(Grab(meter), 3, 54, 109, back, bar, peak);
}

TEST(VolumeMeterTest, OnlyALeftButtonReleaseClearsThePeak) {
    struct TCase {
        Qt::MouseButton button;
        bool clears;
    };
    const TCase cases[] = {{Qt::LeftButton, true}, {Qt::RightButton, false}, {Qt::MiddleButton, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.button));
        TVolumeMeter meter;
        meter.resize(219, 16);
        meter.SetBorderSize(3);
        meter.SetVolume(30000);
        // Dropping from 30000 leaves peak and volume different, so a clearing can be told from a
        // mere change of level.
        meter.SetVolume(2000);
        QTest::mouseRelease(&meter, c.button, Qt::NoModifier, QPoint(10, 8));
        EXPECT_EQ(meter.Peak(), c.clears ? 0 : 30000);
        EXPECT_EQ(meter.Volume(), 2000);
        // The next level sets the mark afresh after a clearing.
        meter.SetVolume(3000);
        const int bar = 3000 * 219 / 32768;
        // The bar is 20 columns wide either way. The mark is at 20 after a left release, since
        // 3000 becomes the new peak, and at 200 otherwise.
        ExpectPixels(Grab(meter), 3, bar, c.clears ? bar : 30000 * 219 / 32768, kBlack, kGreen, kLime);
    }
}

TEST(VolumeMeterTest, ResetPeakAsksForNoRepaint) {
    TVolumeMeter meter;
    meter.resize(219, 16);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    meter.SetVolume(20000);
    // Lets the paint requested by SetVolume happen before the filter is installed, so that it
    // isn't counted against ResetPeak.
    QCoreApplication::processEvents();
    // Count the paints that follow the clearing.
    struct TPaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            // Returning false passes the event on, so the meter still paints while being watched.
            return false;
        }
    } counter;
    meter.installEventFilter(&counter);
    meter.ResetPeak();
    // Runs the event loop for a while; a repaint queued by ResetPeak would be delivered here and
    // counted.
    QTest::qWait(30);
    EXPECT_EQ(counter.paints, 0);
    // Shows that the counter does see paints, without which the zero above would prove nothing.
    meter.SetVolume(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints >= 1; }, 5000));
    meter.removeEventFilter(&counter);
}

}  // namespace
