#include "output/TrackWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "audio/WavWriter.h"
#include "platform/Errors.h"
#include "platform/JoinedThreads.h"

namespace sw {

namespace {


class TUndescribedProgress : public TExportProgress {
public:
    explicit TUndescribedProgress(TProgress& inner) : fInner(inner) {}
    void Begin(const std::string& description, uint32_t maximum) override {
        fInner.Begin(description, maximum);
    }
    void Step(uint32_t position) override { fInner.Step(position); }
    bool Aborted() const override { return fInner.Aborted(); }
    void End() override { fInner.End(); }
    void Describe(const std::string&) override {}

private:
    TProgress& fInner;
};

}  // namespace

std::vector<TTrackToWrite> TracksToWrite(const TTrackList& tracks) {
    std::vector<TTrackToWrite> items;
    items.reserve(tracks.Count());
    for (size_t i = 0; i < tracks.Count(); ++i) {
        const TTrackRow& row = tracks.Row(i);
        items.push_back({row.Checked, row.Name, row.Data.Start, row.Data.Length});
    }
    return items;
}

uint64_t RequiredExportBytes(const std::vector<TTrackToWrite>& items) {
    uint64_t required = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) required += uint64_t(item.Length) + 54u;
    return required;
}

std::string TrackFileName(const std::string& folder, const std::string& name) {
    return folder + name + ".wav";
}

std::string OutputFolderOf(const std::string& dir) {
    if (dir.empty()) return "./";
    return dir.back() == '/' ? dir : dir + '/';
}

std::string PartialFileName(const std::string& folder, const std::string& name) {
    return folder + name + ".partial.wav";
}

namespace {

std::string Reason(int error) { return error ? std::string(": ") + std::strerror(error) : ""; }

// A track's file while it is written: a hidden name beside the final one, so the final name
// only ever holds a whole track. Removed unless it was moved into place.
class TTrackInProgress {
public:
    TTrackInProgress(const std::string& finalName, const WAVEFORMATEX& format) {
        // The sizes ahead claim no data, so a file left by a killed program claims nothing.
        const uint32_t emptyRiff = 4 + 8 + FmtChunkBytes(format) + 8;
        for (int attempt = 0;; ++attempt) {
            const std::string path = mmioTempPathBeside(finalName, attempt);
            try {
                fWriter.Create(path, format, emptyRiff, 0, MMIO_EXCLUSIVE);
                fPath = path;
                return;
            } catch (const EUserError&) {
                const int error = fWriter.LastError();
                if (error == EEXIST && attempt < 100) continue;
                // Only new files are made: one there now is ours, cut short in its header.
                struct stat st {};
                if (error == EEXIST || ::lstat(path.c_str(), &st) != 0) throw;
                ::unlink(path.c_str());
                throw EUserError("Unable to write file \"" + finalName + "\"" + Reason(error));
            }
        }
    }
    ~TTrackInProgress() {
        fWriter.Finish();
        if (!fPath.empty()) ::unlink(fPath.c_str());
    }
    TTrackInProgress(const TTrackInProgress&) = delete;
    TTrackInProgress& operator=(const TTrackInProgress&) = delete;

    TWavWriter& Writer() { return fWriter; }

    // Closes the file with its sizes made to match and gives it name: 0, or the errno.
    int FinishAs(const std::string& name) {
        if (!fWriter.Finish()) return fWriter.LastError() ? fWriter.LastError() : EIO;
        const int error = mmioReplaceFile(fPath, name);
        if (error == 0) fPath.clear();
        return error;
    }

private:
    TWavWriter fWriter;
    std::string fPath;
};

}  // namespace

namespace {

// A thread of its own pays off only for an export this long (about 15 MB of CD audio).
constexpr uint64_t kLeastBytesForWorkers = 16 * uint64_t(kTrackCopyBlockBytes);
constexpr unsigned kMostExportWorkers = 4;  // more only wait on the disk and the memory bus

using TCopyBuffer = std::unique_ptr<uint8_t[], decltype(&std::free)>;

// Page-aligned, so the kernel copies whole pages in and out of it.
TCopyBuffer AllocCopyBuffer() {
    constexpr size_t kPage = 4096;
    const size_t rounded = (size_t(kTrackCopyBlockBytes) + kPage - 1) / kPage * kPage;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded));
    if (!block) throw EUserError("Not enough memory for the copy buffer");
    return TCopyBuffer(block, &std::free);
}

// One checked track as the workers share it.
struct TTrackJob {
    const TTrackToWrite* Item = nullptr;
    std::string FileName;
    // Set by the job's worker, read by the caller once every worker has ended.
    std::string Failure;                        // empty: written whole, or never failed
    std::unique_ptr<TTrackInProgress> CutShort;  // the failing track's file, kept unnamed
    int64_t ReadEnd = -1;                        // source offset past the last byte read
};

