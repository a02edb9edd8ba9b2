#include "tracks/CdSheets.h"

#include <algorithm>
#include <filesystem>

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "tracks/BurnCheck.h"
#include "tracks/CdLayout.h"
#include "tracks/CueTags.h"
#include "tracks/TextEncoding.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {
namespace {

constexpr const char* kCrLf = "\r\n";

// mm:ss:ff of a byte count.
std::string CdTime(uint64_t bytes, const WAVEFORMATEX& format) {
    std::string text = FormatTime(bytes, format);
    std::replace(text.begin(), text.end(), '.', ':');
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void RefuseQuotedFileName(const std::string& name) {
    // Quotes in titles can be replaced, but a changed file name would no longer find its file, so
    // this throws instead.
    if (name.find('"') != std::string::npos)
        throw EUserError("The file name \"" + name + "\" holds a double quote, which a CD sheet cannot carry.");
}

// A track's CD-TEXT performer: its own artist, else the disc's, else fallback ("" for none);
// none at all where no track has one and the disc neither.
std::string TrackPerformer(const TCdDisc& disc, const TTrackList& tracks, const TCdTrack& track, bool anyPerformer,
                           const char* fallback) {
    if (!anyPerformer) return "";
    const std::string& own = tracks.Row(track.Row).Tags().Artist;
    const std::string& performer = own.empty() ? disc.Performer : own;
    return performer.empty() && *fallback == '\0' ? "" : CdTextOf(performer, fallback).Text;
}

bool AnyPerformer(const TCdDisc& disc, const TTrackList& tracks, const TCdLayout& layout) {
    if (!disc.Performer.empty()) return true;
    for (const TCdTrack& track : layout.Tracks)
        if (!tracks.Row(track.Row).Tags().Artist.empty()) return true;
    return false;
}

bool AllOf(std::string_view text, size_t from, size_t count, bool (*test)(char)) {
    for (size_t k = from; k < from + count; ++k)
        if (!test(text[k])) return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpperAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// CCOOOYYSSSSS: the form cdrdao takes.
bool IsIsrc(std::string_view isrc) {
    return isrc.size() == 12 && AllOf(isrc, 0, 2, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
           AllOf(isrc, 2, 3, IsUpperAlnum) && AllOf(isrc, 5, 7, IsDigit);
}

// The TOC's track flags for a sheet's FLAGS words.
std::string TocFlags(std::string_view flags) {
    std::string text;
    size_t at = 0;
    while (at < flags.size()) {
        const size_t end = std::min(flags.find(' ', at), flags.size());
        const std::string_view word = flags.substr(at, end - at);
        if (word == "DCP") text += "COPY\n";
        else if (word == "PRE") text += "PRE_EMPHASIS\n";
        else if (word == "4CH") text += "FOUR_CHANNEL_AUDIO\n";
        at = end + 1;
    }
    return text;
}

}  // namespace

std::string CdFileName(const std::string& wavPath, const std::string& sheetPath) {
    const std::string wavFolder = FolderOf(wavPath);
    const std::string sheetFolder = FolderOf(sheetPath);
    // An empty folder stands for the current one, hence the "." in the comparison.
    if (SameFile(wavFolder.empty() ? "." : wavFolder, sheetFolder.empty() ? "." : sheetFolder))
        return wavPath.substr(wavFolder.empty() ? 0 : wavPath.rfind('/') + 1);
    return std::filesystem::absolute(wavPath).lexically_normal().string();
}

std::string CdCopyPath(const std::string& baseName, const std::string& sheetPath) {
    return ResolveAgainst(FolderOf(sheetPath), baseName + ".cd.wav");
}

namespace {

// The layout the sheet describes and the format its times are counted in.
TCdLayout SheetLayout(const TCdDisc& disc, const TTrackList& tracks, WAVEFORMATEX& format) {
    TCdLayout layout = CdLayoutOf(tracks);
    // Track numbers past 99 are no CD's: burners call such a sheet inconsistent.
    if (layout.Tracks.size() > size_t(kMaxCdTracks)) throw EUserError(TooManyCdTracksText(layout.Tracks.size()));
    if (!disc.CdCopy) return layout;
    layout = CdCopyLayout(layout, format);
    format = DefaultWaveFormat();
    return layout;
}

}  // namespace

std::string CdCueSheetText(const TCdDisc& disc, const TTrackList& tracks, const WAVEFORMATEX& documentFormat) {
    RefuseQuotedFileName(disc.FileName);
    WAVEFORMATEX format = documentFormat;
    const TCdLayout layout = SheetLayout(disc, tracks, format);
    std::string text;
    if (!disc.Title.empty()) text += "TITLE " + Quoted(CdTextOf(disc.Title, "").Text) + kCrLf;
    if (!disc.Performer.empty()) text += "PERFORMER " + Quoted(CdTextOf(disc.Performer, "").Text) + kCrLf;
    if (disc.Album) text += CdAlbumLines(*disc.Album);
    text += "FILE " + Quoted(disc.FileName) + " WAVE" + kCrLf;
    const bool anyPerformer = disc.Album && AnyPerformer(disc, tracks, layout);
    for (const TCdTrack& track : layout.Tracks) {
        text += "  TRACK " + TwoDigits(track.Number) + " AUDIO" + kCrLf;
        text += "    TITLE " + Quoted(track.Title.Text) + kCrLf;
        // What the sheet was given, and no more: a reader takes a PERFORMER line as the track's own.
        if (const std::string performer = TrackPerformer(disc, tracks, track, anyPerformer, ""); !performer.empty())
            text += "    PERFORMER " + Quoted(performer) + kCrLf;
        if (disc.Album) text += CdTrackLines(tracks.Row(track.Row).Tags());
        if (track.PregapStart != track.Start) text += "    INDEX 00 " + CdTime(track.PregapStart, format) + kCrLf;
        text += "    INDEX 01 " + CdTime(track.Start, format) + kCrLf;
    }
    return text;
}

std::string TocFileText(const TCdDisc& disc, const TTrackList& tracks, const WAVEFORMATEX& documentFormat) {
    RefuseQuotedFileName(disc.FileName);
    WAVEFORMATEX format = documentFormat;
    const TCdLayout layout = SheetLayout(disc, tracks, format);
    const bool anyPerformer = disc.Album ? AnyPerformer(disc, tracks, layout) : !disc.Performer.empty();
    // CD-TEXT gives a performer to the disc and every track, or to none.
    const std::string performer = anyPerformer ? CdTextOf(disc.Performer, "Unknown").Text : "";
    // cdrdao puts a string's bytes on the disc as they stand: ISO 8859-1, as CD-TEXT holds it.
    auto cdText = [](const std::string& title, const std::string& performer) {
        std::string block = "  LANGUAGE 0 {\n    TITLE " + Quoted(Utf8ToLatin1(title).Bytes) + "\n";
        if (!performer.empty()) block += "    PERFORMER " + Quoted(Utf8ToLatin1(performer).Bytes) + "\n";
        return block + "  }\n";
    };
    std::string text = "CD_DA\n";
    if (disc.Album && disc.Album->Catalog.size() == 13 && AllOf(disc.Album->Catalog, 0, 13, IsDigit))
        text += "CATALOG " + Quoted(disc.Album->Catalog) + "\n";
    // English by its number, which cdrdao and cueconvert both read.
    text += "\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : 9\n  }\n";
    text += cdText(CdTextOf(disc.Title, "Untitled").Text, performer);
    text += "}\n";
    for (size_t k = 0; k < layout.Tracks.size(); ++k) {
        const TCdTrack& track = layout.Tracks[k];
        text += "\nTRACK AUDIO\n";
        if (disc.Album) {
            const TTrackTags& tags = tracks.Row(track.Row).Tags();
            text += TocFlags(tags.Flags);
            if (IsIsrc(tags.Isrc)) text += "ISRC " + Quoted(tags.Isrc) + "\n";
        }
        const std::string trackPerformer =
            disc.Album ? TrackPerformer(disc, tracks, track, anyPerformer, "Unknown") : performer;
        text += "CD_TEXT {\n" + cdText(track.Title.Text, trackPerformer) + "}\n";
        // Every length given, the last one's too, in whole sectors: toc2cue takes no other, and
        // a part sector at the end is left out, as the copy and the burn check leave it.
        text += "FILE " + Quoted(disc.FileName) + " " + CdTime(track.PregapStart, format) + " " +
                CdTime(track.End - track.PregapStart, format) + "\n";
        if (track.PregapStart != track.Start) text += "START " + CdTime(track.Start - track.PregapStart, format) + "\n";
    }
    return text;
}

}  // namespace sw
