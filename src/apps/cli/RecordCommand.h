#pragma once
// splicewell-cli record and devices: the editor's recorder (the same recording thread and
// device layer) without a window. The command line's only thread.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "device/WaveDevice.h"

namespace sw::cli {

// What the record and devices commands run on; the defaults are the program's own.
struct TRecordEnvironment {
    // The wave system; none: the backend SPLICEWELL_AUDIO picks.
    TWaveSystem* System = nullptr;
    // Called each time the recording loop waits for the device, with the buffers the
    // recording thread has reported so far: the tests move the simulated device's clock here.
    std::function<void(uint32_t reports)> Idle;
};

// args: what follows "record". Records into FILE until Ctrl+C, `splicewell-cli stop`, SIGTERM
// or SIGHUP, or a stop criterion; then prints what was recorded to out ("key: value" lines).
// Errors to err (status 1; 130 after SIGTERM or SIGHUP, the file finished; wrong arguments 2).
int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const TRecordEnvironment& environment = {});

// args: what follows "devices". One line per input device to out: its id, its name and the
// formats it takes (RATE/CHANNELS/BITS), tab-separated.
int RunDevicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const TRecordEnvironment& environment = {});

// The commands' paragraphs of the usage text.
extern const char* const kRecordUsage;
extern const char* const kDevicesUsage;

}  // namespace sw::cli
