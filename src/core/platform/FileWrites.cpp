/*
 * Passes writes to the system unless a fault is armed, which FaultOf picks by counting calls
 * across all three wrappers. An injected failure sets errno and returns -1 without reaching the
 * system, while a short write reaches it with a smaller count. The counters are shared by all
 * threads and descriptors.
 */
#include "platform/FileWrites.h"
#include "platform/FileWritesTesting.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace sw {

namespace {

using file_writes_testing::TFault;

// Set only by tests (FileWritesTesting.h); a program never arms them.
std::atomic<int> gCalls{0};
std::atomic<int> gFailAt{0};  // 0: nothing armed
std::atomic<TFault> gFault{TFault::None};

// The fault this call meets, if any, and how many bytes a short write may still write.
TFault FaultOf(size_t& count) {
    const int failAt = gFailAt.load(std::memory_order_relaxed);
    // Calls are counted only while a fault is armed.
    if (failAt == 0) return TFault::None;
    const int call = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
    const TFault fault = gFault.load(std::memory_order_relaxed);
    if (call < failAt) return TFault::None;
    if (fault == TFault::EioFromThen) return TFault::Eio;
    // With failAt 3, call 3 is halved, call 4 gets ENOSPC and call 5 goes through.
    if (call == failAt + 1 && fault == TFault::ShortThenFull) return TFault::Enospc;
    if (call > failAt) return TFault::None;
    if (fault == TFault::ShortThenFull) {
        // One byte would halve to 0, so this call already fails as full.
        if (count < 2) return TFault::Enospc;
        count /= 2;
    }
    return fault;
}

}  // namespace

void file_writes_testing::FailWrite(int n, TFault fault) {
    gCalls = 0;
    gFault = fault;
    gFailAt = fault == TFault::None ? 0 : n;
}

int file_writes_testing::WritesSinceArmed() { return gCalls.load(); }

ssize_t WriteToFile(int fd, const void* buffer, size_t count) {
    switch (FaultOf(count)) {
        case TFault::Eio: errno = EIO; return -1;
        case TFault::Enospc: errno = ENOSPC; return -1;
        default: return ::write(fd, buffer, count);  // a short write arrives with count halved
    }
}

ssize_t WriteToFileAt(int fd, const void* buffer, size_t count, int64_t offset) {
    switch (FaultOf(count)) {
        case TFault::Eio: errno = EIO; return -1;
        case TFault::Enospc: errno = ENOSPC; return -1;
        default: return ::pwrite(fd, buffer, count, off_t(offset));
    }
}

ssize_t SpliceToFileAt(int pipeFd, int fd, size_t count, int64_t* offset) {
    switch (FaultOf(count)) {
        case TFault::Eio: errno = EIO; return -1;
        case TFault::Enospc: errno = ENOSPC; return -1;
        default: {
            // splice reads and advances this copy and leaves fd's own position alone; on an error
            // *offset keeps its value.
            loff_t at = *offset;
            const ssize_t n = ::splice(pipeFd, nullptr, fd, &at, count, SPLICE_F_MOVE);
            *offset = at;
            return n;
        }
    }
}

}  // namespace sw
