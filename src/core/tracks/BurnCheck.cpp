/*
 * Checks whether the checked tracks can be burned as an audio CD and words each obstacle for the
 * user. CheckBurn settles which format and layout count, the document's or those of its CD-format
 * copy, then collects problems on format, size, disc title and single tracks in one list. It does
 * not stop at the first problem. BurnReadout turns the result into one line, showing the first
 * problem, so the order in which CheckBurn adds them matters.
 */
#include "tracks/BurnCheck.h"

#include "tracks/CdLayout.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {

std::string TooManyCdTracksText(size_t tracks) {
    return std::to_string(tracks) + " tracks are checked; an audio CD holds at most " +
           std::to_string(kMaxCdTracks) + ".";
}
namespace {

constexpr uint16_t kCdBits = 16;
constexpr uint16_t kCdChannels = 2;

// mm:ss.ff of a sector count.
std::string SectorTime(uint32_t sectors) {
    // At 75 sectors a second, 20000 sectors are 266 seconds and 50 sectors over: "04:26.50".
    const uint32_t seconds = sectors / kSectorsPerSecond;
    return TwoDigits(int(seconds / 60)) + ":" + TwoDigits(int(seconds % 60)) + "." +
           TwoDigits(int(sectors % kSectorsPerSecond));
}

// The number is the row's place in the whole list, unchecked rows included, so it can differ from
// the track number on the disc.
std::string TrackLabel(const TTrackList& tracks, size_t row) {
    return "Track " + TwoDigits(int(row + 1)) + " \"" + tracks.Row(row).Name + "\"";
}

// Joins a phrase for each bit set in Fixes with commas. The phrases start in lower case because
// the callers put them after a colon.
std::string FixText(const TCdText& cdText) {
    const unsigned fixes = cdText.Fixes;
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (fixes & cfEmpty) add("it is empty");
    if (fixes & cfNotLatin1) {
        // Lists the replaced characters, each in quotes; the verbs then follow their number, "is
        // ... becomes" for one and "are ... become" otherwise.
        std::string characters;
        for (const std::string& c : cdText.Replaced) characters += (characters.empty() ? "\"" : ", \"") + c + "\"";
        add(characters + (cdText.Replaced.size() == 1 ? " is" : " are") + " not in ISO 8859-1 and become" +
            (cdText.Replaced.size() == 1 ? "s" : "") + " \"?\"");
    }
    if (fixes & cfQuote) add("its double quotes become single ones");
    if (fixes & cfBackslash) add("its backslashes become slashes");
    if (fixes & cfTooLong) add("it is cut to 80 characters");
    return text;
}

// The four tests are independent, so a mono 48000 Hz document gets a problem for each. Row -1
// marks a problem of the document or disc as a whole.
void CheckFormat(const WAVEFORMATEX& format, std::vector<TBurnProblem>& problems) {
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        problems.push_back({-1, "The document is not PCM audio; an audio CD needs 16-bit PCM."});
    if (format.nSamplesPerSec != kCdRate)
        problems.push_back({-1, "The document is " + std::to_string(format.nSamplesPerSec) +
                                    " Hz; an audio CD needs 44100 Hz."});
    if (format.wBitsPerSample != kCdBits)
        problems.push_back({-1, "The document has " + std::to_string(format.wBitsPerSample) +
                                    " bits per sample; an audio CD needs 16."});
    if (format.nChannels != kCdChannels)
        problems.push_back({-1, "The document has " + std::to_string(format.nChannels) +
                                    (format.nChannels == 1 ? " channel" : " channels") +
                                    "; an audio CD needs 2 (stereo)."});
}

}  // namespace

