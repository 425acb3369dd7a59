// The floor of opening a file that the editor must hold in memory of its own (a mapping
// of the file would end the program when the file is cut short under it): read it into
// fresh memory on four threads side by side, a stretch each, in large pages where the
// system has them, and count its line feeds as wc -l would. Prints the milliseconds and
// the count. bench/real_floors.sh measures it beside the editor's open of the same file.
//
//   floor_read PATH [THREADS]
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_read PATH [THREADS]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const size_t length = size_t(std::max<off_t>(size, 1));
    void *memory =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
#ifdef MADV_HUGEPAGE
    ::madvise(memory, length, MADV_HUGEPAGE);
#endif
    char *bytes = static_cast<char *>(memory);
    std::vector<long long> lines(size_t(threads), 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t) {
        readers.emplace_back([&, t] {
            const off_t from = size * t / threads;
            const off_t to = size * (t + 1) / threads;
            for (off_t at = from; at < to;) {
                const ssize_t got =
                    ::pread(fd, bytes + at, size_t(std::min<off_t>(to - at, 1 << 20)), at);
                if (got <= 0)
                    break;
                lines[size_t(t)] += std::count(bytes + at, bytes + at + got, '\n');
                at += got;
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    long long total = 0;
    for (const long long n : lines)
        total += n;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f %lld\n", ms, total);
    ::munmap(memory, length);
    ::close(fd);
    return 0;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::fprintf(stderr, "floor_read: for POSIX systems\n");
    return 1;
#endif
}
