// Undo and redo through the editing session: every kind of step brings back the rows exactly
// (names, checks, colours, times), the format and the unsaved-changes mark, and a long random
// run of commands, undos and redos stays in step with a plain model.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/session/SessionTesting.h"
#include "core/tracks/TrackListMirror.h"
#include "session/EditorSession.h"
#include "support/WavBytes.h"
#include "tracks/CueSheet.h"

namespace {

using namespace sw;
using namespace swtest;

// Everything a row holds, as one line, so a failure shows what differs.
std::string RowText(const TTrackRow& r) {
    // One line holds name, check state, start+length, colour in hex, naming, doubt and the two
    // shown texts, joined with "|". A track coloured 0x222222 prints 222222 in the fourth place.
    // Tags are not in it; ImageOf collects them separately.
    std::ostringstream s;
    s << r.Name << "|" << (r.Checked ? "on" : "off") << "|" << r.Data.Start << "+" << r.Data.Length << "|"
      << std::hex << r.Data.Color << std::dec << "|" << (r.Data.UserNamed ? "user" : "auto") << "|"
      << (r.Data.Doubtful ? "doubtful" : "sure") << "|" << r.StartText << "|" << r.TimeText;
    return s.str();
}

// A snapshot of what the tests expect undo and redo to bring back. The defaulted comparison goes
// member by member, so a field added here is checked by every comparison of images without further
// code.
struct TImage {
    std::vector<std::string> rows;
    WAVEFORMATEX format;
    uint64_t checkedLength;
    TAlbum album;
    std::vector<TTrackTags> tags;
    bool operator==(const TImage&) const = default;
};

// GoogleTest uses this to print the images when a comparison fails. It prints a selection: two
// images that differ just in the album's disc number, say, compare unequal but print alike.
std::ostream& operator<<(std::ostream& out, const TImage& image) {
    for (const std::string& r : image.rows) out << "\n  " << r;
    out << "\n  " << image.format.nChannels << " ch " << image.format.nSamplesPerSec << " Hz, checked "
        << image.checkedLength << ", album \"" << image.album.Title << "\" by \"" << image.album.Artist << "\"";
    for (const TTrackTags& t : image.tags) out << " [" << t.Artist << "]";
    return out;
}

// Rows and tags start empty and are filled in list order, so index k in both means the same track.
// The format is part of the image because a format change is an undoable step too.
TImage ImageOf(const TEditorSession& session) {
    TImage image{{}, session.Doc().FFormat, session.Tracks().CheckedLength(), session.Album(), {}};
    for (size_t k = 0; k < session.Tracks().Count(); ++k) {
        image.rows.push_back(RowText(session.Tracks().Row(k)));
        image.tags.push_back(session.Tracks().Row(k).Tags());
    }
    return image;
}

// What a view shows of each row: from the mirror, which hears only the observer calls, and
// from the list itself.
std::vector<std::string> Shown(const std::vector<TTrackRow>& rows) {
    // Takes plain rows so that the mirror's copy and the real list pass through the same
    // formatting; a difference then comes from the rows themselves.
    std::vector<std::string> shown;
    for (const TTrackRow& r : rows)
        shown.push_back(r.Name + "|" + r.StartText + "|" + r.TimeText + "|" + std::to_string(r.Data.Color) + "|" +
                        (r.Checked ? "on" : "off"));
    return shown;
}

std::vector<std::string> Shown(const TTrackList& tracks) {
    std::vector<TTrackRow> rows;
    for (size_t k = 0; k < tracks.Count(); ++k) rows.push_back(tracks.Row(k));
    return Shown(rows);
}

// Loud stretches with silent gaps of 4 sectors after sectors 10, 24 and 40; 60 sectors in all.
std::vector<int16_t> SideWithGaps() {
    // One level per sector. Zeroing starts at the gap's first sector, so the silent ones are 10 to
    // 13, 24 to 27 and 40 to 43.
    std::vector<int16_t> levels = Loud(60);
    for (uint32_t gap : {10u, 24u, 40u})
        for (uint32_t s = gap; s < gap + 4; ++s) levels[s] = 0;
    return levels;
}

// Fixture with one session on the 60-sector file, a fake host that answers its questions, and a
// mirror fed by the track list's observer calls. Tests that need history start from OpenEdited,
// take an image, act, and compare images.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a file is opened, because row colours are part of the images. Sessions that
        // are to match this one must be given the same colours, as the random run does for its
        // replay.
        colors = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777, 0x888888};
        session.SetTrackColors(colors);
        session.SetTrackListObserver(&mirror);
    }
    // Three splits, a name of the user's, an unchecked track; saved as a cue sheet.
    void OpenEdited() {
        session.Open(file.path());
        // Gives four rows starting at sectors 0, 12, 26 and 44. Row numbers in the tests refer to
        // this layout: row 1 starts at 12 and becomes "Intro", row 2 starts at 26 and is
        // unchecked.
        for (uint32_t s : {12u, 26u, 44u}) session.SplitAt(s * kSector);
        session.Rename(1, "Intro");
        // Kept as the last edit: the tests expect "Uncheck Track" as the undo caption when they
        // are back at the end of this set-up.
        session.SetChecked(2, false);
        // Saving after the edits puts the saved mark on the last of them, not on the opened state,
        // so undoing one further step gives an unsaved-changes mark of false.
        session.SaveCueSheet(saved.path());
        // The ASSERT macros return from the function they stand in, so this helper, like the
        // lambdas in the table of steps, has to return void.
        ASSERT_FALSE(session.Modified());
    }

    TempFile file{StereoWav(SideWithGaps())};
    TempFile saved{Bytes{}, ".cue"};
    // The order of these members matters: the session is built from the host and the mirror from
    // the session's track list, and members are initialised in the order they are declared.
    TFakeHost host;
    TEditorSession session{host};
    TMirror mirror{session.Tracks()};
    std::array<uint32_t, 8> colors{};
    TImage expected;  // what a run of commands gave, for a second run to meet
};

