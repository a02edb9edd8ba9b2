// The recording settings without a window: what the store keeps and in which order, the
// settings record with its byte limits, the dialog's texts and file-name rules, device names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/SettingsStore.h"
#include "device/WaveDeviceSim.h"
#include "recording/RecSettings.h"
#include "recording/DeviceNames.h"

namespace {

namespace fs = std::filesystem;
using sw::TRecDialogSettings;
using sw::TRecSettings;
using sw::TSettingsKey;
using sw::TSettingsStore;

// Gives each test a folder of its own and a store whose file lies inside it, so that tests leave
// nothing for each other to read. The store tests and the file tests share it under two alias
// names.
class ScratchFolder : public testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("SW_TEST_TMP");
        // An empty SW_TEST_TMP counts as unset. The six X at the end are what mkdtemp requires of
        // a pattern.
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/recsettings-XXXXXX";
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp writes the chosen name over the X's in the string itself, so FRoot can be taken
        // from the pattern only after this call. The parent has to exist by then, as mkdtemp makes
        // only the last folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FRoot = fs::path(pattern);
        // The folder "splicewell" is not made here. A test may therefore delete it whole and start
        // again from no settings file at all.
        FStore = TSettingsStore((FRoot / "splicewell" / "settings.reg").string());
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw for a folder that cannot be removed, so
        // cleaning up does not change a test's result.
        fs::remove_all(FRoot, ignored);
    }
    // Opens the application's key for writing, making it if needed, so that a test can plant or
    // spoil single values behind the back of WriteRecDialogSettings. The callers close the key
    // before they let the settings functions at the same store.
    TSettingsKey Key() {
        std::optional<TSettingsKey> key = TSettingsKey::Create(FStore, sw::kSplicewellKey);
        EXPECT_TRUE(key.has_value());
        return std::move(*key);
    }

    fs::path FRoot;
    // Built before the folder's name is known; SetUp assigns the store that the tests use.
    TSettingsStore FStore{std::string()};
};

// Values unlike the defaults in every field, so a field read from the wrong name shows.
TRecDialogSettings Stored() {
    TRecDialogSettings v;
    v.FileMode = false;
    v.StopOnTime = true;
    v.StopOnSilence = true;
    v.StartOnVoice = true;
    v.Loud = 20000;
    v.Silence = 1000;
    v.StopTime = 45;
    v.StopSilence = 120;
    // The space and the quotes have to come back from the store unchanged too.
    v.RecDir = "/home/me/Music \"raw\"/";
    // Text in the record but an integer in the store, so writing and reading both convert it.
    v.SampleFreq = "22050";
    v.Channels = 1;
    v.Resolution = 0;
    v.InputDevice = "USB Audio CODEC";
    v.PreRoll = 2500;
    v.StopOnEndOfSide = true;
    v.EndOfSideTime = 20;
    v.EndOfSideMargin = 3;
    return v;
}

