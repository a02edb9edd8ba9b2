#include "tracks/CueSheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "tracks/CueTags.h"
#include "tracks/TextEncoding.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kCtrlZ = 26;
// Also keeps the count handed to the file layer well inside its 32-bit signed range.
constexpr size_t kReadBlock = 64 * 1024;

// error is an errno value passed by value, so cleanup done before the call cannot change the
// reason shown.
[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int error) {
    throw EUserError(std::string(what) + " \"" + path + "\": " + std::strerror(error));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// One field of a cue time: blanks, a sign, digits; anything after the digits is ignored.
uint64_t CueField(std::string_view text) {
    text = TrimLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10u + uint64_t(c - '0');
    }
    return negative ? 0u - value : value;
}

}  // namespace

// ---- writing ----------------------------------------------------------------------------

std::string CueSheetText(const std::string& fileName, const TTrackList& tracks) {
    return CueSheetText(fileName, tracks, TAlbum());
}

std::string CueSheetText(const std::string& fileName, const TTrackList& tracks, const TAlbum& album) {
    std::string text;
    text.reserve(fileName.size() + 16 + tracks.Count() * 64);
    text += "FILE ";
    text += fileName;
    text += " WAVE";
    text += kCrLf;
    text += EditorAlbumLines(album);
    for (size_t k = 0; k < tracks.Count(); ++k) {
        const TTrackRow& row = tracks.Row(k);
        text += "  TRACK ";
        text += TwoDigits(int(k + 1));
        text += " AUDIO   ;";
        text += row.Name;
        text += kCrLf;
        // Cue tools pass over a REM; our reader leaves the track unchecked.
        if (!row.Checked) {
            text += "    REM UNCHECKED";
            text += kCrLf;
        }
        text += EditorTrackLines(row.Tags());
        std::string start = row.StartText;
        std::replace(start.begin(), start.end(), '.', ':');
        text += "    INDEX 01 ";
        text += start;
        text += kCrLf;
    }
    return text;
}

void WriteCueSheetFile(const std::string& path, const std::string& text) {
    // Written whole under a hidden name and renamed into place: a failed save leaves the old
    // sheet, and a link at the name is replaced, not written through.
    if (const int error = mmioCheckReplaceable(path)) ThrowFileError("Cannot create file", path, error);
    TMmioFile file;
    std::string temp;
    // temp stays empty until a candidate has been created. Exclusive creation fails with EEXIST on
    // a name already taken, and the next attempt then tries another; any other error, or a taken
    // name at attempt 100, ends the save.
    for (int attempt = 0; temp.empty(); ++attempt) {
        const std::string candidate = mmioTempPathBeside(path, attempt);
        if (file.Open(candidate, MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE)) temp = candidate;
        else if (file.LastError() != EEXIST || attempt >= 100)
            ThrowFileError("Cannot create file", path, file.LastError());
    }
    // Every failure after the temporary file exists must go through here, or that file would stay
    // behind. The message names the target path, the one the user knows.
    auto fail = [&](const char* what, int error) {
        file.Close();
        ::unlink(temp.c_str());
        ThrowFileError(what, path, error);
    };
    // Write takes a signed 32-bit count, so larger text goes out in pieces of at most 1 GiB. A
    // short write counts as a failure and is not resumed.
    constexpr size_t kMaxWrite = size_t(1) << 30;
    for (size_t done = 0; done < text.size();) {
        const size_t count = std::min(kMaxWrite, text.size() - done);
        const int32_t written = file.Write(text.data() + done, int32_t(count));
        if (written != int32_t(count)) fail("Cannot write file", file.LastError());
        done += count;
    }
    // Closed before the rename, so the file that takes the target's name is no longer open for
    // writing here.
    file.Close();
    if (const int error = mmioReplaceFile(temp, path)) fail("Cannot create file", error);
}

// ---- times ------------------------------------------------------------------------------

