#pragma once
// A document opened and read on a thread of its own while the program starts up, for the
// session to take over when it opens the same file, so the reading overlaps the start-up.
#include <atomic>
#include <string>
#include <thread>

#include "audio/WaveDocument.h"

namespace sw {

class TOpenAhead {
public:
    // Starts opening path, with no progress shown and nothing reported.
    explicit TOpenAhead(std::string path);
    // Stops a reading still running (within a block) and closes what it opened.
    ~TOpenAhead();
    TOpenAhead(const TOpenAhead&) = delete;
    TOpenAhead& operator=(const TOpenAhead&) = delete;

    // Waits for the opening. When it opened and read path whole, moves the document into doc
    // (which must be closed) and returns true; otherwise false, doc untouched, and the caller
    // opens the file as usual, which reports whatever went wrong. Once only.
    bool Take(const std::string& path, TWaveDocument& doc);

private:
    void Run();

    std::string fPath;
    TWaveDocument fDoc;
    bool fOpened = false;  // written by fThread, read after it is joined
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

}  // namespace sw
