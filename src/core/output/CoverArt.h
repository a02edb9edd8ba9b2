#pragma once
// The front cover a FLAC track embeds: an image file beside the recording or one chosen, read
// whole, with the MIME type, size and depth that a FLAC PICTURE block states, taken from the
// image's own header. Qt-free.
#include <cstdint>
#include <string>

namespace sw {

struct TCoverImage {
    std::string Mime;  // "image/jpeg" or "image/png"
    uint32_t Width = 0, Height = 0;
    uint32_t Depth = 0;  // bits per pixel
    std::string Bytes;   // the file as it is
};

// The most a cover may take: a FLAC metadata block holds less than 16 MiB.
constexpr size_t kMaxCoverBytes = 16u * 1024 * 1024 - 64;

// cover.jpg, folder.jpg or front.png (also with a capital first letter) in the folder of
// recordingPath, the first that exists; "" for none.
std::string FindCoverBeside(const std::string& recordingPath);

// The JPEG or PNG image of bytes; throws EUserError naming path when it is neither, or its
// header gives no size.
TCoverImage CoverImageOf(const std::string& bytes, const std::string& path);

// Reads path whole as a cover; throws EUserError naming path when it cannot be read, is
// larger than kMaxCoverBytes, or is no JPEG or PNG image.
TCoverImage ReadCoverImage(const std::string& path);

}  // namespace sw
