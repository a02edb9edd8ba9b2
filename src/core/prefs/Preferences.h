#pragma once
// The program's global preferences and the rules for keeping them in the settings store.
// Qt-free; the Preferences dialog (prefs/SettingsDialog.h in the UI) shows them.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/SettingsStore.h"

namespace sw {

struct TRgb {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    bool operator==(const TRgb&) const = default;
};

constexpr int kTrackColorCount = 8;
// Bytes of one colour in the "Color" value: red, green, blue, 0.
constexpr size_t kColorBytes = 4;

using TTrackColors = std::array<TRgb, kTrackColorCount>;

// Green, blue, purple, lime, navy, aqua, grey, yellow: panels 1 to 8.
TTrackColors DefaultTrackColors();

constexpr int kReviewSecondsMin = 1;
constexpr int kReviewSecondsMax = 30;

// Values as the dialog's controls hold them; the defaults are what a first start shows.
struct TPreferences {
    // Recording priority boost: item index 0 Normal, 1 High, 2 Real-time, -1 none selected.
    int PerfBoost = 1;
    bool Flat = true;
    TTrackColors Colors = DefaultTrackColors();
    // Recording notification mode: 0 Window, 1 Indirect Thread, 2 Direct Thread.
    int RecThdMode = 2;
    // On unless the user turned it off: work is not lost by default.
    bool ConfChanges = true;
    // The disc the burn check measures against: 74 or 80 minutes.
    int DiscMinutes = 80;
    // A split by hand moves to the quietest sector within half a second of the marker.
    bool SnapSplits = false;
    // The review pass plays this many seconds before and after each split (1 .. 30).
    int ReviewSeconds = 3;
    // With doubtful splits in the document the review takes them first, or only them.
    bool ReviewDoubtfulOnly = false;
    bool operator==(const TPreferences&) const = default;
};

// The "Color" value: 4 bytes per colour, panel 1 first.
std::vector<uint8_t> ColorsToBytes(const TTrackColors& colors);

// Reads the preferences of the program's key into prefs, in the order PerfBoost, Flat, Color,
// RecThdMode, ConfChanges, DiscMinutes, SnapSplits, ReviewSeconds, ReviewDoubtful. The first value that is missing or of another type ends the reading
// silently, so it and the later ones keep what prefs held; a missing "Color" only leaves the
// colours, while a "Color" that is not binary or longer than 32 bytes ends the reading. Colour
// k is taken when the value holds it in full. PerfBoost above 2 reads as 2, below 0 as -1;
// RecThdMode is brought into 0..2; DiscMinutes is 74 when it says so, else 80; ReviewSeconds
// is brought into 1..30. Without the key nothing changes. Never throws for what the
// store holds.
void ReadPreferences(const TSettingsStore& store, TPreferences& prefs);

// Writes all nine values, in the reading order, into the program's key, creating it as
// needed. Throws EUserError, having stored nothing, when the key cannot be created or the
// file cannot be written.
void WritePreferences(const TSettingsStore& store, const TPreferences& prefs);

}  // namespace sw
