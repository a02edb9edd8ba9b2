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
    {TClickStrength::Gentle, "gentle", 22.0},
    {TClickStrength::Normal, "normal", 16.0},
    {TClickStrength::Strong, "strong", 10.0},
};

// A click's edges are followed down to this normalised error, whatever the strength: its tail
// decays under the music long before it ends, and below this the music's own error takes over.
constexpr double kExtendLevel = 4.0;
// The error either side of a stretch this many times the other's: the music's attack, not a click.
constexpr double kOnsetRatio = 5.0;
// The least error scale, full scale +-1 (-78 dBFS): a record's surface noise lies above it,
// and so a click worth hearing is well above it.
constexpr float kLeastScale = 1.25e-4f;
// Part of the threshold a click must reach under the window's own model as well.
constexpr double kConfirmPart = 0.75;
// The margin a stretch gets either side. More takes the tail of a click's decay but fills in
// more of the music, which costs more than the tail.
constexpr uint32_t kMarginFrames = 1;
// How far a stretch's samples must stand out of the music its model expects there (the
// excitation they add beyond the filling's, per sample, in units of the model's): on real
// music the sharp edges taken for clicks reached about 60 to 350, most under 100; the clicks
// found, a median of about 3600, nine in ten above 200.
constexpr double kStandsOut = 100.0;
// A stretch's filling is modelled with an order of this many times its frames (at least the
// detection's, at most fLongOrder), fitted on this many times the order either side.
constexpr double kOrderPerFrame = 4.0;
constexpr double kAroundPerOrder = 5.0;
// Fits of the model with the clicks found taken out, before the last detection.
constexpr unsigned kRefits = 2;

// Frames scaled from their value at 44100 Hz, at least `least`.
uint32_t AtRate(uint32_t frames44k, uint32_t rate, uint32_t least = 1) {
    return std::max(least, uint32_t((uint64_t(frames44k) * rate + 44099) / 44100));
}

// The covariance of x[lo, hi) for lags 0 to p, added to C: C(i, j) sums x[t - i] x[t - j] over
// the rows t in [lo + p, hi), every one of whose samples is in the stretch (none from a gap).
// The first row directly, the others by sliding it one row down the stretch.
void Covariance(const float* x, uint32_t lo, uint32_t hi, uint32_t p, Eigen::MatrixXd& C) {
    if (hi <= lo + p) return;
    const Eigen::VectorXd y = Eigen::Map<const Eigen::VectorXf>(x + lo, hi - lo).cast<double>();
    const Eigen::Index rows = hi - lo - p;
    Eigen::MatrixXd D(p + 1, p + 1);
    for (uint32_t j = 0; j <= p; ++j) D(0, j) = y.segment(p, rows).dot(y.segment(p - j, rows));
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = i; j < p; ++j)
            D(i + 1, j + 1) = D(i, j) + double(x[lo + p - 1 - i]) * double(x[lo + p - 1 - j]) -
                              double(x[hi - 1 - i]) * double(x[hi - 1 - j]);
    C += D.selfadjointView<Eigen::Upper>();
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
    // The model spans about 0.7 ms of music at 44100 Hz, a little less above; more costs time
    // for little gain in finding clicks (a long one is filled in with more, below).
    fOrder = rate <= 50000 ? 32 : rate <= 100000 ? 48 : 64;
    fLongest = AtRate(220, rate);  // 5 ms
    fJoinGap = AtRate(3, rate, 2);
    fSubBlock = AtRate(32, rate, 8);
    fScaleReach = 12;  // about 18 ms of error either way: longer than any click
    fAround = AtRate(512, rate);
    fBlock = AtRate(1024, rate) / fSubBlock * fSubBlock;
    fFit = AtRate(2048, rate);
    fLongOrder = AtRate(300, rate);
    const uint32_t longAround = std::max(fAround, uint32_t(kAroundPerOrder * fLongOrder));
    fHistory = std::max(fFit, longAround);
    fLookahead = fLongest + 2 * fJoinGap + longAround;
    double threshold = 8.0;
    for (const TStrengthRow& row : kStrengths)
        if (row.Strength == strength) threshold = row.Threshold;
    fThreshold2 = threshold * threshold;
    fExtend2 = std::min(fThreshold2, kExtendLevel * kExtendLevel);
    fModels.resize(fChannels);
    fError.resize(fChannels);
    fScale.resize(fChannels);
}

