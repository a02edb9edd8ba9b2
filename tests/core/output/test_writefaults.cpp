// Every write of the file layer made to fail in turn (short then full, EIO, ENOSPC, the disk
// gone) under export, cue sheet saving and settings saving: each run ends with a message that
// names the file and the reason, never as a success, and leaves the files as promised: whole
// files under final names only, a partial track only as NAME.partial.wav with a header that
// matches it, earlier versions of a file kept, no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/audio/DocumentTesting.h"
#include "core/output/ExportTesting.h"
#include "core/output/QuietExportProgress.h"
#include "output/TrackWriter.h"
#include "platform/Errors.h"
#include "platform/FileWritesTesting.h"
#include "platform/SettingsStore.h"
#include "support/CopyThroughMemory.h"
#include "tracks/CueSheet.h"

using namespace sw;
using namespace swtest;
using sw::file_writes_testing::TFault;

namespace {

// Disarms the injection on every way out of a test.
struct TArmed {
    TArmed(int n, TFault fault) { file_writes_testing::FailWrite(n, fault); }
    ~TArmed() { file_writes_testing::FailWrite(0, TFault::None); }
    TArmed(const TArmed&) = delete;
    TArmed& operator=(const TArmed&) = delete;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReasonOf(TFault fault) {
    return fault == TFault::Eio || fault == TFault::EioFromThen ? "Input/output error"
                                                                : "No space left on device";
}

// One operation under test: run gives its message ("" for success), check looks at the
// files after a failed run.
struct TOperation {
    std::function<void()> prepare;
    std::function<std::string()> run;
    std::function<void(const std::string& message, TFault fault)> check;
};

// Counts the writes of a clean run, then fails each of them in turn with every fault.
void FailEveryWrite(const TOperation& op) {
    op.prepare();
    int writes = 0;
    {
        const TArmed counting(INT_MAX, TFault::Eio);
        ASSERT_EQ(op.run(), "");
        writes = file_writes_testing::WritesSinceArmed();
    }
    ASSERT_GT(writes, 0);
    for (const TFault fault : {TFault::ShortThenFull, TFault::Eio, TFault::Enospc, TFault::EioFromThen}) {
        for (int n = 1; n <= writes; ++n) {
            SCOPED_TRACE("fault " + std::to_string(int(fault)) + " at write " + std::to_string(n) +
                         " of " + std::to_string(writes));
            op.prepare();
            std::string message;
            {
                const TArmed armed(n, fault);
                message = op.run();
            }
            ASSERT_NE(message, "") << "a failed write reported as success";
            op.check(message, fault);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

class WriteFaultTest : public ::testing::Test {
protected:
    ScratchDir out{"writefaults-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(WriteFaultTest, Export) {
    // The kernel's copy and the copy through the program's buffer meet the same faults.
    for (const bool throughBuffer : {false, true}) {
        SCOPED_TRACE(throughBuffer ? "copied through the buffer" : "copied by the kernel");
        const TCopyThroughMemory memory(throughBuffer);
        const Bytes data = Pattern(3 * 2352 + 1, 5);  // an odd last track: a pad byte too
        const TempFile source(Wav(2, 44100, 16, data));
        TWaveDocument doc;
        TRecordingObserver observer;
        OpenWaveDocument(doc, source.path(), observer);
        const std::vector<TTrackToWrite> items = {{true, "one", 0, 2352}, {true, "two", 2352, 2 * 2352 + 1}};
        auto trackFile = [&](const TTrackToWrite& t) {
            return Wav(2, 44100, 16, Bytes(data.begin() + t.Start, data.begin() + t.Start + t.Length));
        };
        const Bytes oldTwo = Wav(1, 8000, 8, Bytes(10, 1));  // an earlier export of "two"
        TOperation op;
        op.prepare = [&] {
            std::filesystem::remove_all(out.path());
            std::filesystem::create_directories(out.path());
            std::ofstream(out / "two.wav", std::ios::binary)
                .write(reinterpret_cast<const char*>(oldTwo.data()), std::streamsize(oldTwo.size()));
        };
        op.run = [&]() -> std::string {
            TQuietExportProgress progress;
            try {
                WriteTracks(items, doc.FWaveFile, doc.FDataOffset, doc.FFormat, out.path() + "/", progress);
            } catch (const EUserError& e) {
                return e.what();
            }
            return "";
        };
        op.check = [&](const std::string& message, TFault fault) {
            EXPECT_NE(message.find(ReasonOf(fault)), std::string::npos) << message;
            bool failedAtOne = false;
            for (const std::string& name : Entries(out.path())) {
                SCOPED_TRACE(name);
                ASSERT_NE(name.front(), '.') << "a temporary file was left";
                const Bytes bytes = ReadAll(out / name);
                if (name == "one.wav") {
                    EXPECT_EQ(bytes, trackFile(items[0]));
                }
                if (name == "two.wav") {
                    EXPECT_TRUE(bytes == trackFile(items[1]) || bytes == oldTwo);
                }
                if (name.ends_with(".partial.wav")) {
                    failedAtOne = failedAtOne || name == "one.partial.wav";
                    EXPECT_NE(message.find("kept as \"" + out.path() + "/" + name + "\""), std::string::npos)
                        << message;
                    ASSERT_GE(bytes.size(), 44u);
                    EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8);
                    const uint32_t held = Le32At(bytes, 40);
                    EXPECT_EQ(44 + held + (held & 1), bytes.size());
                    const TTrackToWrite& t = name == "one.partial.wav" ? items[0] : items[1];
                    ASSERT_LE(held, t.Length);
                    EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.begin() + 44 + held, data.begin() + t.Start));
                }
            }
            if (failedAtOne || !Exists(out / "one.wav")) {
                EXPECT_EQ(ReadAll(out / "two.wav"), oldTwo);
            }
            const std::vector<std::string> names = Entries(out.path());
            const bool anyPartial = std::any_of(names.begin(), names.end(), [](const std::string& n) {
                return n.ends_with(".partial.wav");
            });
            EXPECT_EQ(message.find("kept as") != std::string::npos, anyPartial) << message;
        };
        FailEveryWrite(op);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_F(WriteFaultTest, CueSheet) {
    const std::string path = out / "album.cue";
    const std::string text = "FILE album.wav WAVE\r\n" + std::string(3000, 'x') + "\r\n";
    TOperation op;
    op.prepare = [&] { std::ofstream(path, std::ios::binary) << "old sheet"; };
    op.run = [&]() -> std::string {
        try {
            WriteCueSheetFile(path, text);
        } catch (const EUserError& e) {
            return e.what();
        }
        return "";
    };
    op.check = [&](const std::string& message, TFault fault) {
        EXPECT_EQ(message, "Cannot write file \"" + path + "\": " + ReasonOf(fault));
        EXPECT_EQ(Slurp(path), "old sheet");
        EXPECT_EQ(Entries(out.path()), std::vector<std::string>{"album.cue"});
    };
    FailEveryWrite(op);
}

TEST_F(WriteFaultTest, Settings) {
    const std::string path = out / "settings.reg";
    const std::string old = "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n\"A\"=dword:00000001\n";
    std::string saved;  // the file after a save that went through
    TOperation op;
    op.prepare = [&] { std::ofstream(path, std::ios::binary) << old; };
    op.run = [&]() -> std::string {
        try {
            TSettingsKey key = TSettingsKey::CreateForSaving(TSettingsStore(path), kSplicewellKey);
            key.WriteString("RecDir", std::string(5000, 'd'));
            key.Close();
        } catch (const EUserError& e) {
            return e.what();
        }
        saved = Slurp(path);
        return "";
    };
    op.check = [&](const std::string& message, TFault fault) {
        EXPECT_EQ(message, "Cannot write the settings file \"" + path + "\": " + ReasonOf(fault));
        // The key's destructor tries the pending save once more, which a fault that has
        // passed lets through: the file is the old one or the new one, whole either way.
        const std::string now = Slurp(path);
        EXPECT_TRUE(now == old || now == saved) << now;
        EXPECT_EQ(Entries(out.path()), std::vector<std::string>{"settings.reg"});
    };
    FailEveryWrite(op);
}

}  // namespace