// What the workers of one export share. Jobs start in list order; a job stops at its next
// block when the user aborts or a job before it in the list fails, so the failure reported
// is the first in list order, as a single worker would meet it.
struct TExport {
    TExport(std::vector<TTrackJob>& j, const TMmioFile& s, uint32_t offset, const WAVEFORMATEX& f,
            TSourceReadErrors errors)
        : jobs(j), source(s), dataOffset(offset), format(f), readErrors(errors) {}

    std::vector<TTrackJob>& jobs;
    const TMmioFile& source;
    uint32_t dataOffset;
    const WAVEFORMATEX& format;
    TSourceReadErrors readErrors;

    std::atomic<size_t> next{0};  // the next job to start
    std::atomic<bool> aborted{false};
    std::atomic<size_t> firstFailed{SIZE_MAX};

    std::mutex mutex;
    std::condition_variable changed;
    uint32_t copied = 0;   // the shared progress count, under mutex with the two below
    size_t started = 0;    // jobs begun
    unsigned running = 0;  // workers not yet ended

    bool Stops(size_t job) const {
        return aborted.load(std::memory_order_relaxed) ||
               firstFailed.load(std::memory_order_relaxed) < job;
    }
    void Failed(size_t job, std::string message) {
        jobs[job].Failure = std::move(message);
        size_t seen = firstFailed.load();
        while (job < seen && !firstFailed.compare_exchange_weak(seen, job)) {
        }
    }
};

// Writes job `index`: its file under a temporary name, renamed when whole. started() is called
// before anything is written, copied(bytes) after every block; either returns false to stop.
template <typename Started, typename Copied>
void WriteJob(TExport& e, size_t index, uint8_t* buffer, Started started, Copied copied) {
    TTrackJob& job = e.jobs[index];
    const TTrackToWrite& item = *job.Item;
    started();
    // The open document is refused before anything is written.
    if (mmioCheckReplaceable(job.FileName) != 0) return e.Failed(index, "Cannot open file");
    std::unique_ptr<TTrackInProgress> track;
    try {
        track = std::make_unique<TTrackInProgress>(job.FileName, e.format);
    } catch (const EUserError& error) {
        return e.Failed(index, error.what());
    } catch (const std::bad_alloc&) {
        return e.Failed(index, "Not enough memory for the copy buffer");
    }
    // Ext4 would otherwise allocate as the file grows, block by block.
    track->Writer().Reserve(item.Length);
    std::string failure;
    int64_t at = int64_t(e.dataOffset) + int64_t(item.Start);
    e.source.AdviseSequential(at, item.Length);
    uint32_t remaining = item.Length;
    do {
        const int32_t n = int32_t(std::min(remaining, kTrackCopyBlockBytes));
        int error = 0;
        const int64_t got = e.source.ReadAt(buffer, size_t(n), at, &error);
        if (got != n) {
            if (got > 0) job.ReadEnd = at + got;
            failure = got < 0 && e.readErrors == TSourceReadErrors::AsOpening
                          ? ReadErrorMessage(error)
                          : "Unable to read source file" + Reason(got < 0 ? error : 0);
            break;
        }
        at += n;
        job.ReadEnd = at;
        if (track->Writer().Write(buffer, n) != n) {
            failure = "Unable to write file \"" + job.FileName + "\"" + Reason(track->Writer().LastError());
            break;
        }
        const bool goOn = copied(uint32_t(n));
        if (e.aborted.load()) {
            failure = "Canceled by user";
            break;
        }
        // Cut short for a failure before it in the list: its file goes, unnamed.
        if (!goOn || e.Stops(index)) return;
        remaining -= uint32_t(n);
    } while (remaining != 0);

    if (failure.empty()) {
        const int error = track->FinishAs(job.FileName);
        if (error == EACCES) return e.Failed(index, "Cannot open file");
        if (error != 0)
            return e.Failed(index, "Unable to write file \"" + job.FileName + "\"" + Reason(error));
        return;
    }
    job.CutShort = std::move(track);
    e.Failed(index, std::move(failure));
}

// A worker: takes the next job until none is left or the export stops.
void RunWorker(TExport& e, uint8_t* buffer) {
    for (;;) {
        if (e.aborted.load() || e.firstFailed.load() != SIZE_MAX) break;
        const size_t index = e.next.fetch_add(1);
        if (index >= e.jobs.size()) break;
        WriteJob(
            e, index, buffer,
            [&] {
                {
                    std::lock_guard lock(e.mutex);
                    e.started = std::max(e.started, index + 1);
                }
                e.changed.notify_one();
            },
            [&](uint32_t bytes) {
                {
                    std::lock_guard lock(e.mutex);
                    e.copied += bytes;
                }
                e.changed.notify_one();
                return true;
            });
    }
    {
        std::lock_guard lock(e.mutex);
        --e.running;
    }
    e.changed.notify_one();
}

}  // namespace

