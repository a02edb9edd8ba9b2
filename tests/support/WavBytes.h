#pragma once
// Builds RIFF/WAVE files byte by byte for tests, and scratch files to hold them.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace swtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// A recording's layout: RIFF, the JUNK chunk that becomes ds64 past 4 GiB, the 16-byte fmt
// chunk and the data chunk, whose size field is at 76 and first sample at 80.
inline constexpr size_t kRecordingDataSizeAt = 76;
inline constexpr size_t kRecordingHeaderBytes = 80;

// A chunk with its header; the pad byte is added for odd sizes unless sizeField overrides
// the size written in the header.
inline Bytes Chunk(const char* id, const Bytes& data, int64_t sizeField = -1) {
    Bytes b;
    b.reserve(8 + data.size() + 1);
    PutId(b, id);
    Put32(b, sizeField < 0 ? uint32_t(data.size()) : uint32_t(sizeField));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

// The fmt chunk body of a PCM format, cut or padded to `length` bytes.
inline Bytes FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1,
                     size_t length = 16) {
    Bytes b;
    const uint16_t align = uint16_t(channels * bits / 8);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    Put16(b, 0);  // cbSize
    b.resize(length, 0);
    return b;
}

// "RIFF" size "WAVE" followed by the given chunks; riffSize < 0: the true size.
inline Bytes Riff(const std::vector<Bytes>& chunks, int64_t riffSize = -1,
                  const char* form = "WAVE", const char* id = "RIFF") {
    Bytes body;
    PutId(body, form);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk(id, body, riffSize);
}

// An RF64 file (EBU Tech 3306) as ffmpeg -rf64 always writes it: id (RF64 or BW64) and its
// data chunk sized 0xFFFFFFFF, the true sizes in a ds64 chunk first; riff64 or data64 < 0:
// the true ones.
inline Bytes Rf64(const Bytes& fmt, const Bytes& data, int64_t riff64 = -1, int64_t data64 = -1,
                  const char* id = "RF64") {
    const Bytes dataChunk = Chunk("data", data, 0xFFFFFFFF);
    const uint64_t riff = 4 + 8 + 28 + fmt.size() + dataChunk.size();
    Bytes ds64;
    auto put64 = [&ds64](uint64_t v) {
        Put32(ds64, uint32_t(v));
        Put32(ds64, uint32_t(v >> 32));
    };
    put64(riff64 < 0 ? riff : uint64_t(riff64));
    put64(data64 < 0 ? data.size() : uint64_t(data64));
    put64(0);     // sample count
    Put32(ds64, 0);  // table length
    return Riff({Chunk("ds64", ds64), fmt, dataChunk}, 0xFFFFFFFF, "WAVE", id);
}

inline Bytes Wav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    return Riff({Chunk("fmt ", FmtBody(channels, rate, bits)), Chunk("data", data)});
}

// A finished recording below 4 GiB: the JUNK chunk kept for ds64 holds zeros.
inline Bytes RecordingWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    return Riff({Chunk("JUNK", Bytes(28)), Chunk("fmt ", FmtBody(channels, rate, bits)), Chunk("data", data)});
}

inline std::string TempDir() {
    const char* t = std::getenv("SW_TEST_TMP");
    std::string dir = t ? t : "/tmp";
    return dir;
}

// A file that is removed when the object goes.
class TempFile {
public:
    explicit TempFile(const Bytes& content, const std::string& suffix = ".wav") {
        std::string pattern = TempDir() + "/swtestXXXXXX" + suffix;
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemps(name.data(), int(suffix.size()));
        if (fd >= 0) ::close(fd);
        fPath = name.data();
        std::ofstream(fPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    }
    ~TempFile() { std::remove(fPath.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return fPath; }

private:
    std::string fPath;
};

// Sample bytes that look like noise, the same for the same seed: no two buffers alike and
// none of them silence.
inline Bytes Noise(size_t bytes, uint32_t seed) {
    Bytes b(bytes);
    for (auto& x : b) {
        seed = seed * 1664525u + 1013904223u;
        x = uint8_t(seed >> 24);
    }
    return b;
}

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace swtest
