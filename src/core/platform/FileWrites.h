#pragma once
// The one place the file layer's writes reach the system (the RIFF files, the settings file),
// so that tests can make the n-th of them fail as a full or failing disk would
// (FileWritesTesting.h). Each is one write(2), pwrite(2) or splice(2) call, with its result
// and errno.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace sw {

ssize_t WriteToFile(int fd, const void* buffer, size_t count);
ssize_t WriteToFileAt(int fd, const void* buffer, size_t count, int64_t offset);
// Moves up to count bytes from the pipe's read end into fd at *offset, which moves on.
ssize_t SpliceToFileAt(int pipeFd, int fd, size_t count, int64_t* offset);

}  // namespace sw