// The fields in the store's order, each copied from one record to another.
using TFieldCopy = std::function<void(TRecDialogSettings&, const TRecDialogSettings&)>;
// Serves two purposes: the names are compared with the order found in the store, and the first n
// copies build the record expected when reading stops after n values. A new setting needs its
// entry at the matching position here, a value in Stored(), and a higher count wherever 17 is
// expected.
const std::vector<std::pair<std::string, TFieldCopy>>& Fields() {
    static const std::vector<std::pair<std::string, TFieldCopy>> fields = {
        {"FileMode", [](auto& to, const auto& from) { to.FileMode = from.FileMode; }},
        {"StopOnTime", [](auto& to, const auto& from) { to.StopOnTime = from.StopOnTime; }},
        {"StopOnSilence", [](auto& to, const auto& from) { to.StopOnSilence = from.StopOnSilence; }},
        {"StartOnVoice", [](auto& to, const auto& from) { to.StartOnVoice = from.StartOnVoice; }},
        {"Loud", [](auto& to, const auto& from) { to.Loud = from.Loud; }},
        {"Silence", [](auto& to, const auto& from) { to.Silence = from.Silence; }},
        {"StopTime", [](auto& to, const auto& from) { to.StopTime = from.StopTime; }},
        {"StopSilence", [](auto& to, const auto& from) { to.StopSilence = from.StopSilence; }},
        {"RecDir", [](auto& to, const auto& from) { to.RecDir = from.RecDir; }},
        {"SampleFreq", [](auto& to, const auto& from) { to.SampleFreq = from.SampleFreq; }},
        {"Channels", [](auto& to, const auto& from) { to.Channels = from.Channels; }},
        {"Resolution", [](auto& to, const auto& from) { to.Resolution = from.Resolution; }},
        {"InputDevice", [](auto& to, const auto& from) { to.InputDevice = from.InputDevice; }},
        {"PreRoll", [](auto& to, const auto& from) { to.PreRoll = from.PreRoll; }},
        {"StopOnEndOfSide", [](auto& to, const auto& from) { to.StopOnEndOfSide = from.StopOnEndOfSide; }},
        {"EndOfSideTime", [](auto& to, const auto& from) { to.EndOfSideTime = from.EndOfSideTime; }},
        {"EndOfSideMargin", [](auto& to, const auto& from) { to.EndOfSideMargin = from.EndOfSideMargin; }},
    };
    return fields;
}

using RecSettingsStoreTest = ScratchFolder;

// Writes two records in turn over the same file. The second pass shows that existing values are
// replaced, and the name list checked afterwards shows that rewriting neither doubles nor reorders
// them.
TEST_F(RecSettingsStoreTest, WhatIsWrittenReadsBackIntoEveryField) {
    TRecDialogSettings second;  // the defaults, over a file that held other values
    second.InputDevice = "default";
    for (const TRecDialogSettings& written : {Stored(), second}) {
        EXPECT_EQ(sw::WriteRecDialogSettings(FStore, written), 17);
        TRecDialogSettings read;
        // A text that neither record holds, so a device name left unread fails the comparison.
        read.InputDevice = "not read";
        EXPECT_EQ(sw::ReadRecDialogSettings(FStore, read), 17);
        EXPECT_EQ(read, written);
    }
    // Each value kept with its type, in the order given.
    const std::optional<TSettingsKey> key = TSettingsKey::Open(FStore, sw::kSplicewellKey);
    ASSERT_TRUE(key);
    std::vector<std::string> names;
    for (const auto& [name, copy] : Fields()) names.push_back(name);
    // From here on the file holds the second record, the last one written. That is why the
    // frequency is 44100 and the folder empty, not the 22050 and the path of Stored().
    EXPECT_EQ(key->GetValueNames(), names);
    EXPECT_EQ(key->GetDataType("FileMode"), sw::TSettingsType::stInteger);
    EXPECT_EQ(key->ReadInteger("SampleFreq"), 44100);
    EXPECT_EQ(key->ReadInteger("Channels"), 2);
    EXPECT_EQ(key->ReadString("RecDir"), "");
    EXPECT_EQ(key->GetDataType("InputDevice"), sw::TSettingsType::stString);
}

// The folder is fresh, so no key exists and no value is taken. The record starts from Stored()
// because a reader that reset it to the defaults would otherwise go unnoticed.
TEST_F(RecSettingsStoreTest, WithoutTheKeyNothingChanges) {
    TRecDialogSettings values = Stored();
    EXPECT_EQ(sw::ReadRecDialogSettings(FStore, values), 0);
    EXPECT_EQ(values, Stored());
}