uint64_t ParseCueTime(std::string_view text, uint32_t avgBytesPerSec, uint32_t sectorBytes) {
    const size_t first = text.find(':');
    if (first == std::string_view::npos) return CueField(text) * sectorBytes;
    uint64_t result = CueField(text.substr(0, first)) * 60u * avgBytesPerSec;
    const std::string_view rest = text.substr(first + 1);
    const size_t second = rest.find(':');
    if (second == std::string_view::npos) return result + CueField(rest) * avgBytesPerSec;
    result += CueField(rest.substr(0, second)) * avgBytesPerSec;
    return result + CueField(rest.substr(second + 1)) * sectorBytes;
}

namespace {

// The largest position a time may give: a signed 64-bit position holds it.
constexpr uint64_t kCueTimeLimit = uint64_t(INT64_MAX);

// value * 10 + digit c, held at kCueTimeLimit + 1 (once past the limit a field cannot come
// back under it, and the product never overflows).
uint64_t AppendDigit(uint64_t value, char c) {
    if (value > (kCueTimeLimit - uint64_t(c - '0')) / 10) return kCueTimeLimit + 1;
    return value * 10 + uint64_t(c - '0');
}

// A field as CueField reads it without its sign, held just past kCueTimeLimit once beyond it.
uint64_t WideCueField(std::string_view text, bool& negative) {
    text = TrimLeft(text);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = AppendDigit(value, c);
    }
    return value;
}

}  // namespace

bool CueTimeFits(std::string_view text, uint32_t avgBytesPerSec, uint32_t sectorBytes) {
    std::vector<std::string_view> fields;
    for (size_t from = 0;;) {
        const size_t colon = text.find(':', from);
        fields.push_back(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
        if (colon == std::string_view::npos || fields.size() == 3) break;
        from = colon + 1;
    }
    // The weights ParseCueTime gives the fields it reads.
    std::vector<uint64_t> weights;
    if (fields.size() == 1) weights = {sectorBytes};
    if (fields.size() == 2) weights = {60ull * avgBytesPerSec, avgBytesPerSec};
    if (fields.size() == 3) weights = {60ull * avgBytesPerSec, avgBytesPerSec, sectorBytes};
    constexpr uint64_t kLimit = kCueTimeLimit;
    uint64_t bytes = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        bool negative = false;
        const uint64_t value = WideCueField(fields[i], negative);
        // A negative field is the wrap-around the readers have always left past the end.
        if (value == 0 || negative) continue;
        if (weights[i] > (kLimit - bytes) / value) return false;
        bytes += value * weights[i];
    }
    return true;
}

bool IsStrictCueTime(std::string_view text) {
    int fields = 1;
    // Tells whether the current field has a digit yet. A colon needs one before it and the end of
    // the text needs one too, so "", ":5", "1::2" and "1:" are all refused.
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == ':' && digits && fields < 3) {
            ++fields;
            digits = false;
        } else {
            return false;
        }
    }
    return digits;
}

std::optional<uint64_t> StrictCueTimeBytes(std::string_view text, uint32_t avgBytesPerSec,
                                           uint32_t sectorBytes) {
    if (!IsStrictCueTime(text)) return std::nullopt;
    constexpr uint64_t kLimit = kCueTimeLimit;
    std::vector<uint64_t> fields(1, 0);
    for (char c : text) {
        if (c == ':') {
            fields.push_back(0);
            continue;
        }
        fields.back() = AppendDigit(fields.back(), c);
    }
    // The weights ParseCueTime gives: sectors; minutes, seconds; minutes, seconds, sectors.
    std::vector<uint64_t> weights;
    if (fields.size() == 1) weights = {sectorBytes};
    if (fields.size() == 2) weights = {60ull * avgBytesPerSec, avgBytesPerSec};
    if (fields.size() == 3) weights = {60ull * avgBytesPerSec, avgBytesPerSec, sectorBytes};
    uint64_t bytes = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] != 0 && weights[i] > (kLimit - bytes) / fields[i]) return std::nullopt;
        bytes += fields[i] * weights[i];
    }
    return bytes;
}