// The autocorrelation of x[0, frames) under a Hann window, added to r (lags 0 to its size - 1).
void TClickRepairer::Autocorrelate(const float* x, uint32_t frames, std::vector<double>& r) {
    const uint32_t p = uint32_t(r.size() - 1);
    if (frames <= p) return;
    std::vector<double>& hann = fHann[frames];
    if (hann.empty()) {
        hann.resize(frames);
        const double step = 2.0 * M_PI / double(frames - 1);
        for (uint32_t i = 0; i < frames; ++i) hann[i] = 0.5 - 0.5 * std::cos(step * i);
    }
    fWork.resize(frames);
    for (uint32_t i = 0; i < frames; ++i) fWork[i] = double(x[i]) * hann[i];
    // Eigen's dot products run several abreast.
    const double* w = fWork.data();
    for (uint32_t k = 0; k <= p; ++k) {
        const Eigen::Index n = frames - k;
        r[k] += Eigen::Map<const Eigen::VectorXd>(w + k, n).dot(Eigen::Map<const Eigen::VectorXd>(w, n));
    }
}

// The model (1, -a1 .. -ap) whose prediction has the autocorrelation r, by the normal
// equations; the tiny diagonal load keeps them positive definite on silence and pure tones.
// The prediction error's power, as r[0] counts it; 0 for silence (and the model passes all).
double TClickRepairer::Solve(const std::vector<double>& r, std::vector<double>& model) {
    const uint32_t p = uint32_t(r.size() - 1);
    model.assign(p + 1, 0.0);
    model[0] = 1.0;
    if (!(r[0] > 0)) return 0;
    Eigen::MatrixXd R(p, p);
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = 0; j < p; ++j) R(i, j) = r[std::abs(int(i) - int(j))] * (i == j ? 1.0 + 1e-6 : 1.0);
    const Eigen::LLT<Eigen::MatrixXd> llt(R);
    if (llt.info() != Eigen::Success) return 0;
    const Eigen::Map<const Eigen::VectorXd> rhs(r.data() + 1, p);
    const Eigen::VectorXd a = llt.solve(rhs);
    for (uint32_t k = 0; k < p; ++k) model[k + 1] = -a[k];
    return std::max(0.0, r[0] - a.dot(rhs));
}

void TClickRepairer::FitModel(const float* x, uint32_t frames, std::vector<float>& model) {
    fCorrelation.assign(fOrder + 1, 0.0);
    Autocorrelate(x, frames, fCorrelation);
    Solve(fCorrelation, fLocalModel);
    model.assign(fLocalModel.begin(), fLocalModel.end());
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
    fErrorsTo = errorsTo;
    for (unsigned c = 0; c < fChannels; ++c) {
        const float* x = fX[c];
        const float* b = fModels[c].data();
        std::vector<float>& f = fError[c][kForward];
        std::vector<float>& g = fError[c][kBackward];
        std::vector<float>& m = fError[c][kMatched];
        f.assign(frames, 0.0f);
        g.assign(frames, 0.0f);
        m.assign(frames, 0.0f);
        if (from >= to) continue;
        // Eigen's arrays, so the loops run four abreast whatever the compiler makes of them.
        using TFrames = Eigen::Map<Eigen::ArrayXf>;
        using TConstFrames = Eigen::Map<const Eigen::ArrayXf>;
        const Eigen::Index fLength = errorsTo - from, length = to - from;
        TFrames fe(f.data() + from, fLength), ge(g.data() + from, length), me(m.data() + from, length);
        fe = TConstFrames(x + from, fLength);
        ge = TConstFrames(x + from, length);
        for (uint32_t k = 1; k <= p; ++k) {
            fe += b[k] * TConstFrames(x + from - k, fLength);
            ge += b[k] * TConstFrames(x + from + k, length);
        }
        me = fe.head(length);
        for (uint32_t k = 1; k <= p; ++k) me += b[k] * TConstFrames(f.data() + from + k, length);
    }
}

