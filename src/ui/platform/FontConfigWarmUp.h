#pragma once
// Loads the system's font configuration and font caches on a thread of its own while Qt
// starts, so that the first text the window lays out does not wait for it (about 5 ms of
// parsing configuration files). Wait (or the destructor) joins the thread; Qt's first use of
// a font should come after it.
#include <thread>

namespace sw {

class TFontConfigWarmUp {
public:
    TFontConfigWarmUp();
    ~TFontConfigWarmUp() { Wait(); }
    TFontConfigWarmUp(const TFontConfigWarmUp&) = delete;
    TFontConfigWarmUp& operator=(const TFontConfigWarmUp&) = delete;

    void Wait() {
        if (fThread.joinable()) fThread.join();
    }

private:
    std::thread fThread;
};

}  // namespace sw
