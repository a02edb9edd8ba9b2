#pragma once
// A pipe the kernel moves file bytes through (splice), so that a copy from one file into
// another never passes through the program's memory: the source's cached pages go into the
// pipe by reference and are copied once, into the output. Large enough for a whole copy
// block, so that every byte of a block is read before any of it is written. Move-only; owns
// both ends.
#include <cstddef>

namespace sw {

class TSplicePipe {
public:
    // Bytes of one copy through the pipe at most.
    static constexpr size_t kMostBytes = 1016 * 1024;

    // Makes the pipe; Usable() is false where none could be made that large (a lowered
    // pipe-max-size, the user's pipe quota spent).
    TSplicePipe();
    ~TSplicePipe();
    TSplicePipe(TSplicePipe&& other) noexcept;
    TSplicePipe& operator=(TSplicePipe&& other) noexcept;
    TSplicePipe(const TSplicePipe&) = delete;
    TSplicePipe& operator=(const TSplicePipe&) = delete;

    bool Usable() const { return fRead >= 0; }
    int ReadEnd() const { return fRead; }
    int WriteEnd() const { return fWrite; }
    // Drops whatever a failed copy left in the pipe, by making a new one.
    void Discard();

private:
    void Open();
    void Close();

    int fRead = -1;
    int fWrite = -1;
};

}  // namespace sw
