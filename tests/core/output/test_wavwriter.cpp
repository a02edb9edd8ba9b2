// The WAV writer: the 44-byte layout, pad byte and sizes, the sizes written ahead, its
// failure messages, and its files read back by our reader and by tools nobody here wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <string>
#include <vector>

#include "core/audio/DocumentTesting.h"
#include "audio/WavWriter.h"
#include "audio/WaveDocument.h"
#include "core/output/ExportTesting.h"
#include "platform/Errors.h"

using namespace sw;
using namespace swtest;

namespace {

// Block align and byte rate are derived here, so a case gives three numbers only: 2 channels at 16
// bits make 4 bytes a frame, and 44100 frames a second then make 176400 bytes a second.
WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// One run of the parameterised tests. The name also goes into the test's name and the file's path,
// so it has to be unique and made of letters, digits and underscores, as GoogleTest requires.
struct FormatCase {
    const char* name;
    WAVEFORMATEX format;
    // Sample bytes alone, without header or pad byte. An odd count here is what makes the writer
    // add a pad byte.
    size_t dataBytes;
};

// The sizes are chosen for their parity and for block boundaries of the writes below.
const FormatCase kFormats[] = {
    {"cd_three_sectors", Pcm(2, 44100, 16), 3 * 2352},
    {"mono8_one_odd_sector", Pcm(1, 11025, 8), 147},
    {"mono8_three_odd_sectors", Pcm(1, 11025, 8), 3 * 147},
    {"mono16_22050", Pcm(1, 22050, 16), 2 * 588},
    {"stereo8_8000", Pcm(2, 8000, 8), 5000},
    {"empty", Pcm(2, 44100, 16), 0},
};

// Names the runs after the format instead of a bare index, so a failure shows which layout broke.
std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; }

// Writes data as Create, Write in uneven pieces, Finish, as the export does.
void WriteWav(const std::string& path, const WAVEFORMATEX& format, const Bytes& data) {
    TWavWriter writer;
    // The sizes ahead leave the pad byte out: for 147 data bytes the RIFF size given is 183, while
    // the finished file must say 184, so odd cases also test that Finish corrects it.
    writer.Create(path, format, uint32_t(data.size()) + 36, uint32_t(data.size()));
    size_t done = 0;
    // Each piece is 777 bytes longer than the last, so writes start at odd offsets too. 7056 bytes
    // go out as 1000, 1777, 2554 and the remaining 1725; with no data the loop is not entered and
    // the file is a bare header.
    for (size_t piece = 1000; done < data.size(); piece += 777) {
        const size_t n = std::min(piece, data.size() - done);
        ASSERT_EQ(writer.Write(data.data() + done, int32_t(n)), int32_t(n));
        done += n;
    }
    EXPECT_TRUE(writer.Finish());
    EXPECT_FALSE(writer.IsWriting());
}

// Returns the message of the EUserError that Create throws, or an empty string when it succeeds.
// In that case the destructor finishes the file, so an empty WAV is left at the path for the
// caller to deal with.
std::string CreateError(const std::string& path, const WAVEFORMATEX& format = Pcm(2, 44100, 16)) {
    TWavWriter writer;
    try {
        writer.Create(path, format, 36, 0);
    } catch (const EUserError& e) {
        // A failed Create must not leave the writer believing it has a file open.
        EXPECT_FALSE(writer.IsWriting());
        return e.what();
    }
    return "";
}

class WavWriterFormats : public ::testing::TestWithParam<FormatCase> {};

}  // namespace

