/*
 * Keeps typed values, grouped under keys, in a text file laid out like a registry export. Open and
 * Create fill a key object from the parsed file; reads are answered from that copy, and writes
 * change it and are also noted in FChanged. Flush locks the folder, parses the file again, merges
 * the noted changes into it and puts the result in place by a rename, so values saved by other
 * writers in the meantime survive. Lines the parser does not understand are carried along as raw
 * text. The destructor flushes too, but only Flush and Close report a failure.
 */
#include "platform/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/FileWrites.h"
#include "platform/PathNames.h"

namespace sw {

namespace {

// FormatSettingsText writes this before each key's name and NormalKeyName strips it, so callers
// may pass a name with or without it.
constexpr std::string_view kRootPrefix = "HKEY_CURRENT_USER\\";
constexpr std::string_view kFileName = "settings.reg";
// A settings file is a few hundred bytes; anything past this is not ours and is not read.
constexpr size_t kMaxFileBytes = 16u << 20;

// Folds ASCII only, so the result does not depend on the locale; the bytes of other UTF-8 letters
// are left alone and compare exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The form under which FChanged files a value. It must fold just as SameName does, or Flush would
// miss changes to a name spelled in another case.
std::string LowerName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The key name as the file shows it: no root prefix, no backslash at either end.
std::string NormalKeyName(std::string_view name) {
    // The prefix goes first, then the backslashes: "hkey_current_user\Software\App\" becomes
    // "Software\App". A name made of backslashes alone ends up empty, which the callers treat as
    // no key.
    if (name.size() >= kRootPrefix.size() && SameName(name.substr(0, kRootPrefix.size()), kRootPrefix))
        name.remove_prefix(kRootPrefix.size());
    while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    while (!name.empty() && name.back() == '\\') name.remove_suffix(1);
    return std::string(name);
}

std::string SystemReason(int error) { return std::strerror(error); }

// The error number is a parameter because calls made between the failure and the report, such as
// unlink, may change errno.
[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int error) {
    throw EUserError(what + " \"" + path + "\": " + SystemReason(error));
}

// A bare file name gives "." and "/file" gives "/", so the result can always be opened as a folder
// name. "/" and "." give themselves, which ends the recursion in MakeFolders.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        // Callers report errno after a false result. Here stat succeeded, so the reason has to be
        // set by hand.
        if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    // Parents come first, since mkdir makes one level only. EEXIST counts as success below because
    // another process may have made the folder after the stat above.
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    // The XDG base directory rules ask for 0700 on folders we create.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
    return false;
}

// A settings file that is a symbolic link (dotfiles kept elsewhere) is written where the link
// points, so the link stays.
std::string WritePathOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // realpath allocates its result, hence the free after copying. It fails for a link whose
    // target does not exist; then path itself is used.
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target) return path;
    std::string resolved(target);
    std::free(target);
    return resolved;
}

// Owns one descriptor and closes it in the destructor, so a throw on the way leaks nothing; in
// Flush that also ends the folder lock. Copies are forbidden because two owners would close the
// same number twice, the second time perhaps after it was reused.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    int Get() const { return FFd; }
    // Gives up ownership, so that a caller can close the descriptor itself and see the result.
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Missing and unreadable are kept apart: a missing file counts as an empty one and may be created,
// while an unreadable one stops Create and Flush before anything is replaced.
enum class TReadResult { rrRead, rrMissing, rrUnreadable };

