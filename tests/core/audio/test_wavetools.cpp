// The WAV reader against files written by tools nobody here wrote: sox and ffmpeg make the
// files, soxi says what they hold, and sox's raw output of the samples gives the peak table
// worked out here (for samples deeper than 16 bits, sox's own 16-bit output without dither:
// the table must be that of the same audio made 16-bit). Each row is skipped when its tool
// is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "DocumentTesting.h"
#include "audio/WaveDocument.h"
#include "platform/Errors.h"
#include "support/WavBytes.h"

namespace {

using namespace swtest;

// The shell's exit status is the answer: "command -v" gives 0 only when it finds the name, and the
// output is thrown away. The name goes into the command unquoted, so it must be one plain word.
bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Only a comparison with 0 means anything to callers, since std::system returns a wait status and
// not the bare exit code. The tool's error text is dropped, which is why the callers' assertions
// print the command instead.
int RunShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// The command's standard output, without the final newline.
std::string Capture(const std::string& command) {
    std::string out;
    // If the pipe can't be opened the result is an empty string, the same as for a command that
    // printed nothing. A text comparison then fails, and std::stoull throws.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // The exit status is ignored, so a command that fails shows up only through missing or
        // wrong output.
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Keeps spaces and other shell characters in a path literal. The string must not hold a single
// quote itself, as that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// One generated file and the format it must be read as. Rows are filled in by position, so the
// order of the fields matters; tag comes last because PCM rows leave it at 1 and only the float
// rows give 3.
struct ToolCase {
    // Used both as the test's name and in the file name, so it must be unique and made of letters,
    // digits or underscores, as gtest requires.
    const char* name;
    const char* tool;
    // Writes the file named by the last argument; "%s" is where the name goes. sox runs with
    // dithering off and a fixed seed (-D -R), so the fixture is the same on every run; ffmpeg
    // converts without dither by default.
    const char* command;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;  // of the container
    uint16_t tag = 1;
};

class ToolFileTest : public testing::TestWithParam<ToolCase> {};

// Checks the opened document three ways: against what soxi reports, against the row's own numbers,
// and against a peak table computed from sox's raw samples. Agreement with the row also shows that
// the tool obeyed its options.
TEST_P(ToolFileTest, InfoAndPeaksAgreeWithSox) {
    const ToolCase& c = GetParam();
    // sox and soxi are needed even for the ffmpeg rows, because they supply the reference values.
    if (!HaveTool(c.tool) || !HaveTool("sox") || !HaveTool("soxi"))
        GTEST_SKIP() << c.tool << " or sox is not installed";
    const std::string base = TempDir() + "/tool-" + c.name;
    const std::string wav = base + ".wav";
    const std::string raw = base + ".raw";
    char command[512];
    // The row's text is itself the format string, so it needs exactly one "%s" and no other
    // percent sign. A command longer than the buffer would be cut off and then run in that form.
    std::snprintf(command, sizeof command, c.command, Quote(wav).c_str());
    ASSERT_EQ(RunShell(command), 0) << command;

    sw::TWaveDocument doc;
    TRecordingObserver observer;
    // Stops the test on an exception, as the fields checked below mean nothing unless the file was
    // opened.
    ASSERT_NO_THROW(sw::OpenWaveDocument(doc, wav, observer));

    EXPECT_EQ(Capture("soxi -c " + Quote(wav)), std::to_string(doc.FFormat.nChannels));
    EXPECT_EQ(Capture("soxi -r " + Quote(wav)), std::to_string(doc.FFormat.nSamplesPerSec));
    EXPECT_EQ(Capture("soxi -b " + Quote(wav)), std::to_string(doc.FFormat.wBitsPerSample));
    // soxi's precision of a float is 25 bits, not its width.
    if (c.tag == 1) EXPECT_EQ(Capture("soxi -p " + Quote(wav)), std::to_string(doc.FValidBits));
    else EXPECT_EQ(doc.FValidBits, 32);
    // soxi counts samples per channel, that is frames, hence the multiplication by channels below.
    const uint64_t frames = std::stoull(Capture("soxi -s " + Quote(wav)));
    // For 2.5 seconds of 16-bit stereo at 44100 this is 110250 * 2 * 2 = 441000 bytes. In the
    // odd-sized row it is 28665, without the pad byte that RIFF puts after an odd chunk.
    EXPECT_EQ(uint64_t(doc.FDataSize), frames * c.channels * (c.bits / 8));
    // Holds for extensible headers too: the document must give the real format, 1 or 3, and not
    // the extensible tag from the header.
    EXPECT_EQ(doc.FFormat.wFormatTag, c.tag);
    EXPECT_EQ(doc.FFormat.nChannels, c.channels);
    EXPECT_EQ(doc.FFormat.nSamplesPerSec, c.rate);
    EXPECT_EQ(doc.FFormat.wBitsPerSample, c.bits);
    EXPECT_EQ(doc.FFormat.nBlockAlign, c.channels * c.bits / 8);
    // A sector is the same number of frames whatever the samples are.
    EXPECT_EQ(doc.FSectorBytes, c.rate / 75 * doc.FFormat.nBlockAlign);

    // 8-bit PCM is compared at its own depth, everything else as 16-bit.
    const int refBits = c.bits == 8 && c.tag == 1 ? 8 : 16;
    // These are the WAV conventions: 8-bit samples are unsigned, 16-bit ones signed and
    // little-endian.
    const std::string encoding = refBits == 16 ? "-e signed -b 16 -L" : "-e unsigned -b 8";
    // Without -D sox could add dither when reducing the depth, and the peaks would no longer match
    // exactly.
    ASSERT_EQ(RunShell("sox -D " + Quote(wav) + " -t raw " + encoding + " " + Quote(raw)), 0);
    const Bytes samples = ReadAll(raw);
    // Raw output has no header, so its size must be exactly the samples; this also confirms that
    // sox converted the whole file.
    ASSERT_EQ(samples.size(), frames * c.channels * (refBits / 8));
    ASSERT_GT(doc.FSectorCount, 0u);
    // Scales the sector to the reference depth while keeping its frame count. For 24-bit stereo at
    // 96000, 1280 frames are 7680 bytes, and 7680 / 3 * 2 = 5120 is again 1280 frames, now of 4
    // bytes.
    const uint32_t refSectorBytes = doc.FSectorBytes / (c.bits / 8) * (refBits / 8);
    const std::vector<uint32_t> expected =
        ReferencePeaks(samples.data(), samples.size(), refSectorBytes, doc.FSectorCount, refBits);
    EXPECT_EQ(TableOf(doc), expected);
    // The signal varies, so the comparison has something to compare (a constant table would
    // also match a reader that filled every entry with the same value).
    EXPECT_GT(std::set<uint32_t>(expected.begin(), expected.end()).size(), 1u);

    // Closed before its file is deleted. A failed ASSERT returns before this point, so the files
    // then stay on disk.
    doc.FWaveFile.Close();
    std::remove(wav.c_str());
    std::remove(raw.c_str());
}

// Tremolo and sweeps make the level or pitch change over time, which the check for a varied table
// relies on. At 8000 Hz the rate doesn't divide by 75, so a sector there is 106 frames, rounded
// down.
INSTANTIATE_TEST_SUITE_P(
    Rows, ToolFileTest,
    testing::Values(
        ToolCase{"SoxStereo16Bit44100", "sox",
                 "sox -D -R -n -r 44100 -c 2 -b 16 %s synth 2.5 sine 440 sine 97 tremolo 3 90", 2, 44100,
                 16},
        ToolCase{"SoxMono8Bit22050OddSize", "sox",
                 "sox -D -R -n -r 22050 -c 1 -b 8 -e unsigned %s synth 1.3 sine 300 tremolo 2 80", 1,
                 22050, 8},
        ToolCase{"SoxMono16Bit48000", "sox",
                 "sox -D -R -n -r 48000 -c 1 -b 16 %s synth 1 sine 1000-3000 tremolo 5 70", 1, 48000, 16},
        ToolCase{"SoxStereo8Bit8000", "sox",
                 "sox -D -R -n -r 8000 -c 2 -b 8 -e unsigned %s synth 2 sine 200 sine 50 tremolo 1 90", 2,
                 8000, 8},
        ToolCase{"FfmpegStereo16Bit48000WithList", "ffmpeg",
                 "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1.5 -af "
                 "tremolo=f=4:d=0.9 -ar 48000 -ac 2 -c:a pcm_s16le %s",
                 2, 48000, 16},
        ToolCase{"FfmpegMono8Bit8000", "ffmpeg",
                 "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=300:duration=1.2 -af "
                 "tremolo=f=2:d=0.8 -ar 8000 -ac 1 -c:a pcm_u8 %s",
                 1, 8000, 8},
        // sox writes an extensible header for more than 16 bits or float.
        ToolCase{"SoxStereo24Bit96000Extensible", "sox",
                 "sox -D -R -n -r 96000 -c 2 -b 24 %s synth 1.5 sine 440 sine 97 tremolo 3 90", 2,
                 96000, 24},
        ToolCase{"SoxMono24Bit44100Extensible", "sox",
                 "sox -D -R -n -r 44100 -c 1 -b 24 %s synth 1.2 sine 1000-3000 tremolo 5 70", 1,
                 44100, 24},
        ToolCase{"SoxStereo32Bit48000Extensible", "sox",
                 "sox -D -R -n -r 48000 -c 2 -b 32 -e signed %s synth 1 sine 300 sine 51 tremolo 2 80",
                 2, 48000, 32},
        ToolCase{"SoxStereoFloat192000Extensible", "sox",
                 "sox -D -R -n -r 192000 -c 2 -e floating-point -b 32 %s synth 0.6 sine 440 sine 97 "
                 "tremolo 3 90",
                 2, 192000, 32, 3},
        ToolCase{"SoxMonoFloat8000Clipped", "sox",
                 "sox -D -R -n -r 8000 -c 1 -e floating-point -b 32 %s synth 2 sine 200 tremolo 1 90 "
                 "vol 1.6",
                 1, 8000, 32, 3},
        ToolCase{"SoxStereo16Bit88200", "sox",
                 "sox -D -R -n -r 88200 -c 2 -b 16 %s synth 1 sine 440 tremolo 3 90", 2, 88200, 16},
        ToolCase{"FfmpegStereo24Bit96000", "ffmpeg",
                 "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1.2 -af "
                 "tremolo=f=4:d=0.9 -ar 96000 -ac 2 -c:a pcm_s24le %s",
                 2, 96000, 24},
        ToolCase{"FfmpegMono32Bit44100", "ffmpeg",
                 "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=700:duration=1 -af "
                 "tremolo=f=3:d=0.7 -ar 44100 -ac 1 -c:a pcm_s32le %s",
                 1, 44100, 32},
        ToolCase{"FfmpegStereoFloat48000", "ffmpeg",
                 "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 -af "
                 "tremolo=f=4:d=0.9 -ar 48000 -ac 2 -c:a pcm_f32le %s",
                 2, 48000, 32, 3},
        ToolCase{"FfmpegStereo24BitExtensible", "ffmpeg",
                 "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 -af "
                 "tremolo=f=4:d=0.9 -ar 44100 -ac 2 -c:a pcm_s24le -rf64 never "
                 "-write_channel_mask 1 %s",
                 2, 44100, 24}),
    [](const testing::TestParamInfo<ToolCase>& info) { return info.param.name; });

struct RefusedToolCase {
    const char* name;
    const char* tool;
    const char* command;
    // The complete text of the exception, compared character by character, so rewording a message
    // in the reader means changing it here.
    const char* message;
};

class RefusedToolFileTest : public testing::TestWithParam<RefusedToolCase> {};

TEST_P(RefusedToolFileTest, GivesItsMessage) {
    const RefusedToolCase& c = GetParam();
    // No sox is needed for the ffmpeg rows here, as nothing is compared with its output.
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    const std::string wav = TempDir() + "/tool-" + c.name + ".wav";
    char command[512];
    std::snprintf(command, sizeof command, c.command, Quote(wav).c_str());
    ASSERT_EQ(RunShell(command), 0) << command;
    sw::TWaveDocument doc;
    TRecordingObserver observer;
    // Opening without an exception is recorded as a failure. An exception of another type isn't
    // caught here and leaves the test, which gtest also reports as a failure.
    try {
        sw::OpenWaveDocument(doc, wav, observer);
        ADD_FAILURE() << "opened";
    } catch (const sw::EUserError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    // A refused file must not leave the document counting as open.
    EXPECT_FALSE(doc.IsOpen());
    std::remove(wav.c_str());
}

// The channel-count rows use sample formats the reader accepts, and the 64-bit float rows have one
// or two channels, so the expected message names the one thing wrong with the file.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedToolFileTest,
    testing::Values(
        RefusedToolCase{"FfmpegAlaw", "ffmpeg",
                        "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -c:a pcm_alaw %s",
                        "Bad format - compressed format tag 6; only 8, 16, 24 or 32-bit PCM and "
                        "32-bit float are supported"},
        RefusedToolCase{"FfmpegMulaw", "ffmpeg",
                        "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -c:a pcm_mulaw %s",
                        "Bad format - compressed format tag 7; only 8, 16, 24 or 32-bit PCM and "
                        "32-bit float are supported"},
        RefusedToolCase{"SoxImaAdpcm", "sox",
                        "sox -D -R -n -r 22050 -c 1 -e ima-adpcm %s synth 0.2 sine 440",
                        "Bad format - compressed format tag 17; only 8, 16, 24 or 32-bit PCM and "
                        "32-bit float are supported"},
        RefusedToolCase{"SoxDoubleFloat", "sox",
                        "sox -D -R -n -r 44100 -c 2 -e floating-point -b 64 %s synth 0.2 sine 440",
                        "Bad format - 64-bit float; only 32-bit float is supported"},
        RefusedToolCase{"FfmpegDoubleFloat", "ffmpeg",
                        "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -c:a pcm_f64le %s",
                        "Bad format - 64-bit float; only 32-bit float is supported"},
        RefusedToolCase{"SoxSixChannels24Bit", "sox",
                        "sox -D -R -n -r 48000 -c 6 -b 24 %s synth 0.2 sine 440",
                        "Bad format - 6 channels; only mono and stereo are supported"},
        RefusedToolCase{"FfmpegFourChannelsFloat", "ffmpeg",
                        "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 -ac 4 -c:a pcm_f32le %s",
                        "Bad format - 4 channels; only mono and stereo are supported"}),
    [](const testing::TestParamInfo<RefusedToolCase>& info) { return info.param.name; });

}  // namespace
