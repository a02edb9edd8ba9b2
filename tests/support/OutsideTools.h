#pragma once
// Running the tools nobody here wrote (sox, ffmpeg, shntool ...) on what the tests write.
#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace swtest {

struct ToolResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

inline ToolResult RunTool(const std::string& command) {
    ToolResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A path as one shell word (paths of the tests' own, without quotes in them).
inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

inline bool HasTool(const std::string& name) {
    return RunTool("command -v " + name + " >/dev/null").status == 0;
}

}  // namespace swtest
