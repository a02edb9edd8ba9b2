/*
 * Carries the recording dialog's values between the settings store, the form the dialog holds and
 * the byte limits and levels of TRecSettings, and works out the file names and texts that go with
 * them. Reading and writing share one order of values, because a reading stops at the first value
 * it cannot use. MakeRecSettings clamps the numbers once more and turns times into bytes at the
 * format's data rate. The file name functions work on text with '/' as separator; only
 * FreeSpacePathOf and RecordingFileExists ask the disk themselves. No function keeps state between
 * calls.
 */
#include "recording/RecSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace sw {

namespace {

namespace fs = std::filesystem;

// These names are the stored form: after renaming an integer one, ReadValues would stop there on
// settings saved under the old name and skip all later values.
constexpr const char* kFileMode = "FileMode";
constexpr const char* kStopOnTime = "StopOnTime";
constexpr const char* kStopOnSilence = "StopOnSilence";
constexpr const char* kStartOnVoice = "StartOnVoice";
constexpr const char* kLoud = "Loud";
constexpr const char* kSilence = "Silence";
constexpr const char* kStopTime = "StopTime";
constexpr const char* kStopSilence = "StopSilence";
constexpr const char* kRecDir = "RecDir";
constexpr const char* kSampleFreq = "SampleFreq";
constexpr const char* kChannels = "Channels";
constexpr const char* kResolution = "Resolution";
constexpr const char* kInputDevice = "InputDevice";
constexpr const char* kPreRoll = "PreRoll";
constexpr const char* kStopOnEndOfSide = "StopOnEndOfSide";
constexpr const char* kEndOfSideTime = "EndOfSideTime";
constexpr const char* kEndOfSideMargin = "EndOfSideMargin";

int Clamp(int32_t value, const TUpDownRange& range) {
    return int(std::clamp<int32_t>(value, range.Min, range.Max));
}

// Reads in the store's order, counting; returning ends the reading.
void ReadValues(const TSettingsKey& key, TRecDialogSettings& v, int& read) {
    // The three readers return false when the reading has to stop, and then leave the field as it
    // was. Any stored number but 0 reads as true.
    auto boolean = [&](const char* name, bool& field) {
        const std::optional<int32_t> value = key.ReadInteger(name);
        if (value) {
            field = *value != 0;
            ++read;
        }
        return value.has_value();
    };
    // A stored number outside the range is brought to the nearer end and still counts as read, so
    // it does not stop the reading.
    auto position = [&](const char* name, int& field, const TUpDownRange& range) {
        const std::optional<int32_t> value = key.ReadInteger(name);
        if (value) {
            field = Clamp(*value, range);
            ++read;
        }
        return value.has_value();
    };
    // A missing string is an empty one; only a value of another type stops the reading.
    auto text = [&](const char* name, std::string& field) {
        if (!key.ValueExists(name)) {
            field.clear();
            ++read;
            return true;
        }
        const std::optional<std::string> value = key.ReadString(name);
        if (value) {
            field = *value;
            ++read;
        }
        return value.has_value();
    };

    // The order matters: an integer value inserted in the middle would cut off everything after it
    // for settings saved without it, while one added at the end costs only itself.
    if (!boolean(kFileMode, v.FileMode)) return;
    if (!boolean(kStopOnTime, v.StopOnTime)) return;
    if (!boolean(kStopOnSilence, v.StopOnSilence)) return;
    if (!boolean(kStartOnVoice, v.StartOnVoice)) return;
    if (!position(kLoud, v.Loud, kLoudRange)) return;
    if (!position(kSilence, v.Silence, kSilenceRange)) return;
    if (!position(kStopTime, v.StopTime, kStopTimeRange)) return;
    if (!position(kStopSilence, v.StopSilence, kStopSilenceRange)) return;
    if (!text(kRecDir, v.RecDir)) return;

    const std::optional<int32_t> rate = key.ReadInteger(kSampleFreq);
    if (!rate) return;
    // The rate is kept as text and not checked against any range here.
    v.SampleFreq = std::to_string(*rate);
    ++read;

    // A count the lists have no entry for would leave them without a selection (and the
    // format without channels), so such a value changes nothing.
    const std::optional<int32_t> channels = key.ReadInteger(kChannels);
    if (!channels) return;
    if (*channels == 1 || *channels == 2) v.Channels = int(*channels);
    ++read;

    const std::optional<int32_t> resolution = key.ReadInteger(kResolution);
    if (!resolution) return;
    // 2 is 24 bits, which the dialog offers only where the device takes them.
    if (*resolution >= 0 && *resolution <= 2) v.Resolution = int(*resolution);
    ++read;

    if (!text(kInputDevice, v.InputDevice)) return;
    if (!position(kPreRoll, v.PreRoll, kPreRollRange)) return;
    if (!boolean(kStopOnEndOfSide, v.StopOnEndOfSide)) return;
    if (!position(kEndOfSideTime, v.EndOfSideTime, kEndOfSideRange)) return;
    // Nothing follows, so the result is not needed.
    position(kEndOfSideMargin, v.EndOfSideMargin, kEndOfSideMarginRange);
}

}  // namespace

