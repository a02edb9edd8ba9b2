#pragma once
// The sources a PulseAudio server offers (PipeWire's PulseAudio service too), by the names
// the server knows them by and the descriptions it shows its users. Private to the device
// library.
#include <string>
#include <vector>

namespace sw {

struct TPulseSource {
    std::string Name;         // what a stream connects to, e.g. "alsa_input.pci-0000_00_1f.3.analog-stereo"
    std::string Description;  // what the desktop's sound settings show, e.g. "Built-in Audio Analog Stereo"
};

struct TPulseSources {
    bool Answered = false;  // a server answered: the rest is what it said
    std::string DefaultSource;
    std::vector<TPulseSource> Sources;
};

// Asks the server the environment names (PULSE_SERVER or the user's own), without starting
// one. Gives up after timeoutMs; no server is no error, only Answered false.
TPulseSources ListPulseSources(int timeoutMs = 2000);

}  // namespace sw