// Each error's scale near each sub-block that [usedFrom, usedTo) touches: the median of the
// sub-blocks' mean error around it (of those in [from, to)), so a click (a few sub-blocks)
// does not raise it and the music's own attacks (longer) do. The backward error shares the
// forward error's scale: a stationary model's two errors have the same power.
void TClickRepairer::Scales(uint32_t frames, uint32_t from, uint32_t to, uint32_t usedFrom, uint32_t usedTo) {
    const uint32_t s = fSubBlock;
    const uint32_t blocks = (frames + s - 1) / s;
    const uint32_t firstUsed = usedFrom / s, endUsed = std::min(blocks, (usedTo + s - 1) / s);
    const uint32_t first = firstUsed > fScaleReach ? firstUsed - fScaleReach : 0;
    const uint32_t end = std::min(blocks, endUsed + fScaleReach);
    fMeans.assign(blocks, -1.0f);  // -1: outside what was filtered
    for (unsigned c = 0; c < fChannels; ++c)
        for (unsigned kind : {unsigned(kForward), unsigned(kMatched)}) {
            const std::vector<float>& e = fError[c][kind];
            for (uint32_t j = first; j < end; ++j) {
                const uint32_t lo = std::max(j * s, from), hi = std::min((j + 1) * s, to);
                fMeans[j] = -1.0f;
                if (lo >= hi) continue;
                float sum = 0;
                for (uint32_t n = lo; n < hi; ++n) sum += std::fabs(e[n]);
                fMeans[j] = sum / float(hi - lo);
            }
            std::vector<float>& scale = fScale[c][kind];
            scale.assign(blocks, 1.0f);
            // The neighbours kept sorted as the reach slides on, one mean in and one out a step.
            fNeighbours.clear();
            auto add = [&](uint32_t i) {
                if (i < blocks && fMeans[i] >= 0)
                    fNeighbours.insert(std::upper_bound(fNeighbours.begin(), fNeighbours.end(), fMeans[i]), fMeans[i]);
            };
            // From the one the first step takes out.
            for (uint32_t i = firstUsed > fScaleReach ? firstUsed - fScaleReach - 1 : 0; i < firstUsed + fScaleReach; ++i)
                add(i);
            for (uint32_t j = firstUsed; j < endUsed; ++j) {
                if (j > fScaleReach && fMeans[j - fScaleReach - 1] >= 0)
                    fNeighbours.erase(std::lower_bound(fNeighbours.begin(), fNeighbours.end(), fMeans[j - fScaleReach - 1]));
                add(j + fScaleReach);
                if (fNeighbours.empty()) continue;
                // Mean absolute value to standard deviation, for Gaussian error; as 1 / scale².
                const float sigma = std::max(fNoiseFloor, fNeighbours[fNeighbours.size() / 2] * 1.2533f);
                scale[j] = 1.0f / (sigma * sigma);
            }
        }
}

// The squared error of kind at n, over the channels, in units of its scale.
float TClickRepairer::Normalised(unsigned kind, uint32_t n) const {
    const unsigned scaleKind = kind == kBackward ? unsigned(kForward) : kind;
    float sum = 0;
    for (unsigned c = 0; c < fChannels; ++c) {
        const float e = fError[c][kind][n];
        sum += e * e * fScale[c][scaleKind][n / fSubBlock];
    }
    return sum;
}

