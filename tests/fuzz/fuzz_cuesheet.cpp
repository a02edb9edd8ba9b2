// libFuzzer target for the cue sheet reader (tracks/CueSheet): any bytes, written to a file,
// are loaded as a cue sheet through the file reader the editor and the command line use, into
// a document that records what it is asked to do. The first byte picks the answer to the
// question about another file and whether a document is open.
//
// Besides the sanitizers it traps when a result breaks a promise of CueSheet.h: the only
// errors are the three messages of the reader; splits come only after one reset, never
// without a document and never at or past its end, and names only after a split or the
// reset; at most one warning; an open document is never left without tracks; the line
// reader gives no line holding a CR, an LF or a Ctrl-Z, and line numbers count up by one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/Errors.h"
#include "tracks/CueSheet.h"

namespace {

class THost : public sw::TCueLoadHost {
public:
    bool Open = false;
    bool Empty = false;
    sw::TCueAnswer Answer = sw::TCueAnswer::No;
    int Resets = 0;
    size_t Splits = 0;

    bool DocumentOpen() const override { return Open; }
    std::string DocumentFileName() const override { return Open ? "/a.wav" : ""; }
    sw::WAVEFORMATEX DocumentFormat() const override { return sw::DefaultWaveFormat(); }
    uint32_t DocumentSectorBytes() const override { return 2352; }
    uint64_t DocumentDataSize() const override { return 1000 * 2352; }
    sw::TCueAnswer AskOpenAssociated(const std::string&) override { return Answer; }
    void OpenAssociated(const std::string&) override { Open = true; }
    void ResetTracks() override {
        if (!Open) std::abort();
        ++Resets;
        Empty = false;
    }
    void SplitAt(uint64_t pos) override {
        if (!Open || Resets != 1 || pos >= DocumentDataSize()) std::abort();
        ++Splits;
    }
    void NameTrackAt(uint64_t pos, const std::string& name) override {
        if (!Open || Resets != 1 || pos >= DocumentDataSize() || name.empty()) std::abort();
    }
    void UncheckTrackAt(uint64_t pos) override {
        if (!Open || Resets != 1 || pos >= DocumentDataSize()) std::abort();
    }
    bool TracksEmpty() const override { return Empty; }
    void Warn(const std::string&) override {
        if (++Warnings > 1) std::abort();
    }
    int Warnings = 0;
};

// One file per fuzzing process, so parallel jobs do not share it.
std::string CueFilePath() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_cuesheet-" + std::to_string(::getpid()) + ".cue";
}

bool IsReaderMessage(std::string_view m) {
    if (m == "FILE line does not have a WAVE keyword" || m == sw::kNoIndexMessage) return true;
    if (!m.starts_with("Line ")) return false;
    for (const char* tail : {": Invalid INDEX line, time format too short.", ": Invalid INDEX line, frames must be 00 to 74.",
                             ": Invalid INDEX line, its time lies before the one above it.",
                             ": A second FILE line: a sheet of one file per track cannot be loaded into one recording.",
                             " lies outside 64-bit positions."})
        if (m.ends_with(tail)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = CueFilePath();
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
        std::fclose(file);
    }

    {
        sw::TFileSource source(path);
        sw::TCueLineReader reader(source);
        std::string_view line;
        size_t expected = 0;
        while (reader.Next(line)) {
            if (++expected != reader.LineNumber()) std::abort();
            if (line.find_first_of(std::string_view("\r\n\x1A", 3)) != std::string_view::npos)
                std::abort();
        }
    }

    THost host;
    host.Open = (data[0] & 4) != 0;
    host.Empty = (data[0] & 8) != 0;
    host.Answer = sw::TCueAnswer(data[0] % 3);
    sw::TFileSource source(path);
    try {
        sw::LoadCueSheet(source, host, "/sheets/a.cue");
    } catch (const sw::EUserError& e) {
        if (!IsReaderMessage(e.what())) {
            std::fprintf(stderr, "unexpected message: %s\n", e.what());
            std::abort();
        }
    }
    if (host.Resets > 2 || (host.Open && host.Empty)) std::abort();
    return 0;
}