// ---- reading ----------------------------------------------------------------------------

size_t TMemorySource::Read(char* buffer, size_t count) {
    // n never exceeds what is left, so fPos stops at the size and later calls return 0. The source
    // holds only a view: the bytes must outlive it.
    const size_t n = std::min(count, fBytes.size() - fPos);
    std::memcpy(buffer, fBytes.data() + fPos, n);
    fPos += n;
    return n;
}

TFileSource::TFileSource(const std::string& path) : fPath(path) {
    // Throwing in the constructor means that an existing TFileSource has had its file opened, so
    // Read need not check for that.
    if (!fFile.Open(path, MMIO_READ)) ThrowFileError("Cannot open file", path, fFile.LastError());
}

size_t TFileSource::Read(char* buffer, size_t count) {
    // May return less than was asked for; the line reader takes only 0 as the end.
    const int32_t n = fFile.Read(buffer, int32_t(std::min(count, kReadBlock)));
    if (n < 0) ThrowFileError("Cannot read file", fPath, fFile.LastError());
    return size_t(n);
}

// Replaces the whole buffer, so Next calls it only once every byte has been consumed. After an
// empty read or a Ctrl-Z, fEnded keeps it from asking the source again.
bool TCueLineReader::Fill() {
    if (fEnded) return false;
    fBuffer.resize(kReadBlock);
    const size_t n = fSource.Read(fBuffer.data(), fBuffer.size());
    fBuffer.resize(n);
    fStart = 0;
    if (n == 0) fEnded = true;
    return n != 0;
}

bool TCueLineReader::Next(std::string_view& line) {
    // The line is gathered in fLine because it may span several blocks, and fBuffer is overwritten
    // by each Fill. Clearing it here is what ends the life of the view handed out before.
    fLine.clear();
    bool any = false;  // a line has begun: at least one byte, or its CR
    for (;;) {
        if (fStart == fBuffer.size() && !Fill()) break;
        // The check for an LF waits until a byte is available, since the CR may have been the last
        // one of its block. For "a\r\nb" the first call returns "a", and the second drops the LF
        // and returns "b".
        if (fSkipLf) {
            fSkipLf = false;
            if (fBuffer[fStart] == '\n') {
                ++fStart;
                continue;
            }
        }
        const std::string_view rest = std::string_view(fBuffer).substr(fStart);
        const size_t end = rest.find_first_of(std::string_view("\r\n\x1a", 3));
        if (end == std::string_view::npos) {
            // No line end in this block: keep the piece and go on. Setting any makes a last line
            // without a line end count as a line.
            fLine.append(rest);
            fStart = fBuffer.size();
            any = true;
            continue;
        }
        fLine.append(rest.substr(0, end));
        // Bytes before the Ctrl-Z still form a last line, but a Ctrl-Z right after a line end adds
        // no empty one. Emptying the buffer as well as setting fEnded makes all later calls return
        // false.
        if (rest[end] == kCtrlZ) {
            any = any || end > 0;
            fEnded = true;
            fBuffer.clear();
            fStart = 0;
            break;
        }
        fStart += end + 1;
        fSkipLf = rest[end] == '\r';
        any = true;
        break;
    }
    if (!any) return false;
    ++fLineNumber;
    line = fLine;
    return true;
}

std::string OpenAssociatedQuestion(const std::string& name) {
    return "Open associated file: \"" + name + "\"?";
}

std::string BeyondEndWarning(size_t count) {
    return std::to_string(count) + (count == 1 ? " track start lies" : " track starts lie") +
           " at or beyond the end of the recording and " + (count == 1 ? "was" : "were") + " left out.";
}

namespace {

constexpr const char* kNoWaveKeyword = "FILE line does not have a WAVE keyword";

// Letters compared without regard to case, as other tools write the keywords in either.
bool SameWord(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
           });
}

