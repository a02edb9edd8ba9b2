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

class TFlacTrackWriter::TEncoder : public FLAC::Encoder::Stream {
public:
    TMmioFile File;
    int Error = 0;

    bool FlushBuffer() {
        if (fBuffer.empty() || Error) return Error == 0;
        if (File.Write(fBuffer.data(), int32_t(fBuffer.size())) != int32_t(fBuffer.size())) {
            Error = File.LastError() ? File.LastError() : EIO;
            return false;
        }
        fBuffer.clear();
        return true;
    }

protected:
    ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                    uint32_t) override {
        if (fBuffer.size() + bytes > kFlacWriteBufferBytes && !FlushBuffer())
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        if (fBuffer.capacity() == 0) fBuffer.reserve(kFlacWriteBufferBytes);
        fBuffer.insert(fBuffer.end(), buffer, buffer + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    // At the end the encoder goes back to rewrite its stream header.
    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 offset) override {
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
    for (const auto& [field, value] : tags.Comments)
        comments.append_comment(FLAC::Metadata::VorbisComment::Entry(field.c_str(), value.c_str()));
    FLAC::Metadata::Picture picture;
    FLAC::Metadata::Padding padding(kFlacPaddingBytes);
    std::vector<FLAC::Metadata::Prototype*> blocks;
    if (tags.Cover) {
        const TCoverImage& cover = *tags.Cover;
        picture.set_type(FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER);
        picture.set_mime_type(cover.Mime.c_str());
        picture.set_description(reinterpret_cast<const FLAC__byte*>(""));
        picture.set_width(cover.Width);
        picture.set_height(cover.Height);
        picture.set_depth(cover.Depth);
        picture.set_colors(0);
        picture.set_data(reinterpret_cast<const FLAC__byte*>(cover.Bytes.data()), FLAC__uint32(cover.Bytes.size()));
        blocks.push_back(&picture);
    }
    blocks.push_back(&comments);
    blocks.push_back(&padding);
    bool ok = encoder->set_compression_level(5) && encoder->set_channels(stream.Channels) &&
              encoder->set_bits_per_sample(stream.Bits) && encoder->set_sample_rate(stream.Rate) &&
              encoder->set_total_samples_estimate(stream.TotalFrames) &&
              encoder->set_metadata(blocks.data(), uint32_t(blocks.size()));
    // The comments are copied into the stream's header when it is written, during init.
    ok = ok && encoder->init() == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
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
    std::unique_ptr<TEncoder> encoder = std::move(fEncoder);
    bool ok = encoder->finish();
    ok = encoder->FlushBuffer() && ok;
    if (!ok) fError = encoder->Error ? encoder->Error : EIO;
    if (!encoder->File.Close() && ok) {
        fError = encoder->File.LastError() ? encoder->File.LastError() : EIO;
        ok = false;
    }
    return ok;
}

namespace {

constexpr uint8_t kPaddingType = 1;
constexpr uint8_t kVorbisCommentType = 4;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutHeader(uint8_t* at, bool last, uint8_t type, uint32_t length) {
    at[0] = uint8_t((last ? 0x80 : 0) | type);
    at[1] = uint8_t(length >> 16);
    at[2] = uint8_t(length >> 8);
    at[3] = uint8_t(length);
}

}  // namespace

int AppendFlacComments(const std::string& path, const TTagList& comments) {
    TMmioFile file;
    if (!file.Open(path, MMIO_READWRITE | MMIO_DENYWRITE)) return file.LastError();
    auto readAt = [&file](void* into, size_t count, int64_t at) {
        int error = 0;
        const int64_t n = file.ReadAt(into, count, at, &error);
        return n == int64_t(count) ? 0 : (error ? error : EFBIG);
    };
    uint8_t head[4];
    if (int error = readAt(head, 4, 0)) return error;
    if (std::memcmp(head, "fLaC", 4) != 0) return EFBIG;
    // The blocks in order: the comments, and the padding right after them.
    int64_t at = 4;
    for (;;) {
        if (int error = readAt(head, 4, at)) return error;
        const bool last = head[0] & 0x80;
        const uint32_t length = uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
        if ((head[0] & 0x7F) == kVorbisCommentType) {
            if (last) return EFBIG;
            std::vector<uint8_t> block(4 + size_t(length) + 4);
            if (int error = readAt(block.data(), block.size(), at)) return error;
            uint8_t* padding = block.data() + 4 + length;
            const uint32_t paddingLength = uint32_t(padding[1]) << 16 | uint32_t(padding[2]) << 8 | padding[3];
            const bool paddingLast = padding[0] & 0x80;
            if ((padding[0] & 0x7F) != kPaddingType || length < 8) return EFBIG;
            block.resize(4 + length);
            const uint32_t vendor = Le32(block.data() + 4);
            if (uint64_t(vendor) + 8 > length) return EFBIG;
            uint8_t* count = block.data() + 8 + vendor;
            const uint32_t entries = Le32(count) + uint32_t(comments.size());
            for (int i = 0; i < 4; ++i) count[i] = uint8_t(entries >> (8 * i));
            for (const auto& [field, value] : comments) {
                PutLe32(block, uint32_t(field.size() + 1 + value.size()));
                block.insert(block.end(), field.begin(), field.end());
                block.push_back('=');
                block.insert(block.end(), value.begin(), value.end());
            }
            const uint32_t added = uint32_t(block.size() - 4 - length);
            if (added > paddingLength) return EFBIG;
            PutHeader(block.data(), false, kVorbisCommentType, length + added);
            block.resize(block.size() + 4);
            PutHeader(block.data() + block.size() - 4, paddingLast, kPaddingType, paddingLength - added);
            if (file.Seek(at) != at) return file.LastError() ? file.LastError() : EIO;
            if (file.Write(block.data(), int32_t(block.size())) != int32_t(block.size()))
                return file.LastError() ? file.LastError() : EIO;
            file.Close();
            return 0;
        }
        if (last) return EFBIG;
        at += 4 + int64_t(length);
    }
}

}  // namespace sw
