// A sector's levels beside its peak: the energy and the first difference's, of the scanned
// half and of its quietest quarter, on the 16-bit scale for every sample kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/SectorLevels.h"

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

}  // namespace
