/*
 * Loads and saves the program's settings as named values under one key of the settings store.
 * Reading is a chain in which each value is checked or brought into range before it reaches the
 * caller's struct, and an early return leaves the rest as the caller had it, so the struct needs
 * usable values beforehand. Writing uses the same names and the same four-byte colour layout, and
 * closes the key last.
 */
#include "prefs/Preferences.h"

#include <algorithm>
#include <optional>

namespace sw {

namespace {

constexpr const char* kPerfBoost = "PerfBoost";
constexpr const char* kFlat = "Flat";
constexpr const char* kColor = "Color";
constexpr const char* kRecThdMode = "RecThdMode";
constexpr const char* kConfChanges = "ConfChanges";
constexpr const char* kDiscMinutes = "DiscMinutes";
constexpr const char* kSnapSplits = "SnapSplits";
constexpr const char* kReviewSeconds = "ReviewSeconds";
constexpr const char* kReviewDoubtful = "ReviewDoubtful";

constexpr size_t kColorValueBytes = kTrackColorCount * kColorBytes;

// Reads the values in order; returning ends the reading.
void ReadValues(const TSettingsKey& key, TPreferences& prefs) {
    const std::optional<int32_t> perfBoost = key.ReadInteger(kPerfBoost);
    if (!perfBoost) return;
    // 5 becomes 2 and -7 becomes -1, while 0, 1 and 2 pass unchanged.
    prefs.PerfBoost = *perfBoost > 2 ? 2 : (*perfBoost < 0 ? -1 : int(*perfBoost));

    const std::optional<int32_t> flat = key.ReadInteger(kFlat);
    if (!flat) return;
    prefs.Flat = *flat != 0;

    // Existence is asked first so that a missing value lets the chain go on, while one that is
    // present but unusable ends it.
    if (key.ValueExists(kColor)) {
        const std::optional<std::vector<uint8_t>> bytes = key.ReadBinary(kColor);
        if (!bytes || bytes->size() > kColorValueBytes) return;
        for (size_t k = 0; k < size_t(kTrackColorCount); ++k) {
            const size_t at = k * kColorBytes;
            // With 10 bytes, colours 0 and 1 are taken; colour 2 would need bytes 8 to 11, so the
            // loop stops and it and the later ones stay as they were. The fourth byte of a colour
            // is not looked at.
            if (at + kColorBytes > bytes->size()) break;
            prefs.Colors[k] = TRgb{(*bytes)[at], (*bytes)[at + 1], (*bytes)[at + 2]};
        }
    }

    const std::optional<int32_t> recMode = key.ReadInteger(kRecThdMode);
    if (!recMode) return;
    prefs.RecThdMode = int(std::clamp<int32_t>(*recMode, 0, 2));

    const std::optional<int32_t> confChanges = key.ReadInteger(kConfChanges);
    if (!confChanges) return;
    prefs.ConfChanges = *confChanges != 0;

    const std::optional<int32_t> discMinutes = key.ReadInteger(kDiscMinutes);
    if (!discMinutes) return;
    prefs.DiscMinutes = *discMinutes == 74 ? 74 : 80;

    const std::optional<int32_t> snap = key.ReadInteger(kSnapSplits);
    if (!snap) return;
    prefs.SnapSplits = *snap != 0;

    const std::optional<int32_t> reviewSeconds = key.ReadInteger(kReviewSeconds);
    if (!reviewSeconds) return;
    prefs.ReviewSeconds = int(std::clamp<int32_t>(*reviewSeconds, kReviewSecondsMin, kReviewSecondsMax));

    // A further value belongs after this one: stores saved without it end the chain where it is
    // read, and anything read behind it would be lost.
    const std::optional<int32_t> doubtful = key.ReadInteger(kReviewDoubtful);
    if (!doubtful) return;
    prefs.ReviewDoubtfulOnly = *doubtful != 0;
}

}  // namespace

TTrackColors DefaultTrackColors() {
    return {TRgb{0, 128, 0},   TRgb{0, 0, 255},   TRgb{128, 0, 128},   TRgb{0, 255, 0},
            TRgb{0, 0, 128},   TRgb{0, 255, 255}, TRgb{128, 128, 128}, TRgb{255, 255, 0}};
}

std::vector<uint8_t> ColorsToBytes(const TTrackColors& colors) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kColorValueBytes);
    for (const TRgb& c : colors) {
        bytes.push_back(c.Red);
        bytes.push_back(c.Green);
        bytes.push_back(c.Blue);
        // Fills the colour up to kColorBytes, the step ReadValues moves by; without it the second
        // colour would be read one byte off.
        bytes.push_back(0);
    }
    return bytes;
}

void ReadPreferences(const TSettingsStore& store, TPreferences& prefs) {
    const std::optional<TSettingsKey> key = TSettingsKey::Open(store, kSplicewellKey);
    if (key) ReadValues(*key, prefs);
}

void WritePreferences(const TSettingsStore& store, const TPreferences& prefs) {
    TSettingsKey key = TSettingsKey::CreateForSaving(store, kSplicewellKey);
    // Values go out as held, with no range check here: a PerfBoost of 5 is stored as 5 and becomes
    // 2 only at the next read.
    key.WriteInteger(kPerfBoost, prefs.PerfBoost);
    key.WriteInteger(kFlat, prefs.Flat ? 1 : 0);
    key.WriteBinary(kColor, ColorsToBytes(prefs.Colors));
    key.WriteInteger(kRecThdMode, prefs.RecThdMode);
    key.WriteInteger(kConfChanges, prefs.ConfChanges ? 1 : 0);
    key.WriteInteger(kDiscMinutes, prefs.DiscMinutes);
    key.WriteInteger(kSnapSplits, prefs.SnapSplits ? 1 : 0);
    key.WriteInteger(kReviewSeconds, prefs.ReviewSeconds);
    key.WriteInteger(kReviewDoubtful, prefs.ReviewDoubtfulOnly ? 1 : 0);
    key.Close();
}

}  // namespace sw
