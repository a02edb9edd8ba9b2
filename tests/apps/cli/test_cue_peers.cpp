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

#include "cli/CliSessionHost.h"
#include "cli/SplitCommand.h"
#include "session/EditorSession.h"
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

// ---- hand-over: what the clients write of ours loads back whole, CD audio, names, RF64 ----

namespace {

struct LoadedRow {
    uint64_t start;
    bool checked;
    std::string name;
    bool operator==(const LoadedRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LoadedRow& r) {
    return os << "{" << r.start << (r.checked ? " checked " : " unchecked ") << r.name << "}";
}

// The rows a sheet gives wav when loaded as the editor loads it.
std::vector<LoadedRow> LoadedRows(const std::string& wav, const std::string& sheet) {
    std::ostringstream err;
    sw::cli::TCliSessionHost host(err);
    sw::TEditorSession session(host);
    session.Open(wav, sw::TOpenPeaks::Skip);
    session.LoadCueSheet(sheet);
    std::vector<LoadedRow> rows;
    for (size_t k = 0; k < session.Tracks().Count(); ++k) {
        const sw::TTrackRow& row = session.Tracks().Row(k);
        rows.push_back({row.Data.Start, row.Checked, row.Name});
    }
    return rows;
}

// Sheets that come back: ours in both styles and what toc2cue, cueconvert and shntool make of
// our files; the unchecked track (the CD style's pregap) comes back unchecked.
TEST_F(CuePeersTest, SheetsOfOursAndOfTheClientsLoadBackWhole) {
    std::ostringstream out, err;
    const std::string editorSheet = folder + "/unchecked.cue";
    ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--cue-in", cuePath, "--uncheck", "3", "--cue-out", editorSheet},
                                       out, err),
              0)
        << err.str();
    std::vector<LoadedRow> rows;
    for (size_t k = 0; k < tracks.size(); ++k)
        rows.push_back({tracks[k].start, k != 2, "side one" + std::string(k < 9 ? "0" : "") + std::to_string(k + 1)});
    // The CD style has no name for a pregap: it comes back with the automatic one.
    const std::vector<LoadedRow> cdRows = rows;

    struct Row {
        const char* client;
        std::string command;  // makes folder/client.cue; empty: the sheet is ours
        std::string sheet;
    };
    const Row table[] = {
        {"ours, editor style", "", editorSheet},
        {"ours, CD style", "", cdCuePath},
        {"toc2cue", "toc2cue side.toc client.cue", folder + "/client.cue"},
        {"cueconvert", "cueconvert -i toc -o cue side.toc client.cue", folder + "/client.cue"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.client);
        if (!row.command.empty()) {
            const std::string tool = row.command.substr(0, row.command.find(' '));
            if (!HaveTool(tool)) continue;
            std::remove((folder + "/client.cue").c_str());
            const auto [log, status] = InFolder(row.command + " 2>&1");
            ASSERT_EQ(status, 0) << log;
        }
        EXPECT_EQ(LoadedRows(wavPath, row.sheet), row.command.empty() && row.sheet == editorSheet ? rows : cdRows);
    }
}

