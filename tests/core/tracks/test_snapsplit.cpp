// Snap of a hand-placed split to the quietest sector within half a second, by the peak table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/WaveUtil.h"
#include "tracks/SnapSplit.h"

namespace {

using namespace sw;

constexpr uint32_t kSector = 2352;

// 200 sectors of loud music (level 20000), with the given sectors at the given levels.
std::vector<uint32_t> Peaks(std::initializer_list<std::pair<uint32_t, int16_t>> quiet) {
    std::vector<uint32_t> peaks(200, MakePeak(-20000, 20000));
    for (auto [sector, level] : quiet) peaks[sector] = MakePeak(int16_t(-level), level);
    return peaks;
}

// Sector 95 swings 100 both ways; 105 swings only 10 up but 5000 down.
std::vector<uint32_t> Asymmetric() {
    std::vector<uint32_t> peaks = Peaks({{95, 100}});
    peaks[105] = MakePeak(-5000, 10);
    return peaks;
}

TEST(SnapSplitTest, MovesToTheQuietestSectorWithinReach) {
    struct Case {
        const char* what;
        std::vector<uint32_t> peaks;
        uint32_t pos;
        uint32_t expected;  // bytes
    };
    const Case cases[] = {
        {"a quiet sector after the marker", Peaks({{110, 30}}), 100 * kSector + 77, 110 * kSector},
        {"a quiet sector before it", Peaks({{70, 30}}), 100 * kSector, 70 * kSector},
        {"the quietest of several", Peaks({{90, 300}, {120, 12}, {125, 400}}), 100 * kSector, 120 * kSector},
        {"a sector's loudness is its larger swing, down or up", Asymmetric(), 100 * kSector, 95 * kSector},
        {"37 sectors away is in reach", Peaks({{137, 5}}), 100 * kSector, 137 * kSector},
        {"38 sectors away is not: the marker's own sector", Peaks({{138, 5}}), 100 * kSector + 9, 100 * kSector},
        {"of equal ones the nearest", Peaks({{80, 5}, {106, 5}, {130, 5}}), 100 * kSector, 106 * kSector},
        {"of equal and equally near ones the earlier", Peaks({{96, 5}, {104, 5}}), 100 * kSector, 96 * kSector},
        {"sector 0 is never chosen", Peaks({{0, 0}, {20, 900}}), 10 * kSector, 20 * kSector},
        {"near the end only sectors that exist", Peaks({{199, 3}}), 190 * kSector, 199 * kSector},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapToQuietSector(c.peaks.data(), uint32_t(c.peaks.size()), kSector, c.pos), c.expected) << c.what;
    }
    // Without a peak table (a document opened for the command line only) nothing moves.
    EXPECT_EQ(SnapToQuietSector(nullptr, 0, kSector, 1234), 1234u);
    const std::vector<uint32_t> peaks = Peaks({});
    EXPECT_EQ(SnapToQuietSector(peaks.data(), 200, 0, 1234), 1234u);
}

}  // namespace
