#pragma once
// The text encodings sheets meet: UTF-8 (what this program keeps names in), the Windows
// code page 1252 that older tools write (Latin-1 with printable 0x80..0x9F), and ISO 8859-1,
// the one CD-TEXT carries. Qt-free.
#include <string>
#include <string_view>
#include <vector>

namespace sw {

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Bytes of code page 1252 as UTF-8; its five unassigned bytes become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);

// text as it stands when it is valid UTF-8, else read as code page 1252.
std::string AsUtf8(std::string_view text);

// UTF-8 text in ISO 8859-1: every character up to U+00FF as its byte, any other as '?'.
// Malformed bytes count as characters that cannot be carried.
struct TLatin1Text {
    std::string Bytes;                    // ISO 8859-1
    std::vector<std::string> Replaced;    // each character that became '?', once, in order (UTF-8)
};
TLatin1Text Utf8ToLatin1(std::string_view text);

// ISO 8859-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view text);

}  // namespace sw
