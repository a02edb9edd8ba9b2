// The repair heard before writing: from any position, the bytes are those the export writes
// into the track that holds it (from a track's start, after a seek inside a track, across
// the repairer's blocks and across tracks), and the marks of the repaired stretches are the
// clicks laid on the music, none on clean music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "output/RepairPreview.h"
#include "support/RepairedSide.h"

using namespace sw;
using namespace swtest;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;

TSampleLayout Cd() { return TSampleLayout{}; }

TDataReader ReaderOf(const Bytes& data) {
    return [&data](uint8_t* buffer, size_t count, uint64_t position) -> int64_t {
        if (position >= data.size()) return 0;
        const size_t n = std::min<size_t>(count, data.size() - size_t(position));
        std::memcpy(buffer, data.data() + position, n);
        return int64_t(n);
    };
}

// A side of three tracks with clicks where the cases below look: at a track's first frames, on
// either side of the positions sought, on a block boundary, near a track's end.
struct TSide {
    std::vector<uint64_t> starts{0, uint64_t(kRate) * 2 * kFrameBytes, uint64_t(kRate) * 9 / 2 * kFrameBytes};
    std::vector<TLaidClick> clicks;
    Bytes clean, noisy;
};

const TSide& Side() {
    static const TSide side = [] {
        TSide s;
        const uint32_t frames = kRate * 6;
        const TPlanar music = Music(2, kRate, frames, 3);
        const uint32_t at[] = {300, 20000, 43800, 61000, 88300, 89000, 130000, 149630, 198600, 230000};
        const uint32_t lengths[] = {6, 30, 3, 80, 12, 2, 50, 9, 20, 4};
        for (size_t k = 0; k < std::size(at); ++k)
            s.clicks.push_back({at[k], lengths[k], 0.2f + 0.05f * float(k % 4), k % 3 == 2 ? 1u : 3u});
        s.clean = CdBytes(music);
        s.noisy = ClickedCdMusic(6, s.clicks);
        return s;
    }();
    return side;
}

struct TPreviewCase {
    const char* name;
    uint64_t before;    // read first from here (UINT64_MAX: none) ...
    uint64_t position;  // ... then sought here
    uint64_t bytes;     // and read this many
    size_t piece;       // in reads of this size
};

class RepairPreviewHears : public ::testing::TestWithParam<TPreviewCase> {};

TEST_P(RepairPreviewHears, WhatTheExportWrites) {
    const TPreviewCase& p = GetParam();
    const TSide& side = Side();
    const Bytes want = ExportedRepair(side.noisy, side.starts, TClickStrength::Normal);
    ASSERT_EQ(want.size(), side.noisy.size());
    ASSERT_NE(want, side.noisy) << "the export repaired nothing: the cases prove nothing";

    TRepairPreview preview(Cd(), TClickStrength::Normal, side.noisy.size(), ReaderOf(side.noisy));
    preview.SetTrackStarts(side.starts);
    Bytes scratch(p.piece);
    if (p.before != UINT64_MAX) {
        preview.Seek(p.before);
        ASSERT_EQ(preview.Read(scratch.data(), scratch.size()), scratch.size());
    }
    preview.Seek(p.position);
    Bytes got;
    while (got.size() < p.bytes) {
        const size_t n = preview.Read(scratch.data(), size_t(std::min<uint64_t>(p.piece, p.bytes - got.size())));
        if (n == 0) break;
        got.insert(got.end(), scratch.begin(), scratch.begin() + long(n));
    }
    ASSERT_EQ(got.size(), std::min<uint64_t>(p.bytes, want.size() - p.position));
    EXPECT_EQ(preview.Position(), p.position + got.size());
    size_t differ = 0, first = SIZE_MAX;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[size_t(p.position) + i]) {
            ++differ;
            first = std::min(first, i);
        }
    EXPECT_EQ(differ, 0u) << "bytes unlike the export's, the first at data byte " << p.position + first;
}

constexpr uint64_t kSecondBytes = uint64_t(kRate) * kFrameBytes;

