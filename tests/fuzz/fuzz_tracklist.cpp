// libFuzzer target for the track list reader (tracks/TrackListText) and the guide's placement
// (tracks/TrackListGuide): any bytes are read as a pasted list; its lengths are then placed on
// a peak table made of the same bytes.
//
// Besides the sanitizers it traps when a result breaks a promise: every track has a name and
// a length above 0; tracks and errors carry line numbers that ascend, each line at most once,
// none past the text's last line; boundaries ascend strictly inside the table, one fewer
// than the tracks whenever the table is longer than the list.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "tracks/TrackListGuide.h"
#include "tracks/TrackListText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sw::TParsedTrackList list = sw::ParseTrackList(text);
    size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    std::set<size_t> seen;
    size_t previous = 0;
    for (const sw::TListedTrack& t : list.Tracks) {
        if (t.Name.empty() || t.Seconds == 0 || t.Line <= previous || t.Line > lines) std::abort();
        if (!seen.insert(t.Line).second) std::abort();
        previous = t.Line;
    }
    previous = 0;
    for (const sw::TTrackListError& e : list.Errors) {
        if (e.Line <= previous || e.Line > lines || e.Message.empty()) std::abort();
        if (!seen.insert(e.Line).second) std::abort();
        previous = e.Line;
    }

    std::vector<uint32_t> lengths;
    for (const sw::TListedTrack& t : list.Tracks) lengths.push_back(t.Seconds);
    std::vector<uint32_t> peaks;
    for (size_t k = 0; k + 1 < size; k += 2) {
        const int16_t a = int16_t((data[k] << 8 | data[k + 1]) & 0x7FFF);
        peaks.push_back(uint32_t(uint16_t(-a)) << 16 | uint16_t(a));
    }
    const auto count = uint32_t(peaks.size());
    const sw::TGuidePlan plan = sw::PlanTrackListGuide(peaks.data(), count, lengths, sw::TGuideOptions{});
    if (lengths.size() >= 2 && count > lengths.size() && plan.Boundaries.size() != lengths.size() - 1) std::abort();
    uint32_t last = 0;
    for (const sw::TGuideBoundary& b : plan.Boundaries) {
        if (b.Sector <= last || b.Sector >= count) std::abort();
        last = b.Sector;
    }
    return 0;
}
