/*
 * Estimates a gap's samples by going back and forth between a windowed frame and its spectrum. The
 * constructor fixes the frame length, the rounds and the window; Fill chooses the frame, runs the
 * rounds and divides the window out again. The work buffers are members reused by each call, so
 * one object must not run two fills at once.
 */
#include "SpectralFill.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <unsupported/Eigen/FFT>

namespace sw {

struct TSpectralFill::TFft {
    Eigen::FFT<double> Fft;
};

TSpectralFill::TSpectralFill(uint32_t frameLength, unsigned rounds)
    : fLength(std::max(16u, frameLength)), fRounds(std::max(1u, rounds)), fFft(std::make_unique<TFft>()) {
    fFft->Fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    fWindow.resize(fLength);
    const double step = 2.0 * M_PI / double(fLength);
    for (uint32_t i = 0; i < fLength; ++i) fWindow[i] = 0.5 - 0.5 * std::cos(step * i);
}

// Defined here because unique_ptr needs the complete TFft to delete it.
TSpectralFill::~TSpectralFill() = default;

bool TSpectralFill::Fill(const float* x, uint32_t frames, uint32_t start, uint32_t end,
                         std::span<const TClickStretch> unknown, std::vector<float>& fill) {
    const uint32_t n = fLength, m = end - start;
    // The gap may take at most a quarter of the frame: 256 samples of 1024.
    if (frames < n || m == 0 || m * 4 > n || fill.size() != m) return false;
    // The frame centred on the gap as far as x allows; the window is near 1 over the gap.
    const uint32_t centre = start + m / 2;
    // Near either end of x the frame stops at the edge and the gap sits off centre.
    const uint32_t lo = std::min(frames - n, centre > n / 2 ? centre - n / 2 : 0);
    if (start < lo || end > lo + n) return false;
    fFrame.resize(n);
    fKnown.resize(n);
    fFree.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) fKnown[i] = fWindow[i] * double(x[lo + i]);
    for (uint32_t i = start; i < end; ++i) fFree[i - lo] = 1;
    // These are estimated along with the gap, so bad samples do not steer it, but are not handed
    // back.
    for (const TClickStretch& s : unknown)
        for (uint32_t i = std::max(s.Start, lo); i < std::min(s.Start + s.Frames, lo + n); ++i) fFree[i - lo] = 1;
    std::copy(fKnown.begin(), fKnown.end(), fFrame.begin());
    for (uint32_t i = start; i < end; ++i) fFrame[i - lo] = fWindow[i - lo] * double(fill[i - start]);
    // Each round keeps more of the spectrum, up to a sixteenth of it (a quarter and a
    // sixty-fourth measured worse): the strongest partials settle first.
    const size_t most = std::max<size_t>(1, (n / 2 + 1) / 16);
    for (unsigned round = 1; round <= fRounds; ++round) {
        fFft->Fft.fwd(fSpectrum, fFrame);
        // With n = 1024 and 8 rounds, most is 32 and keep goes 4, 8, .. 32.
        const size_t keep = std::max<size_t>(1, most * round / fRounds);
        fMagnitudes.resize(fSpectrum.size());
        for (size_t k = 0; k < fSpectrum.size(); ++k) fMagnitudes[k] = std::norm(fSpectrum[k]);
        // Puts the keep-th largest at keep - 1 without a full sort. It reorders fMagnitudes, so
        // the loop below takes the norms afresh; ties with least survive.
        std::nth_element(fMagnitudes.begin(), fMagnitudes.begin() + std::ptrdiff_t(keep - 1), fMagnitudes.end(),
                         std::greater<>());
        const double least = fMagnitudes[keep - 1];
        for (std::complex<double>& c : fSpectrum)
            if (std::norm(c) < least) c = 0;
        fFft->Fft.inv(fFrame, fSpectrum, n);
        for (uint32_t i = 0; i < n; ++i)
            if (!fFree[i]) fFrame[i] = fKnown[i];
    }
    for (uint32_t i = start; i < end; ++i) fill[i - start] = float(fFrame[i - lo] / fWindow[i - lo]);
    return true;
}

}  // namespace sw
