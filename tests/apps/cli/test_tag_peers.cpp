// Our tagged tracks and sheets read by tools nobody here wrote: cuetag tags our FLAC tracks
// from our CD sheet with the values they already carry, mp3splt's pieces of a track keep its
// tags, and cdrdao takes the TOC with performers, ISRC and flags (toc2cddb reading its
// CD-TEXT). Skipped without the tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/SplitCommand.h"
#include "core/output/ExportTesting.h"
#include "support/WavBytes.h"

using namespace swtest;

namespace {

// The output of command, with its exit status.
std::pair<std::string, int> Shell(const std::string& command) {
    const ToolResult r = RunTool(command);
    return {r.output, r.status};
}

// Splits each line at its first '=', so a value may itself hold '='. Lines without one are
// skipped, and a field that comes twice keeps its last value. The exit status of metaflac is not
// looked at here.
std::map<std::string, std::string> Tags(const std::string& flac) {
    std::map<std::string, std::string> tags;
    std::istringstream lines(RunTool("metaflac --export-tags-to=- '" + flac + "'").output);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos) tags[line.substr(0, eq)] = line.substr(eq + 1);
    return tags;
}

// Each test gets its own folder holding one WAV side, the FLAC tracks exported from it, a CD cue
// sheet and a TOC, so a tool may change the files without touching another test.
class TagPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasTool("metaflac")) GTEST_SKIP() << "flac is not installed";
        // mkdtemp writes the unique name over the six X's in place, which is why it gets the
        // string's own buffer.
        folder = TempDir() + "/tagpeersXXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        // Three tones of 5 s at three levels.
        Bytes data;
        // Levels are 0.2, 0.5 and 0.8 of full scale, at 330, 440 and 550 Hz. The loudest peaks at
        // about 26214, within 16 bits. Each track is 220500 frames, so the tracks start at 0, 5
        // and 10 s, as the sheet's indexes say.
        for (int track = 0; track < 3; ++track)
            for (uint32_t i = 0; i < 5 * 44100; ++i) {
                const double v = (0.2 + 0.3 * track) * std::sin(2 * M_PI * (330.0 + 110 * track) * i / 44100.0);
                for (int c = 0; c < 2; ++c) Put16(data, uint16_t(int16_t(std::lround(v * 32767))));
            }
        wavPath = folder + "/side.wav";
        const Bytes wav = Wav(2, 44100, 16, data);
        std::ofstream(wavPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        const std::string sheet = folder + "/in.cue";
        // Only track 2 has its own performer, ISRC and flags; tracks 1 and 3 have just the disc's
        // performer to go by.
        std::ofstream(sheet) << "PERFORMER \"The Band\"\nTITLE \"Live\"\nREM DATE 1979\nREM GENRE Rock\n"
                                "FILE \"side.wav\" WAVE\n"
                                "  TRACK 01 AUDIO\n    TITLE \"Opening\"\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 AUDIO\n    TITLE \"Duet\"\n    PERFORMER \"A Guest\"\n"
                                "    ISRC GBAYE7900002\n    FLAGS DCP\n    INDEX 01 00:05:00\n"
                                "  TRACK 03 AUDIO\n    TITLE \"Closing\"\n    INDEX 01 00:10:00\n";
        cdCue = folder + "/cd.cue";
        toc = folder + "/cd.toc";
        std::ostringstream out, err;
        // One run writes the sheet, the TOC and the tracks, so all three come from the same input.
        ASSERT_EQ(sw::cli::RunSplitCommand({wavPath, "--cue-in", sheet, "--cue-out", cdCue, "--cue-style", "cd",
                                            "--toc-out", toc, "--export", folder, "--export-format", "flac"},
                                           out, err),
                  0)
            << err.str();
    }
    void TearDown() override {
        // The folder is empty when SetUp skipped before naming it, and still holds the X's when
        // mkdtemp failed; neither may be removed.
        if (!folder.empty() && folder.find("XXXXXX") == std::string::npos) std::filesystem::remove_all(folder);
    }

    std::string folder, wavPath, cdCue, toc;
    // The sheet's titles in track order, also the names of the exported files. A title changed in
    // the sheet must change here too.
    const std::vector<std::string> names{"Opening", "Duet", "Closing"};
};