unsigned ExportWorkers(const std::vector<TTrackToWrite>& items) {
    uint64_t bytes = 0;
    unsigned checked = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) {
            bytes += item.Length;
            ++checked;
        }
    if (bytes < kLeastBytesForWorkers) return 1;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostExportWorkers);
    return std::clamp(checked, 1u, cores);
}

void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors) {
    WriteTracks(items, source, dataOffset, format, outputFolder, progress, readErrors,
                ExportWorkers(items));
}

void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors, unsigned workers) {
    uint32_t total = 0;
    std::vector<TTrackJob> jobs;
    for (const TTrackToWrite& item : items)
        if (item.Checked) {
            total += item.Length;
            jobs.push_back({&item, TrackFileName(outputFolder, item.Name), {}, {}, -1});
        }
    workers = unsigned(std::clamp<size_t>(workers, 1, std::max<size_t>(jobs.size(), 1)));

    std::vector<TCopyBuffer> buffers;
    for (unsigned i = 0; i < workers; ++i) buffers.push_back(AllocCopyBuffer());
    TProgressJob progressJob(progress, "Writing tracks", total);
    uint32_t shown = 0;
    progress.Step(shown);  // lets the dialog paint before the first track
    if (jobs.empty()) return;
    if (source.Seek(int64_t(dataOffset) + int64_t(jobs.front().Item->Start)) == -1)
        throw EUserError("Seek failed on input file");

    TExport e(jobs, source, dataOffset, format, readErrors);
    if (workers == 1) {
        // On this thread: the progress sees every block as it ends.
        for (size_t index = 0; index < jobs.size() && e.firstFailed.load() == SIZE_MAX; ++index)
            WriteJob(
                e, index, buffers[0].get(),
                [&] { progress.Describe("Writing: " + jobs[index].Item->Name); },
                [&](uint32_t bytes) {
                    shown += bytes;
                    progress.Step(shown);
                    if (progress.Aborted()) e.aborted = true;
                    return true;
                });
    } else {
        TJoinedThreads threads(e.aborted);
        e.running = workers;
        unsigned begun = 0;
        try {
            for (; begun < workers; ++begun) {
                uint8_t* buffer = buffers[begun].get();
                threads.Start([&e, buffer] { RunWorker(e, buffer); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked: the ones there share the work.
            std::lock_guard lock(e.mutex);
            e.running -= workers - begun;
        }
        // The progress is shown here, on the caller's thread: each track's name in list
        // order as it begins, the common count once per block any worker ends.
        std::unique_lock lock(e.mutex);
        size_t described = 0;
        for (;;) {
            e.changed.wait(lock, [&] {
                return e.copied != shown || e.started != described || e.running == 0;
            });
            const bool finished = e.running == 0;
            const size_t started = e.started;
            const uint32_t copied = e.copied;
            lock.unlock();
            for (; described < started; ++described)
                progress.Describe("Writing: " + jobs[described].Item->Name);
            if (copied != shown) {
                shown = copied;
                if (!e.aborted.load()) {
                    progress.Step(shown);
                    if (progress.Aborted()) e.aborted = true;
                }
            }
            lock.lock();
            if (finished) break;
        }
    }

    int64_t readEnd = -1;
    for (const TTrackJob& job : jobs) readEnd = job.ReadEnd >= 0 ? job.ReadEnd : readEnd;
    if (readEnd >= 0) source.Seek(readEnd);
    const size_t failed = e.firstFailed.load();
    if (failed == SIZE_MAX) return;
    TTrackJob& job = jobs[failed];
    std::string failure = job.Failure;
    if (job.CutShort) {
        // What was copied stays under a name that says it is not the whole track.
        const std::string partial = PartialFileName(outputFolder, job.Item->Name);
        if (job.CutShort->FinishAs(partial) == 0)
            failure += ". The part written is kept as \"" + partial + "\".";
    }
    // Tracks cut short for this failure lose their temporary files here.
    for (TTrackJob& other : jobs) other.CutShort.reset();
    throw EUserError(failure);
}

void ExportCheckedTracks(const TTrackList& tracks, TWaveDocument& doc, const std::string& dir,
                         TProgress& progress) {
    TUndescribedProgress adapter(progress);
    WriteTracks(TracksToWrite(tracks), doc.FWaveFile, doc.FDataOffset, doc.FFormat,
                OutputFolderOf(dir), adapter);
}

}  // namespace sw
