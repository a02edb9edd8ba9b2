// Our cue sheets read by cue sheet tools nobody here wrote: shntool's shnsplit cuts the WAV
// file at exactly our splits, and cuetools' cuebreakpoints finds our split points once the
// track names after ";" (which it does not accept) are taken out. Skipped without the tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
        wavPath = folder + "/side.wav";
        const Bytes wav = Wav(2, 44100, 16, data);
        std::ofstream(wavPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        cuePath = folder + "/side.cue";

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
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string folder, wavPath, cuePath;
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
    // One "m:ss.ff" line per split: every track start but the first.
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

}  // namespace
