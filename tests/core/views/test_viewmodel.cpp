// The view model the three views share: where the marker keys go, zooming about an anchor,
// the notices with the values before each change, and the gestures passed to their owner.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tracks/TrackList.h"
#include "views/ViewModel.h"
#include "views/ZoomScale.h"

using namespace sw;

namespace {

// Drives the view model and the marker key function directly, with no window, on documents that
// hold sizes but no samples. Marker and play positions are in bytes, while the zoom start counts
// in sectors, so most expected values are sector numbers times kSector. Calls on the model reach
// the recorders below through the pointers registered with it, and the tests then check what was
// recorded in order. Zoom results are checked by mapping a byte position back to its column with
// ZoomColumnAt.
constexpr uint32_t kSector = 2352;  // 588 frames of 16-bit stereo

TWaveDocument Document(uint32_t sectors) {
    TWaveDocument doc;
    doc.FDataSize = sectors * kSector;
    doc.FSectorCount = sectors;
    return doc;
}

// Keeps a copy of each notice in order of arrival, so a test can make all its calls first and
// check the notices by index afterwards.
struct TRecordedChanges final : TViewObserver {
    std::vector<TViewChange> seen;
    void ViewChanged(const TViewChange& change) override { seen.push_back(change); }
};

// Only records what it is asked and never sets the marker or play position in return, so a test
// can tell a passed-on gesture from a change in the model.
struct TRecordedRequests final : TViewRequests {
    std::vector<int64_t> markers;
    std::vector<uint32_t> plays;
    void PlaceMarker(int64_t pos) override { markers.push_back(pos); }
    void PlacePlayPos(uint64_t pos) override { plays.push_back(pos); }
};

}  // namespace

