#pragma once
// The tags a written track carries, from the album and the track's own fields: the Vorbis
// comments of a FLAC file and the LIST/INFO chunk of a WAV file. Qt-free and pure.
#include <string>
#include <utility>
#include <vector>

#include "tracks/AlbumTags.h"
#include "tracks/TrackTags.h"

namespace sw {

// One written track's place on the album.
struct TTrackPlace {
    std::string Title;
    const TTrackTags* Tags = nullptr;  // none: no fields of its own
    int Number = 1;                    // TRACKNUMBER
    int Total = 1;                     // TRACKTOTAL
};

using TTagList = std::vector<std::pair<std::string, std::string>>;

// TITLE, ARTIST (the track's, else the album's), ALBUM (the album's title, else
// fallbackAlbum), ALBUMARTIST, DATE, GENRE, TRACKNUMBER, TRACKTOTAL, DISCNUMBER, DISCTOTAL,
// COMMENT, and ISRC and COMPOSER where given; empty fields are left out.
TTagList VorbisComments(const TAlbum& album, const std::string& fallbackAlbum, const TTrackPlace& track);

// Whether a WAV track is given an INFO chunk: the album or the track has a field of its own.
// Without one the track stays the document's bytes under a plain header, as it always was.
bool WantsInfoChunk(const TAlbum& album, const TTrackTags& tags);

// The chunk "LIST" "INFO" with INAM, IART, IPRD, ICRD, IGNR, ITRK, ICMT (each NUL-ended and
// padded to an even size), as it goes after the data chunk.
std::string InfoChunk(const TAlbum& album, const std::string& fallbackAlbum, const TTrackPlace& track);

}  // namespace sw
