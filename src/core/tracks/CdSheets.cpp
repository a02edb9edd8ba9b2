#include "tracks/CdSheets.h"

#include <algorithm>
#include <filesystem>

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "tracks/BurnCheck.h"
#include "tracks/CdLayout.h"
#include "tracks/TextEncoding.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {
namespace {

constexpr const char* kCrLf = "\r\n";

// mm:ss:ff of a byte count.
std::string CdTime(uint32_t bytes, const WAVEFORMATEX& format) {
    std::string text = FormatTime(bytes, format);
    std::replace(text.begin(), text.end(), '.', ':');
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void RefuseQuotedFileName(const std::string& name) {
    if (name.find('"') != std::string::npos)
        throw EUserError("The file name \"" + name + "\" holds a double quote, which a CD sheet cannot carry.");
}

}  // namespace

std::string CdFileName(const std::string& wavPath, const std::string& sheetPath) {
    const std::string wavFolder = FolderOf(wavPath);
    const std::string sheetFolder = FolderOf(sheetPath);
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
    text += "FILE " + Quoted(disc.FileName) + " WAVE" + kCrLf;
    for (const TCdTrack& track : layout.Tracks) {
        text += "  TRACK " + TwoDigits(track.Number) + " AUDIO" + kCrLf;
        text += "    TITLE " + Quoted(track.Title.Text) + kCrLf;
        if (track.PregapStart != track.Start) text += "    INDEX 00 " + CdTime(track.PregapStart, format) + kCrLf;
        text += "    INDEX 01 " + CdTime(track.Start, format) + kCrLf;
    }
    return text;
}

std::string TocFileText(const TCdDisc& disc, const TTrackList& tracks, const WAVEFORMATEX& documentFormat) {
    RefuseQuotedFileName(disc.FileName);
    WAVEFORMATEX format = documentFormat;
    const TCdLayout layout = SheetLayout(disc, tracks, format);
    const std::string performer = disc.Performer.empty() ? "" : CdTextOf(disc.Performer, "").Text;
    // cdrdao puts a string's bytes on the disc as they stand: ISO 8859-1, as CD-TEXT holds it.
    auto cdText = [&performer](const std::string& title) {
        std::string block = "  LANGUAGE 0 {\n    TITLE " + Quoted(Utf8ToLatin1(title).Bytes) + "\n";
        if (!performer.empty()) block += "    PERFORMER " + Quoted(Utf8ToLatin1(performer).Bytes) + "\n";
        return block + "  }\n";
    };
    // English by its number, which cdrdao and cueconvert both read.
    std::string text = "CD_DA\n\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : 9\n  }\n";
    text += cdText(CdTextOf(disc.Title, "Untitled").Text);
    text += "}\n";
    for (size_t k = 0; k < layout.Tracks.size(); ++k) {
        const TCdTrack& track = layout.Tracks[k];
        text += "\nTRACK AUDIO\nCD_TEXT {\n" + cdText(track.Title.Text) + "}\n";
        // Every length given, the last one's too, in whole sectors: toc2cue takes no other, and
        // a part sector at the end is left out, as the copy and the burn check leave it.
        text += "FILE " + Quoted(disc.FileName) + " " + CdTime(track.PregapStart, format) + " " +
                CdTime(track.End - track.PregapStart, format) + "\n";
        if (track.PregapStart != track.Start) text += "START " + CdTime(track.Start - track.PregapStart, format) + "\n";
    }
    return text;
}

}  // namespace sw
