// A sector's levels beside its peak: the energy and the first difference's, of the scanned
// half and of its quietest quarter, on the 16-bit scale for every sample kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <cstring>
#include <vector>

#include "audio/SectorLevels.h"
#include "audio/SectorLevelsTesting.h"
#include "audio/WaveUtil.h"

using namespace sw;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kFrames = 588;  // a CD sector

// frames of a stereo sector of kind, sample f of each channel value(f) (full scale +-1).
template <typename Value>
std::vector<uint8_t> Sector(TSampleKind kind, Value value) {
    const uint32_t bytes = ContainerBytesOf(kind);
    std::vector<uint8_t> out(size_t(kFrames) * 2 * bytes);
    for (uint32_t f = 0; f < kFrames; ++f)
        for (uint32_t c = 0; c < 2; ++c) {
            const double v = std::clamp(value(f), -1.0, 32767.0 / 32768);
            uint8_t* p = out.data() + (size_t(f) * 2 + c) * bytes;
            switch (kind) {
            case TSampleKind::UInt8: *p = uint8_t(std::lround(v * 128) + 128); break;
            case TSampleKind::Int16: {
                const auto s = int16_t(std::lround(v * 32768));
                std::memcpy(p, &s, 2);
                break;
            }
            case TSampleKind::Int24: {
                const auto s = int32_t(std::lround(v * 8388608));
                p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
                break;
            }
            case TSampleKind::Int32: {
                const auto s = int32_t(std::llround(v * 2147483648.0));
                std::memcpy(p, &s, 4);
                break;
            }
            case TSampleKind::Float32: {
                const auto s = float(v);
                std::memcpy(p, &s, 4);
                break;
            }
            }
        }
    return out;
}

double Db(int16_t quarters) { return quarters / double(kLevelQuarters); }

TEST(SectorLevels, MeasureEnergyAndHighBandAlikeForEveryKind) {
    const TSampleKind kinds[] = {TSampleKind::Int16, TSampleKind::Int24, TSampleKind::Int32, TSampleKind::Float32};
    for (TSampleKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        // A sine of amplitude 0.1 (-20 dBFS peak, -23 dBFS RMS) at 441 Hz: its first difference
        // is 2 sin(pi f / rate) times it, -23 + 20 log10(2 sin(pi/100)) = -47.1 dBFS.
        const auto sine = Sector(kind, [](uint32_t f) { return 0.1 * std::sin(2 * kPi * 441 * f / 44100.0); });
        const TSectorLevel s = SectorLevelOf(sine.data(), kFrames, 2, kind);
        EXPECT_NEAR(Db(s.Rms), -23.0, 0.3);
        // A quarter holds three quarters of a period: a little under the whole.
        EXPECT_LE(s.QuietRms, s.Rms);
        EXPECT_NEAR(Db(s.QuietRms), -23.0, 1.5);
        EXPECT_NEAR(Db(s.High), -47.1, 0.5);
        // A steady level: the quietest quarter is the whole.
        const auto dc = Sector(kind, [](uint32_t) { return 0.5; });
        const TSectorLevel d = SectorLevelOf(dc.data(), kFrames, 2, kind);
        EXPECT_NEAR(Db(d.Rms), -6.0, 0.3);
        EXPECT_EQ(d.QuietRms, d.Rms);
        // No difference at all: as silent as the kind allows.
        EXPECT_LE(Db(d.High), -96.0);
    }
}

TEST(SectorLevels, QuietestQuarterIsNotMovedByAClick) {
    // Hiss-like noise at about -50 dBFS with a full-scale click in the first quarter.
    uint32_t draw = 1;
    auto noise = [&draw](uint32_t f) {
        draw = draw * 1664525u + 1013904223u;
        return (f == 20 ? 0.99 : 0.0) + 0.0055 * (double(draw >> 8) / double(1u << 24) * 2 - 1);
    };
    const auto sector = Sector(TSampleKind::Int16, noise);
    const TSectorLevel s = SectorLevelOf(sector.data(), kFrames, 2, TSampleKind::Int16);
    EXPECT_GT(Db(s.Rms), -30.0);                // the click dominates the whole
    EXPECT_NEAR(Db(s.QuietRms), -50.0, 1.5);    // not the quietest quarter
    EXPECT_NEAR(Db(s.QuietHigh), -48.2, 1.5);   // white noise: the difference 3 dB up
}

