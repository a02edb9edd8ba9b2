#pragma once
// A track's sample bytes repaired on their way to its file: clicks found and interpolated
// (restore/ClickRepairer), and, when asked, rumble and DC offset filtered out. Without the
// rumble filter every byte outside a repaired stretch leaves as it came. Memory is a few
// blocks of the repairer's, whatever the track's length. Qt-free; any thread, one object per
// track.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "output/SampleConvert.h"
#include "restore/ClickRepairer.h"
#include "restore/RumbleFilter.h"

namespace sw {

// What the export repairs of the sound; nothing by default.
struct TRepairSettings {
    bool Declick = false;
    TClickStrength Strength = TClickStrength::Normal;
    bool Rumble = false;  // DC offset and the subsonic filter
    bool Any() const { return Declick || Rumble; }
};

// What the export reports of a track written with its clicks repaired.
struct TTrackRepairs {
    std::string Name;
    uint32_t Clicks = 0;
};

// The export's summary of them: "Clicks repaired: 15 in 2 tracks (side01 12, side02 3)".
std::string RepairSummary(const std::vector<TTrackRepairs>& tracks);

class TRepairStream {
public:
    // The clicks counted are those that begin in frames [countFrom, countTo) of the stream:
    // the track's own, not the context a resampler reads around it.
    TRepairStream(const TSampleLayout& layout, const TRepairSettings& settings, uint64_t countFrom = 0,
                  uint64_t countTo = UINT64_MAX);
    ~TRepairStream();
    TRepairStream(const TRepairStream&) = delete;
    TRepairStream& operator=(const TRepairStream&) = delete;

    // The stream's bytes in order, cut anywhere; gives back the bytes now final, in order
    // (valid until the next call). Those of the last blocks wait for what follows them.
    std::span<const uint8_t> Put(const uint8_t* bytes, size_t count);
    // The stream has ended: the rest of it.
    std::span<const uint8_t> Finish();

    // Clicks repaired so far among those counted.
    uint32_t Repaired() const { return fRepaired; }
    // Told each stretch repaired: its first frame in the stream and its frames.
    void OnRepair(std::function<void(uint64_t start, uint32_t frames)> observer) { fObserver = std::move(observer); }

private:
    void MakeRoom();
    void Take(const uint8_t* bytes, uint32_t frames);
    void RunBlock(uint32_t end);
    void Emit(uint32_t from, uint32_t to);
    void Slide();
    void Encode(const float* samples, size_t count, uint8_t* out, TTpdfDither* dither);

    TSampleLayout fLayout;
    uint32_t fFrameBytes;
    unsigned fChannels;
    uint64_t fCountFrom, fCountTo;
    std::unique_ptr<TClickRepairer> fRepairer;
    std::unique_ptr<TRumbleFilter> fRumble;
    std::unique_ptr<TTpdfDither> fDither;
    uint32_t fBlock, fHistory, fLookahead, fCapacity;  // frames

    std::vector<uint8_t> fRaw;               // the window's bytes, repairs written in
    std::vector<std::vector<float>> fX;      // the window decoded, per channel
    std::vector<float*> fPointers;
    std::vector<float> fFrameFloats;         // one frame decoded
    std::vector<float> fDecoded;             // frames taken, interleaved
    std::vector<float> fFiltered;            // an emitted block through the rumble filter
    std::vector<int32_t> fQuantized;         // samples on their way into bytes
    uint32_t fFrames = 0;                    // frames in the window
    uint32_t fBlockBegin = 0;                // the next block; the frames before it are emitted
    uint64_t fWindowStart = 0;               // the window's first frame in the stream
    std::vector<uint8_t> fCarry;             // a frame cut by the end of a Put
    std::vector<uint8_t> fOut;
    uint32_t fRepaired = 0;
    std::function<void(uint64_t, uint32_t)> fObserver;
};

}  // namespace sw
