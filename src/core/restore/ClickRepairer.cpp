#include "restore/ClickRepairer.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Cholesky>
#include <Eigen/Core>

namespace sw {

namespace {

struct TStrengthRow {
    TClickStrength Strength;
    const char* Name;
    double Threshold;  // normalised prediction error that starts a click
};

constexpr TStrengthRow kStrengths[] = {
    {TClickStrength::Gentle, "gentle", 12.0},
    {TClickStrength::Normal, "normal", 8.0},
    {TClickStrength::Strong, "strong", 5.5},
};

// A click's edges are followed down to this part of the threshold that started it.
constexpr double kExtendPart = 3.0 / 8.0;
// Energy either side of a stretch this many times the other's: the music's attack, not a click.
constexpr double kOnsetRatio = 8.0;
// The least error scale, full scale +-1 (-78 dBFS): a record's surface noise lies above it,
// and so a click worth hearing is well above it.
constexpr float kLeastScale = 1.25e-4f;
// Part of the threshold a click must reach under the window's own model as well.
constexpr double kConfirmPart = 0.5;
// Fits of the model with the clicks found taken out, before the last detection.
constexpr unsigned kRefits = 2;

// Frames scaled from their value at 44100 Hz, at least `least`.
uint32_t AtRate(uint32_t frames44k, uint32_t rate, uint32_t least = 1) {
    return std::max(least, uint32_t((uint64_t(frames44k) * rate + 44099) / 44100));
}

}  // namespace

const char* ClickStrengthName(TClickStrength strength) {
    for (const TStrengthRow& row : kStrengths)
        if (row.Strength == strength) return row.Name;
    return "normal";
}

bool ClickStrengthFromName(const std::string& name, TClickStrength& strength) {
    for (const TStrengthRow& row : kStrengths)
        if (name == row.Name) {
            strength = row.Strength;
            return true;
        }
    return false;
}

TClickRepairer::TClickRepairer(unsigned channels, uint32_t rate, TClickStrength strength, float noiseFloor)
    : fChannels(std::max(1u, channels)), fNoiseFloor(std::max(noiseFloor, kLeastScale)) {
    // The model spans about 0.7 ms of music, whatever the rate; more costs time for little gain.
    fOrder = rate <= 50000 ? 32 : rate <= 100000 ? 48 : 64;
    fLongest = AtRate(220, rate);  // 5 ms
    fJoinGap = AtRate(3, rate, 2);
    fSubBlock = AtRate(32, rate, 8);
    fScaleReach = 12;  // about 18 ms of error either way: longer than any click
    fOnsetReach = AtRate(88, rate, 8);  // 2 ms
    fBlock = AtRate(1024, rate) / fSubBlock * fSubBlock;
    fFit = AtRate(2048, rate);
    fHistory = fFit + fOrder;
    fLookahead = fLongest + 2 * fJoinGap + fOrder + AtRate(512, rate);
    double threshold = 8.0;
    for (const TStrengthRow& row : kStrengths)
        if (row.Strength == strength) threshold = row.Threshold;
    fThreshold2 = threshold * threshold;
    fExtend2 = fThreshold2 * kExtendPart * kExtendPart;
    fModels.resize(fChannels);
    fError.resize(fChannels);
    fScale.resize(fChannels);
}

// Autocorrelation method on a Hann-weighted window; the tiny diagonal load keeps the system
// positive definite on silence and on pure tones.
void TClickRepairer::FitModel(const float* x, uint32_t frames, std::vector<float>& model) {
    const uint32_t p = fOrder;
    model.assign(p + 1, 0.0f);
    model[0] = 1.0f;
    if (frames <= 2 * p) return;
    fWork.resize(frames);
    const double step = 2.0 * M_PI / double(frames - 1);
    for (uint32_t i = 0; i < frames; ++i) fWork[i] = double(x[i]) * (0.5 - 0.5 * std::cos(step * i));
    Eigen::VectorXd r(p + 1);
    for (uint32_t k = 0; k <= p; ++k) {
        double sum = 0;
        for (uint32_t i = k; i < frames; ++i) sum += fWork[i] * fWork[i - k];
        r[k] = sum;
    }
    if (r[0] <= 0) return;
    r[0] *= 1.0 + 1e-6;
    Eigen::MatrixXd R(p, p);
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = 0; j < p; ++j) R(i, j) = r[std::abs(int(i) - int(j))];
    const Eigen::LLT<Eigen::MatrixXd> llt(R);
    if (llt.info() != Eigen::Success) return;
    const Eigen::VectorXd a = llt.solve(r.segment(1, p));
    for (uint32_t k = 0; k < p; ++k) model[k + 1] = float(-a[k]);
}