TEST(WavWriterLayout, HeaderOfCdAudioIsTheFortyFourBytesFieldByField) {
    const std::string path = TempDir() + "/wavwriter-header.wav";
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    WriteWav(path, Pcm(2, 44100, 16), data);
    // Numbers are little-endian: 44100 is 0xAC44 and stands as 44 AC 00 00, 176400 is 0x2B110 and
    // stands as 10 B1 02 00. With 8 data bytes the file has 52 bytes and the RIFF size is 44, the
    // file less its first 8 bytes.
    const Bytes expected = {
        'R', 'I', 'F', 'F', 44, 0, 0, 0,            // 36 + 8
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',     //
        16, 0, 0, 0, 1, 0, 2, 0,                    // fmt size, PCM, 2 channels
        0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,         // 44100 Hz, 176400 bytes/s
        4, 0, 16, 0, 'd', 'a', 't', 'a',            // block align 4, 16 bits
        8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ReadAll(path), expected);
    std::remove(path.c_str());
}

TEST_P(WavWriterFormats, FileIsHeaderDataAndPadByteWithTrueSizes) {
    const FormatCase& c = GetParam();
    const std::string path = TempDir() + "/wavwriter-" + c.name + ".wav";
    const Bytes data = Pattern(c.dataBytes, 3);
    WriteWav(path, c.format, data);

    const Bytes file = ReadAll(path);
    // The pad byte counts in the file and in the RIFF size but not in the data size. For 147 data
    // bytes the file has 192 bytes, the RIFF size is 184 and the data size stays 147.
    const size_t pad = c.dataBytes & 1;
    ASSERT_EQ(file.size(), 44 + c.dataBytes + pad);
    EXPECT_EQ(Le32At(file, 4), 36 + c.dataBytes + pad);
    EXPECT_EQ(Le32At(file, 40), c.dataBytes);
    if (pad) {
        EXPECT_EQ(file.back(), 0);
    }
    // Built independently of the writer, pad byte included.
    EXPECT_EQ(file, Wav(c.format.nChannels, c.format.nSamplesPerSec, c.format.wBitsPerSample, data));
    std::remove(path.c_str());
}

TEST_P(WavWriterFormats, OwnReaderGivesBackFormatAndBytes) {
    const FormatCase& c = GetParam();
    const std::string path = TempDir() + "/wavwriter-back-" + c.name + ".wav";
    const Bytes data = Pattern(c.dataBytes, 11);
    WriteWav(path, c.format, data);

    TWaveDocument doc;
    TRecordingObserver observer;
    OpenWaveDocument(doc, path, observer);
    EXPECT_EQ(doc.FFormat, c.format);
    EXPECT_EQ(doc.FDataOffset, 44u);
    // An assertion that ends the test, since the buffer below is sized from the case and the read
    // relies on the document agreeing with it. For odd sizes it also shows that the reader does
    // not take the pad byte for a sample.
    ASSERT_EQ(doc.FDataSize, c.dataBytes);
    Bytes back(c.dataBytes);
    // Seek returns the new position, so 44 shows that the file pointer stands on the first data
    // byte before the read.
    ASSERT_EQ(doc.FWaveFile.Seek(doc.FDataOffset), 44);
    EXPECT_EQ(doc.FWaveFile.Read(back.data(), int32_t(back.size())), int32_t(back.size()));
    EXPECT_EQ(back, data);
    doc.FWaveFile.Close();
    std::remove(path.c_str());
}

TEST_P(WavWriterFormats, SoxAndFfprobeReadTheFileAsWritten) {
    const FormatCase& c = GetParam();
    // The tools are optional on a machine, so their absence skips the test instead of failing it.
    if (!HasTool("sox") || !HasTool("ffprobe")) GTEST_SKIP() << "sox or ffprobe not installed";
    const std::string path = TempDir() + "/wavwriter-tools-" + c.name + ".wav";
    const Bytes data = Pattern(c.dataBytes, 5);
    WriteWav(path, c.format, data);

    const SoxRead sox = ReadWithSox(path, path + ".raw");
    EXPECT_TRUE(sox.ok) << sox.messages;
    // Sox can warn about a header and still succeed, so its messages must be empty as well as its
    // result good.
    EXPECT_EQ(sox.messages, "");
    EXPECT_EQ(sox.samples, data);

    // The wrappers are turned off so that the output is bare key=value lines, which can be
    // compared as one string.
    const ToolResult probe = RunTool(
        "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,bits_per_sample "
        "-of default=noprint_wrappers=1 " + Quoted(path));
    ASSERT_EQ(probe.status, 0) << probe.output;
    // WAV keeps 8-bit samples unsigned and 16-bit samples signed and little-endian, hence the two
    // codec names.
    const std::string codec = c.format.wBitsPerSample == 8 ? "pcm_u8" : "pcm_s16le";
    // The lines are expected in ffprobe's own order, sample rate before channels, and not in the
    // order the command asks for them.
    EXPECT_EQ(probe.output, "codec_name=" + codec + "\nsample_rate=" +
                                std::to_string(c.format.nSamplesPerSec) + "\nchannels=" +
                                std::to_string(c.format.nChannels) + "\nbits_per_sample=" +
                                std::to_string(c.format.wBitsPerSample) + "\n");
    std::remove(path.c_str());
}

