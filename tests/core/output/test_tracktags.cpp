// Tracks as a music library files them: FLAC files with every tag, the front cover and padding
// that metaflac lists (and edits in place), ReplayGain against ffmpeg's ebur128 filter, WAV
// files with a LIST/INFO chunk after the data where the album has fields, and the files left
// as they were where it has none. Tools that are missing skip their checks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "core/output/ConvertTesting.h"
#include "core/output/QuietExportProgress.h"
#include "output/CoverArt.h"
#include "output/FlacTrackWriter.h"
#include "output/TrackTags.h"
#include "output/TrackWriter.h"
#include "platform/Errors.h"

using namespace sw;
using namespace swtest;

namespace {

// Sixteen-bit stereo at 44100 Hz, so a frame takes 4 bytes; the sector size and the sample scaling
// below both rest on that.
constexpr SourceFormat kCd{"cd", 1, 16, 2, 44100};
// 588 frames of 4 bytes. Track positions and lengths below are whole multiples of it, so the same
// products index the source bytes directly.
constexpr uint32_t kSector = 2352;

// A PNG header as far as IHDR: what a PICTURE block states is read from it.
std::string PngHeader(uint32_t width, uint32_t height, uint8_t bits, uint8_t colourType) {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The length is passed because the literal starts with zero bytes, which would otherwise end
    // it at once. 0x0d is the 13 bytes of IHDR's content: two sizes of 4, then bits, colour type
    // and three method bytes.
    b += std::string("\0\0\0\x0d", 4) + "IHDR";
    // PNG stores its sizes with the high byte first: 500 is 0x000001F4 and goes out as 00 00 01
    // F4.
    for (uint32_t v : {width, height})
        for (int k = 3; k >= 0; --k) b += char((v >> (8 * k)) & 0xFF);
    b += char(bits);
    b += char(colourType);
    // The CRC is left at zero rather than computed, so these cases pass only while the reader
    // takes the header without checking it.
    b += std::string("\0\0\0", 3) + std::string("\0\0\0\0", 4);  // methods, CRC
    return b + "IDAT-and-the-rest";
}

// A JPEG's start, an APP0 segment and a baseline frame of components colour planes.
std::string JpegHeader(uint16_t width, uint16_t height, uint8_t components) {
    std::string b = "\xFF\xD8\xFF\xE0";
    // The segment's length counts its own two bytes: 0x0010 is 16, the whole of this string.
    b += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
    b += "\xFF\xC0";
    // A length of 17, then 8 bits per sample. The 17 bytes are 2 of length, 1 of precision, 4 of
    // sizes, 1 of component count and the 9 filler bytes added at the end; those stay 9 for a grey
    // image too, so length and content agree.
    b += std::string("\x00\x11\x08", 3);
    // Height comes before width here, the other way round from PNG. Cases with unequal sides, such
    // as 1200 by 1000, catch a swap.
    b += char(height >> 8);
    b += char(height & 0xFF);
    b += char(width >> 8);
    b += char(width & 0xFF);
    b += char(components);
    return b + std::string(9, '\x01') + "\xFF\xD9";
}

TEST(CoverArt, TheImagesHeaderGivesTypeSizeAndDepth) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* mime;
        uint32_t width, height, depth;
    };
    // Depth is bits per sample times samples per pixel. PNG colour type 2 has three samples (3 * 8
    // = 24), type 6 adds alpha (4 * 8 = 32) and type 0 has one (16). For JPEG it is 8 times the
    // component count.
    const Case cases[] = {
        {"PNG RGB", PngHeader(500, 400, 8, 2), "image/png", 500, 400, 24},
        {"PNG RGBA", PngHeader(3, 2, 8, 6), "image/png", 3, 2, 32},
        {"PNG grey 16-bit", PngHeader(640, 640, 16, 0), "image/png", 640, 640, 16},
        {"JPEG colour", JpegHeader(1200, 1000, 3), "image/jpeg", 1200, 1000, 24},
        {"JPEG grey", JpegHeader(10, 20, 1), "image/jpeg", 10, 20, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCoverImage image = CoverImageOf(c.bytes, "cover");
        EXPECT_EQ(image.Mime, c.mime);
        EXPECT_EQ(image.Width, c.width);
        EXPECT_EQ(image.Height, c.height);
        EXPECT_EQ(image.Depth, c.depth);
        EXPECT_EQ(image.Bytes, c.bytes);
    }
    // Four ways to fail: a format that is neither PNG nor JPEG, a JPEG that ends after an empty
    // segment with no frame header, a PNG of zero width, and no bytes at all.
    for (const std::string& bad : {std::string("GIF89a...."), std::string("\xFF\xD8\xFF\xE0\x00\x02", 6),
                                   PngHeader(0, 10, 8, 2), std::string()}) {
        EXPECT_THROW(CoverImageOf(bad, "cover"), EUserError) << bad;
    }
}

