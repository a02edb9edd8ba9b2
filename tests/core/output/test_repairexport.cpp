// Tracks written with their clicks repaired: the recording's file is only read, every format
// takes the repair (as recorded, CD audio, FLAC at either format), each track reports its
// clicks, and what is written differs from the clean music only by what is left of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/output/ConvertTesting.h"
#include "core/output/ExportTesting.h"
#include "core/output/QuietExportProgress.h"
#include "output/TrackWriter.h"
#include "support/ClickedMusic.h"

using namespace sw;
using namespace swtest;

namespace {

// Seven clicks are laid into synthetic music, and the clean, the clicked and the repaired
// recording are each written as two tracks in four formats. The clean export in the same format is
// the reference, so the conversion itself counts little and the difference left is mainly what
// remains of the clicks. TrackSamples brings WAV and FLAC files to the same 16-bit samples,
// EnergyBetween measures them, and TReportingProgress collects the click counts.
constexpr uint32_t kRate = 48000;  // not CD format: the CD formats resample
constexpr uint32_t kSectorFrames = kRate / 75;

class TReportingProgress : public TQuietExportProgress {
public:
    void Repaired(const std::string& name, uint32_t clicks) override { reports.emplace_back(name, clicks); }
    std::vector<std::pair<std::string, uint32_t>> reports;
};

// Interleaves the first two channels as little-endian frames of 4 bytes; both must be equally
// long.
Bytes Pcm16(const TPlanar& x) {
    Bytes out(x[0].size() * 4);
    for (size_t n = 0; n < x[0].size(); ++n)
        for (unsigned c = 0; c < 2; ++c) {
            // The upper limit stops just short of 1.0, which would scale to 32768 and wrap to
            // -32768 in 16 bits.
            const int v = int(std::lround(std::clamp(x[c][n], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
            out[n * 4 + c * 2] = uint8_t(v);
            out[n * 4 + c * 2 + 1] = uint8_t(v >> 8);
        }
    return out;
}

// The 16-bit samples of a written track, WAV or FLAC (empty when flac is missing).
std::vector<int16_t> TrackSamples(const std::string& path, const ScratchDir& dir) {
    // The length test comes first because size() - 5 would wrap around on a shorter path.
    if (path.size() > 5 && path.substr(path.size() - 5) == ".flac") {
        if (!HasTool("flac")) return {};
        const std::string raw = dir / "decoded.raw";
        const ToolResult r = RunTool("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " +
                                     Quoted(raw) + " " + Quoted(path));
        EXPECT_EQ(r.status, 0) << r.output;
        // Reading 16-bit samples fits both FLAC formats here, as the document itself has 16 bits.
        return Samples16(ReadAll(raw));
    }
    return Samples16(DataChunkOf(ReadAll(path)));
}

double EnergyBetween(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double sum = 0;
    // The difference is taken in int but squared in double, since 65535 squared would overflow an
    // int. Only the shorter length is compared.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    return sum;
}

struct TDocument {
    explicit TDocument(const Bytes& data) : bytes(WavOf({"pcm16", 1, 16, 2, kRate}, data)), file(bytes) {
        EXPECT_TRUE(source.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    }
    // Must stay declared before file, which is built from it; the test also compares the file on
    // disk with it at the end.
    Bytes bytes;
    TempFile file;
    TMmioFile source;
};

TEST(RepairExport, EveryFormatRepairedAndTheRecordingUntouched) {
    const uint32_t frames = 300 * kSectorFrames;  // 4 s: two tracks of 2 s
    const TPlanar clean = Music(2, kRate, frames);
    TPlanar noisy = clean;
    std::vector<TLaidClick> clicks;
    // Lengths run from 4 to 40 frames; the click at 9000 gets 4 + 9 = 13. Track two begins at
    // frame 150 * 640 = 96000, so three clicks fall in the first track and four in the second.
    for (uint32_t at : {9000u, 40000u, 70000u, 100000u, 131000u, 160000u, 185000u})
        clicks.push_back({at, 4 + at % 37, 0.3f, at % 3 ? 3u : 1u});
    for (const TLaidClick& c : clicks) LayClick(noisy, c);
    const Bytes noisyData = Pcm16(noisy);
    TDocument cleanDoc(Pcm16(clean)), noisyDoc(noisyData);
    const std::vector<TTrackToWrite> items = {{true, "one", 0, 150 * kSectorFrames * 4},
                                              {true, "two", 150 * kSectorFrames * 4, 150 * kSectorFrames * 4}};
    const WAVEFORMATEX format = FormatOf({"pcm16", 1, 16, 2, kRate});
    TRepairSettings repair;
    repair.Declick = true;

    for (const TExportFormat f : {TExportFormat::AsRecorded, TExportFormat::Cd, TExportFormat::Flac, TExportFormat::FlacCd}) {
        SCOPED_TRACE("format " + std::to_string(int(f)));
        const ScratchDir cleanOut("repair-clean"), noisyOut("repair-noisy"), repairedOut("repair-repaired");
        TReportingProgress progress;
        TExportOptions options;
        options.Format = f;
        options.DataSize = uint32_t(noisyData.size());
        WriteTracks(items, cleanDoc.source, 44, format, cleanOut.path() + "/", progress, TSourceReadErrors::Export,
                    options, 1);
        WriteTracks(items, noisyDoc.source, 44, format, noisyOut.path() + "/", progress, TSourceReadErrors::Export,
                    options, 1);
        // Has to be checked before the repairing run, which reports into the same object.
        EXPECT_TRUE(progress.reports.empty());  // nothing repaired, nothing reported
        options.Repair = repair;
        WriteTracks(items, noisyDoc.source, 44, format, repairedOut.path() + "/", progress, TSourceReadErrors::Export,
                    options);
        const std::vector<std::pair<std::string, uint32_t>> expected = {{"one", 3}, {"two", 4}};
        EXPECT_EQ(progress.reports, expected);

        for (const TTrackToWrite& item : items) {
            SCOPED_TRACE(item.Name);
            const std::string name = item.Name + TrackFileExtension(f);
            const auto reference = TrackSamples(cleanOut / name, cleanOut);
            // This ends the whole test, not just the track; the two WAV formats come first in the
            // list, so they have been checked by then.
            if (reference.empty()) GTEST_SKIP() << "flac not installed";
            const auto before = TrackSamples(noisyOut / name, noisyOut);
            const auto after = TrackSamples(repairedOut / name, repairedOut);
            // A repair replaces samples in place and must not change a track's length.
            ASSERT_EQ(after.size(), before.size());
            // -20 dB means that less than a hundredth of the clicks' energy is left.
            EXPECT_LT(10 * std::log10(EnergyBetween(after, reference) / EnergyBetween(before, reference)), -20.0);
            if (f != TExportFormat::AsRecorded) continue;
            // As recorded, only the samples close to a click differ from the recording's.
            const uint32_t first = item.Start / 4;
            for (uint32_t n = 0; n < after.size() / 2; ++n) {
                const uint32_t at = first + n;
                bool nearClick = false;
                // The window reaches 8 frames to either side: the click at 40000, 7 frames long,
                // covers 39992 to 40014. Adding 8 on the left rather than subtracting it from
                // Start keeps the unsigned values from wrapping.
                for (const TLaidClick& c : clicks) nearClick = nearClick || (at + 8 >= c.Start && at < c.Start + c.Frames + 8);
                if (!nearClick && (after[2 * n] != before[2 * n] || after[2 * n + 1] != before[2 * n + 1])) {
                    ADD_FAILURE() << "frame " << at << " changed far from any click";
                    // One failure per track is enough; a misplaced repair could otherwise report
                    // thousands of frames.
                    break;
                }
            }
        }
    }
    // The recording was only ever read.
    EXPECT_EQ(ReadAll(noisyDoc.file.path()), noisyDoc.bytes);
}

}  // namespace
