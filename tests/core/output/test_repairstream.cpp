// A track's bytes through the click repair on their way to its file: in every sample format
// the clicks go and every byte outside a repaired stretch leaves as it came, however the bytes
// are cut; the clicks counted are the track's own; the rumble filter in the same pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "output/RepairStream.h"
#include "support/ClickedMusic.h"

using namespace sw;
using namespace swtest;

namespace {

using Bytes = std::vector<uint8_t>;

// The test's own encoding of planar samples into the layout's bytes (rounded, held in range).
Bytes Encode(const TPlanar& x, const TSampleLayout& l) {
    const size_t frames = x[0].size();
    Bytes out(frames * l.FrameBytes());
    for (size_t n = 0; n < frames; ++n)
        for (unsigned c = 0; c < l.Channels; ++c) {
            uint8_t* p = out.data() + (n * l.Channels + c) * l.ContainerBytes;
            if (l.Float) {
                std::memcpy(p, &x[c][n], 4);
                continue;
            }
            const double full = std::ldexp(1.0, l.Bits - 1);
            const double v = std::clamp(std::nearbyint(double(x[c][n]) * full), -full, full - 1);
            uint32_t word = uint32_t(int32_t(v)) << (8 * l.ContainerBytes - l.Bits);
            if (l.ContainerBytes == 1) word ^= 0x80;
            for (unsigned b = 0; b < l.ContainerBytes; ++b, word >>= 8) p[b] = uint8_t(word);
        }
    return out;
}

TPlanar Decode(const Bytes& bytes, const TSampleLayout& l) {
    const size_t frames = bytes.size() / l.FrameBytes();
    std::vector<float> interleaved(frames * l.Channels);
    DecodeToFloat(bytes.data(), frames, l, interleaved.data());
    TPlanar x(l.Channels, std::vector<float>(frames));
    for (size_t n = 0; n < frames; ++n)
        for (unsigned c = 0; c < l.Channels; ++c) x[c][n] = interleaved[n * l.Channels + c];
    return x;
}

struct TRun {
    Bytes out;
    std::vector<TLaidClick> repaired;  // as the stream told them, frames of the stream
    uint32_t counted = 0;
};

// The bytes through a stream in pieces of `piece` bytes (0: the export's block).
TRun Stream(const Bytes& in, const TSampleLayout& l, const TRepairSettings& settings, size_t piece = 0,
         uint64_t countFrom = 0, uint64_t countTo = UINT64_MAX) {
    TRun run;
    TRepairStream stream(l, settings, countFrom, countTo);
    stream.OnRepair([&](uint64_t start, uint32_t frames) { run.repaired.push_back({uint32_t(start), frames}); });
    if (piece == 0) piece = 940800;
    for (size_t at = 0; at < in.size(); at += piece) {
        const auto got = stream.Put(in.data() + at, std::min(piece, in.size() - at));
        run.out.insert(run.out.end(), got.begin(), got.end());
    }
    const auto rest = stream.Finish();
    run.out.insert(run.out.end(), rest.begin(), rest.end());
    run.counted = stream.Repaired();
    return run;
}

TSampleLayout Layout(bool isFloat, uint16_t bits, uint16_t channels, uint32_t rate) {
    TSampleLayout l;
    l.Float = isFloat;
    l.Bits = bits;
    l.ContainerBytes = uint16_t((bits + 7) / 8);
    l.Channels = channels;
    l.Rate = rate;
    return l;
}

struct TFormatCase {
    const char* name;
    TSampleLayout layout;
    double residualDb = -20;  // the most left of the clicks' energy
};

class RepairStreamFormats : public ::testing::TestWithParam<TFormatCase> {};

// Clicks every 0.3 s, the first in the stream's first block, one of them near the end.
std::vector<TLaidClick> ClicksFor(uint32_t rate, uint32_t frames) {
    std::vector<TLaidClick> clicks;
    const uint32_t lengths[] = {2, 9, 40, 4, 120, 6};
    int k = 0;
    for (uint32_t at = rate / 10; at + rate / 20 < frames; at += rate * 3 / 10, ++k)
        clicks.push_back({at, lengths[k % 6] * rate / 44100 + 1, 0.15f + 0.1f * float(k % 3), k % 4 == 3 ? 1u : 3u});
    return clicks;
}

TEST_P(RepairStreamFormats, ClicksGoAndEveryOtherByteStays) {
    const TSampleLayout& l = GetParam().layout;
    const uint32_t frames = l.Rate * 3;
    const TPlanar clean = Music(l.Channels, l.Rate, frames);
    TPlanar noisy = clean;
    std::vector<TLaidClick> clicks = ClicksFor(l.Rate, frames);
    for (TLaidClick& c : clicks) {
        if (l.Channels == 1) c.Mask = 1;
        LayClick(noisy, c);
    }
    const Bytes in = Encode(noisy, l);
    TRepairSettings settings;
    settings.Declick = true;
    const TRun run = Stream(in, l, settings);

    ASSERT_EQ(run.out.size(), in.size());
    EXPECT_EQ(run.counted, clicks.size());
    EXPECT_EQ(run.repaired.size(), clicks.size());
    // Byte for byte outside the stretches repaired.
    std::vector<bool> inside(frames, false);
    for (const TLaidClick& r : run.repaired)
        for (uint32_t n = r.Start; n < r.Start + r.Frames; ++n) inside[n] = true;
    const uint32_t frameBytes = l.FrameBytes();
    for (uint32_t n = 0; n < frames; ++n)
        if (!inside[n] && std::memcmp(in.data() + size_t(n) * frameBytes, run.out.data() + size_t(n) * frameBytes, frameBytes)) {
            ADD_FAILURE() << "frame " << n << " changed outside the repairs";
            break;
        }
    // What is left of the clicks, against the clean music as this format holds it.
    const TPlanar cleanHeld = Decode(Encode(clean, l), l), noisyHeld = Decode(in, l), out = Decode(run.out, l);
    double laid = 0, left = 0;
    for (const TLaidClick& c : clicks) {
        laid += EnergyOver(noisyHeld, cleanHeld, c);
        left += EnergyOver(out, cleanHeld, c);
    }
    EXPECT_LT(10 * std::log10(left / laid), GetParam().residualDb);
}

// 8-bit samples carry their own noise at -48 dBFS: no filling gets closer than that allows.
INSTANTIATE_TEST_SUITE_P(
    Formats, RepairStreamFormats,
    ::testing::Values(TFormatCase{"pcm8_mono_22k", Layout(false, 8, 1, 22050), -12},
                      TFormatCase{"pcm16_mono_22k", Layout(false, 16, 1, 22050)},
                      TFormatCase{"pcm16_stereo", Layout(false, 16, 2, 44100)},
                      TFormatCase{"pcm24_stereo_96k", Layout(false, 24, 2, 96000)},
                      TFormatCase{"pcm32_mono_48k", Layout(false, 32, 1, 48000)},
                      TFormatCase{"float_stereo", Layout(true, 32, 2, 44100)}),
    [](const auto& info) { return std::string(info.param.name); });

// However the export cuts the bytes, the same bytes come out; and the stream counts the clicks
// of its own frames only (a resampler's context around the track is repaired, not counted).
TEST(RepairStream, TheSameWhateverThePiecesAndCountsTheTracksOwn) {
    const TSampleLayout l = Layout(false, 16, 2, 44100);
    const uint32_t frames = 44100 * 2;
    TPlanar noisy = Music(2, 44100, frames);
    const std::vector<TLaidClick> clicks = ClicksFor(44100, frames);
    for (const TLaidClick& c : clicks) LayClick(noisy, c);
    const Bytes in = Encode(noisy, l);
    TRepairSettings settings;
    settings.Declick = true;
    const TRun whole = Stream(in, l, settings);
    for (const size_t piece : {size_t(1), size_t(7), size_t(4099), size_t(65536)}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const TRun cut = Stream(in, l, settings, piece);
        EXPECT_TRUE(cut.out == whole.out);
        EXPECT_EQ(cut.counted, whole.counted);
    }
    // The clicks from the second to the last but one: the count's edges half way between clicks.
    const size_t n = clicks.size();
    const TRun part = Stream(in, l, settings, 0, (clicks[0].Start + clicks[1].Start) / 2,
                             (clicks[n - 2].Start + clicks[n - 1].Start) / 2);
    EXPECT_TRUE(part.out == whole.out);
    EXPECT_EQ(part.counted, clicks.size() - 2);
}

// A float file's NaN or infinity is a broken sample: silence to the model, so where that
// stands out it is filled in as a click; the repair goes on past it either way.
TEST(RepairStream, NaNAndInfinityInAFloatFile) {
    const TSampleLayout l = Layout(true, 32, 2, 44100);
    const uint32_t frames = 44100;
    TPlanar noisy = Music(2, 44100, frames);
    LayClick(noisy, {30000, 10, 0.4f, 3});
    noisy[0][10000] = std::nanf("");
    noisy[1][20000] = INFINITY;
    const Bytes in = Encode(noisy, l);
    TRepairSettings settings;
    settings.Declick = true;
    const TRun run = Stream(in, l, settings);
    ASSERT_EQ(run.out.size(), in.size());
    const TPlanar out = Decode(run.out, l);
    // Each broken sample leaves as it came, or filled in (where silence made a click of it).
    for (const auto& [c, n] : {std::pair<unsigned, uint32_t>{0, 10000}, {1, 20000}}) {
        const size_t at = (size_t(n) * 2 + c) * 4;
        EXPECT_TRUE(std::memcmp(in.data() + at, run.out.data() + at, 4) == 0 ||
                    (std::isfinite(out[c][n]) && std::fabs(out[c][n]) < 1.0f))
            << "channel " << c << " frame " << n;
    }
    bool found = false;
    for (const TLaidClick& r : run.repaired) found = found || (r.Start <= 30000 && r.Start + r.Frames >= 30010);
    EXPECT_TRUE(found);
}

// The rumble filter with the repair or alone: the offset and a 5 Hz warp go, 1 kHz stays,
// 16-bit output dithered (so not the input's bytes even where nothing was there to take).
TEST(RepairStream, RumbleFilteredInTheSamePass) {
    for (const bool declick : {false, true}) {
        SCOPED_TRACE(declick ? "with the click repair" : "alone");
        const TSampleLayout l = Layout(false, 16, 2, 44100);
        const uint32_t frames = 44100 * 4;
        TPlanar x(2, std::vector<float>(frames));
        for (uint32_t n = 0; n < frames; ++n)
            for (unsigned c = 0; c < 2; ++c)
                x[c][n] = float(0.1 + 0.2 * std::sin(2 * M_PI * 5 * n / 44100.0) + 0.3 * std::sin(2 * M_PI * 1000 * n / 44100.0));
        TRepairSettings settings;
        settings.Declick = declick;
        settings.Rumble = true;
        const TRun run = Stream(Encode(x, l), l, settings);
        ASSERT_EQ(run.out.size(), size_t(frames) * 4);
        const TPlanar out = Decode(run.out, l);
        // Over the last two seconds: the mean, the 5 Hz and the 1 kHz parts.
        double mean = 0, low = 0, tone = 0;
        const uint32_t from = frames / 2;
        for (uint32_t n = from; n < frames; ++n) {
            mean += out[0][n];
            low += out[0][n] * std::sin(2 * M_PI * 5 * n / 44100.0);
            tone += out[0][n] * std::sin(2 * M_PI * 1000 * n / 44100.0);
        }
        const double count = frames - from;
        EXPECT_LT(std::fabs(mean / count), 1e-3);
        EXPECT_LT(2 * std::fabs(low / count), 0.2 * 1e-3);  // 5 Hz down more than 60 dB
        EXPECT_NEAR(2 * std::fabs(tone / count), 0.3, 0.003);
    }
}

}  // namespace
