#include "tracks/TrackListText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace sw {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// What sleeves and web pages put between fields besides blanks: dashes, the no-break space.
constexpr std::array<std::string_view, 4> kWideSeparators{"\xE2\x80\x93", "\xE2\x80\x94", "\xC2\xA0",
                                                          "\xE2\x80\xA6"};  // en, em dash, nbsp, ellipsis

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Drops blanks (and the no-break space) from both ends.
std::string_view Trim(std::string_view s) {
    for (;;) {
        const size_t before = s.size();
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
        if (s.substr(0, 2) == "\xC2\xA0") s.remove_prefix(2);
        if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0") s.remove_suffix(2);
        if (s.size() == before) return s;
    }
}

// Drops what stands between a title and its length, or a position and its title: blanks,
// dashes, bars, colons and dot leaders ("Title ..... 3:45"). One dot right after a word stays:
// it may end the title ("Vol. 2." is rare, "Jr." is not).
std::string_view TrimSeparatorsRight(std::string_view s) {
    for (;;) {
        const size_t before = s.size();
        s = Trim(s);
        while (!s.empty() && (s.back() == '-' || s.back() == '|' || s.back() == ':' || s.back() == '/' ||
                              s.back() == '=' || s.back() == '~'))
            s.remove_suffix(1);
        for (std::string_view wide : kWideSeparators)
            if (s.size() >= wide.size() && s.substr(s.size() - wide.size()) == wide) s.remove_suffix(wide.size());
        if (s.size() >= 2 && s.back() == '.' && (s[s.size() - 2] == '.' || IsBlank(s[s.size() - 2]))) {
            while (!s.empty() && s.back() == '.') s.remove_suffix(1);
        }
        if (s.size() == before) return s;
    }
}

std::string_view TrimSeparatorsLeft(std::string_view s) {
    for (;;) {
        const size_t before = s.size();
        s = Trim(s);
        while (!s.empty() && (s.front() == '-' || s.front() == '|' || s.front() == ':' || s.front() == '.' ||
                              s.front() == ')' || s.front() == ']' || s.front() == '='))
            s.remove_prefix(1);
        for (std::string_view wide : kWideSeparators)
            if (s.substr(0, wide.size()) == wide) s.remove_prefix(wide.size());
        if (s.size() == before) return s;
    }
}

struct TLength {
    uint32_t Seconds = 0;
    std::string Problem;  // set when the text looks like a length but is not one
};

// "m:ss", "mm:ss", "h:mm:ss" (minutes up to three digits without hours). nullopt when text
// is no time at all.
std::optional<TLength> ParseLength(std::string_view text) {
    std::array<uint32_t, 3> parts{};
    std::array<size_t, 3> digits{};
    size_t count = 0;
    size_t k = 0;
    while (k <= text.size()) {
        if (count == parts.size()) return std::nullopt;
        size_t n = 0;
        uint32_t value = 0;
        while (k < text.size() && IsDigit(text[k]) && n < 4) value = value * 10 + uint32_t(text[k++] - '0'), ++n;
        if (n == 0) return std::nullopt;
        parts[count] = value;
        digits[count++] = n;
        if (k == text.size()) break;
        if (text[k] != ':') return std::nullopt;
        ++k;
    }
    if (count < 2) return std::nullopt;
    // The fields after the first are two digits: "3:5" is no length anyone writes.
    for (size_t i = 1; i < count; ++i)
        if (digits[i] != 2) return std::nullopt;
    if (digits[0] > (count == 3 ? 2u : 3u)) return std::nullopt;
    TLength length;
    const std::string original(text);
    if (parts[count - 1] > 59) {
        length.Problem = "the seconds of " + original + " are above 59";
    } else if (count == 3 && parts[1] > 59) {
        length.Problem = "the minutes of " + original + " are above 59";
    } else {
        length.Seconds = count == 3 ? parts[0] * 3600 + parts[1] * 60 + parts[2] : parts[0] * 60 + parts[1];
        if (length.Seconds == 0) length.Problem = "the length " + original + " is zero";
    }
    return length;
}

