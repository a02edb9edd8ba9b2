/*
 * Reads each checked track block by block and gathers its loudness, true peak, clipped runs and DC
 * offset in one pass, then turns such results into text. The float decoding of a block feeds both
 * the meter and the sums, while integer formats are decoded again to exact integers for the clip
 * test. A read error or a cancel leaves by exception, so the caller gets the levels of every
 * checked track or none.
 */
#include "output/TrackLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "output/LoudnessMeter.h"
#include "output/SampleConvert.h"
#include "platform/Errors.h"
#include "tracks/TimeText.h"

namespace sw {

std::vector<TTrackLevels> MeasureTrackLevels(const std::vector<TTrackToWrite>& items, const TMmioFile& source,
                                             uint32_t dataOffset, const WAVEFORMATEX& format, TProgress& progress) {
    TSampleLayout layout;
    if (!SampleLayoutOf(format, layout)) throw EUserError("Unable to measure the levels: the document's format is not supported");
    uint64_t total = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) total += item.Length;
    // The total and the steps are shifted alike, so that both count in the same units.
    const unsigned scale = ProgressScale(total);
    TProgressJob job(progress, "Measuring levels", uint32_t(total >> scale));
    uint64_t done = 0;
    progress.Step(0);

    const uint32_t frameBytes = layout.FrameBytes();
    // Rounded down to whole frames, so no block splits one: 6-byte frames would turn 65536 bytes
    // into 65532.
    const uint32_t blockBytes = kTrackCopyBlockBytes / frameBytes * frameBytes;
    std::vector<uint8_t> bytes(blockBytes);
    std::vector<float> floats;
    std::vector<int32_t> ints;
    // The shift is done in 64 bits because 32-bit samples need 2^31 before the 1 is taken off.
    const int32_t top = layout.Float ? 0 : int32_t((int64_t(1) << (layout.Bits - 1)) - 1);
    std::vector<TTrackLevels> result;
    for (const TTrackToWrite& item : items) {
        if (!item.Checked) continue;
        // Meter, clip counter and sums are made anew for each track but live across its blocks.
        TLoudnessMeter meter(layout.Channels, layout.Rate, TLoudnessMeter::TPeak::True);
        TClipCounter clips(layout.Channels);
        std::vector<double> sums(layout.Channels, 0.0);
        uint64_t frames = 0;
        // An incomplete frame at the track's end is left out.
        const uint64_t length = item.Length / frameBytes * frameBytes;
        for (uint64_t at = 0; at < length;) {
            const auto n = uint32_t(std::min<uint64_t>(blockBytes, length - at));
            int error = 0;
            if (source.ReadAt(bytes.data(), n, int64_t(dataOffset + item.Start + at), &error) != int64_t(n))
                throw EUserError(std::string("Unable to read source file") + (error ? ": " + std::string(std::strerror(error)) : ""));
            const size_t count = n / frameBytes;
            floats.resize(count * layout.Channels);
            DecodeToFloat(bytes.data(), count, layout, floats.data());
            meter.AddFloat(floats.data(), count);
            if (layout.Float) {
                clips.Add(count, [&](size_t i) { return std::fabs(floats[i]) >= 1.0f; });
            } else {
                ints.resize(count * layout.Channels);
                DecodeToInt(bytes.data(), count, layout, ints.data());
                // Both ends of the range count: for 16 bits, 32767 and -32768, but not -32767.
                clips.Add(count, [&](size_t i) { return ints[i] >= top || ints[i] < -top; });
            }
            // Samples are interleaved, so the remainder is the channel; floats was resized to this
            // block, so a short last one brings no old samples.
            for (size_t i = 0; i < floats.size(); ++i) sums[i % layout.Channels] += floats[i];
            frames += count;
            at += n;
            done += n;
            progress.Step(uint32_t(done >> scale));
            if (progress.Aborted()) throw EUserError("Canceled by user");
        }
        TTrackLevels levels;
        levels.Name = item.Name;
        levels.Loudness = meter.Integrated();
        levels.TruePeak = meter.TruePeak();
        levels.ClippedRuns = clips.Runs();
        // A track without a whole frame gives 0 rather than a division by zero.
        for (double sum : sums) levels.DcOffset.push_back(frames ? sum / double(frames) : 0.0);
        result.push_back(std::move(levels));
    }
    return result;
}

double DcPercent(double offset) {
    const double percent = std::round(offset * 10000.0) / 100.0;
    // Turns negative zero into plain zero: an offset of -0.00003 rounds to -0.0 and would print as
    // "-0.00%".
    return percent == 0.0 ? 0.0 : percent;
}

std::string TrackLevelsText(const TTrackLevels& levels, size_t k) {
    std::string text = TwoDigits(int(k + 1)) + " " + levels.Name + ": ";
    char part[64];
    if (levels.Loudness) {
        std::snprintf(part, sizeof part, "%.1f LUFS", *levels.Loudness);
        text += part;
    } else {
        text += "silent";
    }
    // Zero has no logarithm and is written as -inf; a peak of 0.5 gives -6.0 dBTP.
    if (levels.TruePeak > 0) std::snprintf(part, sizeof part, ", true peak %+.1f dBTP", 20 * std::log10(levels.TruePeak));
    else std::snprintf(part, sizeof part, ", true peak -inf dBTP");
    text += part;
    text += ", " + std::to_string(levels.ClippedRuns) + (levels.ClippedRuns == 1 ? " clipped run" : " clipped runs");
    text += ", DC";
    for (size_t c = 0; c < levels.DcOffset.size(); ++c) {
        std::snprintf(part, sizeof part, "%s%+.2f%%", c ? " / " : " ", DcPercent(levels.DcOffset[c]));
        text += part;
    }
    return text;
}

}  // namespace sw