// The file's bytes (up to kMaxFileBytes).
TReadResult ReadFileText(const std::string& path, std::string& text, int& error) {
    // Cleared first, so that a missing file leaves an empty text, which Create and Flush can parse
    // like any other.
    text.clear();
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        error = errno;
        return error == ENOENT ? TReadResult::rrMissing : TReadResult::rrUnreadable;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        error = errno;
        return TReadResult::rrUnreadable;
    }
    // Opening a folder for reading succeeds, so the type is checked on the descriptor. Whatever is
    // not a regular file is reported as EISDIR.
    if (!S_ISREG(st.st_mode)) {
        error = EISDIR;
        return TReadResult::rrUnreadable;
    }
    char block[8192];
    while (text.size() < kMaxFileBytes) {
        const ssize_t got = ::read(fd.Get(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) continue;
            // What was read so far stands; the rest of the file reads as missing.
            break;
        }
        if (got == 0) break;
        text.append(block, size_t(got));
    }
    if (text.size() > kMaxFileBytes) text.resize(kMaxFileBytes);
    return TReadResult::rrRead;
}

// ---- Text format --------------------------------------------------------------------------

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads a quoted string at the start of s; on success s is left after the closing quote.
bool ParseQuoted(std::string_view& s, std::string& out) {
    out.clear();
    if (s.empty() || s.front() != '"') return false;
    size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        // Undoes just the escapes AppendQuoted writes. An unknown escape or a missing closing
        // quote fails the whole line, which ParseSettingsText then keeps as raw text.
        if (c == '\\') {
            if (i + 1 >= s.size()) return false;
            switch (s[i + 1]) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                default: return false;
            }
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return false;
}

// Line feeds must be escaped because the parser splits the text at them before it looks at quotes.
// The cases mirror those in ParseQuoted; a new escape has to be added to both.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '"';
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool ParseValueText(std::string_view s, TSettingsValue& value) {
    // Reset first, but after a false result it may be half filled, so callers may use it only when
    // this returns true.
    value = TSettingsValue{};
    if (StartsWith(s, "dword:")) {
        s = TrimBlanks(s.substr(6));
        // At most eight digits fit into 32 bits, so the shifts below lose nothing. "dword:1f"
        // gives 1*16 + 15 = 31.
        if (s.empty() || s.size() > 8) return false;
        uint32_t n = 0;
        for (char c : s) {
            const int d = HexDigit(c);
            if (d < 0) return false;
            n = n << 4 | uint32_t(d);
        }
        value.Type = TSettingsType::stInteger;
        value.Integer = n;
        return true;
    }
    if (StartsWith(s, "hex:")) {
        s = TrimBlanks(s.substr(4));
        value.Type = TSettingsType::stBinary;
        // No digits at all is a valid binary value of length zero, and is what AppendValueText
        // writes for one.
        if (s.empty()) return true;
        while (true) {
            size_t digits = 0;
            unsigned byte = 0;
            // Takes up to three digits so that a third one is noticed and refused: "hex:0a,1"
            // gives the bytes 10 and 1, while "hex:123" fails. A comma at the end fails too, since
            // the next round finds no digit.
            while (digits < s.size() && digits < 3 && HexDigit(s[digits]) >= 0) {
                byte = byte << 4 | unsigned(HexDigit(s[digits]));
                ++digits;
            }
            if (digits == 0 || digits > 2) return false;
            value.Bytes.push_back(uint8_t(byte));
            s = TrimBlanks(s.substr(digits));
            if (s.empty()) return true;
            if (s.front() != ',') return false;
            s = TrimBlanks(s.substr(1));
        }
    }
    if (!s.empty() && s.front() == '"') {
        std::string text;
        // Only blanks may follow the closing quote. Otherwise the line is refused and kept raw,
        // instead of losing its tail at the next save.
        if (!ParseQuoted(s, text) || !TrimBlanks(s).empty()) return false;
        value.Type = TSettingsType::stString;
        value.Bytes.assign(text.begin(), text.end());
        return true;
    }
    return false;
}

void AppendValueText(std::string& out, const TSettingsValue& value) {
    // The longest piece is "dword:" with eight digits, 14 characters and the terminating zero.
    char hex[16];
    switch (value.Type) {
        case TSettingsType::stInteger:
            std::snprintf(hex, sizeof hex, "dword:%08x", unsigned(value.Integer));
            out += hex;
            break;
        case TSettingsType::stBinary:
            out += "hex:";
            for (size_t i = 0; i < value.Bytes.size(); ++i) {
                std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x", unsigned(value.Bytes[i]));
                out += hex;
            }
            break;
        case TSettingsType::stString:
            AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.Bytes.data()),
                                               value.Bytes.size()));
            break;
        case TSettingsType::stNone:
            break;
    }
}