// The length at the end of line, bare or in brackets; rest is what comes before it.
std::optional<TLength> TakeTrailingLength(std::string_view line, std::string_view& rest) {
    std::string_view s = line;
    if (!s.empty() && (s.back() == ')' || s.back() == ']')) {
        const char open = s.back() == ')' ? '(' : '[';
        const size_t at = s.rfind(open);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string_view inner = Trim(s.substr(at + 1, s.size() - at - 2));
        const std::optional<TLength> length = ParseLength(inner);
        if (!length) return std::nullopt;
        rest = s.substr(0, at);
        return length;
    }
    size_t start = s.size();
    while (start > 0 && (IsDigit(s[start - 1]) || s[start - 1] == ':')) --start;
    if (start == s.size()) return std::nullopt;
    // A length is a word of its own: "Take5:00" is not one.
    if (start > 0 && !IsBlank(s[start - 1]) && s[start - 1] != '-' && s[start - 1] != '.' &&
        s[start - 1] != '|' && static_cast<unsigned char>(s[start - 1]) < 0x80)
        return std::nullopt;
    const std::optional<TLength> length = ParseLength(s.substr(start));
    if (!length) return std::nullopt;
    rest = s.substr(0, start);
    return length;
}

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// Splits at blanks, tabs and the separators above.
std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(LowerCopy(word));
        word.clear();
    };
    for (size_t k = 0; k < s.size(); ++k) {
        if (IsBlank(s[k]) || s[k] == '|' || s[k] == '/' || s[k] == ',') {
            flush();
            continue;
        }
        bool wide = false;
        for (std::string_view w : kWideSeparators)
            if (s.substr(k, w.size()) == w) {
                flush();
                k += w.size() - 1;
                wide = true;
                break;
            }
        if (!wide) word += s[k];
    }
    flush();
    return words;
}

bool OneOf(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsSideName(const std::string& w) {
    if (w.size() <= 2 && std::all_of(w.begin(), w.end(), [](char c) { return IsLetter(c) || IsDigit(c); }))
        return true;
    return OneOf(w, {"one", "two", "three", "four", "five", "six", "a:", "b:", "1:", "2:", "i", "ii", "iii", "iv"});
}

// The line that gives a side's or the record's total length, before that length.
bool IsTotal(std::string_view rest) {
    const std::vector<std::string> w = Words(rest);
    if (w.empty()) return false;
    const std::string& first = w.front();
    return first == "total" || first == "total:" || first == "totals" || first == "totals:" ||
           (w.size() >= 2 && (first == "running" || first == "playing") && w[1].rfind("time", 0) == 0);
}

// Headings of a list or of its columns: lines without a length that are no track.
bool IsHeading(std::string_view line) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) return true;
    if (line.back() == ':') return true;  // "Side one:", "Tracks:"
    const std::string& first = w.front();
    if (w.size() == 1 && first.size() <= 2 && IsSideName(first)) return true;  // "A", "B": a side
    // "Side A", "A-Side", "Side 2", "Disc 1", "CD 2", "LP1", "Face B"
    for (std::string_view side : {"side", "disc", "disk", "cd", "lp", "face", "record", "vinyl"}) {
        if (w.size() == 2 && ((w[0] == side && IsSideName(w[1])) || (w[1] == side && IsSideName(w[0])))) return true;
        if (w.size() == 1 && first.rfind(side, 0) == 0 && first.size() <= side.size() + 2) return true;
        if (w.size() == 1 && first.size() > side.size() + 1 && first.substr(first.size() - side.size()) == side &&
            first[first.size() - side.size() - 1] == '-')
            return true;  // "a-side"
    }
    // Column headings: every word one of these.
    return std::all_of(w.begin(), w.end(), [](const std::string& word) {
        return OneOf(word, {"#", "no", "no.", "nr", "nr.", "num", "number", "pos", "pos.", "position", "track", "tracks",
                            "tracklist", "tracklisting", "list", "title", "titles", "song", "songs", "name",
                            "length", "duration", "time", "artist", "side", "credits", "(length)", "(time)"});
    });
}

// A leading position: "A1", "B12", "AA3", "1.", "01", "3)", "12:" and "1" before a tab.
// Explicit: the form says it is a position (a bare "7 " could begin a title).
struct TPosition {
    std::string Text;
    size_t Length = 0;   // bytes up to the title
    bool Explicit = false;
};

