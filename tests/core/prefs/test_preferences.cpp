// Reading and writing the preferences in the settings store: the rules without the dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Errors.h"
#include "platform/SettingsStore.h"
#include "prefs/Preferences.h"

namespace {

namespace fs = std::filesystem;
using sw::TPreferences;
using sw::TRgb;
using sw::TSettingsStore;

// Key line that opens the hand-written files here; the values appended after it belong to this
// key. With nothing appended, the file has a key without values, which is the EmptyKey case.
const std::string kHeader = "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n";
// Stands for "no file at all" and is told apart by its pointer, so a case with "" still gets a
// file that holds the key line alone.
const char* kNoFile = nullptr;

// Builds a binary value in the file's notation from consecutive bytes: HexBytes(4) gives
// "hex:10,11,12,13", and a count of 0 gives a bare "hex:". The colour cases depend on this run,
// since HexColor computes its expected bytes from the same start.
std::string HexBytes(size_t count, uint8_t first = 0x10) {
    std::string text = "hex:";
    for (size_t i = 0; i < count; ++i) {
        char byte[8];
        // The comma goes before each byte but the first, so none trails. The inner cast wraps the
        // sum to one byte, which keeps the output at two digits and within the buffer.
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", unsigned(uint8_t(first + i)));
        text += byte;
    }
    return text;
}

// Colour k (0-based) as HexBytes(.., 0x10) lays it out: bytes 0x10 + 4k, +1, +2.
TRgb HexColor(size_t k) {
    // Colours lie four bytes apart but use three: k = 1 starts at 0x14 and gives 0x14, 0x15, 0x16,
    // leaving 0x17 out.
    const uint8_t b = uint8_t(0x10 + 4 * k);
    return TRgb{b, uint8_t(b + 1), uint8_t(b + 2)};
}

// The expected result when a read takes nothing from the file.
TPreferences Defaults() { return TPreferences{}; }

// Starts from the defaults, so a case lists just the fields that should differ. A field it does
// not list is still checked, against its first-start value.
TPreferences With(std::function<void(TPreferences&)> change) {
    TPreferences p;
    change(p);
    return p;
}

// Gives each test a fresh temporary root. The settings file and its folder are named but not
// created, so a test starts as on a first start unless it writes the file itself.
class PreferencesTest : public testing::Test {
protected:
    void SetUp() override {
        // An unset and an empty variable both fall back to /tmp.
        const char* tmp = std::getenv("SW_TEST_TMP");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/prefs-XXXXXX";
        // mkdtemp makes the last folder of the path only, so the ones above it must exist first.
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp replaces the X's in the buffer it is given, so pattern must be writable and
        // holds the real folder name from here on.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FRoot = pattern;
        FFile = FRoot / "splicewell" / "settings.reg";
    }
    void TearDown() override {
        // Taking the error code keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }
    // Builds a new store object on each call, so a read that follows a write does not go through
    // the object that wrote.
    TSettingsStore Store() const { return TSettingsStore(FFile.string()); }
    // Replaces the whole file, creating its folder if needed. The stream is a temporary that
    // closes at the end of its statement, so the text is in the file before the caller reads it.
    void WriteFileText(const std::string& text) const {
        fs::create_directories(FFile.parent_path());
        std::ofstream(FFile, std::ios::binary) << text;
    }
    // Removing a file that does not exist is no error, which the first reading case needs because
    // nothing has been written yet.
    void RemoveFile() const { fs::remove(FFile); }
    // Returns the bytes unchanged, or an empty string if the file cannot be opened.
    std::string FileText() const {
        std::ifstream in(FFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path FRoot;
    fs::path FFile;
};

struct ReadCase {
    const char* name;
    const char* file;  // the key's lines; kNoFile for no file at all
    // State after reading into a default TPreferences, so it covers values taken from the file as
    // well as those left alone.
    TPreferences expected;
};

// The cases keep bare pointers into the composed texts. Those strings are static because the
// pointers are used after this function returns; as plain locals they would dangle.
std::vector<ReadCase> ReadCases() {
    // At four bytes a colour, 8 bytes make two colours, 10 make two and a half, 32 fill all eight
    // panels and 36 are one colour too many.
    static const std::string color8 = "\"Color\"=" + HexBytes(8) + "\n";
    static const std::string color10 = "\"Color\"=" + HexBytes(10) + "\n";
    static const std::string color32 = "\"Color\"=" + HexBytes(32) + "\n";
    static const std::string color36 = "\"Color\"=" + HexBytes(36) + "\n";
    static const std::string allFive =
        "\"PerfBoost\"=dword:00000000\n\"Flat\"=dword:00000000\n" + color32 +
        "\"RecThdMode\"=dword:00000001\n\"ConfChanges\"=dword:00000001\n";
    static const std::string withColor8 = "\"PerfBoost\"=dword:00000002\n\"Flat\"=dword:00000001\n" +
                                          color8 +
                                          "\"RecThdMode\"=dword:00000000\n\"ConfChanges\"=dword:00000001\n";
    static const std::string withColor10 = "\"PerfBoost\"=dword:00000002\n\"Flat\"=dword:00000001\n" +
                                           color10 + "\"RecThdMode\"=dword:00000000\n";
    // RecThdMode is 0 here while the default is 2, so the result shows whether reading went on
    // past the oversized Color.
    static const std::string withColor36 =
        "\"PerfBoost\"=dword:00000000\n\"Flat\"=dword:00000000\n" + color36 +
        "\"RecThdMode\"=dword:00000000\n\"ConfChanges\"=dword:00000001\n";
    // The values after the text are well formed, and Flat and RecThdMode differ from the defaults,
    // so reading past PerfBoost would show.
    static const std::string perfBoostText = "\"PerfBoost\"=\"0\"\n\"Flat\"=dword:00000000\n" + color8 +
                                             "\"RecThdMode\"=dword:00000000\n\"ConfChanges\"=dword:00000001\n";
    static const std::string reordered = "\"ConfChanges\"=dword:00000001\n\"RecThdMode\"=dword:00000000\n" +
                                         color8 + "\"Flat\"=dword:00000000\n\"PerfBoost\"=dword:00000000\n";

    const TPreferences all = With([](TPreferences& p) {
        p.PerfBoost = 0;
        p.Flat = false;
        for (size_t k = 0; k < 8; ++k) p.Colors[k] = HexColor(k);
        p.RecThdMode = 1;
        p.ConfChanges = true;
    });
    const TPreferences panels12 = With([](TPreferences& p) {
        p.PerfBoost = 2;
        p.Flat = true;
        p.Colors[0] = HexColor(0);
        p.Colors[1] = HexColor(1);
        p.RecThdMode = 0;
        p.ConfChanges = true;
    });

    // Values are taken by name in a fixed order: PerfBoost, Flat, Color, RecThdMode, ConfChanges,
    // then the later ones. A wrong type in PerfBoost, Flat, Color or RecThdMode ends the reading
    // there and keeps what was taken before. A missing PerfBoost ends it too, while a missing Flat
    // or Color is passed over.
    return {
        {"NoFile", kNoFile, Defaults()},
        {"EmptyKey", "", Defaults()},
        {"AllFive", allFive.c_str(), all},
        {"OrderInTheFileDoesNotMatter", reordered.c_str(), With([](TPreferences& p) {
             p.PerfBoost = 0;
             p.Flat = false;
             p.Colors[0] = HexColor(0);
             p.Colors[1] = HexColor(1);
             p.RecThdMode = 0;
             p.ConfChanges = true;
         })},
        {"PerfBoostAsTextEndsTheReading", perfBoostText.c_str(), Defaults()},
        {"PerfBoostMissingEndsTheReading",
         "\"Flat\"=dword:00000000\n\"RecThdMode\"=dword:00000000\n\"ConfChanges\"=dword:00000001\n",
         Defaults()},
        {"FlatMissingKeepsTheRest", "\"PerfBoost\"=dword:00000000\n\"RecThdMode\"=dword:00000000\n",
         With([](TPreferences& p) { p.PerfBoost = 0; })},
        {"FlatAsBinaryEndsTheReading", "\"PerfBoost\"=dword:00000002\n\"Flat\"=hex:00,00,00,00\n\"RecThdMode\"=dword:0\n",
         With([](TPreferences& p) { p.PerfBoost = 2; })},
        {"FlatZeroIsFalse", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:0\n",
         With([](TPreferences& p) { p.Flat = false; })},
        {"ColorMissingOnlyLeavesThePanels",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:0\n\"RecThdMode\"=dword:1\n\"ConfChanges\"=dword:1\n",
         With([](TPreferences& p) {
             // Without Color the panels keep their defaults, and the values after it are still
             // read.
             p.PerfBoost = 0;
             p.Flat = false;
             p.RecThdMode = 1;
             p.ConfChanges = true;
         })},
        {"ColorOf8BytesSetsPanels1And2", withColor8.c_str(), panels12},
        {"ColorOf10BytesSetsOnlyWholeColours", withColor10.c_str(), With([](TPreferences& p) {
             // 10 / 4 gives two whole colours; the left-over bytes 0x18 and 0x19 do not touch
             // panel 3. ConfChanges is not in this file and keeps its default.
             p.PerfBoost = 2;
             p.Colors[0] = HexColor(0);
             p.Colors[1] = HexColor(1);
             p.RecThdMode = 0;
         })},
        {"ColorOf36BytesEndsTheReading", withColor36.c_str(), With([](TPreferences& p) {
             // 36 bytes exceed the 32 of eight panels, so the value is refused whole: not even the
             // first eight colours are taken, and RecThdMode stays at its default 2.
             p.PerfBoost = 0;
             p.Flat = false;
         })},
        {"ColorOf0BytesChangesNoPanel",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:1\n\"Color\"=hex:\n\"RecThdMode\"=dword:0\n",
         With([](TPreferences& p) {
             // An empty binary value still has the right type, so reading continues to RecThdMode.
             // Flat is stored as 1, equal to its default, and needs no line here.
             p.PerfBoost = 0;
             p.RecThdMode = 0;
         })},
        {"ColorFourthByteIgnored",
         "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"Color\"=hex:01,02,03,ff\n\"RecThdMode\"=dword:1\n",
         With([](TPreferences& p) {
             // The first three bytes fill the colour in order, and the ff after them has no
             // effect.
             p.Colors[0] = TRgb{1, 2, 3};
             p.RecThdMode = 1;
         })},
        {"ColorAsTextEndsTheReading",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:1\n\"Color\"=\"red\"\n\"RecThdMode\"=dword:0\n",
         With([](TPreferences& p) { p.PerfBoost = 0; })},
        {"ColorAsIntegerEndsTheReading",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:1\n\"Color\"=dword:00ff0000\n\"RecThdMode\"=dword:0\n",
         With([](TPreferences& p) { p.PerfBoost = 0; })},
        {"PerfBoost3Becomes2", "\"PerfBoost\"=dword:00000003\n", With([](TPreferences& p) { p.PerfBoost = 2; })},
        {"PerfBoostLargeBecomes2", "\"PerfBoost\"=dword:7fffffff\n", With([](TPreferences& p) { p.PerfBoost = 2; })},
        {"PerfBoostMinusOneIsNone", "\"PerfBoost\"=dword:ffffffff\n", With([](TPreferences& p) { p.PerfBoost = -1; })},
        {"PerfBoostMinusFiveIsNone", "\"PerfBoost\"=dword:fffffffb\n", With([](TPreferences& p) { p.PerfBoost = -1; })},
        {"PerfBoostMostNegativeIsNone", "\"PerfBoost\"=dword:80000000\n", With([](TPreferences& p) { p.PerfBoost = -1; })},
        {"RecThdModeBelowZeroBecomes0", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:fffffffd\n",
         With([](TPreferences& p) { p.RecThdMode = 0; })},
        {"RecThdModeAboveTwoBecomes2", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:00000005\n\"ConfChanges\"=dword:1\n",
         With([](TPreferences& p) {
             // RecThdMode is held to 0 to 2 instead of being refused: 5 comes down to 2, and
             // fffffffd, which is -3 as a signed number, goes up to 0. Reading then continues.
             p.RecThdMode = 2;
             p.ConfChanges = true;
         })},
        {"RecThdModeAsBinaryEndsTheReading",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:1\n\"RecThdMode\"=hex:01,00,00,00\n\"ConfChanges\"=dword:1\n",
         With([](TPreferences& p) { p.PerfBoost = 0; })},
        {"ConfChangesAsTextIsIgnored",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:1\n\"ConfChanges\"=\"1\"\n",
         With([](TPreferences& p) {
             // Text in ConfChanges leaves its default in place and does not undo the values read
             // before it.
             p.PerfBoost = 0;
             p.RecThdMode = 1;
         })},
        {"DiscMinutes74", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:2\n\"ConfChanges\"=dword:0\n"
                          "\"DiscMinutes\"=dword:0000004a\n",
         With([](TPreferences& p) {
             p.ConfChanges = false;  // a stored choice stays against the default
             // Dwords are written in hexadecimal: 4a is 74.
             p.DiscMinutes = 74;
         })},
        // Any other length is the 80 minute disc.
        {"DiscMinutes75Is80", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:2\n\"ConfChanges\"=dword:0\n"
                              "\"DiscMinutes\"=dword:0000004b\n",
         With([](TPreferences& p) {
             p.ConfChanges = false;
             // 4b is 75, which is not rounded to the nearby 74.
             p.DiscMinutes = 80;
         })},
        {"SplitValuesAfterTheDisc", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:2\n\"ConfChanges\"=dword:0\n"
                                   "\"DiscMinutes\"=dword:00000050\n\"SnapSplits\"=dword:1\n\"ReviewSeconds\"=dword:7\n"
                                   "\"ReviewDoubtful\"=dword:1\n",
         With([](TPreferences& p) {
             // DiscMinutes is 0x50, or 80, the same as the default, so it is not listed.
             p.ConfChanges = false;
             p.SnapSplits = true;
             p.ReviewSeconds = 7;
             // The stored name is ReviewDoubtful, shorter than the field's.
             p.ReviewDoubtfulOnly = true;
         })},
        {"ReviewSecondsBelowOneBecomes1", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:2\n\"ConfChanges\"=dword:0\n"
                                          "\"DiscMinutes\"=dword:00000050\n\"SnapSplits\"=dword:0\n\"ReviewSeconds\"=dword:0\n",
         With([](TPreferences& p) {
             p.ConfChanges = false;
             // ReviewSeconds is held to 1 to 30, so a stored 0 becomes 1.
             p.ReviewSeconds = 1;
         })},
        {"ReviewSecondsAbove30Becomes30", "\"PerfBoost\"=dword:1\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:2\n\"ConfChanges\"=dword:0\n"
                                          "\"DiscMinutes\"=dword:00000050\n\"SnapSplits\"=dword:0\n\"ReviewSeconds\"=dword:7fffffff\n",
         With([](TPreferences& p) {
             p.ConfChanges = false;
             // 7fffffff is the largest positive signed dword, and it is cut to 30.
             p.ReviewSeconds = 30;
         })},
        {"MalformedLineIsSkipped",
         "\"PerfBoost\"=dword:0\n\"Flat\"=dword:0\n<<garbage>>\n\"RecThdMode\"=dword:1\n",
         With([](TPreferences& p) {
             // The bad line stands before RecThdMode, which is still read: unlike a wrong type, it
             // does not end the reading.
             p.PerfBoost = 0;
             p.Flat = false;
             p.RecThdMode = 1;
         })},
        {"NamesIgnoreCase", "\"perfboost\"=dword:0\n\"FLAT\"=dword:0\n",
         With([](TPreferences& p) {
             p.PerfBoost = 0;
             p.Flat = false;
         })},
    };
}

TEST_F(PreferencesTest, ReadingRules) {
    // The cases share one path, so each replaces or removes the file left by the one before.
    for (const ReadCase& c : ReadCases()) {
        if (c.file == kNoFile)
            RemoveFile();
        else
            WriteFileText(kHeader + c.file);
        // Must be fresh for every case, or values from the previous file would pass for defaults.
        TPreferences prefs;
        sw::ReadPreferences(Store(), prefs);
        // Fields are compared one by one so that a failure names the case and the field. PerfBoost
        // is held to -1 to 2: 3 becomes 2, and fffffffb, which is -5, becomes -1.
        EXPECT_EQ(prefs.PerfBoost, c.expected.PerfBoost) << c.name;
        EXPECT_EQ(prefs.Flat, c.expected.Flat) << c.name;
        for (size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(prefs.Colors[k], c.expected.Colors[k]) << c.name << ", panel " << k + 1;
        }
        EXPECT_EQ(prefs.RecThdMode, c.expected.RecThdMode) << c.name;
        EXPECT_EQ(prefs.ConfChanges, c.expected.ConfChanges) << c.name;
        EXPECT_EQ(prefs.DiscMinutes, c.expected.DiscMinutes) << c.name;
        EXPECT_EQ(prefs.SnapSplits, c.expected.SnapSplits) << c.name;
        EXPECT_EQ(prefs.ReviewSeconds, c.expected.ReviewSeconds) << c.name;
        EXPECT_EQ(prefs.ReviewDoubtfulOnly, c.expected.ReviewDoubtfulOnly) << c.name;
    }
}

TEST_F(PreferencesTest, ReadingStopsLeavingTheCurrentValues) {
    // Values not read keep what the caller held, not the first-start defaults.
    WriteFileText(kHeader + "\"PerfBoost\"=dword:2\n\"Flat\"=\"no\"\n\"RecThdMode\"=dword:0\n");
    TPreferences prefs;
    // These values, ConfChanges aside, differ from the defaults, so a reader that reset the object
    // before stopping would be noticed.
    prefs.PerfBoost = 0;
    prefs.Flat = false;
    prefs.Colors[3] = TRgb{9, 9, 9};
    prefs.RecThdMode = 1;
    prefs.ConfChanges = true;
    // Copied before the read. Only PerfBoost should change: the text in Flat ends the reading, so
    // the stored RecThdMode of 0 is not reached and 1 stays.
    TPreferences expected = prefs;
    expected.PerfBoost = 2;
    sw::ReadPreferences(Store(), prefs);
    EXPECT_EQ(prefs, expected);
}

TEST_F(PreferencesTest, FlatAndConfChangesAnyNonZeroIsTrue) {
    WriteFileText(kHeader +
                  "\"PerfBoost\"=dword:1\n\"Flat\"=dword:00000005\n\"RecThdMode\"=dword:2\n"
                  "\"ConfChanges\"=dword:80000000\n");
    TPreferences prefs;
    // The default is true, so Flat starts false here to prove that the 5 in the file set it.
    prefs.Flat = false;
    sw::ReadPreferences(Store(), prefs);
    EXPECT_TRUE(prefs.Flat);
    EXPECT_TRUE(prefs.ConfChanges);
}

TEST_F(PreferencesTest, ReadingWritesNothing) {
    TPreferences prefs;
    sw::ReadPreferences(Store(), prefs);
    // SetUp leaves the folder uncreated, so its absence shows that the read made neither folder
    // nor file.
    EXPECT_FALSE(fs::exists(FFile.parent_path()));
}

TEST_F(PreferencesTest, DefaultsOfAFirstStart) {
    const TPreferences p;
    EXPECT_EQ(p.PerfBoost, 1);
    EXPECT_TRUE(p.Flat);
    const TRgb expected[8] = {{0, 128, 0}, {0, 0, 255},   {128, 0, 128},   {0, 255, 0},
                              {0, 0, 128}, {0, 255, 255}, {128, 128, 128}, {255, 255, 0}};
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(p.Colors[k], expected[k]) << "panel " << k + 1;
    EXPECT_EQ(p.RecThdMode, 2);
    EXPECT_TRUE(p.ConfChanges);  // work is not lost by default
    EXPECT_EQ(p.DiscMinutes, 80);
    EXPECT_FALSE(p.SnapSplits);
    EXPECT_EQ(p.ReviewSeconds, 3);
    EXPECT_FALSE(p.ReviewDoubtfulOnly);
}

TEST_F(PreferencesTest, WriteStoresAllInOrderAndTypes) {
    TPreferences p;
    p.PerfBoost = -1;
    p.Flat = false;
    // Only the last panel is changed; the other seven are written with their default colours.
    p.Colors[7] = TRgb{0xab, 0xcd, 0xef};
    p.RecThdMode = 0;
    p.ConfChanges = true;
    p.DiscMinutes = 74;
    p.SnapSplits = true;
    p.ReviewSeconds = 12;
    sw::WritePreferences(Store(), p);
    // One unbroken block, so it fixes the order, the types and that nothing lies between the
    // values. -1 is stored as ffffffff, and each colour is its three bytes plus a zero: {0, 128,
    // 0} becomes 00,80,00,00.
    const std::string expected =
        kHeader +
        "\"PerfBoost\"=dword:ffffffff\n"
        "\"Flat\"=dword:00000000\n"
        "\"Color\"=hex:00,80,00,00,00,00,ff,00,80,00,80,00,00,ff,00,00,00,00,80,00,00,ff,ff,00,"
        "80,80,80,00,ab,cd,ef,00\n"
        "\"RecThdMode\"=dword:00000000\n"
        "\"ConfChanges\"=dword:00000001\n"
        "\"DiscMinutes\"=dword:0000004a\n"
        "\"SnapSplits\"=dword:00000001\n"
        "\"ReviewSeconds\"=dword:0000000c\n"
        "\"ReviewDoubtful\"=dword:00000000\n";
    const std::string text = FileText();
    // Searches for the block instead of comparing the whole file, so text around it is left open.
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    auto key = sw::TSettingsKey::Open(Store(), sw::kSplicewellKey);
    // Stops the test here on failure, because key is dereferenced below.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetValueNames(),
              (std::vector<std::string>{"PerfBoost", "Flat", "Color", "RecThdMode", "ConfChanges", "DiscMinutes",
                                        "SnapSplits", "ReviewSeconds", "ReviewDoubtful"}));
    EXPECT_EQ(key->GetDataType("Color"), sw::TSettingsType::stBinary);
    // Eight panels of four bytes.
    EXPECT_EQ(key->GetDataSize("Color"), 32u);

    TPreferences back;
    sw::ReadPreferences(Store(), back);
    // The round trip holds because each value in p is inside the range the reader accepts, so none
    // is adjusted on the way back.
    EXPECT_EQ(back, p);
}

TEST_F(PreferencesTest, WriteKeepsTheRecordingSettings) {
    // RecDir and SampleFreq are not among the preferences but share their key. PerfBoost has the
    // wrong type on purpose, to show that writing replaces it.
    WriteFileText(kHeader + "\"RecDir\"=\"/music\"\n\"PerfBoost\"=\"text\"\n\"SampleFreq\"=dword:0000ac44\n");
    sw::WritePreferences(Store(), TPreferences{});
    auto key = sw::TSettingsKey::Open(Store(), sw::kSplicewellKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("RecDir"), "/music");
    // 0xac44 is 44100.
    EXPECT_EQ(key->ReadInteger("SampleFreq"), 44100);
    EXPECT_EQ(key->ReadInteger("PerfBoost"), 1) << "rewritten with its proper type";
}

// A save the user asked for that cannot happen says so, naming the file and the reason.
TEST_F(PreferencesTest, WriteWithoutAKeyStoresNothingAndSaysWhy) {
    // Each case puts its own obstacle in the way of the settings file and gives the system's error
    // text expected at the end of the message.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a file where the folder should be",
         [&] { std::ofstream(FRoot / "splicewell") << "not a folder"; }, "Not a directory"},
        {"a folder where the file should be",
         [&] { fs::create_directories(FRoot / "splicewell" / "settings.reg"); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous obstacle: the plain file named splicewell would keep the next case
        // from creating its folder.
        fs::remove_all(FRoot);
        fs::create_directories(FRoot);
        c.make();
        try {
            sw::WritePreferences(Store(), TPreferences{});
            // Reached only when the write returns normally, which would tell the user that the
            // settings were saved.
            ADD_FAILURE() << "reported as saved";
        } catch (const sw::EUserError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write the settings file \"" + Store().FilePath() +
                                                 "\": " + c.reason);
        }
    }
    // The folder case runs last, so its obstacle is still there to check: the failed write must
    // not have removed or replaced it.
    EXPECT_TRUE(fs::is_directory(FRoot / "splicewell" / "settings.reg"));
}

}  // namespace