// Runs the three parameterised tests above on the six formats, 18 tests in all. A new row in the
// table is picked up by all three.
INSTANTIATE_TEST_SUITE_P(Formats, WavWriterFormats, ::testing::ValuesIn(kFormats), CaseName);

TEST(WavWriterLayout, SizesWrittenAheadStandUntilTheFileIsFinished) {
    // Export writes the track's sizes ahead, recording 0 and the fmt size: whatever is ahead,
    // finishing replaces it with what the file holds.
    struct Ahead {
        // What Create is given, and so what must be found at offsets 4 and 40 while the file is
        // open.
        uint32_t riff, data;
    };
    const Bytes data = Pattern(1001);
    // The first pair is nearly right: 1037 lacks the pad byte that 1001 data bytes need, and
    // finishing must make it 1038. The second pair is 0 and 16, which has nothing to do with the
    // data.
    for (const Ahead ahead : {Ahead{1001 + 36, 1001}, Ahead{0, FmtChunkBytes(Pcm(1, 8000, 8))}}) {
        SCOPED_TRACE(ahead.riff);
        const std::string path = TempDir() + "/wavwriter-ahead.wav";
        TWavWriter writer;
        writer.Create(path, Pcm(1, 8000, 8), ahead.riff, ahead.data);
        ASSERT_EQ(writer.Write(data.data(), int32_t(data.size())), int32_t(data.size()));
        // Read through a second handle while the writer still has the file open, so the bytes
        // written must already be in the file and not held back until Finish.
        const Bytes open = ReadAll(path);
        // No pad byte yet, though 1001 is odd: it would land in the middle of the samples if more
        // were written.
        ASSERT_EQ(open.size(), 44 + data.size());
        EXPECT_EQ(Le32At(open, 4), ahead.riff);
        EXPECT_EQ(Le32At(open, 40), ahead.data);

        EXPECT_TRUE(writer.Finish());
        const Bytes done = ReadAll(path);
        EXPECT_EQ(done, Wav(1, 8000, 8, data));
        std::remove(path.c_str());
    }
}

