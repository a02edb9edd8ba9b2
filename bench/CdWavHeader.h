#pragma once
// The 44-byte header of a 44100 Hz 16-bit stereo WAV file, for the benchmarks' sparse files.
#include <cstdint>
#include <string>

// A sector (1/75 s) of such a file, and the data of a 100-minute recording.
constexpr uint32_t kCdSectorBytes = 2352;
constexpr uint32_t kHundredMinutesBytes = 100u * 60u * 176400u;

inline std::string CdWavHeader(uint32_t dataBytes) {
    std::string h;
    const auto put = [&h](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) h.push_back(char(uint8_t(v >> (8 * i))));
    };
    h += "RIFF";
    put(4 + 24 + 8 + dataBytes, 4);
    h += "WAVEfmt ";
    put(16, 4);
    put(1, 2);       // PCM
    put(2, 2);       // channels
    put(44100, 4);
    put(176400, 4);  // bytes per second
    put(4, 2);       // block align
    put(16, 2);      // bits
    h += "data";
    put(dataBytes, 4);
    return h;
}
