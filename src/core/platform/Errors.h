#pragma once
// Errors carry the text the user sees; the standard error box (or the command line) shows it.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sw {

// An error whose message is shown to the user as it stands.
class EUserError : public std::runtime_error {
public:
    explicit EUserError(const std::string& message) : std::runtime_error(message) {}
};

// The user's Cancel at a question: the command ends where it stands and nothing is shown.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// The form of every error about one file: what failed, the file and the system's reason
// ("Cannot open file "x.wav": Permission denied").
// A file is created without following a link at its name (O_NOFOLLOW), which gives ELOOP.
inline std::string FileErrorMessage(const std::string& what, const std::string& path, int error) {
    const std::string reason = error == ELOOP ? "it is a symbolic link, which is never written through"
                                              : std::strerror(error ? error : EIO);
    return what + " \"" + path + "\": " + reason;
}

}  // namespace sw
