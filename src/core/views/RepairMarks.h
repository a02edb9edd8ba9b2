#pragma once
// The marks of the zoomed view's repaired clicks, found on a worker thread of their own: the
// stretches the export's repair would replace in the stretch the view shows
// (output/RepairPreview). A new search takes the place of the one under way, which stops at
// its next block; what a search has found so far is posted to the window as WM_REPAIRMARKS,
// and a message of a search that is no longer the latest is stale: Take gives nothing for
// it. Qt-free; the commands and Take on one thread (the window's).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "output/RepairPreview.h"
#include "platform/MessageQueue.h"

namespace sw {

// Worker to window: marks found; wParam the search (as Find returned it), lParam 1 once it is
// complete, else 0.
constexpr uint32_t WM_REPAIRMARKS = 0x474;

inline constexpr const char* kRepairMarksThreadName = "sw-repairmarks";

struct TRepairMarkSearch {
    TSampleLayout Layout;
    TClickStrength Strength = TClickStrength::Normal;
    uint64_t DataSize = 0;
    TDataReader Read;  // must work until the search has ended or Cancel has returned
    std::vector<uint64_t> TrackStarts;
    uint64_t From = 0, To = 0;  // data bytes
};

class TRepairMarkFinder {
public:
    // Starts the worker (std::system_error when it cannot); its messages go to notices.
    explicit TRepairMarkFinder(TMessageTarget& notices);
    // Cancels and ends the worker.
    ~TRepairMarkFinder();
    TRepairMarkFinder(const TRepairMarkFinder&) = delete;
    TRepairMarkFinder& operator=(const TRepairMarkFinder&) = delete;

    // Starts search in place of any under way; the number its messages carry.
    uint64_t Find(TRepairMarkSearch search);
    // Drops the search under way or waiting and returns once the worker reads no more (so its
    // reader may go); its messages are stale from now on.
    void Cancel();
    // The marks the message tells of, all found so far by the latest search; none when the
    // message is stale.
    std::optional<std::vector<TRepairMark>> Take(const TMessage& message);

private:
    void Worker();

    TMessageTarget& fNotices;
    std::mutex fLock;
    std::condition_variable fChanged;
    uint64_t fLatest = 0;                     // the newest search's number
    std::optional<TRepairMarkSearch> fWaiting;
    bool fBusy = false;                       // a search is being read
    bool fEnding = false;
    uint64_t fFoundFor = 0;                   // the search fFound belongs to
    std::vector<TRepairMark> fFound;
    std::thread fThread;
};

}  // namespace sw
