/*
 * Checks and converts text between UTF-8 and the single-byte encodings Latin-1 and code page 1252.
 * One strict decoder serves both the validity check and the conversion to Latin-1, while one
 * encoder writes the UTF-8 for both opposite conversions. The functions share no state, and bad
 * input is replaced or reported in the result rather than thrown.
 */
#include "tracks/TextEncoding.h"

#include <algorithm>
#include <cstdint>

namespace sw {
namespace {

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when it is malformed.
size_t Utf8Sequence(std::string_view text, size_t i, uint32_t& code) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    // The smallest code point that needs this length; a lower one is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    uint32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Writes three bytes at most, so code must not exceed 0xFFFF; the callers here pass single bytes
// or kCp1252High entries. 0xE9 becomes C3 A9.
void PutUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// 0x80..0x9F of code page 1252; 0xFFFD where the code page assigns nothing.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

}  // namespace

bool IsValidUtf8(std::string_view text) {
    uint32_t code = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Sequence(text, i, code);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const auto b = uint8_t(c);
        // Outside 0x80..0x9F a byte equals its code point. 0x80 maps to 0x20AC, written as E2 82
        // AC.
        PutUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

std::string AsUtf8(std::string_view text) {
    // UTF-8 is tried first because every byte string converts from code page 1252, so the reverse
    // order would never detect it.
    return IsValidUtf8(text) ? std::string(text) : Cp1252ToUtf8(text);
}

TLatin1Text Utf8ToLatin1(std::string_view text) {
    TLatin1Text result;
    result.Bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        size_t n = Utf8Sequence(text, i, code);
        if (n != 0 && code <= 0xFF) {
            result.Bytes += char(code);
            i += n;
            continue;
        }
        // A malformed sequence uses up one byte, so the loop advances and decoding resumes at the
        // next byte.
        if (n == 0) n = 1;
        const std::string character(text.substr(i, n));
        // Each distinct character is listed once, in order of first appearance, though every
        // occurrence still yields a '?'. A malformed byte is listed raw.
        if (std::find(result.Replaced.begin(), result.Replaced.end(), character) == result.Replaced.end())
            result.Replaced.push_back(character);
        result.Bytes += '?';
        i += n;
    }
    return result;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    // Unlike Cp1252ToUtf8, bytes 0x80..0x9F become the control code points of the same value.
    for (char c : text) PutUtf8(out, uint8_t(c));
    return out;
}

}  // namespace sw
