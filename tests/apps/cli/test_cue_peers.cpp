// Our cue sheets read by cue sheet tools nobody here wrote: shntool's shnsplit cuts the WAV
// file at exactly our splits, and cuetools' cuebreakpoints finds our split points once the
// track names after ";" (which it does not accept) are taken out. The CD style goes to
// cdrdao, cuebreakpoints and shnsplit as it is, the TOC file to cdrdao with its CD-TEXT, and
// a sheet shntool makes of our exported tracks loads back our splits. A document not in CD
// format gets a CD-format copy that cdrdao and shnsplit take with the same sectors. Skipped
// without the tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/SplitCommand.h"
#include "support/WavBytes.h"

using namespace swtest;

namespace {

constexpr uint32_t kSector = 2352;

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output and exit status.
std::pair<std::string, int> Shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {"", -1};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The bytes of a WAV file's data chunk.
Bytes DataChunk(const Bytes& file) {
    for (size_t pos = 12; pos + 8 <= file.size();) {
        const uint32_t size = uint32_t(file[pos + 4]) | uint32_t(file[pos + 5]) << 8 |
                              uint32_t(file[pos + 6]) << 16 | uint32_t(file[pos + 7]) << 24;
        if (std::string(file.begin() + std::ptrdiff_t(pos), file.begin() + std::ptrdiff_t(pos) + 4) == "data")
            return Bytes(file.begin() + std::ptrdiff_t(pos) + 8,
                         file.begin() + std::ptrdiff_t(std::min(file.size(), pos + 8 + size)));
        pos += 8 + size + (size & 1);
    }
    return {};
}

struct Track {
    uint32_t start, length;
};

class CuePeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TempDir() + "/peersXXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        // Noise, so every byte range is its own.
        uint32_t seed = 12345;
        for (size_t i = 0; i < size_t(1000) * kSector; ++i) {
            seed = seed * 1103515245u + 12345u;
            data.push_back(uint8_t(seed >> 24));
        }
        wavPath = folder + "/side one.wav";
        const Bytes wav = Wav(2, 44100, 16, data);
        std::ofstream(wavPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        cuePath = folder + "/side.cue";
        cdCuePath = folder + "/side-cd.cue";
        tocPath = folder + "/side.toc";

        // Splits after one sector, inside, and on the last sector.
        std::ostringstream out, err;
        ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--at", "00:00:01", "--at", "00:02:17", "--at", "500",
                                            "--at", "00:13:24", "--cue-out", cuePath},
                                           out, err),
                  0)
            << err.str();
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream columns(line);
            for (std::string f; std::getline(columns, f, '\t');) fields.push_back(f);
            ASSERT_EQ(fields.size(), 6u) << line;
            tracks.push_back({uint32_t(std::stoul(fields[2])), uint32_t(std::stoul(fields[3]))});
        }
        ASSERT_EQ(tracks.size(), 5u);

        // The same splits for CD writing, track 3 left out: it becomes track 4's pregap.
        std::ostringstream cdOut, cdErr;
        ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--at", "00:00:01", "--at", "00:02:17", "--at", "500", "--at",
                                            "00:13:24", "--uncheck", "3", "--cue-out", cdCuePath, "--cue-style", "cd",
                                            "--toc-out", tocPath},
                                           cdOut, cdErr),
                  0)
            << cdErr.str();
        ASSERT_EQ(cdOut.str(), out.str());
    }

    // Runs command in the sheets' folder, as burner front ends do.
    std::pair<std::string, int> InFolder(const std::string& command) const {
        return Shell("cd '" + folder + "' && " + command);
    }

    // Where the CD tracks start (INDEX 01) and how long the pregap before each is, in sectors:
    // rows 1, 2, 4 and 5, with row 3 before row 4.
    std::vector<uint32_t> CdStarts() const {
        return {tracks[0].start / kSector, tracks[1].start / kSector, tracks[3].start / kSector,
                tracks[4].start / kSector};
    }
    std::vector<uint32_t> CdPregaps() const { return {0, 0, tracks[2].length / kSector, 0}; }

    // cuebreakpoints prints one "m:ss.ff" line per split: every track start but the first.
    void ExpectOurSplits(const std::string& points) const {
        std::vector<uint32_t> read;
        std::istringstream lines(points);
        for (std::string line; std::getline(lines, line);) {
            unsigned m = 0, s = 0, f = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%u:%u.%u", &m, &s, &f), 3) << line;
            read.push_back(((m * 60 + s) * 75 + f) * kSector);
        }
        std::vector<uint32_t> ours;
        for (size_t k = 1; k < tracks.size(); ++k) ours.push_back(tracks[k].start);
        EXPECT_EQ(read, ours);
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string folder, wavPath, cuePath, cdCuePath, tocPath;
    Bytes data;
    std::vector<Track> tracks;
};