TEST_F(UndoTest, EveryKindOfStepComesBackExactly) {
    // Another set of splits, as a cue sheet of the same file.
    TempFile otherSheet{Bytes{}, ".cue"};
    {
        // The sheet is made in a session of its own, so that the history under test holds nothing
        // of these edits.
        TFakeHost otherHost;
        TEditorSession other(otherHost);
        other.Open(file.path());
        for (uint32_t s : {5u, 30u}) other.SplitAt(s * kSector);
        other.Rename(2, "Coda");
        other.SaveCueSheet(otherSheet.path());
    }
    // The same with the album's fields and a track's artist.
    TempFile albumSheet{Bytes{}, ".cue"};
    {
        TFakeHost otherHost;
        TEditorSession other(otherHost);
        other.Open(file.path());
        other.SplitAt(5 * kSector);
        TAlbum album;
        album.Title = "Side";
        album.Artist = "Band";
        other.SetAlbum(album);
        TTrackTags guest;
        guest.Artist = "Guest";
        other.SetTrackTags(1, guest);
        other.SaveCueSheet(albumSheet.path());
    }
    TAlbum album;
    album.Title = "Typed";
    album.DiscNumber = 2;
    TTrackTags artist;
    artist.Artist = "Someone";
    WAVEFORMATEX mono = DefaultWaveFormat();
    mono.nChannels = 1;
    mono.nAvgBytesPerSec /= 2;
    mono.nBlockAlign /= 2;

    // A step and the caption it must leave for undo, which redo must show as well. Times read as
    // minutes, seconds and sectors: a split at 33 sectors plus 17 is captioned 00:00.33.
    // DeleteSplit(1) and DeleteSplit(0) both name sector 12, since row 0 has no split at its own
    // start and loses the one at its end. MoveSplit(2, 0) stops at 13, one sector past the start
    // of row 1.
    struct Case {
        const char* caption;
        std::function<void()> step;
    };
    const Case cases[] = {
        {"Split at 00:00.33", [&] { session.SplitAt(33 * kSector + 17); }},
        {"Split at 00:00.20", [&] { session.SetMarker(20 * kSector); session.Split(); }},
        {"Delete Split at 00:00.12", [&] { ASSERT_TRUE(session.DeleteSplit(1)); }},  // the user's name goes with it
        {"Delete Split at 00:00.12", [&] { ASSERT_TRUE(session.DeleteSplit(0)); }},
        {"Delete Split at 00:00.44", [&] { ASSERT_TRUE(session.DeleteSplit(3)); }},
        {"Rename Track", [&] { session.Rename(3, "Finale"); }},
        {"Rename Track", [&] { session.Rename(1, ""); }},
        {"Uncheck Track", [&] { session.SetChecked(0, false); }},
        {"Check Track", [&] { session.SetChecked(2, true); }},
        {"Check All", [&] { session.CheckAll(true); }},
        {"Uncheck All", [&] { session.CheckAll(false); }},
        {"Clear All Splits", [&] { host.answer = saYes; ASSERT_TRUE(session.ClearAllSplits()); }},
        {"Auto Split", [&] { session.AutoSplit(-512, 512, 50, 2); }},
        {"Auto Split", [&] { session.AutoSplitRelative(TRelativeSplitOptions{}); }},
        {"Load Cue Sheet", [&] { session.LoadCueSheet(otherSheet.path()); }},
        {"Load Cue Sheet", [&] { session.LoadCueSheet(albumSheet.path()); }},
        {"Album", [&] { session.SetAlbum(album); }},
        {"Track Artist", [&] { session.SetTrackTags(2, artist); }},
        {"Change Format", [&] { session.ChangeFormat(mono.nSamplesPerSec, mono.nChannels); }},
        {"Move Split to 00:00.28", [&] { ASSERT_TRUE(session.MoveSplit(2, 28 * kSector + 5)); }},
        {"Move Split to 00:00.13", [&] { ASSERT_TRUE(session.MoveSplit(2, 0)); }},  // kept inside its rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        OpenEdited();
        const TImage before = ImageOf(session);
        c.step();
        const TImage after = ImageOf(session);
        // Without this check, a step that did nothing would leave the undo below to take back the
        // set-up's last edit, and the failures would point at the wrong place.
        ASSERT_NE(after, before) << "the step changes something";
        EXPECT_EQ(session.UndoCaption(), c.caption);
        ASSERT_TRUE(session.CanUndo());

        session.Undo();
        EXPECT_EQ(ImageOf(session), before);
        EXPECT_FALSE(session.Modified()) << "back at the saved state";
        EXPECT_EQ(Shown(mirror.Rows), Shown(session.Tracks())) << "the view hears of every row";
        EXPECT_EQ(session.RedoCaption(), c.caption);
        EXPECT_EQ(session.UndoCaption(), "Uncheck Track") << "the step before it is next";

        session.Redo();
        EXPECT_EQ(ImageOf(session), after);
        EXPECT_TRUE(session.Modified());
        EXPECT_EQ(Shown(mirror.Rows), Shown(session.Tracks()));
        EXPECT_FALSE(session.CanRedo());
        // Undoing a second time shows that redo left behind what undo needs, and not just the
        // right rows.
        session.Undo();
        EXPECT_EQ(ImageOf(session), before);
        // The Clear All Splits case sets the answer to yes; it is put back so that later cases do
        // not inherit it.
        host.answer = saNone;
    }
}

