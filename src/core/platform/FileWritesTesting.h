#pragma once
// Test seam of the file layer's writes; for tests only, never for program code.
namespace sw::file_writes_testing {

enum class TFault {
    None,
    ShortThenFull,  // the call writes less than asked and the next one fails with ENOSPC
    Eio,            // the call fails with EIO
    Enospc,         // the call fails with ENOSPC
    EioFromThen,    // the call and every later one fail with EIO: the disk has gone
};
// Calls other than those named go through.

// The n-th write from now (1: the next one) meets fault; None (or n 0) ends the injection.
void FailWrite(int n, TFault fault);
// Writes made since the last FailWrite, failed ones included.
int WritesSinceArmed();

}  // namespace sw::file_writes_testing