// The prediction errors at n: forward from the p samples before it, backward from the p after
// it, and the forward error through the model's filter reversed, the matched filter of an
// impulse in the model's music. The forward error rings on for the filter's length after a
// click and the backward before it (the more, the more coloured the music is); matched, it
// peaks where the click is. Each is accumulated a tap at a time over the frames, so the loops
// run down contiguous memory. Frames [from, to) of each are made.
void TClickRepairer::Errors(uint32_t frames, uint32_t from, uint32_t to) {
    const uint32_t p = fOrder;
    const uint32_t errorsTo = std::min(frames, to + p);
    for (unsigned c = 0; c < fChannels; ++c) {
        const float* x = fX[c];
        const float* b = fModels[c].data();
        std::vector<float>& f = fError[c][kForward];
        std::vector<float>& g = fError[c][kBackward];
        std::vector<float>& m = fError[c][kMatched];
        f.assign(frames, 0.0f);
        g.assign(frames, 0.0f);
        m.assign(frames, 0.0f);
        for (uint32_t n = from; n < errorsTo; ++n) f[n] = x[n];
        for (uint32_t n = from; n < to; ++n) g[n] = x[n];
        for (uint32_t k = 1; k <= p; ++k) {
            const float bk = b[k];
            const float* before = x - k;
            const float* after = x + k;
            for (uint32_t n = from; n < errorsTo; ++n) f[n] += bk * before[n];
            for (uint32_t n = from; n < to; ++n) g[n] += bk * after[n];
        }
        for (uint32_t n = from; n < to; ++n) m[n] = f[n];
        for (uint32_t k = 1; k <= p; ++k) {
            const float bk = b[k];
            const float* after = f.data() + k;
            for (uint32_t n = from; n < to; ++n) m[n] += bk * after[n];
        }
    }
}

// Each error's scale near each sub-block: the median of the sub-blocks' mean error around it,
// so a click (a few sub-blocks) does not raise it and the music's own attacks (longer) do.
void TClickRepairer::Scales(uint32_t frames, uint32_t from, uint32_t to) {
    const uint32_t s = fSubBlock;
    const uint32_t blocks = (frames + s - 1) / s;
    std::vector<float> means(blocks, 0.0f), around;
    for (unsigned c = 0; c < fChannels; ++c)
        for (unsigned kind = 0; kind < kErrorKinds; ++kind) {
            const std::vector<float>& e = fError[c][kind];
            for (uint32_t j = 0; j < blocks; ++j) {
                const uint32_t lo = std::max(j * s, from), hi = std::min((j + 1) * s, to);
                if (lo >= hi) {
                    means[j] = -1.0f;  // outside what was filtered
                    continue;
                }
                double sum = 0;
                for (uint32_t n = lo; n < hi; ++n) sum += std::fabs(e[n]);
                means[j] = float(sum / double(hi - lo));
            }
            std::vector<float>& scale = fScale[c][kind];
            scale.assign(blocks, 1.0f);
            for (uint32_t j = 0; j < blocks; ++j) {
                if (means[j] < 0) continue;
                around.clear();
                const uint32_t lo = j > fScaleReach ? j - fScaleReach : 0;
                const uint32_t hi = std::min(blocks, j + fScaleReach + 1);
                for (uint32_t i = lo; i < hi; ++i)
                    if (means[i] >= 0) around.push_back(means[i]);
                auto mid = around.begin() + around.size() / 2;
                std::nth_element(around.begin(), mid, around.end());
                // Mean absolute value to standard deviation, for Gaussian error; as 1 / scale².
                const float sigma = std::max(fNoiseFloor, *mid * 1.2533f);
                scale[j] = 1.0f / (sigma * sigma);
            }
        }
}

