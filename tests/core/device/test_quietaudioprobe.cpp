// The sound libraries' start-up probe stays off the terminal unless SPLICEWELL_AUDIO_DEBUG=1,
// and errors after it still reach stderr. Each case runs in a child process of its own, since
// the libraries' message handlers belong to the whole process, with stdout and stderr caught
// in a file. No audio server is reached, which is what makes the probe talk; where PortAudio
// itself starts up silently, there is nothing to keep quiet and the test is skipped.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <portaudio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "device/WaveDevice.h"

using namespace sw;

namespace {

struct TRun {
    std::string Output;  // stdout and stderr of the child
    bool JackAnswered = false;
};

// In a child: opens the PortAudio system with the given SPLICEWELL_AUDIO_DEBUG (nullptr: not
// set), or PortAudio itself when bare, then asks ALSA for a PCM that does not exist and JACK
// for a server that does not run.
TRun OpenPortAudio(const char* debug, bool bare = false) {
    const char* tmp = std::getenv("SW_TEST_TMP");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/quietaudioprobe-" +
                             std::to_string(getpid()) + ".txt";
    const std::string jackFlag = path + ".jack";
    std::remove(jackFlag.c_str());
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        if (debug) setenv("SPLICEWELL_AUDIO_DEBUG", debug, 1);
        else unsetenv("SPLICEWELL_AUDIO_DEBUG");
        // Nowhere to connect, so PulseAudio's ALSA plugin fails as on a machine without sound.
        setenv("PULSE_SERVER", "unix:/nonexistent", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        {
            const bool initialised = bare && Pa_Initialize() == paNoError;
            auto system = bare ? nullptr : CreateWaveSystem("portaudio");
            // PortAudio starts on a thread of its own; the first call waits for it.
            if (system) system->OutNumDevs();
            std::fprintf(stderr, "[opened]\n");
            snd_pcm_t* pcm = nullptr;
            if (snd_pcm_open(&pcm, "splicewell_no_such_pcm", SND_PCM_STREAM_PLAYBACK, 0) == 0)
                snd_pcm_close(pcm);
            jack_status_t status;
            if (jack_client_t* client = jack_client_open("splicewell-test", JackNoStartServer, &status)) {
                jack_client_close(client);
                std::ofstream(jackFlag) << "answered";
            }
            if (initialised) Pa_Terminate();
        }
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TRun run;
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    run.Output = text.str();
    run.JackAnswered = std::ifstream(jackFlag).good();
    std::remove(path.c_str());
    std::remove(jackFlag.c_str());
    return run;
}

std::string Before(const std::string& text, const std::string& mark) {
    return text.substr(0, text.find(mark));
}
std::string After(const std::string& text, const std::string& mark) {
    const size_t at = text.find(mark);
    return at == std::string::npos ? "" : text.substr(at + mark.size());
}

}  // namespace

TEST(QuietAudioProbe, ProbeMessagesShowOnlyWhenAskedForAndLaterErrorsAlways) {
    const TRun bare = OpenPortAudio(nullptr, true);
    const std::string bareProbe = Before(bare.Output, "[opened]");
    if (bareProbe.find("ALSA lib") == std::string::npos)
        GTEST_SKIP() << "PortAudio's start-up prints nothing from ALSA on this machine";

    // Asked for, the probe talks as it does without us.
    const TRun loud = OpenPortAudio("1");
    ASSERT_NE(loud.Output.find("[opened]"), std::string::npos) << loud.Output;
    EXPECT_NE(Before(loud.Output, "[opened]").find("ALSA lib"), std::string::npos) << loud.Output;

    struct TCase {
        const char* Name;
        const char* Debug;
    };
    for (const TCase c : {TCase{"not set", nullptr}, TCase{"empty", ""}, TCase{"0", "0"}}) {
        SCOPED_TRACE(c.Name);
        const TRun quiet = OpenPortAudio(c.Debug);
        ASSERT_NE(quiet.Output.find("[opened]"), std::string::npos) << quiet.Output;
        EXPECT_EQ(Before(quiet.Output, "[opened]"), "");
        // The handlers are the libraries' own again once the system is open.
        const std::string later = After(quiet.Output, "[opened]");
        EXPECT_NE(later.find("splicewell_no_such_pcm"), std::string::npos) << later;
        if (!quiet.JackAnswered) {
            EXPECT_NE(later.find("server"), std::string::npos) << later;
        }
    }
}