// The pointer leads into file.Keys and is good only until that vector grows.
TSettingsFileKey* FindKey(TSettingsFile& file, std::string_view name) {
    for (TSettingsFileKey& key : file.Keys)
        if (SameName(key.Name, name)) return &key;
    return nullptr;
}

using TValueList = std::vector<std::pair<std::string, TSettingsValue>>;

// A name already in the list keeps its place and its first spelling; only the value changes. With
// "Size" and later "size" under one key, the later value wins and is listed as "Size".
void PutValue(TValueList& values, const std::string& name, const TSettingsValue& value) {
    for (auto& entry : values) {
        if (SameName(entry.first, name)) {
            entry.second = value;
            return;
        }
    }
    values.emplace_back(name, value);
}

// Stopping at the first match is enough, because PutValue keeps names unique; the erase has also
// made the iterator invalid.
bool EraseValue(TValueList& values, std::string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SameName(it->first, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

// Writes text to a new file beside path and renames it over path, so the file is always
// either the old or the new one in full.
void WriteFileAtomically(const std::string& path, const std::string& text, int folderFd,
                         mode_t mode) {
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // For "/a/settings.reg" the template is "/a/.settings.reg.tmp-XXXXXX", and mkostemp replaces
    // the X's with a unique ending.
    std::string tempPath = FolderOf(path) + "/." + BaseNameOf(path) + ".tmp-XXXXXX";
    TFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (fd.Get() < 0) ThrowFileError("Cannot write the settings file", path, errno);

    int error = 0;
    size_t done = 0;
    // Goes on after a short count or EINTR. Any other error ends the loop and skips every step
    // down to the cleanup.
    while (done < text.size() && error == 0) {
        const ssize_t put = WriteToFile(fd.Get(), text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno != EINTR) error = errno;
        } else {
            done += size_t(put);
        }
    }
    // mkostemp makes the file with mode 0600, so the wanted mode is set explicitly. The fsync has
    // to come before the rename, or a crash could leave the final name on a file whose bytes never
    // reached the disk.
    if (error == 0 && ::fchmod(fd.Get(), mode) != 0) error = errno;
    if (error == 0 && ::fsync(fd.Get()) != 0) error = errno;
    // A failed close counts as a failed write. The descriptor is released first, so the destructor
    // does not close the same number again.
    if (error == 0 && ::close(fd.Release()) != 0) error = errno;
    if (error == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) error = errno;
    // Nothing has touched path before the rename, so after an error the old file still stands and
    // only the temporary one has to go.
    if (error != 0) {
        ::unlink(tempPath.c_str());
        ThrowFileError("Cannot write the settings file", path, error);
    }
    // The rename is durable only once the folder is on disk too; a failure here leaves a
    // complete file (old or new), so it is not reported.
    ::fsync(folderFd);
}

}  // namespace

// ---- Parsing and formatting ---------------------------------------------------------------