std::optional<TPosition> LeadingPosition(std::string_view s) {
    size_t k = 0;
    while (k < s.size() && k < 2 && IsLetter(s[k])) ++k;
    const size_t letters = k;
    while (k < s.size() && IsDigit(s[k]) && k - letters < 3) ++k;
    const size_t digits = k - letters;
    if (digits == 0 && letters == 0) return std::nullopt;
    if (k < s.size() && IsDigit(s[k])) return std::nullopt;  // four digits: a year, a number in a title
    TPosition position;
    position.Text = std::string(s.substr(0, k));
    const bool end = k == s.size();
    const char next = end ? '\0' : s[k];
    const bool punctuated = next == '.' || next == ')' || next == ':';
    if (punctuated && k + 1 < s.size() && IsDigit(s[k + 1])) return std::nullopt;  // "1.5", "3:45"
    if (!end && !punctuated && !IsBlank(next) && next != '-' && static_cast<unsigned char>(next) < 0x80)
        return std::nullopt;  // "ABBA", "4ever"
    if (letters > 0 && digits == 0) {
        return std::nullopt;  // a side letter alone is a word of the title ("A Day in the Life")
    }
    position.Length = k + (punctuated ? 1 : 0);
    size_t after = k;
    while (after < s.size() && s[after] == ' ') ++after;
    const bool column = after < s.size() && (s[after] == '\t' || s[after] == '|');
    position.Explicit = letters > 0 || punctuated || column || (digits >= 2 && s[letters] == '0');
    return position;
}

std::string_view StripQuotes(std::string_view s) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kQuotes{{
        {"\"", "\""},
        {"\xE2\x80\x9C", "\xE2\x80\x9D"},  // curly double quotes
        {"'", "'"},
    }};
    for (const auto& [open, close] : kQuotes)
        if (s.size() > open.size() + close.size() && s.substr(0, open.size()) == open &&
            s.substr(s.size() - close.size()) == close) {
            const std::string_view inner = s.substr(open.size(), s.size() - open.size() - close.size());
            if (inner.find(open) == std::string_view::npos) return Trim(inner);
        }
    return s;
}

// Tab-separated columns become " - " between the title's parts ("Artist\tTitle").
std::string JoinColumns(std::string_view s) {
    std::string out;
    size_t k = 0;
    while (k <= s.size()) {
        const size_t tab = std::min(s.find('\t', k), s.size());
        const std::string_view field = Trim(s.substr(k, tab - k));
        if (!field.empty()) {
            if (!out.empty()) out += " - ";
            out += field;
        }
        k = tab + 1;
    }
    return out;
}

struct TLineReading {
    size_t Line;
    std::string_view Rest;  // before the length
    uint32_t Seconds;
    std::optional<TPosition> Position;
};

}  // namespace

TParsedTrackList ParseTrackList(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TParsedTrackList result;
    std::vector<TLineReading> lines;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.find('\0') != std::string_view::npos) {
            result.Errors.push_back({lineNumber, "the line holds a NUL byte"});
            continue;
        }
        std::string_view rest;
        const std::optional<TLength> length = TakeTrailingLength(line, rest);
        if (!length) {
            if (!IsHeading(line))
                result.Errors.push_back(
                    {lineNumber, "no length (m:ss or h:mm:ss) at the end of \"" + std::string(line) + "\""});
            continue;
        }
        if (IsTotal(rest)) continue;
        if (!length->Problem.empty()) {
            result.Errors.push_back({lineNumber, length->Problem});
            continue;
        }
        rest = TrimSeparatorsRight(rest);
        lines.push_back({lineNumber, rest, length->Seconds, LeadingPosition(rest)});
    }
    // Bare numbers before the titles are positions only when they count the lines (1, 2, 3):
    // "99 Red Kites" alone is a title.
    bool bareNumbers = lines.size() >= 2;
    for (size_t k = 0; k < lines.size() && bareNumbers; ++k) {
        const std::optional<TPosition>& p = lines[k].Position;
        bareNumbers = p && IsDigit(p->Text.front()) &&
                      (k == 0 || std::stoul(p->Text) == std::stoul(lines[k - 1].Position->Text) + 1);
    }
    for (const TLineReading& l : lines) {
        std::string_view rest = l.Rest;
        TListedTrack track;
        track.Line = l.Line;
        track.Seconds = l.Seconds;
        if (l.Position && (l.Position->Explicit || bareNumbers)) {
            track.Position = l.Position->Text;
            rest = TrimSeparatorsLeft(rest.substr(l.Position->Length));
        }
        track.Name = JoinColumns(StripQuotes(Trim(rest)));
        if (track.Name.empty()) {
            result.Errors.push_back({l.Line, "no title before the length"});
            continue;
        }
        result.Tracks.push_back(std::move(track));
    }
    std::stable_sort(result.Errors.begin(), result.Errors.end(),
                     [](const TTrackListError& a, const TTrackListError& b) { return a.Line < b.Line; });
    return result;
}

std::string TrackListErrorText(const TTrackListError& error) {
    return "Line " + std::to_string(error.Line) + ": " + error.Message;
}

uint64_t ListedSeconds(const std::vector<TListedTrack>& tracks) {
    uint64_t sum = 0;
    for (const TListedTrack& t : tracks) sum += t.Seconds;
    return sum;
}

}  // namespace sw
