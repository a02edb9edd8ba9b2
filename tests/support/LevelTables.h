#pragma once
// Sector tables made of stretches, for the gap analysis: each stretch's peak and its levels
// as the opening pass would give them (dBFS), so a test says what the sound is, not how.
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/SectorLevels.h"
#include "audio/WaveUtil.h"
#include "tracks/RelativeSplit.h"

namespace swtest {

struct TLevelTables {
    std::vector<uint32_t> Peaks;
    std::vector<sw::TSectorLevel> Levels;

    // sectors of sound whose whole energy is rmsDb, its quietest quarter quietDb, and its first
    // difference highDb (whole and quietest quarter alike); the peak 10 dB above the energy.
    TLevelTables& Add(uint32_t sectors, double rmsDb, double quietDb, double highDb) {
        const auto q = [](double db) { return int16_t(std::lround(std::max(db, -100.0) * sw::kLevelQuarters)); };
        const int amplitude = int(std::min(32767.0, 32768.0 * std::pow(10.0, (rmsDb + 10) / 20)));
        for (uint32_t k = 0; k < sectors; ++k) {
            Peaks.push_back(sw::MakePeak(int16_t(-amplitude), int16_t(amplitude)));
            Levels.push_back({q(rmsDb), q(quietDb), q(highDb), q(highDb)});
        }
        return *this;
    }
    // Groove noise (its high band as loud as itself), music (its high band 10 dB below), and
    // a stretch with a fade from one level to another, in dB steps.
    TLevelTables& Noise(uint32_t sectors, double db) { return Add(sectors, db, db - 0.5, db); }
    TLevelTables& Music(uint32_t sectors, double db) { return Add(sectors, db, db - 3, db - 10); }
    TLevelTables& Fade(uint32_t sectors, double fromDb, double toDb, double noiseDb) {
        for (uint32_t k = 0; k < sectors; ++k) {
            const double music = fromDb + (toDb - fromDb) * k / sectors;
            // Powers add: the noise under the fading music.
            const double both = 10 * std::log10(std::pow(10, music / 10) + std::pow(10, noiseDb / 10));
            Add(1, both, both - 1, 10 * std::log10(std::pow(10, (music - 10) / 10) + std::pow(10, noiseDb / 10)));
        }
        return *this;
    }
    uint32_t Size() const { return uint32_t(Peaks.size()); }
    sw::TSectorView View() const { return {Peaks.data(), Levels.data(), Size()}; }
};

}  // namespace swtest