TSettingsFile ParseSettingsText(std::string_view text) {
    TSettingsFile file;
    // An index, not a pointer: Keys grows.
    size_t current = SIZE_MAX;
    // After a malformed key line the key of what follows is unknown: kept, not read.
    bool unknownKey = false;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Keeps the blanks and the '\r' that line loses below, because a line not understood is
        // written back as it was.
        const std::string_view original = text.substr(0, end);
        std::string_view line = original;
        // The last line may lack a line feed. Then end is npos, and end + 1 would wrap to 0,
        // remove nothing and loop for ever.
        const bool lastLine = end == std::string_view::npos;
        text.remove_prefix(lastLine ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);

        bool valid = true;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            // blank or comment
        } else if (line.front() == '[') {
            // The shortest key line is "[x]", three characters. "[]", a missing bracket or a name
            // of backslashes alone gives an empty name and makes the line malformed.
            const std::string name =
                line.back() == ']' && line.size() >= 3 ? NormalKeyName(line.substr(1, line.size() - 2)) : "";
            if (name.empty()) {
                valid = false;
                unknownKey = true;
            } else {
                unknownKey = false;
                // A key that appears twice is read as one: the values of the later section join
                // those of the first.
                TSettingsFileKey* found = FindKey(file, name);
                if (!found) {
                    file.Keys.push_back(TSettingsFileKey{name, {}, {}});
                    found = &file.Keys.back();
                }
                current = size_t(found - file.Keys.data());
            }
        } else if (unknownKey) {
            valid = false;
        } else if (line.front() == '"' && current != SIZE_MAX) {
            std::string name;
            TSettingsValue value;
            std::string_view rest = line;
            valid = ParseQuoted(rest, name);
            rest = TrimBlanks(rest);
            // Each step is evaluated only if the ones before it held, so front() is not called on
            // an empty rest.
            valid = valid && !rest.empty() && rest.front() == '=';
            valid = valid && ParseValueText(TrimBlanks(rest.substr(1)), value);
            if (valid) PutValue(file.Keys[current].Values, name, value);
        } else {
            valid = false;
        }
        if (!valid) {
            // Set at the first bad line only, to the number of lines before it: with the third of
            // five lines bad it stays 2, and with none bad it ends as 5.
            if (file.Complete) file.LinesRead = lineNumber;
            file.Complete = false;
            // Before the first valid key there is nothing to attach the line to, so it goes to the
            // preamble, which is written ahead of all keys.
            if (current == SIZE_MAX) {
                file.Preamble.emplace_back(original);
            } else {
                TSettingsFileKey& key = file.Keys[current];
                // The number of values read so far is the index of the value that will follow: a
                // bad line after two values gets 2. These numbers never fall within a key, which
                // FormatSettingsText relies on.
                key.Unparsed.push_back({key.Values.size(), std::string(original)});
            }
        }
        ++lineNumber;
    }
    if (file.Complete) file.LinesRead = lineNumber;
    return file;
}

std::string FormatSettingsText(const TSettingsFile& file) {
    // This header is a comment line, and the parser does not store those, so repeated saves do not
    // pile up copies of it.
    std::string out = "; Splicewell Editor settings: dword:8 hex digits, hex:bytes, \"text\"\n";
    for (const std::string& line : file.Preamble) {
        out += line;
        out += '\n';
    }
    for (const TSettingsFileKey& key : file.Keys) {
        out += "\n[";
        out += kRootPrefix;
        out += key.Name;
        out += "]\n";
        // Shared by the calls of the lambda below, so each raw line is written once. With two
        // values and raw lines at 0 and 2, the first comes out ahead of value 0 and the second
        // through the final call with SIZE_MAX.
        size_t raw = 0;
        auto rawLinesBefore = [&](size_t index) {
            for (; raw < key.Unparsed.size() && key.Unparsed[raw].Before <= index; ++raw) {
                out += key.Unparsed[raw].Text;
                out += '\n';
            }
        };
        for (size_t i = 0; i < key.Values.size(); ++i) {
            rawLinesBefore(i);
            const auto& [name, value] = key.Values[i];
            if (value.Type == TSettingsType::stNone) continue;
            AppendQuoted(out, name);
            out += '=';
            AppendValueText(out, value);
            out += '\n';
        }
        rawLinesBefore(SIZE_MAX);
    }
    return out;
}

// ---- Store --------------------------------------------------------------------------------

TSettingsStore::TSettingsStore() : FFilePath(DefaultFilePath()) {}

TSettingsStore::TSettingsStore(std::string filePath) : FFilePath(std::move(filePath)) {}

std::string TSettingsStore::DefaultFilePath() {
    // With HOME=/home/u and no XDG_CONFIG_HOME this is "/home/u/.config/splicewell/settings.reg".
    return XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/splicewell/" + std::string(kFileName);
}

