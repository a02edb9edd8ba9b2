// The editing session without a window: a fake host answers its questions and records what it
// is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/output/ExportTesting.h"
#include "core/session/SessionTesting.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/Mmio.h"
#include "session/EditorSession.h"
#include "session/KeptSplits.h"
#include "support/ReadFailures.h"
#include "support/RecordSide.h"
#include "support/WavBytes.h"
#include "tracks/BurnCheck.h"
#include "tracks/CueSheet.h"
#include "tracks/TrackListText.h"

namespace {

using namespace sw;
using namespace swtest;

// Drives a TEditorSession through opening, editing, splitting, cue sheets, export and splits kept
// over a shutdown, with a TFakeHost that gives scripted answers and records questions, warnings,
// changes and progress. Most tests build a small WAV from one level per sector, so expectations
// are written in sectors and multiplied by kSector. Host and session are made anew for each test,
// but the rows of a case table mostly share them. The loops therefore clear the host's records,
// set its answer and put the document into a known state before the step under test. Where a clean
// history matters, a test makes its own host and session.
class EditorSessionTest : public ::testing::Test {
protected:
    // The host has to stay declared before the session: members are constructed in this order and
    // destroyed in reverse, so the session is built from a finished host and goes before it.
    TFakeHost host;
    TEditorSession session{host};
};

// ---- open and close ---------------------------------------------------------------------

TEST_F(EditorSessionTest, OpenReadsWithTheHostsProgressAndMakesOneTrack) {
    TempFile file(StereoWav(Loud(6)));
    session.Open(file.path());

    ASSERT_TRUE(session.HasDocument());
    EXPECT_EQ(session.Doc().FFileName, file.path());
    EXPECT_EQ(session.Doc().FDataSize, 6 * kSector);
    // Comparing the whole vector also proves that opening sets one status line and no more. The
    // size is an integer division, so a part of a kb is dropped.
    EXPECT_EQ(host.statuses, std::vector<std::string>{"Loading " + std::to_string(6 * kSector / 1024) + "kb"});
    EXPECT_EQ(host.progress.begun.size(), 1u) << "the peaks are read under the host's progress";
    EXPECT_EQ(host.progress.ends, 1);
    ASSERT_EQ(session.Tracks().Count(), 1u);
    EXPECT_EQ(session.Tracks().Row(0).Name, BaseOf(file.path())) << "one track has no number";
    EXPECT_EQ(session.Tracks().Row(0).Data.Length, 6 * kSector);
    EXPECT_FALSE(session.Modified());
    EXPECT_EQ(session.Marker(), 0u);

    // The host hears of the document before its track is made, and once more after.
    const auto at = [&](TSessionChange c) {
        // Position of a change's first report. A change that was not reported gets the list's
        // size, which sorts after the reported ones.
        return std::find(host.changes.begin(), host.changes.end(), c) - host.changes.begin();
    };
    // Closed comes first even here, where nothing was open before: opening runs through the
    // closing step in any case, and a host can rely on hearing that before the new document.
    EXPECT_LT(at(TSessionChange::Closed), at(TSessionChange::Opened));
    EXPECT_LT(at(TSessionChange::Opened), at(TSessionChange::TracksReset));
    EXPECT_LT(at(TSessionChange::TracksReset), at(TSessionChange::Loaded));
    // Equal counts mean that no suspended update is left hanging; a host that stops repainting on
    // one and starts on the other would otherwise stay frozen.
    EXPECT_EQ(host.Count(TSessionChange::UpdatesSuspended), host.Count(TSessionChange::UpdatesResumed));
}

TEST_F(EditorSessionTest, OpenWithoutPeaksReadsNoDataAndStillMakesTheTrack) {
    TempFile file(StereoWav(Loud(6)));
    ScratchDir out("session-skip");
    session.Open(file.path(), TOpenPeaks::Skip);
    ASSERT_TRUE(session.HasDocument());
    EXPECT_TRUE(host.progress.begun.empty()) << "no reading to show";
    EXPECT_FALSE(session.Doc().FPeaks);
    EXPECT_EQ(session.Doc().FSectorCount, 0u);
    // The header is still parsed without peaks, so the data's place and size are known. That is
    // what the one track is made from: its length below is the full 6 sectors although the peak
    // table is empty.
    EXPECT_EQ(session.Doc().FDataOffset, 44u);
    ASSERT_EQ(session.Tracks().Count(), 1u);
    EXPECT_EQ(session.Tracks().Row(0).Data.Length, 6 * kSector);

    // The export is then the one read, and a failed read gives opening's message; a document
    // opened with its peaks keeps the export's own. Track 2 fails in its first block: nothing
    // of it is kept.
    for (const auto& [peaks, message] :
         {std::pair{TOpenPeaks::Skip, "Read Error. Windows code=" + std::to_string(EIO)},
          std::pair{TOpenPeaks::Read, "Unable to read source file: " + std::string(std::strerror(EIO))}}) {
        // Opening again replaces the document of the earlier round and its splits, so the split at
        // sector 3 gives two tracks in both rounds: sectors 0 to 2 and 3 to 5.
        session.Open(file.path(), peaks);
        session.SplitAt(3 * kSector);
        // The name is the same in both rounds. Without the removal, the size check at the end
        // could be met by the file the first round left behind.
        std::filesystem::remove(out / (BaseOf(file.path()) + "01.wav"));
        // The failing offset is counted from the start of the file: 44 header bytes and 4 sectors
        // lead into the second sector of track 2, so track 1, which ends at sector 3, is read
        // without an error.
        const TReadFailures failures({{44 + 4 * kSector, EIO}});
        try {
            session.Export(out.path() + "/");
            ADD_FAILURE() << "exported";
        } catch (const EUserError& e) {
            EXPECT_EQ(e.what(), message);
        }
        // A failure in a later track does not take back the tracks finished before it: track 1 is
        // there with its header and its 3 sectors, while the file begun for track 2 is gone under
        // its working name too.
        EXPECT_EQ(ReadAll(out / (BaseOf(file.path()) + "01.wav")).size(), 44 + 3 * kSector);
        EXPECT_FALSE(std::filesystem::exists(out / (BaseOf(file.path()) + "02.partial.wav")));
    }
}

// A recording whose header is a refresh behind its data (1 sector claimed of 3): Yes
// repairs it and opens all 3, No opens the 1 the header claims, and a file the repair cannot
// write (held by another open) warns and opens as its header says.
TEST_F(EditorSessionTest, AnUnfinishedRecordingIsOfferedForRepairOnOpen) {
    // Makes the stale header by hand. In a 44-byte WAV header the RIFF size stands at byte 4 and
    // counts what follows the first 8 bytes, so 36 plus the data; the data size stands at byte 40.
    // Both claim 1 sector while 3 follow.
    Bytes unfinished = StereoWav(Loud(3));
    PutLe32(unfinished.data() + 4, 36 + kSector);
    PutLe32(unfinished.data() + 40, kSector);
    struct Case {
        const char* what;
        TSessionAnswer answer;
        bool held;
        uint32_t opened;
        bool repaired;
        size_t warnings;
    };
    const Case cases[] = {
        {"Yes", saYes, false, 3 * kSector, true, 0},
        {"No", saNo, false, kSector, false, 0},
        {"Yes, but the file is held", saYes, true, kSector, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(unfinished);
        TMmioFile other;
        if (c.held) {
            // Holding the file with writing denied is what makes the repair fail in the third row;
            // reading stays allowed, so the opening itself can go on with the 1 sector the header
            // claims.
            ASSERT_TRUE(other.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
        }
        host.questions.clear();
        host.warnings.clear();
        host.answer = c.answer;
        session.Open(file.path());
        // Asserted, not just expected, because the lines below index the first question.
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].text, "This recording was not finished. Repair it?");
        EXPECT_EQ(host.questions[0].answers, unsigned(saYes | saNo));
        EXPECT_EQ(host.questions[0].byDefault, saYes);
        EXPECT_EQ(session.Doc().FDataSize, c.opened);
        EXPECT_EQ(session.Tracks().Row(0).Data.Length, c.opened);
        EXPECT_EQ(host.warnings.size(), c.warnings);
        // Both holders let go of the file before its bytes are compared, so the comparison sees
        // what is on disk after the session has finished with it.
        other.Close();
        session.Close();
        // Compares two truths: the bytes are unchanged exactly when no repair was expected. The No
        // row and the held row thus also prove that neither refusal nor failure leaves a
        // half-changed header.
        EXPECT_EQ(ReadAll(file.path()) == unfinished, !c.repaired);
    }
    // A finished file is never asked about.
    TempFile finished(StereoWav(Loud(3)));
    host.questions.clear();
    session.Open(finished.path());
    EXPECT_TRUE(host.questions.empty());
}

// Covers a failure before anything is read (a missing file) and one in the middle of reading (the
// host aborts). In both the old document is gone and the new one has not come, so tracks and peaks
// must be empty too.
TEST_F(EditorSessionTest, AFailedOpenLeavesNoDocument) {
    TempFile good(StereoWav(Loud(4)));
    const std::string missing = TempDir() + "/no-such-session-file.wav";
    struct Case {
        std::string path;
        bool abortReading;
        std::string message;
    };
    const Case cases[] = {
        {missing, false, "Unable to open file \"" + missing + "\"."},
        {good.path(), true, "Cancelled by user"},
    };
    for (const Case& c : cases) {
        session.Open(good.path());  // the failure replaces an open document
        host.progress.abort = c.abortReading;
        // Stays empty if nothing is thrown, so an opening that wrongly succeeds fails the
        // comparison of messages and needs no separate check.
        std::string message;
        try {
            session.Open(c.path);
        } catch (const EUserError& e) {
            message = e.what();
        }
        // Has to be reset before the next round, whose first opening of the good file would
        // otherwise be aborted outside the try block.
        host.progress.abort = false;
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(session.HasDocument()) << c.message;
        EXPECT_TRUE(session.Tracks().Empty()) << c.message;
        EXPECT_FALSE(session.Doc().FPeaks) << c.message;
    }
}

// A document read ahead of the start-up is taken over only for its own file and only by the
// first opening; it is then the document a reading would have made, and any other case is
// opened, and reported, as usual.
TEST_F(EditorSessionTest, ADocumentReadAheadIsTakenOverOnlyForItsOwnFile) {
    // Three reading blocks and a partial last sector, so the table spans the threads' slices.
    Bytes data = Pattern(3 * 256 * kSector + 5 * kSector + 100, 3);
    TempFile file(Wav(2, 44100, 16, data));
    TempFile other(StereoWav(Loud(4)));
    // A RIFF file of 12 bytes whose size field, 4, covers just the word WAVE. It passes as a WAVE
    // file but holds no chunks, so the refusal comes from the missing fmt chunk.
    TempFile refused(Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});

