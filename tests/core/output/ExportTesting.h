#pragma once
// What the WAV writer and export tests share: the outside tools that read our files
// (support/OutsideTools.h), a file-size limit that makes writes fail as on a full disk,
// scratch folders.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>

#include "support/OutsideTools.h"
#include "support/WavBytes.h"

namespace swtest {

// While it lives, no file of this process can grow beyond `bytes`: writes past it fail with
// EFBIG after writing what fits, as writes to a full disk do.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &fOld);
        struct rlimit limit = fOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit fOld {};
    void (*fOldHandler)(int) = SIG_DFL;
};

// An empty folder of its own, removed with everything in it when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) : fPath(TempDir() + "/" + name) {
        std::filesystem::remove_all(fPath);
        std::filesystem::create_directories(fPath);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline uint32_t Le32At(const Bytes& b, size_t offset) {
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

// `count` bytes of a pattern that repeats only every 251 bytes, so a misplaced block shows.
inline Bytes Pattern(size_t count, unsigned seed = 0) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i) b[i] = uint8_t((i + seed) % 251);
    return b;
}

// sox's view of a WAV file: the raw sample bytes it decodes, and anything it warned about.
struct SoxRead {
    bool ok = false;
    Bytes samples;
    std::string messages;
};

inline SoxRead ReadWithSox(const std::string& wav, const std::string& rawOut) {
    SoxRead read;
    const ToolResult r = RunTool("sox -D -V2 " + Quoted(wav) + " -t raw " + Quoted(rawOut));
    read.ok = r.status == 0;
    read.messages = r.output;
    read.samples = ReadAll(rawOut);
    std::remove(rawOut.c_str());
    return read;
}

}  // namespace swtest
