#include "output/RepairPreview.h"

#include <algorithm>
#include <cstring>

namespace sw {

namespace {

// Bytes read at a time: about a tenth of a second of CD audio, so a cancelled search stops soon.
constexpr size_t kChunkBytes = 16384;

}  // namespace

TRepairPreview::TRepairPreview(const TSampleLayout& layout, TClickStrength strength, uint64_t dataSize,
                               TDataReader read)
    : fLayout(layout), fFrameBytes(layout.FrameBytes()), fStrength(strength), fDataSize(dataSize),
      fRead(std::move(read)), fChunk(kChunkBytes) {
    // The sizes only: the streams make their own repairers.
    const TClickRepairer sizes(layout.Channels, layout.Rate, strength, 0.0f);
    fBlockBytes = uint64_t(sizes.BlockFrames()) * fFrameBytes;
    fWarmUp = 6 * uint64_t(sizes.HistoryFrames()) * fFrameBytes;  // see the header
}

TRepairPreview::~TRepairPreview() = default;

void TRepairPreview::Seek(uint64_t position) {
    fReadFailed = false;
    if (position == fNext) return;
    fStream.reset();
    fNext = position;
}

// The repair of the track that holds fNext, from a block of its own far enough before fNext.
bool TRepairPreview::Begin() {
    if (fNext >= fDataSize) return false;
    uint64_t trackStart = 0;
    fTrackEnd = fDataSize;
    for (const uint64_t s : fStarts) {
        if (s <= fNext) {
            trackStart = std::max(trackStart, s);
        } else {
            fTrackEnd = std::min(fTrackEnd, s);
        }
    }
    fOrigin = trackStart;
    if (fNext - trackStart > fWarmUp) fOrigin += (fNext - trackStart - fWarmUp) / fBlockBytes * fBlockBytes;
    TRepairSettings settings;
    settings.Declick = true;
    settings.Strength = fStrength;
    fStream = std::make_unique<TRepairStream>(fLayout, settings);
    fStream->OnRepair([this](uint64_t start, uint32_t frames) {
        if (fObserver) fObserver({fOrigin + start * fFrameBytes, uint64_t(frames) * fFrameBytes});
    });
    fFed = fOrigin;
    fFinished = false;
    fOut.clear();
    fOutHead = 0;
    fOutAt = fOrigin;
    return true;
}

void TRepairPreview::Take(std::span<const uint8_t> bytes) {
    // What was taken already goes before the new bytes come.
    if (fOutHead > 0 && fOutHead == fOut.size()) {
        fOut.clear();
        fOutHead = 0;
    } else if (fOutHead > kChunkBytes * 4) {
        fOut.erase(fOut.begin(), fOut.begin() + long(fOutHead));
        fOutHead = 0;
    }
    fOut.insert(fOut.end(), bytes.begin(), bytes.end());
}

// More of the track through the repair; false once its stream has given everything.
bool TRepairPreview::Feed() {
    if (fFinished) return false;
    if (fFed < fTrackEnd) {
        const size_t want = size_t(std::min<uint64_t>(kChunkBytes, fTrackEnd - fFed));
        const int64_t got = fRead(fChunk.data(), want, fFed);
        if (got > 0) {
            Take(fStream->Put(fChunk.data(), size_t(got)));
            fFed += uint64_t(got);
        }
        if (got == int64_t(want)) return true;
        fReadFailed = true;  // what was read is given; the rest waits for the next seek
    }
    Take(fStream->Finish());
    fFinished = true;
    return true;
}

size_t TRepairPreview::Read(uint8_t* dest, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (!fStream && (fReadFailed || !Begin())) break;
        // The bytes before the position were read only as the repair's history.
        const size_t held = fOut.size() - fOutHead;
        if (fOutAt < fNext) {
            const size_t skip = size_t(std::min<uint64_t>(fNext - fOutAt, held));
            fOutHead += skip;
            fOutAt += skip;
        }
        if (fOutAt == fNext && fOut.size() > fOutHead) {
            const size_t n = std::min(count - done, fOut.size() - fOutHead);
            std::memcpy(dest + done, fOut.data() + fOutHead, n);
            fOutHead += n;
            fOutAt += n;
            fNext += n;
            done += n;
            continue;
        }
        if (Feed()) continue;
        // The track is over: the next one is repaired from its own start, as its file is.
        fStream.reset();
        if (fReadFailed || fTrackEnd >= fDataSize) break;
    }
    return done;
}

void FindRepairMarks(TRepairPreview& preview, uint64_t from, uint64_t to,
                     const std::function<void(const TRepairMark&)>& found, const std::function<bool()>& cancelled) {
    preview.OnRepair([&](const TRepairMark& m) {
        if (m.Start < to && m.Start + m.Bytes > from) found(m);
    });
    preview.Seek(from);
    std::vector<uint8_t> sink(kChunkBytes);
    // The repair of the music up to `to` also looks a little past it: the marks there are
    // known once the bytes before `to` have come out.
    while (preview.Position() < to) {
        if (cancelled && cancelled()) break;
        const size_t want = size_t(std::min<uint64_t>(sink.size(), to - preview.Position()));
        if (preview.Read(sink.data(), want) < want) break;
    }
    preview.OnRepair({});
}

}  // namespace sw