// The squared error of kind at n, over the channels, in units of its scale.
float TClickRepairer::Normalised(unsigned kind, uint32_t n) const {
    float sum = 0;
    for (unsigned c = 0; c < fChannels; ++c) {
        const float e = fError[c][kind][n];
        sum += e * e * fScale[c][kind][n / fSubBlock];
    }
    return sum;
}

void TClickRepairer::Detect(uint32_t frames, uint32_t from, uint32_t to) {
    const uint32_t p = fOrder;
    const uint32_t lo = std::max(from, p);
    const uint32_t limit = frames > p ? frames - p : 0;  // every error defined below this
    fStretches.clear();
    if (lo >= limit) return;
    const uint32_t scanEnd = std::min(to, limit);
    uint32_t floor = lo;  // a stretch begins at or after the end of the one before
    for (uint32_t n = lo; n < scanEnd; ++n) {
        if (Normalised(kMatched, n) <= fThreshold2) continue;
        // The matched error's peak is the click; it stands over the threshold a little either side.
        uint32_t peakAt = n, runEnd = n + 1;
        float peak = Normalised(kMatched, n);
        for (; runEnd < limit && runEnd - n <= fLongest; ++runEnd) {
            const float v = Normalised(kMatched, runEnd);
            if (v <= fThreshold2) break;
            if (v > peak) peak = v, peakAt = runEnd;
        }
        // Its start is where the forward error begins to stand out, its end where the backward
        // error stops: each follows the click on one side only.
        uint32_t start = peakAt;
        for (uint32_t i = peakAt; i > floor && peakAt - i <= fLongest; --i) {
            if (Normalised(kForward, i - 1) > fExtend2) start = i - 1;
            else if (start - (i - 1) > fJoinGap) break;
        }
        uint32_t last = peakAt;
        for (uint32_t i = peakAt + 1; i < limit && i - peakAt <= fLongest; ++i) {
            if (Normalised(kBackward, i) > fExtend2) last = i;
            else if (i - last > fJoinGap) break;
        }
        // One frame either side: the edges of a click sink under the music before they end.
        start = std::max(floor, start > 0 ? start - 1 : 0);
        const uint32_t end = std::min(limit, last + 2);
        if (end - start <= fLongest && !Onset(frames, start, end)) fStretches.push_back({start, end - start});
        floor = end;
        n = std::max(end, runEnd) - 1;
    }
}

// The past's model misses a sound that begins in the block: its error is the new sound's,
// which can stand out as clicks would. A click also stands out under the model of the whole
// window, which knows the new sound (though the clicks pull it their way a little).
void TClickRepairer::Confirm(uint32_t frames, uint32_t from, uint32_t to) {
    fPastModels = fModels;
    for (unsigned c = 0; c < fChannels; ++c) FitModel(fX[c], frames, fModels[c]);
    Errors(frames, from, to);
    Scales(frames, from, to);
    const float least = float(fThreshold2 * kConfirmPart * kConfirmPart);
    std::erase_if(fStretches, [&](const TClickStretch& s) {
        for (uint32_t n = s.Start; n < s.Start + s.Frames; ++n)
            if (Normalised(kMatched, n) > least) return false;
        return true;
    });
    fModels.swap(fPastModels);
}

// The music's own attack (or its end): the sound on one side of the stretch much louder than
// on the other. A click leaves the music around it as it was.
bool TClickRepairer::Onset(uint32_t frames, uint32_t start, uint32_t end) const {
    const uint32_t guard = fJoinGap, reach = fOnsetReach;
    if (start < guard + reach || end + guard + reach > frames) return false;
    double before = 0, after = 0;
    for (unsigned c = 0; c < fChannels; ++c) {
        const float* x = fX[c];
        for (uint32_t i = start - guard - reach; i < start - guard; ++i) before += double(x[i]) * x[i];
        for (uint32_t i = end + guard; i < end + guard + reach; ++i) after += double(x[i]) * x[i];
    }
    const double floor = double(fNoiseFloor) * fNoiseFloor * reach * fChannels;
    before += floor;
    after += floor;
    return after > kOnsetRatio * before || before > kOnsetRatio * after;
}

