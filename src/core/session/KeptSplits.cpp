#include "session/KeptSplits.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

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
    // The recording must exist at this moment, since its device and inode go into the name. For
    // take.wav on device 0x801 with inode 0x1a2b the sheet is take-801-1a2b.cue, so two recordings
    // called take.wav in different folders get separate sheets.
    struct stat info {};
    if (folder.empty() || ::stat(documentPath.c_str(), &info) != 0) return {};
    const std::string base = std::filesystem::path(documentPath).stem().string();
    return folder + "/" + base + "-" + Hex(info.st_dev) + "-" + Hex(info.st_ino) + ".cue";
}

namespace {

// The folder and those above it made as the settings' are, 0700; the folder itself, when it was
// made wider before, closed to others. False when it is not a folder of ours.
bool MakePrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        const std::string parent = std::filesystem::path(folder).parent_path().string();
        if (!parent.empty() && parent != folder && ::lstat(parent.c_str(), &st) != 0 && !MakePrivateFolder(parent))
            return false;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(folder.c_str(), &st) != 0) return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// The recording by a path that holds wherever the editor is started next: the sheet lies in
// the state folder, so a relative name would be taken from there.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string KeepSheet(const std::string& documentPath, const TTrackList& tracks, const TAlbum& album,
                      const std::string& folder) {
    const std::string path = KeptSplitsPathFor(folder, documentPath);
    if (path.empty()) return {};
    try {
        if (!MakePrivateFolder(folder)) return {};
        WriteCueSheetFile(path, CueSheetText(AbsolutePath(documentPath), tracks, album));
        ::chmod(path.c_str(), 0600);  // in a folder no one else may enter already
        return path;
    } catch (const std::exception&) {
        return {};
    }
}

// The kept sheet's text with its FILE line naming the open document: the sheet was found by the
// document's identity, and one an older version kept may name it by a relative path.
std::string SheetForDocument(const std::string& sheetPath, const std::string& documentPath) {
    std::ifstream in(sheetPath, std::ios::binary);
    if (!in) throw EUserError(FileErrorMessage("Cannot read file", sheetPath, errno));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t file = text.find("FILE ");
    if (file == std::string::npos) return text;
    const size_t end = text.find_first_of("\r\n", file);
    const size_t length = (end == std::string::npos ? text.size() : end) - file;
    text.replace(file, length, "FILE " + AbsolutePath(documentPath) + " WAVE");
    return text;
}

}  // namespace

std::string KeepUnsavedSplits(const TEditorSession& session, const std::string& folder) {
    if (!session.HasDocument() || !session.Modified()) return {};
    return KeepSheet(session.Doc().FFileName, session.Tracks(), session.Album(), folder);
}

std::string KeepRecordingSplits(const std::string& recordingPath, const std::vector<uint64_t>& positions,
                                const std::string& folder) {
    if (positions.empty()) return {};
    try {
        // The file's header alone: its format and data size, as opening would take them.
        struct THeaderOnly final : TOpenObserver {
            void LoadingStarted(uint64_t) override {}
            void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
            bool WantsPeaks() const override { return false; }
        } headerOnly;
        TWaveDocument doc;
        OpenWaveDocument(doc, recordingPath, headerOnly);
        TTrackList tracks;
        tracks.SetFormat(doc.FFormat);
        std::string baseName = doc.FBaseName;
        tracks.Reset(baseName, doc.FDataSize, 0);
        for (uint64_t pos : positions) tracks.Split(pos, doc.FSectorBytes, doc.FDataSize, baseName, {});
        if (tracks.Count() < 2) return {};
        doc.FWaveFile.Close();  // before the sheet names it
        return KeepSheet(recordingPath, tracks, TAlbum(), folder);
    } catch (const std::exception&) {
        return {};
    }
}

bool OfferKeptSplits(TEditorSession& session, TSessionHost& host, const std::string& folder) {
    if (!session.HasDocument()) return false;
    const std::string path = KeptSplitsPathFor(folder, session.Doc().FFileName);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    const TSessionAnswer answer =
        host.Ask("Splits of this recording were not saved when the program was last closed by the system. "
                 "Load them?",
                 saYes | saNo, saYes);
    // Declined, the sheet goes (it is offered once); taken, it goes only once its splits are
    // back, so a load that fails leaves it for the next opening.
    if (answer != saYes) {
        std::remove(path.c_str());
        return false;
    }
    const std::string text = SheetForDocument(path, session.Doc().FFileName);
    TMemorySource source(text);
    session.LoadCueSheet(source, path);
    session.SetModified(true);
    std::remove(path.c_str());
    return true;
}

}  // namespace sw