    // The yardstick: a session that reads the file in the ordinary way. Its sizes, track name and
    // peak table are what a taken-over document has to equal; the peaks are copied into a vector
    // so they can be compared as a whole.
    TFakeHost plainHost;
    TEditorSession plain(plainHost);
    plain.Open(file.path());
    const std::vector<uint32_t> peaks(plain.Doc().FPeaks.data(), plain.Doc().FPeaks.data() + plain.Doc().FSectorCount);

    struct Case {
        const char* what;
        std::string ahead;  // the file read ahead
        std::string opened;
        TOpenPeaks peaks;
        bool takenOver;
        std::string message;
    };
    const Case cases[] = {
        {"its own file", file.path(), file.path(), TOpenPeaks::Read, true, ""},
        {"another file", other.path(), file.path(), TOpenPeaks::Read, false, ""},
        {"an open without peaks", file.path(), file.path(), TOpenPeaks::Skip, false, ""},
        {"a refused file", refused.path(), refused.path(), TOpenPeaks::Read, false, "No fmt descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeHost aheadHost;
        // Hides the fixture's session on purpose: the read-ahead counts for the first opening of a
        // session, so each row needs one that has opened nothing yet.
        TEditorSession session(aheadHost);
        // Ownership passes to the session here, before Open, which then decides from path and peak
        // mode whether to use it.
        session.SetOpenAhead(std::make_unique<TOpenAhead>(c.ahead));
        std::string message;
        try {
            session.Open(c.opened, c.peaks);
        } catch (const EUserError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        // A reading of its own shows under the host's progress and status line.
        const bool readsItself = !c.takenOver && c.message.empty();
        // Worked through the rows: a takeover shows neither progress nor status, another file
        // shows both, an opening without peaks shows a status but no progress, and the refused
        // file shows neither, since its failure is reported from the read-ahead.
        EXPECT_EQ(!aheadHost.progress.begun.empty(), readsItself && c.peaks == TOpenPeaks::Read);
        EXPECT_EQ(!aheadHost.statuses.empty(), readsItself);
        if (!c.message.empty()) {
            EXPECT_FALSE(session.HasDocument());
            continue;
        }
        ASSERT_TRUE(session.HasDocument());
        EXPECT_EQ(session.Doc().FFileName, c.opened);
        EXPECT_EQ(session.Doc().FDataSize, plain.Doc().FDataSize);
        EXPECT_EQ(session.Doc().FDataOffset, 44u);
        ASSERT_EQ(session.Tracks().Count(), 1u);
        EXPECT_EQ(session.Tracks().Row(0).Name, plain.Tracks().Row(0).Name);
        EXPECT_EQ(aheadHost.Count(TSessionChange::Opened), 1u);
        EXPECT_EQ(aheadHost.Count(TSessionChange::Loaded), 1u);
        // The row opened without peaks has no table to compare.
        if (c.peaks == TOpenPeaks::Read) {
            ASSERT_EQ(session.Doc().FSectorCount, peaks.size());
            EXPECT_EQ(std::vector<uint32_t>(session.Doc().FPeaks.data(), session.Doc().FPeaks.data() + peaks.size()), peaks);
        }
        // The file taken over is open for the export's reads.
        Bytes back(kSector);
        int error = 0;
        const Bytes whole = ReadAll(c.opened);
        // Reads the second sector straight through the document's file handle, at 44 header bytes
        // plus one sector, and compares it with the bytes on disk. A takeover that passed on the
        // tables but not a usable handle would fail here.
        ASSERT_EQ(session.Doc().FWaveFile.ReadAt(back.data(), kSector, 44 + kSector, &error), int64_t(kSector));
        EXPECT_EQ(back, Bytes(whole.begin() + 44 + kSector, whole.begin() + 44 + 2 * kSector));
        // The next opening reads for itself.
        session.Open(c.opened);
        // Tells most in the takeover row, where no progress had begun until now: the same path
        // opened again starts a reading, so the read-ahead was used up by the first opening.
        EXPECT_FALSE(aheadHost.progress.begun.empty());
    }
}

// Closing asks when there are unsaved changes and confirmation is on; the first two rows have
// both, the last two lack one each. Cancel is stored as the answer in those last two, so a
// question asked by mistake would also keep the document open.
TEST_F(EditorSessionTest, CloseAsksOnlyForUnsavedChangesWithConfirmationOn) {
    TempFile file(StereoWav(Loud(4)));
    struct Case {
        bool modified, confirm;
        TSessionAnswer answer;
        bool asked, closed;
    };
    const Case cases[] = {
        {true, true, saOk, true, true},
        {true, true, saCancel, true, false},
        {true, false, saCancel, false, true},
        {false, true, saCancel, false, true},
    };
    for (const Case& c : cases) {
        const std::string label = "modified " + std::to_string(c.modified) + " confirm " +
                                  std::to_string(c.confirm) + " answer " + std::to_string(c.answer);
        // Confirmation must be off while the next document is set up. The Cancel row leaves a
        // modified document open, and opening over it would otherwise ask a question of its own.
        session.SetConfirmChanges(false);
        session.Open(file.path());
        session.SplitAt(2 * kSector);
        // Overrides the mark the split has just set, so that the rows differ in the mark alone and
        // have the same two tracks.
        session.SetModified(c.modified);
        session.SetConfirmChanges(c.confirm);
        host.questions.clear();
        host.answer = c.answer;
        bool openAtStop = false;
        // Looks at the session from inside the notification, the one moment at which it can be
        // seen whether the document is still open when playback is told to stop.
        host.onChange = [&](TSessionChange change) {
            if (change == TSessionChange::StopPlayback) openAtStop = session.HasDocument();
        };
        if (c.closed) {
            session.Close();
        } else {
            // Cancel leaves Close by an exception, so a caller such as Open stops as well and does
            // not go on to replace the document. EAbort is a different type from the EUserError
            // that carries messages.
            EXPECT_THROW(session.Close(), EAbort) << label;
        }
        // The handler refers to locals of this round, which end with it. Left in place, it would
        // be called by the next round's opening with dangling references.
        host.onChange = nullptr;
        ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u) << label;
        if (c.asked) {
            EXPECT_EQ(host.questions[0].text,
                      "There are unsaved changes. Press OK to ignore and continue, Cancel to abort and return");
            EXPECT_EQ(host.questions[0].answers, unsigned(saOk | saCancel));
            EXPECT_EQ(host.questions[0].byDefault, saCancel);
        }
        EXPECT_EQ(session.HasDocument(), !c.closed) << label;
        if (c.closed) {
            EXPECT_TRUE(openAtStop) << label << ": playback stops before the file goes";
            EXPECT_TRUE(session.Tracks().Empty()) << label;
            EXPECT_FALSE(session.Modified()) << label;
            EXPECT_EQ(session.Marker(), 0u) << label;
            EXPECT_EQ(session.Doc().FDataSize, 0u) << label;
            EXPECT_TRUE(session.Doc().FFileName.empty()) << label;
        } else {
            EXPECT_EQ(session.Tracks().Count(), 2u) << label;
            EXPECT_TRUE(session.Modified()) << label;
        }
    }
}

// ---- marker and editing -----------------------------------------------------------------

TEST_F(EditorSessionTest, TheMarkerStaysInsideTheData) {
    struct Case {
        const char* what;
        bool open;
        std::vector<int16_t> levels;
        int64_t pos;
        uint64_t marker;
    };
    // With 4 sectors of data, position 4 * kSector is one past the last byte and goes back to the
    // start of sector 3, while a position inside keeps its 3 odd bytes. Without a document there
    // is no end to clamp to, so a value beyond 32 bits is kept whole, but a negative one still
    // becomes 0.
    const Case cases[] = {
        {"no document: kept as it is", false, {}, int64_t(1) << 40, uint64_t(1) << 40},
        {"no document: below zero", false, {}, -5, 0},
        {"inside, not rounded", true, Loud(4), kSector + 3, kSector + 3},
        {"at the end: the last sector's start", true, Loud(4), 4 * kSector, 3 * kSector},
        {"an open document without data", true, {}, 5, 0},
    };
    for (const Case& c : cases) {
        TempFile file(StereoWav(c.levels));
        if (c.open) session.Open(file.path());
        host.changes.clear();
        session.SetMarker(c.pos);
        EXPECT_EQ(session.Marker(), c.marker) << c.what;
        // One report for each call, also where the position was clamped.
        EXPECT_EQ(host.Count(TSessionChange::Marker), 1u) << c.what;
        // Closes before the file of this round goes out of scope, and leaves the session without a
        // document for the next row.
        session.Close();
    }
}

// The mark for unsaved changes follows the splits: splitting and deleting set it, names and check
// marks do not. The same edits show how positions are rounded to sectors and clamped to the data.
TEST_F(EditorSessionTest, EditsOfTheSplitsAreUnsavedChangesAndOthersAreNot) {
    TempFile file(StereoWav(Loud(8)));
    struct Case {
        const char* what;
        std::function<void()> edit;
        bool modified;
        std::vector<uint32_t> starts;  // in sectors
        uint32_t checkedSectors;
    };
    // The rows start from 8 sectors split at 3. Unchecking the first track takes its 3 sectors
    // away and leaves 5 checked. The split at sector 3 finds one there already, so the starts stay
    // the same, yet it still counts as a change.
    const Case cases[] = {
        {"split inside a sector: rounded down", [&] { session.SplitAt(5 * kSector + 9); }, true,
         {0, 3, 5}, 8},
        {"split at 0 is ignored", [&] { session.SplitAt(0); }, false, {0, 3}, 8},
        {"split beyond the end: at the last sector", [&] { session.SplitAt(100 * kSector); }, true,
         {0, 3, 7}, 8},
        {"split on a boundary counts", [&] { session.SplitAt(3 * kSector); }, true, {0, 3}, 8},
        {"delete split", [&] { EXPECT_TRUE(session.DeleteSplit(1)); }, true, {0}, 8},
        {"rename", [&] { session.Rename(1, "Intro"); }, false, {0, 3}, 8},
        {"uncheck", [&] { session.SetChecked(0, false); }, false, {0, 3}, 5},
        {"uncheck all", [&] { session.CheckAll(false); }, false, {0, 3}, 0},
    };
    for (const Case& c : cases) {
        session.Open(file.path());
        session.SplitAt(3 * kSector);
        // The split that prepares the row has set the mark; cleared here, what is read afterwards
        // comes from the row's edit alone.
        session.SetModified(false);
        host.changes.clear();
        c.edit();
        EXPECT_EQ(session.Modified(), c.modified) << c.what;
        std::vector<uint32_t> expected;
        for (uint32_t s : c.starts) expected.push_back(s * kSector);
        EXPECT_EQ(Starts(session.Tracks()), expected) << c.what;
        EXPECT_EQ(session.Tracks().CheckedLength(), c.checkedSectors * kSector) << c.what;
        EXPECT_EQ(host.Count(TSessionChange::UpdatesSuspended), host.Count(TSessionChange::UpdatesResumed))
            << c.what;
    }
    // A split after a rename numbers the automatic names anew: the last of three tracks gets 03,
    // while the name given to the second stays where it is.
    session.Open(file.path());
    session.SplitAt(3 * kSector);
    session.Rename(1, "Intro");
    session.SplitAt(6 * kSector);
    EXPECT_EQ(session.Tracks().Row(1).Name, "Intro") << "a name the user gave survives a split";
    EXPECT_EQ(session.Tracks().Row(2).Name, BaseOf(file.path()) + "03");
    // A name that would lead the track's file out of the output folder is refused, for the
    // window and the command line alike.
    for (const char* bad : {"../x", "a/b", ".."}) {
        // The refusal comes before the name is stored, so the row keeps its automatic name.
        EXPECT_THROW(session.Rename(2, bad), EUserError) << bad;
        EXPECT_EQ(session.Tracks().Row(2).Name, BaseOf(file.path()) + "03") << bad;
    }
}

TEST_F(EditorSessionTest, ClearAllSplitsAsksAndStartsOver) {
    TempFile file(StereoWav(Loud(6)));
    for (const TSessionAnswer answer : {saYes, saNo}) {
        session.Open(file.path());
        session.SplitAt(2 * kSector);
        session.SplitAt(4 * kSector);
        host.questions.clear();
        host.answer = answer;
        // The result tells the caller whether the splits were cleared; on No it is false and the
        // three tracks stay.
        EXPECT_EQ(session.ClearAllSplits(), answer == saYes);
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].text, "Are you sure you want to lose all your split points and start over?");
        EXPECT_EQ(host.questions[0].answers, unsigned(saYes | saNo));
        EXPECT_EQ(session.Tracks().Count(), answer == saYes ? 1u : 3u);
    }
    session.Close();
    host.questions.clear();
    EXPECT_FALSE(session.ClearAllSplits());
    EXPECT_TRUE(host.questions.empty()) << "no tracks, no question";
}