// The comments metaflac lists, field to values in order.
std::multimap<std::string, std::string> Comments(const std::string& list) {
    // A multimap, so that a field written twice shows up as a count of 2 instead of one value
    // hiding the other.
    std::multimap<std::string, std::string> fields;
    size_t at = 0;
    while ((at = list.find("    comment[", at)) != std::string::npos) {
        // Skips the index and the "]: " after it, so "    comment[3]: TITLE=One" leaves
        // "TITLE=One". The entry ends with its line, so a value holding a line break would be cut
        // there.
        const size_t start = list.find("]: ", at) + 3;
        const size_t end = list.find('\n', start);
        const std::string entry = list.substr(start, end - start);
        // Split at the first equals sign: a value may hold more of them, a field name may not.
        fields.emplace(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
        at = end;
    }
    return fields;
}

// A wrong count is reported but doesn't stop the test. The caller then gets an empty string for a
// missing field, or the first value listed for a repeated one.
std::string Only(const std::multimap<std::string, std::string>& fields, const std::string& key) {
    EXPECT_EQ(fields.count(key), 1u) << key;
    const auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
}

// The integrated loudness ffmpeg's ebur128 filter measures on file (printed to 0.1 LU).
std::optional<double> FfmpegLoudness(const std::string& file) {
    // ffmpeg reports on stderr, hence the redirection; the null output decodes and measures
    // without writing a file.
    const ToolResult r = RunTool("ffmpeg -nostats -hide_banner -i " + Quoted(file) + " -af ebur128 -f null - 2>&1");
    // Searched from the end because the filter also logs running values with an "I:" of their own.
    // Only the one after the summary's heading covers the whole file.
    const size_t summary = r.output.rfind("Integrated loudness:");
    const size_t at = summary == std::string::npos ? summary : r.output.find("I:", summary);
    if (at == std::string::npos) return std::nullopt;
    return std::stod(r.output.substr(at + 2));
}

// std::stod stops at the first character that isn't part of the number, so "-3.21 dB" gives -3.21.
double GainDb(const std::string& text) { return std::stod(text); }

class TaggedExport : public ::testing::Test {
protected:
    void SetUp() override {
        // Three tracks at three levels: a gain of its own for each.
        data = SignalBytes(kCd, 3u * 300 * 588);
        // The loop counts 16-bit samples, so data.size() / 6 is a third of them, or 300 sectors.
        // One lies in the quarter-level third, Two in the full-level one and Three in the
        // half-level one, and no track straddles a change of level.
        for (size_t i = 0; i < data.size() / 2; ++i) {
            const double scale = i < data.size() / 6 ? 0.25 : i < data.size() / 3 ? 1.0 : 0.5;
            int16_t s;
            std::memcpy(&s, &data[2 * i], 2);
            s = int16_t(std::lround(s * scale));
            std::memcpy(&data[2 * i], &s, 2);
        }
        file = std::make_unique<TempFile>(WavOf(kCd, data));
        ASSERT_TRUE(source.Open(file->path(), MMIO_READ | MMIO_DENYWRITE));
        album.Title = "Two Sides";
        album.Artist = "The Band";
        album.Date = "1979";
        album.Genre = "Rock";
        album.Comment = "from vinyl";
        album.DiscNumber = 1;
        album.DiscTotal = 2;
        // Numbering starts at 7 and passes over the track not selected: One is 7, Two is 8 and
        // Three is 9, though Three is the fourth item.
        album.FirstTrack = 7;
        album.TrackTotal = 12;
        // Only the artist is set, so Two takes its other fields from the album and ALBUMARTIST
        // stays "The Band".
        guest.Artist = "A Guest";
        items = {{true, "One", 0, 300 * kSector},
                 {false, "Gap", 300 * kSector, 100 * kSector},
                 {true, "Two", 400 * kSector, 200 * kSector, guest},
                 {true, "Three", 600 * kSector, 300 * kSector}};
    }
    TExportOptions Options(TExportFormat format) const {
        TExportOptions options{format, uint32_t(data.size()), "side"};
        options.Tags = album;
        return options;
    }
    void Export(const TExportOptions& options) {
        TQuietExportProgress progress;
        // 44 is the offset of the samples in the source, past its plain WAV header; item positions
        // count from there.
        WriteTracks(items, source, 44, FormatOf(kCd), out.path() + "/", progress, TSourceReadErrors::Export, options);
    }

    Bytes data;
    std::unique_ptr<TempFile> file;
    // Declared after the temporary file, so it is destroyed before the file whose path it has
    // open.
    TMmioFile source;
    ScratchDir out{"tagged-export"};
    TAlbum album;
    TTrackTags guest;
    std::vector<TTrackToWrite> items;
};

TEST_F(TaggedExport, FlacCarriesEveryTagTheCoverAndPaddingAsMetaflacListsThem) {
    if (!HasTool("metaflac")) GTEST_SKIP() << "flac not installed";
    const std::string png = PngHeader(300, 300, 8, 2);
    const TempFile cover(Bytes(png.begin(), png.end()), ".png");
    TExportOptions options = Options(TExportFormat::Flac);
    options.CoverPath = cover.path();
    Export(options);

    struct Expected {
        const char* name;
        const char* artist;
        const char* number;
    };
    for (const Expected& e : {Expected{"One", "The Band", "7"}, Expected{"Two", "A Guest", "8"},
                              Expected{"Three", "The Band", "9"}}) {
        SCOPED_TRACE(e.name);
        const std::string flac = out / (std::string(e.name) + ".flac");
        const ToolResult list = RunTool("metaflac --list " + Quoted(flac));
        ASSERT_EQ(list.status, 0) << list.output;
        const auto fields = Comments(list.output);
        EXPECT_EQ(Only(fields, "TITLE"), e.name);
        EXPECT_EQ(Only(fields, "ARTIST"), e.artist);
        EXPECT_EQ(Only(fields, "ALBUM"), "Two Sides");
        EXPECT_EQ(Only(fields, "ALBUMARTIST"), "The Band");
        EXPECT_EQ(Only(fields, "DATE"), "1979");
        EXPECT_EQ(Only(fields, "GENRE"), "Rock");
        EXPECT_EQ(Only(fields, "TRACKNUMBER"), e.number);
        EXPECT_EQ(Only(fields, "TRACKTOTAL"), "12");
        EXPECT_EQ(Only(fields, "DISCNUMBER"), "1");
        EXPECT_EQ(Only(fields, "DISCTOTAL"), "2");
        EXPECT_EQ(Only(fields, "COMMENT"), "from vinyl");
        for (const char* gain : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
                                 "REPLAYGAIN_ALBUM_PEAK"})
            EXPECT_EQ(fields.count(gain), 1u) << gain;
        // The block is matched as one run of text, so the order and the empty description count as
        // well. The depth of 24 is worked out from the PNG header, and the data length is that of
        // the whole image file.
        EXPECT_NE(list.output.find("  type: 3 (Cover (front))\n  MIME type: image/png\n  description: \n"
                                   "  width: 300\n  height: 300\n  depth: 24\n  colors: 0 (unindexed)\n"
                                   "  data length: " + std::to_string(png.size()) + "\n"),
                  std::string::npos)
            << list.output;
        // Padding comes last, so a comment block that grows can push the blocks behind it into
        // that space without moving the audio.
        EXPECT_NE(list.output.find("type: 1 (PADDING)\n  is last: true\n"), std::string::npos) << list.output;

        // A tagger's edit fits in the padding: the file keeps its size, the audio is not rewritten.
        struct stat before {}, after {};
        ASSERT_EQ(::stat(flac.c_str(), &before), 0);
        // The new entry needs 13 bytes, 4 for its length and 9 for "MOOD=calm". Without enough
        // padding metaflac would have to write the file anew, and its size would change.
        ASSERT_EQ(RunTool("metaflac --set-tag=MOOD=calm " + Quoted(flac)).status, 0);
        ASSERT_EQ(::stat(flac.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        // Decodes the whole file and compares the audio with the checksum in its header, so an
        // edit that damaged the stream fails here.
        EXPECT_EQ(RunTool("flac -t -s " + Quoted(flac)).status, 0);
    }
    EXPECT_FALSE(Exists(out / "Gap.flac"));
}

TEST_F(TaggedExport, GainsAreEighteenLufsLessWhatFfmpegMeasures) {
    if (!HasTool("metaflac") || !HasTool("ffmpeg")) GTEST_SKIP() << "flac or ffmpeg not installed";
    Export(Options(TExportFormat::FlacCd));
    double albumPeak = 0;
    std::string albumGain, albumPeakText;
    for (const char* name : {"One", "Two", "Three"}) {
        SCOPED_TRACE(name);
        const std::string flac = out / (std::string(name) + ".flac");
        const auto fields = Comments(RunTool("metaflac --list " + Quoted(flac)).output);
        const std::optional<double> loudness = FfmpegLoudness(flac);
        ASSERT_TRUE(loudness);
        // A track measured at -20.0 LUFS should carry a gain of +2.0 dB. ffmpeg's printed value is
        // itself rounded by up to 0.05, which uses half of the tolerance.
        EXPECT_NEAR(GainDb(Only(fields, "REPLAYGAIN_TRACK_GAIN")), -18.0 - *loudness, 0.1);
        EXPECT_NE(Only(fields, "REPLAYGAIN_TRACK_GAIN").find(" dB"), std::string::npos);
        albumPeak = std::max(albumPeak, std::stod(Only(fields, "REPLAYGAIN_TRACK_PEAK")));
        // The first track's album values become the reference the later tracks are held against.
        if (albumGain.empty()) albumGain = Only(fields, "REPLAYGAIN_ALBUM_GAIN");
        if (albumPeakText.empty()) albumPeakText = Only(fields, "REPLAYGAIN_ALBUM_PEAK");
        EXPECT_EQ(Only(fields, "REPLAYGAIN_ALBUM_GAIN"), albumGain) << "one album gain for all";
        EXPECT_EQ(Only(fields, "REPLAYGAIN_ALBUM_PEAK"), albumPeakText);
    }
    EXPECT_NEAR(std::stod(albumPeakText), albumPeak, 1e-6) << "the loudest track's peak";
    // The album as one programme: the tracks one after the other.
    const std::string joined = out / "album.wav";
    // Album loudness has to be measured on the joined audio: its gate depends on the level of the
    // whole programme, so it can't be had by averaging the three track values. The unselected gap
    // has no file and takes no part.
    ASSERT_EQ(RunTool("ffmpeg -nostats -hide_banner -loglevel error -i " + Quoted(out / "One.flac") + " -i " +
                      Quoted(out / "Two.flac") + " -i " + Quoted(out / "Three.flac") +
                      " -filter_complex concat=n=3:v=0:a=1 " + Quoted(joined))
                  .status,
              0);
    const std::optional<double> albumLoudness = FfmpegLoudness(joined);
    ASSERT_TRUE(albumLoudness);
    EXPECT_NEAR(GainDb(albumGain), -18.0 - *albumLoudness, 0.1);
}

TEST_F(TaggedExport, WithoutGainNoReplayGainTags) {
    if (!HasTool("metaflac")) GTEST_SKIP() << "flac not installed";
    TExportOptions options = Options(TExportFormat::Flac);
    options.Gain = false;
    Export(options);
    const auto fields = Comments(RunTool("metaflac --list " + Quoted(out / "One.flac")).output);
    EXPECT_EQ(fields.count("REPLAYGAIN_TRACK_GAIN") + fields.count("REPLAYGAIN_ALBUM_GAIN"), 0u);
    EXPECT_EQ(Only(fields, "TITLE"), "One");
}

// The fields of a LIST/INFO chunk after the data chunk of a WAV file.
std::map<std::string, std::string> InfoAfterData(const Bytes& file) {
    std::map<std::string, std::string> fields;
    bool afterData = false;
    // Starts past "RIFF", the size and "WAVE", then steps from chunk to chunk while an 8-byte
    // chunk header still fits.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = Le32At(file, at + 4);
        const std::string id(file.begin() + long(at), file.begin() + long(at + 4));
        if (id == "data") afterData = true;
        // A LIST chunk ahead of the data is passed over, so a misplaced one gives an empty map and
        // fails the comparison.
        if (id == "LIST" && afterData && std::memcmp(&file[at + 8], "INFO", 4) == 0)
            for (size_t f = at + 12; f + 8 <= at + 8 + size;) {
                const uint32_t n = Le32At(file, f + 4);
                // The stored size includes the value's terminating zero, which is dropped here;
                // this relies on n being at least 1.
                fields[std::string(file.begin() + long(f), file.begin() + long(f + 4))] =
                    std::string(file.begin() + long(f + 8), file.begin() + long(f + 8 + n - 1));
                // Chunks are padded to an even length that their size doesn't count. "Rock" has n
                // = 5, so the step is 8 + 5 + 1 = 14; "Two" has n = 4 and needs no pad.
                f += 8 + n + (n & 1);
            }
        at += 8 + size + (size & 1);
    }
    return fields;
}

TEST_F(TaggedExport, WavTracksOfATaggedAlbumCarryAnInfoChunkAfterTheirData) {
    // The source already has the CD's format, so both exports must hold the same samples. The
    // second pass writes over the files of the first.
    for (const TExportFormat format : {TExportFormat::AsRecorded, TExportFormat::Cd}) {
        Export(Options(format));
        const Bytes two = ReadAll(out / "Two.wav");
        EXPECT_EQ(DataChunkOf(two), Bytes(data.begin() + 400 * kSector, data.begin() + 600 * kSector));
        EXPECT_EQ(Le32At(two, 4), two.size() - 8) << "the RIFF size holds the INFO chunk";
        const std::map<std::string, std::string> expected = {
            {"INAM", "Two"}, {"IART", "A Guest"}, {"IPRD", "Two Sides"}, {"ICRD", "1979"},
            {"IGNR", "Rock"}, {"ITRK", "8"},      {"ICMT", "from vinyl"}};
        // Whole maps are compared, so a field too many fails just as a missing one does.
        EXPECT_EQ(InfoAfterData(two), expected);
        if (HasTool("ffprobe")) {
            const ToolResult probe = RunTool("ffprobe -hide_banner " + Quoted(out / "Two.wav") + " 2>&1");
            EXPECT_NE(probe.output.find("artist          : A Guest"), std::string::npos) << probe.output;
            EXPECT_NE(probe.output.find("album           : Two Sides"), std::string::npos) << probe.output;
        }
    }
    // An album without fields leaves the tracks the plain copies they always were.
    album = TAlbum();
    // Two has an artist of its own besides the album's fields, so both are cleared.
    items[2].Tags = TTrackTags();
    Export(Options(TExportFormat::AsRecorded));
    // Header and samples alone, 44 + 200 * 2352 = 470444 bytes, with no chunk after the data.
    EXPECT_EQ(ReadAll(out / "Two.wav").size(), 44u + 200 * kSector);
}

TEST_F(TaggedExport, ACoverThatCannotBeReadStopsTheExportBeforeAnyTrack) {
    TExportOptions options = Options(TExportFormat::Flac);
    options.CoverPath = out / "missing.jpg";
    EXPECT_THROW(Export(options), EUserError);
    EXPECT_FALSE(Exists(out / "One.flac"));
}

TEST(AppendFlacComments, RefusesWhatThePaddingCannotHoldAndLeavesTheFile) {
    if (!HasTool("flac")) GTEST_SKIP() << "flac not installed";
    const ScratchDir dir("append-comments");
    const std::string flac = dir / "t.flac";
    {
        TFlacTrackWriter writer;
        ASSERT_TRUE(writer.Create(flac, {44100, 2, 16, 4}, {{{"TITLE", "t"}}, nullptr}));
        // Four stereo frames, interleaved; Write is given the count of frames, not of samples.
        const int32_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(writer.Write(samples, 4));
        ASSERT_TRUE(writer.Finish());
    }
    const Bytes before = ReadAll(flac);
    // The value alone is as long as the padding, so with its name and length field it can't fit.
    // The refusal comes back as an errno value and must leave every byte of the file in place.
    EXPECT_EQ(AppendFlacComments(flac, {{"LYRICS", std::string(kFlacPaddingBytes, 'x')}}), EFBIG);
    EXPECT_EQ(ReadAll(flac), before);
    ASSERT_EQ(AppendFlacComments(flac, {{"MOOD", "calm"}}), 0);
    EXPECT_EQ(ReadAll(flac).size(), before.size());
    // Index 1 shows the comment was added behind TITLE, which keeps index 0.
    EXPECT_NE(RunTool("metaflac --list " + Quoted(flac)).output.find("comment[1]: MOOD=calm\n"), std::string::npos);
    EXPECT_EQ(RunTool("flac -t -s " + Quoted(flac)).status, 0);

    const TempFile notFlac(Bytes(100, 0), ".flac");
    // A hundred zero bytes lack the FLAC marker; such a file is refused with the same code as one
    // short of padding.
    EXPECT_EQ(AppendFlacComments(notFlac.path(), {{"MOOD", "calm"}}), EFBIG);
}

}  // namespace
