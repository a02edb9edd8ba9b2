#include "session/KeptSplits.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "platform/Errors.h"
#include "platform/PathNames.h"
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
    return XdgBaseFolder("XDG_STATE_HOME", ".local/state") + "/splicewell/unsaved";
}

std::string KeptSplitsPathFor(const std::string& folder, const std::string& documentPath) {
    struct stat info {};
    if (folder.empty() || ::stat(documentPath.c_str(), &info) != 0) return {};
    const std::string base = std::filesystem::path(documentPath).stem().string();
    return folder + "/" + base + "-" + Hex(info.st_dev) + "-" + Hex(info.st_ino) + ".cue";
}

namespace {

std::string KeepSheet(const std::string& documentPath, const TTrackList& tracks, const std::string& folder) {
    const std::string path = KeptSplitsPathFor(folder, documentPath);
    if (path.empty()) return {};
    try {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        WriteCueSheetFile(path, CueSheetText(documentPath, tracks));
        return path;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string KeepUnsavedSplits(const TEditorSession& session, const std::string& folder) {
    if (!session.HasDocument() || !session.Modified()) return {};
    return KeepSheet(session.Doc().FFileName, session.Tracks(), folder);
}

std::string KeepRecordingSplits(const std::string& recordingPath, const std::vector<uint32_t>& positions,
                                const std::string& folder) {
    if (positions.empty()) return {};
    try {
        // The file's header alone: its format and data size, as opening would take them.
        struct THeaderOnly final : TOpenObserver {
            void LoadingStarted(uint32_t) override {}
            void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
            bool WantsPeaks() const override { return false; }
        } headerOnly;
        TWaveDocument doc;
        OpenWaveDocument(doc, recordingPath, headerOnly);
        TTrackList tracks;
        tracks.SetFormat(doc.FFormat);
        std::string baseName = doc.FBaseName;
        tracks.Reset(baseName, doc.FDataSize, 0);
        for (uint32_t pos : positions) tracks.Split(pos, doc.FSectorBytes, doc.FDataSize, baseName, {});
        if (tracks.Count() < 2) return {};
        doc.FWaveFile.Close();  // before the sheet names it
        return KeepSheet(recordingPath, tracks, folder);
    } catch (const std::exception&) {
        return {};
    }
}

bool OfferKeptSplits(TEditorSession& session, TSessionHost& host, const std::string& folder) {
    if (!session.HasDocument()) return false;
    const std::string path = KeptSplitsPathFor(folder, session.Doc().FFileName);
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