// The index wraps round a table of eight in both directions: 13 gives 5, and -9 gives 7, because
// -9 + 16 = 7. The plain remainder in C++ would be -1 for -9 and lead outside the array.
TEST_F(EditorSessionTest, TrackColoursRepeatEveryEightTracks) {
    std::array<uint32_t, 8> colors{};
    for (size_t k = 0; k < colors.size(); ++k) colors[k] = uint32_t(0x100000 * (k + 1));
    session.SetTrackColors(colors);
    for (const auto& [index, color] : std::vector<std::pair<int, uint32_t>>{
             {0, colors[0]}, {7, colors[7]}, {8, colors[0]}, {13, colors[5]}, {-1, colors[7]}, {-9, colors[7]}})
        EXPECT_EQ(session.TrackColor(index), color) << index;

    TempFile file(StereoWav(Loud(4)));
    session.Open(file.path());
    session.SplitAt(2 * kSector);
    // The colour is stored in the row when the track is made, so the table has to be set before
    // the document is opened.
    EXPECT_EQ(session.Tracks().Row(0).Data.Color, colors[0]);
    EXPECT_EQ(session.Tracks().Row(1).Data.Color, colors[1]);
}

// ---- auto-split ---------------------------------------------------------------------------

TEST_F(EditorSessionTest, AutoSplitStartsOverAndSplitsInsideLongSilences) {
    // Sectors: 4 loud, 3 silent, 4 loud, 1 silent, 2 loud, 3 silent (17 in all).
    std::vector<int16_t> levels = Loud(4);
    // The silences end up at sectors 4 to 6, at 11, and at 14 to 16, where the last one runs to
    // the end of the data.
    levels.insert(levels.end(), 3, 0);
    const auto more = Loud(4);
    levels.insert(levels.end(), more.begin(), more.end());
    levels.push_back(0);
    levels.insert(levels.end(), 2, 9000);
    levels.insert(levels.end(), 3, 0);
    TempFile file(StereoWav(levels));
    struct Case {
        int relpos;
        uint32_t minRun;
        std::vector<uint32_t> starts;  // in sectors
    };
    // relpos is a percentage of the silence, counted from its start and rounded down. At 50, the
    // run of 3 from sector 4 gives 4 + 1 = 5 and the one from 14 gives 15. At 100 they give 7 and
    // 17, the latter past the last sector, 16. With minRun 0 the single silent sector at 11 counts
    // too and splits at 11 itself.
    const Case cases[] = {
        {50, 2, {0, 5, 15}},
        {0, 2, {0, 4, 14}},
        {100, 2, {0, 7, 16}},  // the end of the data is clamped to the last sector
        {50, 3, {0}},          // a run must be longer than minRun
        {50, 0, {0, 5, 11, 15}},
    };
    session.Open(file.path());
    for (const Case& c : cases) {
        // No row expects a start at sector 1, so this split would show up if the scan added to the
        // list rather than starting over.
        session.SplitAt(kSector);  // replaced by what the scan finds
        session.SetModified(false);
        session.AutoSplit(-512, 512, c.relpos, c.minRun);
        std::vector<uint32_t> expected;
        for (uint32_t s : c.starts) expected.push_back(s * kSector);
        EXPECT_EQ(Starts(session.Tracks()), expected) << "relpos " << c.relpos << " minRun " << c.minRun;
        EXPECT_TRUE(session.Modified());
    }
}

