#include "output/RepairStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sw {

namespace {

// Blocks of the rumble filter alone, which needs no look ahead.
constexpr uint32_t kFilterBlockFrames = 4096;

// One step of the layout's samples, full scale +-1: below it an error is no click.
float StepOf(const TSampleLayout& layout) {
    return layout.Float ? std::ldexp(1.0f, -20) : std::ldexp(1.0f, 1 - int(layout.Bits));
}

}  // namespace

std::string RepairSummary(const std::vector<TTrackRepairs>& tracks) {
    uint64_t total = 0;
    std::string each;
    for (const TTrackRepairs& t : tracks) {
        total += t.Clicks;
        each += (each.empty() ? "" : ", ") + t.Name + " " + std::to_string(t.Clicks);
    }
    return "Clicks repaired: " + std::to_string(total) + " in " + std::to_string(tracks.size()) +
           (tracks.size() == 1 ? " track (" : " tracks (") + each + ")";
}

TRepairStream::TRepairStream(const TSampleLayout& layout, const TRepairSettings& settings, uint64_t countFrom,
                             uint64_t countTo)
    : fLayout(layout), fFrameBytes(layout.FrameBytes()), fChannels(layout.Channels), fCountFrom(countFrom),
      fCountTo(countTo) {
    if (settings.Declick) {
        fRepairer = std::make_unique<TClickRepairer>(fChannels, layout.Rate, settings.Strength, StepOf(layout));
        fBlock = fRepairer->BlockFrames();
        fHistory = fRepairer->HistoryFrames();
        fLookahead = fRepairer->LookaheadFrames();
    } else {
        fBlock = kFilterBlockFrames;
        fHistory = fLookahead = 0;
    }
    if (settings.Rumble) {
        fRumble = std::make_unique<TRumbleFilter>(fChannels, layout.Rate);
        if (!layout.Float) fDither = std::make_unique<TTpdfDither>();
    }
    fCapacity = fHistory + fBlock + fLookahead;
    fRaw.resize(size_t(fCapacity) * fFrameBytes);
    fX.assign(fChannels, std::vector<float>(fCapacity));
    for (auto& x : fX) fPointers.push_back(x.data());
    fFrameFloats.resize(fChannels);
}

TRepairStream::~TRepairStream() = default;