TEST_F(UndoTest, AfterAnUndoTheNextCommandsActAsIfTheStepHadNeverBeen) {
    // A deleted split leaves later names as they were until the next split renumbers them;
    // undone, the next split must find the list's naming as it was before the delete.
    for (const bool undoDelete : {false, true}) {
        SCOPED_TRACE(undoDelete ? "delete undone" : "no delete");
        OpenEdited();
        if (undoDelete) {
            // The delete removes the split at 26, and the split at 50 then renumbers the names.
            // Two undos take back both, so the list should stand as OpenEdited left it.
            session.DeleteSplit(2);
            session.SplitAt(50 * kSector);
            session.Undo();
            session.Undo();
        }
        session.SplitAt(6 * kSector);
        session.SplitAt(54 * kSector);
        const TImage image = ImageOf(session);
        if (!undoDelete) {
            // The plain run must come first in the loop, since it fills the image that the second
            // run is compared with.
            expected = image;
        } else {
            EXPECT_EQ(image, expected);
        }
    }
}

TEST_F(UndoTest, TheSavedMarkFollowsTheSavedStep) {
    OpenEdited();
    session.SplitAt(33 * kSector);
    session.SaveCueSheet(saved.path());
    session.SplitAt(50 * kSector);
    EXPECT_TRUE(session.Modified());
    session.Undo();
    EXPECT_FALSE(session.Modified()) << "back at the step saved last";
    session.Undo();
    EXPECT_TRUE(session.Modified()) << "the state when opened was saved, but not last";
    session.Redo();
    EXPECT_FALSE(session.Modified());

    // A new step after an undo past the saved one makes the saved state unreachable.
    session.Undo();
    // This drops the undone split at 33, the step that was saved. The undo after it returns to the
    // set-up's rows, which were saved earlier but not last, so the session still counts as
    // modified.
    session.SplitAt(20 * kSector);
    session.Undo();
    EXPECT_TRUE(session.Modified());
    EXPECT_EQ(session.RedoCaption(), "Split at 00:00.20");

    // Open and Close start the history over.
    session.Open(file.path());
    EXPECT_FALSE(session.CanUndo());
    EXPECT_FALSE(session.CanRedo());
    EXPECT_EQ(session.UndoCaption(), "");
    session.SplitAt(kSector);
    session.Close();
    EXPECT_FALSE(session.CanUndo());
}

