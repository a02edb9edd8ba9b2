#pragma once
// What the tests of the repair heard before writing share: music with clicks as CD audio
// bytes, and what the export writes of it with the clicks repaired, track by track.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output/RepairPreview.h"
#include "support/ClickedMusic.h"

namespace swtest {

// Planar stereo samples as 16-bit little-endian frames, rounded, held in range.
inline std::vector<uint8_t> CdBytes(const TPlanar& x) {
    const size_t frames = x[0].size();
    std::vector<uint8_t> out(frames * 4);
    for (size_t n = 0; n < frames; ++n)
        for (unsigned c = 0; c < 2; ++c) {
            const auto v = int16_t(std::clamp(std::nearbyint(double(x[c][n]) * 32768.0), -32768.0, 32767.0));
            std::memcpy(out.data() + (n * 2 + c) * 2, &v, 2);
        }
    return out;
}

// Music of `seconds` at 44100 Hz with the clicks laid on it, as CD audio bytes.
inline std::vector<uint8_t> ClickedCdMusic(uint32_t seconds, const std::vector<TLaidClick>& clicks, uint32_t seed = 3) {
    TPlanar x = Music(2, 44100, 44100 * seconds, seed);
    for (const TLaidClick& c : clicks) LayClick(x, c);
    return CdBytes(x);
}

// What the export writes of CD audio data split at starts (the first 0): each track through a
// repair stream of its own; with marks, the stretches repaired, in data bytes.
inline std::vector<uint8_t> ExportedRepair(const std::vector<uint8_t>& data, const std::vector<uint64_t>& starts,
                                           sw::TClickStrength strength,
                                           std::vector<sw::TRepairMark>* marks = nullptr) {
    std::vector<uint8_t> out;
    sw::TRepairSettings settings;
    settings.Declick = true;
    settings.Strength = strength;
    for (size_t k = 0; k < starts.size(); ++k) {
        const uint64_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : data.size();
        sw::TRepairStream stream(sw::TSampleLayout{}, settings);
        stream.OnRepair([&](uint64_t start, uint32_t frames) {
            if (marks) marks->push_back({from + start * 4, uint64_t(frames) * 4});
        });
        const auto got = stream.Put(data.data() + from, size_t(to - from));
        out.insert(out.end(), got.begin(), got.end());
        const auto rest = stream.Finish();
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return out;
}

}  // namespace swtest
