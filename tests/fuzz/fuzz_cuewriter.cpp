// libFuzzer target for the cue sheet writer (tracks/CueSheet): the bytes choose a format, a
// document size, splits, renames, unchecks and artists of a track list and the album's
// fields; the list is written as the editor and the command line write it (CueSheetText,
// WriteCueSheetFile), read back through the file reader into a fresh list, and the two must
// have the same tracks, names, checks and fields. It traps when they differ or when writing
// or reading fails.
//
// Names keep to what the cue sheet format can carry: a name with a CR, a Ctrl-Z, "INDEX 01 "
// or (in the file name) "WAVE" cannot round-trip by the format's own rules.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "tracks/CueSheet.h"
#include "tracks/TrackList.h"

namespace {

// The bytes of the input, taken front to back; zeros once they run out.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool AtEnd() const { return fPos >= fSize; }
    uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return v;
    }
    std::string Name() {
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 ._-";
        std::string name;
        for (uint8_t n = Byte() % 12; n > 0; --n) name += kAlphabet[Byte() % (sizeof kAlphabet - 1)];
        return name;
    }
    // A field's text: any one line, quotes, blanks and words of the format among it.
    std::string Text() {
        static const char* const kPieces[] = {"a", "Z", " ", "\"", ";", ":", "\t", "INDEX 01 ", "FILE", "REM ",
                                              "TITLE ", "\xCE\xA9", "UNCHECKED", "7"};
        std::string text;
        for (uint8_t n = Byte() % 10; n > 0; --n) text += kPieces[Byte() % std::size(kPieces)];
        return text;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

struct TFormatChoice {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};
constexpr std::array<TFormatChoice, 4> kFormats{{{2, 44100, 16}, {1, 44100, 16}, {2, 22050, 8}, {1, 11025, 8}}};
const std::array<uint32_t, 8> kColors{1, 2, 3, 4, 5, 6, 7, 8};

sw::WAVEFORMATEX FormatOf(const TFormatChoice& c) {
    sw::WAVEFORMATEX f = sw::DefaultWaveFormat();
    f.nChannels = c.channels;
    f.nSamplesPerSec = c.rate;
    f.wBitsPerSample = c.bits;
    f.nBlockAlign = uint16_t(c.channels * c.bits / 8);
    f.nAvgBytesPerSec = c.rate * f.nBlockAlign;
    return f;
}

// The document the sheet is read back into: the splits go into a list of its own.
class THost : public sw::TCueLoadHost {
public:
    // name: the file name as written; path: where the sheet's folder makes it point.
    THost(std::string name, std::string path, const sw::WAVEFORMATEX& format, uint32_t dataSize)
        : fName(std::move(name)), fPath(std::move(path)), fFormat(format), fDataSize(dataSize) {
        fList.SetFormat(format);
    }
    bool DocumentOpen() const override { return true; }
    std::string DocumentFileName() const override { return fPath; }
    sw::WAVEFORMATEX DocumentFormat() const override { return fFormat; }
    uint32_t DocumentSectorBytes() const override { return fFormat.nAvgBytesPerSec / 75; }
    uint64_t DocumentDataSize() const override { return fDataSize; }
    sw::TCueAnswer AskOpenAssociated(const std::string&) override { std::abort(); }
    void OpenAssociated(const std::string&) override { std::abort(); }
    void ResetTracks() override {
        std::string base = fName;
        fList.Reset(base, fDataSize, kColors[0]);
        fBase = base;
    }
    void SplitAt(uint64_t pos) override {
        fList.Split(pos, DocumentSectorBytes(), fDataSize, fBase, kColors);
    }
    void NameTrackAt(uint64_t pos, const std::string& name) override {
        fList.SetName(size_t(fList.TrackIndexAt(pos)), name);
    }
    void UncheckTrackAt(uint64_t pos) override { fList.SetChecked(size_t(fList.TrackIndexAt(pos)), false); }
    void TagTrackAt(uint64_t pos, const sw::TTrackTags& tags) override {
        fList.SetTags(size_t(fList.TrackIndexAt(pos)), tags);
    }
    void TakeAlbum(const sw::TAlbum& album) override { fAlbum = album; }
    const sw::TAlbum& Album() const { return fAlbum; }
    bool TracksEmpty() const override { return fList.Empty(); }
    // Only an empty document has a start (its first track's) at its end.
    void Warn(const std::string&) override {
        if (fDataSize != 0) std::abort();
    }
    const sw::TTrackList& List() const { return fList; }

private:
    std::string fName;
    std::string fPath;
    std::string fBase;
    sw::WAVEFORMATEX fFormat;
    uint32_t fDataSize;
    sw::TTrackList fList;
    sw::TAlbum fAlbum;
};

std::string CuePath() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_cuewriter-" + std::to_string(::getpid()) + ".cue";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput in(data, size);
    const sw::WAVEFORMATEX format = FormatOf(kFormats[in.Byte() % kFormats.size()]);
    const uint32_t sectorBytes = format.nAvgBytesPerSec / 75;
    // Up to about 400 minutes of 44100 Hz stereo, so times reach three-digit minutes.
    const uint32_t dataSize = in.Word() % 0xFFFFFFF0u;
    std::string fileName = "rec " + in.Name() + ".wav";

    sw::TTrackList tracks;
    tracks.SetFormat(format);
    std::string base = fileName;
    tracks.Reset(base, dataSize, kColors[0]);
    sw::TAlbum album;
    for (int step = 0; step < 2000 && !in.AtEnd(); ++step) {
        const uint8_t op = in.Byte();
        if (op < 185) {
            tracks.Split(in.Word() % (dataSize + 1), sectorBytes, dataSize, base, kColors);
        } else if (op < 190) {
            album.Title = in.Text();
            album.Artist = in.Text();
            album.Comment = in.Text();
            album.DiscNumber = in.Byte() % 4;
            album.FirstTrack = 1 + in.Byte() % 20;
        } else if (op < 200 && !tracks.Empty()) {
            sw::TTrackTags tags;
            tags.Artist = in.Text();
            tags.Isrc = in.Text();
            tracks.SetTags(in.Word() % tracks.Count(), tags);
        } else if (op < 200) {
            tracks.Split(in.Word() % (dataSize + 1), sectorBytes, dataSize, base, kColors);
        } else if (op < 220 && !tracks.Empty()) {
            tracks.DeleteSplit(in.Word() % tracks.Count());
        } else if (op < 240 && !tracks.Empty()) {
            tracks.SetName(in.Word() % tracks.Count(), in.Name());
        } else if (!tracks.Empty()) {
            tracks.SetChecked(in.Word() % tracks.Count(), false);
        }
    }

    const std::string path = CuePath();
    // The relative name is taken from the sheet's folder.
    THost host(fileName, sw::ResolveAgainst(sw::FolderOf(path), fileName), format, dataSize);
    try {
        sw::WriteCueSheetFile(path, sw::CueSheetText(fileName, tracks, album));
        sw::TFileSource source(path);
        sw::LoadCueSheet(source, host, path);
    } catch (const sw::EUserError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
    const sw::TTrackList& back = host.List();
    if (back.Count() != tracks.Count()) std::abort();
    if (host.Album() != album) std::abort();
    for (size_t i = 0; i < tracks.Count(); ++i) {
        if (back.Row(i).Data.Start != tracks.Row(i).Data.Start ||
            back.Row(i).Data.Length != tracks.Row(i).Data.Length ||
            back.Row(i).StartText != tracks.Row(i).StartText)
            std::abort();
        // An empty document has no start inside it to uncheck either.
        if (dataSize != 0 && back.Row(i).Checked != tracks.Row(i).Checked) std::abort();
        // An emptied name is written empty, and the reader gives such a track its own name; an
        // empty document has no start inside it to name.
        if (dataSize != 0 && !tracks.Row(i).Name.empty() && back.Row(i).Name != tracks.Row(i).Name) std::abort();
        if (dataSize != 0 && back.Row(i).Tags() != tracks.Row(i).Tags()) std::abort();
    }
    return 0;
}
