#pragma once
// What a track carries beside its name (the name is its title): the performer of a
// compilation's track, and what a cue sheet holds for it, kept so that a sheet loaded and saved
// again loses nothing.
#include <string>
#include <vector>

namespace sw {

struct TTrackTags {
    std::string Artist;   // PERFORMER; empty: the album's artist
    std::string Songwriter;
    std::string Date;     // REM DATE
    std::string Genre;    // REM GENRE
    std::string Comment;  // REM COMMENT
    std::string Isrc;     // ISRC, as read
    std::string Flags;    // FLAGS, as read: "DCP PRE"
    // Other REM lines, each as it stood after "REM ".
    std::vector<std::string> OtherRem;

    bool Empty() const { return *this == TTrackTags{}; }
    bool operator==(const TTrackTags&) const = default;
};

}  // namespace sw