// Tracks at sectors 0, 10 and 40 of 100.
TEST(ViewModel, MarkerKeysMoveBySectorsSecondsSplitsAndToTheEnds) {
    // Reset makes one track of the whole side and each Split cuts the track it falls in, which
    // gives tracks of 10, 30 and 60 sectors.
    const TWaveDocument doc = Document(100);
    TTrackList tracks;
    std::string name = "side";
    tracks.Reset(name, doc.FDataSize, 0);
    const std::array<uint32_t, 8> colors{};
    tracks.Split(10 * kSector, kSector, doc.FDataSize, name, colors);
    tracks.Split(40 * kSector, kSector, doc.FDataSize, name, colors);
    struct Case {
        const char* what;
        TMarkerKey key;
        bool ctrl, shift;
        uint32_t marker;
        // Signed and optional: a target may lie below 0, and an empty value means the key is not
        // handled, which differs from a target of 0.
        std::optional<int64_t> to;
    };
    const std::optional<int64_t> none;
    // A second is 75 sectors, so Shift+Left goes from 100 to 25 and Shift+Right from 20 to 95. The
    // target below 0 is cast to int64_t before the minus, since negating the unsigned 2352 would
    // give 4294964944.
    const Case cases[] = {
        {"Left a sector", TMarkerKey::Left, false, false, 20 * kSector, 19 * kSector},
        {"Left below 0 is left to the owner", TMarkerKey::Left, false, false, 0, -int64_t(kSector)},
        {"Shift+Left a second", TMarkerKey::Left, false, true, 100 * kSector, 25 * kSector},
        {"Right a sector", TMarkerKey::Right, false, false, 20 * kSector, 21 * kSector},
        {"Shift+Right a second", TMarkerKey::Right, false, true, 20 * kSector, 95 * kSector},
        {"Ctrl+Left to the track's start", TMarkerKey::Left, true, false, 25 * kSector, 10 * kSector},
        {"Ctrl+Left on a split to the track before", TMarkerKey::Left, true, false, 40 * kSector, 10 * kSector},
        {"Ctrl+Left at the start stays", TMarkerKey::Left, true, false, 0, 0},
        {"Ctrl+Right to the next split", TMarkerKey::Right, true, false, 12 * kSector, 40 * kSector},
        {"Ctrl+Right in the last track stays", TMarkerKey::Right, true, false, 50 * kSector, 50 * kSector},
        {"Home", TMarkerKey::Home, false, false, 50 * kSector, 0},
        {"End", TMarkerKey::End, false, false, 5 * kSector, 100 * kSector},
        {"Ctrl+Home is another key's", TMarkerKey::Home, true, false, 50 * kSector, none},
        {"Shift+End is another key's", TMarkerKey::End, false, true, 50 * kSector, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkerKeyTarget(c.key, c.ctrl, c.shift, c.marker, doc, tracks), c.to) << c.what;
    TTrackList noTracks;
    // With no track to go to, the marker's own position comes back rather than an empty value: the
    // key is still handled.
    EXPECT_EQ(MarkerKeyTarget(TMarkerKey::Left, true, false, 7 * kSector, doc, noTracks), 7 * kSector)
        << "no track under the marker";
}

// A step keeps what lies under its anchor: the marker where it shows, else the given column or
// the middle; nothing zooms while no document shows.
TEST(ViewModel, ZoomKeepsTheAnchorInItsColumn) {
    const TWaveDocument doc = Document(10000);
    const uint32_t width = 400;
    struct Case {
        const char* what;
        uint32_t marker;
        int64_t anchorColumn;
        int step;
        int64_t keptPos;     // the byte position that stays in keptColumn
        int64_t keptColumn;
    };
    // At level 0 from sector 1000, sector 1300 is in column 300. Level -1 has two columns a
    // sector, so the start becomes 1300 - 150 = 1150; level 1 has two sectors a column, so it
    // becomes 1300 - 600 = 700. An anchor of -1 means no column is given; a given column 50 is
    // kept even though the marker shows, with start 1050 - 100 = 950.
    const Case cases[] = {
        {"finer about the marker", 1300 * kSector, -1, -1, 1300 * kSector, 300},
        {"coarser about the marker", 1300 * kSector, -1, 1, 1300 * kSector, 300},
        {"the middle when the marker is off view", 9000 * kSector, -1, 1, 1200 * kSector, 200},
        {"the column under the mouse", 1300 * kSector, 50, 1, 1050 * kSector, 50},
    };
    for (const Case& c : cases) {
        // A fresh model for each case starts at level 0, so the level after one ZoomBy equals the
        // step.
        TViewModel views;
        views.SetMode(TViewMode::Document);
        views.SetZoomStart(1000);
        views.SetMarker(c.marker);
        views.ZoomBy(c.step, c.anchorColumn, width, doc);
        EXPECT_EQ(views.ZoomLevel(), c.step) << c.what;
        EXPECT_EQ(ZoomColumnAt(c.keptPos, kSector, views.ZoomStart(), views.ZoomLevel()), c.keptColumn) << c.what;
    }
    for (TViewMode mode : {TViewMode::Empty, TViewMode::Recording}) {
        TViewModel views;
        views.SetMode(mode);
        views.ZoomBy(1, -1, width, doc);
        EXPECT_EQ(views.ZoomLevel(), 0);
    }
    TViewModel views;
    views.SetMode(TViewMode::Document);
    // Steps past the coarsest level change nothing. The loop tests this limit only while 20 is
    // more than kZoomMaxLevel.
    for (int k = 0; k < 20; ++k) views.ZoomBy(1, -1, width, doc);
    EXPECT_EQ(views.ZoomLevel(), kZoomMaxLevel);
}

TEST(ViewModel, ShowingTheMarkerCentresItOnlyWhenItIsOffView) {
    const TWaveDocument doc = Document(10000);
    TViewModel views;
    views.SetZoomStart(1000);
    // Sector 1100 is in column 100 of the 400 that show, so no scrolling is needed.
    views.SetMarker(1100 * kSector);
    views.ShowMarkerInZoom(400, doc);
    EXPECT_EQ(views.ZoomStart(), 1000) << "in view: the view stays";
    // Half the width goes before the marker: 5000 - 400 / 2 = 4800.
    views.SetMarker(5000 * kSector);
    views.ShowMarkerInZoom(400, doc);
    EXPECT_EQ(views.ZoomStart(), 4800);
}

// Each notice carries what changed and the values before it; a zoom that stays tells nobody,
// a play position that stays is told again (a view shows its line again).
TEST(ViewModel, NoticesCarryThePreviousValues) {
    TViewModel views;
    TRecordedChanges first, second;
    views.AddObserver(&first);
    views.AddObserver(&second);
    views.SetZoom(2, 300);
    // Same level and start again: this call leaves no entry, so the play position's notice has
    // index 1.
    views.SetZoom(2, 300);
    views.SetPlayPos(4 * kSector);
    views.SetPlayPos(4 * kSector);
    views.SetMarker(9 * kSector);
    views.SetZoomWidth(640);
    views.SetMode(TViewMode::Document);
    // Removed before the last change, so second misses only that one: 6 notices against 7.
    views.RemoveObserver(&second);
    views.SetZoomStart(301);
    // ASSERT ends the test here on a wrong count, since the indexing below would otherwise read
    // past the vector.
    ASSERT_EQ(first.seen.size(), 7u);
    EXPECT_EQ(second.seen.size(), 6u);
    EXPECT_TRUE(first.seen[0].Has(TViewChange::Zoom));
    EXPECT_EQ(first.seen[0].PreviousZoomLevel, 0);
    EXPECT_EQ(first.seen[0].PreviousZoomStart, 0);
    EXPECT_TRUE(first.seen[1].Has(TViewChange::PlayPos));
    EXPECT_EQ(first.seen[1].PreviousPlayPos, 0u);
    // The repeated play position reports itself as the previous value.
    EXPECT_EQ(first.seen[2].PreviousPlayPos, 4 * kSector);
    EXPECT_TRUE(first.seen[3].Has(TViewChange::Marker));
    EXPECT_EQ(first.seen[3].PreviousMarker, 0u);
    EXPECT_TRUE(first.seen[4].Has(TViewChange::ZoomWidth));
    EXPECT_EQ(views.ZoomWidth(), 640u);
    EXPECT_TRUE(first.seen[5].Has(TViewChange::Mode));
    EXPECT_EQ(first.seen[6].PreviousZoomStart, 300);
    EXPECT_EQ(views.ZoomStart(), 301);
}

TEST(ViewModel, GesturesGoToTheRequestsWhenThereAreAny) {
    TViewModel views;
    views.PlaceMarker(5);  // no owner: nothing happens
    TRecordedRequests requests;
    views.SetRequests(&requests);
    // A position below 0 is passed on unchanged; limiting it is left to the owner.
    views.PlaceMarker(-3);
    views.PlacePlayPos(7 * kSector);
    EXPECT_EQ(requests.markers, std::vector<int64_t>{-3});
    EXPECT_EQ(requests.plays, std::vector<uint32_t>{7 * kSector});
    EXPECT_EQ(views.Marker(), 0u) << "the model shows the marker its owner sets";
}

// A side of 2,000,000 sectors (4.7 GB) split at sector 1,900,000: the keys, the zoom about the
// marker, centring it and the notices all work with positions past 2^32, which 32 bits would
// have put back near the start.
TEST(ViewModel, PositionsPastFourGiB) {
    TWaveDocument doc;
    doc.FDataSize = uint64_t(2000000) * kSector;
    doc.FSectorCount = 2000000;
    TTrackList tracks;
    std::string name = "side";
    tracks.Reset(name, doc.FDataSize, 0);
    // Widened before multiplying: the product is 4,468,800,000, and in 32 bits it would wrap to
    // 173,832,704, before sector 73,909.
    const uint64_t split = uint64_t(1900000) * kSector;
    tracks.Split(split, kSector, doc.FDataSize, name, {});
    const uint64_t marker = uint64_t(1950000) * kSector;
    static_assert(uint64_t(1900000) * kSector > UINT32_MAX, "the split lies past 2^32");
    EXPECT_EQ(MarkerKeyTarget(TMarkerKey::Left, true, false, marker, doc, tracks), int64_t(split));
    EXPECT_EQ(MarkerKeyTarget(TMarkerKey::Left, false, true, marker, doc, tracks), int64_t(marker - 75 * kSector));
    EXPECT_EQ(MarkerKeyTarget(TMarkerKey::Right, false, false, marker, doc, tracks), int64_t(marker + kSector));
    EXPECT_EQ(MarkerKeyTarget(TMarkerKey::End, false, false, marker, doc, tracks), int64_t(doc.FDataSize));

    TViewModel views;
    TRecordedChanges changes;
    views.AddObserver(&changes);
    // ZoomBy below needs a document showing, or the level would stay 0.
    views.SetMode(TViewMode::Document);
    views.SetMarker(marker);
    EXPECT_EQ(views.Marker(), marker);
    views.ShowMarkerInZoom(400, doc);
    EXPECT_EQ(views.ZoomStart(), 1950000 - 200);
    // The start moves from 1949800 to 1950000 - 400 = 1949600, and 400 sectors at two a column is
    // column 200 again.
    views.ZoomBy(1, -1, 400, doc);
    EXPECT_EQ(ZoomColumnAt(int64_t(marker), kSector, views.ZoomStart(), views.ZoomLevel()), 200)
        << "the marker keeps its column";
    // Seven bytes past the split is no sector boundary, so this also shows that the play position
    // is kept to the byte.
    views.SetPlayPos(split + 7);
    views.SetMarker(split);
    ASSERT_FALSE(changes.seen.empty());
    EXPECT_EQ(changes.seen.back().PreviousMarker, marker);
    // Only the marker changed in this last notice, yet it carries the play position as well.
    EXPECT_EQ(changes.seen.back().PreviousPlayPos, split + 7);
    EXPECT_EQ(views.PlayPos(), split + 7);
}