TEST(SectorLevels, ZerosAreAsQuietAsHalfAStepOfTheKind) {
    for (auto [kind, least] : {std::pair{TSampleKind::UInt8, -48.2}, std::pair{TSampleKind::Int16, -96.3},
                               std::pair{TSampleKind::Float32, -100.0}}) {
        const auto zeros = Sector(kind, [](uint32_t) { return 0.0; });
        const TSectorLevel s = SectorLevelOf(zeros.data(), kFrames, 2, kind);
        EXPECT_NEAR(Db(s.Rms), least, 0.3) << int(kind);
        EXPECT_EQ(s.QuietRms, s.Rms) << int(kind);
        EXPECT_EQ(s.QuietHigh, s.Rms) << int(kind);
    }
    // Nothing to measure: silent, and no sample read.
    const TSectorLevel none = SectorLevelOf(nullptr, 0, 2, TSampleKind::Int16);
    EXPECT_LE(Db(none.Rms), -96.0);
}

// ---- the vector path against the sample-by-sample one ----------------------------------

bool SameLevel(const TSectorLevel& a, const TSectorLevel& b) {
    return a.Rms == b.Rms && a.QuietRms == b.QuietRms && a.High == b.High && a.QuietHigh == b.QuietHigh;
}

std::string Shown(const TSectorLevel& l) {
    return std::to_string(l.Rms) + "/" + std::to_string(l.QuietRms) + "/" + std::to_string(l.High) + "/" +
           std::to_string(l.QuietHigh);
}

// Sample i of a sector as bytes of kind, from a draw that the case shapes.
using TFill = std::function<void(uint8_t* sample, uint32_t bytes, uint32_t i, uint32_t& draw)>;

uint32_t Next(uint32_t& draw) { return draw = draw * 1664525u + 1013904223u; }

// A value of full scale +-1 written as kind's sample (held inside full scale).
void Put(uint8_t* p, uint32_t bytes, double v) {
    v = std::clamp(v, -1.0, 1.0);
    switch (bytes) {
    case 1: *p = uint8_t(std::clamp<long>(std::lround(v * 128) + 128, 0, 255)); break;
    case 2: {
        const auto s = int16_t(std::clamp<long>(std::lround(v * 32768), -32768, 32767));
        std::memcpy(p, &s, 2);
        break;
    }
    case 3: {
        const auto s = int32_t(std::clamp<long>(std::lround(v * 8388608), -8388608, 8388607));
        p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
        break;
    }
    default: {
        const auto s = int32_t(std::clamp<long long>(std::llround(v * 2147483648.0), INT32_MIN, INT32_MAX));
        std::memcpy(p, &s, 4);
    }
    }
}

