#pragma once
// File-to-file copies made through the program's memory for the life of the object, as on a
// file system the kernel cannot splice.
#include "platform/MmioTesting.h"

namespace swtest {

class TCopyThroughMemory {
public:
    explicit TCopyThroughMemory(bool active = true) : fActive(active) {
        if (fActive) sw::mmio_testing::SetSpliceEnabled(false);
    }
    ~TCopyThroughMemory() {
        if (fActive) sw::mmio_testing::SetSpliceEnabled(true);
    }
    TCopyThroughMemory(const TCopyThroughMemory&) = delete;
    TCopyThroughMemory& operator=(const TCopyThroughMemory&) = delete;

private:
    bool fActive;
};

}  // namespace swtest
