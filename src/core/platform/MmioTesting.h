#pragma once
// Test seam of the RIFF file layer; for tests only, never for program code.
namespace sw::mmio_testing {

// false: every open behaves as on a file system without advisory locks, so a test can show
// that the in-process share table alone keeps the deny-write rule. Default true.
void SetAdvisoryLocksEnabled(bool enabled);

// From now on a Read or ReadAt whose bytes would include file offset `offset` fails with errno
// `error`, as a bad spot of a disk does; ClearReadFailures() ends every such failure.
void FailReadsCovering(long long offset, int error);
void ClearReadFailures();

// false: every TMmioFile::SpliceFrom is refused, as by a file system that cannot splice, so
// that a test can show the copy through memory gives the same files. Default true.
void SetSpliceEnabled(bool enabled);
// Bytes TMmioFile::SpliceFrom has written since the program started, so that a test can tell
// which way a copy went.
long long BytesSpliced();

}  // namespace sw::mmio_testing
