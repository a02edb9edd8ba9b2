#pragma once
// Cue sheet files: the writer, and the reader that restores the splits. Qt-free: the editor
// and the command line share both; the reader reaches its user only through TCueLoadHost.
// Text is bytes: file names and track names are written and compared as the bytes they are.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Mmio.h"
#include "platform/WinTypes.h"
#include "tracks/AlbumTags.h"
#include "tracks/TrackTags.h"

namespace sw {

class TTrackList;

// The whole file: "FILE " + fileName + " WAVE", then per row k "  TRACK " + TwoDigits(k) +
// " AUDIO   ;" + the row's name, "    REM UNCHECKED" for a row left unchecked, and
// "    INDEX 01 " + its Start text with "." made ":". Every line ends in CR LF. fileName is
// as a sheet at its path names the file (CdFileName).
std::string CueSheetText(const std::string& fileName, const TTrackList& tracks);
// The same with the album's fields as REM lines after the FILE line and each row's own after
// its TRACK line (EditorAlbumLines, EditorTrackLines).
std::string CueSheetText(const std::string& fileName, const TTrackList& tracks, const TAlbum& album);

// Creates or truncates path through the file layer (so the open document, held deny-write,
// is refused untouched) and writes text. Throws EUserError naming the path and the reason;
// what was written before a failure stays.
void WriteCueSheetFile(const std::string& path, const std::string& text);

// A cue time, "m:s:f", "m:s" or "f" (sectors), as a byte position. Each field is a decimal
// integer: leading blanks skipped, an optional sign, digits up to the first other character
// (no digits: 0). Fields, products and sum are 64-bit with wrap-around, as is a negative
// result, which the caller's clamping then treats as a position past the end.
uint64_t ParseCueTime(std::string_view text, uint32_t avgBytesPerSec, uint32_t sectorBytes);

// Whether text's time, as ParseCueTime reads it, is a position the document can hold (below
// 2^63, as a signed position is): its fields (those not negative) add up without passing it.
bool CueTimeFits(std::string_view text, uint32_t avgBytesPerSec, uint32_t sectorBytes);

// A time typed by a user rather than read from a sheet: one to three fields of digits joined
// by ':' (sectors, m:s or m:s:f), nothing else.
bool IsStrictCueTime(std::string_view text);
// Its byte position, or none when the text is not a strict time or the position passes what
// CueTimeFits allows (no wrap-around).
std::optional<uint64_t> StrictCueTimeBytes(std::string_view text, uint32_t avgBytesPerSec,
                                           uint32_t sectorBytes);

// Where the bytes of a cue sheet come from.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Up to count bytes into buffer; 0 at the end. Throws on a read error.
    virtual size_t Read(char* buffer, size_t count) = 0;
};

class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(std::string_view bytes) : fBytes(bytes) {}
    size_t Read(char* buffer, size_t count) override;

private:
    std::string_view fBytes;
    size_t fPos = 0;
};

// A file opened for reading through the file layer; throws EUserError naming the path when
// it cannot be opened or read.
class TFileSource : public TByteSource {
public:
    explicit TFileSource(const std::string& path);
    size_t Read(char* buffer, size_t count) override;

private:
    std::string fPath;
    TMmioFile fFile;
};

// Lines of a cue sheet: a CR ends a line and an LF right after it belongs to that end; an LF
// on its own ends a line too; a Ctrl-Z (26) ends the file like its physical end.
class TCueLineReader {
public:
    explicit TCueLineReader(TByteSource& source) : fSource(source) {}
    // The next line without its end, or false at the end of the file. The view stays valid
    // until the next call.
    bool Next(std::string_view& line);
    // Lines read so far (the first line read is line 1).
    size_t LineNumber() const { return fLineNumber; }

private:
    bool Fill();

    TByteSource& fSource;
    std::string fBuffer;
    size_t fStart = 0;  // first unread byte of fBuffer
    std::string fLine;
    size_t fLineNumber = 0;
    bool fEnded = false;    // the source is exhausted or a Ctrl-Z was met
    bool fSkipLf = false;   // the last line ended in a CR whose LF may come in the next block
};

enum class TCueAnswer { Yes, No, Cancel };

// What loading needs from its user: the document it loads into, and the question about a
// file name that differs from the document's.
class TCueLoadHost {
public:
    virtual ~TCueLoadHost() = default;
    virtual bool DocumentOpen() const = 0;
    virtual std::string DocumentFileName() const = 0;
    // The document's format and sector size (read after the answer, which may open another).
    virtual WAVEFORMATEX DocumentFormat() const = 0;
    virtual uint32_t DocumentSectorBytes() const = 0;
    // Bytes of the document's data: starts at or beyond it are left out.
    virtual uint64_t DocumentDataSize() const = 0;
    // The FILE line names another file: Yes opens it (and throws if that fails), No loads the
    // splits into the document as it is, Cancel stops.
    virtual TCueAnswer AskOpenAssociated(const std::string& name) = 0;
    virtual void OpenAssociated(const std::string& name) = 0;
    virtual void ResetTracks() = 0;
    virtual void SplitAt(uint64_t pos) = 0;
    // Names the track that starts at pos (a split made there, or the first track), as the
    // user's own name.
    virtual void NameTrackAt(uint64_t pos, const std::string& name) = 0;
    // Unchecks the track that starts at pos: a pregap, or a track the sheet left out.
    virtual void UncheckTrackAt(uint64_t pos) = 0;
    virtual bool TracksEmpty() const = 0;
    // The fields the sheet holds for the track that starts at pos, when it holds any.
    virtual void TagTrackAt(uint64_t /*pos*/, const TTrackTags& /*tags*/) {}
    // The album's fields the sheet holds (the others at their defaults), once the splits are
    // made, when it holds any.
    virtual void TakeAlbum(const TAlbum& /*album*/) {}
    // Something the user should know about a load that went through.
    virtual void Warn(const std::string& message) = 0;
};

// The question for a FILE name that differs from the document's.
std::string OpenAssociatedQuestion(const std::string& name);

// The error of a sheet without a FILE line or without an "INDEX 01 " line after it: loading
// nothing must not look like success.
constexpr const char* kNoIndexMessage = "The cue sheet holds no track start: no INDEX 01 line follows a FILE line.";
// The one warning of a load that left out count starts at or beyond the document's end.
std::string BeyondEndWarning(size_t count);

// Reads the cue sheet at sheetPath (its bytes from source) into host: finds the FILE line,
// settles which document it goes into, resets the tracks and splits at every later INDEX 01
// time, then names each track from its TITLE line or our older ";name" and unchecks those
// marked "REM UNCHECKED", and hands the album's and the tracks' other fields (CueTags) to the
// host. An INDEX 00 before an INDEX 01 (a pregap, or a hidden first track)
// is a split too, its stretch an unchecked track. Keywords are read in any letter case; a
// name that is not UTF-8 is read as code page 1252. The FILE name loses its quotes, a
// relative one is taken from the sheet's folder, and it names the document when both are
// one file (SameFile); its type is WAVE or BINARY. Starts at or beyond the document's end
// are left out with one Warn. Throws EUserError with "FILE line does not have a WAVE
// keyword" or, naming the line ("Line n: ...", splits already made stay), an INDEX time too
// short, frames of 75 or more, a time before the INDEX above it or a second FILE line; or
// kNoIndexMessage, or what the host or source threw. In every case, while a document is
// open and its list is left empty, the tracks are reset.
void LoadCueSheet(TByteSource& source, TCueLoadHost& host, const std::string& sheetPath);

}  // namespace sw