// The first word of a line and what follows it.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view line) {
    line = TrimLeft(line);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return {line.substr(0, end), line.substr(end)};
}

// A file type this program reads the file as: WAVE, or BINARY, which toc2cue writes for a
// WAV file.
bool WaveType(std::string_view word) { return SameWord(word, "WAVE") || SameWord(word, "BINARY"); }

// The name on a FILE line, from what follows "FILE": a quoted name up to its closing quote,
// else the text before "WAVE" (or before the type as the last word) without its outer blanks.
std::string FileLineName(std::string_view rest) {
    rest = TrimLeft(rest);
    if (rest.starts_with('"')) {
        const size_t close = rest.find('"', 1);
        if (close != std::string_view::npos) {
            const std::string_view after = rest.substr(close + 1);
            if (after.find("WAVE") == std::string_view::npos && !WaveType(FirstWord(after).first))
                throw EUserError(kNoWaveKeyword);
            return std::string(rest.substr(1, close - 1));
        }
    }
    const size_t wave = rest.find("WAVE");
    if (wave != std::string_view::npos) return std::string(TrimRight(rest.substr(0, wave)));
    const std::string_view trimmed = TrimRight(rest);
    size_t last = trimmed.size();
    while (last > 0 && !IsBlank(trimmed[last - 1])) --last;
    if (!WaveType(trimmed.substr(last))) throw EUserError(kNoWaveKeyword);
    return std::string(TrimRight(trimmed.substr(0, last)));
}

// Where the text after a FILE keyword starts: "FILE" anywhere in the line, as our older
// sheets are read, or a first word "file" in any case; npos when the line has none.
size_t FileKeywordEnd(std::string_view line) {
    const size_t at = line.find("FILE");
    if (at != std::string_view::npos) return at + 4;
    const auto [word, rest] = FirstWord(line);
    return SameWord(word, "FILE") ? line.size() - rest.size() : std::string_view::npos;
}

// The value of a TITLE line: quoted up to the closing quote (or the line's end), else the
// rest of the line without outer blanks.
std::string CueString(std::string_view rest) {
    rest = TrimLeft(rest);
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        // Without a closing quote, find returns npos and substr takes everything to the line's
        // end, trailing blanks included.
        return std::string(rest.substr(0, rest.find('"')));
    }
    return std::string(TrimRight(rest));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// An INDEX time long enough to read: eight characters, or the m:ss:ff that other tools write
// with one-digit minutes.
bool ReadableTime(std::string_view time) {
    // Length alone decides here, and text after the time counts towards it. Seven characters pass
    // only as one digit, two and two, such as "3:25:10".
    if (time.size() >= 8) return true;
    auto digits = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return time.size() == 7 && time[1] == ':' && time[4] == ':' && digits(time.substr(0, 1)) &&
           digits(time.substr(2, 2)) && digits(time.substr(5, 2));
}

// A time's frame field (the third) names a sector within its second: 0 to 74.
bool FramesInRange(std::string_view time) {
    const size_t first = time.find(':');
    if (first == std::string_view::npos) return true;
    const size_t second = time.find(':', first + 1);
    return second == std::string_view::npos || CueField(time.substr(second + 1)) < 75;
}

// An INDEX line: its number and its time text. "INDEX 01 " anywhere in the line, as our older
// sheets are read, or a first word "index" in any case with a number after it.
struct TIndexLine {
    int Number = -1;  // -1: not an INDEX line
    std::string_view Time;
};

TIndexLine IndexLineOf(std::string_view line, std::string_view word, std::string_view rest) {
    constexpr std::string_view kIndex01 = "INDEX 01 ";
    if (const size_t at = line.find(kIndex01); at != std::string_view::npos)
        return {1, TrimLeft(line.substr(at + kIndex01.size()))};
    if (!SameWord(word, "INDEX")) return {};
    const auto [number, time] = FirstWord(rest);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const std::string_view text = TrimLeft(time);
    // A bare "INDEX 01" without a time is passed over, as it always was.
    if (text.empty()) return {};
    return {int(CueField(number)), text};
}

