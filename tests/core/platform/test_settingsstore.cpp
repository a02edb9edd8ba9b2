/*
 * Checks a settings store that keeps typed values under registry-style keys in a text file,
 * working on real files in a scratch folder. The usual path is to write through a key from Create,
 * close it, then look at the raw text or reopen with Open, so that the result comes from disk and
 * not from the key's memory. Changes stay in the key until Flush, Close or destruction, and the
 * tests rely on that order. Other tests plant hand-written, damaged, linked or unreadable files
 * first. The last two tests need no file: they call the parser and the formatter directly and
 * compare what comes back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/Errors.h"
#include "platform/SettingsStore.h"

namespace {

namespace fs = std::filesystem;
using sw::TSettingsKey;
using sw::TSettingsStore;
using sw::TSettingsType;

// The path as callers pass it, without the HKEY_CURRENT_USER prefix that the key lines in the file
// carry.
const std::string kKey(sw::kSplicewellKey);

// A fresh folder of its own for each test, under the suite's scratch space.
class SettingsStoreTest : public testing::Test {
protected:
    // Leaves the "splicewell" folder and the file uncreated, because several tests check who
    // creates them and when. An empty SW_TEST_TMP counts as unset.
    void SetUp() override {
        const char* tmp = std::getenv("SW_TEST_TMP");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/settings-XXXXXX";
        // mkdtemp creates only the last folder of its pattern, so the parent has to exist first.
        // It also overwrites the X's in place, hence the writable string.
        fs::create_directories(fs::path(pattern).parent_path());
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FRoot = pattern;
        FFile = FRoot / "splicewell" / "settings.reg";
    }
    // Some tests take the write permission off the folder, and its contents could not be deleted
    // without giving it back. The error_code overloads keep a test that never made the folder from
    // throwing here.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(FRoot / "splicewell", fs::perms::owner_all, ignored);
        fs::remove_all(FRoot, ignored);
    }

    // Builds a new store on each call, so two keys in a test have nothing but the file path in
    // common.
    TSettingsStore Store() const { return TSettingsStore(FFile.string()); }

    // Binary mode keeps \r\n as written. A missing file reads as empty text, so a search in it
    // finds nothing instead of failing by itself.
    std::string FileText() const {
        std::ifstream in(FFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Goes around the store to plant exact bytes, replacing whatever the file held.
    void WriteFileText(const std::string& text) const {
        fs::create_directories(FFile.parent_path());
        std::ofstream out(FFile, std::ios::binary);
        out << text;
    }

    // The order of directory entries is unspecified; the callers expect a single name, so they
    // need no sorting.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFile.parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // FFile lies one folder below FRoot, so its parent can be missing, blocked by a file or
    // write-protected while FRoot stays usable.
    fs::path FRoot;
    fs::path FFile;
};

TEST_F(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // A later setenv may invalidate the pointer from getenv, so the text is copied now; afterwards
    // saved serves only to tell whether the variable was set.
    const std::string savedText = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/some/where/", 1);
    // The trailing slash of the variable must not be doubled in the path.
    EXPECT_EQ(TSettingsStore::DefaultFilePath(), "/some/where/splicewell/settings.reg");
    EXPECT_EQ(TSettingsStore().FilePath(), "/some/where/splicewell/settings.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    // With the variable unset, the path falls back to .config in the home folder; this can be
    // checked only where HOME is set.
    const char* home = std::getenv("HOME");
    if (home && home[0]) {
        EXPECT_EQ(TSettingsStore::DefaultFilePath(), std::string(home) + "/.config/splicewell/settings.reg");
    }
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(TSettingsStore::DefaultFilePath().find("relative"), std::string::npos);
    // The environment belongs to the whole test process. A variable that was unset is unset again,
    // not left as an empty string.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedText.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsStoreTest, OpenWithoutCreatingFailsWithoutFile) {
    EXPECT_FALSE(TSettingsKey::Open(Store(), kKey).has_value());
    EXPECT_FALSE(fs::exists(FFile.parent_path())) << "opening must not create anything";
}

// An existing file is not enough: Open needs the key itself. Opening the other key from the same
// text shows that the file was readable and only the name was missing.
TEST_F(SettingsStoreTest, OpenFailsForAKeyNotInTheFile) {
    WriteFileText("[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n\"A\"=dword:00000001\n");
    EXPECT_FALSE(TSettingsKey::Open(Store(), kKey).has_value());
    EXPECT_TRUE(TSettingsKey::Open(Store(), "SOFTWARE\\Other").has_value());
}

// Closing a key that never got a value still writes its header line, and that line is what makes
// the later Open succeed.
TEST_F(SettingsStoreTest, CreateMakesTheFolderAndAnEmptyKey) {
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        ASSERT_TRUE(key.has_value());
        key->Close();
    }
    ASSERT_TRUE(fs::exists(FFile));
    EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n"), std::string::npos);
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->GetValueNames().empty());
}

// The failure comes back as an empty optional, not as an exception.
TEST_F(SettingsStoreTest, CreateFailsWhenTheFolderCannotBeMade) {
    // A file where the folder should be.
    std::ofstream(FRoot / "splicewell") << "x";
    EXPECT_FALSE(TSettingsKey::Create(Store(), kKey).has_value());
}

// line is the exact text expected in the file, without its newline.
struct IntegerCase {
    const char* name;
    int32_t value;
    const char* line;
};

// Integers are stored as their 32 bits in eight lowercase hex digits, so -1 becomes ffffffff and
// 0x12AB becomes 000012ab. Min is written as a subtraction because 2147483648 does not fit an int.
TEST_F(SettingsStoreTest, IntegerRoundTrip) {
    const IntegerCase cases[] = {
        {"Zero", 0, "\"Zero\"=dword:00000000"},
        {"One", 1, "\"One\"=dword:00000001"},
        {"MinusOne", -1, "\"MinusOne\"=dword:ffffffff"},
        {"Max", 2147483647, "\"Max\"=dword:7fffffff"},
        {"Min", -2147483647 - 1, "\"Min\"=dword:80000000"},
        {"Hex", 0x12AB, "\"Hex\"=dword:000012ab"},
    };
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        ASSERT_TRUE(key);
        for (const IntegerCase& c : cases) key->WriteInteger(c.name, c.value);
        key->Close();
    }
    const std::string text = FileText();
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);
    for (const IntegerCase& c : cases) {
        // The added newline pins the end of the line, so extra digits after the expected ones
        // would not match.
        EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << c.line;
        EXPECT_EQ(key->GetDataType(c.name), TSettingsType::stInteger) << c.name;
        EXPECT_EQ(key->GetDataSize(c.name), 4u) << c.name;
        EXPECT_EQ(key->ReadInteger(c.name), c.value) << c.name;
    }
}

// AllBytes holds each value from 0 to 255 once. Empty is a value that exists with size 0: it keeps
// its type stBinary, which sets it apart from a missing value.
TEST_F(SettingsStoreTest, BinaryRoundTrip) {
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"Empty", {}},
        {"Color", {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00}},
        {"AllBytes", all},
    };
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        ASSERT_TRUE(key);
        for (const auto& [name, bytes] : cases) key->WriteBinary(name, bytes);
        key->Close();
    }
    // Bytes are written as two lowercase hex digits with commas between them; no bytes at all
    // leave just "hex:".
    EXPECT_NE(FileText().find("\"Color\"=hex:00,80,00,00,00,00,ff,00\n"), std::string::npos);
    EXPECT_NE(FileText().find("\"Empty\"=hex:\n"), std::string::npos);
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(key->GetDataType(name), TSettingsType::stBinary) << name;
        EXPECT_EQ(key->GetDataSize(name), bytes.size()) << name;
        EXPECT_EQ(key->ReadBinary(name), bytes) << name;
    }
}

// Covers text that could be mistaken for syntax: quotes, backslashes, line breaks, brackets that
// look like a key line, and a value name with quotes of its own. The size counts bytes, not
// characters: the Utf8 text has 3 + 2 + 1 + 3 = 9.
TEST_F(SettingsStoreTest, StringRoundTrip) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Empty", ""},
        {"RecDir", "/home/me/Music"},
        {"Quotes", "say \"hi\""},
        {"Backslashes", "C:\\Rec\\\\x\\"},
        {"Utf8", "Caf\xc3\xa9 \xe2\x99\xab"},
        {"Lines", "one\ntwo\r\nthree"},
        {"Brackets", "[not a key]"},
        {"Name \"quoted\" \\ too", "v"},
    };
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        ASSERT_TRUE(key);
        for (const auto& [name, text] : cases) key->WriteString(name, text);
        key->Close();
    }
    const std::string file = FileText();
    EXPECT_NE(file.find("\"Quotes\"=\"say \\\"hi\\\"\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Backslashes\"=\"C:\\\\Rec\\\\\\\\x\\\\\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Utf8\"=\"Caf\xc3\xa9 \xe2\x99\xab\"\n"), std::string::npos) << file;
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(key->GetDataType(name), TSettingsType::stString) << name;
        EXPECT_EQ(key->GetDataSize(name), text.size()) << name;
        EXPECT_EQ(key->ReadString(name), text) << name;
    }
}

// The readers do not convert: the string "1" is no integer, and the bytes 41,42 are no string
// although both are letters in ASCII. Callers can ask GetDataType which type is really there.
TEST_F(SettingsStoreTest, MistypedValueReadsAsAbsentOfThatType) {
    WriteFileText(
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n"
        "\"PerfBoost\"=\"1\"\n"
        "\"Color\"=dword:00000001\n"
        "\"RecDir\"=hex:41,42\n");
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);

    EXPECT_TRUE(key->ValueExists("PerfBoost"));
    EXPECT_EQ(key->GetDataType("PerfBoost"), TSettingsType::stString);
    EXPECT_FALSE(key->ReadInteger("PerfBoost").has_value());
    EXPECT_FALSE(key->ReadBinary("PerfBoost").has_value());
    EXPECT_EQ(key->ReadString("PerfBoost"), "1");

    EXPECT_EQ(key->GetDataType("Color"), TSettingsType::stInteger);
    EXPECT_FALSE(key->ReadBinary("Color").has_value());
    EXPECT_FALSE(key->ReadString("Color").has_value());

    EXPECT_EQ(key->GetDataType("RecDir"), TSettingsType::stBinary);
    EXPECT_FALSE(key->ReadString("RecDir").has_value());

    // A name that does not exist reports stNone and size 0, so the size alone cannot tell it from
    // an empty value.
    EXPECT_FALSE(key->ValueExists("Flat"));
    EXPECT_EQ(key->GetDataType("Flat"), TSettingsType::stNone);
    EXPECT_EQ(key->GetDataSize("Flat"), 0u);
    EXPECT_FALSE(key->ReadInteger("Flat").has_value());
}

// A value name holds one value of one type. The second key replaces the string found in the file;
// the count of 1 shows that no second entry was added beside it.
TEST_F(SettingsStoreTest, WritingChangesTheTypeOfAValue) {
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        key->WriteString("PerfBoost", "2");
        key->Close();
    }
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        key->WriteInteger("PerfBoost", 2);
        key->Close();
    }
    auto key = TSettingsKey::Open(Store(), kKey);
    EXPECT_EQ(key->ReadInteger("PerfBoost"), 2);
    EXPECT_EQ(key->GetValueNames().size(), 1u);
}

// Case is ignored in the key path and in value names. The first spelling stays and the last value
// wins: PerfBoost=1 followed by PERFBOOST=2 leaves one value, named PerfBoost, holding 2.
TEST_F(SettingsStoreTest, NamesIgnoreAsciiCase) {
    {
        auto key = TSettingsKey::Create(Store(), "software\\vosk\\SPLICEWELL");
        key->WriteInteger("PerfBoost", 1);
        key->WriteInteger("PERFBOOST", 2);
        key->Close();
    }
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadInteger("perfboost"), 2);
    EXPECT_EQ(key->GetValueNames(), std::vector<std::string>{"PerfBoost"});
}

TEST_F(SettingsStoreTest, WritesReachTheFileOnlyOnFlushOrClose) {
    auto key = TSettingsKey::Create(Store(), kKey);
    ASSERT_TRUE(key);
    key->WriteInteger("A", 1);
    // Create has not written anything either: the file first appears with the Flush below.
    EXPECT_FALSE(fs::exists(FFile));
    EXPECT_EQ(key->ReadInteger("A"), 1) << "the key sees its own writes";
    // Flush leaves the key open, so a further value can follow and wait for the next save.
    key->Flush();
    EXPECT_NE(FileText().find("\"A\"=dword:00000001"), std::string::npos);
    key->WriteInteger("B", 2);
    key.reset();  // destruction writes too
    EXPECT_NE(FileText().find("\"B\"=dword:00000002"), std::string::npos);
}

// A closed key is inert: reads find nothing, and a write followed by Flush is dropped without an
// error and without touching the file.
TEST_F(SettingsStoreTest, ClosedKeyReadsNothing) {
    auto key = TSettingsKey::Create(Store(), kKey);
    key->WriteInteger("A", 1);
    key->Close();
    EXPECT_FALSE(key->ValueExists("A"));
    key->WriteInteger("B", 1);
    key->Flush();
    EXPECT_EQ(FileText().find("\"B\""), std::string::npos);
}

// Each round saves over the file of the round before. The listing must show the settings file
// alone, so nothing a save creates beside it may remain, and the value must be that of the last
// round, 4.
TEST_F(SettingsStoreTest, AtomicWriteLeavesNoTemporaryFiles) {
    for (int round = 0; round < 5; ++round) {
        auto key = TSettingsKey::Create(Store(), kKey);
        key->WriteInteger("Round", round);
        key->Close();
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.reg"});
    EXPECT_EQ(TSettingsKey::Open(Store(), kKey)->ReadInteger("Round"), 4);
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        key->WriteInteger("A", 1);
        key->Close();
    }
    const std::string before = FileText();
    // This key has to be made while the folder is still writable, since Create refuses a folder it
    // cannot write to.
    auto key = TSettingsKey::Create(Store(), kKey);
    ASSERT_TRUE(key);
    key->WriteInteger("A", 2);
    // The folder loses its write permission, not the file. A save that overwrote the file in place
    // would still succeed here; one that needs a new entry in the folder fails.
    fs::permissions(FFile.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(key->Flush(), sw::EUserError);
    // Given back before the retry below, which has to succeed with the same key object.
    fs::permissions(FFile.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.reg"});
    key->Flush();  // the change stayed pending
    EXPECT_EQ(TSettingsKey::Open(Store(), kKey)->ReadInteger("A"), 2);
}

// The lack of permission shows up at Create, before a caller has put values into a key that could
// not be saved.
TEST_F(SettingsStoreTest, CreateFailsInAFolderThatCannotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    fs::create_directories(FFile.parent_path());
    fs::permissions(FFile.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(TSettingsKey::Create(Store(), kKey).has_value());
}

// A save changes only the values written through the key. PerfBoost keeps its second place when
// overwritten, Flat is new and goes to the end, and the other key stays whole. Hex ac44 is 44100.
TEST_F(SettingsStoreTest, OtherValuesAndKeysArePreserved) {
    WriteFileText(
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n"
        "\"RecDir\"=\"/rec\"\n"
        "\"PerfBoost\"=dword:00000000\n"
        "\"SampleFreq\"=dword:0000ac44\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
        "\"X\"=hex:01\n");
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        key->WriteInteger("PerfBoost", 2);
        key->WriteInteger("Flat", 1);
        key->Close();
    }
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetValueNames(),
              (std::vector<std::string>{"RecDir", "PerfBoost", "SampleFreq", "Flat"}));
    EXPECT_EQ(key->ReadString("RecDir"), "/rec");
    EXPECT_EQ(key->ReadInteger("PerfBoost"), 2);
    EXPECT_EQ(key->ReadInteger("SampleFreq"), 44100);
    EXPECT_EQ(TSettingsKey::Open(Store(), "SOFTWARE\\Other")->ReadBinary("X"),
              std::vector<uint8_t>{1});
}

TEST_F(SettingsStoreTest, TwoWritersOfOneKeyKeepEachOthersValues) {
    // Both keys are made before anything is on disk, so neither can have seen the other's value.
    // The second save has to merge its own changes into the file as it is then; writing out what
    // it knew at Create would lose PerfBoost.
    auto prefs = TSettingsKey::Create(Store(), kKey);
    auto recording = TSettingsKey::Create(Store(), kKey);
    ASSERT_TRUE(prefs && recording);
    prefs->WriteInteger("PerfBoost", 0);
    recording->WriteString("RecDir", "/rec");
    prefs->Close();
    recording->Close();  // opened before prefs wrote, yet keeps PerfBoost
    auto key = TSettingsKey::Open(Store(), kKey);
    EXPECT_EQ(key->ReadInteger("PerfBoost"), 0);
    EXPECT_EQ(key->ReadString("RecDir"), "/rec");
}

TEST_F(SettingsStoreTest, DeletedValueLeavesTheFile) {
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        key->WriteInteger("A", 1);
        key->WriteInteger("B", 2);
        key->Close();
    }
    {
        // A key from Open can change the file too, not just one from Create.
        auto key = TSettingsKey::Open(Store(), kKey);
        // The result tells whether there was a value to delete, and the name again ignores case.
        // The key sees the deletion at once, the file only on Close.
        EXPECT_TRUE(key->DeleteValue("a"));
        EXPECT_FALSE(key->DeleteValue("missing"));
        EXPECT_FALSE(key->ValueExists("A"));
        key->Close();
    }
    auto key = TSettingsKey::Open(Store(), kKey);
    EXPECT_EQ(key->GetValueNames(), std::vector<std::string>{"B"});
}

// Each round opens, writes and closes a key of its own, so 4 x 20 = 80 saves compete for one file.
// The names W0R0 to W3R19 are all different, so a save that replaced the file from a stale reading
// would show as a count below 80.
TEST_F(SettingsStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([this, w] {
            for (int r = 0; r < kRounds; ++r) {
                auto key = TSettingsKey::Create(Store(), kKey);
                std::string name = "W";  // built stepwise: g++ 12 -O3 misreads "W" + string
                name += std::to_string(w);
                name += 'R';
                name += std::to_string(r);
                key->WriteInteger(name, r);
                key->Close();
            }
        });
    }
    // The file is complete only once all the writers have closed their last key.
    for (auto& t : threads) t.join();
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetValueNames().size(), size_t(kWriters * kRounds));
    // Whatever the writers use to keep out of each other's way must not stay behind in the folder
    // either.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.reg"});
}

// text goes after a valid key line; values lists the names that must survive, and an empty list
// means a key with nothing readable in it.
struct MalformedCase {
    const char* name;
    std::string text;
    std::vector<std::string> values;  // names read, in order
};

// A bad line costs only itself. A dword takes one to eight hex digits: "1" is read, nine digits
// are not. A byte in hex takes one or two: "2" is read, "234" is not, and a trailing comma spoils
// the whole value. A string has to close on its own line with nothing after it, so an open quote
// does not swallow the value on the next line.
TEST_F(SettingsStoreTest, LinesThatCannotBeReadAreSkipped) {
    const std::string header = "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n";
    const MalformedCase cases[] = {
        {"Valid", "\"A\"=dword:1\n\"B\"=hex:01\n\"C\"=\"x\"\n", {"A", "B", "C"}},
        {"CommentsAndBlanks", "; note\n\n   \n# other\n\"A\"=dword:00000001\r\n", {"A"}},
        {"NoTrailingNewline", "\"A\"=dword:00000001", {"A"}},
        {"GarbageLine", "\"A\"=dword:1\nthis is not a value\n\"B\"=dword:2\n", {"A", "B"}},
        {"DwordTooLong", "\"A\"=dword:1\n\"B\"=dword:123456789\n\"C\"=dword:3\n", {"A", "C"}},
        {"DwordNotHex", "\"A\"=dword:1\n\"B\"=dword:12g4\n", {"A"}},
        {"DwordEmpty", "\"A\"=dword:\n", {}},
        {"HexBadByte", "\"A\"=hex:01,2\n\"B\"=hex:01,234\n", {"A"}},
        {"HexTrailingComma", "\"A\"=hex:01,\n", {}},
        {"UnterminatedString", "\"A\"=\"abc\n\"B\"=dword:1\n", {"B"}},
        {"UnknownEscape", "\"A\"=\"a\\tb\"\n", {}},
        {"TextAfterString", "\"A\"=\"a\" b\n", {}},
        {"UnknownType", "\"A\"=dword:1\n\"B\"=hex(2):41,00\n", {"A"}},
        {"MissingEquals", "\"A\" dword:1\n", {}},
        {"UnquotedName", "A=dword:1\n", {}},
        // The key of what follows a malformed key line is unknown: not read into ours.
        {"BadKeyLine", "\"A\"=dword:1\n[unterminated\n\"B\"=dword:1\n", {"A"}},
        {"BadKeyLineThenOurs",
         "\"A\"=dword:1\n[]\n\"B\"=dword:1\n[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"C\"=dword:1\n",
         {"A", "C"}},
        {"BinaryJunk", "\"A\"=dword:1\n\x01\x02\xff\xfe\n", {"A"}},
    };
    for (const MalformedCase& c : cases) {
        WriteFileText(header + c.text);
        auto key = TSettingsKey::Open(Store(), kKey);
        // The key must open even where no value could be read: its header line alone makes it
        // exist.
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->GetValueNames(), c.values) << c.name;
    }
}

// A value belongs to the key line above it. This one has none, so it must not slip into the key
// that follows.
TEST_F(SettingsStoreTest, ValuesBeforeAnyKeyAreNotReadIntoIt) {
    WriteFileText("\"A\"=dword:1\n[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n");
    auto key = TSettingsKey::Open(Store(), kKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->GetValueNames().empty());
}

// One line the reader cannot parse costs nothing on the next save: it and everything around
// it (another program's key, later values) are written back, each line in its place.
TEST_F(SettingsStoreTest, LinesNotUnderstoodAreKeptVerbatimInPlace) {
    // after leaves out the first line of the saved file, which the loop cuts off.
    const struct {
        const char* name;
        std::string before;
        std::string after;  // once "A" is changed to 5 and "N" is written
    } cases[] = {
        {"garbage between values",
         "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:1\n@@@ \r\n\"B\"=dword:2\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n\"X\"=\"y\"\n",
         "\n[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:00000005\n@@@ \r\n"
         "\"B\"=dword:00000002\n\"N\"=dword:00000007\n"
         "\n[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n\"X\"=\"y\"\n"},
        {"a malformed key and its lines",
         "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:1\n[Broken\n\"B\"=dword:2\n",
         "\n[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:00000005\n"
         "\"N\"=dword:00000007\n[Broken\n\"B\"=dword:2\n"},
        {"lines before any key",
         "junk\n\"Z\"=dword:9\n[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:1\n",
         "junk\n\"Z\"=dword:9\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n"
         "\"A\"=dword:00000005\n\"N\"=dword:00000007\n"},
    };
    // Lines that were understood are written anew, even untouched ones: B goes from dword:2 to
    // dword:00000002, and a blank line comes before each key. The others keep their bytes,
    // including the blank and \r after @@@. N follows the last value read, so it lands before
    // [Broken and not among the lines below it. The Z line stays dword:9 because it stands before
    // any key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(c.before);
        {
            auto key = TSettingsKey::Create(Store(), kKey);
            ASSERT_TRUE(key);
            key->WriteInteger("A", 5);
            key->WriteInteger("N", 7);
            key->Close();
        }
        const std::string text = FileText();
        // A saved file starts with a comment line; only what follows it is compared.
        ASSERT_EQ(text.substr(0, 1), ";");
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.after);
    }
}

TEST_F(SettingsStoreTest, UnreadableFileIsAMissingKey) {
    // A folder where the file should be cannot be read as a file.
    fs::create_directories(FFile);
    EXPECT_FALSE(TSettingsKey::Open(Store(), kKey).has_value());
    // Create accepts a missing file but not a path that exists and cannot be read, which it must
    // not take for an empty file.
    EXPECT_FALSE(TSettingsKey::Create(Store(), kKey).has_value());
}

TEST_F(SettingsStoreTest, FileWithoutReadPermissionIsAMissingKey) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    WriteFileText("[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:1\n");
    // The folder stays writable, so the file could still be replaced; it is the failed reading
    // that has to make Create refuse.
    fs::permissions(FFile, fs::perms::none);
    EXPECT_FALSE(TSettingsKey::Open(Store(), kKey).has_value());
    // Creating would replace a file we cannot read, losing its values: refused.
    EXPECT_FALSE(TSettingsKey::Create(Store(), kKey).has_value());
    fs::permissions(FFile, fs::perms::owner_read | fs::perms::owner_write);
}

// A save has to reach the file behind the link. Putting a new file at the link's own path would
// turn the link into a plain file and leave the target with the old values.
TEST_F(SettingsStoreTest, ASymlinkedFileStaysALink) {
    const fs::path real = FRoot / "dotfiles" / "splicewell.reg";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:1\n";
    fs::create_directories(FFile.parent_path());
    fs::create_symlink(real, FFile);
    {
        auto key = TSettingsKey::Create(Store(), kKey);
        ASSERT_TRUE(key);
        key->WriteInteger("B", 2);
        key->Close();
    }
    EXPECT_TRUE(fs::is_symlink(FFile));
    // Opened by the target's own path, to show that B arrived there beside the existing A.
    auto key = TSettingsKey::Open(TSettingsStore(real.string()), kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetValueNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.reg"});
}

// Damaged files (bytes flipped, cut short, lines swapped) never crash the reader, and what it
// read writes back as a file that reads the same.
TEST(SettingsTextTest, DamagedTextReadsSafelyAndRoundTrips) {
    const std::string valid =
        "; Splicewell Editor settings\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n"
        "\"PerfBoost\"=dword:00000001\n"
        "\"Color\"=hex:00,80,00,00,00,00,ff,00,80,00,80,00\n"
        "\"RecDir\"=\"/home/me/\\\"rec\\\"\"\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
        "\"X\"=\"y\"\n";
    // Shows that the undamaged text is read in full, so any loss in the rounds below comes from
    // the edits.
    ASSERT_TRUE(sw::ParseSettingsText(valid).Complete);
    // A fixed seed gives the same damage on every run, so the round number in a failure message is
    // enough to repeat it.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A linear congruential generator that relies on unsigned wraparound. Its low bits repeat
        // after short periods, and the % 4 draws below would feel that, so the shift drops the
        // lowest eight.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // A char array, not a string literal: the zero byte in the middle counts and there is no
    // terminator, so sizeof is exactly the 12 characters to draw from.
    const char interesting[] = {'"', '\\', '\n', '[', ']', '=', ',', ':', '\0', '\xff', 'f', '1'};
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        const int edits = 1 + int(next() % 4);
        // An edit can empty the text, for instance by cutting it at position 0, and the next %
        // text.size() would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = next() % text.size();
            switch (next() % 4) {
                case 0: text[at] = interesting[next() % sizeof interesting]; break;
                // Asks for one to eight bytes; std::string stops at the end of the text if fewer
                // are left.
                case 1: text.erase(at, 1 + next() % 8); break;
                case 2: text.insert(at, 1, interesting[next() % sizeof interesting]); break;
                default: text.resize(at); break;
            }
        }
        // What the damaged text should mean is not known, so there is nothing to compare it with.
        // Instead the first reading is the measure: once written and read again, it must give the
        // same values and the same unparsed lines.
        const sw::TSettingsFile read = sw::ParseSettingsText(text);
        const std::string written = sw::FormatSettingsText(read);
        const sw::TSettingsFile again = sw::ParseSettingsText(written);
        ASSERT_EQ(again.Complete, read.Complete) << "round " << round;
        ASSERT_EQ(again.Preamble, read.Preamble) << "round " << round;
        ASSERT_EQ(again.Keys.size(), read.Keys.size()) << "round " << round;
        for (size_t k = 0; k < read.Keys.size(); ++k) {
            ASSERT_TRUE(again.Keys[k].Values == read.Keys[k].Values) << "round " << round;
            ASSERT_TRUE(again.Keys[k].Unparsed == read.Keys[k].Unparsed) << "round " << round;
        }
        // After one pass the format is settled: writing the second reading gives the same bytes.
        // This also covers the key names, which the loop above does not compare.
        ASSERT_EQ(sw::FormatSettingsText(again), written) << "round " << round;
    }
}

// Starts from a structure built by hand instead of from text. The second field of a value carries
// the number of an integer, the third the bytes of a binary or a string. The string has a quote, a
// backslash and a newline, which cannot stand as they are inside a quoted line.
TEST(SettingsTextTest, FormatThenParseIsTheSame) {
    sw::TSettingsFile file;
    sw::TSettingsFileKey key{"SOFTWARE\\Vosk\\Splicewell", {}, {}};
    sw::TSettingsValue i{TSettingsType::stInteger, 0xdeadbeef, {}};
    sw::TSettingsValue b{TSettingsType::stBinary, 0, {1, 2, 0xff}};
    sw::TSettingsValue s{TSettingsType::stString, 0, {'a', '"', '\\', '\n', 'z'}};
    key.Values = {{"I", i}, {"B", b}, {"S", s}};
    file.Keys.push_back(key);
    // A key without values must survive as well, though only its header line can stand for it in
    // the text.
    file.Keys.push_back(sw::TSettingsFileKey{"SOFTWARE\\Empty", {}, {}});
    const std::string text = sw::FormatSettingsText(file);
    const sw::TSettingsFile back = sw::ParseSettingsText(text);
    EXPECT_TRUE(back.Complete);
    // The checks below index both keys, so a wrong count has to end the test here.
    ASSERT_EQ(back.Keys.size(), 2u);
    EXPECT_EQ(back.Keys[0].Name, key.Name);
    EXPECT_EQ(back.Keys[0].Values, key.Values);
    EXPECT_EQ(back.Keys[1].Name, "SOFTWARE\\Empty");
    EXPECT_EQ(sw::FormatSettingsText(back), text);
}

}  // namespace
