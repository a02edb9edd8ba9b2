#pragma once
// Rumble and DC offset taken out of a record's sound: the offset the first stretch shows is
// taken off at once (so the filter does not start with a thump), then a steep high-pass
// (8th-order Butterworth at 15 Hz, 48 dB an octave) takes the turntable's rumble and the
// warp's wobble, leaving 20 Hz and up as they were. Qt-free; any thread, one object per stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sw {

class TRumbleFilter {
public:
    TRumbleFilter(unsigned channels, uint32_t rate);
    // frames interleaved frames, filtered in place; the first call also measures the offset.
    void Process(float* interleaved, size_t frames);

    static constexpr double kCornerHz = 15.0;

private:
    struct TSection {
        double b0, b1, b2, a1, a2;
    };
    static constexpr unsigned kSections = 4;
    std::array<TSection, kSections> fSections{};
    unsigned fChannels;
    bool fOffsetKnown = false;
    std::vector<double> fOffset;
    std::vector<std::array<double, 2 * kSections>> fState;  // per channel: two per section
};

}  // namespace sw
