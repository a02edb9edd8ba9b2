#pragma once
// A column of the overview strip or the zoomed view: one vertical line from Top to Bottom,
// both rows included, rows counted from 0 at the top.
#include <cstdint>

namespace sw {

struct TViewColumn {
    int32_t Top = 0;
    int32_t Bottom = 0;
};

}  // namespace sw