TEST(WavWriterLayout, NonPcmRecordGetsWholeRecordInFmtChunk) {
    WAVEFORMATEX f = Pcm(2, 44100, 16);
    // A PCM record is stored without its cbSize field, in 16 bytes. With another format tag the
    // 18-byte record goes in whole, followed by cbSize extra bytes, here 18 + 4 = 22.
    EXPECT_EQ(FmtChunkBytes(f), 16u);
    f.wFormatTag = 3;
    f.cbSize = 4;
    EXPECT_EQ(FmtChunkBytes(f), 22u);

    const std::string path = TempDir() + "/wavwriter-nonpcm.wav";
    const Bytes data = {9, 8, 7};
    {
        TWavWriter writer;
        writer.Create(path, f, 0, 0);
        ASSERT_EQ(writer.Write(data.data(), 3), 3);
    }  // finished by the destructor
    const Bytes file = ReadAll(path);
    // RIFF header 12, fmt chunk header 8, its record 22, data chunk header 8, 3 data bytes and a
    // pad byte: 54 in all.
    ASSERT_EQ(file.size(), 12 + 8 + 22 + 8 + 3 + 1u);
    EXPECT_EQ(Le32At(file, 16), 22u);
    EXPECT_EQ(file[20], 3);                // wFormatTag
    EXPECT_EQ(file[36], 4);                // cbSize
    // The record starts at 20 and is 18 bytes long, so the extra bytes begin at 38 and the data
    // chunk at 42, with its size at 46.
    EXPECT_EQ(Le32At(file, 38), 0u);       // the extra bytes, zero
    EXPECT_EQ(Le32At(file, 42), mmioFOURCC('d', 'a', 't', 'a'));
    EXPECT_EQ(Le32At(file, 46), 3u);
    // "WAVE" takes 4 bytes, the fmt chunk with its header 30, the data chunk 8 + 3 and the pad
    // byte 1. That makes 46, the 54-byte file less 8.
    EXPECT_EQ(Le32At(file, 4), 4 + 30 + 8 + 3 + 1u);
    std::remove(path.c_str());
}

TEST(WavWriterLayout, UpdatedSizesDescribeTheBytesSoFarAndWritingGoesOn) {
    // A PCM header and a longer fmt chunk, so the size fields are found and not assumed.
    WAVEFORMATEX nonPcm = Pcm(2, 44100, 16);
    nonPcm.wFormatTag = 3;
    nonPcm.cbSize = 4;
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        // The fmt record starts at 20 and the data size stands 4 bytes after its end: 20 + 16 + 4
        // = 40 for PCM, 20 + 22 + 4 = 46 for the longer record.
        size_t dataSizeAt;  // offset of the data chunk's size field
    } cases[] = {{"pcm", Pcm(1, 8000, 8), 40}, {"longer fmt chunk", nonPcm, 46}};
    const Bytes first = Pattern(1001, 1);
    const Bytes second = Pattern(500, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempDir() + "/wavwriter-update.wav";
        const std::string whole = TempDir() + "/wavwriter-whole.wav";
        const size_t header = c.dataSizeAt + 4;
        TWavWriter writer;
        // Without a file UpdateSizes reports false and does not throw, so it may be called at any
        // stage.
        EXPECT_FALSE(writer.UpdateSizes()) << "no file yet";
        writer.Create(path, c.format, 0, FmtChunkBytes(c.format));
        ASSERT_EQ(writer.Write(first.data(), int32_t(first.size())), int32_t(first.size()));
        EXPECT_TRUE(writer.UpdateSizes());
        Bytes file = ReadAll(path);
        ASSERT_EQ(file.size(), header + first.size()) << "no pad byte while the file is open";
        // The RIFF size describes the file as it stands, pad byte left out: for PCM 1045 - 8 =
        // 1037.
        EXPECT_EQ(Le32At(file, 4), file.size() - 8);
        EXPECT_EQ(Le32At(file, c.dataSizeAt), first.size());

        // Writing goes on where it was; updated at the final size, Finish still closes the
        // file as one that was never updated.
        ASSERT_EQ(writer.Write(second.data(), int32_t(second.size())), int32_t(second.size()));
        // 1501 bytes are written by now, an odd count. The data size is already final, yet Finish
        // still has to add the pad byte and raise the RIFF size by one, so it cannot skip its work
        // because the sizes look right.
        EXPECT_TRUE(writer.UpdateSizes());
        EXPECT_TRUE(writer.Finish());
        EXPECT_FALSE(writer.UpdateSizes()) << "finished";
        {
            // The reference gets the same bytes in one write and is finished by its destructor, so
            // this scope must close before the two files are compared.
            TWavWriter reference;
            reference.Create(whole, c.format, 0, 0);
            Bytes all = first;
            all.insert(all.end(), second.begin(), second.end());
            ASSERT_EQ(reference.Write(all.data(), int32_t(all.size())), int32_t(all.size()));
        }
        EXPECT_EQ(ReadAll(path), ReadAll(whole));
        std::remove(path.c_str());
        std::remove(whole.c_str());
    }
}