INSTANTIATE_TEST_SUITE_P(
    Positions, RepairPreviewHears,
    ::testing::Values(
        // A click 300 frames into the first track, one 20000 frames in.
        TPreviewCase{"from_the_first_track_start", UINT64_MAX, 0, kSecondBytes, 35280},
        // The second track's first click is 1600 frames past its start.
        TPreviewCase{"from_a_track_start_after_a_seek", kSecondBytes, 2 * kSecondBytes, kSecondBytes, 35280},
        // Sought 100 frames before a click: the click falls in the first block heard.
        TPreviewCase{"mid_track_just_before_a_click", 0, (61000 - 100) * kFrameBytes, kSecondBytes / 2, 35280},
        // Sought into the middle of a click: what is heard of it is the export's filling.
        TPreviewCase{"mid_track_inside_a_click", 0, (61000 + 40) * kFrameBytes, kSecondBytes / 2, 35280},
        // A click across the second track's block boundary at 88200 + 60 * 1024 frames, read in
        // pieces that cut blocks and frames anywhere.
        TPreviewCase{"across_a_block_boundary", UINT64_MAX, (88200 + 58 * 1024) * kFrameBytes, 8192 * kFrameBytes, 4099},
        // From the end of the second track into the third, whose first click is 1650 frames in.
        TPreviewCase{"across_a_track_boundary", UINT64_MAX, (198450 - 2000) * kFrameBytes, kSecondBytes, 35280},
        // To the end of the data: the last blocks have no music after them.
        TPreviewCase{"to_the_end", 0, (264600 - 40000) * kFrameBytes, kSecondBytes, 65536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairPreview, GoesOnWithoutABreakAndSeeksBackOnlyWhenMoved) {
    const TSide& side = Side();
    int reads = 0;
    TRepairPreview counted(Cd(), TClickStrength::Normal, side.noisy.size(),
                           [&](uint8_t* buffer, size_t count, uint64_t position) {
                               ++reads;
                               return ReaderOf(side.noisy)(buffer, count, position);
                           });
    Bytes a(35280), b(35280);
    counted.Seek(35280 * 3);
    counted.Read(a.data(), a.size());
    const int afterFirst = reads;
    // Seeking where the reads stand is no seek: nothing is read again.
    counted.Seek(counted.Position());
    counted.Read(b.data(), b.size());
    EXPECT_LT(reads - afterFirst, afterFirst) << "the second block read the history again";
    EXPECT_EQ(counted.Position(), 35280u * 5);
}

TEST(RepairPreview, AFailedReadEndsTheReadsUntilTheNextSeek) {
    const TSide& side = Side();
    const uint64_t failAt = 3 * kSecondBytes;
    TRepairPreview preview(Cd(), TClickStrength::Normal, side.noisy.size(),
                           [&](uint8_t* buffer, size_t count, uint64_t position) -> int64_t {
                               if (position >= failAt) return -1;
                               return ReaderOf(side.noisy)(buffer, std::min<size_t>(count, failAt - position), position);
                           });
    preview.SetTrackStarts(side.starts);
    preview.Seek(failAt - kSecondBytes);
    Bytes got(2 * kSecondBytes);
    const size_t n = preview.Read(got.data(), got.size());
    EXPECT_EQ(n, kSecondBytes) << "the bytes before the failure are given, none after it";
    EXPECT_EQ(preview.Read(got.data(), got.size()), 0u);
    preview.Seek(kSecondBytes);
    EXPECT_EQ(preview.Read(got.data(), 4096), 4096u);
}

// The marks are the stretches the export repairs, found wherever the view starts; each laid
// click is under one; clean music has none.
TEST(RepairMarks, TheClicksLaidAndNothingOnCleanMusic) {
    const TSide& side = Side();
    std::vector<TRepairMark> exported;
    ExportedRepair(side.noisy, side.starts, TClickStrength::Normal, &exported);

    struct TRange {
        const char* name;
        uint64_t from, to;
    } ranges[] = {{"whole", 0, side.noisy.size()},
                  {"mid_track", 50000 * kFrameBytes, 160000 * kFrameBytes},
                  {"inside_a_click", (61000 + 10) * kFrameBytes, 100000 * kFrameBytes}};
    for (const TRange& r : ranges) {
        SCOPED_TRACE(r.name);
        TRepairPreview preview(Cd(), TClickStrength::Normal, side.noisy.size(), ReaderOf(side.noisy));
        preview.SetTrackStarts(side.starts);
        std::vector<TRepairMark> marks;
        FindRepairMarks(preview, r.from, r.to, [&](const TRepairMark& m) { marks.push_back(m); });
        std::vector<TRepairMark> want;
        for (const TRepairMark& m : exported)
            if (m.Start < r.to && m.Start + m.Bytes > r.from) want.push_back(m);
        EXPECT_EQ(marks, want);
        for (const TLaidClick& c : side.clicks) {
            const uint64_t at = uint64_t(c.Start) * kFrameBytes, end = at + uint64_t(c.Frames) * kFrameBytes;
            if (at >= r.to || end <= r.from) continue;
            EXPECT_TRUE(std::any_of(marks.begin(), marks.end(),
                                    [&](const TRepairMark& m) { return m.Start < end && m.Start + m.Bytes > at; }))
                << "no mark on the click at frame " << c.Start;
        }
    }
    TRepairPreview clean(Cd(), TClickStrength::Strong, side.clean.size(), ReaderOf(side.clean));
    size_t onClean = 0;
    FindRepairMarks(clean, 0, side.clean.size(), [&](const TRepairMark&) { ++onClean; });
    EXPECT_EQ(onClean, 0u);
}

TEST(RepairMarks, ACancelledSearchStopsEarly) {
    const TSide& side = Side();
    TRepairPreview preview(Cd(), TClickStrength::Normal, side.noisy.size(), ReaderOf(side.noisy));
    int asked = 0;
    std::vector<TRepairMark> marks;
    FindRepairMarks(preview, 0, side.noisy.size(), [&](const TRepairMark& m) { marks.push_back(m); },
                    [&] { return ++asked > 2; });
    EXPECT_EQ(asked, 3);
    EXPECT_LT(preview.Position(), side.noisy.size() / 4);
    for (const TRepairMark& m : marks) EXPECT_LT(m.Start, side.noisy.size() / 4);
}

}  // namespace