TEST_F(CuePeersTest, ShnsplitCutsAtOurSplits) {
    if (!HaveTool("shnsplit")) GTEST_SKIP() << "shntool is not installed";
    const std::string out = folder + "/tracks";
    ASSERT_EQ(std::system(("mkdir '" + out + "'").c_str()), 0);
    const auto [log, status] =
        Shell("shnsplit -q -f '" + cuePath + "' -o wav -d '" + out + "' '" + wavPath + "' 2>&1");
    ASSERT_EQ(status, 0) << log;
    for (size_t k = 0; k < tracks.size(); ++k) {
        const std::string name = out + "/split-track" + (k + 1 < 10 ? "0" : "") + std::to_string(k + 1) + ".wav";
        const Bytes pcm = DataChunk(ReadAll(name));
        const Bytes ours(data.begin() + tracks[k].start, data.begin() + tracks[k].start + tracks[k].length);
        EXPECT_EQ(pcm.size(), ours.size()) << name;
        EXPECT_TRUE(pcm == ours) << name << " holds other bytes than our track " << k + 1;
    }
}

TEST_F(CuePeersTest, CuebreakpointsReadsOurSplitsWithoutTheNames) {
    if (!HaveTool("cuebreakpoints")) GTEST_SKIP() << "cuetools is not installed";
    const auto [refused, refusedStatus] = Shell("cuebreakpoints '" + cuePath + "' 2>/dev/null");
    EXPECT_NE(refusedStatus, 0) << "a name after ';' is not cue sheet syntax to cuetools";

    const auto [points, status] = Shell("sed 's/;.*$//' '" + cuePath + "' > '" + folder + "/plain.cue' && "
                                        "cuebreakpoints '" + folder + "/plain.cue'");
    ASSERT_EQ(status, 0);
    ExpectOurSplits(points);
}

// The sectors in "(...)" after START and PREGAP in each track of cdrdao show-toc's output.
void ReadShowToc(const std::string& text, std::vector<uint32_t>& starts, std::vector<uint32_t>& pregaps) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find('(');
        if (line.starts_with("TRACK")) pregaps.push_back(0);
        if (open == std::string::npos || pregaps.empty()) continue;
        const uint32_t sectors = uint32_t(std::stoul(line.substr(open + 1)));
        if (line.find("START") != std::string::npos) starts.push_back(sectors);
        if (line.find("PREGAP") != std::string::npos) pregaps.back() = sectors;
    }
}

