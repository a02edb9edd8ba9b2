#pragma once
// Track export: every checked track into a file of its own named after the track, as recorded
// (the bytes unchanged), as CD audio or as FLAC. Qt-free; the editor runs it inside its progress
// dialog, the command line with its own progress. Called on the window thread (or the command
// line's only thread); the tracks may be written on worker threads of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/WaveDocument.h"
#include "output/RepairStream.h"
#include "platform/Mmio.h"
#include "platform/WinTypes.h"
#include "tracks/AlbumTags.h"
#include "tracks/TrackList.h"

namespace sw {

// Bytes copied per read and write: 400 sectors of 44100 Hz 16-bit stereo.
constexpr uint32_t kTrackCopyBlockBytes = 940800;

// What the export reads of one row of the track list.
struct TTrackToWrite {
    bool Checked = true;
    std::string Name;     // the file name without ".wav", used as it stands
    uint64_t Start = 0;   // byte offset into the data chunk
    uint64_t Length = 0;  // bytes
    TTrackTags Tags{};    // the row's artist and other fields
};

std::vector<TTrackToWrite> TracksToWrite(const TTrackList& tracks);

// Sum of (Length + 54) over the checked rows in 64 bits: the bytes the Select Output dialog
// says the export needs (a written file is 44 or 45 bytes longer than its data).
uint64_t RequiredExportBytes(const std::vector<TTrackToWrite>& items);

// What the tracks are written as.
enum class TExportFormat {
    AsRecorded,  // WAV, the document's bytes under its format
    Cd,          // WAV at 44100 Hz, 16-bit, stereo (a byte copy when the document is that)
    Flac,        // FLAC at the document's format (float as 24-bit: FLAC holds integers only)
    FlacCd,      // FLAC at CD format
};

// ".wav" or ".flac".
const char* TrackFileExtension(TExportFormat format);

// The format record of what a track is written as from a document in source.
WAVEFORMATEX ExportedFormat(const WAVEFORMATEX& source, TExportFormat format);

// folder + name + extension; folder ends in '/' (or is empty for the current folder).
std::string TrackFileName(const std::string& folder, const std::string& name, const char* extension = ".wav");

// dir with a '/' appended unless it ends in one; "" (the current folder) gives "./".
std::string OutputFolderOf(const std::string& dir);

// The export's progress: a TProgress that also shows which track is being written.
class TExportProgress : public TProgress {
public:
    // "Writing: " and the track's name, before each track.
    virtual void Describe(const std::string& text) = 0;
    // After the tracks, for each one written whole with its clicks repaired: how many were.
    // The caller's thread, in list order.
    virtual void Repaired(const std::string& name, uint32_t clicks) { (void)name, (void)clicks; }
};

// folder + name + ".partial" + extension: what an export cut short keeps of a track.
std::string PartialFileName(const std::string& folder, const std::string& name, const char* extension = ".wav");

// How the tracks are written beyond the document's format. Converted tracks keep their time:
// they start and end on the CD sectors of their times (CdFramesAt).
struct TExportOptions {
    TExportFormat Format = TExportFormat::AsRecorded;
    uint64_t DataSize = 0;  // bytes of the data chunk: how far the resampler may look past a track
    std::string Album;      // ALBUM where the album has no title
    // What the tracks are tagged with (TrackTags): FLAC's Vorbis comments, and a WAV track's
    // INFO chunk where the album or the track has a field (WantsInfoChunk). TRACKNUMBER
    // counts the checked tracks from the album's first track number.
    TAlbum Tags{};
    std::string CoverPath{};  // FLAC's front cover; "" for none
    // FLAC: each track's loudness measured from the samples as they are written, and
    // REPLAYGAIN_TRACK_GAIN/PEAK and REPLAYGAIN_ALBUM_GAIN/PEAK added once all are.
    bool Gain = true;
    // CD audio in whole CD sectors, the last part sector left out: the copy a disc is burned
    // from, as the TOC file and the burn check count it.
    bool WholeSectors = false;
    TRepairSettings Repair = {};  // clicks and rumble taken out of what is written, the document untouched
};

// Sum over the checked rows of what their files take, as RequiredExportBytes for the format.
uint64_t RequiredExportBytes(const std::vector<TTrackToWrite>& items, const WAVEFORMATEX& source,
                             TExportFormat format);

// How a failed read of the source is reported: as the export always has, or, where the export
// is the first read of the file since it was opened, as opening reports it (ReadErrorMessage).
// A source that ends early is "Unable to read source file" either way.
enum class TSourceReadErrors { Export, AsOpening };

// Writes the checked items in list order into outputFolder (ending in '/'), each from
// source at dataOffset + Start under format. Each track is written under a hidden temporary
// name in its folder and renamed to its final name only when complete, so the final name
// (which may be a link, replaced and not followed) never holds less than the whole track.
// Progress: Begin("Writing tracks", total bytes), Step(bytes copied) once before the first
// track and after every block (past 4 GiB in all, both in units of 2^ProgressScale(total)),
// Aborted() looked at after every block, End() on every way out.
// Throws EUserError with the first failure's message: "Seek failed on input file", "Cannot
// open file" (also for a final name that is the open document), "Unable to read source
// file[: reason]", "Unable to write file "NAME.wav": reason", "Canceled by user". For the last
// three, what was copied of the track is kept as NAME.partial.wav with its header sizes made
// to match, and the message ends with `. The part written is kept as "PATH".`.
// A track as recorded past what a plain WAV file holds is written as RF64, without the INFO
// chunk of its tags. With options other than as recorded, the same for the converted tracks
// (".flac" files for FLAC); a cover that cannot be read stops the export before anything is
// written. The failures add "Unable to convert to CD audio: reason", and "The track "NAME"
// is too long for a WAV file at CD format" before anything of it is written (at CD format a
// disc's file stays a plain WAV).
// The tracks are written on `workers` threads (one track each, taken in list order; 1: all on
// the caller's thread); progress is only ever called on the caller's thread: Step once for any
// blocks ended since the last, Describe for each track in list order as it begins. The failure
// reported is the first in list order. A failure stops the tracks after it in the list at
// their next block and starts no more; those cut short leave no file, while the tracks before
// it are finished. Tracks finished are complete; an earlier file of the failing track's name
// stays as it was. Abort stops every track at its next block, and only the first of them in
// the list is kept as a partial file. source's position is left where the last read of the
// last track read ended.
void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors,
                 const TExportOptions& options, unsigned workers);
// As above on ExportWorkers(items) threads.
void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress,
                 TSourceReadErrors readErrors = TSourceReadErrors::Export,
                 const TExportOptions& options = {});
// The workers an export of items is worth: 1 for a short one (about 15 MB or less) or a
// one-core machine, otherwise one a checked track up to the cores, at most 4.
unsigned ExportWorkers(const std::vector<TTrackToWrite>& items);

// The command line's export: the checked tracks of doc into dir, as the editor's Save writes
// them. progress gets no per-track description.
void ExportCheckedTracks(const TTrackList& tracks, TWaveDocument& doc, const std::string& dir,
                         TProgress& progress);

}  // namespace sw