bool TClickRepairer::StandsOut(unsigned kind, uint32_t n) const {
    const uint32_t from = n > fJoinGap ? n - fJoinGap : 0;
    for (uint32_t i = from; i <= n + fJoinGap; ++i)
        if (Normalised(kind, i) > fExtend2) return true;
    return false;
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
        // The matched error's peak is the click; its side lobes reach a filter's length either
        // side of it, so the first frame over the threshold may be one of those.
        uint32_t peakAt = n;
        float peak = Normalised(kMatched, n);
        for (uint32_t i = n + 1; i < limit && i <= n + p; ++i) {
            const float v = Normalised(kMatched, i);
            if (v > peak) peak = v, peakAt = i;
        }
        uint32_t runEnd = peakAt + 1;
        while (runEnd < limit && runEnd - peakAt <= fLongest && Normalised(kMatched, runEnd) > fThreshold2) ++runEnd;
        // At a click both errors stand out; past its end only the forward one still rings,
        // and the matched error's side lobes there are no click of their own.
        if (!StandsOut(kForward, peakAt) || !StandsOut(kBackward, peakAt)) {
            n = peakAt;
            continue;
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
        // The edges of a click sink under the music before they end: a frame either side.
        start = std::max(floor, start > kMarginFrames ? start - kMarginFrames : 0);
        const uint32_t end = std::min(limit, last + 1 + kMarginFrames);
        if (end - start <= fLongest && !Onset(start, end)) {
            // A tail found on its own just after a click is the same click.
            TClickStretch* before = fStretches.empty() ? nullptr : &fStretches.back();
            if (before && start <= before->Start + before->Frames + fJoinGap && end - before->Start <= fLongest)
                before->Frames = end - before->Start;
            else
                fStretches.push_back({start, end - start});
        }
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
    // The errors only as far as the scales of the stretches reach.
    const uint32_t first = fStretches.front().Start, last = fStretches.back().Start + fStretches.back().Frames;
    const uint32_t reach = (fScaleReach + 1) * fSubBlock + fOrder;
    from = std::max(from, first > reach ? first - reach : 0);
    to = std::min(to, last + reach);
    Errors(frames, from, to);
    Scales(frames, from, to, first, last);
    const float least = float(fThreshold2 * kConfirmPart * kConfirmPart);
    std::erase_if(fStretches, [&](const TClickStretch& s) {
        for (uint32_t n = s.Start; n < s.Start + s.Frames; ++n)
            if (Normalised(kMatched, n) > least) return false;
        return true;
    });
    fModels.swap(fPastModels);
}

// The music's own attack (or its end): the prediction error on one side of the stretch far
// above the other's, as a new sound begins. A click leaves the music around it as it was.
// Each side is the median of its sub-blocks' mean error, so other clicks there do not count.
bool TClickRepairer::Onset(uint32_t start, uint32_t end) const {
    const uint32_t s = fSubBlock, span = kOnsetSubBlocks * s;
    if (start < fJoinGap + span + fOrder) return false;
    const uint32_t beforeFrom = start - fJoinGap - span, afterFrom = end + fJoinGap;
    if (afterFrom + span > fErrorsTo) return false;
    auto side = [&](uint32_t from) {
        std::array<float, kOnsetSubBlocks> means{};
        for (uint32_t j = 0; j < kOnsetSubBlocks; ++j) {
            double sum = 0;
            for (unsigned c = 0; c < fChannels; ++c)
                for (uint32_t n = from + j * s; n < from + (j + 1) * s; ++n) sum += std::fabs(fError[c][kForward][n]);
            means[j] = float(sum / s);
        }
        std::nth_element(means.begin(), means.begin() + kOnsetSubBlocks / 2, means.end());
        return double(means[kOnsetSubBlocks / 2]) + fNoiseFloor;
    };
    const double before = side(beforeFrom), after = side(afterFrom);
    return after > kOnsetRatio * before || before > kOnsetRatio * after;
}

// The stretch [start, end) of x filled in from the music either side of it, with a model of
// that music alone (the one the click was found with also knows what came after), fitted by
// least squares on the rows of both sides, the gap left out. A long stretch takes a model
// of a high order, fitted on enough music for it: its tones carry across the gap. Then the
// least-squares AR interpolation: the unknown samples minimise the summed squared prediction
// error of every row that holds one of them, the known samples around them fixed; and last the
// click is taken as additive noise of the power its samples differ from that by, and the samples
// are the most likely music under both (where the click is faint against what interpolation
// cannot know, more of the samples as they are is kept).
double TClickRepairer::Interpolate(const float* x, uint32_t frames, std::span<const TClickStretch> later,
                                   uint32_t start, uint32_t end, std::vector<float>& fill) {
    const uint32_t m = end - start;
    fill.assign(x + start, x + end);
    uint32_t p = std::clamp(uint32_t(kOrderPerFrame * m), fOrder, fLongOrder);
    const uint32_t around = std::max(fAround, uint32_t(kAroundPerOrder * p));
    const uint32_t before = std::min(start, around);
    p = std::min(p, before / 2);  // rows to fit on before it
    if (p == 0 || frames - end < p) return -1;
    // The music after it, as much as before, the stretches still to be filled left out; a
    // piece too short to tell the music by is left out too.
    fSides.clear();
    fSides.push_back({start - before, before});
    uint32_t after = 0, from = end;
    auto take = [&](uint32_t to) {
        to = std::min({to, frames, from + (around - after)});
        if (to >= from + 2 * p) {
            fSides.push_back({from, to - from});
            after += to - from;
        }
    };
    for (const TClickStretch& s : later) {
        if (after >= around || from >= frames) break;
        take(s.Start);
        from = std::max(from, s.Start + s.Frames);
    }
    if (after < around && from < frames) take(frames);
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(p + 1, p + 1);
    uint32_t rows = 0;
    for (const TClickStretch& side : fSides) {
        Covariance(x, side.Start, side.Start + side.Frames, p, C);
        rows += side.Frames - p;
    }
    // The tiny diagonal load keeps the equations positive definite on silence and pure tones.
    Eigen::MatrixXd R = C.bottomRightCorner(p, p);
    R.diagonal() *= 1.0 + 1e-6;
    R.diagonal().array() += 1e-12 * double(rows);
    const Eigen::LDLT<Eigen::MatrixXd> fit(R);
    if (fit.info() != Eigen::Success) return -1;
    const Eigen::VectorXd a = fit.solve(C.col(0).tail(p));
    std::vector<double>& model = fLocalModel;
    model.assign(p + 1, 1.0);
    for (uint32_t k = 0; k < p; ++k) model[k + 1] = -a[k];
    const double errorPower = std::max(0.0, C(0, 0) - a.dot(C.col(0).tail(p))) / double(std::max(1u, rows));
    std::vector<double> c(p + 1, 0.0);  // the model's autocorrelation: the normal matrix's bands
    for (uint32_t l = 0; l <= p; ++l)
        for (uint32_t k = 0; k + l <= p; ++k) c[l] += model[k] * model[k + l];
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
            sum += model[k] * double(x[at]);
        }
        e0[r] = sum;
    }
    Eigen::VectorXd rhs(m);
    for (uint32_t i = 0; i < m; ++i) {
        double sum = 0;
        for (uint32_t k = 0; k <= p; ++k) sum += model[k] * e0[i + k];
        rhs[i] = -sum;
    }
    const Eigen::LLT<Eigen::MatrixXd> llt(M);
    if (llt.info() != Eigen::Success) return -1;
    Eigen::VectorXd u = llt.solve(rhs);
    // How far the samples stand out of the music the model expects there: the excitation
    // their difference from the fill adds, per sample, in units of the model's own (about 1 for
    // music the model knows, far more for a click).
    Eigen::VectorXd d(m);
    for (uint32_t i = 0; i < m; ++i) d[i] = double(x[start + i]) - u[i];
    const double standsOut = errorPower > 0 ? d.dot(M * d) / (errorPower * double(m)) : 0.0;
    double clickPower = 0;
    for (uint32_t i = 0; i < m; ++i) clickPower += (double(x[start + i]) - u[i]) * (double(x[start + i]) - u[i]);
    clickPower /= double(m);
    if (errorPower > 0 && clickPower > 0) {
        const double weight = errorPower / clickPower;
        for (uint32_t i = 0; i < m; ++i) {
            M(i, i) += weight;
            rhs[i] += weight * double(x[start + i]);
        }
        const Eigen::LLT<Eigen::MatrixXd> blended(M);
        if (blended.info() == Eigen::Success) u = blended.solve(rhs);
    }
    // No filling louder than the music around it: a model near instability can overshoot.
    float loudest = 0;
    for (const TClickStretch& side : fSides)
        for (uint32_t i = side.Start; i < side.Start + side.Frames; ++i) loudest = std::max(loudest, std::fabs(x[i]));
    for (uint32_t i = 0; i < m; ++i) fill[i] = std::clamp(float(u[i]), -loudest, loudest);
    return standsOut;
}

