// Tracks written as CD audio: against sox's own conversion of the whole document, each track
// exactly its sectors long, the byte copy kept for CD-format documents, and what a failed or
// aborted conversion leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/output/ConvertTesting.h"
#include "output/CdConverter.h"
#include "output/TrackWriter.h"
#include "platform/Errors.h"
#include "tracks/CdLayout.h"

using namespace sw;
using namespace swtest;

namespace {

class TQuietProgress : public TExportProgress {
public:
    void Begin(const std::string&, uint32_t maximum) override { total = maximum; }
    void Step(uint32_t position) override {
        last = position;
        ++steps;
    }
    bool Aborted() const override { return abortAtStep > 0 && steps >= abortAtStep; }
    void End() override {}
    void Describe(const std::string&) override {}
    uint32_t total = 0, last = 0;
    int steps = 0, abortAtStep = 0;
};

// A document of `sectors` whole sectors and a third of one more, of the signal in format f,
// open for reading as the editor holds it.
class ConvertedDocument {
public:
    ConvertedDocument(const SourceFormat& f, uint32_t sectors) : format(FormatOf(f)) {
        sectorBytes = SectorBytesOf(format);
        const uint64_t frames = uint64_t(sectors) * (sectorBytes / format.nBlockAlign) + sectorBytes / format.nBlockAlign / 3;
        data = SignalBytes(f, frames);
        file = std::make_unique<TempFile>(WavOf(f, data));
        dataOffset = f.tag == 3 ? 46 : 44;
        source.Open(file->path(), MMIO_READ | MMIO_DENYWRITE);
    }
    uint32_t Sectors(uint32_t n) const { return n * sectorBytes; }
    uint32_t Size() const { return uint32_t(data.size()); }