// Returns how many values were read: 17 when all were, 0 without the key, which leaves values
// untouched. A channel count or resolution that was read but not taken is counted too.
int ReadRecDialogSettings(const TSettingsStore& store, TRecDialogSettings& values) {
    const std::optional<TSettingsKey> key = TSettingsKey::Open(store, kSplicewellKey);
    int read = 0;
    if (key) ReadValues(*key, values, read);
    return read;
}

int WriteRecDialogSettings(const TSettingsStore& store, const TRecDialogSettings& v) {
    TSettingsKey key = TSettingsKey::CreateForSaving(store, kSplicewellKey);
    key.WriteInteger(kFileMode, v.FileMode ? 1 : 0);
    key.WriteInteger(kStopOnTime, v.StopOnTime ? 1 : 0);
    key.WriteInteger(kStopOnSilence, v.StopOnSilence ? 1 : 0);
    key.WriteInteger(kStartOnVoice, v.StartOnVoice ? 1 : 0);
    key.WriteInteger(kLoud, v.Loud);
    key.WriteInteger(kSilence, v.Silence);
    key.WriteInteger(kStopTime, v.StopTime);
    key.WriteInteger(kStopSilence, v.StopSilence);
    key.WriteString(kRecDir, v.RecDir);
    int written = 9;
    // The rate is free text in the dialog's values. When it is no whole number, neither it nor the
    // seven values after it are written, and the result is 9 instead of 17.
    if (const std::optional<int32_t> rate = IntegerFromText(v.SampleFreq)) {
        key.WriteInteger(kSampleFreq, *rate);
        key.WriteInteger(kChannels, v.Channels);
        key.WriteInteger(kResolution, v.Resolution);
        key.WriteString(kInputDevice, v.InputDevice);
        key.WriteInteger(kPreRoll, v.PreRoll);
        key.WriteInteger(kStopOnEndOfSide, v.StopOnEndOfSide ? 1 : 0);
        key.WriteInteger(kEndOfSideTime, v.EndOfSideTime);
        key.WriteInteger(kEndOfSideMargin, v.EndOfSideMargin);
        written = 17;
    }
    key.Close();
    return written;
}

// Accepts leading white space, one sign and then digits up to the end: " -12" gives -12, while "",
// "+", "12 " and "4x" give nothing.
std::optional<int32_t> IntegerFromText(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked at each digit, so the 64-bit value cannot overflow however long the text is. One
        // above the maximum passes for now, because "-2147483648" needs it; without the minus sign
        // the check after the loop refuses it.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(value);
}

TRecSettings MakeRecSettings(const TRecDialogSettings& v, int32_t deviceId,
                             uint32_t avgBytesPerSec) {
    TRecSettings s;
    s.DeviceID = deviceId;
    s.ToFile = v.FileMode;
    s.StopOnTime = v.StopOnTime;
    s.StopOnSilence = v.StopOnSilence;
    s.StartOnVoice = v.StartOnVoice;
    s.LoudLevel = int16_t(Clamp(v.Loud, kLoudRange));
    s.SilenceLevel = int16_t(Clamp(v.Silence, kSilenceRange));
    // Widened to 64 bits before multiplying: at 176400 bytes a second a minute is 10584000 bytes,
    // and a 32-bit count would overflow from 406 minutes on.
    const uint64_t rate = avgBytesPerSec;
    s.StopAfterBytes = v.StopOnTime ? uint64_t(Clamp(v.StopTime, kStopTimeRange)) * 60u * rate
                                    : kNoRecordLimit;
    // With the silence stop off this takes the time limit's value, which is itself kNoRecordLimit
    // when that stop is off too.
    s.SilenceStopBytes = v.StopOnSilence
                             ? uint64_t(Clamp(v.StopSilence, kStopSilenceRange)) * rate
                             : s.StopAfterBytes;
    s.PreRollMs = uint32_t(Clamp(v.PreRoll, kPreRollRange));
    s.StopOnEndOfSide = v.StopOnEndOfSide;
    s.EndOfSideSeconds = uint32_t(Clamp(v.EndOfSideTime, kEndOfSideRange));
    s.EndOfSideMarginSeconds = uint32_t(Clamp(v.EndOfSideMargin, kEndOfSideMarginRange));
    return s;
}

std::string FreeSpaceText(int64_t freeBytes, uint32_t avgBytesPerSec) {
    if (freeBytes < 0 || avgBytesPerSec == 0) return "<Unknown>";
    // Halves round away from zero, as the toolkit's formatting does (printf rounds to even).
    const double minutes = std::round(double(freeBytes) / (double(avgBytesPerSec) * 60.0));
    char text[64];
    std::snprintf(text, sizeof text, "%lld MB - %3.0f minutes",
                  static_cast<long long>(freeBytes / 1048576), minutes);
    return text;
}

