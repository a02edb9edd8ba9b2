#pragma once
// The pool of wave buffers shared by playback and recording: made once, freed once.
#include <array>

#include "WaveUtil.h"
#include "platform/Errors.h"

namespace sw {

class TWaveBufferPool {
public:
    // All buffers, in index order; the program cannot work without them, so a failed
    // allocation frees what was made and throws.
    TWaveBufferPool() {
        for (WAVEHDR*& header : fBuffers) {
            header = AllocWaveBuffer(WaveBufferBytes);
            if (!header) {
                Free();
                throw EUserError("Not enough memory for the audio buffers");
            }
            header->dwFlags = 0;
            header->dwLoops = 0;
        }
    }
    ~TWaveBufferPool() { Free(); }
    TWaveBufferPool(const TWaveBufferPool&) = delete;
    TWaveBufferPool& operator=(const TWaveBufferPool&) = delete;

    WAVEHDR* operator[](int index) const { return fBuffers[size_t(index)]; }
    static constexpr int size() { return WaveBufferCount; }

private:
    void Free() {
        for (WAVEHDR*& header : fBuffers) {
            if (header) FreeWaveBuffer(header);
            header = nullptr;
        }
    }
    std::array<WAVEHDR*, WaveBufferCount> fBuffers{};
};

}  // namespace sw
