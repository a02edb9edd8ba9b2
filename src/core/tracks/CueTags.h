#pragma once
// The album's and the tracks' fields in cue sheets: read from the lines of either style and
// written back in each. The CD style uses the keywords burners and players read (TITLE,
// PERFORMER, SONGWRITER, CATALOG, ISRC, FLAGS, REM DATE/GENRE/COMMENT/DISCNUMBER/TOTALDISCS);
// the program's own style writes every field as a REM line, which older readers pass over.
// Qt-free and pure.
#include <string>
#include <string_view>

#include "tracks/AlbumTags.h"
#include "tracks/TrackTags.h"

namespace sw {

// A field's value as a sheet writes it: inside quotes (the outer pair, so quotes within stay,
// as the program's own style writes them), else the text without outer blanks.
std::string CueTagValue(std::string_view rest);

// Takes a disc-level line (its first word and what follows) into album; false when the line
// is none of the album's fields. The disc's TITLE is the album's title. Keywords are read in
// any letter case, and a text that is not UTF-8 as code page 1252.
bool ReadAlbumLine(std::string_view word, std::string_view rest, TAlbum& album);
// The same for a line inside a TRACK block; TITLE is the track's name and not taken here.
bool ReadTrackTagLine(std::string_view word, std::string_view rest, TTrackTags& tags);

// The program's own style: the album's REM lines (before FILE) and a track's (inside its
// block, indented), each ending in CR LF; nothing for empty fields.
std::string EditorAlbumLines(const TAlbum& album);
std::string EditorTrackLines(const TTrackTags& tags);

// The CD style's lines beside TITLE and PERFORMER, which the sheet writes as CD-TEXT: the
// album's SONGWRITER, REM and CATALOG lines, and a track's SONGWRITER, REM, FLAGS and ISRC.
std::string CdAlbumLines(const TAlbum& album);
std::string CdTrackLines(const TTrackTags& tags);

}  // namespace sw
