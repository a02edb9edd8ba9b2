#pragma once
// Posted messages between threads: a fixed ring that any thread may post into without
// allocating or locking, read by one thread, with an eventfd that wakes the reader. This is
// what stands in for PostMessage / PostThreadMessage: the driver threads post device
// notifications, the window thread drains its queue from the event loop, a worker thread
// waits on its own.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sw {

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    uintptr_t LParam = 0;
};

// Where a device or a thread posts its notifications. PostMessage may be called from any
// thread, a real-time audio callback included: it must not allocate, lock or block.
class TMessageTarget {
public:
    virtual ~TMessageTarget() = default;
    // False when the message could not be queued (the queue is full or gone).
    virtual bool PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) noexcept = 0;
};

// Bounded multi-producer queue of plain values (after D. Vyukov's cell-sequence design):
// each cell carries a sequence number, so producers and the consumer claim cells with one
// compare-and-swap and no lock. Capacity must be a power of two.
template <typename T, size_t Capacity>
class TBoundedQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0);

public:
    TBoundedQueue() {
        for (size_t i = 0; i < Capacity; ++i) fCells[i].Sequence.store(i, std::memory_order_relaxed);
    }
    TBoundedQueue(const TBoundedQueue&) = delete;
    TBoundedQueue& operator=(const TBoundedQueue&) = delete;

    bool Push(const T& value) noexcept {
        size_t pos = fTail.load(std::memory_order_relaxed);
        for (;;) {
            TCell& cell = fCells[pos & (Capacity - 1)];
            const size_t seq = cell.Sequence.load(std::memory_order_acquire);
            const auto diff = intptr_t(seq) - intptr_t(pos);
            if (diff == 0) {
                if (fTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.Value = value;
                    cell.Sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;  // full
            } else {
                pos = fTail.load(std::memory_order_relaxed);
            }
        }
    }

    bool Pop(T& value) noexcept {
        size_t pos = fHead.load(std::memory_order_relaxed);
        for (;;) {
            TCell& cell = fCells[pos & (Capacity - 1)];
            const size_t seq = cell.Sequence.load(std::memory_order_acquire);
            const auto diff = intptr_t(seq) - intptr_t(pos + 1);
            if (diff == 0) {
                if (fHead.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    value = cell.Value;
                    cell.Sequence.store(pos + Capacity, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;  // empty
            } else {
                pos = fHead.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct TCell {
        std::atomic<size_t> Sequence{0};
        T Value{};
    };
    std::array<TCell, Capacity> fCells;
    alignas(64) std::atomic<size_t> fTail{0};
    alignas(64) std::atomic<size_t> fHead{0};
};

// One thread's message queue. Post from anywhere; Get/TryGet on the owning thread only.
// Move-only in spirit (not movable: posters hold its address); the eventfd is closed with it.
class TMessageQueue : public TMessageTarget {
public:
    // Room for every header of the pool plus the open and close notices, many times over.
    static constexpr size_t Capacity = 1024;

    TMessageQueue();  // throws EUserError when the eventfd cannot be made
    ~TMessageQueue() override;
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    bool PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) noexcept override;

    // The next message without waiting; false when there is none.
    bool TryGet(TMessage& message) noexcept;
    // Waits up to timeoutMs (negative: for ever) for the next message; false on timeout.
    bool Get(TMessage& message, int timeoutMs);
    // Readable whenever messages may be waiting (for an event loop's notifier).
    int Fd() const { return fEventFd; }
    // Clears the wake-up counter; call before draining so no wake-up is lost.
    void ClearWakeup() noexcept;

private:
    TBoundedQueue<TMessage, Capacity> fRing;
    int fEventFd = -1;
};

}  // namespace sw
