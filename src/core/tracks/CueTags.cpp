/*
 * Converts the descriptive fields of an album or a track to and from cue sheet lines. The readers
 * take a line already split into its first word and the rest, store what they recognise and return
 * false for a line that belongs to someone else. The writers build CR LF ended text in two styles:
 * the editor style puts each field in a REM line, quoted as it is, while the CD style uses the
 * standard commands where one exists and cleans the values. REM lines that match no known key are
 * kept as text on reading and written back by both styles, so they survive a load and save.
 */
#include "tracks/CueTags.h"

#include <algorithm>
#include <charconv>

#include "tracks/CdLayout.h"
#include "tracks/TextEncoding.h"

namespace sw {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTrackIndent = "    ";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Both parts are views into text, so they last only as long as its bytes. The second part keeps
// its leading blanks: " DATE  1999" gives "DATE" and "  1999", and callers trim it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
    text = Trim(text);
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    return {text.substr(0, end), text.substr(end)};
}

// Keywords in any letter case, as other tools write them.
bool Is(std::string_view word, std::string_view keyword) {
    // Only word is folded to upper case, so keyword must be given in capitals or it can never
    // match. The folding covers a to z alone and leaves the bytes of UTF-8 text untouched.
    return word.size() == keyword.size() && std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
           });
}

// Accepts a whole decimal number from 1 to most. "07" gives 7, while "", "+3", "2/5", "0" and a
// number too large for int are refused, and value is then left as it was.
bool Positive(std::string_view text, int most, int& value) {
    int v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < 1 || v > most) return false;
    value = v;
    return true;
}

// The REM fields both levels share; false for another REM.
bool ReadCommonRem(std::string_view key, const std::string& value, std::string& date, std::string& genre,
                   std::string& comment) {
    if (Is(key, "DATE")) date = value;
    else if (Is(key, "GENRE")) genre = value;
    else if (Is(key, "COMMENT")) comment = value;
    else return false;
    return true;
}

// The program's own style: the value quoted whole, so any one-line text comes back as it was.
void EditorRem(std::string& text, std::string_view indent, std::string_view key, const std::string& value) {
    if (value.empty()) return;
    text.append(indent).append("REM ").append(key).append(" \"").append(value).append("\"").append(kCrLf);
}

// A number equal to unset is left out, so a sheet carries only what differs from the default.
void EditorRemNumber(std::string& text, std::string_view indent, std::string_view key, int value, int unset) {
    if (value == unset) return;
    text.append(indent).append("REM ").append(key).append(" ").append(std::to_string(value)).append(kCrLf);
}

// The CD style: a bare word as it is, anything else quoted; a double quote, which no sheet
// reader takes inside quotes, becomes a single one.
std::string CdValue(const std::string& value) {
    // An empty value must not count as bare, or the keyword would stand with nothing after it.
    // Examples: Rock stays bare, Hip Hop gains quotes, and a"b becomes "a'b" in quotes.
    bool bare = !value.empty();
    std::string text;
    for (char c : value) {
        if (IsBlank(c) || c == '"') bare = false;
        text += c == '"' ? '\'' : c;
    }
    return bare ? text : "\"" + text + "\"";
}

void CdLine(std::string& text, std::string_view indent, std::string_view keyword, const std::string& value) {
    if (value.empty()) return;
    text.append(indent).append(keyword).append(" ").append(CdValue(value)).append(kCrLf);
}

// The stored text lacks its REM word, as the readers cut it off, so it is put back here.
void OtherRems(std::string& text, std::string_view indent, const std::vector<std::string>& rems) {
    for (const std::string& rem : rems) text.append(indent).append("REM ").append(rem).append(kCrLf);
}

}  // namespace

// Takes the value out of the rest of a line. When the text both starts and ends with a quote, only
// that outer pair goes, so "Say "hi"" yields Say "hi", which is what lets EditorRem write inner
// quotes unescaped. With text after the closing quote, as in "abc" x, the value ends at the next
// quote and gives abc; a missing closing quote takes everything to the end.
std::string CueTagValue(std::string_view rest) {
    rest = Trim(rest);
    if (!rest.starts_with('"')) return AsUtf8(rest);
    if (rest.size() >= 2 && rest.back() == '"') return AsUtf8(rest.substr(1, rest.size() - 2));
    rest.remove_prefix(1);
    return AsUtf8(rest.substr(0, rest.find('"')));
}

