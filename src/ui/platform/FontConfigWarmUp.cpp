#include "platform/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace sw {

TFontConfigWarmUp::TFontConfigWarmUp() {
    try {
        // fontconfig keeps what it loaded for the process; Qt's font database then finds it.
        fThread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: Qt loads it when it first needs it.
    }
}

}  // namespace sw
