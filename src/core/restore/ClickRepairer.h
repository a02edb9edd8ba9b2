#pragma once
// Clicks and crackle of a record found and repaired in a window of float samples. A click is
// an impulse of about 0.05 to 3 ms added to the music: it stands out of the prediction error
// of an autoregressive model fitted to the music just before it (through the matched filter,
// so it is found where it is), and its samples are then replaced by the least-squares AR
// interpolation from the samples on either side, with a model fitted on them alone (of a
// higher order the longer the stretch). The channels are judged together (a click on one wall
// of the groove is still a click of the frame) and interpolated each with its own model; a
// stretch that does not stand out of what its model expects there is left alone. Samples
// outside the stretches repaired are never written. Qt-free; any thread, one object per thread.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace sw {

// How small a click is still repaired: gentle takes only the plain ones, strong also the
// faint ones, at the price of touching more of the music.
enum class TClickStrength { Gentle, Normal, Strong };

// "gentle", "normal", "strong".
const char* ClickStrengthName(TClickStrength strength);
// The strength named so (as ClickStrengthName writes it), or false.
bool ClickStrengthFromName(const std::string& name, TClickStrength& strength);

// Sample frames of a window replaced on every channel.
struct TClickStretch {
    uint32_t Start = 0;
    uint32_t Frames = 0;
};

class TClickRepairer {
public:
    // noiseFloor: the least error scale taken as sound, full scale +-1 (about one step of the
    // format's samples), so that dither or a silent stretch never reads as clicks.
    TClickRepairer(unsigned channels, uint32_t rate, TClickStrength strength, float noiseFloor);

    // The model's order: the samples either side of a stretch it interpolates from.
    uint32_t Order() const { return fOrder; }
    // Frames a block should hold (the model is fitted once a block), and what a window must
    // hold before and after it for every click that begins in the block to be repaired whole.
    uint32_t BlockFrames() const { return fBlock; }
    uint32_t HistoryFrames() const { return fHistory; }
    uint32_t LookaheadFrames() const { return fLookahead; }
    // The longest stretch taken as a click: longer runs are the music's own attacks.
    uint32_t LongestStretch() const { return fLongest; }

    // channels[c][0, frames): planar samples of the window. Finds the clicks that begin in
    // [blockBegin, blockEnd) and replaces their samples in place; the stretches repaired, in
    // order, valid until the next call. A click within Order() frames of the window's edge
    // is left alone (there is nothing to interpolate from).
    const std::vector<TClickStretch>& Repair(float* const* channels, uint32_t frames, uint32_t blockBegin,
                                             uint32_t blockEnd);

    // Fills the stretches in (in order, none overlapping) on every channel from the music
    // either side of each, as Repair fills the clicks it finds, for clicks whose places are
    // known; each needs Order() frames of the window on either side.
    void Fill(float* const* channels, uint32_t frames, const std::vector<TClickStretch>& stretches);

private:
    void Autocorrelate(const float* x, uint32_t frames, std::vector<double>& r);
    double Solve(const std::vector<double>& r, std::vector<double>& model);
    void FitModel(const float* x, uint32_t frames, std::vector<float>& model);
    void Errors(uint32_t frames, uint32_t from, uint32_t to);
    void Scales(uint32_t frames, uint32_t from, uint32_t to, uint32_t usedFrom, uint32_t usedTo);
    void Detect(uint32_t frames, uint32_t from, uint32_t to);
    void Confirm(uint32_t frames, uint32_t from, uint32_t to);
    bool Onset(uint32_t start, uint32_t end) const;
    static constexpr uint32_t kOnsetSubBlocks = 7;  // compared either side, about 5 ms
    // The filling of [start, end) of x, and how far its samples stand out of it (below 0: none
    // made).
    double Interpolate(const float* x, uint32_t frames, std::span<const TClickStretch> later, uint32_t start,
                       uint32_t end, std::vector<float>& fill);
    // everyOne: also the stretches that do not stand out.
    void InterpolateAll(float* const* channels, uint32_t frames, bool everyOne);

    unsigned fChannels;
    uint32_t fOrder;
    uint32_t fLongOrder;     // the most a long stretch's filling is modelled with
    uint32_t fBlock, fHistory, fLookahead;
    uint32_t fFit;           // frames of the repaired past the model is fitted on
    uint32_t fAround;        // frames either side of a stretch its filling is modelled on
    uint32_t fLongest;
    uint32_t fSubBlock;      // frames per scale estimate
    uint32_t fScaleReach;    // sub-blocks either side the median of the scale looks at
    uint32_t fJoinGap;       // frames below the lower threshold that do not end a click
    double fThreshold2, fExtend2;  // squared thresholds of the normalised error
    float fNoiseFloor;

    const float* const* fX = nullptr;
    uint32_t fErrorsTo = 0;  // the forward error is made below this
    std::vector<std::vector<float>> fModels;  // per channel: 1, -a1 .. -ap
    std::vector<std::vector<float>> fPastModels;
    enum { kForward, kBackward, kMatched, kErrorKinds };
    float Normalised(unsigned kind, uint32_t n) const;
    // Whether the error of kind stands out within the join gap of n.
    bool StandsOut(unsigned kind, uint32_t n) const;
    // Per channel and kind: the error per frame of the window, 1 / its scale² per sub-block.
    std::vector<std::array<std::vector<float>, kErrorKinds>> fError, fScale;
    std::vector<TClickStretch> fStretches;
    std::vector<double> fCorrelation;
    std::vector<double> fWork;  // a windowed stretch
    std::map<uint32_t, std::vector<double>> fHann;  // the window by length: a few lengths recur
    std::vector<double> fLocalModel;
    std::vector<float> fMeans, fNeighbours;  // the scales' sub-block means, and those around one
    std::vector<std::vector<float>> fScratch;  // the window with the clicks found so far taken out
    std::vector<float*> fScratchPointers;
    std::vector<std::vector<float>> fFills;    // per channel: a stretch's filling
    std::vector<uint8_t> fKept;                // per stretch: whether it stood out as a click
    std::vector<TClickStretch> fSides;         // the music a stretch's filling is modelled on
};

}  // namespace sw
