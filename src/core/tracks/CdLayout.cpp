/*
 * Turns a track list into the tracks of an audio CD and moves their positions into a CD-format
 * copy. CdLayoutOf walks the rows once, cleans titles through CdTextOf and gives positions in the
 * document's own bytes. CdCopyLayout converts such a layout through CdFramesAt, so it needs
 * document positions and the document's format, and must not be applied twice.
 */
#include "tracks/CdLayout.h"

#include <algorithm>

#include "tracks/TextEncoding.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {

TCdText CdTextOf(std::string_view text, std::string_view fallback) {
    TCdText result;
    if (text.empty()) {
        result.Fixes |= cfEmpty;
        text = fallback;
    }
    TLatin1Text latin = Utf8ToLatin1(text);
    if (!latin.Replaced.empty()) result.Fixes |= cfNotLatin1;
    result.Replaced = std::move(latin.Replaced);
    for (char& c : latin.Bytes) {
        if (c == '"') {
            c = '\'';
            result.Fixes |= cfQuote;
        } else if (c == '\\') {
            c = '/';
            result.Fixes |= cfBackslash;
        }
    }
    // One byte is one character here, so the cut cannot split a UTF-8 sequence, as it could after
    // the conversion back.
    if (latin.Bytes.size() > kCdTextMaxBytes) {
        latin.Bytes.resize(kCdTextMaxBytes);
        result.Fixes |= cfTooLong;
    }
    result.Text = Latin1ToUtf8(latin.Bytes);
    return result;
}

TCdLayout CdLayoutOf(const TTrackList& tracks) {
    TCdLayout layout;
    if (tracks.Empty()) return layout;
    const TTrackRow& last = tracks.Row(tracks.Count() - 1);
    layout.DataEnd = last.Data.Start + last.Data.Length;

    bool inGap = false;
    uint64_t gapStart = 0;
    std::vector<size_t> gapRows;
    for (size_t k = 0; k < tracks.Count(); ++k) {
        const TTrackRow& row = tracks.Row(k);
        if (!row.Checked) {
            // Only the first row of an unchecked run sets the start, so neighbouring unchecked
            // rows join into one pregap.
            if (!inGap) gapStart = row.Data.Start;
            inGap = true;
            gapRows.push_back(k);
            continue;
        }
        TCdTrack track;
        track.Row = k;
        track.Number = int(layout.Tracks.size() + 1);
        track.Start = row.Data.Start;
        track.PregapStart = inGap ? gapStart : row.Data.Start;
        track.Title = CdTextOf(row.Name, "Track " + TwoDigits(track.Number));
        // A track's end is known only once the next checked row is met; the last one gets DataEnd
        // after the loop.
        if (!layout.Tracks.empty()) layout.Tracks.back().End = track.PregapStart;
        layout.Tracks.push_back(std::move(track));
        inGap = false;
        gapRows.clear();
    }
    // With no checked row, DataEnd is set but TrailingRows stays empty.
    if (layout.Tracks.empty()) return layout;
    layout.Tracks.back().End = layout.DataEnd;
    layout.TrailingRows = std::move(gapRows);
    return layout;
}

uint64_t CdFramesAt(uint64_t bytes, uint64_t dataSize, const WAVEFORMATEX& format) {
    if (format.nBlockAlign == 0 || format.nSamplesPerSec == 0) return 0;
    const uint64_t frames = bytes / format.nBlockAlign;
    const uint64_t rate = format.nSamplesPerSec;
    if (bytes >= dataSize) return frames * kCdRate / rate;
    // The sector its time falls in, as its time text shows it.
    return frames * kSectorsPerSecond / rate * kCdSectorFrames;
}

uint64_t CdCopyFrames(uint64_t dataSize, const WAVEFORMATEX& format) {
    return CdFramesAt(dataSize, dataSize, format) / kCdSectorFrames * kCdSectorFrames;
}

TCdLayout CdCopyLayout(const TCdLayout& layout, const WAVEFORMATEX& format) {
    const uint64_t copyFrames = CdCopyFrames(layout.DataEnd, format);
    auto at = [&](uint64_t bytes) {
        // 1000 frames at 48000 Hz end at CD frame 918, but the copy holds one whole sector, 588
        // frames; the limit brings the end to byte 2352.
        return std::min(CdFramesAt(bytes, layout.DataEnd, format), copyFrames) * 4u;
    };
    TCdLayout copy = layout;
    for (TCdTrack& track : copy.Tracks) {
        track.PregapStart = at(track.PregapStart);
        track.Start = at(track.Start);
        track.End = at(track.End);
    }
    copy.DataEnd = at(layout.DataEnd);
    return copy;
}

}  // namespace sw
