#include "session/KeptSplits.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "platform/Errors.h"
#include "session/EditorSession.h"
#include "tracks/CueSheet.h"

namespace sw {

namespace {

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

}  // namespace

std::string KeptSplitsFolder() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // As for the settings file: a relative XDG_STATE_HOME is ignored.
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : ".") + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/splicewell/unsaved";
}

std::string KeptSplitsPathFor(const std::string& folder, const std::string& documentPath) {
    struct stat info {};
    if (folder.empty() || ::stat(documentPath.c_str(), &info) != 0) return {};
    const std::string base = std::filesystem::path(documentPath).stem().string();
    return folder + "/" + base + "-" + Hex(info.st_dev) + "-" + Hex(info.st_ino) + ".cue";
}

std::string KeepUnsavedSplits(const TEditorSession& session, const std::string& folder) {
    if (!session.HasDocument() || !session.Modified()) return {};
    const std::string path = KeptSplitsPathFor(folder, session.Doc.FFileName);
    if (path.empty()) return {};
    try {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        WriteCueSheetFile(path, CueSheetText(session.Doc.FFileName, session.Tracks));
        return path;
    } catch (const std::exception&) {
        return {};
    }
}

bool OfferKeptSplits(TEditorSession& session, TSessionHost& host, const std::string& folder) {
    if (!session.HasDocument()) return false;
    const std::string path = KeptSplitsPathFor(folder, session.Doc.FFileName);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    struct TRemoveAfter {
        const std::string& path;
        ~TRemoveAfter() { std::remove(path.c_str()); }
    } removeAfter{path};
    const TSessionAnswer answer =
        host.Ask("Splits of this recording were not saved when the program was last closed by the system. "
                 "Load them?",
                 saYes | saNo, saYes);
    if (answer != saYes) return false;
    session.LoadCueSheet(path);
    session.SetModified(true);
    return true;
}

}  // namespace sw
