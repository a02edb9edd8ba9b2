/*
 * Keeps a short list of distinct paths, newest first, and carries it to and from numbered values
 * in the settings store. Reading passes through the constructor, so stored repeats and empty names
 * are dropped there.
 */
#include "prefs/RecentFiles.h"

#include <algorithm>
#include <optional>

namespace sw {

namespace {

const std::string kRecentKey = std::string(kSplicewellKey) + "\\Recent";

std::string ValueName(size_t index) { return "File" + std::to_string(index + 1); }

}  // namespace

TRecentFiles::TRecentFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (fItems.size() == kLimit) break;
        // The comparison is exact, so two spellings of one path that differ in case count as two
        // entries.
        if (!path.empty() && std::find(fItems.begin(), fItems.end(), path) == fItems.end())
            fItems.push_back(path);
    }
}

void TRecentFiles::Add(const std::string& path) {
    if (path.empty()) return;
    // Taking the old place out first means that re-adding a path to a full list leaves 8 entries
    // and pushes none out.
    Remove(path);
    fItems.insert(fItems.begin(), path);
    if (fItems.size() > kLimit) fItems.resize(kLimit);
}

bool TRecentFiles::Remove(const std::string& path) {
    const auto found = std::find(fItems.begin(), fItems.end(), path);
    if (found == fItems.end()) return false;
    fItems.erase(found);
    return true;
}

TRecentFiles ReadRecentFiles(const TSettingsStore& store) {
    std::vector<std::string> paths;
    if (const std::optional<TSettingsKey> key = TSettingsKey::Open(store, kRecentKey))
        for (size_t i = 0; i < TRecentFiles::kLimit; ++i)
            if (std::optional<std::string> path = key->ReadString(ValueName(i)))
                paths.push_back(std::move(*path));
    // Gaps close up: with only File1 and File3 stored, the list has two entries.
    return TRecentFiles(paths);
}

void WriteRecentFiles(const TSettingsStore& store, const TRecentFiles& files) {
    std::optional<TSettingsKey> key = TSettingsKey::Create(store, kRecentKey);
    if (!key) return;
    const std::vector<std::string>& items = files.Items();
    // Runs over all the names, not just the items, so that a shorter list leaves nothing stale:
    // with 3 items, File4 to File8 are deleted.
    for (size_t i = 0; i < TRecentFiles::kLimit; ++i) {
        if (i < items.size())
            key->WriteString(ValueName(i), items[i]);
        else
            key->DeleteValue(ValueName(i));
    }
    key->Close();
}

}  // namespace sw
