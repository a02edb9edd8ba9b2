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
        const uint64_t from = CdFramesAt(item.Start, doc.Size(), doc.format);
        const uint64_t frames = CdFramesAt(item.Start + item.Length, doc.Size(), doc.format) - from;
        ASSERT_EQ(ours.size(), frames * 2);
        // On the CD sectors of their times: where a sector is whole frames, the same sectors.
        if (item.Start + item.Length != doc.Size() && f.rate % 75 == 0) {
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
            // The recording's own start has no audio before it for either converter, and at
            // 8000 Hz their filters start up differently there.
            const double limit = item.Start == 0 && at == 0 && f.rate < 11025 ? -55.0 : -65.0;
            EXPECT_LT(edge.residualDb, limit) << "at sample " << at;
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
                                           SourceFormat{"pcm24_44100_mono", 1, 24, 1, 44100},
                                           // A sector of these is no whole number of frames.
                                           SourceFormat{"pcm16_16000_stereo", 1, 16, 2, 16000},
                                           SourceFormat{"pcm16_8000_mono", 1, 16, 1, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every rate keeps its time, also one whose 1/75 s is no whole number of frames: ten seconds
// are ten seconds of CD audio, with no drift along the recording, and a split lies on the CD
// sector its time falls in.
TEST(CdExportRules, EveryRateKeepsTheTimeOfEachTrack) {
    const struct {
        uint32_t rate;
        uint32_t splitCdSector;  // where the document's sector 300 lies
    } rows[] = {{8000, 298}, {11025, 300}, {16000, 299}, {32000, 299}, {37800, 300}, {176400, 300}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        const SourceFormat f{"r", 1, 16, 2, row.rate};
        const WAVEFORMATEX format = FormatOf(f);
        const Bytes data = SignalBytes(f, uint64_t(10) * row.rate);
        const TempFile file(WavOf(f, data));
        TMmioFile source;
        ASSERT_TRUE(source.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
        const ScratchDir out("cd-export-rates");
        const uint32_t split = 300 * SectorBytesOf(format);
        const uint32_t size = uint32_t(data.size());
        TQuietProgress progress;
        WriteTracks({{true, "a", 0, split}, {true, "b", split, size - split}, {true, "whole", 0, size}}, source, 44,
                    format, out.path() + "/", progress, TSourceReadErrors::Export, {TExportFormat::Cd, size, ""});
        EXPECT_EQ(DataChunkOf(ReadAll(out / "a.wav")).size(), row.splitCdSector * 2352u);
        EXPECT_EQ(DataChunkOf(ReadAll(out / "b.wav")).size(), 441000 * 4 - row.splitCdSector * 2352u);
        EXPECT_EQ(DataChunkOf(ReadAll(out / "whole.wav")).size(), 441000u * 4);
    }
}

// The CD-format copy a sheet names and the tracks exported at CD format (WAV or FLAC) hold the
// same samples wherever both hold the recording: the dither of a sample and the resampler's
// grid depend on the place in the recording alone. The copy ends on a whole sector.
TEST(CdExportRules, TheCopyAndTheTracksHoldTheSameSamples) {
    for (const SourceFormat& f : {SourceFormat{"hires", 1, 24, 2, 96000}, SourceFormat{"16k", 1, 16, 2, 16000},
                                  SourceFormat{"24bit", 1, 24, 2, 44100}, SourceFormat{"mono48", 1, 16, 1, 48000},
                                  SourceFormat{"float", 3, 32, 2, 22050}}) {
        SCOPED_TRACE(f.name);
        ConvertedDocument doc(f, 700);
        const ScratchDir out("cd-export-same");
        // Across the resampler's 4-second stretches, and from and to their edges (sector 600).
        const std::vector<TTrackToWrite> tracks = {{true, "t1", 0, doc.Sectors(123)},
                                                   {true, "t2", doc.Sectors(123), doc.Sectors(401)},
                                                   {true, "t3", doc.Sectors(524), doc.Sectors(76)},
                                                   {true, "t4", doc.Sectors(600), doc.Size() - doc.Sectors(600)}};
        TQuietProgress progress;
        WriteTracks(tracks, doc.source, doc.dataOffset, doc.format, out.path() + "/", progress,
                    TSourceReadErrors::Export, {TExportFormat::Cd, doc.Size(), ""});
        TExportOptions whole{TExportFormat::Cd, doc.Size(), ""};
        whole.WholeSectors = true;
        WriteTracks({{true, "copy", 0, doc.Size()}}, doc.source, doc.dataOffset, doc.format, out.path() + "/",
                    progress, TSourceReadErrors::Export, whole);
        const std::vector<int16_t> copy = Samples16(DataChunkOf(ReadAll(out / "copy.wav")));
        EXPECT_EQ(copy.size(), CdCopyFrames(doc.Size(), doc.format) * 2);
        EXPECT_EQ(copy.size() % (588 * 2), 0u);
        for (const TTrackToWrite& t : tracks) {
            SCOPED_TRACE(t.Name);
            const std::vector<int16_t> track = Samples16(DataChunkOf(ReadAll(out / (t.Name + ".wav"))));
            const size_t at = CdFramesAt(t.Start, doc.Size(), doc.format) * 2;
            const size_t count = std::min(track.size(), copy.size() - at);
            ASSERT_GT(count, 0u);
            size_t differ = 0;
            for (size_t i = 0; i < count; ++i) differ += track[i] != copy[at + i];
            EXPECT_EQ(differ, 0u) << "of " << count << " samples";
        }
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
        auto run = [&](size_t cut) {
            TCdConverter converter(layout, {0, 20 * 588, 0});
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