// A command that builds the list anew and ends with the list it began with changed nothing:
// no unsaved-changes mark, no undo step. One that took splits away did change something.
TEST_F(EditorSessionTest, ARebuildThatEndsWhereItBeganChangesNothing) {
    // Sectors: 4 loud, 3 silent, 4 loud.
    std::vector<int16_t> levels = Loud(4);
    levels.insert(levels.end(), 3, 0);
    const auto more = Loud(4);
    levels.insert(levels.end(), more.begin(), more.end());
    TempFile file(StereoWav(levels));
    // The sheet names the open file, so no question about another file gets in the way. Its one
    // track starts at ten minutes, far past 11 sectors of data, so nothing of it can be placed.
    const std::string pastTheEnd =
        "FILE \"" + file.path() + "\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 10:00:00\r\n";
    struct Case {
        const char* what;
        std::function<void()> before;  // after opening
        bool modifiedBefore;
        std::function<void()> command;
        bool modified;
        bool undoable;
        std::vector<uint32_t> starts;  // in sectors
    };
    // Sector 5 is where the scan at 50 percent puts its split in the silence of sectors 4 to 6, so
    // scanning after this ends with the very same list.
    const auto split = [&] { session.SplitAt(5 * kSector); };
    const auto nothing = [] {};
    // A run must be longer than 10 sectors here and the silence has 3, so nothing is found; the
    // next one asks for more than 2 and finds it.
    const auto autoSplitFindingNothing = [&] { session.AutoSplit(-512, 512, 50, 10); };
    const auto autoSplitFindingTheGap = [&] { session.AutoSplit(-512, 512, 50, 2); };
    const auto relativeFindingNothing = [&] { session.AutoSplitRelative(TRelativeSplitOptions{}); };
    const auto cueDroppingEveryTrack = [&] {
        TMemorySource source(pastTheEnd);
        session.LoadCueSheet(source, TempDir() + "/dropped.cue");
    };
    const Case cases[] = {
        {"auto split finding nothing", nothing, false, autoSplitFindingNothing, false, false, {0}},
        {"relative auto split finding nothing", nothing, false, relativeFindingNothing, false, false, {0}},
        {"a cue sheet whose every track is dropped", nothing, false, cueDroppingEveryTrack, false, false, {0}},
        {"auto split finding the splits there are", split, false, autoSplitFindingTheGap, false, false, {0, 5}},
        {"unsaved before: still unsaved", split, true, autoSplitFindingTheGap, true, false, {0, 5}},
        {"auto split finding nothing where there were splits", split, false, autoSplitFindingNothing, true, true,
         {0}},
        {"auto split finding other splits", [&] { session.SplitAt(2 * kSector); }, false, autoSplitFindingTheGap,
         true, true, {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.Open(file.path());
        c.before();
        // Saving clears the mark for unsaved changes but keeps the splits made by the row, so the
        // command starts from a list that is not empty and yet counts as saved.
        session.SaveCueSheet(TempDir() + "/rebuild-saved.cue");
        if (c.modifiedBefore) session.SetModified(true);
        // The row's own split may already have left an undo step. A command that changes nothing
        // must leave this as it was, which need not mean that there is nothing to undo.
        const bool couldUndo = session.CanUndo();
        c.command();
        EXPECT_EQ(session.Modified(), c.modified);
        std::vector<uint32_t> expected;
        for (uint32_t s : c.starts) expected.push_back(s * kSector);
        EXPECT_EQ(Starts(session.Tracks()), expected);
        // The caption belongs to the step Undo would take back next. It carries the command's name
        // just when the command recorded a step; otherwise it is still that of the split before
        // it, or of no step.
        EXPECT_EQ(session.UndoCaption() == "Auto Split" || session.UndoCaption() == "Load Cue Sheet", c.undoable)
            << session.UndoCaption();
        if (!c.undoable) {
            EXPECT_EQ(session.CanUndo(), couldUndo);
        }
    }
    std::remove((TempDir() + "/rebuild-saved.cue").c_str());
}

TEST_F(EditorSessionTest, AutoSplitRelativeStartsOverAndSplitsInEveryGapOfARecordSide) {
    const TRecordSide side = MakeRecordSide(ShortSideRecipe(103, 24000, 2, 16));
    const std::string path = TempDir() + "/session-side.wav";
    WriteRecordSide(side, path.c_str());
    session.Open(path);
    // Taken from the opened document and not from kSector, so the positions follow this file's own
    // format.
    const uint32_t sector = session.Doc().FSectorBytes;
    // Run once with a count of 0 and once with the true number of tracks; both have to find the
    // same gaps.
    for (int tracks : {0, int(side.Gaps.size() + 1)}) {
        session.SplitAt(sector);  // replaced by what the analysis finds
        session.SetModified(false);
        TRelativeSplitOptions options;
        options.TrackCount = tracks;
        const TRelativeSplitPlan plan = session.AutoSplitRelative(options);
        ASSERT_EQ(session.Tracks().Count(), side.Gaps.size() + 1) << tracks << " tracks";
        for (size_t k = 0; k < side.Gaps.size(); ++k) {
            // The gap's bounds are fractions of a sector while a split lies on a whole one, so the
            // lower bound is rounded down and the upper one up before they are compared.
            const uint32_t start = session.Tracks().Row(k + 1).Data.Start / sector;
            EXPECT_GE(start, std::floor(side.Gaps[k].First)) << "gap " << k;
            EXPECT_LE(start, std::ceil(side.Gaps[k].End)) << "gap " << k;
        }
        EXPECT_TRUE(session.Modified());
        // There is one row more than there are gaps, so this index is the last row.
        EXPECT_EQ(session.Marker(), session.Tracks().Row(side.Gaps.size()).Data.Start) << "the marker rests on the last split";
        EXPECT_TRUE(plan.HasFloor);
        EXPECT_TRUE(plan.CountMet);
    }
    session.Close();
    std::remove(path.c_str());
}

// Music from 1 s to 35 s on a steady floor, gaps of 2 s centred at 14 and 26 s.
std::vector<int16_t> ThreeSongs() {
    // At 75 levels a second: 1 s of floor, 12 s of music up to 13 s, a gap to 15, 10 s of music to
    // 25, a gap to 27, 8 s of music to 35 and 1 s of floor, 36 s in all. The floor is 300 and not
    // 0, so the gaps are quiet but not silent.
    std::vector<int16_t> levels;
    auto add = [&](std::vector<int16_t> piece) { levels.insert(levels.end(), piece.begin(), piece.end()); };
    const std::vector<int16_t> hiss(150, 300);
    add(std::vector<int16_t>(75, 300));
    add(Loud(12 * 75));
    add(hiss);
    add(Loud(10 * 75));
    add(hiss);
    add(Loud(8 * 75));
    add(std::vector<int16_t>(75, 300));
    return levels;
}

TEST_F(EditorSessionTest, ImportTrackListSplitsNamesAndMarksTheDoubtfulInOneOperation) {
    TempFile file(StereoWav(ThreeSongs()));
    session.Open(file.path());
    session.SplitAt(5 * kSector);  // replaced by what the list places
    session.Rename(1, "typed by hand");
    session.SetModified(false);
    // The third boundary, at 20 s, has no gap within 3 s: it goes where the sound changes most
    // within 3 s of where the list puts it.
    const TParsedTrackList list = ParseTrackList("A1 Opening 0:13\nA2 AC/DC Tribute 0:06\nA3 Filler 0:06\nA4 Closing 0:09\n");
    ASSERT_TRUE(list.Ok());
    TGuideOptions options;
    // The window decides which boundary is doubtful: the gaps centred at 14 and 26 s lie within 3
    // s of where the list puts a boundary, whereas the nearest ones to 20 s are further away.
    options.WindowSeconds = 3;
    // Drops the reports of opening and preparing, so that the batches examined later are those of
    // the import.
    host.changes.clear();
    const TGuidePlan plan = session.ImportTrackList(list.Tracks, options);
    ASSERT_EQ(session.Tracks().Count(), 4u);
    // The lengths in the list add up to the 34 s of music that begin at 1 s: 1 + 13 = 14, then 20
    // and 26. The first track starts at 0 all the same and takes in the floor before the music.
    const uint32_t starts[] = {0, 14 * 75, 20 * 75, 26 * 75};
    // "AC/DC" cannot name a file: the automatic name stays.
    const std::string names[] = {"Opening", BaseOf(file.path()) + "02", "Filler", "Closing"};
    const bool doubtful[] = {false, false, true, false};
    for (size_t k = 0; k < 4; ++k) {
        const TTrackRow& row = session.Tracks().Row(k);
        // A boundary with a gap may be 1 s off, which keeps it in or at the edge of its 2 s gap.
        // The doubtful one may lie anywhere in its 3 s window, because the music there offers no
        // certain place.
        EXPECT_NEAR(double(row.Data.Start / kSector), starts[k], doubtful[k] ? 3 * 75 : 75) << k;
        EXPECT_EQ(row.Name, names[k]) << k;
        EXPECT_EQ(row.Data.Doubtful, doubtful[k]) << k;
        EXPECT_EQ(row.Data.UserNamed, k != 1) << k;
    }
    EXPECT_EQ(plan.Boundaries.size(), 3u);
    EXPECT_TRUE(session.Modified());
    // One outer batch: the window repaints the list once.
    std::vector<TSessionChange> batches;
    // Keeps the order of the two kinds. The first must open the outer batch and the last must
    // close it, with equal counts between them, so that inner batches of the single splits may
    // nest.
    for (TSessionChange c : host.changes)
        if (c == TSessionChange::UpdatesSuspended || c == TSessionChange::UpdatesResumed) batches.push_back(c);
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches.front(), TSessionChange::UpdatesSuspended);
    EXPECT_EQ(batches.back(), TSessionChange::UpdatesResumed);
    EXPECT_EQ(std::count(batches.begin(), batches.end(), TSessionChange::UpdatesSuspended),
              std::count(batches.begin(), batches.end(), TSessionChange::UpdatesResumed));
    // One step: Undo brings back the split and the name typed before it, Redo the import.
    EXPECT_EQ(session.UndoCaption(), "Import Track List");
    // The rebuilding, naming and marking count as one step. If the import recorded its splits one
    // by one, a single Undo would stop halfway and not bring back the two tracks from before.
    session.Undo();
    ASSERT_EQ(session.Tracks().Count(), 2u);
    EXPECT_EQ(session.Tracks().Row(1).Data.Start, 5 * kSector);
    EXPECT_EQ(session.Tracks().Row(1).Name, "typed by hand");
    EXPECT_FALSE(session.Tracks().Row(1).Data.Doubtful);
    // Redo must bring back names and doubts as well as starts, so the undo history has to hold
    // whole rows.
    session.Redo();
    ASSERT_EQ(session.Tracks().Count(), 4u);
    EXPECT_EQ(session.Tracks().Row(3).Name, "Closing");
    EXPECT_TRUE(session.Tracks().Row(2).Data.Doubtful);
    // A new import starts over: no doubt is left from the last one.
    const TParsedTrackList plain = ParseTrackList("Opening 0:13\nMiddle 0:12\nClosing 0:09\n");
    // 13 s and 12 s put the boundaries at 14 and 26 s, both inside a gap, so none of the new
    // tracks is doubtful. Marks kept by position from the earlier import would show on the third.
    session.ImportTrackList(plain.Tracks, TGuideOptions{});
    ASSERT_EQ(session.Tracks().Count(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_FALSE(session.Tracks().Row(k).Data.Doubtful) << k;
    EXPECT_EQ(session.Tracks().Row(1).Name, "Middle");
}

TEST_F(EditorSessionTest, TheAlbumIsKeptWithTheDocumentAndNumberedByTheTrackList) {
    // The test needs a folder of its own, because the cover is looked for beside the recording and
    // a shared folder could hold a stray one. The process number keeps parallel runs apart, and a
    // leftover folder is removed first.
    const std::string folder = TempDir() + "/album-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the session reads it.
    auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    const std::string path = folder + "/side b.wav";
    const Bytes wav = StereoWav(ThreeSongs());
    write(path, std::string(wav.begin(), wav.end()));
    session.Open(path);
    EXPECT_TRUE(session.Album().Empty());
    EXPECT_EQ(session.CoverPath(), "");
    TAlbum typed;
    typed.Title = "Typed Title";
    typed.Artist = "Typed Artist";
    typed.Comment = "two\nlines";
    // SetAlbum cleans what it stores: the line break in the comment becomes a space, so the album
    // read back can differ from the one handed in. It also counts as an unsaved change.
    session.SetAlbum(typed);
    EXPECT_EQ(session.Album().Comment, "two lines") << "a field is one line";
    EXPECT_TRUE(session.Modified());

    // A sheet's fields replace the typed ones; what it leaves out stays.
    const std::string sheet = folder + "/side.cue";
    // Has no TITLE, to show that a field the sheet lacks is not emptied. The PERFORMER above the
    // first TRACK belongs to the album, the one inside track 2 to that track alone.
    write(sheet, std::string("PERFORMER \"Sheet Artist\"\r\nREM DATE 1979\r\nFILE \"side b.wav\" WAVE\r\n"
                              "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
                              "    PERFORMER \"Guest\"\r\n    INDEX 01 00:14:00\r\n"));
    session.LoadCueSheet(sheet);
    EXPECT_EQ(session.Album().Title, "Typed Title");
    EXPECT_EQ(session.Album().Artist, "Sheet Artist");
    EXPECT_EQ(session.Album().Date, "1979");
    ASSERT_EQ(session.Tracks().Count(), 2u);
    EXPECT_EQ(session.Tracks().Row(1).Tags().Artist, "Guest");

    // Side B of a sleeve's list: its lines alone, numbered after side A, with their artists.
    const TParsedTrackList list = ParseTrackList("A1 First 0:10\nA2 Second 0:10\nB1 Band - Opening 0:13\n"
                                                 "B2 Other - Middle 0:12\nB3 Band - Closing 0:09\n");
    ASSERT_TRUE(list.Ok());
    // The list holds sides A and B. The side is checked before the old splits are dropped, so the
    // two tracks from the sheet survive the refusal.
    EXPECT_THROW(session.ImportTrackList(list.Tracks, TGuideOptions{}, "C"), EUserError);
    EXPECT_EQ(session.Tracks().Count(), 2u) << "an unknown side changes nothing";
    session.ImportTrackList(list.Tracks, TGuideOptions{}, "B");
    ASSERT_EQ(session.Tracks().Count(), 3u);
    EXPECT_EQ(session.Tracks().Row(1).Name, "Middle");
    EXPECT_EQ(session.Tracks().Row(1).Tags().Artist, "Other");
    // Two lines of side A come before B1, so numbering begins at 3, and the total of 5 counts both
    // sides although just three tracks are made here.
    EXPECT_EQ(session.Album().FirstTrack, 3);
    EXPECT_EQ(session.Album().TrackTotal, 5);
    EXPECT_EQ(session.Album().Title, "Typed Title");

    // A cover beside the recording, unless one is chosen.
    write(folder + "/folder.jpg", "not looked at yet");
    // The text in the file is no picture, which shows that the cover is found by its name at this
    // stage and its content is not examined.
    EXPECT_EQ(session.CoverPath(), folder + "/folder.jpg");
    TAlbum chosen = session.Album();
    chosen.CoverPath = "/elsewhere/front.png";
    // A chosen cover takes precedence over the one in the folder, and its path comes back as it
    // was given.
    session.SetAlbum(chosen);
    EXPECT_EQ(session.CoverPath(), "/elsewhere/front.png");

    // Another document starts without an album.
    session.Open(path);
    EXPECT_TRUE(session.Album().Empty());
    session.Close();
    std::filesystem::remove_all(folder);
}

// ---- cue sheets ---------------------------------------------------------------------------

// ---- the rows of a recording ------------------------------------------------------------

TEST_F(EditorSessionTest, ARecordingsRowsGrowWithItAreNoUnsavedChangeAndItsSplitsComeWithTheFile) {
    const WAVEFORMATEX format = DefaultWaveFormat();  // 44100 Hz 16-bit stereo
    const std::string name = "/music/side-a.wav";
    struct Step {
        const char* what;
        std::vector<uint32_t> splits;  // sectors
        uint32_t recorded;             // sectors
        std::vector<uint32_t> starts;  // sectors
        uint32_t lastLength;           // sectors
    };
    // The last length is what is recorded minus the last split in use: 30 - 12 = 18, 40 - 20 = 20.
    // A split at 45 with 45 recorded would make an empty track, so it is held back and track 3
    // keeps 45 - 20 = 25; one sector later it appears with length 1.
    const Step steps[] = {
        {"one row", {}, 10, {0}, 10},
        {"it grows", {}, 25, {0}, 25},
        {"a split found", {12}, 30, {0, 12}, 18},
        // The relative estimate may take a split back and place another.
        {"the estimate changed", {14, 20}, 40, {0, 14, 20}, 20},
        {"a split at the recorded end waits for audio after it", {14, 20, 45}, 45, {0, 14, 20}, 25},
        {"and comes with it", {14, 20, 45}, 46, {0, 14, 20, 45}, 1},
    };
    // With confirmation on, rows that counted as unsaved work would lead to a question when the
    // finished recording is opened further down.
    session.SetConfirmChanges(true);
    for (const Step& step : steps) {
        std::vector<uint64_t> positions;
        for (uint32_t s : step.splits) positions.push_back(s * kSector);
        // Each call hands over the full list of splits and replaces the rows shown before, so a
        // split missing from the new list disappears.
        session.ShowRecordingTracks(name, format, positions, step.recorded * kSector);
        std::vector<uint32_t> expected;
        for (uint32_t s : step.starts) expected.push_back(s * kSector);
        EXPECT_EQ(Starts(session.Tracks()), expected) << step.what;
        EXPECT_EQ(session.Tracks().Row(session.Tracks().Count() - 1).Data.Length, step.lastLength * kSector) << step.what;
        EXPECT_EQ(session.Tracks().CheckedLength(), step.recorded * kSector) << step.what;
        // The number depends on how many rows there are: a single one bears the plain file name,
        // and the first gets 01 as soon as a second one appears.
        EXPECT_EQ(session.Tracks().Row(0).Name, step.starts.size() == 1 ? "side-a" : "side-a01") << step.what;
        EXPECT_FALSE(session.Modified()) << step.what;
    }
    // Has to leave the session as empty and unmodified as before the recording, so that opening
    // the finished file starts cleanly.
    session.EndRecordingTracks();
    EXPECT_TRUE(session.Tracks().Empty());
    EXPECT_FALSE(session.Modified());

    // Opened, the recording gets them as the user's splits: unsaved, the marker at the start.
    std::vector<int16_t> levels = Loud(50);
    TempFile file(StereoWav(levels));
    session.Open(file.path());
    EXPECT_TRUE(host.questions.empty()) << "the recording's rows asked about unsaved changes";
    // Unlike the rows during recording, these splits belong to a document and are not yet saved
    // anywhere, hence the mark. The marker stays at 0 and does not follow the last split.
    session.PlaceSplits({14 * kSector, 20 * kSector, 45 * kSector});
    EXPECT_EQ(Starts(session.Tracks()), (std::vector<uint32_t>{0, 14 * kSector, 20 * kSector, 45 * kSector}));
    EXPECT_TRUE(session.Modified());
    EXPECT_EQ(session.Marker(), 0u);
}

TEST_F(EditorSessionTest, ASavedCueSheetLoadsBackIntoTheSameSplits) {
    TempFile file(StereoWav(Loud(10)));
    TempFile cue(Bytes{}, ".cue");
    session.Open(file.path());
    session.SplitAt(3 * kSector);
    // The odd 100 bytes are rounded off when the split is made, which is why the sheet, whose
    // times count whole sectors, can give back the same start.
    session.SplitAt(7 * kSector + 100);
    ASSERT_TRUE(session.Modified());
    session.SaveCueSheet(cue.path());
    EXPECT_FALSE(session.Modified());
    const Bytes written = ReadAll(cue.path());
    // Both in one folder: the sheet names the file without its folder.
    EXPECT_EQ(std::string(written.begin(), written.end()), CueSheetText(BaseOf(file.path()) + ".wav", session.Tracks()));

    // A second session on the same file, so the splits can come from nowhere but the sheet.
    TFakeHost otherHost;
    TEditorSession other(otherHost);
    other.Open(file.path());
    other.LoadCueSheet(cue.path());
    EXPECT_EQ(Starts(other.Tracks()), (std::vector<uint32_t>{0, 3 * kSector, 7 * kSector}));
    EXPECT_TRUE(otherHost.questions.empty()) << "the sheet names the open file";
    // Loading a sheet counts as a change of the splits even though they have just come from a
    // file.
    EXPECT_TRUE(other.Modified());

    EXPECT_THROW(other.LoadCueSheet(TempDir() + "/no-such.cue"), EUserError);
}

TEST_F(EditorSessionTest, TheCdSheetsAndTheBurnCheckGoThroughTheSession) {
    // 600 sectors at 75 a second are 8 s, the time both readouts show as used.
    TempFile file(StereoWav(Loud(600)));
    const std::string folder = file.path().substr(0, file.path().rfind('/'));
    const std::string bare = file.path().substr(folder.size() + 1);
    TempFile cue(Bytes{}, ".cue"), toc(Bytes{}, ".toc");
    session.Open(file.path());
    session.SplitAt(300 * kSector);
    session.Rename(1, "Second");
    EXPECT_EQ(BurnReadout(session.BurnCheck()), "fits 80 min: 0:08 used");
    session.SetDiscMinutes(74);
    EXPECT_EQ(BurnReadout(session.BurnCheck()), "fits 74 min: 0:08 used");

    // Saved before the CD cue sheet, because that one clears the mark for unsaved changes and
    // would hide whether the TOC file did so too.
    session.SaveTocFile(toc.path());
    EXPECT_TRUE(session.Modified()) << "a TOC file does not load back";
    session.SaveCdCueSheet(cue.path());
    EXPECT_FALSE(session.Modified());
    const Bytes sheet = ReadAll(cue.path());
    EXPECT_TRUE(std::string(sheet.begin(), sheet.end()).starts_with("TITLE \"" + session.Doc().FBaseName + "\"\r\nFILE \"" + bare + "\" WAVE\r\n"));
    const Bytes tocText = ReadAll(toc.path());
    EXPECT_NE(std::string(tocText.begin(), tocText.end()).find("    TITLE \"Second\"\n"), std::string::npos);

    // The names come back; a start past the end is left out with a warning to the host.
    std::string withExtra(sheet.begin(), sheet.end());
    // 9 s lies past the 8 s of data, so this third track is dropped and the two before it still
    // load.
    withExtra += "  TRACK 03 AUDIO\r\n    INDEX 01 00:09:00\r\n";
    // Clears the splits and the name, so that what is checked afterwards has been read from the
    // sheet and is not left over.
    session.ResetTracks();
    TMemorySource source(withExtra);
    session.LoadCueSheet(source, cue.path());
    ASSERT_EQ(session.Tracks().Count(), 2u);
    EXPECT_EQ(session.Tracks().Row(1).Name, "Second");
    EXPECT_EQ(host.warnings, std::vector<std::string>{BeyondEndWarning(1)});
}

TEST_F(EditorSessionTest, ACueSheetNamingAnotherFileAsksWhetherToOpenIt) {
    TempFile mine(StereoWav(Loud(10)));
    TempFile theirs(StereoWav(Loud(12)));
    std::string sheet;
    {
        // Makes the sheet in a session of its own, which is gone before the fixture's session
        // starts; the sheet names the other file by its full path.
        TFakeHost h;
        TEditorSession s(h);
        s.Open(theirs.path());
        s.SplitAt(2 * kSector);
        s.SplitAt(9 * kSector);
        sheet = CueSheetText(theirs.path(), s.Tracks());
    }
    struct Case {
        TSessionAnswer answer;
        std::string file;              // the document afterwards
        std::vector<uint32_t> starts;  // in sectors
    };
    // Yes opens the named file and splits it, No puts the sheet's splits on the open document, and
    // Cancel changes nothing and keeps the split at 5. The start at sector 9 still fits the 10
    // sectors of the open file, so No loses no track.
    const Case cases[] = {
        {saYes, theirs.path(), {0, 2, 9}},
        {saNo, mine.path(), {0, 2, 9}},
        {saCancel, mine.path(), {0, 5}},
    };
    for (const Case& c : cases) {
        session.Open(mine.path());
        session.SplitAt(5 * kSector);
        host.questions.clear();
        // Opening and splitting have reported changes already. Cleared here, a stop of playback
        // can come from the loading alone, and it is expected just where the document is replaced.
        host.changes.clear();
        host.answer = c.answer;
        TMemorySource source(sheet);
        session.LoadCueSheet(source, "/music/side.cue");
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].text, OpenAssociatedQuestion(theirs.path()));
        EXPECT_EQ(host.questions[0].answers, unsigned(saYes | saNo | saCancel));
        EXPECT_EQ(host.questions[0].byDefault, saYes);
        EXPECT_EQ(session.Doc().FFileName, c.file) << c.answer;
        std::vector<uint32_t> expected;
        for (uint32_t s : c.starts) expected.push_back(s * kSector);
        EXPECT_EQ(Starts(session.Tracks()), expected) << c.answer;
        EXPECT_EQ(host.Count(TSessionChange::StopPlayback) > 0, c.answer == saYes) << c.answer;
    }
}

// ---- export -------------------------------------------------------------------------------

TEST_F(EditorSessionTest, ExportWritesTheCheckedTracksAndSavesTheChanges) {
    const std::vector<int16_t> levels = Loud(6);
    TempFile file(StereoWav(levels));
    ScratchDir out("session-export");
    session.Open(file.path());
    session.SplitAt(2 * kSector);
    session.SplitAt(5 * kSector);
    session.SetChecked(1, false);
    // The unchecked middle track of 3 sectors is left out; the two others count their data and a
    // further 54 bytes each.
    EXPECT_EQ(session.RequiredExportBytes(), 2 * kSector + 54 + kSector + 54);

    session.Export(out.path() + "/");
    EXPECT_FALSE(session.Modified());
    const Bytes data = SectorData(levels);
    const std::string base = BaseOf(file.path());
    // A track keeps the number of its row, so with the second one unchecked the files are 01 and
    // 03 and the numbering is not closed up.
    const struct {
        std::string name;
        uint32_t first, sectors;
    } written[] = {{base + "01", 0, 2}, {base + "03", 5, 1}};
    for (const auto& w : written) {
        const Bytes bytes = ReadAll(out / (w.name + ".wav"));
        ASSERT_EQ(bytes.size(), 44 + w.sectors * kSector) << w.name;
        // Compares the samples behind the 44-byte header with the same stretch of the source. This
        // catches a file of the right length that was read from the wrong place.
        EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), data.begin() + w.first * kSector)) << w.name;
    }
    EXPECT_FALSE(std::filesystem::exists(out / (base + "02.wav")));
    EXPECT_EQ(host.progress.described,
              (std::vector<std::string>{"Writing: " + base + "01", "Writing: " + base + "03"}));

    // A failed export leaves the changes unsaved.
    session.SplitAt(kSector);
    // The folder does not exist, so the export fails on its first file. The mark is cleared only
    // by an export that went through; otherwise the user could close without being asked.
    EXPECT_THROW(session.Export(out / "missing/"), EUserError);
    EXPECT_TRUE(session.Modified());
}

}  // namespace

