#include "documents/StretchedReadPosix.h"

#include "documents/BlockRegionPosix.h"

#include "text/TextBuilder.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace StretchedRead {

namespace {

constexpr int kMaxThreads = 4;

struct Stretch
{
    qint64 from = 0;
    qint64 to = 0; // -1: to the end, however far
    TextSnapshot text;
    bool ownMapping = false; // blocks from a BlockRegion of the stretch's own
    bool endedEarly = false; // the file ended before to
    int error = 0;
    std::exception_ptr failure; // memory ran out
};

// Reads [stretch.from, stretch.to) into blocks; only the stretch is written.
void readStretch(int fd, qint64 blockBytes, Stretch &stretch) noexcept
{
    // Beside other stretches, the stretch's fresh memory comes from a mapping of its own
    // (see BlockRegion). A read on one thread alone, and what a file grown since runs past
    // the stretches, use the heap: one thread faults its pages in as fast there.
    struct Hold
    {
        BlockRegion *region;
        ~Hold()
        {
            if (region)
                region->release();
        }
    } hold{stretch.to < 0 || !stretch.ownMapping
               ? nullptr
               : BlockRegion::create(blockBytes,
                                     (stretch.to - stretch.from + blockBytes - 1) / blockBytes)};
    try {
        TextBuilder builder(blockBytes, hold.region);
        qint64 at = stretch.from;
        while (stretch.to < 0 || at < stretch.to) {
            qint64 room = 0;
            const qint64 wanted = stretch.to < 0 ? blockBytes : stretch.to - at;
            char *into = builder.space(wanted, &room);
            const ssize_t got = ::pread(fd, into, size_t(room), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                stretch.error = errno;
                return;
            }
            if (got == 0) {
                stretch.endedEarly = stretch.to >= 0;
                break;
            }
            builder.appended(got);
            at += got;
        }
        stretch.text = builder.take();
    } catch (...) {
        stretch.failure = std::current_exception();
    }
}

} // namespace

int threadsFor(qint64 size, qint64 stretchBytes)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::clamp<qint64>(size / std::max<qint64>(stretchBytes, 1), 1,
                                  std::min(kMaxThreads, cores)));
}

Outcome read(int fd, qint64 expectedSize, qint64 blockBytes, bool toTheEnd, qint64 stretchBytes)
{
    const int threads = threadsFor(expectedSize, stretchBytes);
    std::vector<Stretch> stretches(size_t(threads) + 1);
    for (int t = 0; t < threads; ++t) {
        stretches[size_t(t)].from = expectedSize * t / threads;
        stretches[size_t(t)].to = expectedSize * (t + 1) / threads;
        stretches[size_t(t)].ownMapping = threads > 1;
    }
    // The first stretch on this thread, the others beside it.
    std::vector<std::thread> readers;
    readers.reserve(size_t(threads - 1));
    try {
        for (int t = 1; t < threads; ++t)
            readers.emplace_back(readStretch, fd, blockBytes, std::ref(stretches[size_t(t)]));
    } catch (...) {
        // No thread to be had: the rest on this one.
        for (size_t t = readers.size() + 1; t < size_t(threads); ++t)
            readStretch(fd, blockBytes, stretches[t]);
    }
    readStretch(fd, blockBytes, stretches[0]);
    for (std::thread &reader : readers)
        reader.join();

    Outcome outcome;
    std::vector<TextSnapshot> parts;
    parts.reserve(stretches.size());
    // A stretch that failed ends the read: its exception goes on, its error is the read's.
    const auto failed = [&outcome](const Stretch &stretch) {
        if (stretch.failure)
            std::rethrow_exception(stretch.failure);
        outcome.error = stretch.error;
        return stretch.error != 0;
    };
    bool ended = false;
    for (size_t t = 0; t < size_t(threads) && !ended; ++t) {
        Stretch &stretch = stretches[t];
        if (failed(stretch))
            return outcome;
        parts.push_back(std::move(stretch.text));
        ended = stretch.endedEarly;
    }
    // Past the size it had, on to the real end, unless it ended before.
    if (!ended && toTheEnd) {
        Stretch &rest = stretches.back();
        rest.from = expectedSize;
        rest.to = -1;
        readStretch(fd, blockBytes, rest);
        if (failed(rest))
            return outcome;
        parts.push_back(std::move(rest.text));
    }
    outcome.text = TextSnapshot::joined(std::move(parts));
    return outcome;
}

} // namespace StretchedRead
