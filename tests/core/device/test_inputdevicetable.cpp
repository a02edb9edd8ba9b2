// The input device list made from PortAudio's devices and a PulseAudio server's sources.
#include <gtest/gtest.h>

#include "device/InputDeviceTable.h"

using namespace sw;

namespace {

// The fields are PortAudio's device index, the host's name, the device's name and whether it has
// an input. The default index in the tests refers to the first field, not to a place in the list.
const TPaDeviceSummary kPulse{0, "ALSA", "pulse", true};
const TPaDeviceSummary kDefault{1, "ALSA", "default", true};
const TPaDeviceSummary kCard{2, "ALSA", "HDA Intel PCH: ALC892 Analog (hw:0,0)", true};
// Without an input, so it must not appear in any list.
const TPaDeviceSummary kSpeakers{3, "ALSA", "HDA Intel PCH: HDMI 0 (hw:0,3)", false};
const TPaDeviceSummary kJack{4, "JACK Audio Connection Kit", "system", true};

// A server that answered, with one real input and one monitor of an output; both are expected as
// entries.
TPulseSources Server(std::string defaultSource) {
    return {true, std::move(defaultSource),
            {{"alsa_input.usb-Behringer_UCA202-00.analog-stereo", "UCA202 Analog Stereo"},
             {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "Monitor of Built-in Audio"}}};
}

}  // namespace

// The default takes the description of the server's default source only when the default device
// goes through the server and that source is in its list. A sound card as default, or a source not
// found, gives the device's own name.
TEST(InputDeviceTable, NamesEachDeviceByHostAndEachServerSourceByItsDescription) {
    const struct {
        const char* name;
        std::vector<TPaDeviceSummary> devices;
        int defaultIndex;
        TPulseSources pulse;
        std::string defaultName;
        std::vector<std::string> names;
    } rows[] = {
        {"server answers: its sources in place of the plug-in",
         {kPulse, kDefault, kCard, kSpeakers},
         1,
         Server("alsa_input.usb-Behringer_UCA202-00.analog-stereo"),
         "Default input (UCA202 Analog Stereo)",
         {"PulseAudio: UCA202 Analog Stereo", "PulseAudio: Monitor of Built-in Audio", "ALSA: default",
          "ALSA: HDA Intel PCH: ALC892 Analog (hw:0,0)"}},
        {"no server: the plug-in stays as it is",
         {kPulse, kDefault, kCard},
         1,
         TPulseSources{},
         "Default input (ALSA: default)",
         {"ALSA: pulse", "ALSA: default", "ALSA: HDA Intel PCH: ALC892 Analog (hw:0,0)"}},
        {"a server but no plug-in: nothing opens its sources",
         {kDefault, kCard},
         1,
         Server(""),
         "Default input (ALSA: default)",
         {"ALSA: default", "ALSA: HDA Intel PCH: ALC892 Analog (hw:0,0)"}},
        {"default on a sound card, not the server",
         {kPulse, kCard, kJack},
         2,
         Server("alsa_input.usb-Behringer_UCA202-00.analog-stereo"),
         "Default input (ALSA: HDA Intel PCH: ALC892 Analog (hw:0,0))",
         {"PulseAudio: UCA202 Analog Stereo", "PulseAudio: Monitor of Built-in Audio",
          "ALSA: HDA Intel PCH: ALC892 Analog (hw:0,0)", "JACK Audio Connection Kit: system"}},
        {"the server's default source unknown: the device's own name",
         {kPulse, kDefault},
         0,
         Server("gone"),
         "Default input (ALSA: pulse)",
         {"PulseAudio: UCA202 Analog Stereo", "PulseAudio: Monitor of Built-in Audio", "ALSA: default"}},
        {"no input at all", {kSpeakers}, -1, TPulseSources{}, "Default input", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TInputDeviceTable table = MakeInputDeviceTable(row.devices, row.defaultIndex, row.pulse);
        EXPECT_EQ(table.DefaultName, row.defaultName);
        // Comparing whole lists checks order and count too, so a device left in or listed twice
        // fails.
        std::vector<std::string> names;
        for (const TInputEntry& e : table.Entries) names.push_back(e.Name);
        EXPECT_EQ(names, row.names);
    }
}

// The card comes first here to show that the sources take the plug-in's place in the list, not the
// front.
TEST(InputDeviceTable, ASourceOpensThroughThePlugInByItsServerName) {
    const TInputDeviceTable table = MakeInputDeviceTable({kCard, kPulse}, 0, Server(""));
    // Stops the test before the entries are indexed if the count is wrong: one card and two
    // sources.
    ASSERT_EQ(table.Entries.size(), 3u);
    EXPECT_EQ(table.Entries[0].Index, 2);
    EXPECT_EQ(table.Entries[0].AlsaPcm, "");
    // The source keeps the plug-in's device index, 0; the PCM name is what tells one source from
    // another.
    EXPECT_EQ(table.Entries[1].Index, 0);
    EXPECT_EQ(table.Entries[1].AlsaPcm, "pulse:DEVICE=\"alsa_input.usb-Behringer_UCA202-00.analog-stereo\"");
    EXPECT_EQ(table.Entries[2].AlsaPcm, "pulse:DEVICE=\"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor\"");
    // Quotes and backslashes in a source name get a backslash before them, so the name can't end
    // the quoted value early.
    EXPECT_EQ(PulsePcmName("odd\"name\\"), "pulse:DEVICE=\"odd\\\"name\\\\\"");
}