namespace {

TEST_F(EditorSessionTest, OnlySplitsByHandSnapAndOnlyWhenAsked) {
    std::vector<int16_t> levels = Loud(100);
    // One sector that is nearly silent among loud ones, 12 sectors after the split asked for,
    // gives snapping a single clear target.
    levels[62] = 3;
    TempFile file(StereoWav(levels));
    struct Case {
        const char* what;
        bool snap;
        bool byHand;
        uint32_t expected;  // sector of the split
    };
    const Case cases[] = {
        {"by hand, snap off", false, true, 50},
        {"by hand, snap on: the quiet sector 12 sectors on", true, true, 62},
        {"by a rule (auto-split, cue sheet), snap on", true, false, 50},
    };
    for (const Case& c : cases) {
        session.Open(file.path());
        session.SetSnapSplits(c.snap);
        // Split works from the marker and is the way of a user; SplitAt takes a position and is
        // the way of the rules. Both get the same 30 bytes past sector 50, which are rounded down
        // when nothing snaps.
        if (c.byHand) {
            session.SetMarker(50 * kSector + 30);
            session.Split();
        } else {
            session.SplitAt(50 * kSector + 30);
        }
        EXPECT_EQ(Starts(session.Tracks()), (std::vector<uint32_t>{0, c.expected * kSector})) << c.what;
        if (c.byHand) {
            // Divided down to sectors, because the check is about which sector the marker is in
            // and not about its exact byte.
            EXPECT_EQ(session.Marker() / kSector, c.expected) << c.what << ": the marker goes with it";
        }
    }
}

}  // namespace

