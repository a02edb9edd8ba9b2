#pragma once
// Errors carry the text the user sees; the standard error box (or the command line) shows it.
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

}  // namespace sw
