/*
 * Works out a base folder from the environment; with HOME unset or empty the fallback is relative
 * to ".", and a lone "/" keeps its slash.
 */
#include "platform/PathNames.h"

#include <cstdlib>

namespace sw {

std::string XdgBaseFolder(const char* variable, const char* homeRelative) {
    std::string base;
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : ".") + "/" + homeRelative;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace sw
