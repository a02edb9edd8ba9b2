#pragma once
// Where the main window goes: on first start a size that suits the screen, afterwards the
// size, position and splitter positions the user left, kept in the settings store and put
// back only when they fit a screen that is there now.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/SettingsStore.h"

namespace sw {

struct TScreenRect {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool Contains(const TScreenRect& inner) const;
    friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

struct TWindowPlacement {
    TScreenRect Normal;  // the window's area when it is not maximized
    bool Maximized = false;
    int32_t SplitterTop = 0;  // the views' height above the track list, 0: not kept
    int32_t SplitterBottom = 0;
    friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

// About two thirds of the screen's available area, never below the design size nor beyond
// the screen, centred on it.
TScreenRect FirstStartArea(const TScreenRect& available, int32_t designWidth, int32_t designHeight);

// The kept placement when its area lies on one of the screens' available areas.
std::optional<TWindowPlacement> FittingPlacement(const std::optional<TWindowPlacement>& kept,
                                                 const std::vector<TScreenRect>& screens);

std::optional<TWindowPlacement> ReadWindowPlacement(const TSettingsStore& store);
// Throws EUserError when the settings file cannot be written.
void WriteWindowPlacement(const TSettingsStore& store, const TWindowPlacement& placement);

}  // namespace sw