// Accepts each field both as a standard command and as the REM form EditorAlbumLines writes. A
// repeated field overwrites the earlier one, while unknown REM lines add up in their order. False
// means the word is none of these and album is unchanged.
bool ReadAlbumLine(std::string_view word, std::string_view rest, TAlbum& album) {
    if (Is(word, "TITLE")) album.Title = CueTagValue(rest);
    else if (Is(word, "PERFORMER")) album.Artist = CueTagValue(rest);
    else if (Is(word, "SONGWRITER")) album.Songwriter = CueTagValue(rest);
    else if (Is(word, "CATALOG")) album.Catalog = CueTagValue(rest);
    else if (!Is(word, "REM")) return false;
    // A standard command is finished here; only REM goes on to have its key examined.
    if (!Is(word, "REM")) return true;

    const auto [key, after] = SplitWord(rest);
    const std::string value = CueTagValue(after);
    if (ReadCommonRem(key, value, album.Date, album.Genre, album.Comment)) return true;
    int number = 0;
    // Each number test sits in the condition itself, so a failed one falls through to the last
    // branch. DISCNUMBER 0, for instance, leaves DiscNumber alone and is kept as a plain REM line.
    if (Is(key, "TITLE")) album.Title = value;
    else if (Is(key, "PERFORMER")) album.Artist = value;
    else if (Is(key, "SONGWRITER")) album.Songwriter = value;
    else if (Is(key, "CATALOG")) album.Catalog = value;
    else if (Is(key, "COVER")) album.CoverPath = value;
    else if (Is(key, "DISCNUMBER") && Positive(value, kMaxDiscNumber, number)) album.DiscNumber = number;
    else if (Is(key, "TOTALDISCS") && Positive(value, kMaxDiscNumber, number)) album.DiscTotal = number;
    else if (Is(key, "FIRSTTRACK") && Positive(value, kMaxTrackNumber, number)) album.FirstTrack = number;
    else if (Is(key, "TRACKTOTAL") && Positive(value, kMaxTrackNumber, number)) album.TrackTotal = number;
    else album.OtherRem.push_back(AsUtf8(Trim(rest)));  // kept as it stood, a number out of range too
    return true;
}

// The track counterpart of ReadAlbumLine. TITLE is not taken here and returns false, leaving the
// track's name to the caller; a REM TITLE ends up among the other REM lines.
bool ReadTrackTagLine(std::string_view word, std::string_view rest, TTrackTags& tags) {
    if (Is(word, "PERFORMER")) tags.Artist = CueTagValue(rest);
    else if (Is(word, "SONGWRITER")) tags.Songwriter = CueTagValue(rest);
    else if (Is(word, "ISRC")) tags.Isrc = CueTagValue(rest);
    else if (Is(word, "FLAGS")) tags.Flags = AsUtf8(Trim(rest));
    else if (!Is(word, "REM")) return false;
    if (!Is(word, "REM")) return true;

    const auto [key, after] = SplitWord(rest);
    const std::string value = CueTagValue(after);
    if (ReadCommonRem(key, value, tags.Date, tags.Genre, tags.Comment)) return true;
    if (Is(key, "PERFORMER")) tags.Artist = value;
    else if (Is(key, "SONGWRITER")) tags.Songwriter = value;
    else if (Is(key, "ISRC")) tags.Isrc = value;
    else if (Is(key, "FLAGS")) tags.Flags = value;
    else tags.OtherRem.push_back(AsUtf8(Trim(rest)));
    return true;
}

