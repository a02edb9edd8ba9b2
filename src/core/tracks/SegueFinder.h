#pragma once
// Where tracks run into each other without a gap: the place of the strongest change of
// spectrum, found in a short spectrum of the samples themselves, read again around the few
// places the tables point to (a second or two of context each side). The per-sector levels
// only tell a change of loudness and of high band over seconds; a segue is a change of the
// whole spectral balance inside half a second or so. Qt-free; one finder per thread.
#include <cstdint>
#include <vector>

#include "audio/SectorReRead.h"

namespace sw {

struct TSpectralChange {
    uint32_t Sector = 0;  // where the sound after the change begins
    double Novelty = 0;   // dB: the spectra before and after apart, band by band, on average
};

class TSegueFinder {
public:
    explicit TSegueFinder(const TSectorAudio& audio);

    // The strongest change with its place in sectors [first, end), the spectra compared over
    // kContextSectors each side. False when the samples could not be read (or there are none).
    bool Strongest(uint32_t first, uint32_t end, TSpectralChange& change);
    // Sectors read again so far, all calls together.
    uint64_t SectorsRead() const { return fSectorsRead; }

    static constexpr uint32_t kContextSectors = 75 * 3 / 2;

private:
    const TSectorAudio& fAudio;
    uint32_t fFrame;  // samples of a spectrum frame: a power of two, about 23 ms
    std::vector<float> fWindow;
    std::vector<uint32_t> fBandEdges;  // fFrame / 2 + 1 bins cut into bands, log spaced
    std::vector<float> fMono, fFeatures;
    uint64_t fSectorsRead = 0;
};

}  // namespace sw