TEST_F(UndoTest, CommandsThatChangeNothingLeaveNoStep) {
    OpenEdited();
    session.SplitAt(12 * kSector);  // already a split
    session.SplitAt(0);
    session.SetChecked(0, true);
    session.Rename(1, "Intro");
    EXPECT_FALSE(session.MoveSplit(1, 12 * kSector));
    session.ChangeFormat(session.Doc().FFormat.nSamplesPerSec, session.Doc().FFormat.nChannels);
    EXPECT_EQ(session.UndoCaption(), "Uncheck Track") << "the last step of the set-up";
}

TEST_F(UndoTest, ACueSheetThatOpensItsOwnFileIsOneStepOnTheNewDocument) {
    TempFile second{StereoWav(Loud(20))};
    TempFile sheet{Bytes{}, ".cue"};
    {
        TFakeHost otherHost;
        TEditorSession other(otherHost);
        other.Open(second.path());
        other.SplitAt(7 * kSector);
        other.SaveCueSheet(sheet.path());
    }
    OpenEdited();
    // Yes lets the load go on to open the file the sheet names, in place of the current document.
    host.answer = saYes;
    session.LoadCueSheet(sheet.path());
    ASSERT_EQ(session.Doc().FFileName, second.path());
    const TImage loaded = ImageOf(session);
    EXPECT_EQ(session.UndoCaption(), "Load Cue Sheet");
    session.Undo();
    EXPECT_EQ(session.Tracks().Count(), 1u) << "the new document's one track";
    EXPECT_FALSE(session.Modified());
    EXPECT_FALSE(session.CanUndo()) << "nothing of the closed document is left to undo";
    session.Redo();
    EXPECT_EQ(ImageOf(session), loaded);
}