TEST_F(TagPeersTest, CuetagFromOurSheetGivesOurTracksTheTagsTheyCarry) {
    if (!HasTool("cuetag")) GTEST_SKIP() << "cuetools is not installed";
    std::string copies;
    // cuetag matches files to tracks by their order on the command line. It writes into them, so
    // it gets copies and the exported files stay as the reference.
    for (const std::string& name : names) {
        std::filesystem::copy_file(folder + "/" + name + ".flac", folder + "/cuetag-" + name + ".flac");
        copies += " '" + folder + "/cuetag-" + name + ".flac'";
    }
    const auto [log, status] = Shell("cuetag '" + cdCue + "'" + copies + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto ours = Tags(folder + "/" + name + ".flac");
        auto theirs = Tags(folder + "/cuetag-" + name + ".flac");
        // A field missing on both sides reads as empty and passes, as an ISRC may for tracks 1 and
        // 3.
        for (const char* field : {"TITLE", "ARTIST", "ALBUM", "ISRC"}) EXPECT_EQ(theirs[field], ours[field]) << field;
        // Compared as numbers, so "02" equals "2". A missing tag makes stoi throw, which fails the
        // test.
        EXPECT_EQ(std::stoi(theirs["TRACKNUMBER"]), std::stoi(ours["TRACKNUMBER"]));
        EXPECT_EQ(std::stoi(theirs["TRACKTOTAL"]), std::stoi(ours["TRACKTOTAL"]));
    }
    // Pins a real value, since the comparisons above would also hold if both sides were wrong
    // alike.
    EXPECT_EQ(Tags(folder + "/Duet.flac")["ARTIST"], "A Guest");
}

TEST_F(TagPeersTest, Mp3spltsPiecesOfATrackKeepItsTags) {
    if (!HasTool("mp3splt")) GTEST_SKIP() << "mp3splt is not installed";
    const std::string pieces = folder + "/pieces";
    std::filesystem::create_directory(pieces);
    // mp3splt's times are minutes.seconds, so this cuts out the first two seconds as a single
    // piece.
    const auto [log, status] = Shell("mp3splt -q -d '" + pieces + "' '" + folder + "/Duet.flac' 0.00 0.02 2>&1");
    ASSERT_EQ(status, 0) << log;
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(pieces)) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u) << log;
    auto ours = Tags(folder + "/Duet.flac");
    auto theirs = Tags(made[0]);
    // mp3splt numbers its pieces itself; every other tag stays.
    for (const char* field : {"TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "DATE", "GENRE", "TRACKTOTAL", "ISRC"})
        EXPECT_EQ(theirs[field], ours[field]) << field;
}

TEST_F(TagPeersTest, CdrdaoTakesTheTocWithPerformersIsrcAndFlags) {
    if (!HasTool("cdrdao")) GTEST_SKIP() << "cdrdao is not installed";
    // Both the TOC and the cue sheet must be readable by cdrdao and carry the same track data.
    for (const std::string& sheet : {toc, cdCue}) {
        const auto [text, status] = Shell("cd '" + folder + "' && cdrdao show-toc '" + sheet + "' 2>&1");
        ASSERT_EQ(status, 0) << text;
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        // GBAYE7900002 from the input sheet, printed in its parts: country, owner, year and
        // serial. The line below comes from the DCP flag.
        EXPECT_NE(text.find("ISRC GB AYE 79 00002"), std::string::npos) << text;
        EXPECT_NE(text.find("COPY PERMITTED"), std::string::npos) << text;
    }
    // The cdrdao checks have already run by now; only the CD-TEXT part is skipped.
    if (!HasTool("toc2cddb")) GTEST_SKIP() << "toc2cddb is not installed";
    const auto [cddb, status] = Shell("cd '" + folder + "' && toc2cddb '" + toc + "'");
    ASSERT_EQ(status, 0) << cddb;
    // The disc's performer and title, joined as "artist / title".
    EXPECT_NE(cddb.find("DTITLE=The Band / Live\n"), std::string::npos) << cddb;
}

}  // namespace
