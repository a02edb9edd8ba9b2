#pragma once
// One FLAC file written with libFLAC++ at compression level 5 through the program's own file
// layer (deny-write, only a new file, never through a link), its metadata laid out by
// libFLAC++'s metadata objects: a front-cover PICTURE, the Vorbis comments and 8 KiB of
// PADDING right after them, so tags added later (the gains, known once the audio is written;
// a user's tagger) fit in place. Qt-free; one thread at a time per object.
#include <cstdint>
#include <memory>
#include <string>

#include "output/CoverArt.h"
#include "output/TrackTags.h"
#include "platform/Mmio.h"

namespace sw {

struct TFlacStream {
    uint32_t Rate = 44100;
    uint16_t Channels = 2;
    uint16_t Bits = 16;         // 4 to 32
    uint64_t TotalFrames = 0;   // the frames that will be written, for the stream's header
};

constexpr uint32_t kFlacPaddingBytes = 8192;

struct TFlacTags {
    TTagList Comments;                 // field, value, in order
    const TCoverImage* Cover = nullptr;  // none: no PICTURE block
};

// Adds comments at the end of the Vorbis comments of the FLAC file at path, in the PADDING
// block that follows them (the file keeps its size). 0, or the errno; EFBIG when the padding
// is too small or the blocks are not laid out so.
int AppendFlacComments(const std::string& path, const TTagList& comments);

class TFlacTrackWriter {
public:
    TFlacTrackWriter();
    // Finishes a file still being written: what it holds stays a valid, shorter FLAC file.
    ~TFlacTrackWriter();
    TFlacTrackWriter(const TFlacTrackWriter&) = delete;
    TFlacTrackWriter& operator=(const TFlacTrackWriter&) = delete;

    // Creates path (a new file only: EEXIST otherwise) and starts the stream. False with
    // LastError() the errno when the file cannot be made; throws EUserError when the encoder
    // refuses the stream.
    bool Create(const std::string& path, const TFlacStream& stream, const TFlacTags& tags);
    // frames interleaved sample frames, each sample a signed value of Bits bits. False on a
    // failed write (LastError()).
    bool Write(const int32_t* samples, uint32_t frames);
    // Ends the stream (its header gets the true counts and checksum) and closes the file. False
    // when a step failed; the file is closed either way. Nothing happens when none is open.
    bool Finish();
    int LastError() const { return fError; }

private:
    class TEncoder;
    std::unique_ptr<TEncoder> fEncoder;
    int fError = 0;
};

}  // namespace sw
