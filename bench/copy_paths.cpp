// The ways one thread can copy a document's tracks into WAV files, for copy_paths_bench.sh:
// what the export could use instead of its read and write per block, each measured against
// cp. Not the program's code: no headers worth the name, no error reporting beyond a status.
//
//   sw_copy_paths MODE FILE.wav OUTDIR TRACKS [BLOCK]
//
// MODE: rw (pread into a buffer of BLOCK bytes and write it, as the export does), cfr
// (copy_file_range of each track), cfr-congruent (copy_file_range of tracks moved to start at
// a multiple of 4096 bytes into the data, so that source and output pages line up; the cut
// differs, the cost is what counts), mmap (the source mapped, each block written from the
// mapping), splice (each block spliced from the source into a pipe of 1 MiB and from it into
// the output, as the export does). Every output gets its final size first (fallocate) and a 44-byte header of zeros.
// FILE must have a 44-byte header.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kHeader = 44;
constexpr uint64_t kSector = 2352;
constexpr uint64_t kPage = 4096;

bool WriteAll(int fd, const uint8_t* bytes, uint64_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n <= 0) return false;
        bytes += n;
        count -= uint64_t(n);
    }
    return true;
}

bool CopyTrack(const std::string& mode, int source, int out, uint64_t from, uint64_t to, uint8_t* buffer,
               size_t block) {
    if (mode == "cfr" || mode == "cfr-congruent") {
        loff_t in = loff_t(kHeader + from), at = loff_t(kHeader);
        for (uint64_t left = to - from; left > 0;) {
            const ssize_t n = ::copy_file_range(source, &in, out, &at, left, 0);
            if (n <= 0) return false;
            left -= uint64_t(n);
        }
        return true;
    }
    if (mode == "mmap") {
        const uint64_t start = (kHeader + from) / kPage * kPage, end = kHeader + to;
        void* map = ::mmap(nullptr, end - start, PROT_READ, MAP_SHARED, source, off_t(start));
        if (map == MAP_FAILED) return false;
        ::madvise(map, end - start, MADV_SEQUENTIAL);
        const uint8_t* p = static_cast<const uint8_t*>(map) + (kHeader + from - start);
        bool ok = true;
        for (uint64_t left = to - from; ok && left > 0;) {
            const uint64_t n = std::min<uint64_t>(left, block);
            ok = WriteAll(out, p, n);
            p += n;
            left -= n;
        }
        ::munmap(map, end - start);
        return ok;
    }
    if (mode == "splice") {
        static int pipeEnds[2] = {-1, -1};
        if (pipeEnds[0] < 0 && (::pipe(pipeEnds) != 0 || ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20) < 0))
            return false;
        loff_t in = loff_t(kHeader + from), at = loff_t(kHeader);
        for (uint64_t left = to - from; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, std::min<size_t>(block, (1 << 20) - 8192)));
            size_t held = 0;
            while (held < n) {
                const ssize_t got = ::splice(source, &in, pipeEnds[1], nullptr, n - held, SPLICE_F_MOVE);
                if (got <= 0) return false;
                held += size_t(got);
            }
            while (held > 0) {
                const ssize_t put = ::splice(pipeEnds[0], nullptr, out, &at, held, SPLICE_F_MOVE);
                if (put <= 0) return false;
                held -= size_t(put);
            }
            left -= n;
        }
        return true;
    }
    for (uint64_t at = from; at < to;) {
        const size_t n = size_t(std::min<uint64_t>(block, to - at));
        if (::pread(source, buffer, n, off_t(kHeader + at)) != ssize_t(n) || !WriteAll(out, buffer, n))
            return false;
        at += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s rw|cfr|cfr-congruent|mmap|splice FILE.wav OUTDIR TRACKS [BLOCK]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int source = ::open(argv[2], O_RDONLY);
    struct stat st {};
    if (source < 0 || ::fstat(source, &st) != 0 || uint64_t(st.st_size) < kHeader) return 1;
    const uint64_t data = uint64_t(st.st_size) - kHeader;
    const unsigned tracks = unsigned(std::strtoul(argv[4], nullptr, 10));
    const size_t block = argc == 6 ? size_t(std::strtoul(argv[5], nullptr, 10)) : 940800;
    if (tracks == 0 || block == 0) return 2;
    auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(kPage, (block + kPage - 1) / kPage * kPage));
    const uint64_t sectors = data / kSector;
    const uint8_t header[kHeader] = {};
    for (unsigned k = 0; k < tracks; ++k) {
        uint64_t from = sectors * k / tracks * kSector;
        if (mode == "cfr-congruent") from = from / kPage * kPage;
        const uint64_t to = k + 1 == tracks ? data : sectors * (k + 1) / tracks * kSector;
        const std::string name = std::string(argv[3]) + "/track" + std::to_string(k + 1) + ".wav";
        const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0) return 1;
        ::fallocate(out, 0, 0, off_t(kHeader + to - from));  // quietly without, as the export does
        ::posix_fadvise(source, off_t(kHeader + from), off_t(to - from), POSIX_FADV_SEQUENTIAL);
        if (!WriteAll(out, header, kHeader) || !CopyTrack(mode, source, out, from, to, buffer, block)) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(errno));
            return 1;
        }
        ::close(out);
    }
    std::free(buffer);
    return 0;
}