std::string EditorAlbumLines(const TAlbum& album) {
    std::string text;
    EditorRem(text, "", "TITLE", album.Title);
    EditorRem(text, "", "PERFORMER", album.Artist);
    EditorRem(text, "", "SONGWRITER", album.Songwriter);
    EditorRem(text, "", "DATE", album.Date);
    EditorRem(text, "", "GENRE", album.Genre);
    EditorRem(text, "", "COMMENT", album.Comment);
    EditorRemNumber(text, "", "DISCNUMBER", album.DiscNumber, 0);
    EditorRemNumber(text, "", "TOTALDISCS", album.DiscTotal, 0);
    // The first track counts as unset at 1, the other numbers at 0.
    EditorRemNumber(text, "", "FIRSTTRACK", album.FirstTrack, 1);
    EditorRemNumber(text, "", "TRACKTOTAL", album.TrackTotal, 0);
    EditorRem(text, "", "COVER", album.CoverPath);
    EditorRem(text, "", "CATALOG", album.Catalog);
    OtherRems(text, "", album.OtherRem);
    return text;
}

std::string EditorTrackLines(const TTrackTags& tags) {
    std::string text;
    EditorRem(text, kTrackIndent, "PERFORMER", tags.Artist);
    EditorRem(text, kTrackIndent, "SONGWRITER", tags.Songwriter);
    EditorRem(text, kTrackIndent, "DATE", tags.Date);
    EditorRem(text, kTrackIndent, "GENRE", tags.Genre);
    EditorRem(text, kTrackIndent, "COMMENT", tags.Comment);
    EditorRem(text, kTrackIndent, "ISRC", tags.Isrc);
    EditorRem(text, kTrackIndent, "FLAGS", tags.Flags);
    OtherRems(text, kTrackIndent, tags.OtherRem);
    return text;
}

// Title and Artist are not written here, so a caller that wants them in the sheet must add them
// itself. Fields without a standard command go out as REM lines, ahead of SONGWRITER and CATALOG.
std::string CdAlbumLines(const TAlbum& album) {
    std::string text;
    CdLine(text, "", "REM DATE", album.Date);
    CdLine(text, "", "REM GENRE", album.Genre);
    CdLine(text, "", "REM COMMENT", album.Comment);
    if (album.DiscNumber != 0) text += "REM DISCNUMBER " + std::to_string(album.DiscNumber) + std::string(kCrLf);
    if (album.DiscTotal != 0) text += "REM TOTALDISCS " + std::to_string(album.DiscTotal) + std::string(kCrLf);
    if (album.FirstTrack != 1) text += "REM FIRSTTRACK " + std::to_string(album.FirstTrack) + std::string(kCrLf);
    if (album.TrackTotal != 0) text += "REM TRACKTOTAL " + std::to_string(album.TrackTotal) + std::string(kCrLf);
    CdLine(text, "", "REM COVER", album.CoverPath);
    OtherRems(text, "", album.OtherRem);
    // SONGWRITER passes through CdTextOf and is quoted even when it is one word, unlike the values
    // CdLine writes.
    if (!album.Songwriter.empty())
        text += "SONGWRITER \"" + CdTextOf(album.Songwriter, "").Text + "\"" + std::string(kCrLf);
    CdLine(text, "", "CATALOG", album.Catalog);
    return text;
}

std::string CdTrackLines(const TTrackTags& tags) {
    std::string text;
    if (!tags.Songwriter.empty())
        text += std::string(kTrackIndent) + "SONGWRITER \"" + CdTextOf(tags.Songwriter, "").Text + "\"" +
                std::string(kCrLf);
    CdLine(text, kTrackIndent, "REM DATE", tags.Date);
    CdLine(text, kTrackIndent, "REM GENRE", tags.Genre);
    CdLine(text, kTrackIndent, "REM COMMENT", tags.Comment);
    OtherRems(text, kTrackIndent, tags.OtherRem);
    // Written without CdLine, which would put quotes around several flags: "DCP PRE" has to stay
    // two bare words.
    if (!tags.Flags.empty()) text += std::string(kTrackIndent) + "FLAGS " + tags.Flags + std::string(kCrLf);
    CdLine(text, kTrackIndent, "ISRC", tags.Isrc);
    return text;
}

}  // namespace sw
