// Tracks written as FLAC: what `flac -d` decodes is the exported PCM bit for bit, at the
// document's format and at CD format, and `metaflac` finds the tags and the sample count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/output/ConvertTesting.h"
#include "core/output/QuietExportProgress.h"
#include "output/TrackWriter.h"
#include "platform/Errors.h"

using namespace sw;
using namespace swtest;

namespace {

// Each FlacCase runs one parameterized test: a signal document goes through WriteTracks as two
// exported tracks around a skipped one, and the flac and metaflac tools judge the files.
// DecodedByFlac turns a track back into headerless signed samples, which are compared with what
// the case calls for: the source bytes, the WAV export at CD format, or the float values within a
// tolerance. The metaflac listing then has to show the tags, the sample count and the rate.
struct FlacCase {
    SourceFormat source;
    TExportFormat format;
};

class FlacExport : public ::testing::TestWithParam<FlacCase> {};

// The signed little-endian samples `flac -d` writes of file.
Bytes DecodedByFlac(const std::string& flacFile, const std::string& rawFile) {
    // Both tracks decode to the same raw file name, so -f has to let the second overwrite the
    // first.
    const ToolResult r = RunTool("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " +
                                 Quoted(rawFile) + " " + Quoted(flacFile));
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadAll(rawFile);
}

// What a track of PCM bytes is as signed samples: 8-bit made signed, the rest as they are.
Bytes SignedPcm(const Bytes& data, uint16_t bits) {
    Bytes out = data;
    // 8-bit WAV samples are unsigned around 128, and flipping the top bit takes 128 away: 0x80
    // becomes 0, 0xFF becomes 127 and 0x00 becomes -128.
    if (bits == 8)
        for (uint8_t& b : out) b ^= 0x80;
    return out;
}

TEST_P(FlacExport, DecodesToTheExportedPcmAndCarriesTheTags) {
    if (!HasTool("flac") || !HasTool("metaflac")) GTEST_SKIP() << "flac not installed";
    const FlacCase& c = GetParam();
    const WAVEFORMATEX format = FormatOf(c.source);
    const uint32_t sectorBytes = SectorBytesOf(format);
    const Bytes data = SignalBytes(c.source, 50 * (sectorBytes / format.nBlockAlign));
    const TempFile file(WavOf(c.source, data));
    TMmioFile source;
    ASSERT_TRUE(source.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    // The samples start after 12 bytes of RIFF header, 8 of chunk header, the format record and 8
    // more of chunk header: 12 + 8 + 16 + 8 = 44, or 46 with the 18-byte float record.
    const uint32_t offset = c.source.tag == 3 ? 46 : 44;
    const ScratchDir out(std::string("flac-export-") + c.source.name);
    // The quotes in the first name have to survive in both the file name and the TITLE tag.
    const std::vector<TTrackToWrite> items = {{true, "Intro \"live\"", 0, 20 * sectorBytes},
                                              {false, "skipped", 20 * sectorBytes, 5 * sectorBytes},
                                              {true, "Zweite Seite", 25 * sectorBytes, 25 * sectorBytes}};
    TQuietExportProgress progress;
    WriteTracks(items, source, offset, format, out.path() + "/", progress, TSourceReadErrors::Export,
                {c.format, uint32_t(data.size()), "Live at the Hall"});
    // The same tracks as CD-format WAV files: FLAC at CD format must hold just those samples.
    if (c.format == TExportFormat::FlacCd)
        WriteTracks(items, source, offset, format, out.path() + "/", progress, TSourceReadErrors::Export,
                    {TExportFormat::Cd, uint32_t(data.size()), "Live at the Hall"});

    // Counts written tracks only, so "Zweite Seite", third in the list, must carry TRACKNUMBER=2.
    int number = 0;
    for (const TTrackToWrite& item : {items[0], items[2]}) {
        SCOPED_TRACE(item.Name);
        ++number;
        const std::string flac = out / (item.Name + ".flac");
        const Bytes decoded = DecodedByFlac(flac, out / "decoded.raw");
        const Bytes track(data.begin() + item.Start, data.begin() + item.Start + item.Length);
        uint64_t frames = 0;
        if (c.format == TExportFormat::FlacCd) {
            const Bytes wav = DataChunkOf(ReadAll(out / (item.Name + ".wav")));
            EXPECT_EQ(decoded, wav);
            frames = wav.size() / 4;
            // The rates used for this format divide by 75, so each sector becomes exactly 588 CD
            // frames: 20 sectors give 11760, 25 give 14700.
            EXPECT_EQ(frames, item.Length / sectorBytes * 588);
        } else if (c.source.tag == 3) {
            // Floats become 24-bit integers: within a dither step of the float value.
            ASSERT_EQ(decoded.size(), track.size() / 4 * 3);
            frames = track.size() / format.nBlockAlign;
            // Walks samples, not frames: 4 bytes of float in the source stand against 3 decoded
            // bytes.
            for (size_t i = 0; i < track.size() / 4; ++i) {
                float x;
                std::memcpy(&x, &track[4 * i], 4);
                // The three bytes fill the top of a 32-bit word, so shifting back down extends the
                // sign: FF FF FF gives -1, not 16777215.
                const int32_t v = int32_t(uint32_t(decoded[3 * i]) << 8 | uint32_t(decoded[3 * i + 1]) << 16 |
                                          uint32_t(decoded[3 * i + 2]) << 24) >> 8;
                // Full scale is 2^23, so 0.5 may decode as 4194303 to 4194305. Signal peaks below
                // 0.9 * 0.65 = 0.585, so clipping plays no part here.
                ASSERT_LE(std::abs(double(v) - double(x) * 8388608.0), 1.5) << i;
            }
        } else {
            EXPECT_EQ(decoded, SignedPcm(track, c.source.bits));
            frames = track.size() / format.nBlockAlign;
        }
        const ToolResult list = RunTool("metaflac --list " + Quoted(flac));
        ASSERT_EQ(list.status, 0) << list.output;
        // The newline closes each match, so a longer value cannot pass, and the index pins the
        // order of the tags.
        EXPECT_NE(list.output.find("comment[0]: TITLE=" + item.Name + "\n"), std::string::npos) << list.output;
        EXPECT_NE(list.output.find("comment[1]: TRACKNUMBER=" + std::to_string(number) + "\n"), std::string::npos);
        EXPECT_NE(list.output.find("comment[2]: ALBUM=Live at the Hall\n"), std::string::npos);
        EXPECT_NE(list.output.find("total samples: " + std::to_string(frames) + "\n"), std::string::npos);
        const uint32_t rate = c.format == TExportFormat::FlacCd ? 44100 : c.source.rate;
        EXPECT_NE(list.output.find("sample_rate: " + std::to_string(rate) + " Hz\n"), std::string::npos);
    }
    EXPECT_FALSE(Exists(out / "skipped.flac"));
}

// The source name serves as test name and scratch folder, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, FlacExport,
    ::testing::Values(FlacCase{{"pcm16_44100_stereo", 1, 16, 2, 44100}, TExportFormat::Flac},
                      FlacCase{{"pcm24_96000_stereo", 1, 24, 2, 96000}, TExportFormat::Flac},
                      FlacCase{{"pcm8_22050_mono", 1, 8, 1, 22050}, TExportFormat::Flac},
                      FlacCase{{"pcm32_48000_mono", 1, 32, 1, 48000}, TExportFormat::Flac},
                      FlacCase{{"float_48000_stereo", 3, 32, 2, 48000}, TExportFormat::Flac},
                      FlacCase{{"cd_from_pcm24_96000", 1, 24, 2, 96000}, TExportFormat::FlacCd},
                      FlacCase{{"cd_from_pcm16_44100_mono", 1, 16, 1, 44100}, TExportFormat::FlacCd},
                      FlacCase{{"cd_from_cd", 1, 16, 2, 44100}, TExportFormat::FlacCd}),
    [](const auto& info) { return std::string(info.param.source.name); });

}  // namespace
