#pragma once
// Threads that work for one job: on every way out of the job (the object's end) they are told
// to stop, through the flag the job's code looks at, and joined.
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace sw {

class TJoinedThreads {
public:
    explicit TJoinedThreads(std::atomic<bool>& stop) : fStop(stop) {}
    ~TJoinedThreads() {
        fStop = true;
        for (std::thread& t : fThreads) t.join();
    }
    TJoinedThreads(const TJoinedThreads&) = delete;
    TJoinedThreads& operator=(const TJoinedThreads&) = delete;
    // Throws std::system_error when no thread can be had.
    template <typename F>
    void Start(F&& body) { fThreads.emplace_back(std::forward<F>(body)); }

private:
    std::atomic<bool>& fStop;
    std::vector<std::thread> fThreads;
};

}  // namespace sw