// Least-squares AR interpolation: the unknown samples minimise the summed squared prediction
// error of every row that holds one of them, the known samples around them fixed.
void TClickRepairer::Interpolate(float* x, const std::vector<float>& model, uint32_t start, uint32_t end) {
    const uint32_t p = fOrder;
    const uint32_t m = end - start;
    std::vector<double> c(p + 1, 0.0);  // the model's autocorrelation: the normal matrix's bands
    for (uint32_t l = 0; l <= p; ++l)
        for (uint32_t k = 0; k + l <= p; ++k) c[l] += double(model[k]) * double(model[k + l]);
    Eigen::MatrixXd M = Eigen::MatrixXd::Zero(m, m);
    for (uint32_t i = 0; i < m; ++i)
        for (uint32_t j = i; j < m && j - i <= p; ++j) M(i, j) = M(j, i) = c[j - i];
    // Rows t in [start, end + p): their error with the unknown samples taken as 0.
    std::vector<double> e0(m + p, 0.0);
    for (uint32_t r = 0; r < m + p; ++r) {
        const uint32_t t = start + r;
        double sum = 0;
        for (uint32_t k = 0; k <= p; ++k) {
            const uint32_t at = t - k;
            if (at >= start && at < end) continue;
            sum += double(model[k]) * double(x[at]);
        }
        e0[r] = sum;
    }
    Eigen::VectorXd rhs(m);
    for (uint32_t i = 0; i < m; ++i) {
        double sum = 0;
        for (uint32_t k = 0; k <= p; ++k) sum += double(model[k]) * e0[i + k];
        rhs[i] = -sum;
    }
    const Eigen::LLT<Eigen::MatrixXd> llt(M);
    if (llt.info() != Eigen::Success) return;
    const Eigen::VectorXd u = llt.solve(rhs);
    for (uint32_t i = 0; i < m; ++i) x[start + i] = float(u[i]);
}

const std::vector<TClickStretch>& TClickRepairer::Repair(float* const* channels, uint32_t frames,
                                                         uint32_t blockBegin, uint32_t blockEnd) {
    fStretches.clear();
    const uint32_t p = fOrder;
    blockEnd = std::min(blockEnd, frames);
    if (frames <= 2 * p + 1 || blockBegin >= blockEnd) return fStretches;
    fX = channels;
    // The errors that the detection and the scales around it look at.
    const uint32_t reach = fScaleReach * fSubBlock;
    const uint32_t from = std::max(p, blockBegin > reach ? blockBegin - reach : 0);
    const uint32_t to = std::min(frames - p, blockEnd + fLongest + 2 * fJoinGap + 2 + reach);
    if (blockBegin >= fFit) {
        // The model of the music just before the block, already repaired: a loud click pulls
        // a model fitted over itself towards itself, hiding its tail and spoiling the fill.
        for (unsigned c = 0; c < fChannels; ++c) FitModel(channels[c] + blockBegin - fFit, fFit, fModels[c]);
        Errors(frames, from, to);
        Scales(frames, from, to);
    } else {
        // The stream's start has no past: the window's own model, fitted again with the
        // clicks found taken out.
        for (unsigned c = 0; c < fChannels; ++c) FitModel(channels[c], frames, fModels[c]);
        Errors(frames, p, frames - p);
        Scales(frames, p, frames - p);
        for (unsigned pass = 0; pass < kRefits; ++pass) {
            Detect(frames, 0, frames);
            if (fStretches.empty()) break;
            fScratch.resize(fChannels);
            for (unsigned c = 0; c < fChannels; ++c) {
                fScratch[c].assign(channels[c], channels[c] + frames);
                for (const TClickStretch& s : fStretches)
                    Interpolate(fScratch[c].data(), fModels[c], s.Start, s.Start + s.Frames);
                FitModel(fScratch[c].data(), frames, fModels[c]);
            }
            Errors(frames, p, frames - p);
            Scales(frames, p, frames - p);
        }
    }
    Detect(frames, blockBegin, blockEnd);
    if (!fStretches.empty() && blockBegin >= fFit) Confirm(frames, from, to);
    for (const TClickStretch& s : fStretches)
        for (unsigned c = 0; c < fChannels; ++c) Interpolate(channels[c], fModels[c], s.Start, s.Start + s.Frames);
    return fStretches;
}

}  // namespace sw
