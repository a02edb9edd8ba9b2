/*
 * Wraps a libebur128 state behind an untyped pointer: the Add methods feed it interleaved frames,
 * and the loudness and peak queries read what it has gathered so far. A meter owns its state alone
 * and hands it over on a move. Album loudness borrows the states of several meters for one call,
 * and the text functions only format numbers.
 */
#include "output/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <ebur128.h>

#include "platform/Errors.h"

namespace sw {
namespace {

ebur128_state* State(void* state) { return static_cast<ebur128_state*>(state); }

void Destroy(void*& state) {
    ebur128_state* s = State(state);
    // The library frees the state and clears only this local pointer, so the caller's own is
    // cleared below.
    ebur128_destroy(&s);
    state = nullptr;
}

}  // namespace

TLoudnessMeter::TLoudnessMeter(unsigned channels, uint32_t rate, TPeak peak) : fChannels(channels) {
    // True peak mode includes the sample peak in libebur128, so SamplePeak works with either
    // choice.
    const int mode = EBUR128_MODE_I | (peak == TPeak::True ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
    fState = ebur128_init(channels, rate, mode);
    if (!fState)
        throw EUserError("Unable to measure the loudness of " + std::to_string(channels) + " channels at " +
                         std::to_string(rate) + " Hz");
}

TLoudnessMeter::~TLoudnessMeter() {
    if (fState) Destroy(fState);
}

// The source is left with a null state, which its destructor skips; it must not be fed again until
// another meter is assigned to it.
TLoudnessMeter::TLoudnessMeter(TLoudnessMeter&& other) noexcept
    : fState(std::exchange(other.fState, nullptr)), fChannels(other.fChannels), fScratch(std::move(other.fScratch)) {}

TLoudnessMeter& TLoudnessMeter::operator=(TLoudnessMeter&& other) noexcept {
    if (this != &other) {
        if (fState) Destroy(fState);
        fState = std::exchange(other.fState, nullptr);
        fChannels = other.fChannels;
        fScratch = std::move(other.fScratch);
    }
    return *this;
}

void TLoudnessMeter::AddInt(const int32_t* samples, size_t frames, unsigned bits) {
    const size_t count = frames * fChannels;
    fScratch.resize(count);
    // Full scale is 2^(bits-1): for 16 bits -32768 becomes -1.0 and 32767 just under 1.0.
    const float scale = 1.0f / float(int64_t(1) << (bits - 1));
    for (size_t i = 0; i < count; ++i) fScratch[i] = float(samples[i]) * scale;
    ebur128_add_frames_float(State(fState), fScratch.data(), frames);
}

void TLoudnessMeter::AddShort(const int16_t* samples, size_t frames) {
    ebur128_add_frames_short(State(fState), samples, frames);
}

void TLoudnessMeter::AddFloat(const float* samples, size_t frames) {
    ebur128_add_frames_float(State(fState), samples, frames);
}

std::optional<double> TLoudnessMeter::Integrated() const {
    double loudness = 0;
    // Silence succeeds with minus infinity, hence the finite test besides the error code.
    if (ebur128_loudness_global(State(fState), &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness)) return std::nullopt;
    return loudness;
}

namespace {

// The largest of the channels' peaks that read gives.
double LargestPeak(void* state, unsigned channels, int (*read)(ebur128_state*, unsigned, double*)) {
    double peak = 0;
    for (unsigned c = 0; c < channels; ++c) {
        double p = 0;
        // A refused read, such as true peak on a meter made for sample peaks, counts as 0.
        if (read(State(state), c, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    return peak;
}

}  // namespace

double TLoudnessMeter::SamplePeak() const { return LargestPeak(fState, fChannels, ebur128_sample_peak); }

double TLoudnessMeter::TruePeak() const { return LargestPeak(fState, fChannels, ebur128_true_peak); }

std::optional<double> AlbumLoudness(const std::vector<const TLoudnessMeter*>& meters) {
    std::vector<ebur128_state*> states;
    for (const TLoudnessMeter* meter : meters)
        if (meter && meter->fState) states.push_back(State(meter->fState));
    if (states.empty()) return std::nullopt;
    double loudness = 0;
    // The gate runs over the blocks of all tracks together, so the result is not the average of
    // their loudnesses.
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &loudness) != EBUR128_SUCCESS ||
        !std::isfinite(loudness))
        return std::nullopt;
    return loudness;
}

std::string GainText(double loudness) {
    char text[32];
    // A track at -14.79 LUFS gives -18 + 14.79 = "-3.21 dB"; the plus flag keeps the sign on
    // positive gains.
    std::snprintf(text, sizeof text, "%+.2f dB", kReplayGainReference - loudness);
    return text;
}

std::string PeakText(double peak) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

}  // namespace sw