// Each stretch in turn: the ones before it already repaired, those after it left out of the
// music it is modelled on. A stretch whose samples do not stand out of what the music around
// them predicts is no click (the music's own edge, or a click too faint to fill in better than
// it is): it is left as it was and dropped.
void TClickRepairer::InterpolateAll(float* const* channels, uint32_t frames, bool everyOne) {
    fFills.resize(fChannels);
    fKept.assign(fStretches.size(), 0);
    for (size_t i = 0; i < fStretches.size(); ++i) {
        const TClickStretch& s = fStretches[i];
        const std::span<const TClickStretch> later(fStretches.data() + i + 1, fStretches.size() - i - 1);
        double most = -1;
        for (unsigned c = 0; c < fChannels; ++c)
            most = std::max(most, Interpolate(channels[c], frames, later, s.Start, s.Start + s.Frames, fFills[c]));
        if (most < 0 || (!everyOne && most < kStandsOut)) continue;
        fKept[i] = 1;
        for (unsigned c = 0; c < fChannels; ++c) std::copy(fFills[c].begin(), fFills[c].end(), channels[c] + s.Start);
    }
    size_t kept = 0;
    for (size_t i = 0; i < fStretches.size(); ++i)
        if (fKept[i]) fStretches[kept++] = fStretches[i];
    fStretches.resize(kept);
}