// ---- Key ----------------------------------------------------------------------------------

TSettingsKey::TSettingsKey(std::string filePath, std::string keyName)
    : FFilePath(std::move(filePath)), FKeyName(std::move(keyName)), FOpen(true) {}

// Reads without taking the lock: a save replaces the file by a rename, so a reader gets either the
// old or the new one. Creates nothing; a missing file, an unreadable one and a missing key all
// give nullopt.
std::optional<TSettingsKey> TSettingsKey::Open(const TSettingsStore& store,
                                               std::string_view keyName) {
    const std::string name = NormalKeyName(keyName);
    if (name.empty()) return std::nullopt;
    std::string text;
    int error = 0;
    if (ReadFileText(store.FilePath(), text, error) != TReadResult::rrRead) return std::nullopt;
    TSettingsFile file = ParseSettingsText(text);
    TSettingsFileKey* found = FindKey(file, name);
    if (!found) return std::nullopt;
    TSettingsKey key(store.FilePath(), found->Name);
    key.FValues = std::move(found->Values);
    return key;
}

std::optional<TSettingsKey> TSettingsKey::Create(const TSettingsStore& store,
                                                 std::string_view keyName) {
    int error = 0;
    return Create(store, keyName, error);
}

// The form of Create that throws, so that the system's reason for the failure reaches the user.
TSettingsKey TSettingsKey::CreateForSaving(const TSettingsStore& store, std::string_view keyName) {
    int error = 0;
    std::optional<TSettingsKey> key = Create(store, keyName, error);
    if (!key) ThrowFileError("Cannot write the settings file", store.FilePath(), error ? error : EINVAL);
    return std::move(*key);
}

std::optional<TSettingsKey> TSettingsKey::Create(const TSettingsStore& store,
                                                 std::string_view keyName, int& error) {
    const std::string name = NormalKeyName(keyName);
    // Set before the name is checked, so that an empty name is reported as EINVAL.
    error = EINVAL;
    if (name.empty()) return std::nullopt;
    const std::string folder = FolderOf(store.FilePath());
    if (!MakeFolders(folder)) {
        error = errno;
        return std::nullopt;
    }
    // Making the temporary file and renaming it need write and search permission on the folder,
    // not on the file. Checking here shows a read-only folder before the caller starts writing
    // values.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return std::nullopt;
    }
    std::string text;
    error = 0;
    const TReadResult read = ReadFileText(store.FilePath(), text, error);
    // Replacing a file we cannot read would lose whatever it holds.
    if (read == TReadResult::rrUnreadable) return std::nullopt;
    TSettingsFile file = ParseSettingsText(text);
    TSettingsKey key(store.FilePath(), name);
    if (TSettingsFileKey* found = FindKey(file, name)) {
        key.FKeyName = found->Name;
        key.FValues = std::move(found->Values);
    } else {
        // Nothing is on disk yet. The flag makes Flush write the key even when no value is ever
        // set in it.
        key.FCreated = true;
    }
    error = 0;
    return key;
}

// The source is marked closed, so the Flush in its destructor returns at once and the pending
// changes have a single owner.
TSettingsKey::TSettingsKey(TSettingsKey&& other) noexcept
    : FFilePath(std::move(other.FFilePath)),
      FKeyName(std::move(other.FKeyName)),
      FOpen(std::exchange(other.FOpen, false)),
      FCreated(std::exchange(other.FCreated, false)),
      FValues(std::move(other.FValues)),
      FChanged(std::move(other.FChanged)) {
    // A moved-from map is valid but its contents are unspecified, hence the clear.
    other.FChanged.clear();
}