TBurnCheck CheckBurn(const WAVEFORMATEX& documentFormat, const TTrackList& tracks, const std::string& discTitle,
                     int discMinutes, const TCdCopyState& cdCopy) {
    TBurnCheck check;
    check.DiscMinutes = discMinutes;
    std::vector<TBurnProblem>& problems = check.Problems;
    // An existing copy is judged by the default format, whatever the document's own. The layout
    // and sectorBytes below must follow the same choice, or byte positions would be divided by the
    // wrong sector size.
    const WAVEFORMATEX format = cdCopy.Exists ? DefaultWaveFormat() : documentFormat;
    CheckFormat(format, problems);
    // Problems holds nothing but format problems at this point, so the hint about the copy appears
    // only when the document's format is at fault. Added further down, it would also follow
    // unrelated problems.
    if (!cdCopy.Exists && !cdCopy.Name.empty() && !problems.empty())
        problems.push_back({-1, "There is no CD-format copy \"" + cdCopy.Name +
                                    "\"; saving a cue sheet for CD writing makes one."});

    const TCdLayout layout = cdCopy.Exists ? CdCopyLayout(CdLayoutOf(tracks), documentFormat) : CdLayoutOf(tracks);
    const uint32_t sectorBytes = SectorBytesOf(format);
    // Guards front() against an empty layout and the division against a zero sector size;
    // UsedSectors is then not set here.
    if (!layout.Tracks.empty() && sectorBytes != 0) {
        const uint64_t bytes = layout.DataEnd - layout.Tracks.front().PregapStart;
        // A burner pads a last part sector to a whole one from a cue sheet (the TOC file and
        // the CD-format copy end on a whole sector). 4G sectors are past any recording.
        check.UsedSectors = uint32_t(std::min<uint64_t>(bytes / sectorBytes + (bytes % sectorBytes != 0 ? 1 : 0), UINT32_MAX));
    }
    if (layout.Tracks.empty()) problems.push_back({-1, "No track is checked."});
    if (layout.Tracks.size() > size_t(kMaxCdTracks))
        problems.push_back({-1, TooManyCdTracksText(layout.Tracks.size())});
    // An 80 minute disc gives 80 * 60 * 75 = 360000 sectors. Exactly that many still fit, as the
    // comparison is strict.
    const uint32_t capacity = uint32_t(discMinutes) * 60 * kSectorsPerSecond;
    if (check.UsedSectors > capacity)
        problems.push_back({-1, "The disc would take " + SectorTime(check.UsedSectors) + ", more than the " +
                                    std::to_string(discMinutes) + " min disc holds."});
    // An empty disc title is never reported, whatever Fixes it gets; track titles below have no
    // such exception.
    const TCdText discText = CdTextOf(discTitle, "");
    if (!discTitle.empty() && discText.Fixes != 0)
        problems.push_back({-1, "The disc title \"" + discTitle + "\" must change for CD-TEXT: " + FixText(discText) + "."});

    for (const TCdTrack& track : layout.Tracks) {
        const std::string label = TrackLabel(tracks, track.Row);
        if (sectorBytes != 0) {
            // Rounds down, unlike UsedSectors: a track of 299 and a half sectors counts as 299,
            // short of the 300 in 4 seconds.
            const auto sectors = uint32_t(std::min<uint64_t>((track.End - track.Start) / sectorBytes, UINT32_MAX));
            if (sectors < kMinTrackSectors)
                problems.push_back({int(track.Row), label + " lasts " + SectorTime(sectors) +
                                                        "; a CD track needs at least 4 seconds."});
        }
        if (track.Title.Fixes != 0)
            problems.push_back({int(track.Row), label + ": its name must change for CD-TEXT: " +
                                                    FixText(track.Title) + "."});
    }
    for (size_t row : layout.TrailingRows)
        problems.push_back({int(row), TrackLabel(tracks, row) + " is unchecked after the last checked track: it "
                                                                "would be burned as part of that track."});
    return check;
}

std::string BurnReadout(const TBurnCheck& check) {
    // front() relies on Burns() being false only when there is a problem in the list.
    if (!check.Burns()) return check.Problems.front().Text;
    // Part seconds are dropped and the minutes are not padded: 20000 sectors read "4:26 used".
    const uint32_t seconds = check.UsedSectors / kSectorsPerSecond;
    return "fits " + std::to_string(check.DiscMinutes) + " min: " + std::to_string(seconds / 60) + ":" +
           TwoDigits(int(seconds % 60)) + " used";
}

}  // namespace sw