// A value missing or of another type in the middle: what comes before it is taken, it and
// everything after keep the dialog's values; a missing text alone reads as empty.
TEST_F(RecSettingsStoreTest, ReadingStopsAtTheFirstMissingOrMistypedValue) {
    enum TChange { Missing, AsString, AsInteger, AsBinary };
    struct TCase {
        const char* name;
        TChange change;
        int read;           // values taken
        bool emptyText;     // the changed value read as an empty text and the reading went on
    };
    // Where reading stops, the count equals the position of the changed value in Fields(), counted
    // from 0: Loud is the fifth entry, so 4 values are taken before it. A missing RecDir or
    // InputDevice still counts as taken, so those two rows reach the full 17.
    const TCase cases[] = {
        {"FileMode", AsString, 0, false},
        {"StopOnSilence", Missing, 2, false},
        {"Loud", AsBinary, 4, false},
        {"StopSilence", AsString, 7, false},
        {"RecDir", AsInteger, 8, false},
        {"RecDir", Missing, 17, true},
        {"SampleFreq", AsString, 9, false},  // a text, even one that is a number
        {"Channels", Missing, 10, false},
        {"Resolution", AsString, 11, false},
        {"InputDevice", AsBinary, 12, false},
        {"InputDevice", Missing, 17, true},
        // A file of a version without them: the four last values keep the dialog's.
        {"PreRoll", Missing, 13, false},
        {"StopOnEndOfSide", AsString, 14, false},
        {"EndOfSideMargin", Missing, 16, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " change " + std::to_string(c.change));
        std::error_code ignored;
        // Each case starts from no file, so it cannot inherit the value the case before it deleted
        // or retyped.
        fs::remove_all(FRoot / "splicewell", ignored);
        ASSERT_EQ(sw::WriteRecDialogSettings(FStore, Stored()), 17);
        {
            TSettingsKey key = Key();
            switch (c.change) {
                case Missing: key.DeleteValue(c.name); break;
                // The text "1" would convert to a valid number, so only its type can be the reason
                // for refusing it.
                case AsString: key.WriteString(c.name, "1"); break;
                case AsInteger: key.WriteInteger(c.name, 1); break;
                // Four bytes, as many as a 32-bit integer takes: the type alone tells this value
                // from a number.
                case AsBinary: key.WriteBinary(c.name, {1, 0, 0, 0}); break;
            }
            key.Close();
        }
        const TRecDialogSettings defaults;
        TRecDialogSettings expected = defaults;
        // Builds the expected record from the defaults by copying the values before the stop. For
        // Loud with 4 these are FileMode to StartOnVoice, and Loud and all later fields stay at
        // their defaults.
        for (int k = 0; k < c.read; ++k) Fields()[size_t(k)].second(expected, Stored());
        // With 17 values taken, the loop above has also copied the stored text of the missing
        // value, so it is emptied afterwards. Empty here differs from keeping the dialog's value.
        if (c.emptyText) {
            if (std::string(c.name) == "RecDir") expected.RecDir.clear();
            if (std::string(c.name) == "InputDevice") expected.InputDevice.clear();
        }
        TRecDialogSettings read = defaults;
        EXPECT_EQ(sw::ReadRecDialogSettings(FStore, read), c.read);
        EXPECT_EQ(read, expected);
    }
}