// The end of side cuts a recording back: the file finished after KeepData is the file of the
// kept bytes alone (odd sizes with their pad byte), also after sizes were brought up to date
// beyond them and when more was written after the cut.
TEST(WavWriterLayout, KeptDataMakesTheFileOfTheKeptBytesAlone) {
    struct Case {
        const char* name;
        // The kept count may exceed the written one, which must leave the data as it is and still
        // succeed.
        size_t written, kept, after;  // bytes written, kept, written after the cut
        bool update;                  // sizes brought up to date before the cut
    } cases[] = {
        {"cut back", 5000, 3001, 0, false},
        {"cut back after an update", 5000, 2000, 0, true},
        {"more written after the cut", 5000, 1000, 77, true},
        {"nothing more to cut", 5000, 6000, 0, false},
        {"cut to nothing", 5000, 0, 0, true},
    };
    const WAVEFORMATEX format = Pcm(1, 8000, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempDir() + "/wavwriter-keep.wav";
        const std::string whole = TempDir() + "/wavwriter-kept.wav";
        const Bytes data = Pattern(c.written, 3);
        const Bytes more = Pattern(c.after, 4);
        TWavWriter writer;
        EXPECT_FALSE(writer.KeepData(0)) << "no file yet";
        writer.Create(path, format, 0, FmtChunkBytes(format));
        ASSERT_EQ(writer.Write(data.data(), int32_t(data.size())), int32_t(data.size()));
        if (c.update) {
            EXPECT_TRUE(writer.UpdateSizes());
        }
        // KeepData also moves the place where writing goes on. With 5000 written, 1000 kept and 77
        // more, the data is 1077 bytes and the file 44 + 1077 + 1 = 1122.
        EXPECT_TRUE(writer.KeepData(uint32_t(c.kept)));
        // In the cases with nothing to add this writes zero bytes and must return 0, not an error.
        ASSERT_EQ(writer.Write(more.data(), int32_t(more.size())), int32_t(more.size()));
        EXPECT_TRUE(writer.Finish());
        // Limited to what was written, since a kept count of 6000 would otherwise run past the end
        // of the 5000-byte buffer.
        Bytes expected(data.begin(), data.begin() + long(std::min(c.kept, c.written)));
        expected.insert(expected.end(), more.begin(), more.end());
        {
            TWavWriter reference;
            reference.Create(whole, format, 0, 0);
            ASSERT_EQ(reference.Write(expected.data(), int32_t(expected.size())), int32_t(expected.size()));
        }
        EXPECT_EQ(ReadAll(path), ReadAll(whole));
        std::remove(path.c_str());
        std::remove(whole.c_str());
    }
}