// A 16 kHz recording: its minute is a minute of CD audio (sox counts the samples), and the
// CD-format copy cut by shnsplit at our CD sheet holds exactly our CD-format tracks, as flac
// decodes our FLAC ones at CD format.
TEST(CuePeersCdAudio, KeepsItsTimeAndTheCopyIsTheTracks) {
    if (!HaveTool("sox") || !HaveTool("soxi")) GTEST_SKIP() << "sox is not installed";
    const std::string folder = TempDir() + "/peers-cdaudio";
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/wav' '" + folder + "/flac'").c_str());
    const std::string wav = folder + "/in.wav";
    ASSERT_EQ(Shell("sox -n -r 16000 -b 16 -c 2 '" + wav + "' synth 20 sine 440 sine 445 gain -3").second, 0);
    std::ostringstream out, err;
    ASSERT_EQ(sw::cli::RunSplitCommand({wav, "--at", "00:07:31", "--at", "00:13:00", "--export", folder + "/wav",
                                        "--export-format", "cd", "--cue-out", folder + "/cd.cue", "--cue-style", "cd"},
                                       out, err),
              0)
        << err.str();
    const auto [samples, status] = Shell("soxi -s '" + folder + "/wav/'in0[123].wav");
    ASSERT_EQ(status, 0);
    uint64_t total = 0;
    std::istringstream counts(samples);
    for (uint64_t n; counts >> n;) total += n;
    EXPECT_EQ(total, 20u * 44100) << samples;
    EXPECT_EQ(Shell("soxi -s '" + folder + "/in.cd.wav'").first, "882000\n");

    if (HaveTool("shnsplit")) {
        const auto [log, cut] = Shell("cd '" + folder + "' && shnsplit -q -f cd.cue -o wav in.cd.wav 2>&1");
        ASSERT_EQ(cut, 0) << log;
        for (int k = 1; k <= 3; ++k) {
            const std::string n = "0" + std::to_string(k);
            EXPECT_TRUE(DataChunk(ReadAll(folder + "/split-track" + n + ".wav")) ==
                        DataChunk(ReadAll(folder + "/wav/in" + n + ".wav")))
                << "track " << k;
        }
    }
    if (HaveTool("flac")) {
        std::ostringstream flacOut, flacErr;
        ASSERT_EQ(sw::cli::RunSplitCommand({wav, "--at", "00:07:31", "--at", "00:13:00", "--export", folder + "/flac",
                                            "--export-format", "flac-cd"},
                                           flacOut, flacErr),
                  0)
            << flacErr.str();
        for (int k = 1; k <= 3; ++k) {
            const std::string n = "0" + std::to_string(k);
            ASSERT_EQ(Shell("flac -d -s -f -o '" + folder + "/dec.wav' '" + folder + "/flac/in" + n + ".flac'").second, 0);
            EXPECT_TRUE(DataChunk(ReadAll(folder + "/dec.wav")) == DataChunk(ReadAll(folder + "/wav/in" + n + ".wav")))
                << "track " << k;
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// Names CD-TEXT cannot carry as they stand: the sheet and the TOC that check warns of are read
// by cdrdao, cuetools and toc2cddb without an error, with the same replacements; the TOC of a
// file that ends inside a sector converts with toc2cue and cueconvert, and cdrdao counts the
// sectors the check and the copy count.
TEST(CuePeersNames, SheetsTheClientsReadWithTheReplacementsCheckNames) {
    const std::string folder = TempDir() + "/peers-names";
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    const std::string wav = folder + "/side.wav";
    Bytes data(size_t(1200) * kSector + 1000, 0);  // ends inside a sector
    const Bytes file = Wav(2, 44100, 16, data);
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string list = folder + "/list.txt";
    std::ofstream(list) << "1. \xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC 0:08\n2. Back\\ 0:08\n";
    std::ostringstream out, err;
    ASSERT_EQ(sw::cli::RunSplitCommand({wav, "--tracklist", list, "--cue-out", folder + "/cd.cue", "--cue-style", "cd",
                                        "--toc-out", folder + "/cd.toc"},
                                       out, err),
              0)
        << err.str();
    std::ostringstream checkOut, checkErr;
    EXPECT_EQ(sw::cli::RunCheckCommand({wav, "--tracklist", list}, checkOut, checkErr), 3);
    EXPECT_NE(checkOut.str().find("\"\xCE\xA9\", \"\xE6\x97\xA5\", \"\xE6\x9C\xAC\" are not in ISO 8859-1 and become \"?\""),
              std::string::npos)
        << checkOut.str();
    EXPECT_NE(checkOut.str().find("its backslashes become slashes"), std::string::npos) << checkOut.str();
    const Bytes sheetBytes = ReadAll(folder + "/cd.cue");
    const std::string sheet(sheetBytes.begin(), sheetBytes.end());
    EXPECT_NE(sheet.find("TITLE \"?mega ??\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("TITLE \"Back/\""), std::string::npos) << sheet;

    if (HaveTool("cdrdao")) {
        for (const char* s : {"cd.cue", "cd.toc"}) {
            const auto [text, status] = Shell("cd '" + folder + "' && cdrdao show-toc " + s + " 2>&1");
            EXPECT_EQ(status, 0) << s << "\n" << text;
            EXPECT_EQ(text.find("ERROR"), std::string::npos) << s << "\n" << text;
        }
        // The TOC ends on the last whole sector, as the check counts the disc.
        const auto [text, status] = Shell("cd '" + folder + "' && cdrdao show-toc cd.toc 2>&1 | grep 'END ' | tail -1");
        EXPECT_NE(text.find("(  1200)"), std::string::npos) << text;
    }
    if (HaveTool("toc2cddb")) {
        const auto [cddb, status] = Shell("cd '" + folder + "' && toc2cddb cd.toc");
        EXPECT_NE(cddb.find("TTITLE0=?mega ??\nTTITLE1=Back/\n"), std::string::npos) << cddb;
    }
    if (HaveTool("cuebreakpoints")) {
        const auto [points, status] = Shell("cuebreakpoints '" + folder + "/cd.cue' 2>&1");
        EXPECT_EQ(status, 0) << points;
    }
    if (HaveTool("toc2cue")) {
        const auto [log, status] = Shell("cd '" + folder + "' && toc2cue cd.toc back.cue 2>&1");
        EXPECT_EQ(status, 0) << log;
    }
    if (HaveTool("cueconvert")) {
        const auto [log, status] = Shell("cd '" + folder + "' && cueconvert -i toc -o cue cd.toc 2>&1");
        EXPECT_EQ(status, 0) << log;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// RF64 files as ffmpeg writes them: info reads them, the tracks exported are the bytes ffmpeg
// puts in a plain WAV file, and a ds64 chunk left unfinished is repaired; info tells 32-bit
// integer from float.
TEST(CuePeersRf64, FfmpegFilesOpenExportExactlyAndRepair) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string folder = TempDir() + "/peers-rf64";
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/tracks'").c_str());
    const std::string source = "-f lavfi -i 'sine=f=440:d=3:r=96000' -ac 2 -c:a pcm_s24le";
    ASSERT_EQ(Shell("ffmpeg -loglevel error -y " + source + " -rf64 always '" + folder + "/rf.wav'").second, 0);
    ASSERT_EQ(Shell("ffmpeg -loglevel error -y " + source + " '" + folder + "/plain.wav'").second, 0);
    const Bytes pcm = DataChunk(ReadAll(folder + "/plain.wav"));
    ASSERT_EQ(pcm.size(), size_t(3) * 96000 * 6);

    std::ostringstream out, err;
    ASSERT_EQ(sw::cli::RunSplitCommand({folder + "/rf.wav", "--at", "00:01:00", "--export", folder + "/tracks"}, out, err), 0)
        << err.str();
    const Bytes first = DataChunk(ReadAll(folder + "/tracks/rf01.wav"));
    const Bytes second = DataChunk(ReadAll(folder + "/tracks/rf02.wav"));
    EXPECT_TRUE(first == Bytes(pcm.begin(), pcm.begin() + 576000)) << first.size();
    EXPECT_TRUE(second == Bytes(pcm.begin() + 576000, pcm.end())) << second.size();

    // The writer killed before it filled in the ds64 chunk: both sizes still 0.
    Bytes killed = ReadAll(folder + "/rf.wav");
    ASSERT_EQ(std::string(killed.begin() + 12, killed.begin() + 16), "ds64");
    std::fill(killed.begin() + 20, killed.begin() + 36, 0);
    std::ofstream(folder + "/killed.wav", std::ios::binary).write(reinterpret_cast<const char*>(killed.data()),
                                                                  std::streamsize(killed.size()));
    const auto [repaired, status] = Shell(std::string(SW_CLI_PATH) + " repair '" + folder + "/killed.wav'");
    EXPECT_EQ(status, 0) << repaired;
    EXPECT_NE(repaired.find("data_size: 0 -> " + std::to_string(pcm.size() / 7680 * 7680)), std::string::npos) << repaired;
    if (HaveTool("ffprobe")) {
        const auto [duration, probed] = Shell("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + folder +
                                              "/killed.wav'");
        EXPECT_EQ(duration, std::to_string(pcm.size() / 7680 * 1280) + "\n");
    }

    for (const auto& [codec, format] : {std::pair{"pcm_s32le", "pcm"}, std::pair{"pcm_f32le", "float"}}) {
        const std::string path = folder + "/" + codec + ".wav";
        ASSERT_EQ(Shell("ffmpeg -loglevel error -y -f lavfi -i 'sine=d=1' -c:a " + std::string(codec) + " '" + path + "'").second, 0);
        const auto [info, infoStatus] = Shell(std::string(SW_CLI_PATH) + " info '" + path + "'");
        EXPECT_TRUE(info.ends_with(std::string("\nformat: ") + format + "\n")) << info;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
