/*
 * Subtracts each channel's measured mean and runs the rest through four second-order high-pass
 * sections in series, whose coefficients the constructor works out once from the sample rate.
 * Offsets and section state are kept between calls, so one stream's blocks must go through one
 * object, in order.
 */
#include "restore/RumbleFilter.h"

#include <algorithm>
#include <cmath>

namespace sw {

TRumbleFilter::TRumbleFilter(unsigned channels, uint32_t rate)
    : fChannels(std::max(1u, channels)), fOffset(fChannels, 0.0), fState(fChannels) {
    for (auto& s : fState) s.fill(0.0);
    // Butterworth poles as second-order sections, each by the bilinear transform at the corner.
    const double w0 = 2.0 * M_PI * kCornerHz / double(std::max<uint32_t>(rate, 1));
    const double cosw = std::cos(w0), sinw = std::sin(w0);
    for (unsigned k = 0; k < kSections; ++k) {
        // With four sections the angles are pi/16, 3pi/16, 5pi/16 and 7pi/16, so Q climbs from
        // about 0.51 at k = 0 to about 2.56 at k = 3.
        const double q = 1.0 / (2.0 * std::cos(M_PI * (2.0 * k + 1.0) / (4.0 * kSections)));
        const double alpha = sinw / (2.0 * q);
        const double a0 = 1.0 + alpha;
        fSections[k] = {(1.0 + cosw) / 2.0 / a0, -(1.0 + cosw) / a0, (1.0 + cosw) / 2.0 / a0, -2.0 * cosw / a0,
                        (1.0 - alpha) / a0};
    }
}

void TRumbleFilter::Process(float* x, size_t frames) {
    // An empty first call measures nothing and leaves the measuring to the next; later blocks keep
    // the first offset, since a new mean for each would put a step at every join.
    if (!fOffsetKnown && frames > 0) {
        for (unsigned c = 0; c < fChannels; ++c) {
            double sum = 0;
            for (size_t i = 0; i < frames; ++i) sum += x[i * fChannels + c];
            fOffset[c] = sum / double(frames);
        }
        fOffsetKnown = true;
    }
    for (unsigned c = 0; c < fChannels; ++c) {
        auto& z = fState[c];
        for (size_t i = 0; i < frames; ++i) {
            double v = double(x[i * fChannels + c]) - fOffset[c];
            // Transposed direct form II, in double: at 15 Hz the poles sit close to 1.
            for (unsigned k = 0; k < kSections; ++k) {
                const TSection& s = fSections[k];
                const double y = s.b0 * v + z[2 * k];
                z[2 * k] = s.b1 * v - s.a1 * y + z[2 * k + 1];
                z[2 * k + 1] = s.b2 * v - s.a2 * y;
                v = y;
            }
            x[i * fChannels + c] = float(v);
        }
    }
}

}  // namespace sw
