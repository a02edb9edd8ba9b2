// Track export's copy loop: which files it writes and what they hold, its blocks and progress,
// every failure and what it leaves behind, and the open document kept safe.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "core/audio/DocumentTesting.h"
#include "core/output/ExportTesting.h"
#include "output/TrackWriter.h"
#include "platform/Errors.h"
#include "platform/FileWritesTesting.h"
#include "platform/MmioTesting.h"
#include "platform/TempFiles.h"
#include "support/CopyThroughMemory.h"
#include "support/ReadFailures.h"

using namespace sw;
using namespace swtest;

namespace {

// Exports run over documents of patterned bytes, and the files, messages and progress events they
// leave are compared with WAV images built from those same bytes. A test first calls OpenDocument,
// then Export or ExportOn, which turn a thrown EUserError into a string, and takes its expected
// files from TrackFile. The progress recorder and the output folder last for the whole test, so
// tests that loop empty them before each run. With one worker the exact sequence of steps is
// checked; with several, only what holds whatever the threads' timing.
constexpr uint32_t kBlock = kTrackCopyBlockBytes;

// Keeps one merged sequence of events, so that a test can check the order of steps and track names
// against each other. The wrapped recorder keeps its own lists and decides when to abort; clearing
// events does not clear those, and a test that looks at inner.steps in a loop has to clear both.
class TRecordingExportProgress : public TExportProgress {
public:
    void Begin(const std::string& description, uint32_t maximum) override {
        inner.Begin(description, maximum);
        events.push_back("begin");
    }
    void Step(uint32_t position) override {
        inner.Step(position);
        events.push_back("step " + std::to_string(position));
        // Runs inside the export, after the step is recorded, so a test can look at the output
        // folder while a track is still being written.
        if (onStep) onStep();
    }
    bool Aborted() const override { return inner.Aborted(); }
    void End() override {
        inner.End();
        events.push_back("end");
    }
    // Not passed on to inner, whose descriptions therefore hold only the text given to Begin.
    void Describe(const std::string& text) override { events.push_back(text); }

    TRecordingProgress inner;
    std::vector<std::string> events;
    std::function<void()> onStep;
};

// A document of `dataBytes` bytes of pattern, opened as the editor opens it (deny-write).
class ExportTest : public ::testing::Test {
protected:
    void OpenDocument(uint32_t dataBytes, uint16_t channels = 2, uint32_t rate = 44100,
                      uint16_t bits = 16) {
        // The bare samples are kept for cutting out expected tracks, and the whole file image for
        // showing that an export left the document alone.
        data = Pattern(dataBytes, 17);
        fileBytes = Wav(channels, rate, bits, data);
        file = std::make_unique<TempFile>(fileBytes);
        TRecordingObserver observer;
        OpenWaveDocument(doc, file->path(), observer);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(doc.FDataSize, dataBytes);
    }

    // Runs the export and gives its message ("" when it went through).
    std::string Export(const std::vector<TTrackToWrite>& items) {
        try {
            WriteTracks(items, doc.FWaveFile, doc.FDataOffset, doc.FFormat, out.path() + "/",
                        progress);
        } catch (const EUserError& e) {
            // Only EUserError is turned into a message. An exception of another type escapes, and
            // gtest reports it as a failure.
            return e.what();
        }
        return "";
    }

    // The same on `workers` threads.
    std::string ExportOn(unsigned workers, const std::vector<TTrackToWrite>& items,
                         TSourceReadErrors readErrors = TSourceReadErrors::Export) {
        try {
            WriteTracks(items, doc.FWaveFile, doc.FDataOffset, doc.FFormat, out.path() + "/",
                        progress, readErrors, TExportOptions{}, workers);
        } catch (const EUserError& e) {
            return e.what();
        }
        return "";
    }

    // What a failed export may leave: each final name the whole track, only `partial` (if
    // given) cut short and holding the track's first `partialBytes`, no temporary file.
    void ExpectOnlyWholeTracksAnd(const std::vector<TTrackToWrite>& items, const std::string& partial,
                                  uint32_t partialBytes) const {
        // Walks the files that are there, so a whole track that is missing goes unnoticed here;
        // tests that know which tracks must exist check that themselves.
        for (const std::string& name : WrittenFiles()) {
            SCOPED_TRACE(name);
            EXPECT_NE(name[0], '.') << "a temporary file is left";
            const bool isPartial = name.ends_with(".partial.wav");
            EXPECT_TRUE(!isPartial || name == partial);
            for (const TTrackToWrite& item : items)
                if (item.Name + (isPartial ? ".partial.wav" : ".wav") == name) {
                    // The expected image is built with the shortened length, so a partial file
                    // whose header still claims the full track fails the comparison.
                    EXPECT_EQ(ReadAll(out / name),
                              TrackFile(item.Start, isPartial ? partialBytes : item.Length));
                }
        }
        // The loop above cannot notice a partial file that is absent, so its presence is checked
        // separately.
        if (!partial.empty()) {
            EXPECT_TRUE(Exists(out / partial));
        }
    }

    // The file a track of [start, start + length) should be, under the document's format.
    Bytes TrackFile(uint32_t start, uint32_t length, const WAVEFORMATEX* format = nullptr) const {
        // The pointer lets a test ask for a header that differs from the document's format over
        // the same bytes.
        const WAVEFORMATEX& f = format ? *format : doc.FFormat;
        return Wav(f.nChannels, f.nSamplesPerSec, f.wBitsPerSample,
                   Bytes(data.begin() + start, data.begin() + start + length));
    }

    std::vector<std::string> WrittenFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order; sorting makes the names comparable with a
        // literal list. Hidden files are listed too, which is how leftover temporary files are
        // noticed.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A test may already have closed the document, as the command-line one does, so this can be
    // the second Close.
    void TearDown() override { doc.FWaveFile.Close(); }

