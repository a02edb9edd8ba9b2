#pragma once
// A gap filled in as the few strongest partials of a short spectrum around it say (sparse-
// spectrum inpainting by iterated hard thresholding): the gap's samples are unknowns, and in
// turn the windowed frame's spectrum keeps only its largest coefficients (more each round) and
// the known samples are put back. Measured against the repairer's AR fill by declick_bench
// --control; it did not fill better there, so it lives here.
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "restore/ClickRepairer.h"

namespace sw {

class TSpectralFill {
public:
    TSpectralFill(uint32_t frameLength, unsigned rounds);
    ~TSpectralFill();
    TSpectralFill(const TSpectralFill&) = delete;
    TSpectralFill& operator=(const TSpectralFill&) = delete;

    // x[0, frames): one channel; [start, end) the gap, its first guess in fill and the filling
    // out; unknown: other stretches of x whose samples are not to be trusted either. False
    // (fill as it was) when x holds no whole frame around the gap or the gap is too long for it.
    bool Fill(const float* x, uint32_t frames, uint32_t start, uint32_t end, std::span<const TClickStretch> unknown,
              std::vector<float>& fill);

private:
    struct TFft;
    uint32_t fLength;
    unsigned fRounds;
    std::unique_ptr<TFft> fFft;
    std::vector<double> fWindow, fFrame, fKnown, fMagnitudes;
    std::vector<uint8_t> fFree;
    std::vector<std::complex<double>> fSpectrum;
};

}  // namespace sw