TEST(WavWriterLifetime, DestructorAndMovesFinishEachFileOnce) {
    const std::string first = TempDir() + "/wavwriter-move1.wav";
    const std::string second = TempDir() + "/wavwriter-move2.wav";
    const Bytes a = Pattern(10), b = Pattern(7, 1);
    {
        TWavWriter writer;
        writer.Create(first, Pcm(1, 8000, 8), 0, 16);
        ASSERT_EQ(writer.Write(a.data(), 5), 5);
        TWavWriter moved(std::move(writer));
        EXPECT_FALSE(writer.IsWriting());
        // The emptied writer must refuse with -1. Had it kept its hold on the file, this byte
        // would end up among the data of the writer it was moved to.
        EXPECT_EQ(writer.Write(a.data(), 1), -1);
        ASSERT_EQ(moved.Write(a.data() + 5, 5), 5);

        TWavWriter other;
        other.Create(second, Pcm(1, 8000, 8), 0, 16);
        ASSERT_EQ(other.Write(b.data(), 7), 7);
        moved = std::move(other);  // finishes the first file
        // Checked while the writers are still alive, so it is the assignment and not a destructor
        // that finished the first file.
        EXPECT_EQ(ReadAll(first), Wav(1, 8000, 8, a));
        // A new Create finishes what the writer still holds before it starts.
        EXPECT_NO_THROW(moved.Finish());
    }
    EXPECT_EQ(ReadAll(first), Wav(1, 8000, 8, a));
    EXPECT_EQ(ReadAll(second), Wav(1, 8000, 8, b));
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// The space set aside up front is the finished file's; a file finished shorter, by a failure
// or a Cancel, keeps only the space of what it holds, and its size is what its header says.
TEST(WavWriterLifetime, ReservedSpaceIsTheWholeFilesAndAShorterFileGivesTheRestBack) {
    const std::string path = TempDir() + "/wavwriter-reserve.wav";
    constexpr uint32_t kReserved = 4 << 20;
    // 7057 bytes. The whole case repeats them 594 times and ends with a piece of 2446, the
    // cut-short case writes them once.
    const Bytes data = Pattern(3 * 2352 + 1, 3);  // odd: a pad byte follows
    struct Case {
        const char* what;
        uint32_t written;
    };
    for (const Case c : {Case{"whole", kReserved}, Case{"cut short", uint32_t(data.size())}}) {
        SCOPED_TRACE(c.what);
        struct stat st {};
        {
            TWavWriter writer;
            writer.Create(path, Pcm(2, 44100, 16), kReserved + 36, kReserved);
            writer.Reserve(kReserved);
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            // Space is set aside without moving the end of the file, so a reader sees the header
            // and not megabytes of unwritten data.
            EXPECT_EQ(st.st_size, 44) << "the size stays what is written";
            // st_blocks counts units of 512 bytes whatever the block size of the file system.
            // Where no space was set aside there is nothing to give back, and the test is skipped.
            if (uint64_t(st.st_blocks) * 512 < kReserved) GTEST_SKIP() << "no preallocation on this file system";
            for (uint32_t done = 0; done < c.written;) {
                const auto n = int32_t(std::min<size_t>(c.written - done, data.size()));
                ASSERT_EQ(writer.Write(data.data(), n), n);
                done += uint32_t(n);
            }
        }  // finished by the destructor, as on an error's way out
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const Bytes file = ReadAll(path);
        const size_t expected = 44 + c.written + (c.written & 1);
        EXPECT_EQ(size_t(st.st_size), expected);
        EXPECT_EQ(Le32At(file, 40), c.written);
        EXPECT_EQ(Le32At(file, 4), expected - 8);
        // The 64 KiB allow for rounding up to whole blocks. The cut-short file holds 7102 bytes,
        // so its limit is 72638, far below the 4 MiB it would still occupy if the reservation
        // stayed.
        EXPECT_LT(uint64_t(st.st_blocks) * 512, expected + (64 << 10)) << "space past the end is kept";
    }
    std::remove(path.c_str());
}

TEST(WavWriterLifetime, ExistingFileIsReplacedWithoutAsking) {
    const std::string path = TempDir() + "/wavwriter-replace.wav";
    {
        // The old file is far longer than the 64 bytes that replace it, so a tail left behind
        // would show. It is renamed away before the scope ends, so the path TempFile knows no
        // longer exists when it is destroyed.
        TempFile old(Pattern(100000));
        std::rename(old.path().c_str(), path.c_str());
    }
    const Bytes data = Pattern(20, 7);
    WriteWav(path, Pcm(1, 8000, 8), data);
    EXPECT_EQ(ReadAll(path), Wav(1, 8000, 8, data));
    std::remove(path.c_str());
}

TEST(WavWriterFailures, NamesThatCannotBeCreatedFailAtOpenAndLeaveNothing) {
    const ScratchDir dir("wavwriter-open");
    const std::string longName = dir / (std::string(300, 'x') + ".wav");
    struct Case {
        const char* what;
        std::string path;
        const char* reason;  // the message names the file and gives this
    };
    const Case cases[] = {
        {"missing folder", dir / "no-such-folder/track.wav", "No such file or directory"},
        {"a folder", dir.path(), "Is a directory"},
        {"name too long", longName, "File name too long"},
        {"empty name", "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateError(c.path), "Cannot open file \"" + c.path + "\": " + c.reason);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WavWriterFailures, FileOpenAsTheDocumentIsRefusedAndStaysByteForByte) {
    const Bytes original = Wav(2, 44100, 16, Pattern(3 * 2352));
    TempFile file(original);
    TWaveDocument doc;
    TRecordingObserver observer;
    OpenWaveDocument(doc, file.path(), observer);
    ASSERT_TRUE(doc.IsOpen());

    EXPECT_EQ(CreateError(file.path()), "Cannot open file \"" + file.path() + "\": Permission denied");
    EXPECT_EQ(ReadAll(file.path()), original);
    // Another name for the same file is the same file.
    const std::string link = file.path() + ".link.wav";
    ASSERT_EQ(::link(file.path().c_str(), link.c_str()), 0);
    EXPECT_EQ(CreateError(link), "Cannot open file \"" + link + "\": Permission denied");
    EXPECT_EQ(ReadAll(file.path()), original);
    std::remove(link.c_str());

    doc.FWaveFile.Close();
    EXPECT_EQ(CreateError(file.path()), "");  // closed, it may be written again
}

TEST(WavWriterFailures, EachHeaderStepReportsItsOwnMessage) {
    // A file-size limit cuts the header off at a chosen byte, as a full disk would.
    struct Case {
        // Bytes that still fit. The RIFF header ends at 12, the fmt chunk header at 20, its record
        // at 36 and the data chunk header at 44, so a limit right on a border lets one step finish
        // and fails the next, and one in between cuts a step in half.
        rlim_t limit;
        const char* message;
    };
    const Case cases[] = {
        {4, "Cannot create RIFF chunk"},
        {12, "Cannot create fmt chunk"},
        {20, "Cannot write to fmt chunk"},
        {30, "Cannot write to fmt chunk"},
        {36, "cannot create data chunk"},
        {40, "cannot create data chunk"},
    };
    const std::string path = TempDir() + "/wavwriter-limit.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string message;
        {
            // Kept to this scope so that the limit covers Create alone and not the checks that
            // follow.
            const FileSizeLimit limit(c.limit);
            message = CreateError(path);
        }
        EXPECT_EQ(message, c.message);
        // The fragment stays on disk, as far as it got.
        EXPECT_EQ(ReadAll(path).size(), c.limit);
        std::remove(path.c_str());
    }
}

TEST(WavWriterFailures, WriteThatDoesNotFitFailsAndFinishKeepsWhatReachedTheDisk) {
    const std::string path = TempDir() + "/wavwriter-full.wav";
    const Bytes data = Pattern(5000);
    {
        TWavWriter writer;
        writer.Create(path, Pcm(1, 8000, 8), 5036, 5000);
        {
            const FileSizeLimit limit(44 + 3001);
            // -1 does not mean that nothing was written: 3001 of the 5000 bytes are in the file,
            // and the header has to account for them.
            EXPECT_EQ(writer.Write(data.data(), int32_t(data.size())), -1);
            // The pad byte after 3001 data bytes does not fit either.
            EXPECT_FALSE(writer.Finish());
        }
    }
    const Bytes file = ReadAll(path);
    // The writer is destroyed after the limit has ended, when a pad byte would fit again. There is
    // still none, so the destructor does not retry a Finish that failed.
    ASSERT_EQ(file.size(), 44 + 3001u);
    EXPECT_EQ(Le32At(file, 40), 3001u);
    // 3037 counts no pad byte, because none reached the disk: the size follows the file and not
    // the rule for odd data.
    EXPECT_EQ(Le32At(file, 4), 36 + 3001u);
    EXPECT_EQ(Bytes(file.begin() + 44, file.end()), Bytes(data.begin(), data.begin() + 3001));
    std::remove(path.c_str());
}
