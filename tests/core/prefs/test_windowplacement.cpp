// The main window's placement: the first start's area, the kept one put back only where a
// screen is, and the settings-store round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "prefs/WindowPlacement.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;

TEST(WindowPlacement, FirstStartTakesTwoThirdsButNotLessThanTheDesignNorMoreThanTheScreen) {
    struct Case {
        const char* what;
        TScreenRect available;
        TScreenRect area;
    };
    // The area is two thirds of each side rounded down, raised to 545 x 544 where that is larger,
    // capped at the screen and centred. On 2560 x 1410 that gives 1706 x 940, and the offsets
    // (2560 - 1706) / 2 = 427 and 235 are added to the screen's own origin.
    const Case cases[] = {
        {"a large screen", {0, 0, 1920, 1050}, {320, 175, 1280, 700}},
        {"a second screen to the right", {1920, 30, 2560, 1410}, {1920 + 427, 30 + 235, 1706, 940}},
        {"a small screen: the design size", {0, 0, 800, 600}, {127, 28, 545, 544}},
        {"smaller than the design: the screen", {0, 0, 500, 400}, {0, 0, 500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstStartArea(c.available, 545, 544), c.area);
    }
}

TEST(WindowPlacement, KeptPlacementOnlyWhereAScreenHoldsIt) {
    const std::vector<TScreenRect> screens = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        TScreenRect kept;
        bool fits;
    };
    // The whole rectangle must lie inside a single screen. The second screen ends at x = 3200, so
    // 3400 is off it, while 1500 to 2300 straddles the edge at 1920 and is refused although both
    // screens together cover it.
    const Case cases[] = {
        {"on the first screen", {100, 100, 800, 600}, true},
        {"filling the first screen", {0, 0, 1920, 1050}, true},
        {"on the second screen", {2000, 50, 1000, 900}, true},
        {"across the two screens", {1500, 100, 800, 600}, false},
        {"on a screen that went", {3400, 100, 800, 600}, false},
        {"above every screen", {100, -700, 800, 600}, false},
        {"taller than the screen", {100, 0, 800, 1100}, false},
        {"no size", {100, 100, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The values beside the rectangle are not zero, so the comparison below also notices if
        // one of them is lost.
        const TWindowPlacement kept{c.kept, false, 300, 120};
        const std::optional<TWindowPlacement> put = FittingPlacement(kept, screens);
        EXPECT_EQ(put.has_value(), c.fits);
        if (put) {
            EXPECT_EQ(*put, kept);
        }
    }
    EXPECT_FALSE(FittingPlacement(std::nullopt, screens));
    EXPECT_FALSE(FittingPlacement(TWindowPlacement{{100, 100, 800, 600}}, {})) << "no screen at all";
}

TEST(WindowPlacement, StoreRoundTrip) {
    const std::string path = swtest::TempDir() + "/placement-" + std::to_string(getpid()) + ".reg";
    // A leftover file would make the first read find a placement.
    std::remove(path.c_str());
    const TSettingsStore store(path);
    EXPECT_FALSE(ReadWindowPlacement(store)) << "nothing kept yet";
    // The negative left edge checks that the sign survives the store.
    const TWindowPlacement placement{{-1280, 40, 1000, 700}, true, 412, 188};
    WriteWindowPlacement(store, placement);
    EXPECT_EQ(ReadWindowPlacement(store), placement);
    std::remove(path.c_str());
}

}  // namespace
