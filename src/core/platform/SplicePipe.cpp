#include "platform/SplicePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace sw {

namespace {

// A block that starts inside a page spans one page more than it fills; one more for slack.
constexpr int kPipeBytes = int(TSplicePipe::kMostBytes) + 2 * 4096;

}  // namespace

TSplicePipe::TSplicePipe() { Open(); }

TSplicePipe::~TSplicePipe() { Close(); }

TSplicePipe::TSplicePipe(TSplicePipe&& other) noexcept
    : fRead(std::exchange(other.fRead, -1)), fWrite(std::exchange(other.fWrite, -1)) {}

TSplicePipe& TSplicePipe::operator=(TSplicePipe&& other) noexcept {
    if (this != &other) {
        Close();
        fRead = std::exchange(other.fRead, -1);
        fWrite = std::exchange(other.fWrite, -1);
    }
    return *this;
}

void TSplicePipe::Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // The kernel rounds the size up to a power of two pages: 1 MiB, the default largest.
    if (::fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes) < kPipeBytes) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    fRead = ends[0];
    fWrite = ends[1];
}

void TSplicePipe::Close() {
    if (fRead >= 0) ::close(fRead);
    if (fWrite >= 0) ::close(fWrite);
    fRead = fWrite = -1;
}

void TSplicePipe::Discard() {
    Close();
    Open();
}

}  // namespace sw
