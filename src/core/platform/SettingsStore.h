#pragma once
// The settings store: typed values under named keys, standing in for the per-user registry
// (HKEY_CURRENT_USER). Everything lives in one human-readable text file,
// $XDG_CONFIG_HOME/splicewell/settings.reg (XDG_CONFIG_HOME defaulting to ~/.config):
//
//   ; Splicewell Editor settings
//   [HKEY_CURRENT_USER\SOFTWARE\Vosk\Splicewell]
//   "PerfBoost"=dword:00000001
//   "Color"=hex:00,80,00,00,00,00,ff,00
//   "RecDir"="/home/me/Music \"raw\""
//
// Each value keeps its type (32-bit integer, binary, string), so a reader can tell a missing
// value from one of another type. Names of keys and values compare without regard to ASCII
// case, as in the registry. Strings are bytes (UTF-8 as a rule) kept as they stand; in the
// file a string escapes `"`, `\`, line feed and carriage return with a backslash.
//
// Reading never throws for what the file holds: a file that cannot be read is a missing key,
// and a line that cannot be read is skipped (after a malformed key line, every line up to
// the next key line: their key is unknown). Writing keeps each such line verbatim in its
// place, so another program's entries survive. Writing is atomic: a temporary file in the
// same folder, fsync, rename over the old file, fsync of the folder.
//
// Not thread-safe: one thread uses a key object. Different processes (and different key
// objects) may write the same file; each writes only the values it changed, so values of
// other names in the file stay.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

// The key of the program's settings, relative to the current user's root.
inline constexpr std::string_view kSplicewellKey = "SOFTWARE\\Vosk\\Splicewell";

enum class TSettingsType : uint8_t { stNone, stInteger, stBinary, stString };

// One stored value. For stInteger the 4 bytes are held in Integer; for stBinary and
// stString the bytes are in Bytes.
struct TSettingsValue {
    TSettingsType Type = TSettingsType::stNone;
    uint32_t Integer = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const TSettingsValue&) const = default;
};

// The file of the store. Cheap to copy; opens nothing by itself.
class TSettingsStore {
public:
    // The user's file: $XDG_CONFIG_HOME/splicewell/settings.reg, read from the environment now.
    TSettingsStore();
    explicit TSettingsStore(std::string filePath);

    static std::string DefaultFilePath();
    const std::string& FilePath() const { return FFilePath; }

private:
    std::string FFilePath;
};

// An open key: a snapshot of its values when opened plus the changes made through it. The
// changes reach the file on Flush or Close or when the object is destroyed. Move-only.
class TSettingsKey {
public:
    // Opens an existing key; none when the file does not exist, cannot be read or has no such
    // key.
    static std::optional<TSettingsKey> Open(const TSettingsStore& store, std::string_view keyName);
    // Opens the key, creating it (and the file's folder) as needed; none when the folder cannot
    // be created or written. A created key is written to the file on Close even with no values.
    static std::optional<TSettingsKey> Create(const TSettingsStore& store, std::string_view keyName);
    // Create for a save the user asked for: throws EUserError ("Cannot write the settings
    // file "PATH": reason") where Create gives none.
    static TSettingsKey CreateForSaving(const TSettingsStore& store, std::string_view keyName);

    TSettingsKey(TSettingsKey&& other) noexcept;
    TSettingsKey& operator=(TSettingsKey&& other) noexcept;
    TSettingsKey(const TSettingsKey&) = delete;
    TSettingsKey& operator=(const TSettingsKey&) = delete;
    // Writes pending changes; a failure here is lost (call Close to see it).
    ~TSettingsKey();

    const std::string& KeyName() const { return FKeyName; }

    bool ValueExists(std::string_view name) const;
    // stNone when the value does not exist.
    TSettingsType GetDataType(std::string_view name) const;
    // Bytes of the value: 4 for an integer, the byte count of a binary or string value; 0 when
    // it does not exist.
    size_t GetDataSize(std::string_view name) const;
    std::vector<std::string> GetValueNames() const;

    // Each read gives the value only when it exists and has the asked type.
    std::optional<int32_t> ReadInteger(std::string_view name) const;
    std::optional<std::vector<uint8_t>> ReadBinary(std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view name) const;

    void WriteInteger(std::string_view name, int32_t value);
    void WriteBinary(std::string_view name, const std::vector<uint8_t>& bytes);
    void WriteString(std::string_view name, std::string_view text);
    // True when the value existed.
    bool DeleteValue(std::string_view name);

    // Writes the pending changes into the file now, merged into what the file holds at this
    // moment. Throws EUserError (with the file name and the system's reason) on failure; the
    // old file is then left as it was and the changes stay pending.
    void Flush();
    // Flush, then the key is closed: later reads find nothing and writes are ignored.
    void Close();

private:
    TSettingsKey(std::string filePath, std::string keyName);
    // Create, with the errno of a failure.
    static std::optional<TSettingsKey> Create(const TSettingsStore& store, std::string_view keyName,
                                              int& error);
    void Set(std::string_view name, TSettingsValue value);
    const TSettingsValue* Find(std::string_view name) const;

    std::string FFilePath;
    std::string FKeyName;
    bool FOpen = false;
    bool FCreated = false;  // write the key even when it has no values
    // The values in file order; names as first written.
    std::vector<std::pair<std::string, TSettingsValue>> FValues;
    // Values changed through this object since the last flush, by lower-case name: the name
    // as written and the value (stNone for a deleted one).
    std::map<std::string, std::pair<std::string, TSettingsValue>> FChanged;
};

// The parsed contents of a settings file, exposed for the tests and for tools.

// A line that was not understood, as it stood (without its line feed).
struct TSettingsRawLine {
    size_t Before = 0;  // the index of the key's value it came before
    std::string Text;
    bool operator==(const TSettingsRawLine&) const = default;
};
struct TSettingsFileKey {
    std::string Name;  // as in the file, without the root prefix
    std::vector<std::pair<std::string, TSettingsValue>> Values;
    std::vector<TSettingsRawLine> Unparsed;  // in file order
};
struct TSettingsFile {
    std::vector<TSettingsFileKey> Keys;
    std::vector<std::string> Preamble;  // lines not understood before the first key
    bool Complete = true;  // false when a line was not understood
    size_t LinesRead = 0;  // lines taken before the first malformed one
};

TSettingsFile ParseSettingsText(std::string_view text);
std::string FormatSettingsText(const TSettingsFile& file);

}  // namespace sw