std::string RecLevelPercentText(int position) {
    char text[32];
    // Rounded to hundredths, halves away from zero as above.
    std::snprintf(text, sizeof text, "%5.2f", std::round(position * 0.30517578125) / 100.0);
    return text;
}

std::string FreeSpacePathOf(const std::string& fileName, const std::string& currentFolder) {
    // An absolute file name replaces currentFolder in this join; a relative one is added to it.
    fs::path folder = (fs::path(currentFolder) / fs::path(fileName).parent_path()).lexically_normal();
    // A bare file name leaves a trailing separator, "/music/", which is taken off here; the root
    // has no relative part and stays as it is.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    // A folder yet to be made still lies on the file system of the nearest one that exists.
    std::error_code error;
    // Climbs until a folder exists: "/music/new/a" becomes "/music" when "new" is missing. The
    // test for a relative part ends the loop at the root, whose parent is itself. A folder that
    // cannot be examined counts as missing and does not throw.
    while (!fs::is_directory(folder, error) && folder.has_relative_path())
        folder = folder.parent_path();
    return folder.string();
}

std::string CompleteRecordingFileName(const std::string& fileName,
                                      const std::string& currentFolder) {
    // An empty name stays empty; joined below, it would turn into the folder itself.
    if (fileName.empty()) return fileName;
    std::string name = fileName;
    // As the toolkit finds an extension: a '.' after the last folder separator, the
    // leading dot of a hidden name included.
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot in a folder name is no extension: "v1.2/side" becomes "v1.2/side.wav", while
    // "side.flac" keeps its own.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".wav";
    return (fs::path(currentFolder) / fs::path(name)).lexically_normal().string();
}

// The separator stays on the end, so a bare name can be appended directly: "/a/b.wav" gives "/a/",
// and "b.wav" gives an empty string.
std::string FolderPartOf(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

namespace {

// One step of NextSideFileName on a base name (no folder, no extension).
std::string NextSideBase(const std::string& base) {
    // The last run of digits counts up wherever it stands, and goes before any letter: "Side 1
    // live" becomes "Side 2 live", "1a" becomes "2a".
    const size_t lastDigit = base.find_last_of("0123456789");
    if (lastDigit != std::string::npos) {
        size_t first = lastDigit;
        while (first > 0 && std::isdigit(static_cast<unsigned char>(base[first - 1]))) --first;
        std::string digits = base.substr(first, lastDigit + 1 - first);
        // Counted up as text, so leading zeros and any length stay right: "09" -> "10", "99" -> "100".
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        // Reaching 0 means that every digit was a 9 and is now a 0, so the number grows by a
        // place.
        if (i == 0) digits.insert(digits.begin(), '1');
        else ++digits[i - 1];
        return base.substr(0, first) + digits + base.substr(lastDigit + 1);
    }
    const size_t n = base.size();
    const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    // Only a last letter standing alone is a side letter: "LP A" becomes "LP B", but "Side" ends
    // in a word and becomes "Side2". After z there is no next letter, so "LP Z" becomes "LP Z2",
    // which counts on by its digit from then on.
    if (n > 0 && isLetter(base[n - 1]) && (n == 1 || !isLetter(base[n - 2])) && base[n - 1] != 'z' &&
        base[n - 1] != 'Z')
        return base.substr(0, n - 1) + char(base[n - 1] + 1);
    return base + "2";
}

}  // namespace

std::string NextSideFileName(const std::string& fileName, const std::function<bool(const std::string&)>& exists) {
    if (fileName.empty()) return fileName;
    const size_t slash = fileName.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = fileName.find_last_of('.');
    // Without an extension dot is the end of the name, which makes extension empty. A leading dot
    // belongs to the base here, unlike in CompleteRecordingFileName.
    if (dot == std::string::npos || dot < nameStart || dot == nameStart) dot = fileName.size();
    const std::string folder = fileName.substr(0, nameStart);
    const std::string extension = fileName.substr(dot);
    std::string base = fileName.substr(nameStart, dot - nameStart);
    std::string next;
    // Each try goes on from the name before: from "s1.wav", with s2 and s3 taken, the result is
    // "s4.wav". The limit ends the search even if exists keeps saying yes; the last name tried is
    // then returned although it is taken.
    for (int tries = 0; tries < 500; ++tries) {
        base = NextSideBase(base);
        next = folder + base + extension;
        if (!exists(next)) break;
    }
    return next;
}

bool RecordingFileExists(const std::string& fileName) {
    if (fileName.empty()) return false;
    std::error_code error;
    const fs::file_status status = fs::status(fileName, error);
    // A folder of that name does not count, nor does a path whose status cannot be read. Links are
    // followed, so one that leads nowhere counts as no file.
    return !error && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace sw