    // Named after the running test, so that different tests use different folders.
    ScratchDir out{"export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    Bytes data;
    Bytes fileBytes;
    std::unique_ptr<TempFile> file;
    TWaveDocument doc;
    TRecordingExportProgress progress;
};

}  // namespace

TEST_F(ExportTest, CheckedTracksBecomeFilesOfTheirBytesNamedAfterThem) {
    OpenDocument(10 * 2352);
    const std::vector<TTrackToWrite> items = {
        {true, "concert01", 0, 3 * 2352},
        {false, "concert02", 3 * 2352, 2 * 2352},
        {true, "concert03", 5 * 2352, 4 * 2352},
        {true, "last one", 9 * 2352, 2352},
    };
    EXPECT_EQ(Export(items), "");
    EXPECT_EQ(WrittenFiles(), (std::vector<std::string>{"concert01.wav", "concert03.wav", "last one.wav"}));
    EXPECT_EQ(ReadAll(out / "concert01.wav"), TrackFile(0, 3 * 2352));
    EXPECT_EQ(ReadAll(out / "concert03.wav"), TrackFile(5 * 2352, 4 * 2352));
    EXPECT_EQ(ReadAll(out / "last one.wav"), TrackFile(9 * 2352, 2352));
    // Positions count the bytes of checked tracks only, not places in the document: 3 * 2352 =
    // 7056, four sectors more give 16464, and the last sector 18816, which is the maximum passed
    // to Begin.
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"begin", "step 0", "Writing: concert01", "step 7056",
                                        "Writing: concert03", "step 16464", "Writing: last one",
                                        "step 18816", "end"}));
    EXPECT_EQ(progress.inner.descriptions, std::vector<std::string>{"Writing tracks"});
    EXPECT_EQ(progress.inner.maximums, std::vector<uint32_t>{8 * 2352});
    // The document is only ever read.
    EXPECT_EQ(ReadAll(file->path()), fileBytes);
}

