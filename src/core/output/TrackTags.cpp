/*
 * Resolves each tag from the track's own value or the album's, then lays the results out either as
 * name and value pairs for FLAC or as the bytes of a RIFF chunk for WAV. Both builders drop empty
 * values in their local add. The WAV path asks WantsInfoChunk first and builds the chunk only on a
 * yes.
 */
#include "output/TrackTags.h"

#include <cstdint>

namespace sw {
namespace {

const std::string& TrackArtist(const TAlbum& album, const TTrackPlace& track) {
    return track.Tags && !track.Tags->Artist.empty() ? track.Tags->Artist : album.Artist;
}

// A track's own date, genre or comment before the album's.
const std::string& Own(const TTrackPlace& track, std::string TTrackTags::*field, const std::string& album) {
    // Returns a reference into the track's tags or the album, so both must outlive its use.
    return track.Tags && !(track.Tags->*field).empty() ? track.Tags->*field : album;
}

// Shifting puts the low byte first whatever the host's byte order: 28 becomes 1C 00 00 00.
void PutLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

}  // namespace

TTagList VorbisComments(const TAlbum& album, const std::string& fallbackAlbum, const TTrackPlace& track) {
    TTagList tags;
    auto add = [&tags](const char* field, const std::string& value) {
        if (!value.empty()) tags.emplace_back(field, value);
    };
    add("TITLE", track.Title);
    add("ARTIST", TrackArtist(album, track));
    add("ALBUM", album.Title.empty() ? fallbackAlbum : album.Title);
    add("ALBUMARTIST", album.Artist);
    add("DATE", Own(track, &TTrackTags::Date, album.Date));
    add("GENRE", Own(track, &TTrackTags::Genre, album.Genre));
    add("TRACKNUMBER", std::to_string(track.Number));
    add("TRACKTOTAL", std::to_string(track.Total));
    // Zero means not given; it needs its own test, since add would let the text "0" through.
    if (album.DiscNumber != 0) add("DISCNUMBER", std::to_string(album.DiscNumber));
    if (album.DiscTotal != 0) add("DISCTOTAL", std::to_string(album.DiscTotal));
    add("COMMENT", Own(track, &TTrackTags::Comment, album.Comment));
    add("COMPOSER", Own(track, &TTrackTags::Songwriter, album.Songwriter));
    if (track.Tags) add("ISRC", track.Tags->Isrc);
    return tags;
}

// Copying the cover, OtherRem and catalog into the blank album keeps those three from counting as
// a difference.
bool WantsInfoChunk(const TAlbum& album, const TTrackTags& tags) {
    TAlbum bare;
    bare.CoverPath = album.CoverPath;  // a cover does not go into a WAV file
    bare.OtherRem = album.OtherRem;
    bare.Catalog = album.Catalog;
    return !(album == bare) || !tags.Artist.empty() || !tags.Date.empty() || !tags.Genre.empty() ||
           !tags.Comment.empty();
}

std::string InfoChunk(const TAlbum& album, const std::string& fallbackAlbum, const TTrackPlace& track) {
    std::string body = "INFO";
    auto add = [&body](const char* id, const std::string& value) {
        if (value.empty()) return;
        body += id;
        // The size counts the NUL but not the pad byte: "Song" is stored as size 5 and takes 6
        // bytes.
        const uint32_t size = uint32_t(value.size() + 1);
        PutLe32(body, size);
        body += value;
        body += '\0';
        if (size & 1) body += '\0';
    };
    add("INAM", track.Title);
    add("IART", TrackArtist(album, track));
    add("IPRD", album.Title.empty() ? fallbackAlbum : album.Title);
    add("ICRD", Own(track, &TTrackTags::Date, album.Date));
    add("IGNR", Own(track, &TTrackTags::Genre, album.Genre));
    add("ITRK", std::to_string(track.Number));
    add("ICMT", Own(track, &TTrackTags::Comment, album.Comment));
    std::string chunk = "LIST";
    // Counts "INFO" but not this 8-byte header: title "Song" and track 1 alone give 4 + 14 + 10 =
    // 28.
    PutLe32(chunk, uint32_t(body.size()));
    return chunk + body;
}

}  // namespace sw