TEST(SectorLevels, VectorPathIsTheSampleBySamplePathToTheBit) {
    if (!sectorlevels_testing::VectorScanHere()) GTEST_SKIP() << "this machine takes the sample-by-sample path only";
    const struct {
        const char* what;
        TFill fill;
        bool floatBits;  // the fill writes float samples' bits itself
    } signals[] = {
        // Every bit pattern: for floats NaN, infinities, values past full scale, subnormals.
        {"random bytes", [](uint8_t* p, uint32_t bytes, uint32_t, uint32_t& d) {
             for (uint32_t b = 0; b < bytes; ++b) p[b] = uint8_t(Next(d) >> 24);
         }, true},
        {"hiss at -60 dBFS", [](uint8_t* p, uint32_t bytes, uint32_t, uint32_t& d) {
             Put(p, bytes, 0.001 * (double(Next(d) >> 8) / double(1u << 23) - 1));
         }, false},
        {"full-scale square, most negative samples", [](uint8_t* p, uint32_t bytes, uint32_t i, uint32_t&) {
             Put(p, bytes, (i / 3) % 2 ? 1.0 : -1.0);
         }, false},
        {"silence", [](uint8_t* p, uint32_t bytes, uint32_t, uint32_t&) { Put(p, bytes, 0.0); }, false},
        {"sine with a click", [](uint8_t* p, uint32_t bytes, uint32_t i, uint32_t&) {
             Put(p, bytes, i == 77 ? -0.98 : 0.3 * std::sin(i * 0.05));
         }, false},
    };
    const TSampleKind kinds[] = {TSampleKind::UInt8, TSampleKind::Int16, TSampleKind::Int24, TSampleKind::Int32,
                                 TSampleKind::Float32};
    // Frames of a sector at 44.1, 96, 11.025 and 192 kHz, and an odd few: vector steps, their
    // tails and quarters that are no whole number of steps.
    const uint32_t sectorFrames[] = {588, 1280, 147, 2560, 7, 1};
    for (const auto& signal : signals)
        for (TSampleKind kind : kinds)
            for (uint32_t channels : {1u, 2u, 3u, 6u})
                for (uint32_t frames : sectorFrames) {
                    const uint32_t bytes = ContainerBytesOf(kind);
                    const uint32_t sectorBytes = frames * channels * bytes;
                    // A run of sectors as a block holds them, the first at an odd address as a
                    // malformed file can place it.
                    constexpr uint32_t kSectors = 19;
                    std::vector<uint8_t> buffer(1 + size_t(sectorBytes) * kSectors);
                    uint32_t draw = frames * 7 + channels;
                    for (uint32_t i = 0; i < frames * channels * kSectors; ++i) {
                        uint8_t* sample = buffer.data() + 1 + size_t(i) * bytes;
                        if (kind == TSampleKind::Float32 && !signal.floatBits) {
                            uint8_t deep[4];
                            signal.fill(deep, 4, i % (frames * channels), draw);
                            int32_t v;
                            std::memcpy(&v, deep, 4);
                            const auto f = float(v / 2147483648.0);
                            std::memcpy(sample, &f, 4);
                        } else {
                            signal.fill(sample, bytes, i % (frames * channels), draw);
                        }
                    }
                    std::vector<uint32_t> runEntries(kSectors), avx2Entries(kSectors);
                    std::vector<TSectorLevel> runLevels(kSectors), avx2Levels(kSectors);
                    ScanSectors(buffer.data() + 1, kSectors, sectorBytes, channels, kind, runEntries.data(), runLevels.data());
                    // As a processor without AVX-512 scans them.
                    sectorlevels_testing::Avx2ScanSectors(buffer.data() + 1, kSectors, sectorBytes, channels, kind,
                                                          avx2Entries.data(), avx2Levels.data());
                    for (uint32_t k = 0; k < kSectors; ++k) {
                        const uint8_t* sector = buffer.data() + 1 + size_t(k) * sectorBytes;
                        const std::string where = std::string(signal.what) + ", kind " + std::to_string(int(kind)) + ", " +
                                                  std::to_string(channels) + " channels, " + std::to_string(frames) +
                                                  " frames, sector " + std::to_string(k);
                        const TSectorLevel plain =
                            sectorlevels_testing::PortableSectorLevelOf(sector, frames, channels, kind);
                        const TSectorLevel vector = SectorLevelOf(sector, frames, channels, kind);
                        ASSERT_TRUE(SameLevel(vector, plain)) << where << ": " << Shown(vector) << " against " << Shown(plain);
                        // In one pass with the peak: the entry the peak scan gives the first half.
                        TSectorLevel scanned, scannedPlain;
                        const uint32_t entry = ScanSector(sector, sectorBytes, channels, kind, scanned);
                        const uint32_t entryPlain =
                            sectorlevels_testing::PortableScanSector(sector, sectorBytes, channels, kind, scannedPlain);
                        const uint32_t peak = PeakScanOf(kind)(sector, sectorBytes / (2 * bytes));
                        ASSERT_EQ(entry, peak) << where;
                        ASSERT_EQ(entryPlain, peak) << where;
                        ASSERT_TRUE(SameLevel(scanned, plain)) << where << ": " << Shown(scanned) << " against " << Shown(plain);
                        ASSERT_TRUE(SameLevel(scannedPlain, plain)) << where;
                        // The same in a run of sectors, as the reading scans a block.
                        ASSERT_EQ(runEntries[k], peak) << where << ", in a run";
                        ASSERT_TRUE(SameLevel(runLevels[k], plain)) << where << ", in a run: " << Shown(runLevels[k]);
                        ASSERT_EQ(avx2Entries[k], peak) << where << ", AVX2";
                        ASSERT_TRUE(SameLevel(avx2Levels[k], plain)) << where << ", AVX2: " << Shown(avx2Levels[k]);
                        const TSectorLevel avx2 = sectorlevels_testing::Avx2SectorLevelOf(sector, frames, channels, kind);
                        ASSERT_TRUE(SameLevel(avx2, plain)) << where << ", AVX2 alone: " << Shown(avx2);
                    }
                }
}

}  // namespace
