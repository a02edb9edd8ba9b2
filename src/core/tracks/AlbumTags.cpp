/*
 * Helpers for album fields: cleaning a text to one line, merging what a sheet gave, parsing disc
 * numbers and numbering the checked tracks.
 */
#include "tracks/AlbumTags.h"

#include <charconv>

namespace sw {

std::string TagLine(std::string_view text) {
    std::string line(text);
    // Without the cast, bytes from 0x80 up could compare as negative where char is signed, and
    // UTF-8 letters would turn into blanks.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

void MergeAlbum(TAlbum& into, const TAlbum& read) {
    auto take = [](std::string& to, const std::string& from) {
        if (!from.empty()) to = from;
    };
    take(into.Title, read.Title);
    take(into.Artist, read.Artist);
    take(into.Songwriter, read.Songwriter);
    take(into.Date, read.Date);
    take(into.Genre, read.Genre);
    take(into.Comment, read.Comment);
    take(into.CoverPath, read.CoverPath);
    take(into.Catalog, read.Catalog);
    if (read.DiscNumber != 0) into.DiscNumber = read.DiscNumber;
    if (read.DiscTotal != 0) into.DiscTotal = read.DiscTotal;
    if (read.FirstTrack != 1) into.FirstTrack = read.FirstTrack;
    if (read.TrackTotal != 0) into.TrackTotal = read.TrackTotal;
    if (!read.OtherRem.empty()) into.OtherRem = read.OtherRem;
}

namespace {

bool Number(std::string_view text, int& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "3x" fails although from_chars reads the 3.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseDiscText(std::string_view text, int& number, int& total) {
    const size_t slash = text.find('/');
    // Parsed into locals so that a failure leaves the caller's values alone. "2/3" gives 2 and 3,
    // "2" gives 2 and total 0, and "2/" fails on its empty total.
    int n = 0, t = 0;
    if (!Number(text.substr(0, slash), n)) return false;
    if (slash != std::string_view::npos && !Number(text.substr(slash + 1), t)) return false;
    if (n < 1 || n > kMaxDiscNumber || (slash != std::string_view::npos && (t < n || t > kMaxDiscNumber)))
        return false;
    number = n;
    total = t;
    return true;
}

int TrackNumberOf(const TAlbum& album, size_t k) { return album.FirstTrack + int(k); }

int TrackTotalOf(const TAlbum& album, size_t checked) {
    // With FirstTrack 7 and six checked tracks the last is 12: a TrackTotal of 10 gives 12, one of
    // 14 stays 14.
    const int last = album.FirstTrack + int(checked) - 1;
    return album.TrackTotal > last ? album.TrackTotal : last;
}

}  // namespace sw