void TClickRepairer::Fill(float* const* channels, uint32_t frames, const std::vector<TClickStretch>& stretches) {
    fStretches.clear();
    for (const TClickStretch& s : stretches)
        if (s.Frames > 0 && s.Start + s.Frames <= frames) fStretches.push_back(s);
    InterpolateAll(channels, frames, true);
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
    const uint32_t usedTo = std::min(frames - p, blockEnd + 2 * fLongest + 2 * fJoinGap + 2);
    const uint32_t from = std::max(p, blockBegin > reach ? blockBegin - reach : 0);
    const uint32_t to = std::min(frames - p, usedTo + reach);
    if (blockBegin >= fFit) {
        // The model of the music just before the block, already repaired: a loud click pulls
        // a model fitted over itself towards itself, hiding its tail and spoiling the fill.
        for (unsigned c = 0; c < fChannels; ++c) FitModel(channels[c] + blockBegin - fFit, fFit, fModels[c]);
        Errors(frames, from, to);
        Scales(frames, from, to, blockBegin, usedTo);
    } else {
        // The stream's start has no past: the window's own model, fitted again with the
        // clicks found taken out.
        for (unsigned c = 0; c < fChannels; ++c) FitModel(channels[c], frames, fModels[c]);
        Errors(frames, p, frames - p);
        Scales(frames, p, frames - p, p, frames - p);
        for (unsigned pass = 0; pass < kRefits; ++pass) {
            Detect(frames, 0, frames);
            if (fStretches.empty()) break;
            fScratch.resize(fChannels);
            fScratchPointers.resize(fChannels);
            for (unsigned c = 0; c < fChannels; ++c) {
                fScratch[c].assign(channels[c], channels[c] + frames);
                fScratchPointers[c] = fScratch[c].data();
            }
            InterpolateAll(fScratchPointers.data(), frames, false);
            for (unsigned c = 0; c < fChannels; ++c) FitModel(fScratch[c].data(), frames, fModels[c]);
            Errors(frames, p, frames - p);
            Scales(frames, p, frames - p, p, frames - p);
        }
    }
    Detect(frames, blockBegin, blockEnd);
    if (!fStretches.empty() && blockBegin >= fFit) Confirm(frames, from, to);
    InterpolateAll(channels, frames, false);
    return fStretches;
}

}  // namespace sw