// Stored numbers the controls cannot hold.
TEST_F(RecSettingsStoreTest, PositionsAreBroughtIntoRangeAndUnknownListEntriesChangeNothing) {
    struct TCase {
        const char* name;
        int32_t stored;
        std::function<int(const TRecDialogSettings&)> field;
        int expected;
    };
    const TCase cases[] = {
        {"Loud", 40000, [](const auto& v) { return v.Loud; }, 32767},
        {"Silence", 0, [](const auto& v) { return v.Silence; }, 1},
        {"Silence", -7, [](const auto& v) { return v.Silence; }, 1},
        {"StopTime", 999, [](const auto& v) { return v.StopTime; }, 200},
        {"StopSilence", 301, [](const auto& v) { return v.StopSilence; }, 300},
        {"Channels", 3, [](const auto& v) { return v.Channels; }, 2},
        {"Channels", 0, [](const auto& v) { return v.Channels; }, 2},
        {"Resolution", 3, [](const auto& v) { return v.Resolution; }, 1},
        {"Resolution", -1, [](const auto& v) { return v.Resolution; }, 1},
        {"PreRoll", 10001, [](const auto& v) { return v.PreRoll; }, 10000},
        {"PreRoll", -1, [](const auto& v) { return v.PreRoll; }, 0},
        {"EndOfSideTime", 0, [](const auto& v) { return v.EndOfSideTime; }, 1},
        {"EndOfSideMargin", 31, [](const auto& v) { return v.EndOfSideMargin; }, 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        TRecDialogSettings written = Stored();
        written.Channels = 2;
        written.Resolution = 1;
        ASSERT_EQ(sw::WriteRecDialogSettings(FStore, written), 17);
        {
            // Overwrites one value with a number of the right type, so that only its range is in
            // question, and closes the key before the reading.
            TSettingsKey key = Key();
            key.WriteInteger(c.name, c.stored);
            key.Close();
        }
        TRecDialogSettings read;
        // These are the values the unknown list entries must leave alone. They are set here so
        // that the expected 2 and 1 do not depend on the record's defaults.
        read.Channels = 2;
        read.Resolution = 1;
        // The reading goes on past the value to the end.
        EXPECT_EQ(sw::ReadRecDialogSettings(FStore, read), 17);
        EXPECT_EQ(c.field(read), c.expected);
        // For the values stored before InputDevice, its arrival confirms that an adjusted number
        // does not end the reading as a mistyped one does.
        EXPECT_EQ(read.InputDevice, written.InputDevice);
    }
}

// Values are written one after another, and the frequency is the tenth. When it does not convert,
// the nine before it are already stored and nothing after it is touched, so the file then mixes
// new values with those of an earlier run.
TEST_F(RecSettingsStoreTest, AFrequencyTextThatIsNoNumberEndsTheWritingBeforeIt) {
    {
        TSettingsKey key = Key();
        key.WriteInteger("Channels", 1);  // from an earlier run
        key.WriteString("InputDevice", "old device");
        key.Close();
    }
    TRecDialogSettings values = Stored();
    values.SampleFreq = "44.1k";
    EXPECT_EQ(sw::WriteRecDialogSettings(FStore, values), 9);
    const std::optional<TSettingsKey> key = TSettingsKey::Open(FStore, sw::kSplicewellKey);
    ASSERT_TRUE(key);
    // A switch is stored as an integer, so false reads back as 0.
    EXPECT_EQ(key->ReadInteger("FileMode"), 0);
    EXPECT_EQ(key->ReadInteger("StopSilence"), 120);
    EXPECT_EQ(key->ReadString("RecDir"), values.RecDir);
    EXPECT_FALSE(key->ValueExists("SampleFreq"));
    // Stored() has 1 channel as well, so this line alone would not tell old from new; the device
    // name and the absent Resolution do.
    EXPECT_EQ(key->ReadInteger("Channels"), 1);
    EXPECT_EQ(key->ReadString("InputDevice"), "old device");
    EXPECT_FALSE(key->ValueExists("Resolution"));
}

// Blanks before the number and a sign are accepted. Blanks after it, a fraction, a hexadecimal
// prefix, a sign alone or a number outside 32 bits give no value, never a partly read one.
TEST(RecSettingsTest, IntegerFromTextReadsAsTheToolkitsConversion) {
    struct TCase {
        const char* text;
        std::optional<int32_t> value;
    };
    // The smallest number is spelled as -2147483647 - 1 because C++ has no negative literals, and
    // 2147483648 by itself does not fit an int of 32 bits.
    const TCase cases[] = {
        {"44100", 44100},      {"  48000", 48000},        {"+8000", 8000},
        {"-1", -1},            {"0", 0},                  {"2147483647", 2147483647},
        {"-2147483648", int32_t(-2147483647 - 1)},        {"2147483648", std::nullopt},
        {"", std::nullopt},    {"   ", std::nullopt},     {"44100 ", std::nullopt},
        {"44.1", std::nullopt}, {"0x10", std::nullopt},   {"-", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(sw::IntegerFromText(c.text), c.value) << '"' << c.text << '"';
}

// The time limit is minutes * 60 * bytes per second, the silence limit seconds * bytes per second;
// 15 s at 176400 give 2646000 bytes. With stopping on silence off, the silence limit takes the
// value of the time limit, which is itself kNoRecordLimit when stopping on time is off too.
TEST(RecSettingsTest, TheRecordTakesTheLimitsInBytesOfTheChosenFormat) {
    struct TCase {
        const char* what;
        bool stopOnTime, stopOnSilence;
        int minutes, seconds;
        uint32_t bytesPerSecond;
        uint64_t stopAfter, silenceStop;
    };
    const uint64_t none = sw::kNoRecordLimit;
    // The last two rows lie on either side of 4294967296. At 357800 bytes per second, 200 minutes
    // are 4293600000 bytes and still fit 32 bits; at 768000 they are 9216000000, so the expected
    // value has to be computed with 64-bit factors.
    const TCase cases[] = {
        {"no limits", false, false, 30, 15, 176400, none, none},
        {"time only", true, false, 30, 15, 176400, 30u * 60 * 176400, 30u * 60 * 176400},
        {"silence only", false, true, 30, 15, 176400, none, 15u * 176400},
        {"both", true, true, 1, 300, 192000, 60u * 192000, 300u * 192000},
        {"mono 8 bit", true, true, 200, 1, 8000, 200u * 60 * 8000, 8000},
        // 200 minutes of 192 kHz stereo pass 4 GiB: the whole limit, not the 32-bit remainder.
        {"beyond 4 GiB", true, false, 200, 15, 768000, 200ull * 60 * 768000, 200ull * 60 * 768000},
        {"just inside", true, false, 200, 15, 357800, 200u * 60 * 357800, 200u * 60 * 357800},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecDialogSettings v;
        v.FileMode = false;
        v.StopOnTime = c.stopOnTime;
        v.StopOnSilence = c.stopOnSilence;
        v.StartOnVoice = true;
        v.StopTime = c.minutes;
        v.StopSilence = c.seconds;
        v.Loud = 32000;
        v.Silence = 64;
        const TRecSettings s = sw::MakeRecSettings(v, 3, c.bytesPerSecond);
        EXPECT_EQ(s.StopAfterBytes, c.stopAfter);
        EXPECT_EQ(s.SilenceStopBytes, c.silenceStop);
        EXPECT_EQ(s.DeviceID, 3);
        EXPECT_FALSE(s.ToFile);
        EXPECT_EQ(s.StopOnTime, c.stopOnTime);
        EXPECT_EQ(s.StopOnSilence, c.stopOnSilence);
        EXPECT_TRUE(s.StartOnVoice);
        EXPECT_EQ(s.LoudLevel, 32000);
        EXPECT_EQ(s.SilenceLevel, 64);
    }
    // The device number is passed through as given, -1 included.
    const TRecSettings defaults = sw::MakeRecSettings(TRecDialogSettings{}, -1, 176400);
    EXPECT_EQ(defaults.DeviceID, -1);
    // A second of pre-roll; the end of side off, 15 s with 2 s kept when it is chosen.
    EXPECT_EQ(defaults.PreRollMs, 1000u);
    EXPECT_FALSE(defaults.StopOnEndOfSide);
    EXPECT_EQ(defaults.EndOfSideSeconds, 15u);
    EXPECT_EQ(defaults.EndOfSideMarginSeconds, 2u);
    TRecDialogSettings endOfSide;
    endOfSide.StopOnEndOfSide = true;
    endOfSide.EndOfSideTime = 40;
    // A margin of 0 is a real choice and must not fall back to the default of 2.
    endOfSide.EndOfSideMargin = 0;
    endOfSide.PreRoll = 250;
    const TRecSettings chosen = sw::MakeRecSettings(endOfSide, 0, 176400);
    EXPECT_TRUE(chosen.StopOnEndOfSide);
    EXPECT_EQ(chosen.EndOfSideSeconds, 40u);
    EXPECT_EQ(chosen.EndOfSideMarginSeconds, 0u);
    EXPECT_EQ(chosen.PreRollMs, 250u);
}

// Megabytes are cut off, minutes are rounded. One byte less than a megabyte shows as 0 MB, while
// 100 MB at 176400 bytes per second are 9.9 minutes and show as 10. The minutes are padded to
// three places and may grow wider. Negative free space or a rate of 0 gives the unknown text, so
// there is no division by zero.
TEST(RecSettingsTest, FreeSpaceLineInMegabytesAndMinutesOfTheFormat) {
    struct TCase {
        int64_t free;
        uint32_t bytesPerSecond;
        const char* text;
    };
    const int64_t mb = 1048576;
    const TCase cases[] = {
        {100 * mb, 176400, "100 MB -  10 minutes"},     // 9.9 minutes
        {1024 * mb, 192000, "1024 MB -  93 minutes"},   // 93.2
        {0, 176400, "0 MB -   0 minutes"},
        {mb - 1, 176400, "0 MB -   0 minutes"},
        {int64_t(176400) * 60 * 1234, 176400, "12455 MB - 1234 minutes"},
        {int64_t(88200) * 60 * 5 / 2, 88200, "12 MB -   3 minutes"},  // 2.5: halves round up
        {int64_t(5) << 40, 176400, "5242880 MB - 519422 minutes"},  // beyond 32 bits
        {-1, 176400, "<Unknown>"},
        {100 * mb, 0, "<Unknown>"},
    };
    for (const TCase& c : cases) EXPECT_EQ(sw::FreeSpaceText(c.free, c.bytesPerSecond), c.text) << c.free;
}

TEST(RecSettingsTest, LevelPercentTwoDecimalsPaddedToFive) {
    struct TCase {
        int position;
        const char* text;
    };
    const TCase cases[] = {
        {512, " 1.56"}, {30720, "93.75"}, {32767, "100.00"}, {1, " 0.00"},
        {1024, " 3.13"},  // 3.125 exactly: the half goes up
        {3277, "10.00"},  {16384, "50.00"},
    };
    for (const TCase& c : cases) EXPECT_EQ(sw::RecLevelPercentText(c.position), c.text) << c.position;
}

// Only a dot in the last part of the path counts, so "./a.b/c" still gets its .wav. Any dot there
// is enough, even at the end of the name or at its start. Relative names are placed in the given
// folder and their "." and ".." parts resolved; an empty name stays empty and does not turn into
// the folder.
TEST(RecSettingsTest, LeavingTheNameAddsWavWithoutExtensionAndMakesItFull) {
    struct TCase {
        const char* typed;
        const char* result;
    };
    const TCase cases[] = {
        {"take1", "/home/u/rec/take1.wav"},
        {"take1.mp3", "/home/u/rec/take1.mp3"},
        {"take1.", "/home/u/rec/take1."},
        {"sub/../take2", "/home/u/rec/take2.wav"},
        {"./a.b/c", "/home/u/rec/a.b/c.wav"},
        {".hidden", "/home/u/rec/.hidden"},
        {"/data/x.wav", "/data/x.wav"},
        {"/data/y", "/data/y.wav"},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(sw::CompleteRecordingFileName(c.typed, "/home/u/rec"), c.result) << c.typed;
}

// Everything up to and including the last slash, so the folder part and the bare name joined give
// the whole text again. Without a slash the result is empty, not ".".
TEST(RecSettingsTest, FolderPartKeepsItsSeparator) {
    EXPECT_EQ(sw::FolderPartOf("/home/me/take.wav"), "/home/me/");
    EXPECT_EQ(sw::FolderPartOf("/take.wav"), "/");
    EXPECT_EQ(sw::FolderPartOf("sub/take.wav"), "sub/");
    EXPECT_EQ(sw::FolderPartOf("take.wav"), "");
    EXPECT_EQ(sw::FolderPartOf(""), "");
}

using RecFileTest = ScratchFolder;

// The recording's folder may not have been made yet, so the search climbs until a folder exists:
// from "not/yet/made" it goes up three steps to the root of the test. Relative and empty names
// start from the folder passed in.
TEST_F(RecFileTest, FreeSpaceIsAskedOfTheNearestFolderThatExists) {
    const std::string root = FRoot.string();
    fs::create_directories(FRoot / "sub");
    struct TCase {
        std::string name;
        std::string path;
    };
    const TCase cases[] = {
        {"take.wav", root},
        {"", root},
        {"sub/take.wav", root + "/sub"},
        {"not/yet/made/take.wav", root},
        {root + "/sub/take.wav", root + "/sub"},
        {"/no-such-folder-here/take.wav", "/"},
    };
    for (const TCase& c : cases) {
        const std::string path = sw::FreeSpacePathOf(c.name, root);
        // Both sides are normalised as text, so a doubled slash or a "." part does not count as a
        // difference.
        EXPECT_EQ(fs::path(path).lexically_normal(), fs::path(c.path).lexically_normal()) << c.name;
    }
}

TEST_F(RecFileTest, OnlyAFileCountsAsExisting) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is looked for.
    std::ofstream(FRoot / "old.wav") << "x";
    EXPECT_TRUE(sw::RecordingFileExists((FRoot / "old.wav").string()));
    EXPECT_FALSE(sw::RecordingFileExists((FRoot / "new.wav").string()));
    EXPECT_FALSE(sw::RecordingFileExists(FRoot.string()));
    EXPECT_FALSE(sw::RecordingFileExists(""));
}

// Numbers the simulation does not offer, above or below its range, give a fixed text instead of an
// empty name.
TEST(DeviceNameTest, NamesFromTheCapabilitiesOrTheUnknownText) {
    sw::TSimWaveSystem sim;
    EXPECT_EQ(sw::InputDeviceName(sim, -1), "Simulated input");
    EXPECT_EQ(sw::InputDeviceName(sim, 0), "Simulated input");
    EXPECT_EQ(sw::InputDeviceName(sim, 1), "Unknown device or multimedia error");
    EXPECT_EQ(sw::InputDeviceName(sim, -2), "Unknown device or multimedia error");

    sw::WAVEINCAPS caps;
    // The 26 letters and 6 digits fill the 32 characters of the field, and the copy leaves out the
    // literal's own zero. CapsName therefore has to stop at the field's end; with a zero at index
    // 5 it stops there and gives five characters, although the others are still in the field.
    std::memcpy(caps.szPname, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);  // no zero byte
    EXPECT_EQ(sw::CapsName(caps), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    caps.szPname[5] = '\0';
    EXPECT_EQ(sw::CapsName(caps), "ABCDE");
}

}  // namespace

// A number at the end of the name counts up and keeps its leading zeros, 09 to 10, growing only
// when it must, 99 to 100. A single letter standing alone moves to the next in its own case. Past
// z, or after a whole word, a 2 is appended. Digits elsewhere in the name and dots in folder names
// play no part, and ".hidden" counts as a name without extension, unlike in
// CompleteRecordingFileName.
TEST(NextSideFileName, CountsTheSideOnKeepingFolderAndExtension) {
    // The caller supplies the test for existing files, so these rows need no files on disk.
    const auto none = [](const std::string&) { return false; };
    const struct {
        const char* name;
        const char* next;
    } rows[] = {
        {"/music/side1.wav", "/music/side2.wav"},
        {"/music/tape09.wav", "/music/tape10.wav"},
        {"/music/lp99.wav", "/music/lp100.wav"},
        {"/music/2019 album side 1.wav", "/music/2019 album side 2.wav"},
        {"/music/side-a.wav", "/music/side-b.wav"},
        {"/music/B.wav", "/music/C.wav"},
        {"/music/side-z.wav", "/music/side-z2.wav"},
        {"/music/concert.wav", "/music/concert2.wav"},
        {"/music.d/concert", "/music.d/concert2"},
        {"/music/.hidden", "/music/.hidden2"},
        {"side1.WAV", "side2.WAV"},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(sw::NextSideFileName(row.name, none), row.next) << row.name;
    // Past the names existing files already have.
    const auto taken = [](const std::string& name) { return name == "/m/side2.wav" || name == "/m/side3.wav"; };
    // The counting goes on from each name that is taken: side2 and side3 are refused, side4 is the
    // first free one.
    EXPECT_EQ(sw::NextSideFileName("/m/side1.wav", taken), "/m/side4.wav");
}