TEST_F(ExportTest, TracksAreCopiedInBlocksOfNineHundredFortyThousandEightHundredBytes) {
    OpenDocument(3 * kBlock + 20);
    struct Case {
        uint32_t length;
        std::vector<std::string> steps;  // after "begin" and the initial step
    };
    // A block is 400 * 2352 = 940800 bytes. An empty track still gets a file and one step, a track
    // of exactly one block gets no empty second step, and 3 * kBlock + 10 ends with a fourth step
    // for the last 10 bytes. The start at byte 5 keeps the copies off any sector boundary.
    const Case cases[] = {
        {0, {"step 0"}},
        {1, {"step 1"}},
        {kBlock, {"step 940800"}},
        {kBlock + 1, {"step 940800", "step 940801"}},
        {3 * kBlock + 10, {"step 940800", "step 1881600", "step 2822400", "step 2822410"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        progress.events.clear();
        EXPECT_EQ(Export({{true, "t", 5, c.length}}), "");
        EXPECT_EQ(ReadAll(out / "t.wav"), TrackFile(5, c.length));
        std::vector<std::string> expected = {"begin", "step 0", "Writing: t"};
        expected.insert(expected.end(), c.steps.begin(), c.steps.end());
        expected.push_back("end");
        EXPECT_EQ(progress.events, expected);
    }
}

// The kernel copies a track written as it stands (splice); where it cannot, the bytes go
// through the program's buffer. Both ways give the same files, progress, failures and partial
// files.
TEST_F(ExportTest, KernelAndBufferCopiesWriteTheSameFilesAndFailTheSameWay) {
    OpenDocument(4 * kBlock + 9);
    Bytes truncated = Wav(2, 44100, 16, Pattern(kBlock + 2352, 17));
    truncated.resize(44 + kBlock + 100);  // the data chunk claims more than the file holds
    const TempFile shortFile(truncated);
    TMmioFile shortSource;
    ASSERT_TRUE(shortSource.Open(shortFile.path(), MMIO_READ | MMIO_DENYWRITE));
    struct Case {
        const char* what;
        TMmioFile* source;
        std::vector<TTrackToWrite> items;
        int64_t badSpot;  // data offset of a failing read, or -1
    };
    // The good tracks start at odd places and have lengths just around a block. The bad spot lies
    // 7 bytes into the second block of the track that starts at 11, so one block is copied before
    // the read fails. In the last case the file holds only 100 bytes of the second block.
    const Case cases[] = {
        {"whole tracks",
         &doc.FWaveFile,
         {{true, "one", 3, 1}, {true, "two", 7, kBlock - 1}, {true, "three", kBlock + 5, kBlock + 1},
          {false, "skipped", 0, 10}, {true, "four", 2 * kBlock, 2 * kBlock + 9}},
         -1},
        {"failing read", &doc.FWaveFile, {{true, "ok", 0, 2352}, {true, "bad", 11, 3 * kBlock}}, 11 + kBlock + 7},
        {"source ends early", &shortSource, {{true, "ok", 0, 2352}, {true, "short", 0, kBlock + 2352}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct TRun {
            std::string message;
            std::vector<std::string> names;
            std::vector<Bytes> files;
            std::vector<std::string> events;
            long long spliced;
        };
        auto run = [&](bool throughBuffer) {
            const TCopyThroughMemory memory(throughBuffer);
            // The folder is emptied for each run, so that the names and files gathered below come
            // from this run alone.
            std::filesystem::remove_all(out.path());
            std::filesystem::create_directory(out.path());
            progress.events.clear();
            // The counter is a running total, so the run's own share is the difference.
            const long long splicedBefore = mmio_testing::BytesSpliced();
            TRun r;
            {
                // The failing spot is given as a place in the file, hence the added data offset.
                // The inner scope ends the failures before the written files are read back.
                const TReadFailures bad(c.badSpot < 0 ? std::initializer_list<std::pair<int64_t, int>>{}
                                                      : std::initializer_list<std::pair<int64_t, int>>{
                                                            {int64_t(doc.FDataOffset) + c.badSpot, EIO}});
                try {
                    WriteTracks(c.items, *c.source, 44, doc.FFormat, out.path() + "/", progress);
                } catch (const EUserError& e) {
                    r.message = e.what();
                }
            }
            r.names = WrittenFiles();
            for (const std::string& name : r.names) r.files.push_back(ReadAll(out / name));
            r.events = progress.events;
            r.spliced = mmio_testing::BytesSpliced() - splicedBefore;
            return r;
        };
        const TRun kernel = run(false);
        const TRun buffer = run(true);
        // Without this check, a kernel copy that quietly fell back to the buffer would compare the
        // buffer's way with itself and prove nothing.
        EXPECT_GT(kernel.spliced, 0) << "the kernel copied nothing";
        EXPECT_EQ(buffer.spliced, 0);
        EXPECT_EQ(kernel.message, buffer.message);
        EXPECT_EQ(kernel.names, buffer.names);
        EXPECT_TRUE(kernel.files == buffer.files);
        EXPECT_EQ(kernel.events, buffer.events);
        if (c.badSpot < 0 && c.source == &doc.FWaveFile) {
            EXPECT_EQ(kernel.message, "");
            for (const TTrackToWrite& item : c.items)
                if (item.Checked) {
                    EXPECT_EQ(ReadAll(out / (item.Name + ".wav")), TrackFile(item.Start, item.Length)) << item.Name;
                }
        } else {
            // Equal results alone would also pass if both runs wrongly succeeded, so the two
            // failing cases must name a partial file.
            EXPECT_NE(kernel.message.find("partial.wav"), std::string::npos) << kernel.message;
        }
    }
}

TEST_F(ExportTest, NoCheckedTrackWritesNothingAndStillOpensAndClosesTheProgress) {
    OpenDocument(2352);
    EXPECT_EQ(Export({{false, "a", 0, 2352}}), "");
    EXPECT_EQ(Export({}), "");
    EXPECT_TRUE(WrittenFiles().empty());
    // Two exports, two full sequences: the progress is opened and closed even for an empty list.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"begin", "step 0", "end", "begin", "step 0", "end"}));
}

TEST_F(ExportTest, FilesCarryTheGivenFormatOverUnchangedBytes) {
    OpenDocument(4 * 2352);
    // The fields have to agree with each other: 16-bit mono makes a block of 2 and 48000 * 2 =
    // 96000 bytes a second. The samples are not converted, so the same 4704 bytes that were 1176
    // stereo frames are now labelled as 2352 mono frames.
    WAVEFORMATEX relabelled = doc.FFormat;
    relabelled.nChannels = 1;
    relabelled.nSamplesPerSec = 48000;
    relabelled.nBlockAlign = 2;
    relabelled.nAvgBytesPerSec = 96000;
    doc.FFormat = relabelled;
    EXPECT_EQ(Export({{true, "mono", 2352, 2 * 2352}}), "");
    EXPECT_EQ(ReadAll(out / "mono.wav"), TrackFile(2352, 2 * 2352, &relabelled));
}

TEST_F(ExportTest, SameNameTwiceKeepsTheLaterTrackAndSlashesReachExistingSubfolders) {
    OpenDocument(6 * 2352);
    std::filesystem::create_directory(out / "side A");
    EXPECT_EQ(Export({{true, "twice", 0, 2352}, {true, "twice", 2352, 2 * 2352},
                      {true, "side A/first", 3 * 2352, 2352}}),
              "");
    EXPECT_EQ(ReadAll(out / "twice.wav"), TrackFile(2352, 2 * 2352));
    EXPECT_EQ(ReadAll(out / "side A/first.wav"), TrackFile(3 * 2352, 2352));

    EXPECT_EQ(Export({{true, "side B/first", 0, 2352}}),
              "Cannot open file \"" + (out / "side B/first.wav") + "\": No such file or directory");
    EXPECT_FALSE(Exists(out / "side B"));
}

TEST_F(ExportTest, AbortMidTrackKeepsAValidPartialFileAndWritesNoLaterTrack) {
    OpenDocument(3 * kBlock);
    progress.inner.abortAfterSteps = 3;  // the initial step, the first track, one block
    EXPECT_EQ(Export({{true, "done", 0, 1000}, {true, "cut", 1000, 2 * kBlock + 7},
                      {true, "never", 0, 2352}}),
              "Canceled by user. The part written is kept as \"" + out.path() + "/cut.partial.wav\".");
    EXPECT_EQ(WrittenFiles(), (std::vector<std::string>{"cut.partial.wav", "done.wav"}));
    EXPECT_EQ(ReadAll(out / "done.wav"), TrackFile(0, 1000));
    // The partial file holds the blocks copied before the abort, under a header that says so.
    EXPECT_EQ(ReadAll(out / "cut.partial.wav"), TrackFile(1000, kBlock));
    // End is called even when the export leaves by an exception, so a progress display is closed
    // on failure too.
    EXPECT_EQ(progress.events.back(), "end");

    // Placed after the other checks, so that these still run where sox is missing.
    if (!HasTool("sox")) GTEST_SKIP() << "sox not installed";
    const SoxRead sox = ReadWithSox(out / "cut.partial.wav", out / "cut.raw");
    EXPECT_TRUE(sox.ok) << sox.messages;
    EXPECT_EQ(sox.messages, "");
    EXPECT_EQ(sox.samples, Bytes(data.begin() + 1000, data.begin() + 1000 + kBlock));
}

TEST_F(ExportTest, AbortDuringTheLastBlockOfAnOddTrackKeepsAllItsDataAndThePadByte) {
    OpenDocument(3 * 147, 1, 11025, 8);
    // The initial step and the track's only block: the abort is seen when all the data is already
    // copied, and the file still gets the partial name, not the final one.
    progress.inner.abortAfterSteps = 2;
    EXPECT_EQ(Export({{true, "odd", 0, 147}, {true, "never", 147, 147}}),
              "Canceled by user. The part written is kept as \"" + out.path() + "/odd.partial.wav\".");
    const Bytes file = ReadAll(out / "odd.partial.wav");
    EXPECT_EQ(file, TrackFile(0, 147));
    // RIFF chunks are padded to an even length, so 147 data bytes are followed by one more byte
    // that the data size does not count.
    EXPECT_EQ(file.size(), 44 + 147 + 1u);
    EXPECT_FALSE(Exists(out / "never.wav"));
}

TEST_F(ExportTest, EachFailureStopsTheExportWithItsMessage) {
    OpenDocument(4 * 2352);
    // A source that ends early: its data chunk claims more than the file holds.
    Bytes truncated = Wav(2, 44100, 16, Pattern(kBlock + 2352, 17));
    truncated.resize(44 + kBlock + 100);
    const TempFile shortFile(truncated);
    TMmioFile closed;

    struct Case {
        const char* what;
        TMmioFile* source;
        std::vector<TTrackToWrite> items;
        std::string message;
        std::vector<std::string> files;
        uint32_t partialDataBytes;  // of the failing track's file, when it has one
    };
    TMmioFile shortSource;
    ASSERT_TRUE(shortSource.Open(shortFile.path(), MMIO_READ | MMIO_DENYWRITE));
    const Case cases[] = {
        {"seek", &closed, {{true, "a", 0, 2352}}, "Seek failed on input file", {}, 0},
        {"create", &doc.FWaveFile, {{true, "ok", 0, 2352}, {true, "gone/b", 0, 2352}, {true, "c", 0, 2352}},
         "Cannot open file \"" + out.path() + "/gone/b.wav\": No such file or directory", {"ok.wav"}, 0},
        {"read", &shortSource, {{true, "ok", 0, 2352}, {true, "short", 0, kBlock + 2352}, {true, "c", 0, 2352}},
         "Unable to read source file. The part written is kept as \"" + out.path() + "/short.partial.wav\".",
         {"ok.wav", "short.partial.wav"}, kBlock},
        // Nothing of the track could be read: no part of it to keep.
        {"read at once", &shortSource, {{true, "ok", 0, 2352}, {true, "late", kBlock + 200, 2352}},
         "Unable to read source file", {"ok.wav"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        progress.events.clear();
        try {
            WriteTracks(c.items, *c.source, 44, doc.FFormat, out.path() + "/", progress);
            ADD_FAILURE() << "no error";
        } catch (const EUserError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(WrittenFiles(), c.files);
        EXPECT_EQ(progress.events.back(), "end");
        if (c.partialDataBytes) {
            const Bytes partial = ReadAll(out / c.files.back());
            ASSERT_EQ(partial.size(), 44 + c.partialDataBytes);
            EXPECT_EQ(Le32At(partial, 40), c.partialDataBytes);
            EXPECT_EQ(Le32At(partial, 4), 36 + c.partialDataBytes);
        }
    }
}

TEST_F(ExportTest, FullDiskEndsWithTheReasonAndAValidPartialFile) {
    OpenDocument(3 * kBlock);
    // An earlier export of the failing track's name survives the failed one.
    EXPECT_EQ(Export({{true, "big", 0, 2352}}), "");
    std::string message;
    {
        // Room for the first track's file and for 1000 data bytes of the second.
        const FileSizeLimit limit(44 + kBlock + 1000);
        // The limit holds for each file, not for their sum: "fits" stays far below it, while "big"
        // gets its header, one block and 1000 bytes of the next. Unlike a failed read, a failed
        // write keeps that part of a block.
        message = Export({{true, "fits", 0, 2352}, {true, "big", 0, 2 * kBlock}, {true, "c", 0, 4}});
    }
    // The error names the final file although the data went elsewhere; big.wav itself still holds
    // the earlier export.
    EXPECT_EQ(message, "Unable to write file \"" + out.path() + "/big.wav\": File too large. " +
                           "The part written is kept as \"" + out.path() + "/big.partial.wav\".");
    EXPECT_EQ(WrittenFiles(), (std::vector<std::string>{"big.partial.wav", "big.wav", "fits.wav"}));
    EXPECT_EQ(ReadAll(out / "fits.wav"), TrackFile(0, 2352));
    EXPECT_EQ(ReadAll(out / "big.wav"), TrackFile(0, 2352));
    EXPECT_EQ(ReadAll(out / "big.partial.wav"), TrackFile(0, kBlock + 1000));
}

// Each track's file is given its whole space before its first block, so the file system
// allocates nothing while it grows; a track cut short keeps the space of what it holds only.
TEST_F(ExportTest, EachTrackGetsItsSpaceUpFrontAndOneCutShortKeepsOnlyItsOwn) {
    {
        const int probe = ::open((out / "probe").c_str(), O_CREAT | O_WRONLY, 0600);
        const bool supported = probe >= 0 && ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
        if (probe >= 0) ::close(probe);
        std::filesystem::remove(out / "probe");
        if (!supported) GTEST_SKIP() << "no preallocation on this file system";
    }
    OpenDocument(5 * kBlock);
    std::vector<uint64_t> allocated;  // of the file being written, after each step
    // The file being written is a hidden one in the folder, or one without a name yet, seen
    // through this process's descriptors ("FOLDER/#INODE (deleted)"; the writer's lock holds a
    // second one).
    progress.onStep = [&] {
        std::set<ino_t> seen;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
            const std::string name = target.filename().string();
            struct stat st {};
            if (!error && target.parent_path() == out.path() && (name[0] == '.' || name[0] == '#') &&
                ::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && seen.insert(st.st_ino).second)
                allocated.push_back(uint64_t(st.st_blocks) * 512);
        }
    };
    progress.inner.abortAfterSteps = 4;  // the initial step, two blocks of "whole", one of "cut"
    EXPECT_EQ(Export({{true, "whole", 0, 2 * kBlock}, {true, "cut", 0, 3 * kBlock + 1}}),
              "Canceled by user. The part written is kept as \"" + out.path() + "/cut.partial.wav\".");
    ASSERT_EQ(allocated.size(), 3u);
    EXPECT_GE(allocated[0], 44 + 2 * kBlock) << "after the first of two blocks";
    EXPECT_GE(allocated[2], 44 + 3 * kBlock + 2) << "after the first of four blocks";

    struct stat st {};
    ASSERT_EQ(::stat((out / "cut.partial.wav").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), 44 + kBlock);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 44 + kBlock + (64 << 10));
    EXPECT_EQ(ReadAll(out / "cut.partial.wav"), TrackFile(0, kBlock));
    EXPECT_EQ(ReadAll(out / "whole.wav"), TrackFile(0, 2 * kBlock));
}

namespace {

// Exports the track in a child process that SIGKILL ends after the first block; true when it
// died so.
bool ExportKilledAfterABlock(const TTrackToWrite& track, TWaveDocument& doc, const std::string& folder) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        struct TKilledAfterABlock : TExportProgress {
            void Begin(const std::string&, uint32_t) override {}
            void Step(uint32_t position) override {
                if (position > 0) raise(SIGKILL);
            }
            bool Aborted() const override { return false; }
            void End() override {}
            void Describe(const std::string&) override {}
        } killer;
        WriteTracks({track}, doc.FWaveFile, doc.FDataOffset, doc.FFormat, folder, killer);
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

}  // namespace

// A program killed mid-track leaves no file of the track's name, and nothing whose header
// claims more than it holds.
TEST_F(ExportTest, AKilledExportLeavesNoFileThatClaimsTheTrack) {
    OpenDocument(3 * kBlock);
    ASSERT_TRUE(ExportKilledAfterABlock({true, "killed", 0, 3 * kBlock}, doc, out.path() + "/"));
    EXPECT_FALSE(Exists(out / "killed.wav"));
    for (const std::string& name : WrittenFiles()) {
        SCOPED_TRACE(name);
        const Bytes left = ReadAll(out / name);
        ASSERT_GE(left.size(), 44u);
        EXPECT_LE(Le32At(left, 40), left.size() - 44);
        EXPECT_LE(Le32At(left, 4), left.size() - 8);
    }
}

namespace {

// The hidden temporaries in the output folder, by name.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        long pid = 0;
        if (IsTemporaryName(entry.path().filename().string(), &pid)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that ran and has ended.
pid_t DeadProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

// What a killed export leaves, and what the next export into the folder removes: the
// temporaries of processes that no longer run, holding their full reservation, and nothing a
// running process or another user may still need.
TEST_F(ExportTest, TheNextExportRemovesTheTemporariesOfKilledExports) {
    OpenDocument(3 * kBlock);
    const std::string folder = out.path() + "/";
    auto plant = [&](const std::string& name, bool link) {
        if (link) {
            ASSERT_EQ(symlink("/nonexistent", (folder + name).c_str()), 0);
        } else {
            std::ofstream(folder + name, std::ios::binary) << std::string(4096, 'x');
        }
    };
    auto killedExport = [&] { ASSERT_TRUE(ExportKilledAfterABlock({true, "killed", 0, 3 * kBlock}, doc, folder)); };
    // Where the file system has unnamed files, a killed export leaves nothing at all.
    const int probe = ::open(out.path().c_str(), O_TMPFILE | O_RDWR, 0600);
    const size_t killedLeaves = probe >= 0 ? 0 : 1;
    if (probe >= 0) ::close(probe);
    const std::string dead = std::to_string(DeadProcess());
    const std::string live = std::to_string(getppid());
    struct Row {
        const char* what;
        std::function<void()> make;
        size_t left;  // temporaries it leaves
        bool removed;  // by the next export
    };
    const Row rows[] = {
        {"an export killed with SIGKILL", killedExport, killedLeaves, true},
        {"an older name of a dead process", [&] { plant(".side.wav." + dead + "-0.tmp", false); }, 1, true},
        {"a random name of a dead process", [&] { plant(".b.wav." + dead + "-0123456789abcdef.tmp", false); }, 1,
         true},
        {"a short name of a dead process", [&] { plant(".sw." + dead + "-0123456789abcdef.tmp", false); }, 1, true},
        {"a running process's", [&] { plant(".c.wav." + live + "-0123456789abcdef.tmp", false); }, 1, false},
        {"a link at a dead process's name", [&] { plant(".d.wav." + dead + "-1.tmp", true); }, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        row.make();
        const std::vector<std::string> left = Temporaries(out.path());
        EXPECT_EQ(left.size(), row.left);
        EXPECT_EQ(Export({{true, "next", 0, 2352}}), "");
        EXPECT_EQ(ReadAll(out / "next.wav"), TrackFile(0, 2352));
        EXPECT_EQ(Temporaries(out.path()), row.removed ? std::vector<std::string>{} : left);
    }
}

// The names of the temporaries cannot be guessed: links planted at every name an earlier
// version would have tried (the process id and the attempts 0 to 100) do not stop an export.
TEST_F(ExportTest, LinksAtGuessableTemporaryNamesDoNotStopAnExport) {
    OpenDocument(2352);
    for (int attempt = 0; attempt <= 100; ++attempt) {
        const std::string name = out.path() + "/.guess.wav." + std::to_string(getpid()) + "-" +
                                 std::to_string(attempt) + ".tmp";
        ASSERT_EQ(symlink("/nonexistent", name.c_str()), 0);
    }
    EXPECT_EQ(Export({{true, "guess", 0, 2352}}), "");
    EXPECT_EQ(ReadAll(out / "guess.wav"), TrackFile(0, 2352));
}

// Names up to the file system's longest file name are written, their temporaries never in the
// way; a longer one is refused with its length before any track is written.
TEST_F(ExportTest, TrackNamesAreWrittenUpToTheLongestFileNameAndRefusedBeyondIt) {
    OpenDocument(2 * 2352);
    const size_t longest = LongestFileName(out.path());
    struct Row {
        size_t nameBytes;  // of the track's name; its file adds ".wav"
        bool written;
    };
    const Row rows[] = {{longest - 20, true}, {longest - 4, true}, {longest - 3, false}, {longest + 40, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.nameBytes) + " bytes");
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        const std::string name(row.nameBytes, 'n');
        const std::string message = Export({{true, "first", 0, 2352}, {true, name, 2352, 2352}});
        if (row.written) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(ReadAll(out / (name + ".wav")), TrackFile(2352, 2352));
        } else {
            EXPECT_EQ(message, "The file name \"" + name + ".wav\" is " + std::to_string(row.nameBytes + 4) +
                                   " bytes long; the file system takes at most " + std::to_string(longest));
            EXPECT_EQ(WrittenFiles(), std::vector<std::string>{});
        }
    }
}

// 16-bit documents open at any rate, but a conversion takes only what it can convert exactly:
// anything else is refused before a file is written, with the rate named.
TEST_F(ExportTest, ConversionsRefuseARateTheyCannotHoldBeforeWritingAnything) {
    struct Row {
        uint32_t rate;
        TExportFormat format;
        std::string refusal;  // "" when written
    };
    const std::string cd = "Unable to convert to CD audio: the document's rate of ";
    const std::string flac = "Unable to write FLAC: the document's rate of ";
    const Row rows[] = {
        {4294967295u, TExportFormat::Cd, cd + "4294967295 Hz is outside 8000-192000 Hz"},
        {4294967295u, TExportFormat::FlacCd, cd + "4294967295 Hz is outside 8000-192000 Hz"},
        {4294967295u, TExportFormat::Flac, flac + "4294967295 Hz is outside 1-655350 Hz"},
        {4294967295u, TExportFormat::AsRecorded, ""},
        {192001, TExportFormat::Cd, cd + "192001 Hz is outside 8000-192000 Hz"},
        {192000, TExportFormat::Cd, ""},
        {7999, TExportFormat::Cd, cd + "7999 Hz is outside 8000-192000 Hz"},
        {8000, TExportFormat::FlacCd, ""},
        {655351, TExportFormat::Flac, flac + "655351 Hz is outside 1-655350 Hz"},
        {655350, TExportFormat::Flac, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, format " + std::to_string(int(row.format)));
        doc.FWaveFile.Close();
        OpenDocument(4 * 2352, 2, row.rate, 16);
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        std::string message;
        try {
            WriteTracks({{true, "t", 0, 4 * 2352}}, doc.FWaveFile, doc.FDataOffset, doc.FFormat, out.path() + "/",
                        progress, TSourceReadErrors::Export, TExportOptions{row.format, doc.FDataSize, ""});
        } catch (const EUserError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, row.refusal);
        EXPECT_EQ(WrittenFiles().size(), row.refusal.empty() ? 1u : 0u);
    }
}

// A link planted at a track's name is replaced by the track; what it points to is untouched.
TEST_F(ExportTest, ALinkAtTheTrackNameIsReplacedNotFollowed) {
    OpenDocument(2 * 2352);
    const ScratchDir elsewhere("export-link-target");
    const std::string target = elsewhere.path() + "/victim.wav";
    std::ofstream(target, std::ios::binary) << "precious";
    std::filesystem::create_symlink(target, out / "t.wav");
    // This link points to nothing: an open that followed it would create the target, where the
    // first link would overwrite one.
    std::filesystem::create_symlink(elsewhere.path() + "/nothing.wav", out / "u.wav");
    EXPECT_EQ(Export({{true, "t", 0, 2352}, {true, "u", 2352, 2352}}), "");
    EXPECT_EQ(ReadAll(target), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_FALSE(Exists(elsewhere.path() + "/nothing.wav"));
    EXPECT_FALSE(std::filesystem::is_symlink(out / "t.wav"));
    EXPECT_EQ(ReadAll(out / "t.wav"), TrackFile(0, 2352));
    EXPECT_EQ(ReadAll(out / "u.wav"), TrackFile(2352, 2352));
}

TEST_F(ExportTest, TrackNamedAfterTheOpenDocumentIsRefusedAndTheDocumentStaysIntact) {
    OpenDocument(4 * 2352);
    const std::filesystem::path docPath(file->path());
    const std::string folder = docPath.parent_path().string() + "/";
    const std::string stem = docPath.stem().string();
    std::string message;
    try {
        WriteTracks({{true, stem + "-before", 0, 2352}, {true, stem, 2352, 2352}, {true, stem + "-after", 0, 4}},
                    doc.FWaveFile, doc.FDataOffset, doc.FFormat, folder, progress);
    } catch (const EUserError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Cannot open file \"" + file->path() + "\": Permission denied");
    EXPECT_EQ(ReadAll(file->path()), fileBytes);
    EXPECT_EQ(ReadAll(folder + stem + "-before.wav"), TrackFile(0, 2352));
    EXPECT_FALSE(Exists(folder + stem + "-after.wav"));
    std::remove((folder + stem + "-before.wav").c_str());
    // The document is still readable where the export left it.
    Bytes back(2352);
    ASSERT_EQ(doc.FWaveFile.Seek(doc.FDataOffset + 2352), doc.FDataOffset + 2352);
    ASSERT_EQ(doc.FWaveFile.Read(back.data(), 2352), 2352);
    EXPECT_EQ(back, Bytes(data.begin() + 2352, data.begin() + 2 * 2352));
}

TEST(ExportRules, RequiredBytesFileNamesAndFolders) {
    const std::vector<TTrackToWrite> items = {
        {true, "a", 0, 1000}, {false, "b", 0, 5000}, {true, "c", 0, 0}};
    // Each checked track adds its length and a flat 54 bytes, even when it is empty; unchecked
    // tracks add nothing.
    EXPECT_EQ(RequiredExportBytes(items), 1000u + 54 + 54);
    EXPECT_EQ(RequiredExportBytes({}), 0u);
    // Past 4 GiB in all the sum goes on counting.
    EXPECT_EQ(RequiredExportBytes({{true, "w", 0, 0xFFFFFFF0u}, {true, "x", 0, 0xFFFFFFF0u}}),
              2 * (0xFFFFFFF0ull + 54));

    struct Case {
        const char* dir;
        const char* folder;
    };
    // A slash is added only where it is missing. The empty name has to become "./", since adding a
    // slash alone would turn it into the root folder.
    for (const Case& c : {Case{"/out", "/out/"}, Case{"/out/", "/out/"}, Case{"/", "/"},
                          Case{"rel/dir", "rel/dir/"}, Case{"", "./"}}) {
        EXPECT_EQ(OutputFolderOf(c.dir), c.folder) << c.dir;
    }
    EXPECT_EQ(TrackFileName("/out/", "concert01"), "/out/concert01.wav");
    EXPECT_EQ(TrackFileName("/", "concert01"), "/concert01.wav");
}

TEST_F(ExportTest, CommandLineExportWritesTheCheckedTracksOfATrackList) {
    OpenDocument(6 * 2352);
    TTrackList tracks;
    std::string base = "live.wav";
    tracks.Reset(base, doc.FDataSize, 0);
    const std::array<uint32_t, 8> colors{};
    // The split point is brought down to a sector boundary: 2 * 2352 + 100 becomes 2 * 2352, as
    // the first file's expected length shows. Unchecking row 1 then leaves the tracks [0, 4704)
    // and [11760, 14112).
    tracks.Split(2 * 2352 + 100, 2352, doc.FDataSize, base, colors);
    tracks.Split(5 * 2352, 2352, doc.FDataSize, base, colors);
    ASSERT_EQ(tracks.Count(), 3u);
    tracks.SetChecked(1, false);

    TRecordingProgress plain;
    ExportCheckedTracks(tracks, doc, out.path(), plain);  // no trailing '/'
    const std::string first = tracks.Row(0).Name + ".wav";
    const std::string third = tracks.Row(2).Name + ".wav";
    EXPECT_EQ(WrittenFiles(), (std::vector<std::string>{first, third}));
    EXPECT_EQ(ReadAll(out / first), TrackFile(0, 2 * 2352));
    EXPECT_EQ(ReadAll(out / third), TrackFile(5 * 2352, 2352));
    EXPECT_EQ(plain.descriptions, std::vector<std::string>{"Writing tracks"});
    EXPECT_EQ(plain.ends, 1);

    // The message reaches the caller, as the command line prints it.
    doc.FWaveFile.Close();
    // With the document closed the export cannot read, and the error has to leave the function,
    // not end there as a silent failure.
    EXPECT_THROW(ExportCheckedTracks(tracks, doc, out.path(), plain), EUserError);
}

// ---- several workers -------------------------------------------------------------------------

namespace {

// Eight tracks of one to three blocks and odd tails, one unchecked, over a 17-block document.
std::vector<TTrackToWrite> EightTracks() {
    std::vector<TTrackToWrite> items;
    const uint32_t lengths[] = {2 * kBlock + 7,  kBlock,         3 * kBlock - 1, 1,
                                kBlock + 2352,   2 * kBlock,     3 * kBlock + 3, 2 * kBlock + 1};
    uint32_t start = 0;
    // The tracks lie end to end, each starting where the last one stopped. Their lengths add up to
    // 14 * kBlock + 2363 bytes, which the document of 17 blocks covers. The unchecked one is the
    // single byte of t3.
    for (int i = 0; i < 8; ++i) {
        items.push_back({i != 3, "t" + std::to_string(i), start, lengths[i]});
        start += lengths[i];
    }
    return items;
}

constexpr uint32_t kEightTracksBytes = 17 * kBlock;

}  // namespace

TEST_F(ExportTest, SeveralWorkersWriteEveryTrackByteForByteAsOneDoes) {
    OpenDocument(kEightTracksBytes);
    const std::vector<TTrackToWrite> items = EightTracks();
    uint32_t total = 0;
    std::vector<std::string> names;
    for (const TTrackToWrite& item : items)
        if (item.Checked) {
            total += item.Length;
            names.push_back("Writing: " + item.Name);
        }
    // One worker gives the baseline, and nine are more than the seven checked tracks, so some of
    // them find nothing to do.
    for (unsigned workers : {1u, 2u, 3u, 4u, 9u}) {
        SCOPED_TRACE(workers);
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        progress.events.clear();
        progress.inner.steps.clear();
        ASSERT_EQ(ExportOn(workers, items), "");
        std::vector<std::string> files;
        for (const TTrackToWrite& item : items)
            if (item.Checked) {
                files.push_back(item.Name + ".wav");
                EXPECT_EQ(ReadAll(out / (item.Name + ".wav")), TrackFile(item.Start, item.Length)) << item.Name;
            }
        // EightTracks lists the names in order, but the comparison is with a sorted listing, so
        // these are sorted the same way.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(WrittenFiles(), files);
        // The names come in list order, the count only grows and ends at the whole.
        std::vector<std::string> described;
        for (const std::string& event : progress.events)
            if (event.starts_with("Writing: ")) described.push_back(event);
        // Workers may finish the tracks in any order, yet each name is announced exactly once and
        // in the list's order.
        EXPECT_EQ(described, names);
        EXPECT_TRUE(std::is_sorted(progress.inner.steps.begin(), progress.inner.steps.end()));
        ASSERT_FALSE(progress.inner.steps.empty());
        EXPECT_EQ(progress.inner.steps.front(), 0u);
        EXPECT_EQ(progress.inner.steps.back(), total);
        EXPECT_EQ(progress.events.front(), "begin");
        EXPECT_EQ(progress.events.back(), "end");
    }
    EXPECT_EQ(ReadAll(file->path()), fileBytes);
}

// A read that fails inside one track gives the one-thread message for it, whichever tracks the
// other workers were writing; what they leave is whole or gone.
TEST_F(ExportTest, SeveralWorkersReportTheFirstFailingReadAsOneWorkerDoes) {
    OpenDocument(kEightTracksBytes);
    const std::vector<TTrackToWrite> items = EightTracks();
    struct Case {
        size_t track;      // the failing one
        uint32_t into;     // bytes into it of the bad spot
        int error;
        TSourceReadErrors readErrors;
        std::string message;  // before the partial file's note
    };
    const Case cases[] = {
        {0, 10, EIO, TSourceReadErrors::Export, "Unable to read source file: Input/output error"},
        {2, 2 * kBlock + 5, EIO, TSourceReadErrors::AsOpening, "Read Error. Windows code=5"},
        {4, kBlock, ENXIO, TSourceReadErrors::AsOpening, "Read Error. Windows code=6"},
        {7, kBlock + 1, EIO, TSourceReadErrors::Export, "Unable to read source file: Input/output error"},
    };
    for (const Case& c : cases) {
        const TTrackToWrite& failing = items[c.track];
        SCOPED_TRACE(failing.Name);
        const std::string partial = failing.Name + ".partial.wav";
        const uint32_t partialBytes = c.into / kBlock * kBlock;
        // A track that fails in its first block has nothing written to keep.
        const std::string expected =
            partialBytes == 0 ? c.message
                              : c.message + ". The part written is kept as \"" + out.path() + "/" + partial + "\".";
        for (unsigned workers : {1u, 4u}) {
            SCOPED_TRACE(workers);
            std::filesystem::remove_all(out.path());
            std::filesystem::create_directory(out.path());
            progress.events.clear();
            {
                const TReadFailures bad({{int64_t(doc.FDataOffset) + failing.Start + c.into, c.error}});
                EXPECT_EQ(ExportOn(workers, items, c.readErrors), expected);
            }
            EXPECT_EQ(progress.events.back(), "end");
            ExpectOnlyWholeTracksAnd(items, partialBytes == 0 ? "" : partial, partialBytes);
            EXPECT_EQ(Exists(out / partial), partialBytes != 0);
            // The tracks before it are finished, as one worker finishes them.
            for (size_t i = 0; i < c.track; ++i) {
                EXPECT_TRUE(!items[i].Checked || Exists(out / (items[i].Name + ".wav"))) << items[i].Name;
            }
            if (workers == 1) {
                for (size_t i = c.track; i < items.size(); ++i)
                    EXPECT_FALSE(Exists(out / (items[i].Name + ".wav"))) << items[i].Name;
            }
        }
    }
}

// A disk that fails under several workers: the message names one track and its partial file,
// every other file left is a whole track, and no temporary file stays.
TEST_F(ExportTest, SeveralWorkersMeetingAFailingDiskLeaveWholeTracksAndOnePartial) {
    OpenDocument(kEightTracksBytes);
    const std::vector<TTrackToWrite> items = EightTracks();
    using file_writes_testing::TFault;
    struct Case {
        int write;  // the n-th write from the start of the export
        TFault fault;
        const char* reason;
    };
    const Case cases[] = {
        {12, TFault::Enospc, "No space left on device"},
        {14, TFault::ShortThenFull, "No space left on device"},
        {18, TFault::EioFromThen, "Input/output error"},
        {40, TFault::Eio, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        std::string message;
        {
            // Set just before the export, so the writes are counted from its start, and switched
            // off right after it, so that no later write in the process meets the fault.
            file_writes_testing::FailWrite(c.write, c.fault);
            message = ExportOn(4, items);
            file_writes_testing::FailWrite(0, TFault::None);
        }
        // Which track meets the fault depends on the workers' timing; what is left does not.
        std::string partial;
        // Taken from the kept file's own header, since timing decides how much was written.
        // ExpectOnlyWholeTracksAnd then compares the whole file with that many bytes of the track.
        uint32_t partialBytes = 0;
        for (const TTrackToWrite& item : items) {
            const std::string head = "Unable to write file \"" + out.path() + "/" + item.Name + ".wav\": ";
            if (!message.starts_with(head)) continue;
            EXPECT_EQ(message.substr(head.size(), std::string(c.reason).size()), c.reason);
            partial = item.Name + ".partial.wav";
            if (Exists(out / partial)) {
                const Bytes kept = ReadAll(out / partial);
                ASSERT_GE(kept.size(), 44u);
                partialBytes = Le32At(kept, 40);
                // The message ends with the partial name, a quote and a full stop, hence the 2
                // added to the name's length.
                EXPECT_EQ(message.substr(message.size() - partial.size() - 2), partial + "\".");
            } else {
                partial.clear();  // a failure in the header itself keeps nothing
            }
        }
        // The loop passes over a message that fits no track, so the form of the message needs its
        // own check.
        EXPECT_TRUE(message.starts_with("Unable to write file \"")) << message;
        ExpectOnlyWholeTracksAnd(items, partial, partialBytes);
    }
}

// Abort is seen within a block under several workers: the first track cut short in the list is
// kept as the one partial file, the others cut short leave nothing, no further track begins.
TEST_F(ExportTest, AbortUnderSeveralWorkersKeepsOnePartialAndStopsWithinABlock) {
    OpenDocument(kEightTracksBytes);
    const std::vector<TTrackToWrite> items = EightTracks();
    // The workers may end every track before the window's thread sees a step: tried until
    // the abort lands while they copy.
    int landed = 0;
    // Stops as soon as three aborts have landed, or after 20 attempts.
    for (int attempt = 0; attempt < 20 && landed < 3; ++attempt) {
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directory(out.path());
        progress.events.clear();
        progress.inner.steps.clear();
        progress.inner.abortAfterSteps = 2;  // the initial step and the first of the blocks
        const std::string message = ExportOn(4, items);
        // No message means that the export ended before the abort was seen; then nothing partial
        // may be left.
        if (message.empty()) {
            ExpectOnlyWholeTracksAnd(items, "", 0);
            continue;
        }
        ++landed;
        ASSERT_TRUE(message.starts_with("Canceled by user. The part written is kept as \"" + out.path() + "/t"))
            << message;
        const size_t slash = message.rfind('/');
        // Of the characters from the last slash on, three are not part of the name: the slash
        // itself, the closing quote and the full stop.
        const std::string partial = message.substr(slash + 1, message.size() - slash - 3);
        const Bytes kept = ReadAll(out / partial);
        ASSERT_GE(kept.size(), 44u);
        ExpectOnlyWholeTracksAnd(items, partial, Le32At(kept, 40));
        // No step after the one that saw the abort.
        ASSERT_EQ(progress.inner.steps.size(), 2u);
        // Every byte written was copied before the abort was seen, give or take a block a worker.
        uint64_t written = 0;
        // The 44 header bytes of each file are taken off, as the progress position counts track
        // data only.
        for (const std::string& name : WrittenFiles()) written += ReadAll(out / name).size() - 44;
        EXPECT_LE(written, uint64_t(progress.inner.steps[1]) + 4 * kBlock);
    }
    // If every attempt ended before the abort, the checks on a cut export would never have run, so
    // that counts as a failure.
    EXPECT_GT(landed, 0) << "no abort landed during the copy";
}

TEST(ExportRules, WorkersForAnExport) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one worker
    // and caps large machines at four.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const uint32_t big = 16 * kBlock;
    struct Case {
        std::vector<TTrackToWrite> items;
        unsigned workers;
    };
    // Several workers need two checked tracks and at least 16 blocks of checked data in all. big -
    // 1 falls one byte short, a single track gets one worker whatever its size, and two halves
    // just reach the limit. The unchecked "b" counts neither as a track nor in bytes, so that row
    // allows two workers; nine big tracks are bounded by the cores.
    const Case cases[] = {
        {{}, 1},
        {{{true, "short", 0, big - 1}, {true, "short", 0, 0}}, 1},
        {{{true, "one", 0, big}}, 1},
        {{{true, "a", 0, big / 2}, {true, "b", 0, big / 2}}, std::min(cores, 2u)},
        {{{true, "a", 0, big}, {false, "b", 0, big}, {true, "c", 0, 1}}, std::min(cores, 2u)},
        {std::vector<TTrackToWrite>(9, TTrackToWrite{true, "x", 0, big}), cores},
    };
    for (const Case& c : cases) EXPECT_EQ(ExportWorkers(c.items), c.workers) << c.items.size();
}

// A CD-format side past 4 GiB (RF64, sparse up to a tail of pattern): a track of it too long
// for a plain WAV is refused at CD format before anything is written, as a disc's WAV file
// stays plain; a track past 4 GiB is written as it stands, byte for byte.
TEST_F(ExportTest, AtCdFormatATrackPastWhatAPlainWavHoldsIsRefusedAndOnePastFourGiBIsWritten) {
    constexpr uint64_t kHole = (uint64_t(1) << 32) + 100 * 2352;
    const Bytes tail = Pattern(20 * 2352, 23);
    const uint64_t dataSize = kHole + tail.size();
    file = std::make_unique<TempFile>(Rf64(Chunk("fmt ", FmtBody(2, 44100, 16)), {}, int64_t(72 + dataSize), int64_t(dataSize)));
    {
        std::fstream f(file->path(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(80 + kHole));
        f.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
    }
    struct THeaderOnly final : TOpenObserver {
        void LoadingStarted(uint64_t) override {}
        void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
        bool WantsPeaks() const override { return false; }
    } headerOnly;
    OpenWaveDocument(doc, file->path(), headerOnly);
    ASSERT_EQ(doc.FDataSize, dataSize);
    const std::vector<TTrackToWrite> whole = {{true, "side", 0, dataSize}};
    TExportOptions cd;
    cd.Format = TExportFormat::Cd;
    cd.DataSize = dataSize;
    try {
        WriteTracks(whole, doc.FWaveFile, doc.FDataOffset, doc.FFormat, out.path() + "/", progress,
                    TSourceReadErrors::Export, cd, 1);
        ADD_FAILURE() << "written";
    } catch (const EUserError& e) {
        EXPECT_EQ(std::string(e.what()), "The track \"side\" is too long for a WAV file at CD format");
    }
    EXPECT_TRUE(WrittenFiles().empty());

    const std::vector<TTrackToWrite> last = {{false, "side", 0, kHole + 2352}, {true, "end", kHole + 2352, tail.size() - 2352}};
    WriteTracks(last, doc.FWaveFile, doc.FDataOffset, doc.FFormat, out.path() + "/", progress,
                TSourceReadErrors::Export, cd, 1);
    EXPECT_EQ(WrittenFiles(), std::vector<std::string>{"end.wav"});
    const Bytes written = ReadAll(out.path() + "/end.wav");
    ASSERT_EQ(written.size(), 44 + tail.size() - 2352);
    EXPECT_TRUE(Bytes(written.begin() + 44, written.end()) == Bytes(tail.begin() + 2352, tail.end()));
}
