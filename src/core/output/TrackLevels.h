#pragma once
// The levels report of each checked track, read from the document as it is: the integrated
// loudness (EBU R128), the true peak, the clipped runs (3 or more full-scale samples in a row
// in one channel) and each channel's DC offset. Qt-free; the caller's thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/TrackWriter.h"
#include "platform/Mmio.h"
#include "platform/WinTypes.h"

namespace sw {

constexpr uint32_t kClipRunSamples = 3;

struct TTrackLevels {
    std::string Name;
    std::optional<double> Loudness;  // LUFS; none for silence
    double TruePeak = 0;             // 1.0 full scale
    uint32_t ClippedRuns = 0;
    std::vector<double> DcOffset;    // per channel, the mean sample, 1.0 full scale
};

// Counts runs of at least kClipRunSamples full-scale samples (either sign) per channel; a run
// that goes on across calls is counted once.
class TClipCounter {
public:
    explicit TClipCounter(unsigned channels) : fRun(channels, 0) {}
    // Interleaved frames: whether each sample is at full scale is given by atFullScale(i).
    template <typename TAtFullScale>
    void Add(size_t frames, TAtFullScale atFullScale) {
        const size_t channels = fRun.size();
        for (size_t i = 0; i < frames * channels; ++i) {
            uint32_t& run = fRun[i % channels];
            if (!atFullScale(i)) {
                run = 0;
            } else if (++run == kClipRunSamples) {
                ++fRuns;
            }
        }
    }
    uint32_t Runs() const { return fRuns; }

private:
    std::vector<uint32_t> fRun;
    uint32_t fRuns = 0;
};

// The checked items of the document in format at dataOffset of source, with progress as the
// export shows it. Throws EUserError for a read that fails ("Unable to read source file"),
// a format the conversions do not take, or Abort ("Canceled by user").
std::vector<TTrackLevels> MeasureTrackLevels(const std::vector<TTrackToWrite>& items, const TMmioFile& source,
                                             uint32_t dataOffset, const WAVEFORMATEX& format, TProgress& progress);

// A DC offset (1.0 full scale) in percent to two places, "-0.00" never: the sign of a
// rounding is no offset.
double DcPercent(double offset);

// One line a track: "01 Name: -14.2 LUFS, true peak -0.3 dBTP, 2 clipped runs, DC +0.01% / -0.00%";
// "silent" for a track without loudness.
std::string TrackLevelsText(const TTrackLevels& levels, size_t k);

}  // namespace sw
