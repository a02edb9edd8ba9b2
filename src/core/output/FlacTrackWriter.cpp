/*
 * Encodes interleaved samples into a FLAC file. Create opens the file and starts the encoder,
 * Write feeds it, and Finish completes the stream and closes the file. The encoder's output comes
 * back through the callbacks of TEncoder, which gathers it in a buffer before it reaches the file.
 * A file error met there is kept in TEncoder::Error, and the writer copies it to fError for
 * LastError().
 */
#include "output/FlacTrackWriter.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include "platform/Errors.h"

namespace sw {

namespace {
// libFLAC writes a frame at a time, a few kB; the file layer writes unbuffered.
constexpr size_t kFlacWriteBufferBytes = 1 << 20;
}  // namespace

// Joins the encoder to the file. The first file error stays in Error, and FlushBuffer then refuses
// further writes, so nothing lands after a gap.
class TFlacTrackWriter::TEncoder : public FLAC::Encoder::Stream {
public:
    TMmioFile File;
    int Error = 0;

    bool FlushBuffer() {
        if (fBuffer.empty() || Error) return Error == 0;
        if (File.Write(fBuffer.data(), int32_t(fBuffer.size())) != int32_t(fBuffer.size())) {
            // A short write counts as a failure even when the file layer reports no error, hence
            // EIO.
            Error = File.LastError() ? File.LastError() : EIO;
            return false;
        }
        fBuffer.clear();
        return true;
    }

protected:
    ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                    uint32_t) override {
        // Flushes before adding: with 1,048,000 bytes held, 2,000 more would pass 1,048,576, so
        // the held ones go out first.
        if (fBuffer.size() + bytes > kFlacWriteBufferBytes && !FlushBuffer())
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        if (fBuffer.capacity() == 0) fBuffer.reserve(kFlacWriteBufferBytes);
        fBuffer.insert(fBuffer.end(), buffer, buffer + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    // At the end the encoder goes back to rewrite its stream header.
    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override {
        // The held bytes belong at the old position, so they must be written before the file
        // moves.
        if (!FlushBuffer()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        if (File.Seek(int64_t(offset)) != int64_t(offset)) {
            Error = File.LastError() ? File.LastError() : EIO;
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }
    ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* offset) override {
        *offset = FLAC__uint64(File.Position()) + fBuffer.size();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    // Bytes not yet in the file. They follow File.Position(), which is why the position told to
    // the encoder is the sum of both.
    std::vector<uint8_t> fBuffer;
};

TFlacTrackWriter::TFlacTrackWriter() = default;

TFlacTrackWriter::~TFlacTrackWriter() { Finish(); }

bool TFlacTrackWriter::Create(const std::string& path, const TFlacStream& stream, const TFlacTags& tags) {
    Finish();
    fError = 0;
    auto encoder = std::make_unique<TEncoder>();
    if (!encoder->File.Open(path, MMIO_CREATE | MMIO_EXCLUSIVE | MMIO_UNNAMED | MMIO_WRITE | MMIO_DENYWRITE)) {
        fError = encoder->File.LastError();
        return false;
    }
    FLAC::Metadata::VorbisComment comments;
    auto add = [&comments](const char* field, const std::string& value) {
        comments.append_comment(FLAC::Metadata::VorbisComment::Entry(field, value.c_str()));
    };
    add("TITLE", tags.Title);
    add("TRACKNUMBER", std::to_string(tags.TrackNumber));
    add("ALBUM", tags.Album);
    FLAC::Metadata::Prototype* blocks[] = {&comments};
    bool ok = encoder->set_compression_level(5) && encoder->set_channels(stream.Channels) &&
              encoder->set_bits_per_sample(stream.Bits) && encoder->set_sample_rate(stream.Rate) &&
              encoder->set_total_samples_estimate(stream.TotalFrames) && encoder->set_metadata(blocks, 1);
    // The comments are copied into the stream's header when it is written, during init.
    ok = ok && encoder->init() == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The file was newly created above, so removing it destroys no earlier one. A file error
    // returns false; a refusal by the encoder itself throws.
    if (!ok) {
        const std::string state = encoder->get_state().as_cstring();
        encoder->File.Close();
        ::unlink(path.c_str());
        if (encoder->Error) {
            fError = encoder->Error;
            return false;
        }
        throw EUserError("Unable to start the FLAC stream: " + state);
    }
    fEncoder = std::move(encoder);
    return true;
}

bool TFlacTrackWriter::Write(const int32_t* samples, uint32_t frames) {
    if (!fEncoder) return false;
    if (fEncoder->process_interleaved(samples, frames)) return true;
    fError = fEncoder->Error ? fEncoder->Error : EIO;
    return false;
}

bool TFlacTrackWriter::Finish() {
    if (!fEncoder) return true;
    // Taking the encoder out first makes a second Finish, or the destructor after it, do nothing.
    std::unique_ptr<TEncoder> encoder = std::move(fEncoder);
    bool ok = encoder->finish();
    // Must come after finish(), whose last bytes may still be in the buffer. FlushBuffer stands
    // first so that it runs even when finish() failed.
    ok = encoder->FlushBuffer() && ok;
    if (!ok) fError = encoder->Error ? encoder->Error : EIO;
    // Close stands first so that it always runs; its error is recorded only when no earlier step
    // failed.
    if (!encoder->File.Close() && ok) {
        fError = encoder->File.LastError() ? encoder->File.LastError() : EIO;
        ok = false;
    }
    return ok;
}

}  // namespace sw
