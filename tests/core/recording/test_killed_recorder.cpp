// A recorder of ours in its own process (record_child), recording from the simulated device
// fed from a WAV file, killed with SIGKILL from outside while it runs: the header of the file
// it leaves claims all but at most half a second and a buffer of what the device captured,
// and after the repair the file holds the source's samples up to its last whole sector.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/WavRepair.h"
#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "platform/LittleEndian.h"
#include "recording/Recorder.h"
#include "support/WavBytes.h"

extern char** environ;

namespace {

using namespace sw;
using swtest::Bytes;
using swtest::kRecordingDataSizeAt;
using swtest::kRecordingHeaderBytes;

constexpr uint32_t kBuf = WaveBufferBytes;
constexpr uint32_t kCdBytesPerSecond = 176400;
constexpr uint32_t kCdSector = 2352;
// What the user is promised a kill loses at most, beside the buffer being filled.
constexpr uint32_t kPromisedLagMs = 500;

// Runs the child; kills it once a line reaches killAt bytes. The last number it printed: no
// more was ever captured.
struct TKill {
    bool killed = false;
    uint64_t lastAnnounced = 0;
    std::string output;
};

TKill RecordAndKill(const std::string& source, const std::string& target, int mode, int buffers,
                    uint64_t killAt) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {SW_RECORD_CHILD, source, target, std::to_string(mode), "5",
                                     std::to_string(buffers)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    TKill result;
    if (!spawned) {
        close(out[0]);
        return result;
    }
    // Read to the end of the pipe: what the child printed before it died is still in it.
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 20000) == 1 && read(out[0], &c, 1) == 1) {
        result.output += c;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line != "end") result.lastAnnounced = std::stoull(line);
        line.clear();
        if (!result.killed && result.lastAnnounced >= killAt) {
            kill(child, SIGKILL);
            result.killed = true;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.killed = result.killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return result;
}

TEST(KilledRecorder, LosesAtMostHalfASecondAndABufferAndTheRepairKeepsTheSourcesSamples) {
    constexpr int kBuffers = 60;  // 12 s of CD audio
    const Bytes audio = swtest::Noise(size_t(kBuffers) * kBuf, 77);
    swtest::TempFile source(swtest::Wav(2, 44100, 16, audio));
    const std::string target = swtest::TempDir() + "/killed-" + std::to_string(getpid()) + ".wav";
    const struct {
        const char* name;
        int mode;
        uint64_t killAt;  // bytes announced
    } rows[] = {
        {"after 3.2 s, Direct Thread", kRecModeDirectThread, 16 * kBuf},
        {"after 5 s, Window", kRecModeWindow, 25 * kBuf},
        {"after 7.4 s, Indirect Thread", kRecModeIndirectThread, 37 * kBuf},
        {"after the first buffer", kRecModeDirectThread, kBuf},
    };
    const uint64_t allowedLoss = kCdBytesPerSecond * kPromisedLagMs / 1000 + kBuf;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(target.c_str());
        const TKill kill = RecordAndKill(source.path(), target, row.mode, kBuffers, row.killAt);
        ASSERT_TRUE(kill.killed) << "the recorder was not killed while it ran: " << kill.output;
        const Bytes file = swtest::ReadAll(target);
        ASSERT_GE(file.size(), kRecordingHeaderBytes);
        const uint32_t claimed = GetLe32(file.data() + kRecordingDataSizeAt);
        EXPECT_EQ(GetLe32(file.data() + 4), kRecordingHeaderBytes - 8 + claimed);
        ASSERT_LE(claimed, file.size() - kRecordingHeaderBytes);
        EXPECT_LE(kill.lastAnnounced, claimed + allowedLoss)
            << "captured up to " << kill.lastAnnounced << ", the header claims " << claimed;
        EXPECT_TRUE(std::equal(file.begin() + kRecordingHeaderBytes, file.begin() + kRecordingHeaderBytes + claimed, audio.begin()));

        // The repair claims every whole sector the file holds, and those are the source's.
        const std::optional<TWavRepair> repair = RepairWav(target);
        const uint32_t held = uint32_t(file.size() - kRecordingHeaderBytes);
        EXPECT_EQ(repair.has_value(), held / kCdSector * kCdSector > claimed);
        const uint32_t repaired = repair ? repair->NewDataSize : claimed;
        EXPECT_EQ(repaired, std::max(claimed, held / kCdSector * kCdSector));
        const Bytes after = swtest::ReadAll(target);
        EXPECT_EQ(GetLe32(after.data() + kRecordingDataSizeAt), repaired);
        EXPECT_TRUE(std::equal(after.begin() + kRecordingHeaderBytes, after.begin() + kRecordingHeaderBytes + repaired, audio.begin()))
            << "the repaired file is not the source's prefix";
        struct : TOpenObserver {
            void LoadingStarted(uint64_t) override {}
            void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
            bool WantsPeaks() const override { return false; }
        } quiet;
        TWaveDocument doc;
        OpenWaveDocument(doc, target, quiet);
        EXPECT_EQ(doc.FDataSize, repaired);
    }
    std::remove(target.c_str());
}

}  // namespace
