#pragma once
// How the track list goes onto a disc-at-once audio CD: every checked row is a CD track; the
// unchecked rows before it (a gap or a spoken introduction the user leaves out) become its
// pregap, played from INDEX 00 but skipped to at INDEX 01. Unchecked rows after the last
// checked one have no track of their own: a burner plays them as the end of that track.
// Shared by the CD cue sheet, the TOC file and the burn check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace sw {

class TTrackList;

// What a CD-TEXT string needs changed: burners refuse an empty one, one of more than 80
// bytes, and a double quote or a backslash (cdrdao and cuetools have no escape that both
// read: a backslash before the closing quote breaks the file); CD-TEXT carries ISO 8859-1.
enum TCdTextFix : unsigned {
    cfEmpty = 1,
    cfQuote = 2,
    cfTooLong = 4,
    cfNotLatin1 = 8,
    cfBackslash = 16,
};

constexpr size_t kCdTextMaxBytes = 80;

struct TCdText {
    // As written, UTF-8 of ISO 8859-1 characters only: never empty, at most 80 characters
    // (a byte each on the disc), no double quote, no backslash.
    std::string Text;
    unsigned Fixes = 0;  // TCdTextFix bits: what was changed
    std::vector<std::string> Replaced;  // the characters outside ISO 8859-1, made '?'
};

// text with each character outside ISO 8859-1 made '?', each '"' made '\'' and each '\\' made
// '/', cut to 80 characters; an empty text becomes fallback.
TCdText CdTextOf(std::string_view text, std::string_view fallback);

struct TCdTrack {
    size_t Row = 0;            // the track list row, from 0
    int Number = 0;            // the CD track number, from 1
    uint64_t PregapStart = 0;  // bytes: INDEX 00, equal to Start when there is no pregap
    uint64_t Start = 0;        // bytes: INDEX 01
    uint64_t End = 0;          // bytes: the next track's PregapStart, or the end of the data
    TCdText Title;             // the row's name; "Track nn" when it has none
};

struct TCdLayout {
    std::vector<TCdTrack> Tracks;
    std::vector<size_t> TrailingRows;  // unchecked rows after the last checked one
    uint64_t DataEnd = 0;              // bytes: the end of the last row
};

TCdLayout CdLayoutOf(const TTrackList& tracks);

// Where byte position bytes of a document in format, whose data chunk holds dataSize bytes,
// lies in CD audio, in CD frames (1/44100 s, 4 bytes each), by its time: a position inside
// the data at the start of the CD sector its time falls in, as FormatTime shows it (a split
// stays on a sector boundary, and at a rate whose sector is no whole number of frames, such
// as 16000 Hz, no drift builds up along the recording); the end of the data at its time,
// rounded down.
uint64_t CdFramesAt(uint64_t bytes, uint64_t dataSize, const WAVEFORMATEX& format);

// The CD frames of the document's CD-format copy: the data's time in whole CD sectors, the
// last part sector left out, as the TOC file and the burn check count the disc.
uint64_t CdCopyFrames(uint64_t dataSize, const WAVEFORMATEX& format);

// The layout with every position moved to where it lies in the CD-format copy.
TCdLayout CdCopyLayout(const TCdLayout& layout, const WAVEFORMATEX& format);

}  // namespace sw