std::span<const uint8_t> TRepairStream::Put(const uint8_t* bytes, size_t count) {
    fOut.clear();
    if (!fCarry.empty()) {
        const size_t take = std::min(count, fFrameBytes - fCarry.size());
        fCarry.insert(fCarry.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (fCarry.size() < fFrameBytes) return fOut;
        MakeRoom();
        Take(fCarry.data(), 1);
        fCarry.clear();
    }
    while (count >= fFrameBytes) {
        MakeRoom();
        const uint32_t frames = uint32_t(std::min<size_t>(count / fFrameBytes, fCapacity - fFrames));
        Take(bytes, frames);
        bytes += size_t(frames) * fFrameBytes;
        count -= size_t(frames) * fFrameBytes;
    }
    MakeRoom();  // what can go now goes
    fCarry.assign(bytes, bytes + count);
    return fOut;
}

std::span<const uint8_t> TRepairStream::Finish() {
    fOut.clear();
    while (fBlockBegin < fFrames) RunBlock(std::min(fFrames, fBlockBegin + fBlock));
    // A frame cut short by the end of the data stays as it came.
    fOut.insert(fOut.end(), fCarry.begin(), fCarry.end());
    fCarry.clear();
    return fOut;
}

// A full window runs blocks until it has room (the first blocks of a stream keep their frames
// as the history of the next).
void TRepairStream::MakeRoom() {
    while (fFrames == fCapacity) RunBlock(fBlockBegin + fBlock);
}

void TRepairStream::Take(const uint8_t* bytes, uint32_t frames) {
    std::memcpy(fRaw.data() + size_t(fFrames) * fFrameBytes, bytes, size_t(frames) * fFrameBytes);
    if (fRepairer) {
        fDecoded.resize(size_t(frames) * fChannels);
        DecodeToFloat(bytes, frames, fLayout, fDecoded.data());
        for (unsigned c = 0; c < fChannels; ++c) {
            float* x = fX[c].data() + fFrames;
            // A float file's NaN or infinity is silence to the model; its bytes stay as they are.
            for (uint32_t i = 0; i < frames; ++i) {
                const float v = fDecoded[size_t(i) * fChannels + c];
                x[i] = std::isfinite(v) ? v : 0.0f;
            }
        }
    }
    fFrames += frames;
}

// Repairs the clicks that begin in [fBlockBegin, end), emits those frames and slides the window.
void TRepairStream::RunBlock(uint32_t end) {
    if (fRepairer) {
        const auto& stretches = fRepairer->Repair(fPointers.data(), fFrames, fBlockBegin, end);
        for (const TClickStretch& s : stretches) {
            for (uint32_t i = s.Start; i < s.Start + s.Frames; ++i) {
                for (unsigned c = 0; c < fChannels; ++c) fFrameFloats[c] = fX[c][i];
                Encode(fFrameFloats.data(), fChannels, fRaw.data() + size_t(i) * fFrameBytes, nullptr);
            }
            const uint64_t start = fWindowStart + s.Start;
            if (start >= fCountFrom && start < fCountTo) ++fRepaired;
            if (fObserver) fObserver(start, s.Frames);
        }
    }
    Emit(fBlockBegin, end);
    fBlockBegin = end;
    Slide();
}

void TRepairStream::Emit(uint32_t from, uint32_t to) {
    const uint8_t* first = fRaw.data() + size_t(from) * fFrameBytes;
    const size_t bytes = size_t(to - from) * fFrameBytes;
    if (!fRumble) {
        fOut.insert(fOut.end(), first, first + bytes);
        return;
    }
    const size_t count = size_t(to - from) * fChannels;
    fFiltered.resize(count);
    DecodeToFloat(first, to - from, fLayout, fFiltered.data());
    for (float& v : fFiltered)
        if (!std::isfinite(v)) v = 0.0f;  // else the filter would carry it on for ever
    fRumble->Process(fFiltered.data(), to - from);
    const size_t at = fOut.size();
    fOut.resize(at + bytes);
    Encode(fFiltered.data(), count, fOut.data() + at, fDither.get());
}

// Keeps the history the next block needs before it.
void TRepairStream::Slide() {
    if (fBlockBegin <= fHistory) return;
    const uint32_t drop = fBlockBegin - fHistory;
    std::memmove(fRaw.data(), fRaw.data() + size_t(drop) * fFrameBytes, size_t(fFrames - drop) * fFrameBytes);
    for (auto& x : fX) std::memmove(x.data(), x.data() + drop, size_t(fFrames - drop) * sizeof(float));
    fFrames -= drop;
    fBlockBegin -= drop;
    fWindowStart += drop;
}

// Samples at full scale +-1 into the layout's bytes: rounded to the nearest step (after the
// dither, where given), held within the format's range.
void TRepairStream::Encode(const float* samples, size_t count, uint8_t* out, TTpdfDither* dither) {
    if (fLayout.Float) {
        std::memcpy(out, samples, count * sizeof(float));  // little-endian host
        return;
    }
    fQuantized.resize(count);
    QuantizeToInt(samples, count, fLayout.Bits, fQuantized.data(), dither);
    const uint16_t width = fLayout.ContainerBytes;
    const unsigned shift = 8u * width - fLayout.Bits;
    for (size_t i = 0; i < count; ++i) {
        uint32_t word = uint32_t(fQuantized[i]) << shift;
        uint8_t* p = out + i * width;
        if (width == 1) {
            p[0] = uint8_t(word) ^ 0x80u;  // 8-bit WAV is unsigned
            continue;
        }
        for (uint16_t b = 0; b < width; ++b, word >>= 8) p[b] = uint8_t(word);
    }
}

}  // namespace sw