// The time as a message shows it: its first word, with what is not printable ASCII as '?', so a
// sheet's stray bytes (a NUL among them) never reach the message.
std::string QuotedTime(std::string_view time) {
    std::string shown(FirstWord(time).first);
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E) c = '?';
    return shown;
}

[[noreturn]] void RefuseLine(size_t line, const std::string& what) {
    throw EUserError("Line " + std::to_string(line) + ": " + what);
}

// One TRACK block: its start once its INDEX 01 is read, its name from TITLE or ";name", and
// whether the sheet left it out (our "REM UNCHECKED").
struct TTrackBlock {
    bool Open = false;
    bool HaveStart = false;
    bool Unchecked = false;
    uint64_t Start = 0;
    std::string Name;
    TTrackTags Tags;
};

void CloseBlock(TTrackBlock& block, TCueLoadHost& host) {
    if (block.Open && block.HaveStart && !block.Name.empty()) host.NameTrackAt(block.Start, block.Name);
    if (block.Open && block.HaveStart && block.Unchecked) host.UncheckTrackAt(block.Start);
    if (block.Open && block.HaveStart && !block.Tags.Empty()) host.TagTrackAt(block.Start, block.Tags);
    block = TTrackBlock();
}

// The FILE line's name as a path; one in code page 1252 (a sheet from another system) is
// read as that where no file has its bytes as a name.
std::string FileLinePath(std::string_view rest, const std::string& sheetPath) {
    std::string name = FileLineName(rest);
    if (name.empty()) return name;
    std::string path = ResolveAgainst(FolderOf(sheetPath), name);
    if (!IsValidUtf8(name) && ::access(path.c_str(), F_OK) != 0)
        path = ResolveAgainst(FolderOf(sheetPath), Cp1252ToUtf8(name));
    return path;
}