TSettingsKey& TSettingsKey::operator=(TSettingsKey&& other) noexcept {
    if (this != &other) {
        try {
            // The changes pending in the key about to be overwritten are saved first. An exception
            // leaving this noexcept function would end the program, so it stops here.
            Flush();
        } catch (...) {
        }
        FFilePath = std::move(other.FFilePath);
        FKeyName = std::move(other.FKeyName);
        FOpen = std::exchange(other.FOpen, false);
        FCreated = std::exchange(other.FCreated, false);
        FValues = std::move(other.FValues);
        FChanged = std::move(other.FChanged);
        other.FChanged.clear();
    }
    return *this;
}

TSettingsKey::~TSettingsKey() {
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report; callers that care call Close.
    }
}

// The pointer leads into FValues, so the next Set, Flush or Close may make it invalid. A closed
// key finds nothing.
const TSettingsValue* TSettingsKey::Find(std::string_view name) const {
    if (!FOpen) return nullptr;
    for (const auto& [valueName, value] : FValues)
        if (SameName(valueName, name)) return &value;
    return nullptr;
}

bool TSettingsKey::ValueExists(std::string_view name) const { return Find(name) != nullptr; }

TSettingsType TSettingsKey::GetDataType(std::string_view name) const {
    const TSettingsValue* value = Find(name);
    return value ? value->Type : TSettingsType::stNone;
}

size_t TSettingsKey::GetDataSize(std::string_view name) const {
    const TSettingsValue* value = Find(name);
    if (!value) return 0;
    // An integer is held in Integer and not in Bytes, so its size of four bytes is given directly.
    return value->Type == TSettingsType::stInteger ? 4 : value->Bytes.size();
}

std::vector<std::string> TSettingsKey::GetValueNames() const {
    std::vector<std::string> names;
    if (!FOpen) return names;
    for (const auto& entry : FValues) names.push_back(entry.first);
    return names;
}

std::optional<int32_t> TSettingsKey::ReadInteger(std::string_view name) const {
    const TSettingsValue* value = Find(name);
    if (!value || value->Type != TSettingsType::stInteger) return std::nullopt;
    // Reverses the cast in WriteInteger: -1 is stored as dword:ffffffff and comes back as -1.
    return int32_t(value->Integer);
}

std::optional<std::vector<uint8_t>> TSettingsKey::ReadBinary(std::string_view name) const {
    const TSettingsValue* value = Find(name);
    if (!value || value->Type != TSettingsType::stBinary) return std::nullopt;
    return value->Bytes;
}

std::optional<std::string> TSettingsKey::ReadString(std::string_view name) const {
    const TSettingsValue* value = Find(name);
    if (!value || value->Type != TSettingsType::stString) return std::nullopt;
    return std::string(value->Bytes.begin(), value->Bytes.end());
}

// Writes and deletions both pass through here. FValues changes at once, so reads see the new
// state, while FChanged keeps the last change to each name until Flush. A deletion is noted as
// stNone; without that note the merge would take the value back from the file.
void TSettingsKey::Set(std::string_view name, TSettingsValue value) {
    if (!FOpen) return;
    const std::string written(name);
    if (value.Type == TSettingsType::stNone)
        EraseValue(FValues, name);
    else
        PutValue(FValues, written, value);
    // Comes last because it moves value away, which PutValue above still needs.
    FChanged[LowerName(name)] = {written, std::move(value)};
}

void TSettingsKey::WriteInteger(std::string_view name, int32_t value) {
    TSettingsValue v;
    v.Type = TSettingsType::stInteger;
    v.Integer = uint32_t(value);
    Set(name, std::move(v));
}

void TSettingsKey::WriteBinary(std::string_view name, const std::vector<uint8_t>& bytes) {
    TSettingsValue v;
    v.Type = TSettingsType::stBinary;
    v.Bytes = bytes;
    Set(name, std::move(v));
}

void TSettingsKey::WriteString(std::string_view name, std::string_view text) {
    TSettingsValue v;
    v.Type = TSettingsType::stString;
    v.Bytes.assign(text.begin(), text.end());
    Set(name, std::move(v));
}

