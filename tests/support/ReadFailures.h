#pragma once
// Reads of the file layer that fail at chosen file offsets, for the life of the object.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/MmioTesting.h"

namespace swtest {

class TReadFailures {
public:
    TReadFailures(std::initializer_list<std::pair<int64_t, int>> failures) {
        for (const auto& [offset, error] : failures) sw::mmio_testing::FailReadsCovering(offset, error);
    }
    ~TReadFailures() { sw::mmio_testing::ClearReadFailures(); }
    TReadFailures(const TReadFailures&) = delete;
    TReadFailures& operator=(const TReadFailures&) = delete;
};

}  // namespace swtest
