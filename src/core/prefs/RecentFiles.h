#pragma once
// The documents opened last, newest first, as File > Open recent lists them; kept in the
// settings store under its own key, one string value a document.
#include <string>
#include <vector>

#include "platform/SettingsStore.h"

namespace sw {

class TRecentFiles {
public:
    static constexpr size_t kLimit = 8;

    TRecentFiles() = default;
    // Empty names and repeats are dropped, and what is beyond the limit.
    explicit TRecentFiles(const std::vector<std::string>& paths);

    const std::vector<std::string>& Items() const { return fItems; }
    // To the front; an earlier place of the same path goes, the oldest beyond the limit too.
    void Add(const std::string& path);
    // True when it was there.
    bool Remove(const std::string& path);

private:
    std::vector<std::string> fItems;
};

TRecentFiles ReadRecentFiles(const TSettingsStore& store);
// Throws EUserError when the settings file cannot be written; nothing is kept when its folder
// cannot be made.
void WriteRecentFiles(const TSettingsStore& store, const TRecentFiles& files);

}  // namespace sw
