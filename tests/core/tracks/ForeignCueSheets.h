#pragma once
// Cue sheets as other tools and people write them, for the core reader and for
// `split --cue-in`: each is read beside a WAV file "My Side.wav" of 1000 sectors (44100 Hz
// 16-bit stereo) from a folder "sheets" next to it. In a sheet, {ABS} stands for the WAV
// file's absolute path.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/WavBytes.h"

namespace swtest {

struct ForeignSheet {
    const char* what;
    std::string text;
    std::vector<uint32_t> starts;    // sectors
    std::vector<std::string> names;  // "": the automatic name
    std::vector<size_t> unchecked = {};  // rows, from 0
    std::string notices = {};            // what loading it tells the user of its names
    bool Unchecked(size_t row) const {
        return std::find(unchecked.begin(), unchecked.end(), row) != unchecked.end();
    }
};

inline std::vector<ForeignSheet> ForeignSheets() {
    return {
        {"shntool cue: LF, quoted relative name, one-digit minutes",
         "FILE \"../My Side.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 0:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 01 0:02:17\n  TRACK 03 AUDIO\n    INDEX 01 0:07:00\n",
         {0, 167, 525}, {"", "", ""}},
        {"CR LF with REM, disc and track TITLE and PERFORMER",
         "REM GENRE Folk\r\nREM DATE 1971\r\nPERFORMER \"The Band\"\r\nTITLE \"Live Side\"\r\n"
         "FILE \"../My Side.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Opening\"\r\n"
         "    PERFORMER \"The Band\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"Second Song\"\r\n"
         "    INDEX 01 00:02:17\r\n",
         {0, 167}, {"Opening", "Second Song"}},
        {"CR alone, an unquoted absolute name with a blank",
         "FILE {ABS} WAVE\r  TRACK 01 AUDIO\r    INDEX 01 00:00:00\r  TRACK 02 AUDIO\r    INDEX 01 00:12:74\r",
         {0, 974}, {"", ""}},
        {"an unquoted relative name with a blank", "FILE ../My Side.wav WAVE\r\n TRACK 01 AUDIO\r\n INDEX 01 00:07:00\r\n",
         {0, 525}, {"", ""}},
        {"a pregap by hand: the stretch from INDEX 00 is an unchecked track",
         "FILE \"{ABS}\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 00 00:05:00\r\n    INDEX 01 00:07:00\r\n",
         {0, 375, 525}, {"One", "", "Two"}, {1}},
        {"a hidden first track as rippers write it",
         "REM GENRE Rock\r\nFILE \"../My Side.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"First\"\r\n"
         "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:17\r\n  TRACK 02 AUDIO\r\n    TITLE \"Second\"\r\n"
         "    INDEX 00 00:06:50\r\n    INDEX 01 00:07:00\r\n",
         {0, 167, 500, 525}, {"", "First", "", "Second"}, {0, 2}},
        {"toc2cue: BINARY for the WAV file, lower-case keywords, a Latin-1 title",
         "file \"../My Side.wav\" BINARY\n\ntrack 01 audio\ntitle \"Ca\xF1\xF3n\"\nindex 01 00:00:00\n\n"
         "track 02 audio\nindex 01 00:02:17\n",
         {0, 167}, {"Ca\xC3\xB1\xC3\xB3n", ""}},
        {"a byte-order mark before a disc TITLE",
         "\xEF\xBB\xBFTITLE \"x\"\r\nFILE \"{ABS}\" WAVE\r\n TRACK 01 AUDIO\r\n  TITLE \"A\"\r\n  INDEX 01 00:00:00\r\n"
         " TRACK 02 AUDIO\r\n  TITLE \"B\"\r\n  INDEX 01 00:02:17\r\n",
         {0, 167}, {"A", "B"}},
        {"our older style with ;name",
         "FILE {ABS} WAVE\r\n  TRACK 01 AUDIO   ;first\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO   ;second one\r\n"
         "    INDEX 01 00:07:00\r\n",
         {0, 525}, {"first", "second one"}},
        // A track's name is its file's name: one the track rules refuse leaves the automatic one,
        // and the user is told.
        {"a title that cannot name a file",
         "FILE \"{ABS}\" WAVE\r\n TRACK 01 AUDIO\r\n  TITLE \"AC/DC\"\r\n  INDEX 01 00:00:00\r\n"
         " TRACK 02 AUDIO\r\n  TITLE \"Back\"\r\n  INDEX 01 00:02:17\r\n",
         {0, 167}, {"", "Back"}, {}, "Track 1: the name \"AC/DC\" cannot name a file and was left out\n"},
        // Control characters are replaced, and the user is told.
        {"titles with a tab and a control character",
         "FILE \"{ABS}\" WAVE\r\n TRACK 01 AUDIO\r\n  TITLE \"Live\tAt\x01Home\"\r\n  INDEX 01 00:00:00\r\n"
         " TRACK 02 AUDIO\r\n  TITLE \"Back\x7F\"\r\n  INDEX 01 00:02:17\r\n",
         {0, 167}, {"Live At Home", "Back "}, {},
         "Track 1: control characters or bytes that are not UTF-8 in its name were replaced: \"Live At Home\"\n"
         "Track 2: control characters or bytes that are not UTF-8 in its name were replaced: \"Back \"\n"},
        {"another spelling of the relative path",
         "FILE \"./../sheets/../My Side.wav\" WAVE\n TRACK 01 AUDIO\n INDEX 01 00:02:17\n TRACK 02 AUDIO\n"
         " TITLE \"Late\"\n INDEX 01 00:12:00\n",
         {0, 167, 900}, {"", "", "Late"}},
    };
}

// A folder with "My Side.wav" and "sheets/"; sheets are written into it by Write.
class ForeignSheetFolder {
public:
    ForeignSheetFolder() {
        std::string pattern = TempDir() + "/foreignXXXXXX";
        fDir = ::mkdtemp(pattern.data());
        std::filesystem::create_directory(fDir + "/sheets");
        const Bytes wav = Wav(2, 44100, 16, Bytes(1000 * 2352, 0));
        std::ofstream(WavPath(), std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    ~ForeignSheetFolder() { std::filesystem::remove_all(fDir); }
    ForeignSheetFolder(const ForeignSheetFolder&) = delete;
    ForeignSheetFolder& operator=(const ForeignSheetFolder&) = delete;

    std::string WavPath() const { return fDir + "/My Side.wav"; }
    // The sheet with {ABS} filled in, as sheets/<n>.cue; its path.
    std::string Write(const ForeignSheet& sheet, int n) const {
        std::string text = sheet.text;
        for (size_t at; (at = text.find("{ABS}")) != std::string::npos;) text.replace(at, 5, WavPath());
        const std::string path = fDir + "/sheets/" + std::to_string(n) + ".cue";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    std::string fDir;
};

}  // namespace swtest
