/*
 * Works out where the main window goes and keeps its last place in the settings store. A stored
 * placement is read whole or not at all, then has to fit one of the current screens;
 * FirstStartArea gives a centred rectangle that needs no stored values. The functions hold no
 * state, and the caller joins them.
 */
#include "prefs/WindowPlacement.h"

#include <algorithm>
#include <string>

namespace sw {

namespace {

const std::string kWindowKey = std::string(kSplicewellKey) + "\\Window";

}  // namespace

bool TScreenRect::Contains(const TScreenRect& inner) const {
    // The sums are 64-bit because stored numbers can be anything, and Left plus Width could
    // overflow 32 bits. Shared edges count as inside; an empty rectangle does not.
    return inner.Width > 0 && inner.Height > 0 && inner.Left >= Left && inner.Top >= Top &&
           int64_t(inner.Left) + inner.Width <= int64_t(Left) + Width &&
           int64_t(inner.Top) + inner.Height <= int64_t(Top) + Height;
}

TScreenRect FirstStartArea(const TScreenRect& available, int32_t designWidth, int32_t designHeight) {
    // On an available width of 1920 with a design width of 800, two thirds is 1280, which wins and
    // leaves 320 on either side. On a width of 700 the result is capped at 700.
    const int32_t width = std::min(std::max(designWidth, available.Width * 2 / 3), available.Width);
    const int32_t height = std::min(std::max(designHeight, available.Height * 2 / 3), available.Height);
    return {available.Left + (available.Width - width) / 2, available.Top + (available.Height - height) / 2,
            width, height};
}

std::optional<TWindowPlacement> FittingPlacement(const std::optional<TWindowPlacement>& kept,
                                                 const std::vector<TScreenRect>& screens) {
    if (!kept) return std::nullopt;
    // One screen must hold the whole rectangle, so a window that straddles two screens is not
    // restored.
    for (const TScreenRect& screen : screens)
        if (screen.Contains(kept->Normal)) return kept;
    return std::nullopt;
}

std::optional<TWindowPlacement> ReadWindowPlacement(const TSettingsStore& store) {
    const std::optional<TSettingsKey> key = TSettingsKey::Open(store, kWindowKey);
    if (!key) return std::nullopt;
    const auto left = key->ReadInteger("Left"), top = key->ReadInteger("Top");
    const auto width = key->ReadInteger("Width"), height = key->ReadInteger("Height");
    // A rectangle with a missing side is useless, so these four are required; the values below
    // fall back to 0.
    if (!left || !top || !width || !height) return std::nullopt;
    TWindowPlacement placement;
    placement.Normal = {*left, *top, *width, *height};
    placement.Maximized = key->ReadInteger("Maximized").value_or(0) != 0;
    // A negative splitter value becomes 0, the same as a missing one.
    placement.SplitterTop = std::max(0, key->ReadInteger("SplitterTop").value_or(0));
    placement.SplitterBottom = std::max(0, key->ReadInteger("SplitterBottom").value_or(0));
    return placement;
}

void WriteWindowPlacement(const TSettingsStore& store, const TWindowPlacement& placement) {
    std::optional<TSettingsKey> key = TSettingsKey::Create(store, kWindowKey);
    if (!key) return;
    key->WriteInteger("Left", placement.Normal.Left);
    key->WriteInteger("Top", placement.Normal.Top);
    key->WriteInteger("Width", placement.Normal.Width);
    key->WriteInteger("Height", placement.Normal.Height);
    key->WriteInteger("Maximized", placement.Maximized ? 1 : 0);
    key->WriteInteger("SplitterTop", placement.SplitterTop);
    key->WriteInteger("SplitterBottom", placement.SplitterBottom);
    key->Close();
}

}  // namespace sw
