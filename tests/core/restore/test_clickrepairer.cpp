// The click repairer on one window: which clicks it finds, how little of them is left (also
// filled in at their known places), that it never writes a sample outside what it repaired,
// and what it leaves alone (clean music, silence, a new sound's attack); the rumble filter's
// response.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "restore/ClickRepairer.h"
#include "restore/RumbleFilter.h"
#include "support/ClickedMusic.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr float kStep16 = 1.0f / 32768.0f;

// A window as the stream gives it: history, one block, the look ahead.
struct TWindow {
    TWindow(const TClickRepairer& r) : block(r.HistoryFrames()), blockEnd(r.HistoryFrames() + r.BlockFrames()),
                                       frames(blockEnd + r.LookaheadFrames()) {}
    uint32_t block, blockEnd, frames;
};

std::vector<float*> Pointers(TPlanar& x) {
    std::vector<float*> p;
    for (auto& c : x) p.push_back(c.data());
    return p;
}

bool Inside(const std::vector<TClickStretch>& stretches, uint32_t n) {
    for (const TClickStretch& s : stretches)
        if (n >= s.Start && n < s.Start + s.Frames) return true;
    return false;
}

// Every sample outside the stretches as it was, bit for bit.
void ExpectUntouchedOutside(const TPlanar& before, const TPlanar& after, const std::vector<TClickStretch>& stretches) {
    for (unsigned c = 0; c < before.size(); ++c)
        for (uint32_t n = 0; n < before[c].size(); ++n)
            if (!Inside(stretches, n) && std::memcmp(&before[c][n], &after[c][n], sizeof(float)) != 0) {
                ADD_FAILURE() << "channel " << c << " frame " << n << " changed outside the repairs";
                return;
            }
}

struct TClickCase {
    const char* name;
    uint32_t rate;
    unsigned channels;
    std::vector<TLaidClick> clicks;  // Start counted from the block's start
};

class ClickRepair : public ::testing::TestWithParam<TClickCase> {};

TEST_P(ClickRepair, FindsEveryClickAndLeavesTheRestAsItWas) {
    const TClickCase& k = GetParam();
    TClickRepairer repairer(k.channels, k.rate, TClickStrength::Normal, kStep16);
    const TWindow w(repairer);
    const TPlanar clean = Music(k.channels, k.rate, w.frames);
    TPlanar noisy = clean;
    std::vector<TLaidClick> clicks = k.clicks;
    for (TLaidClick& click : clicks) {
        click.Start += w.block;
        LayClick(noisy, click);
    }
    TPlanar out = noisy;
    std::vector<float*> pointers = Pointers(out);
    const std::vector<TClickStretch> stretches = repairer.Repair(pointers.data(), w.frames, w.block, w.blockEnd);

    std::string found;
    for (const TClickStretch& s : stretches) found += " " + std::to_string(s.Start) + "+" + std::to_string(s.Frames);
    SCOPED_TRACE("repaired:" + found);
    EXPECT_EQ(stretches.size(), clicks.size());
    double laid = 0, left = 0;
    for (const TLaidClick& click : clicks) {
        SCOPED_TRACE("click at " + std::to_string(click.Start) + ", " + std::to_string(click.Frames) + " frames");
        const double energy = EnergyOver(noisy, clean, click), residual = EnergyOver(out, clean, click);
        EXPECT_LT(10 * std::log10(residual / energy), -20.0);
        laid += energy;
        left += residual;
        // Each is repaired whole, with a margin of a few frames at most.
        bool covered = false;
        for (const TClickStretch& s : stretches)
            covered = covered || (s.Start <= click.Start && s.Start + s.Frames >= click.Start + click.Frames &&
                                  s.Frames <= click.Frames + 8);
        EXPECT_TRUE(covered);
    }
    if (!clicks.empty()) {
        EXPECT_LT(10 * std::log10(left / laid), -20.0);
    }
    ExpectUntouchedOutside(noisy, out, stretches);

    // Filled in at their known places on the noisy window as it was: each as far down, and
    // nothing else written.
    std::vector<TClickStretch> places;
    for (const TLaidClick& click : clicks) places.push_back({click.Start, click.Frames});
    TPlanar filled = noisy;
    std::vector<float*> at = Pointers(filled);
    repairer.Fill(at.data(), w.frames, places);
    for (const TLaidClick& click : clicks) {
        SCOPED_TRACE("filled at " + std::to_string(click.Start));
        EXPECT_LT(10 * std::log10(EnergyOver(filled, clean, click) / EnergyOver(noisy, clean, click)), -20.0);
    }
    ExpectUntouchedOutside(noisy, filled, places);
}

