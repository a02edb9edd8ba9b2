/*
 * Looks for repair marks on a worker thread that waits for a search, runs it and waits again.
 * Find, Cancel and the destructor raise fLatest under fLock; the worker compares it with the
 * number it took along and so learns that its search is out of date. Results are stored in fFound
 * first and then announced by a message, which Take checks against the same number.
 */
#include "views/RepairMarks.h"

#include <pthread.h>

namespace sw {

namespace {

// Reads between two postings of what a search has found: about six seconds of CD audio.
constexpr int kReadsAPosting = 24;

}  // namespace

TRepairMarkFinder::TRepairMarkFinder(TMessageTarget& notices) : fNotices(notices) {
    fThread = std::thread([this] { Worker(); });
}

TRepairMarkFinder::~TRepairMarkFinder() {
    {
        const std::lock_guard lock(fLock);
        fEnding = true;
        // Makes a search under way stale, so that join need not wait for it to run to its end.
        ++fLatest;
    }
    fChanged.notify_all();
    fThread.join();
}

uint64_t TRepairMarkFinder::Find(TRepairMarkSearch search) {
    uint64_t number;
    {
        const std::lock_guard lock(fLock);
        number = ++fLatest;
        fWaiting = std::move(search);
    }
    fChanged.notify_all();
    return number;
}

void TRepairMarkFinder::Cancel() {
    std::unique_lock lock(fLock);
    ++fLatest;
    fWaiting.reset();
    fChanged.wait(lock, [this] { return !fBusy; });
}

std::optional<std::vector<TRepairMark>> TRepairMarkFinder::Take(const TMessage& message) {
    const std::lock_guard lock(fLock);
    if (message.WParam != fLatest || fFoundFor != fLatest) return std::nullopt;
    // A copy, so a later message of the same search still finds the marks; an early message gets
    // all that is stored by now.
    return fFound;
}

void TRepairMarkFinder::Worker() {
    pthread_setname_np(pthread_self(), kRepairMarksThreadName);
    for (;;) {
        TRepairMarkSearch search;
        uint64_t number;
        {
            std::unique_lock lock(fLock);
            fChanged.wait(lock, [this] { return fEnding || fWaiting.has_value(); });
            if (fEnding) return;
            search = std::move(*fWaiting);
            fWaiting.reset();
            number = fLatest;
            // Set under the same lock that empties fWaiting. Otherwise Cancel could find nothing
            // busy in between and return while the search was about to read.
            fBusy = true;
            fFoundFor = number;
            fFound.clear();
        }
        std::vector<TRepairMark> found;
        auto post = [&](bool complete) {
            {
                const std::lock_guard lock(fLock);
                if (fLatest != number) return;
                fFound = found;
            }
            fNotices.PostMessage(WM_REPAIRMARKS, number, complete ? 1 : 0);
        };
        TRepairPreview preview(search.Layout, search.Strength, search.DataSize, std::move(search.Read));
        preview.SetTrackStarts(std::move(search.TrackStarts));
        int reads = 0;
        bool stale = false;
        FindRepairMarks(
            preview, search.From, search.To, [&](const TRepairMark& m) { found.push_back(m); },
            [&] {
                {
                    const std::lock_guard lock(fLock);
                    stale = fLatest != number;
                }
                if (!stale && ++reads % kReadsAPosting == 0) post(false);
                return stale;
            });
        if (!stale) post(true);
        {
            const std::lock_guard lock(fLock);
            fBusy = false;
        }
        fChanged.notify_all();
    }
}

}  // namespace sw
