#pragma once
// EBU R128 loudness of a track fed block by block (libebur128): the integrated loudness, the
// sample peak and, where asked, the true peak; several tracks together give the album's
// loudness. ReplayGain 2.0 gains are -18 LUFS less the loudness. Qt-free; one thread at a
// time per meter.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sw {

constexpr double kReplayGainReference = -18.0;  // LUFS

class TLoudnessMeter {
public:
    enum class TPeak { Sample, True };
    // Throws EUserError when libebur128 takes neither the channels nor the rate.
    TLoudnessMeter(unsigned channels, uint32_t rate, TPeak peak);
    ~TLoudnessMeter();
    TLoudnessMeter(TLoudnessMeter&&) noexcept;
    TLoudnessMeter& operator=(TLoudnessMeter&&) noexcept;

    // Interleaved frames: signed samples of bits bits (as held in 32 bits), or 16-bit ones.
    void AddInt(const int32_t* samples, size_t frames, unsigned bits);
    void AddShort(const int16_t* samples, size_t frames);
    void AddFloat(const float* samples, size_t frames);

    // LUFS; none for a track with no block above the absolute gate (silence, or too short).
    std::optional<double> Integrated() const;
    // The largest of the channels' peaks, 1.0 full scale.
    double SamplePeak() const;
    double TruePeak() const;  // TPeak::True only; 0 otherwise

private:
    friend std::optional<double> AlbumLoudness(const std::vector<const TLoudnessMeter*>& meters);
    void* fState = nullptr;  // libebur128's state, whose type is an unnamed struct
    unsigned fChannels = 0;
    std::vector<float> fScratch;
};

// The loudness of every track as one programme; none when no track has any.
std::optional<double> AlbumLoudness(const std::vector<const TLoudnessMeter*>& meters);

// "-3.21 dB", "+1.05 dB": a ReplayGain gain for loudness.
std::string GainText(double loudness);
// "0.987654": a ReplayGain peak.
std::string PeakText(double peak);

}  // namespace sw