// 0.05 ms is 2 frames at 44100 Hz, 3 ms 132; at 96000 Hz 5 and 288.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ClickRepair,
    ::testing::Values(
        TClickCase{"clean_stereo", 44100, 2, {}},
        TClickCase{"clean_mono_96k", 96000, 1, {}},
        TClickCase{"shortest_stereo", 44100, 2, {{300, 2, 0.3f, 3}}},
        TClickCase{"isolated_stereo", 44100, 2, {{100, 6, 0.5f, 3}, {500, 30, 0.2f, 3}, {900, 132, 0.8f, 3}}},
        TClickCase{"one_channel", 44100, 2, {{400, 12, 0.4f, 2}}},
        TClickCase{"faint", 44100, 2, {{400, 8, 0.03f, 3}}},
        TClickCase{"mono_96k", 96000, 1, {{500, 5, 0.3f, 1}, {1400, 288, 0.6f, 1}}},
        TClickCase{"crackle", 44100, 2,
                   {{20, 3, 0.1f, 3}, {130, 2, 0.2f, 3}, {260, 5, 0.15f, 1}, {400, 4, 0.1f, 3},
                    {520, 3, 0.3f, 2}, {650, 2, 0.12f, 3}, {790, 6, 0.1f, 3}, {900, 3, 0.2f, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What is not a click stays as it was: silence, and a new loud sound that starts at once.
TEST(ClickRepairLeavesAlone, SilenceAndAnAttack) {
    TClickRepairer repairer(2, 44100, TClickStrength::Strong, kStep16);
    const TWindow w(repairer);
    for (const bool attack : {false, true}) {
        SCOPED_TRACE(attack ? "attack" : "silence");
        TPlanar x(2, std::vector<float>(w.frames, 0.0f));
        if (attack) {
            const TPlanar music = Music(2, 44100, w.frames, 3);
            uint32_t state = 9;
            // A cymbal: noise with the music, from the block's middle on.
            for (unsigned c = 0; c < 2; ++c)
                for (uint32_t n = w.block + 500; n < w.frames; ++n)
                    x[c][n] = 2.0f * music[c][n] + 0.2f * RandomUnit(state);
        }
        const TPlanar before = x;
        std::vector<float*> pointers = Pointers(x);
        EXPECT_TRUE(repairer.Repair(pointers.data(), w.frames, w.block, w.blockEnd).empty());
        ExpectUntouchedOutside(before, x, {});
    }
}

TEST(ClickStrength, NamesRoundTrip) {
    for (const TClickStrength s : {TClickStrength::Gentle, TClickStrength::Normal, TClickStrength::Strong}) {
        TClickStrength back = TClickStrength::Normal;
        ASSERT_TRUE(ClickStrengthFromName(ClickStrengthName(s), back));
        EXPECT_EQ(back, s);
    }
    TClickStrength unchanged = TClickStrength::Gentle;
    EXPECT_FALSE(ClickStrengthFromName("loud", unchanged));
    EXPECT_FALSE(ClickStrengthFromName("Normal", unchanged));
    EXPECT_EQ(unchanged, TClickStrength::Gentle);
}

// Gain in dB of a steady tone through the filter, measured after it has settled.
double RumbleGain(double hz, uint32_t rate, float offset = 0.0f) {
    TRumbleFilter filter(1, rate);
    const uint32_t frames = rate * 4;
    std::vector<float> x(frames);
    for (uint32_t n = 0; n < frames; ++n) x[n] = offset + 0.5f * float(std::sin(2 * M_PI * hz * n / rate));
    for (uint32_t at = 0; at < frames; at += 4096) filter.Process(x.data() + at, std::min<uint32_t>(4096, frames - at));
    double in = 0, out = 0;
    for (uint32_t n = frames / 2; n < frames; ++n) {
        const double s = 0.5 * std::sin(2 * M_PI * hz * n / rate);
        in += s * s;
        out += double(x[n]) * x[n];
    }
    return 10 * std::log10(out / in);
}

TEST(RumbleFilter, TakesTheRumbleAndTheOffsetAndKeepsTheMusic) {
    struct Row {
        double hz;
        double least, most;  // dB
    } rows[] = {{2.0, -200, -80}, {5.0, -200, -55}, {10.0, -200, -25}, {20.0, -0.5, 0.1},
                {40.0, -0.05, 0.05}, {1000.0, -0.01, 0.01}};
    for (const uint32_t rate : {44100u, 96000u})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.hz) + " Hz at " + std::to_string(rate));
            const double gain = RumbleGain(r.hz, rate, 0.2f);
            EXPECT_GE(gain, r.least);
            EXPECT_LE(gain, r.most);
        }
    // The offset alone, measured at the start, is gone at once.
    TRumbleFilter filter(2, 44100);
    std::vector<float> offset(2 * 44100, 0.25f);
    filter.Process(offset.data(), 44100);
    for (float v : offset) ASSERT_LT(std::fabs(v), 1e-6f);
}

}  // namespace
