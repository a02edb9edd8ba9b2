/*
 * Finds a cover image, reads it into memory and takes its type, size and depth from the header
 * bytes, without decoding a pixel. ReadCoverImage collects the file and hands it to CoverImageOf,
 * which tries PNG and then JPEG. Each parser fills the image only once its checks pass, so a
 * failed PNG attempt leaves nothing behind for the JPEG one.
 */
#include "output/CoverArt.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/Mmio.h"

namespace sw {
namespace {

// The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is signed.
// The caller must have checked that the bytes exist.
uint32_t Be16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
uint32_t Be32(const std::string& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

bool ReadPng(const std::string& b, TCoverImage& image) {
    // The signature, then IHDR: width, height, bit depth, colour type.
    if (b.size() < 33 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return false;
    image.Mime = "image/png";
    image.Width = Be32(b, 16);
    image.Height = Be32(b, 20);
    const uint32_t bits = uint8_t(b[24]);
    uint32_t samples = 1;
    switch (uint8_t(b[25])) {
        case 2: samples = 3; break;  // RGB
        case 4: samples = 2; break;  // grey and alpha
        case 6: samples = 4; break;  // RGBA
        default: samples = 1; break;  // grey, palette
    }
    // 8-bit RGBA gives 8 * 4 = 32; a palette image gives the width of its index.
    image.Depth = bits * samples;
    return true;
}

bool ReadJpeg(const std::string& b, TCoverImage& image) {
    if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return false;
    // The segments up to a start of frame, which gives the size and the components.
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (uint8_t(b[at]) != 0xFF) return false;
        const uint8_t marker = uint8_t(b[at + 1]);
        // Extra 0xFF bytes may pad a marker; stepping on by one lets the last of them serve as its
        // prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const uint32_t length = Be16(b, at + 2);
        // 0xC4, 0xC8 and 0xCC lie within the range but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 10 > b.size() || length < 8) return false;
            image.Mime = "image/jpeg";
            image.Height = Be16(b, at + 5);
            image.Width = Be16(b, at + 7);
            image.Depth = uint32_t(uint8_t(b[at + 4])) * uint8_t(b[at + 9]);
            return true;
        }
        if (length < 2) return false;
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next at 20.
        at += 2 + length;
    }
    return false;
}

}  // namespace

std::string FindCoverBeside(const std::string& recordingPath) {
    const std::string folder = FolderOf(recordingPath);
    for (const char* name : {"cover.jpg", "Cover.jpg", "folder.jpg", "Folder.jpg", "front.png", "Front.png"}) {
        const std::string path = ResolveAgainst(folder, name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return "";
}

TCoverImage CoverImageOf(const std::string& bytes, const std::string& path) {
    TCoverImage image;
    if (!ReadPng(bytes, image) && !ReadJpeg(bytes, image))
        throw EUserError("The cover \"" + path + "\" is not a JPEG or PNG image.");
    if (image.Width == 0 || image.Height == 0)
        throw EUserError("The cover \"" + path + "\" does not say its size.");
    image.Bytes = bytes;
    return image;
}

TCoverImage ReadCoverImage(const std::string& path) {
    TMmioFile file;
    if (!file.Open(path, MMIO_READ))
        throw EUserError("Cannot open the cover \"" + path + "\": " + std::strerror(file.LastError()));
    std::string bytes;
    char block[65536];
    for (;;) {
        const int32_t n = file.Read(block, int32_t(sizeof block));
        if (n < 0) throw EUserError("Cannot read the cover \"" + path + "\": " + std::strerror(file.LastError()));
        if (n == 0) break;
        bytes.append(block, size_t(n));
        // Checked after each block, so an oversized file is given up soon after the limit instead
        // of being read to its end.
        if (bytes.size() > kMaxCoverBytes)
            throw EUserError("The cover \"" + path + "\" is larger than a FLAC file can hold (16 MB).");
    }
    return CoverImageOf(bytes, path);
}

}  // namespace sw
