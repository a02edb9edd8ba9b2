#include "InputDeviceTable.h"

#include <algorithm>

namespace sw {
namespace {

// The ALSA devices that stand for the sound server rather than for a sound card.
bool IsPulsePlugin(const TPaDeviceSummary& d) { return d.HostApi == "ALSA" && d.Name == "pulse"; }
bool IsAlsaDefault(const TPaDeviceSummary& d) { return d.HostApi == "ALSA" && d.Name == "default"; }

std::string DescriptionOf(const TPulseSources& pulse, const std::string& source) {
    for (const TPulseSource& s : pulse.Sources)
        if (s.Name == source) return s.Description;
    return {};
}

}  // namespace

TInputDeviceTable MakeInputDeviceTable(const std::vector<TPaDeviceSummary>& devices,
                                       int defaultIndex, const TPulseSources& pulse) {
    TInputDeviceTable table;
    const bool serverSources = pulse.Answered && !pulse.Sources.empty() &&
                               std::any_of(devices.begin(), devices.end(), [](const auto& d) {
                                   return d.HasInput && IsPulsePlugin(d);
                               });
    const TPaDeviceSummary* defaultDevice = nullptr;
    for (const TPaDeviceSummary& d : devices) {
        if (!d.HasInput) continue;
        if (d.Index == defaultIndex) defaultDevice = &d;
        if (serverSources && IsPulsePlugin(d)) {
            for (const TPulseSource& s : pulse.Sources)
                table.Entries.push_back({d.Index, PulsePcmName(s.Name), "PulseAudio: " + s.Description});
            continue;
        }
        table.Entries.push_back({d.Index, "", d.HostApi + ": " + d.Name});
    }
    table.DefaultName = "Default input";
    if (!defaultDevice) return table;
    // While a server runs, ALSA's default device and the plug-in record from its default
    // source: name that, as the desktop's sound settings do.
    const std::string source = serverSources && (IsAlsaDefault(*defaultDevice) || IsPulsePlugin(*defaultDevice))
                                   ? DescriptionOf(pulse, pulse.DefaultSource)
                                   : std::string();
    table.DefaultName += " (" + (source.empty() ? defaultDevice->HostApi + ": " + defaultDevice->Name : source) + ")";
    return table;
}

std::string PulsePcmName(const std::string& source) {
    // ALSA reads the argument as a string in double quotes: quotes and backslashes escaped.
    std::string quoted;
    for (char c : source) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "pulse:DEVICE=\"" + quoted + "\"";
}

}  // namespace sw
