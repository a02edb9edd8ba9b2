// The Position read-out's text in each mode, from a small track list.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tracks/TimeText.h"
#include "tracks/TrackList.h"
#include "views/PositionReadout.h"

using namespace sw;

namespace {

// Checks the text PositionReadout gives for a position, a mode and the recording flag, against
// three tracks the fixture makes by splitting one range. Positions are byte offsets, and the
// digits after the dot count sectors, 75 to the second: one second is 75 * 2352 = 176400 bytes.
constexpr uint32_t kSector = 2352;
constexpr uint32_t kSecond = 75 * kSector;
const std::array<uint32_t, 8> kColors{1, 2, 3, 4, 5, 6, 7, 8};

// 100 seconds in three tracks: [0, 10 s), [10 s, 40 s), [40 s, 100 s).
class PositionReadoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = "take";
        // Reset has to come first, as the splits cut up the range it sets. If the count is not 3,
        // the fatal check in SetUp keeps the test body from running.
        tracks.Reset(base, kData, kColors[0]);
        tracks.Split(10 * kSecond, kSector, kData, base, kColors);
        tracks.Split(40 * kSecond, kSector, kData, base, kColors);
        ASSERT_EQ(tracks.Count(), 3u);
    }
    std::string Text(int mode, uint32_t pos, bool recording = false) const {
        return PositionReadout(mode, recording, pos, kData, tracks, DefaultWaveFormat());
    }
    static constexpr uint32_t kData = 100 * kSecond;
    TTrackList tracks;
};

TEST_F(PositionReadoutTest, EachModeShowsItsText) {
    struct Case {
        const char* name;
        int mode;
        uint32_t pos;
        const char* text;
    };
    // At 25 s the second track, [10 s, 40 s), has run 15 s and has 15 s left, so both track modes
    // show the same figures. The byte at 40 s already belongs to track 3; one sector earlier is
    // still track 2.
    const Case cases[] = {
        {"elapsed", pmElapsed, 25 * kSecond + 3 * kSector, "00:25.03"},
        {"remaining", pmRemaining, 25 * kSecond, "-01:15.00"},
        {"remaining at the end", pmRemaining, kData, "-00:00.00"},
        {"track time in the second track", pmTrackTime, 25 * kSecond, "02 00:15.00"},
        {"track time at a track's first byte", pmTrackTime, 40 * kSecond, "03 00:00.00"},
        {"track time in the first track", pmTrackTime, 2 * kSector, "01 00:00.02"},
        {"track remaining", pmTrackRemaining, 25 * kSecond, "02-00:15.00"},
        {"track remaining one sector before the next", pmTrackRemaining, 40 * kSecond - kSector,
         "02-00:00.01"},
        {"track remaining in the last track", pmTrackRemaining, 70 * kSecond, "03-00:30.00"},
        // The recording mode left set after a recording reads as track time.
        {"recording mode without a recording", pmRecording, 25 * kSecond, "02 00:15.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.mode, c.pos), c.text) << c.name;
}

TEST_F(PositionReadoutTest, RecordingShowsTheElapsedTimeInEveryMode) {
    // The recording flag outranks the mode: even pmRemaining gives plain elapsed time, without a
    // sign.
    for (int mode : {pmElapsed, pmRemaining, pmTrackTime, pmTrackRemaining, pmRecording})
        EXPECT_EQ(Text(mode, 25 * kSecond, true), "00:25.00") << mode;
}

TEST_F(PositionReadoutTest, PositionsOutsideTheTracksAndPastTheEnd) {
    // Past the end the differences wrap in 32 bits, as the read-out always did.
    const std::string pastEnd = Text(pmRemaining, kData + kSecond);
    // One second past the end, the difference is 2^32 - 176400 = 4294790896 bytes, and that is
    // what gets formatted, not one second.
    EXPECT_EQ(pastEnd, "-" + FormatTime(uint32_t(0) - kSecond, DefaultWaveFormat()));
    EXPECT_NE(pastEnd, "-00:01.00");
    // A position past the end still counts as in the last track, hence the 03.
    EXPECT_EQ(Text(pmTrackRemaining, kData + kSecond), "03-" + FormatTime(uint32_t(0) - kSecond,
                                                                          DefaultWaveFormat()));
    // Without tracks no position lies in one.
    TTrackList empty;
    // With no track to measure from, both modes show dashes and the time from the start of the
    // data, 61 s.
    for (int mode : {pmTrackTime, pmTrackRemaining})
        EXPECT_EQ(PositionReadout(mode, false, 61 * kSecond, kData, empty, DefaultWaveFormat()),
                  "-- 01:01.00")
            << mode;
}

}  // namespace

// A side of 8 h of CD audio (past 4 GiB) split at 7 h and 7 h 30 min: every mode counts past
// 32 bits, where a wrapped difference would show minutes of another place.
TEST(PositionReadout, EachModeCountsPastFourGiB) {
    constexpr uint64_t kLong = uint64_t(480) * 60 * kSecond;
    constexpr uint64_t kSevenHours = uint64_t(420) * 60 * kSecond;
    constexpr uint64_t kSevenAndAHalf = uint64_t(450) * 60 * kSecond;
    static_assert(kSevenHours > UINT32_MAX, "both splits lie past 2^32");
    TTrackList tracks;
    std::string base = "side";
    tracks.Reset(base, kLong, kColors[0]);
    tracks.Split(kSevenHours, kSector, kLong, base, kColors);
    tracks.Split(kSevenAndAHalf, kSector, kLong, base, kColors);
    const uint64_t pos = kSevenAndAHalf + 12 * kSecond + 5 * kSector;
    const struct {
        int mode;
        const char* text;
    } cases[] = {
        {pmElapsed, "450:12.05"},
        {pmRemaining, "-29:47.70"},
        {pmTrackTime, "03 00:12.05"},
        {pmTrackRemaining, "03-29:47.70"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionReadout(c.mode, false, pos, kLong, tracks, DefaultWaveFormat()), c.text) << c.mode;
    EXPECT_EQ(PositionReadout(pmTrackTime, false, kSevenHours + kSecond, kLong, tracks, DefaultWaveFormat()),
              "02 00:01.00");
}
