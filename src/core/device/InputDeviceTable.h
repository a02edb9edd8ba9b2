#pragma once
// The input devices the program lists, made from what PortAudio enumerates and, where the
// PulseAudio plug-in is among them, the sources of the PulseAudio (or PipeWire) server it
// reaches: each source an entry of its own, by its description, in place of the one plug-in
// device. Pure data in and out, so the naming can be tested without a sound system.
#include <string>
#include <vector>

#include "PulseSources.h"

namespace sw {

struct TPaDeviceSummary {
    int Index = -1;        // PortAudio's device index
    std::string HostApi;   // "ALSA", "OSS", "JACK Audio Connection Kit"
    std::string Name;      // PortAudio's device name
    bool HasInput = false;
};

struct TInputEntry {
    int Index = -1;            // the PortAudio device it opens
    std::string AlsaPcm;       // for a PulseAudio source, the ALSA device name that opens it
    std::string Name;          // what the device lists show
};

struct TInputDeviceTable {
    std::string DefaultName;            // the name of the default input (the wave mapper)
    std::vector<TInputEntry> Entries;   // device id i is Entries[i]
};

// defaultIndex: PortAudio's default input device, -1 for none.
TInputDeviceTable MakeInputDeviceTable(const std::vector<TPaDeviceSummary>& devices,
                                       int defaultIndex, const TPulseSources& pulse);

// The ALSA device name that opens a PulseAudio source through the plug-in.
std::string PulsePcmName(const std::string& source);

}  // namespace sw