TEST_F(CuePeersTest, CdrdaoTakesTheCdStyleAndTheTocWithOurStartsAndTitles) {
    if (!HaveTool("cdrdao")) GTEST_SKIP() << "cdrdao is not installed";
    for (const std::string& sheet : {cdCuePath, tocPath}) {
        const auto [text, status] = InFolder("cdrdao show-toc '" + sheet + "' 2>&1");
        ASSERT_EQ(status, 0) << text;
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        std::vector<uint32_t> starts, pregaps;
        ReadShowToc(text, starts, pregaps);
        EXPECT_EQ(starts, CdStarts()) << sheet << "\n" << text;
        EXPECT_EQ(pregaps, CdPregaps()) << sheet << "\n" << text;
    }
    // toc2cddb reads the TOC file's CD-TEXT with cdrdao's own parser.
    if (!HaveTool("toc2cddb")) GTEST_SKIP() << "toc2cddb is not installed";
    const auto [cddb, status] = InFolder("toc2cddb '" + tocPath + "'");
    ASSERT_EQ(status, 0) << cddb;
    EXPECT_NE(cddb.find("DTITLE= / side one\n"), std::string::npos) << cddb;
    EXPECT_NE(cddb.find("TTITLE0=side one01\nTTITLE1=side one02\nTTITLE2=side one04\nTTITLE3=side one05\n"),
              std::string::npos)
        << cddb;
}

TEST_F(CuePeersTest, CuebreakpointsTakesTheCdStyleAsItIs) {
    if (!HaveTool("cuebreakpoints")) GTEST_SKIP() << "cuetools is not installed";
    // With --split-gaps a pregap's start is a break of its own.
    const auto [points, status] = Shell("cuebreakpoints --split-gaps '" + cdCuePath + "'");
    ASSERT_EQ(status, 0) << points;
    ExpectOurSplits(points);
}

TEST_F(CuePeersTest, ShnsplitCutsTheCdStyleAtItsTrackStarts) {
    if (!HaveTool("shnsplit")) GTEST_SKIP() << "shntool is not installed";
    const std::string out = folder + "/cd-tracks";
    ASSERT_EQ(std::system(("mkdir '" + out + "'").c_str()), 0);
    const auto [log, status] = Shell("shnsplit -q -f '" + cdCuePath + "' -o wav -d '" + out + "' '" + wavPath + "' 2>&1");
    ASSERT_EQ(status, 0) << log;
    // Each piece runs from its INDEX 01 to the next one's: a pregap ends the track before it.
    const std::vector<uint32_t> starts = CdStarts();
    for (size_t k = 0; k < starts.size(); ++k) {
        const std::string name = out + "/split-track0" + std::to_string(k + 1) + ".wav";
        const uint32_t from = starts[k] * kSector;
        const uint32_t to = k + 1 < starts.size() ? starts[k + 1] * kSector : uint32_t(data.size());
        EXPECT_TRUE(DataChunk(ReadAll(name)) == Bytes(data.begin() + from, data.begin() + to)) << name;
    }
    EXPECT_FALSE(std::ifstream(out + "/split-track05.wav").good());
    EXPECT_FALSE(std::ifstream(out + "/split-track00.wav").good());
}

TEST_F(CuePeersTest, ASheetShntoolMakesOfOurTracksLoadsBackOurSplits) {
    if (!HaveTool("shntool")) GTEST_SKIP() << "shntool is not installed";
    const std::string out = folder + "/exported";
    ASSERT_EQ(std::system(("mkdir '" + out + "'").c_str()), 0);
    std::ostringstream listing, err;
    ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--cue-in", cuePath, "--export", out}, listing, err), 0) << err.str();
    const auto [sheet, status] = Shell("cd '" + out + "' && shntool cue side\\ one0[1-5].wav > ../joined.cue");
    ASSERT_EQ(status, 0) << sheet;
    const Bytes joined = ReadAll(folder + "/joined.cue");
    ASSERT_NE(std::string(joined.begin(), joined.end()).find("\n  TRACK 05"), std::string::npos);

    std::ostringstream loaded, loadErr;
    ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--cue-in", folder + "/joined.cue"}, loaded, loadErr), 0) << loadErr.str();
    std::vector<uint32_t> starts;
    std::istringstream lines(loaded.str());
    for (std::string line; std::getline(lines, line);) starts.push_back(uint32_t(std::stoul(line.substr(line.find('\t', 3) + 1))));
    std::vector<uint32_t> ours;
    for (const Track& t : tracks) ours.push_back(t.start);
    EXPECT_EQ(starts, ours);
}

}  // namespace

