/*
 * Swaps the message handlers of ALSA and JACK for empty ones in the constructor and puts printing
 * ones back in the destructor. The handlers belong to the whole process, so of two overlapping
 * probes the first to end turns printing on again for both.
 */
#include "QuietAudioProbe.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sw {
namespace {

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void DropJackMessage(const char*) {}

// What JACK's own defaults do; JACK has no call that puts them back.
void PrintJackError(const char* message) { std::fprintf(stderr, "%s\n", message); }
void PrintJackInfo(const char* message) { std::fprintf(stdout, "%s\n", message); }

bool AudioDebugWanted() {
    const char* debug = std::getenv("SPLICEWELL_AUDIO_DEBUG");
    return debug && std::strcmp(debug, "1") == 0;
}

}  // namespace

// The environment is read once, so the destructor undoes exactly what was done here.
TQuietAudioProbe::TQuietAudioProbe() : fQuiet(!AudioDebugWanted()) {
    if (!fQuiet) return;
    snd_lib_error_set_handler(DropAlsaMessage);
    jack_set_error_function(DropJackMessage);
    jack_set_info_function(DropJackMessage);
}

TQuietAudioProbe::~TQuietAudioProbe() {
    if (!fQuiet) return;
    snd_lib_error_set_handler(nullptr);  // ALSA's default handler
    jack_set_error_function(PrintJackError);
    jack_set_info_function(PrintJackInfo);
}

}  // namespace sw
