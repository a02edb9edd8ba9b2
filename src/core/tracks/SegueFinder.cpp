#include "tracks/SegueFinder.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <unsupported/Eigen/FFT>

namespace sw {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBands = 24;
constexpr double kLowestHz = 60, kHighestHz = 16000;

}  // namespace

TSegueFinder::TSegueFinder(const TSectorAudio& audio) : fAudio(audio) {
    const double rate = std::max<uint32_t>(audio.SampleRate(), 8000);
    fFrame = 256;
    while (fFrame * 2 <= rate * 0.032) fFrame *= 2;
    fWindow.resize(fFrame);
    for (uint32_t i = 0; i < fFrame; ++i) fWindow[i] = float(0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / fFrame));
    const double top = std::min(kHighestHz, rate * 0.45);
    for (int b = 0; b <= kBands; ++b) {
        const double hz = kLowestHz * std::pow(top / kLowestHz, double(b) / kBands);
        fBandEdges.push_back(std::clamp<uint32_t>(uint32_t(std::lround(hz * fFrame / rate)), 1, fFrame / 2));
    }
    // Every band at least one bin wide.
    for (int b = 1; b <= kBands; ++b) fBandEdges[size_t(b)] = std::max(fBandEdges[size_t(b)], fBandEdges[size_t(b - 1)] + 1);
}

bool TSegueFinder::Strongest(uint32_t first, uint32_t end, TSpectralChange& change) {
    const uint32_t sectors = fAudio.Sectors();
    end = std::min(end, sectors);
    if (first >= end) return false;
    const uint32_t from = first - std::min(first, kContextSectors);
    const uint32_t to = std::min(sectors, end + kContextSectors);
    if (!fAudio.ReadMono(from, to - from, fMono)) return false;
    fSectorsRead += to - from;
    const size_t frames = fMono.size() / fFrame;
    if (frames < 4) return false;

    // Each frame's band levels in dB.
    fFeatures.assign(frames * kBands, 0);
    Eigen::FFT<float> fft;
    std::vector<float> windowed(fFrame);
    std::vector<std::complex<float>> x;
    for (size_t t = 0; t < frames; ++t) {
        const float* s = fMono.data() + t * fFrame;
        for (uint32_t i = 0; i < fFrame; ++i) windowed[i] = s[i] * fWindow[i];
        fft.fwd(x, windowed);
        for (int b = 0; b < kBands; ++b) {
            double energy = 0;
            for (uint32_t k = fBandEdges[size_t(b)]; k < fBandEdges[size_t(b) + 1]; ++k) energy += std::norm(x[k]);
            energy /= double(fBandEdges[size_t(b) + 1] - fBandEdges[size_t(b)]);
            fFeatures[t * kBands + size_t(b)] = float(10 * std::log10(energy + 1e-9));
        }
    }
    // Prefix sums a band, for the mean of any run of frames.
    std::vector<double> sums((frames + 1) * kBands, 0);
    for (size_t t = 0; t < frames; ++t)
        for (int b = 0; b < kBands; ++b)
            sums[(t + 1) * kBands + size_t(b)] = sums[t * kBands + size_t(b)] + fFeatures[t * kBands + size_t(b)];
    const uint32_t fps = fAudio.FramesPerSector();
    const auto frameOfSector = [&](uint32_t s) { return size_t(uint64_t(s - from) * fps / fFrame); };
    const size_t context = std::max<size_t>(2, size_t(uint64_t(kContextSectors) * fps / fFrame));
    const size_t lo = std::max<size_t>(frameOfSector(first), 1), hi = std::min(frameOfSector(end - 1) + 1, frames - 1);
    double best = -1;
    size_t bestAt = lo;
    for (size_t t = lo; t <= hi; ++t) {
        const size_t a = t - std::min(t, context), c = std::min(frames, t + context);
        double distance = 0;
        for (int b = 0; b < kBands; ++b) {
            const double before = (sums[t * kBands + size_t(b)] - sums[a * kBands + size_t(b)]) / double(t - a);
            const double after = (sums[c * kBands + size_t(b)] - sums[t * kBands + size_t(b)]) / double(c - t);
            // Rises only: the next piece coming in. A fall alone is the end of a phrase, or the
            // one before fading under the noise some way ahead of the change (measured: on the
            // tuning half, counting falls too places 13 of 19 vinyl and 13 of 20 harsh segues
            // within a second against 16 and 16).
            distance += std::max(after - before, 0.0);
        }
        distance /= kBands;
        if (distance > best) best = distance, bestAt = t;
    }
    if (best < 0) return false;
    change.Sector = std::clamp<uint32_t>(from + uint32_t(uint64_t(bestAt) * fFrame / fps), first, end - 1);
    change.Novelty = best;
    return true;
}

}  // namespace sw
