// The marks of the repaired clicks, found on the worker thread: a search posts the export's
// repaired stretches in its range; a newer search or a cancel makes an older one's messages
// stale, and a cancel returns only once the worker reads no more.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "support/RepairedSide.h"
#include "views/RepairMarks.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr uint64_t kSecond = 176400;

struct TClickedSide {
    std::vector<uint8_t> data;
    std::vector<TRepairMark> exported;  // what the export repairs, one track
};

const TClickedSide& Side() {
    static const TClickedSide side = [] {
        TClickedSide s;
        std::vector<TLaidClick> clicks;
        for (uint32_t k = 0; k < 30; ++k) clicks.push_back({5000 + k * 13000, 5 + k % 4 * 10, 0.3f, 3});
        s.data = ClickedCdMusic(10, clicks);
        ExportedRepair(s.data, {0}, TClickStrength::Normal, &s.exported);
        return s;
    }();
    return side;
}

TRepairMarkSearch SearchOf(const std::vector<uint8_t>& data, uint64_t from, uint64_t to,
                           std::atomic<int>* reads = nullptr) {
    TRepairMarkSearch s;
    s.DataSize = data.size();
    s.TrackStarts = {0};
    s.From = from;
    s.To = to;
    s.Read = [&data, reads](uint8_t* buffer, size_t count, uint64_t position) -> int64_t {
        if (reads) ++*reads;
        const size_t n = position < data.size() ? std::min<size_t>(count, data.size() - size_t(position)) : 0;
        std::memcpy(buffer, data.data() + position, n);
        return int64_t(n);
    };
    return s;
}

// The messages until the one that says its search is complete; false when none came.
bool UntilComplete(TMessageQueue& queue, uint64_t search, std::vector<TMessage>* others = nullptr) {
    TMessage m;
    while (queue.Get(m, 10000)) {
        if (m.WParam == search && m.LParam == 1) return true;
        if (others) others->push_back(m);
    }
    return false;
}

std::vector<TRepairMark> Within(const std::vector<TRepairMark>& marks, uint64_t from, uint64_t to) {
    std::vector<TRepairMark> in;
    for (const TRepairMark& m : marks)
        if (m.Start < to && m.Start + m.Bytes > from) in.push_back(m);
    return in;
}

}  // namespace

TEST(RepairMarkFinder, PostsTheStretchesTheExportRepairsInTheRange) {
    const TClickedSide& side = Side();
    ASSERT_GE(side.exported.size(), 25u);
    TMessageQueue queue;
    TRepairMarkFinder finder(queue);
    const uint64_t from = 2 * kSecond + 1000, to = 9 * kSecond;
    const uint64_t search = finder.Find(SearchOf(side.data, from, to));
    std::vector<TMessage> partial;
    ASSERT_TRUE(UntilComplete(queue, search, &partial));
    // A long range tells of what it has found before it is complete.
    EXPECT_FALSE(partial.empty());
    const auto marks = finder.Take({WM_REPAIRMARKS, search, 1});
    ASSERT_TRUE(marks.has_value());
    EXPECT_EQ(*marks, Within(side.exported, from, to));
}

TEST(RepairMarkFinder, ANewerSearchOrACancelMakesTheOlderOnesStale) {
    const TClickedSide& side = Side();
    TMessageQueue queue;
    TRepairMarkFinder finder(queue);
    const uint64_t first = finder.Find(SearchOf(side.data, 0, side.data.size()));
    const uint64_t second = finder.Find(SearchOf(side.data, 0, kSecond));
    std::vector<TMessage> before;
    ASSERT_TRUE(UntilComplete(queue, second, &before));
    for (const TMessage& m : before) EXPECT_FALSE(finder.Take(m).has_value()) << "search " << m.WParam;
    EXPECT_FALSE(finder.Take({WM_REPAIRMARKS, first, 1}).has_value());
    EXPECT_EQ(finder.Take({WM_REPAIRMARKS, second, 1}), Within(side.exported, 0, kSecond));

    std::atomic<int> reads{0};
    const uint64_t cancelled = finder.Find(SearchOf(side.data, 0, side.data.size(), &reads));
    finder.Cancel();
    const int atCancel = reads.load();
    TMessage m;
    while (queue.Get(m, 300)) EXPECT_FALSE(finder.Take(m).has_value());
    EXPECT_EQ(reads.load(), atCancel) << "the worker read on after Cancel returned";
    EXPECT_FALSE(finder.Take({WM_REPAIRMARKS, cancelled, 1}).has_value());
}