// A long random run against a plain model: the rows in force after each command, and a fresh
// session that replays only the commands in force must agree with the session at every turn.
TEST_F(UndoTest, ARandomRunStaysInStepWithAPlainModel) {
    using TCommand = std::function<void(TEditorSession&)>;
    // The fixed seed makes the engine's numbers repeat. The distribution's results may differ
    // between standard libraries, so a failing turn number holds for one library.
    std::mt19937 random(20261224);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const char* names[] = {"", "Intro", "Side B", "x"};
    WAVEFORMATEX mono = DefaultWaveFormat();
    mono.nChannels = 1;
    mono.nBlockAlign = 2;
    mono.nAvgBytesPerSec = 88200;

    session.Open(file.path());
    std::vector<TImage> states{ImageOf(session)};
    std::vector<TCommand> commands;  // commands[k] led from states[k] to states[k + 1]
    // The number of commands in force, and so the index of the current image: states[done] is what
    // the session must show, and anything after it can be redone.
    size_t done = 0;
    constexpr size_t kUnreachable = size_t(-1);
    size_t savedAt = 0;  // kUnreachable once a new step replaced the saved one

    TFakeHost replayHost;
    replayHost.answer = saYes;
    // Opens the file afresh and runs the first done commands with no undo or redo. Commands take
    // the session as an argument so that the same ones work here and in the main run.
    auto replayed = [&] {
        TEditorSession replay(replayHost);
        replay.SetTrackColors(colors);
        replay.Open(file.path());
        for (size_t k = 0; k < done; ++k) commands[k](replay);
        return ImageOf(replay);
    };

    host.answer = saYes;
    for (int turn = 0; turn < 400; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        const size_t rows = session.Tracks().Count();
        // Draws 0 and 1 undo, 2 redoes, and 3 saves on turns divisible by 5. Draws 4 to 10 have
        // their own edits; 11, and 3 on other turns, reach the default case.
        const int what = int(pick(12));
        bool wentBack = false;  // an undo or a redo happened
        if (what == 0 || what == 1) {
            if (session.CanUndo()) {
                session.Undo();
                --done;
                wentBack = true;
            }
        } else if (what == 2) {
            if (session.CanRedo()) {
                session.Redo();
                ++done;
                wentBack = true;
            }
        } else if (what == 3 && turn % 5 == 0) {
            session.SaveCueSheet(saved.path());
            savedAt = done;
            EXPECT_FALSE(session.Modified());
        } else {
            TCommand command;
            const size_t row = pick(rows);
            switch (what) {
                case 4: case 5: {
                    const int64_t pos = int64_t(pick(60 * kSector));
                    command = [pos](TEditorSession& s) { s.SplitAt(pos); };
                    break;
                }
                case 6: command = [row](TEditorSession& s) { s.DeleteSplit(row); }; break;
                case 7: {
                    const std::string name = names[pick(4)];
                    if (name == session.Tracks().Row(row).Name) continue;
                    command = [row, name](TEditorSession& s) { s.Rename(row, name); };
                    break;
                }
                case 8: {
                    const bool on = pick(2) == 1;
                    command = [row, on](TEditorSession& s) { s.SetChecked(row, on); };
                    break;
                }
                case 9: {
                    const bool on = pick(2) == 1;
                    command = [on](TEditorSession& s) { s.CheckAll(on); };
                    break;
                }
                case 10: {
                    const int64_t pos = int64_t(pick(60 * kSector));
                    command = [row, pos](TEditorSession& s) { s.MoveSplit(row, pos); };
                    break;
                }
                default: {
                    if (pick(2) == 0) {
                        command = [&mono](TEditorSession& s) {
                            // Chosen from the session passed in, not from the main one, so a
                            // replay makes the same choice at the same point.
                            const WAVEFORMATEX to = s.Doc().FFormat == mono ? DefaultWaveFormat() : mono;
                            s.ChangeFormat(to.nSamplesPerSec, to.nChannels);
                        };
                    } else if (pick(8) == 0) {
                        command = [](TEditorSession& s) { s.ClearAllSplits(); };
                    } else {
                        command = [](TEditorSession& s) { s.AutoSplit(-512, 512, int(s.Tracks().Count() % 100), 2); };
                    }
                    break;
                }
            }
            const TImage before = ImageOf(session);
            command(session);
            const TImage after = ImageOf(session);
            // Also a batch that starts over from one track and ends where the list was.
            if (after == before) {
                ASSERT_EQ(session.CanUndo(), done > 0) << "a command that changed nothing leaves no step";
                // The model keeps its undone tail here, so a command without effect must leave
                // redo as it was.
                continue;
            }
            // A new step replaces whatever could be redone. With five commands and done at 3,
            // states shrinks from 6 to 4 and commands from 5 to 3; after the pushes they hold 5
            // and 4, and done is 4. A save at 5 is lost, one at 3 stays reachable.
            states.resize(done + 1);
            commands.resize(done);
            if (savedAt != kUnreachable && savedAt > done) savedAt = kUnreachable;
            states.push_back(after);
            commands.push_back(command);
            ++done;
        }
        ASSERT_EQ(ImageOf(session), states[done]);
        ASSERT_EQ(session.CanUndo(), done > 0);
        ASSERT_EQ(session.CanRedo(), done + 1 < states.size());
        if (wentBack) {
            // With savedAt unreachable no value of done matches it, so the session must stay
            // modified through undo and redo until the next save.
            EXPECT_EQ(session.Modified(), savedAt != done) << "after undo or redo";
        }
        ASSERT_EQ(Shown(mirror.Rows), Shown(session.Tracks()));
        if (turn % 4 == 0) {
            // The stored images come from the session itself; the replay checks them against one
            // that has never undone anything. It reruns the whole history in force, hence not on
            // every turn.
            ASSERT_EQ(ImageOf(session), replayed()) << "the commands in force, replayed";
        }
    }
}

}  // namespace
