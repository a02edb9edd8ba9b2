#pragma once
// The recording settings: the record the recorder receives (TRecSettings), what the Recording
// Properties dialog keeps in the settings store, and the texts the dialog shows. Qt-free.
#include <cstdint>
#include <optional>
#include <functional>
#include <string>

#include "platform/SettingsStore.h"

namespace sw {

// The byte limit that stands for "no limit": a recording past 4 GiB goes on as an RF64 file.
constexpr uint64_t kNoRecordLimit = UINT64_MAX;

// The most audio the header's sizes may lag behind what was written while recording (the
// data made durable with them), so that a killed program or a power cut loses at most that
// much plus the buffer being filled. A buffer longer than this refreshes with every write.
inline constexpr uint32_t kHeaderRefreshMs = 500;

// The rates the Recording Properties dialog offers and the command line's record takes, highest
// first.
inline constexpr uint32_t kRecordingRates[] = {76440, 48000, 44100, 32075, 32000, 22050, 16000, 11025, 8000};

struct TRecSettings {
    int32_t DeviceID = -1;  // wave input device, -1 the wave mapper
    int16_t SilenceLevel = 512;  // a buffer within +-SilenceLevel (16-bit scale) is silence
    int16_t LoudLevel = 30720;   // samples beyond +-LoudLevel light the clip warning
    uint64_t StopAfterBytes = kNoRecordLimit;
    uint64_t SilenceStopBytes = kNoRecordLimit;
    bool ToFile = true;  // false: test mode, nothing is written
    bool StopOnTime = false;
    bool StopOnSilence = false;
    bool StartOnVoice = false;
    uint32_t HeaderRefreshMs = kHeaderRefreshMs;  // not a preference: the benchmark varies it
    // With StartOnVoice: the audio from before the voice that the file starts with.
    uint32_t PreRollMs = 0;
    // A run of groove noise or silence after music, longer than EndOfSideSeconds, stops the
    // recording; the file keeps EndOfSideMarginSeconds of it.
    bool StopOnEndOfSide = false;
    uint32_t EndOfSideSeconds = 15;
    uint32_t EndOfSideMarginSeconds = 2;
    bool operator==(const TRecSettings&) const = default;
};

// The dialog's control values that the settings store keeps, in the store's order; the
// defaults are what the dialog shows on a first start.
struct TRecDialogSettings {
    bool FileMode = true;  // rbToFile checked (false: test mode)
    bool StopOnTime = false;
    bool StopOnSilence = false;
    bool StartOnVoice = false;
    int Loud = 30720;  // up-down positions
    int Silence = 512;
    int StopTime = 30;     // minutes
    int StopSilence = 15;  // seconds
    std::string RecDir;  // folder part of the file name, with its trailing '/'
    std::string SampleFreq = "44100";  // the frequency text
    int Channels = 2;    // 1 mono, 2 stereo
    int Resolution = 1;  // 0 for 8 bit, 1 for 16 bit
    std::string InputDevice;  // the device's name
    int PreRoll = 1000;       // milliseconds
    bool StopOnEndOfSide = false;
    int EndOfSideTime = 15;   // seconds
    int EndOfSideMargin = 2;  // seconds
    bool operator==(const TRecDialogSettings&) const = default;
};

// The up-down ranges; stored positions outside them are brought inside, as the control does.
struct TUpDownRange {
    int Min;
    int Max;
    int Step;
};
inline constexpr TUpDownRange kSilenceRange{1, 32767, 32};
inline constexpr TUpDownRange kLoudRange{1, 32767, 128};
inline constexpr TUpDownRange kStopTimeRange{1, 200, 1};
inline constexpr TUpDownRange kStopSilenceRange{1, 300, 1};
inline constexpr TUpDownRange kPreRollRange{0, 10000, 100};
inline constexpr TUpDownRange kEndOfSideRange{1, 300, 1};
inline constexpr TUpDownRange kEndOfSideMarginRange{0, 30, 1};

// Reads the program's key into values in the order FileMode, StopOnTime, StopOnSilence,
// StartOnVoice, Loud, Silence, StopTime, StopSilence, RecDir, SampleFreq, Channels,
// Resolution, InputDevice, PreRoll, StopOnEndOfSide, EndOfSideTime, EndOfSideMargin. The first value that is missing or of another type ends the
// reading and it and the later fields keep what values held; a missing string value reads as
// empty and the reading goes on. Positions are clamped into their ranges; a Channels or
// Resolution the dialog has no entry for leaves that field as it was. Returns the number of
// values read (0 without the key). Never throws for what the store holds.
int ReadRecDialogSettings(const TSettingsStore& store, TRecDialogSettings& values);

// Writes the seventeen values in the reading order into the program's key, creating it as
// needed. A SampleFreq that is not an integer ends the writing before it: the values before
// it are still stored. Returns the number of values written. Throws EUserError when the key
// cannot be created or the file cannot be written.
int WriteRecDialogSettings(const TSettingsStore& store, const TRecDialogSettings& values);

// The text as the toolkit's integer conversion reads it: optional leading blanks, an optional
// sign, decimal digits and nothing after them, within the signed 32-bit range.
std::optional<int32_t> IntegerFromText(const std::string& text);

// The settings record from the dialog's values, the chosen device and the chosen format's
// byte rate. The limits are minutes x 60 x bytes per second and seconds x bytes per second,
// in 64 bits: a long limit never wraps into a short one.
TRecSettings MakeRecSettings(const TRecDialogSettings& values, int32_t deviceId,
                             uint32_t avgBytesPerSec);

// The free-space line: "<megabytes> MB - <minutes> minutes", the minutes rounded and padded to
// 3 characters; "<Unknown>" when the query failed (free < 0) or the format has no byte rate.
std::string FreeSpaceText(int64_t freeBytes, uint32_t avgBytesPerSec);

// A level as a percentage of full scale (position x 100 / 32768), two decimals, padded to 5.
std::string RecLevelPercentText(int position);

// The path whose file system the free space of fileName is asked of: the nearest existing
// folder that holds it, the name resolved against currentFolder (an empty name or one without
// a folder is the current folder itself).
std::string FreeSpacePathOf(const std::string& fileName, const std::string& currentFolder);

// The file name as the edit leaves it: ".wav" appended when the name has no extension, then
// made a full path against currentFolder. An empty name stays empty.
std::string CompleteRecordingFileName(const std::string& fileName,
                                      const std::string& currentFolder);

// The folder part of a file name, with its trailing '/'; empty when it names no folder.
std::string FolderPartOf(const std::string& fileName);

// True when a file (not a folder) of that name exists.
bool RecordingFileExists(const std::string& fileName);

// The name to propose for the next side after a recording into fileName stopped at the end
// of its side: the last number in the file's base name counted up ("side1.wav" ->
// "side2.wav", "tape09" -> "tape10"), else a last letter that stands alone ("side-a" ->
// "side-b", "B" -> "C"), else "2" added ("concert" -> "concert2"); the folder and the
// extension stay. Counted on past names taken by existing files (exists), a few hundred at
// most. An empty name stays empty.
std::string NextSideFileName(const std::string& fileName,
                             const std::function<bool(const std::string&)>& exists = RecordingFileExists);

}  // namespace sw