// ---- splits kept by a shutdown ------------------------------------------------------------

namespace keptsplits {

std::vector<std::string> Names(const TTrackList& tracks) {
    std::vector<std::string> names;
    for (size_t k = 0; k < tracks.Count(); ++k) names.push_back(tracks.Row(k).Name);
    return names;
}

TEST_F(EditorSessionTest, UnsavedSplitsKeptAtShutdownAreOfferedOnceAtTheNextOpening) {
    const std::string folder = TempDir() + "/kept-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    TempFile file(StereoWav(Loud(10)));
    session.Open(file.path());
    // Nothing to keep before a change, and no sheet appears for it.
    EXPECT_EQ(KeepUnsavedSplits(session, folder), "");
    // Even the folder must not appear when there is nothing to keep.
    EXPECT_FALSE(std::filesystem::exists(folder));
    session.SplitAt(3 * kSector);
    session.SplitAt(7 * kSector);
    session.Rename(1, "Second song");
    TAlbum album;
    album.Title = "Typed before the shutdown";
    // A first track number other than the usual one shows that the numbering is kept along with
    // the text fields.
    album.FirstTrack = 4;
    session.SetAlbum(album);
    // Worked out independently of the keeping, so the comparison below proves that the sheet is
    // stored where the next opening will look for it.
    const std::string kept = KeptSplitsPathFor(folder, file.path());
    ASSERT_NE(kept, "");

    // No first, then Yes: each answer removes the sheet, so it is kept again in between.
    for (const TSessionAnswer answer : {saNo, saYes}) {
        SCOPED_TRACE(answer);
        // The fixture's session plays the program that is shut down. It stays open and modified
        // throughout, so it can keep the same splits a second time.
        ASSERT_EQ(KeepUnsavedSplits(session, folder), kept);
        TFakeHost nextHost;
        nextHost.answer = answer;
        TEditorSession next(nextHost);
        next.Open(file.path());
        // The result says whether splits were brought back: false on No, and also when nothing was
        // kept, as with the third session below.
        EXPECT_EQ(OfferKeptSplits(next, nextHost, folder), answer == saYes);
        ASSERT_EQ(nextHost.questions.size(), 1u);
        EXPECT_EQ(nextHost.questions[0].byDefault, saYes);
        EXPECT_FALSE(std::filesystem::exists(kept)) << "offered once";
        if (answer == saYes) {
            EXPECT_EQ(Starts(next.Tracks()), Starts(session.Tracks()));
            EXPECT_EQ(Names(next.Tracks()), Names(session.Tracks()));
            // Compares the album as a whole, so a field that the kept sheet failed to carry would
            // show here.
            EXPECT_EQ(next.Album(), album);
            EXPECT_TRUE(next.Modified()) << "the splits are still unsaved";
        } else {
            EXPECT_EQ(next.Tracks().Count(), 1u);
            EXPECT_FALSE(next.Modified());
        }
        // Nothing kept now: the next opening asks nothing.
        TFakeHost quietHost;
        TEditorSession quiet(quietHost);
        quiet.Open(file.path());
        EXPECT_FALSE(OfferKeptSplits(quiet, quietHost, folder));
        EXPECT_TRUE(quietHost.questions.empty());
    }
    std::filesystem::remove_all(folder);
}

// However the kept sheet came about, Yes brings its splits back to the document it was kept
// for; the sheet goes only once they are back, and it is private to the user.
TEST_F(EditorSessionTest, KeptSplitsComeBackWhateverPathTheRecordingWasOpenedBy) {
    const std::string folder = TempDir() + "/kept-paths-" + std::to_string(::getpid());
    TempFile file(StereoWav(Loud(10)));
    const std::string relative = std::filesystem::relative(file.path()).string();
    // Makes sure the path really is relative; otherwise the first row would just repeat the
    // second.
    ASSERT_NE(relative.front(), '/');
    struct Row {
        const char* what;
        // A function and not a ready path, because the folder is emptied at the start of each
        // round and the sheet must be made after that.
        std::function<std::string()> keep;  // the kept sheet's path
        bool loads;
    };
    auto keepAfterOpening = [&](const std::string& path) {
        session.Open(path);
        session.SplitAt(3 * kSector);
        session.SplitAt(7 * kSector);
        return KeepUnsavedSplits(session, folder);
    };
    auto keepText = [&](const std::string& text) {
        // The hand-written sheet is put under the name that belongs to this recording, as the
        // offer finds sheets by that name.
        const std::string path = KeptSplitsPathFor(folder, file.path());
        std::filesystem::create_directories(folder);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    // Cue times are minutes, seconds and frames of 1/75 s, so 00:00:03 is sector 3 and 00:00:07 is
    // sector 7, the same starts the first two rows make by splitting. The last row has an INDEX
    // before any TRACK and a time of two fields.
    const Row rows[] = {
        {"opened by a relative path", [&] { return keepAfterOpening(relative); }, true},
        {"opened by an absolute path", [&] { return keepAfterOpening(file.path()); }, true},
        {"kept by an older version, naming it relative to where it was opened",
         [&] { return keepText("FILE " + relative + " WAVE\r\n  TRACK 01 AUDIO   ;a\r\n    INDEX 01 00:00:00\r\n"
                               "  TRACK 02 AUDIO   ;b\r\n    INDEX 01 00:00:03\r\n  TRACK 03 AUDIO   ;c\r\n"
                               "    INDEX 01 00:00:07\r\n"); },
         true},
        {"a sheet that cannot be read back", [&] { return keepText("FILE x.wav WAVE\r\n    INDEX 01 0:3\r\n"); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(folder);
        const std::string kept = row.keep();
        ASSERT_NE(kept, "");
        TFakeHost nextHost;
        nextHost.answer = saYes;
        TEditorSession next(nextHost);
        next.Open(file.path());
        if (row.loads) {
            EXPECT_TRUE(OfferKeptSplits(next, nextHost, folder));
            EXPECT_EQ(Starts(next.Tracks()), (std::vector<uint32_t>{0, 3 * kSector, 7 * kSector}));
            // A second question would be the one about opening another file. It must not come even
            // where the sheet names the recording by a different path from the one that is open.
            EXPECT_EQ(nextHost.questions.size(), 1u) << "only the question of the kept splits";
            EXPECT_FALSE(std::filesystem::exists(kept));
        } else {
            // The failure is passed on to the caller rather than swallowed, and the sheet is
            // removed after a successful load, so a failed one does not cost the user the splits.
            EXPECT_THROW(OfferKeptSplits(next, nextHost, folder), EUserError);
            EXPECT_TRUE(std::filesystem::exists(kept)) << "kept for the next opening";
        }
    }
    // Made as the settings are: the folder 0700 (also one an older version made wider), the
    // sheet 0600.
    std::filesystem::remove_all(folder);
    // The folder is made beforehand and set wider than it should be, so the check proves that
    // keeping narrows an existing folder and does not just create new ones correctly.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const std::string kept = keepAfterOpening(file.path());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask takes away the file type, which stat reports in the same field as the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(folder);
}

TEST_F(EditorSessionTest, KeptSplitsBelongToTheFileItselfNotToItsName) {
    const std::string folder = TempDir() + "/kept-id-" + std::to_string(::getpid());
    // Two files of equal content, so different sheet paths cannot come from what is in them.
    TempFile a(StereoWav(Loud(4)));
    TempFile b(StereoWav(Loud(4)));
    EXPECT_NE(KeptSplitsPathFor(folder, a.path()), KeptSplitsPathFor(folder, b.path()));
    const std::string moved = a.path() + ".moved.wav";
    const std::string before = KeptSplitsPathFor(folder, a.path());
    std::filesystem::rename(a.path(), moved);
    const std::string after = KeptSplitsPathFor(folder, moved);
    // Cuts the last two parts that begin with a dash off the sheet's path: the first search finds
    // the inode, the second, starting just before it, the device. What stands in front may change
    // with the file's name and is left out.
    const auto identity = [](const std::string& path) {
        const size_t ino = path.rfind('-');
        return path.substr(path.rfind('-', ino - 1));
    };
    EXPECT_EQ(identity(after), identity(before)) << "same device and inode after a move";
    // Puts the file back under the name that its TempFile knows.
    std::filesystem::rename(moved, a.path());
    // A file that is not there has no identity to name a sheet by, and without a folder there is
    // nowhere to put one. Both give an empty path, which callers have to check before using it.
    EXPECT_EQ(KeptSplitsPathFor(folder, "/no/such/file.wav"), "");
    EXPECT_EQ(KeptSplitsPathFor("", a.path()), "");
}

}  // namespace keptsplits
