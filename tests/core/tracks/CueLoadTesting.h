#pragma once
// A cue sheet host over a real track list, as the editor and the command line load: the
// splits and names land in List; questions are recorded and answered No.
#include <optional>
#include <string>
#include <vector>

#include "tracks/CueSheet.h"
#include "tracks/TrackList.h"

namespace swtest {

class TListHost : public sw::TCueLoadHost {
public:
    TListHost(std::string fileName, uint32_t sectors) : FileName(std::move(fileName)), DataSize(sectors * 2352) {}

    sw::TTrackList List;
    std::string FileName;
    uint32_t DataSize;
    std::string Base = "doc";
    std::optional<std::string> Asked;
    std::vector<std::string> Warnings;
    sw::TAlbum Album;  // as the last sheet gave it

    bool DocumentOpen() const override { return true; }
    std::string DocumentFileName() const override { return FileName; }
    sw::WAVEFORMATEX DocumentFormat() const override { return sw::DefaultWaveFormat(); }
    uint32_t DocumentSectorBytes() const override { return 2352; }
    uint64_t DocumentDataSize() const override { return DataSize; }
    sw::TCueAnswer AskOpenAssociated(const std::string& name) override {
        Asked = name;
        return sw::TCueAnswer::No;
    }
    void OpenAssociated(const std::string&) override {}
    void ResetTracks() override { List.Reset(Base, DataSize, kColors[0]); }
    void SplitAt(uint64_t pos) override { List.Split(pos, 2352, DataSize, Base, kColors); }
    void NameTrackAt(uint64_t pos, const std::string& name) override {
        List.SetName(size_t(List.TrackIndexAt(pos)), name);
    }
    void UncheckTrackAt(uint64_t pos) override { List.SetChecked(size_t(List.TrackIndexAt(pos)), false); }
    bool TracksEmpty() const override { return List.Empty(); }
    void TagTrackAt(uint64_t pos, const sw::TTrackTags& tags) override {
        List.SetTags(size_t(List.TrackIndexAt(pos)), tags);
    }
    void TakeAlbum(const sw::TAlbum& album) override { Album = album; }
    void Warn(const std::string& message) override { Warnings.push_back(message); }

    static constexpr std::array<uint32_t, 8> kColors{1, 2, 3, 4, 5, 6, 7, 8};
};

}  // namespace swtest
