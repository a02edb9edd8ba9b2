#pragma once
// What the document tests share: an observer and a progress that record what opening asks
// of them, and the peak table worked out independently from the bytes of a file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveDocument.h"
#include "audio/WaveUtil.h"

namespace swtest {

class TRecordingProgress : public sw::TProgress {
public:
    void Begin(const std::string& description, uint32_t maximum) override {
        descriptions.push_back(description);
        maximums.push_back(maximum);
    }
    void Step(uint32_t position) override { steps.push_back(position); }
    bool Aborted() const override {
        return abortAfterSteps >= 0 && int(steps.size()) >= abortAfterSteps;
    }
    void End() override { ++ends; }

    int abortAfterSteps = -1;  // Aborted() from this many steps on; -1 never
    std::vector<std::string> descriptions;
    std::vector<uint32_t> maximums;
    std::vector<uint32_t> steps;
    int ends = 0;
};

class TRecordingObserver : public sw::TOpenObserver {
public:
    void LoadingStarted(uint64_t dataSize) override { loadingSizes.push_back(dataSize); }
    void ReadPeaks(sw::TMmioFile& file, uint32_t* table, sw::TSampleKind kind, uint32_t sectorBytes,
                   uint32_t count) override {
        ++readCalls;
        lastKind = kind;
        lastSectorBytes = sectorBytes;
        lastCount = count;
        startPosition = file.Position();
        if (beforeReading) beforeReading(file);
        sw::ReadPeaks(file, table, kind, sectorBytes, count, progress);
    }

    TRecordingProgress progress;
    std::function<void(sw::TMmioFile&)> beforeReading;
    std::vector<uint32_t> loadingSizes;
    int readCalls = 0;
    sw::TSampleKind lastKind = sw::TSampleKind::Int16;
    uint32_t lastSectorBytes = 0;
    uint32_t lastCount = 0;
    int64_t startPosition = -1;
};

// A deeper sample's 16-bit peak value, worked out in doubles: x of full scale +-1 times
// 32768, rounded half up, held at the ends.
inline int16_t Reference16(double x) {
    const double v = std::floor(x * 32768.0 + 0.5);
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

// A float sample as sox reads it: times 2^31, rounded half away from zero, held at the
// 32-bit ends; NaN is silence.
inline double ReferenceFloat(float f) {
    if (std::isnan(f)) return 0;
    const double d = std::clamp(std::round(double(f) * 2147483648.0), -2147483648.0, 2147483647.0);
    return d / 2147483648.0;
}

// The table for `count` sectors read from `bytes` (the file from the first data byte on):
// the first half of each whole sector the file holds, a branch at a time; 0 where the file
// ends first. bits 8, 16, 24 or 32 (PCM, or float when isFloat).
inline std::vector<uint32_t> ReferencePeaks(const uint8_t* bytes, size_t available,
                                            uint32_t sectorBytes, uint32_t count, int bits,
                                            bool isFloat = false) {
    std::vector<uint32_t> table(count, 0);
    for (uint32_t i = 0; i < count && (uint64_t(i) + 1) * sectorBytes <= available; ++i) {
        const uint8_t* s = bytes + size_t(i) * sectorBytes;
        if (bits == 16) {
            int16_t min = 0, max = 0;
            for (uint32_t k = 0; k < sectorBytes / 4; ++k) {
                const auto v = int16_t(uint16_t(s[2 * k] | s[2 * k + 1] << 8));
                if (v > max)
                    max = v;
                else if (v < min)
                    min = v;
            }
            table[i] = sw::MakePeak(min, max);
        } else if (bits == 8) {
            uint8_t lo = 128, hi = 128;
            for (uint32_t k = 0; k < sectorBytes / 2; ++k) {
                if (s[k] > hi)
                    hi = s[k];
                else if (s[k] < lo)
                    lo = s[k];
            }
            table[i] = sw::MakePeak(int16_t((lo - 128) * 256), int16_t((hi - 128) * 256 + 255));
        } else {
            const uint32_t width = uint32_t(bits) / 8;
            int16_t min = 0, max = 0;
            for (uint32_t k = 0; k < sectorBytes / (2 * width); ++k) {
                const uint8_t* p = s + size_t(k) * width;
                double x;
                if (isFloat) {
                    float f;
                    std::memcpy(&f, p, 4);
                    x = ReferenceFloat(f);
                } else {
                    int64_t v = 0;
                    for (uint32_t b = 0; b < width; ++b) v |= int64_t(p[b]) << (8 * b);
                    if (v >= int64_t(1) << (bits - 1)) v -= int64_t(1) << bits;
                    x = double(v) / double(int64_t(1) << (bits - 1));
                }
                const int16_t v16 = Reference16(x);
                if (v16 > max)
                    max = v16;
                else if (v16 < min)
                    min = v16;
            }
            table[i] = sw::MakePeak(min, max);
        }
    }
    return table;
}

inline std::vector<uint32_t> TableOf(const sw::TWaveDocument& doc) {
    if (!doc.FPeaks) return {};
    return std::vector<uint32_t>(doc.FPeaks.data(), doc.FPeaks.data() + doc.FSectorCount);
}

}  // namespace swtest