// A 96 kHz 24-bit recording: `--cue-style cd` writes NAME.cd.wav beside the sheet and names it;
// cdrdao finds the tracks at the sectors they have in the recording, shnsplit cuts the copy into
// pieces of exactly those sectors, and `check` burns it.
TEST(CuePeersCdCopy, BurnersTakeTheCopyAtTheRecordingsSectors) {
    const std::string folder = TempDir() + "/peers-copy";
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    const uint32_t sectorBytes = 1280 * 6;
    Bytes data(size_t(1000) * sectorBytes);
    uint32_t seed = 99;
    for (size_t i = 0; i < data.size(); i += 3) {  // quiet noise in the top two bytes of each sample
        seed = seed * 1103515245u + 12345u;
        data[i + 1] = uint8_t(seed >> 16);
        data[i + 2] = uint8_t(int8_t(seed >> 24) / 8);
    }
    const std::string wavPath = folder + "/side two.wav";
    const Bytes wav = Riff({Chunk("fmt ", FmtBody(2, 96000, 24)), Chunk("data", data)});
    std::ofstream(wavPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    const std::string cue = folder + "/cd.cue", toc = folder + "/cd.toc";
    std::ostringstream out, err;
    ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--at", "400", "--at", "700", "--uncheck", "2", "--cue-out", cue,
                                        "--cue-style", "cd", "--toc-out", toc},
                                       out, err),
              0)
        << err.str();
    const std::string copy = folder + "/side two.cd.wav";
    EXPECT_EQ(err.str(), "Wrote the CD-format copy " + copy + "\n");
    const Bytes copyBytes = ReadAll(copy);
    const Bytes pcm = DataChunk(copyBytes);
    ASSERT_EQ(pcm.size(), size_t(1000) * kSector);
    const Bytes sheet = ReadAll(cue);
    EXPECT_NE(std::string(sheet.begin(), sheet.end()).find("FILE \"side two.cd.wav\" WAVE"), std::string::npos);

    std::ostringstream checkOut, checkErr;
    EXPECT_EQ(sw::cli::RunCheckCommand({wavPath, "--at", "400", "--at", "700", "--uncheck", "2"}, checkOut, checkErr), 0)
        << checkOut.str();
    EXPECT_TRUE(checkOut.str().starts_with("fits 80 min: 0:13 used\n01 ")) << checkOut.str();  // then the levels

    if (HaveTool("cdrdao")) {
        for (const std::string& s : {cue, toc}) {
            const auto [text, status] = Shell("cd '" + folder + "' && cdrdao show-toc '" + s + "' 2>&1");
            ASSERT_EQ(status, 0) << text;
            std::vector<uint32_t> starts, pregaps;
            ReadShowToc(text, starts, pregaps);
            EXPECT_EQ(starts, (std::vector<uint32_t>{0, 700})) << s << "\n" << text;
            EXPECT_EQ(pregaps, (std::vector<uint32_t>{0, 300})) << s << "\n" << text;
        }
    }
    if (HaveTool("shnsplit")) {
        const auto [log, status] =
            Shell("cd '" + folder + "' && shnsplit -q -f cd.cue -o wav 'side two.cd.wav' 2>&1");
        ASSERT_EQ(status, 0) << log;
        // A piece runs to the next INDEX 01, the left-out track's pregap included.
        EXPECT_TRUE(DataChunk(ReadAll(folder + "/split-track01.wav")) == Bytes(pcm.begin(), pcm.begin() + 700 * kSector));
        EXPECT_TRUE(DataChunk(ReadAll(folder + "/split-track02.wav")) == Bytes(pcm.begin() + 700 * kSector, pcm.end()));
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}
