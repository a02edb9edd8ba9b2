// The recent documents: newest first, each once, at most eight, kept in the settings store
// beside the other settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/SettingsStore.h"
#include "prefs/RecentFiles.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;
using Paths = std::vector<std::string>;

// Counts down because the lists are newest first: Numbered(1, 3) is 3, 2, 1.
Paths Numbered(int from, int to) {  // "/m/<to>.wav" first, down to from
    Paths paths;
    for (int i = to; i >= from; --i) paths.push_back("/m/" + std::to_string(i) + ".wav");
    return paths;
}

TEST(RecentFiles, AddKeepsNewestFirstEachOnceAndAtMostEight) {
    struct Case {
        const char* what;
        Paths before;
        std::string added;
        Paths after;
    };
    // Adding 9 to 8..1 pushes out 1, the last entry. Adding the listed 1 only moves it, so the
    // length stays eight and nothing is lost.
    const Case cases[] = {
        {"into an empty list", {}, "/m/a.wav", {"/m/a.wav"}},
        {"a new one goes first", {"/m/a.wav", "/m/b.wav"}, "/m/c.wav", {"/m/c.wav", "/m/a.wav", "/m/b.wav"}},
        {"a listed one moves up", {"/m/a.wav", "/m/b.wav", "/m/c.wav"}, "/m/c.wav",
         {"/m/c.wav", "/m/a.wav", "/m/b.wav"}},
        {"the oldest falls off the ninth", Numbered(1, 8), "/m/9.wav", Numbered(2, 9)},
        {"a listed one in a full list drops nothing", Numbered(1, 8), "/m/1.wav",
         Paths{"/m/1.wav", "/m/8.wav", "/m/7.wav", "/m/6.wav", "/m/5.wav", "/m/4.wav", "/m/3.wav",
               "/m/2.wav"}},
        {"an empty name is not a document", {"/m/a.wav"}, "", {"/m/a.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRecentFiles files(c.before);
        files.Add(c.added);
        EXPECT_EQ(files.Items(), c.after);
    }
}

TEST(RecentFiles, RemoveTakesOutOnlyThatOne) {
    TRecentFiles files({"/m/a.wav", "/m/b.wav", "/m/c.wav"});
    EXPECT_TRUE(files.Remove("/m/b.wav"));
    // The result tells whether the path was listed, so a second removal returns false and changes
    // nothing.
    EXPECT_FALSE(files.Remove("/m/b.wav"));
    EXPECT_EQ(files.Items(), (Paths{"/m/a.wav", "/m/c.wav"}));
}

TEST(RecentFiles, ListFromTheStoreDropsRepeatsEmptiesAndTheExcess) {
    // After the two insertions the list is 10, "", 10, 9 down to 1. Empties and repeats must go
    // before the limit of eight is applied: that leaves 10 down to 3, whereas cutting first would
    // end at 5.
    Paths stored = Numbered(1, 10);
    stored.insert(stored.begin() + 1, "");
    stored.insert(stored.begin() + 2, "/m/10.wav");
    EXPECT_EQ(TRecentFiles(stored).Items(), Numbered(3, 10));
}

class RecentFilesStore : public ::testing::Test {
protected:
    // Both store tests use this path within one process, so the file must go for the next to start
    // without one.
    void TearDown() override { std::remove(path.c_str()); }
    // The process id keeps test runs in parallel apart. Declared before store, which is
    // initialised from it.
    std::string path = swtest::TempDir() + "/recent-" + std::to_string(getpid()) + ".reg";
    TSettingsStore store{path};
};

TEST_F(RecentFilesStore, WrittenListReadsBackAndAShorterOneLeavesNoTail) {
    EXPECT_TRUE(ReadRecentFiles(store).Items().empty()) << "no file yet";
    WriteRecentFiles(store, TRecentFiles(Numbered(1, 8)));
    EXPECT_EQ(ReadRecentFiles(store).Items(), Numbered(1, 8));
    // Two entries replace eight, so the six others must disappear. The quotes and the space check
    // that a path survives the file's own quoting.
    WriteRecentFiles(store, TRecentFiles({"/m/\"odd\" name.wav", "/m/b.wav"}));
    EXPECT_EQ(ReadRecentFiles(store).Items(), (Paths{"/m/\"odd\" name.wav", "/m/b.wav"}));
}

TEST_F(RecentFilesStore, OtherSettingsInTheFileStay) {
    {
        // The inner block ends this key before the list is written through the same store.
        std::optional<TSettingsKey> key = TSettingsKey::Create(store, kSplicewellKey);
        ASSERT_TRUE(key);
        key->WriteInteger("PerfBoost", 1);
        key->Close();
    }
    WriteRecentFiles(store, TRecentFiles({"/m/a.wav"}));
    // Opened after the write, so it sees the key as the list left it.
    const std::optional<TSettingsKey> key = TSettingsKey::Open(store, kSplicewellKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadInteger("PerfBoost"), 1);
    EXPECT_EQ(ReadRecentFiles(store).Items(), Paths{"/m/a.wav"});
}

}  // namespace
