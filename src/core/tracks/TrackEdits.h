#pragma once
// What one command did to a track list, row by row, so that it can be taken back and done
// again: each inserted, removed or changed row with its content before and after, and the
// naming the list renumbers by. Only the rows a command touched are kept, never the list, and
// not the automatic names and colours that follow from the rows' places: those are given again
// from the naming on undo and redo.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "tracks/TrackRow.h"

namespace sw {

// The list's own state beside its rows: which rows carry fresh automatic names and by what,
// and the format new time texts are written in.
struct TTrackNaming {
    size_t StaleFrom = 0;
    std::string Base;
    std::array<uint32_t, 8> Colors{};
    WAVEFORMATEX Format{};
    bool operator==(const TTrackNaming&) const = default;
};

struct TRowEdit {
    enum class TKind : uint8_t { Insert, Remove, Change };
    TKind Kind;
    size_t Index;
    TTrackRow Before;  // Remove and Change
    TTrackRow After;   // Insert and Change
};

struct TTrackEdits {
    std::vector<TRowEdit> Rows;
    TTrackNaming NamingBefore, NamingAfter;
    // Every row carried its automatic name and colour (or owed them) when the command began,
    // so Rows leaves out the renumbering; otherwise it holds that too.
    bool NamesDerived = false;
    // The first row the renumbering renamed (SIZE_MAX: none); whether it renamed rows after
    // the command had begun changing them; whether rows kept names no longer their own after it.
    size_t RenamedFrom = SIZE_MAX;
    bool RenamedMidway = false;
    bool StaleAfter = false;
    // The first row owing its renumbering before and after (SIZE_MAX: none).
    size_t OwedBefore = SIZE_MAX, OwedAfter = SIZE_MAX;
    bool Empty() const { return Rows.empty() && NamingBefore == NamingAfter; }
};

}  // namespace sw
