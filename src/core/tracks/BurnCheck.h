#pragma once
// Will the checked tracks burn as one disc-at-once audio CD? Every reason they would not, in
// the words the editor's list, its read-out and `splicewell-cli check` show. Qt-free.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace sw {

class TTrackList;

// The discs a user picks from (minutes of audio).
constexpr int kDiscMinutes74 = 74;
constexpr int kDiscMinutes80 = 80;

// A CD track must last at least 4 seconds; burners refuse a disc with a shorter one.
constexpr uint32_t kMinTrackSectors = 300;
constexpr int kMaxCdTracks = 99;
// The burn check's reason when more than kMaxCdTracks tracks are checked.
std::string TooManyCdTracksText(size_t tracks);

struct TBurnProblem {
    int Row = -1;  // the track list row it is about, from 0; -1: the disc as a whole
    std::string Text;
};

struct TBurnCheck {
    std::vector<TBurnProblem> Problems;  // the disc-wide ones first, then by row
    uint32_t UsedSectors = 0;            // what the disc would take (1/75 s each)
    int DiscMinutes = kDiscMinutes80;
    bool Burns() const { return Problems.empty(); }
};

// The rules: the document is 44100 Hz, 16-bit, stereo PCM (burners refuse other WAV files
// with a misleading message); at least one and at most 99 tracks are checked; the disc holds
// everything the layout burns; each checked track lasts 300 sectors or more from INDEX 01 to
// the next track's pregap; no title (the disc's, discTitle, or a track's) must be changed for
// CD-TEXT; no unchecked row follows the last checked one (it would be burned as part of it).
// cdCopy: the disc is burned from the document's CD-format copy (NAME.cd.wav, the same
// sectors), so the copy's format and positions are checked; cdCopyName, when the document is
// not in CD format and has no such copy, is the name the check says is missing.
struct TCdCopyState {
    bool Exists = false;
    std::string Name;  // NAME.cd.wav
};
TBurnCheck CheckBurn(const WAVEFORMATEX& format, const TTrackList& tracks, const std::string& discTitle,
                     int discMinutes, const TCdCopyState& cdCopy = {});

// "fits 80 min: 62:14 used" (minutes:seconds), or the first problem's text.
std::string BurnReadout(const TBurnCheck& check);

}  // namespace sw