bool TSettingsKey::DeleteValue(std::string_view name) {
    const bool existed = ValueExists(name);
    // A name this object does not hold leaves no note, so deleting it does not cause the file to
    // be rewritten.
    if (existed) Set(name, TSettingsValue{});
    return existed;
}

void TSettingsKey::Flush() {
    if (!FOpen || (FChanged.empty() && !FCreated)) return;

    // Resolved first, so that the lock, the temporary file and the rename all concern the folder
    // that holds the real file.
    const std::string path = WritePathOf(FFilePath);
    const std::string folder = FolderOf(path);
    if (!MakeFolders(folder)) ThrowFileError("Cannot create the settings folder", folder, errno);
    // The lock is taken on the folder because each save replaces the file: a lock on the old file
    // would not hold back a writer that opens the new one. It ends when folderFd is closed, on
    // return or on a throw.
    TFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0) ThrowFileError("Cannot open the settings folder", folder, errno);
    // Serialises writers of this folder (other processes, other key objects) from reading the
    // file to renaming the new one, so no writer's values are lost.
    while (::flock(folderFd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) ThrowFileError("Cannot lock the settings folder", folder, errno);
    }

    std::string text;
    int error = 0;
    // Read again under the lock, since another writer may have saved after this object took its
    // copy.
    const TReadResult read = ReadFileText(path, text, error);
    if (read == TReadResult::rrUnreadable)
        ThrowFileError("Cannot read the settings file", path, error);
    // A new file is private to the user; an existing one keeps its permission bits, which the
    // rename would otherwise replace.
    mode_t mode = 0600;
    struct stat st {};
    if (read == TReadResult::rrRead && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    TSettingsFile file = ParseSettingsText(text);
    TSettingsFileKey* key = FindKey(file, FKeyName);
    if (!key) {
        file.Keys.push_back(TSettingsFileKey{FKeyName, {}, {}});
        key = &file.Keys.back();
    }
    // Values in the file keep their places (changed in place or removed); values new to the
    // file follow in the order this object wrote them, before the lines not understood at
    // the key's end (which may belong to a key of unknown name). Every line not understood
    // stays before the value it stood before.
    TValueList merged;
    // Maps an old value's index to its place in merged; a removed value maps to the next one kept,
    // and the extra last entry serves lines after the last value. With A, B, C in the file, B
    // deleted and D new, merged is A, C, D and newIndex is 0, 1, 1, 3: a raw line before C stays
    // there, and one at the end follows D.
    std::vector<size_t> newIndex(key->Values.size() + 1);
    for (size_t i = 0; i < key->Values.size(); ++i) {
        newIndex[i] = merged.size();
        const auto& entry = key->Values[i];
        const auto change = FChanged.find(LowerName(entry.first));
        if (change == FChanged.end())
            merged.push_back(entry);
        else if (change->second.second.Type != TSettingsType::stNone)
            merged.emplace_back(entry.first, change->second.second);
    }
    for (const auto& entry : FValues) {
        // Only values this object wrote are added. One it merely read, and that another writer has
        // removed since, stays removed.
        if (!FChanged.count(LowerName(entry.first))) continue;
        bool present = false;
        for (const auto& done : merged) present = present || SameName(done.first, entry.first);
        if (!present) merged.push_back(entry);
    }
    newIndex.back() = merged.size();
    for (TSettingsRawLine& raw : key->Unparsed) raw.Before = newIndex[std::min(raw.Before, key->Values.size())];
    key->Values = std::move(merged);

    // When this throws, FChanged is still complete, so a later Flush can try again.
    WriteFileAtomically(path, FormatSettingsText(file), folderFd.Get(), mode);

    // From here on reads also see what other writers had saved.
    FValues = key->Values;
    FChanged.clear();
    FCreated = false;
}

void TSettingsKey::Close() {
    if (!FOpen) return;
    // If this throws, the key stays open with its changes, so the caller can try again and the
    // destructor makes a last attempt.
    Flush();
    FOpen = false;
    FValues.clear();
}

}  // namespace sw