    WAVEFORMATEX format;
    uint32_t sectorBytes = 0;
    uint32_t dataOffset = 44;
    Bytes data;
    std::unique_ptr<TempFile> file;
    TMmioFile source;
};

std::string Export(ConvertedDocument& doc, const std::vector<TTrackToWrite>& items, const std::string& folder,
                   TExportFormat format, TQuietProgress& progress) {
    try {
        WriteTracks(items, doc.source, doc.dataOffset, doc.format, folder + "/", progress, TSourceReadErrors::Export,
                    {format, doc.Size(), "album"});
    } catch (const EUserError& e) {
        return e.what();
    }
    return "";
}

class CdExport : public ::testing::TestWithParam<SourceFormat> {};

// Each track's samples against the same stretch of sox's conversion of the whole document:
// level within 0.01 dB and correlation above 0.9999 over every track, and at a track's edges,
// where the resampler's pre-roll matters, a difference 65 dB below the signal.
TEST_P(CdExport, TracksMatchSoxsConversionAndKeepTheirSectors) {
    if (!HasTool("sox")) GTEST_SKIP() << "sox not installed";
    const SourceFormat& f = GetParam();
    ConvertedDocument doc(f, 160);
    const ScratchDir out(std::string("cd-export-") + f.name);

    const ToolResult sox = RunTool("sox -V1 " + Quoted(doc.file->path()) + " -b 16 " + Quoted(out / "sox.wav") +
                                   " channels 2 rate -h 44100");
    ASSERT_EQ(sox.status, 0) << sox.output;
    const std::vector<int16_t> reference = Samples16(DataChunkOf(ReadAll(out / "sox.wav")));

    // The middle track is left out: its neighbours still read into it for their edges.
    const std::vector<TTrackToWrite> items = {{true, "one", 0, doc.Sectors(70)},
                                              {false, "gap", doc.Sectors(70), doc.Sectors(9)},
                                              {true, "three", doc.Sectors(79), doc.Size() - doc.Sectors(79)}};
    TQuietProgress progress;
    ASSERT_EQ(Export(doc, items, out.path(), TExportFormat::Cd, progress), "");
    EXPECT_EQ(progress.last, items[0].Length + items[2].Length) << "progress counts the tracks' own bytes";

    for (const TTrackToWrite& item : {items[0], items[2]}) {
        SCOPED_TRACE(item.Name);
        const Bytes file = ReadAll(out / (item.Name + ".wav"));
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 36),
                  Bytes({1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0}))
            << "PCM, 2 channels, 44100 Hz, 176400 bytes/s, 4-byte frames, 16 bits";
        const std::vector<int16_t> ours = Samples16(DataChunkOf(file));
        const uint64_t from = CdFramesAt(item.Start, doc.format);
        const uint64_t frames = CdFramesAt(item.Start + item.Length, doc.format) - from;
        ASSERT_EQ(ours.size(), frames * 2);
        if (item.Start + item.Length != doc.Size()) {
            EXPECT_EQ(frames, item.Length / doc.sectorBytes * 588);
        }
        // sox may end a frame or two short of the part sector at the very end.
        const size_t count = std::min<size_t>(ours.size(), reference.size() - from * 2);
        ASSERT_GT(count + 8, ours.size());
        const Agreement a = Compare(ours.data(), reference.data() + from * 2, count);
        EXPECT_LT(std::abs(a.levelDb), 0.01) << a.levelDb;
        EXPECT_GT(a.correlation, 0.9999) << a.correlation;
        // The first and the last 20 ms, where a track converted without the audio around it
        // rings: the difference stays near the dither's level (a cut without it reaches -45 dB).
        constexpr size_t kEdge = 2 * 882;
        for (const size_t at : {size_t(0), count - kEdge}) {
            const Agreement edge = Compare(ours.data() + at, reference.data() + from * 2 + at, kEdge);
            EXPECT_LT(edge.residualDb, -65.0) << "at sample " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CdExport,
                         ::testing::Values(SourceFormat{"pcm24_96000_stereo", 1, 24, 2, 96000},
                                           SourceFormat{"pcm16_48000_mono", 1, 16, 1, 48000},
                                           SourceFormat{"float_44100_stereo", 3, 32, 2, 44100},
                                           SourceFormat{"pcm8_22050_mono", 1, 8, 1, 22050},
                                           SourceFormat{"pcm32_88200_stereo", 1, 32, 2, 88200},
                                           SourceFormat{"float_192000_mono", 3, 32, 1, 192000},
                                           SourceFormat{"pcm24_44100_mono", 1, 24, 1, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate that is no whole number of frames per 1/75 s: the sectors still carry over one for one.
TEST(CdExportRules, EveryRateKeepsTheSectorCountOfEachTrack) {
    for (uint32_t rate : {8000u, 11025u, 32000u, 37800u, 176400u}) {
        SCOPED_TRACE(rate);
        ConvertedDocument doc({"r", 1, 16, 2, rate}, 40);
        const ScratchDir out("cd-export-rates");
        TQuietProgress progress;
        ASSERT_EQ(Export(doc, {{true, "a", 0, doc.Sectors(13)}, {true, "b", doc.Sectors(13), doc.Sectors(27)}},
                         out.path(), TExportFormat::Cd, progress),
                  "");
        EXPECT_EQ(DataChunkOf(ReadAll(out / "a.wav")).size(), 13u * 2352);
        EXPECT_EQ(DataChunkOf(ReadAll(out / "b.wav")).size(), 27u * 2352);
    }
}

// A CD-format document is copied byte for byte, as "as recorded" writes it.
TEST(CdExportRules, CdFormatDocumentIsCopiedUnchanged) {
    ConvertedDocument doc({"cd", 1, 16, 2, 44100}, 20);
    const ScratchDir out("cd-export-copy");
    const std::vector<TTrackToWrite> items = {{true, "a", 0, doc.Sectors(5)}, {true, "b", doc.Sectors(5), doc.Size() - doc.Sectors(5)}};
    TQuietProgress progress;
    ASSERT_EQ(Export(doc, items, out.path(), TExportFormat::Cd, progress), "");
    for (const TTrackToWrite& item : items)
        EXPECT_EQ(DataChunkOf(ReadAll(out / (item.Name + ".wav"))),
                  Bytes(doc.data.begin() + item.Start, doc.data.begin() + item.Start + item.Length));
}

// Fed in cuts that split frames, the converter gives what it gives for the stretch at once.
TEST(CdConverterRules, FramesCutAcrossCallsConvertAsWhole) {
    for (const SourceFormat& f : {SourceFormat{"a", 1, 24, 2, 96000}, SourceFormat{"b", 1, 24, 1, 44100}}) {
        SCOPED_TRACE(f.rate);
        const WAVEFORMATEX format = FormatOf(f);
        const Bytes data = SignalBytes(f, 20 * (SectorBytesOf(format) / format.nBlockAlign));
        TSampleLayout layout;
        ASSERT_TRUE(SampleLayoutOf(format, layout));
        const uint32_t sectorFrames = SectorBytesOf(format) / format.nBlockAlign;
        auto run = [&](size_t cut) {
            TCdConverter converter(layout, sectorFrames, {0, 20 * 588}, 7);
            std::vector<int16_t> all;
            for (size_t at = 0; at < data.size(); at += cut) {
                const auto got = converter.Put(data.data() + at, std::min(cut, data.size() - at));
                all.insert(all.end(), got.begin(), got.end());
            }
            const auto tail = converter.Finish();
            all.insert(all.end(), tail.begin(), tail.end());
            return all;
        };
        const std::vector<int16_t> whole = run(data.size());
        EXPECT_EQ(whole.size(), 20u * 588 * 2);
        EXPECT_EQ(run(7), whole);
        EXPECT_EQ(run(4096 + 1), whole);
    }
}

// Converted tracks keep the WAV export's promise: a track cut short by Abort or a full disk
// stays only under its partial name, an earlier file of its name stays as it was.
TEST(CdExportRules, FailuresLeaveOnlyAPartialFile) {
    struct Case {
        const char* name;
        TExportFormat format;
        bool fullDisk;
        const char* extension;
        std::string message;  // the start of it
        bool keepsPartial;    // a FLAC stream cut by a failed write cannot be closed as valid
    };
    const Case cases[] = {
        {"cd abort", TExportFormat::Cd, false, ".wav", "Canceled by user", true},
        {"cd full", TExportFormat::Cd, true, ".wav", "Unable to write file", true},
        {"flac abort", TExportFormat::Flac, false, ".flac", "Canceled by user", true},
        {"flac-cd full", TExportFormat::FlacCd, true, ".flac", "Unable to write file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertedDocument doc({"n", 1, 24, 2, 96000}, 400);  // three blocks and more
        const ScratchDir out("cd-export-fail");
        const std::string final = out / (std::string("t") + c.extension);
        std::ofstream(final, std::ios::binary) << "earlier";
        TQuietProgress progress;
        progress.abortAtStep = c.fullDisk ? 0 : 2;
        std::string message;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fullDisk) limit = std::make_unique<FileSizeLimit>(100000);
            message = Export(doc, {{true, "t", 0, doc.Sectors(400)}, {true, "later", 0, doc.Sectors(4)}}, out.path(),
                             c.format, progress);
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        const std::string partial = out / (std::string("t.partial") + c.extension);
        EXPECT_EQ(message.find("The part written is kept as \"" + partial + "\".") != std::string::npos, c.keepsPartial)
            << message;
        EXPECT_EQ(Exists(partial), c.keepsPartial);
        EXPECT_EQ(ReadAll(final), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        EXPECT_FALSE(Exists(out / (std::string("later") + c.extension)));
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out.path())) ++files;
        EXPECT_EQ(files, c.keepsPartial ? 2u : 1u) << "no hidden file left behind";
        if (!c.fullDisk && std::string(c.extension) == ".flac" && HasTool("flac")) {
            const ToolResult test = RunTool("flac -t -s " + Quoted(partial));
            EXPECT_EQ(test.status, 0) << test.output;
        }
    }
}

}  // namespace