void LoadCueLines(TCueLineReader& reader, TCueLoadHost& host, const std::string& sheetPath) {
    std::string_view line;
    size_t file = std::string_view::npos;
    TAlbum album;
    while (reader.Next(line)) {
        if (reader.LineNumber() == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        const auto [word, rest] = FirstWord(line);
        // The disc's own lines come before its FILE line, and may hold the word FILE.
        if (!SameWord(word, "FILE") && ReadAlbumLine(word, rest, album)) continue;
        file = FileKeywordEnd(line);
        if (file != std::string_view::npos) break;
    }
    if (file == std::string_view::npos) throw EUserError(kNoIndexMessage);

    const std::string name = FileLinePath(line.substr(file), sheetPath);

    if (!SameFile(name, host.DocumentFileName())) {
        switch (host.AskOpenAssociated(name)) {
            case TCueAnswer::Yes: host.OpenAssociated(name); break;
            case TCueAnswer::No: break;
            case TCueAnswer::Cancel: return;
        }
    }
    // Splits need a document: a name equal to the empty one of no document gives none either.
    if (!host.DocumentOpen()) return;

    const WAVEFORMATEX format = host.DocumentFormat();
    const uint32_t sectorBytes = host.DocumentSectorBytes();
    const uint64_t dataSize = host.DocumentDataSize();
    host.ResetTracks();
    bool anyIndex = false;
    size_t beyondEnd = 0;
    std::optional<uint64_t> lastTime;   // of the INDEX line before, to refuse one going back
    std::optional<uint64_t> lastStart;  // the last INDEX 01 split at
    bool pregap = false;                // an INDEX 00 waits for its INDEX 01
    uint64_t pregapStart = 0;
    TTrackBlock block;
    while (reader.Next(line)) {
        const size_t number = reader.LineNumber();
        std::string_view text = line;
        if (number == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
        const auto [word, rest] = FirstWord(text);
        if (SameWord(word, "FILE"))
            RefuseLine(number, "A second FILE line: a sheet of one file per track cannot be loaded into one recording.");
        if (SameWord(word, "TRACK")) {
            CloseBlock(block, host);
            block.Open = true;
            // Our older sheets carry the name after AUDIO: "TRACK 01 AUDIO   ;name".
            const size_t audio = rest.find("AUDIO");
            if (audio != std::string_view::npos) {
                const std::string_view after = TrimLeft(rest.substr(audio + 5));
                if (after.starts_with(';')) block.Name = AsUtf8(after.substr(1));
            }
        } else if (SameWord(word, "TITLE") && block.Open) {
            std::string title = AsUtf8(CueString(rest));
            if (!title.empty()) block.Name = std::move(title);
            continue;
        } else if (SameWord(word, "REM") && block.Open && SameWord(FirstWord(rest).first, "UNCHECKED")) {
            block.Unchecked = true;
            continue;
        } else if (block.Open ? ReadTrackTagLine(word, rest, block.Tags) : ReadAlbumLine(word, rest, album)) {
            // A text that holds "INDEX 01 " is no track start.
            continue;
        }
        const TIndexLine index = IndexLineOf(line, word, rest);
        if (index.Number != 0 && index.Number != 1) continue;
        if (!ReadableTime(index.Time)) RefuseLine(number, "Invalid INDEX line, time format too short.");
        if (!FramesInRange(index.Time)) RefuseLine(number, "Invalid INDEX line, frames must be 00 to 74.");
        if (!CueTimeFits(index.Time, format.nAvgBytesPerSec, sectorBytes))
            RefuseLine(number, "INDEX time " + QuotedTime(index.Time) + " lies outside 64-bit positions.");
        const uint64_t pos = ParseCueTime(index.Time, format.nAvgBytesPerSec, sectorBytes);
        if (lastTime && pos < *lastTime) RefuseLine(number, "Invalid INDEX line, its time lies before the one above it.");
        lastTime = pos;
        if (index.Number == 0) {
            pregap = true;
            pregapStart = pos;
            continue;
        }
        anyIndex = true;
        // A start at or past the end belongs to a longer recording: no track of this one.
        if (pos >= dataSize) {
            ++beyondEnd;
            pregap = false;
            continue;
        }
        // The stretch from INDEX 00 to INDEX 01 is a track the disc plays but skips to past: a
        // track left unchecked.
        const bool gap = pregap && pregapStart < pos && (!lastStart || pregapStart > *lastStart);
        if (gap) host.SplitAt(pregapStart);
        host.SplitAt(pos);
        if (gap) host.UncheckTrackAt(pregapStart);
        pregap = false;
        lastStart = pos;
        block.HaveStart = true;
        block.Start = pos;
    }
    CloseBlock(block, host);
    if (!anyIndex) throw EUserError(kNoIndexMessage);
    if (!album.Empty()) host.TakeAlbum(album);
    if (beyondEnd > 0) host.Warn(BeyondEndWarning(beyondEnd));
}

// An open document is never left without a track, whatever ended the load.
void EnsureTrack(TCueLoadHost& host) {
    if (host.DocumentOpen() && host.TracksEmpty()) host.ResetTracks();
}

}  // namespace

void LoadCueSheet(TByteSource& source, TCueLoadHost& host, const std::string& sheetPath) {
    TCueLineReader reader(source);
    try {
        LoadCueLines(reader, host, sheetPath);
    } catch (...) {
        // A failure while restoring the track must not replace the error that ended the load, so
        // it is caught and dropped here.
        try {
            EnsureTrack(host);
        } catch (...) {
            // The first error is the one the user sees.
        }
        // The inner handler is finished by now, so this rethrows the load's own error.
        throw;
    }
    // Also reached after Cancel and when no document is open; EnsureTrack checks for both an open
    // document and an empty list.
    EnsureTrack(host);
}

}  // namespace sw
