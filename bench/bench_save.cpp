// Saving: a 100 MiB document replaced whole, with the time spent writing (into the page
// cache) apart from the time spent syncing the file and its folder; a 100 MiB document
// rewritten in place behind its backup; and a 100 KiB document, all included. Targets:
// 100 MiB written in under 0.5 s without the sync, 100 KiB saved in under 20 ms. Prints
// figures; never fails on timing. The files go to a temporary folder in TMPDIR, or in
// the folder given as the first argument.
#include "documents/DocumentMessages.h"
#include "documents/saving/DocumentWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

using Step = DocumentWriter::Step;

constexpr qint64 kLarge = 100LL * 1024 * 1024;
constexpr qint64 kSmall = 100LL * 1024;
constexpr qint64 kPiece = 64 * 1024; // the size of a text's pieces in the editor
constexpr int kLargeRuns = 5;
constexpr int kSmallRuns = 50;

struct Timing
{
    double writeMs = 0; // everything but the syncs
    double syncMs = 0;  // the file's and the folder's
    double totalMs = 0;
};

QByteArray makeText(qint64 size)
{
    const QByteArray line("The quick brown fox jumps over the lazy dog, 0123456789 times.\r\n");
    QByteArray text;
    text.reserve(size);
    while (text.size() + line.size() <= size)
        text.append(line);
    text.append(QByteArray(size - text.size(), 'x'));
    return text;
}

// One save of text to path, timed step by step.
Timing save(const QString &path, const QByteArray &text)
{
    QElapsedTimer clock;
    double marks[int(Step::BackupRemoved) + 1] = {};
    const auto observer = [&](Step step) { marks[int(step)] = double(clock.nsecsElapsed()) / 1e6; };
    const auto pieces = [&](const DocumentWriter::PieceSink &sink) {
        for (qint64 at = 0; at < text.size(); at += kPiece) {
            if (!sink(text.constData() + at, std::min(kPiece, text.size() - at)))
                return false;
        }
        return true;
    };
    clock.start();
    const SaveResult saved = DocumentWriter::write(path, text.size(), pieces, observer);
    Timing timing;
    timing.totalMs = double(clock.nsecsElapsed()) / 1e6;
    if (!saved.ok()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(DocumentMessages::reason(saved)));
        return timing;
    }
    if (marks[int(Step::FolderSynced)] > 0) {
        // Replaced: the file's sync (with its identity) and the folder's.
        timing.syncMs = (marks[int(Step::Synced)] - marks[int(Step::Written)]) +
                        (marks[int(Step::FolderSynced)] - marks[int(Step::Renamed)]);
    } else {
        // Rewritten in place: the backup's syncs and the file's, after the truncation.
        timing.syncMs = marks[int(Step::Truncated)] - marks[int(Step::Rewritten)];
    }
    timing.writeMs = timing.totalMs - timing.syncMs;
    return timing;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *what, const std::vector<Timing> &runs, double targetMs, bool targetOnWrite)
{
    std::vector<double> write, sync, total;
    for (const Timing &run : runs) {
        write.push_back(run.writeMs);
        sync.push_back(run.syncMs);
        total.push_back(run.totalMs);
    }
    const double measured = targetOnWrite ? median(write) : median(total);
    std::printf("%-44s write %8.1f ms  sync %8.1f ms  total %8.1f ms  (median of %zu; "
                "target %s < %.0f ms: %s)\n",
                what, median(write), median(sync), median(total), runs.size(),
                targetOnWrite ? "write" : "total", targetMs,
                measured < targetMs ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_save-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    std::printf("saving in %s\n", qPrintable(dir.path()));

    const QByteArray large = makeText(kLarge);
    const QString largePath = dir.filePath(QStringLiteral("large.txt"));
    std::vector<Timing> runs;
    for (int run = 0; run < kLargeRuns; ++run)
        runs.push_back(save(largePath, large)); // the first creates, the others replace
    report("100 MiB, replaced", runs, 500, true);

#ifdef Q_OS_UNIX
    // A second name makes the file one that is rewritten in place.
    const QString link = dir.filePath(QStringLiteral("large link.txt"));
    if (::link(QFile::encodeName(largePath).constData(), QFile::encodeName(link).constData()) ==
        0) {
        runs.clear();
        for (int run = 0; run < 3; ++run)
            runs.push_back(save(largePath, large));
        report("100 MiB, rewritten in place (with backup)", runs, 500, true);
        QFile::remove(link);
    }
#endif
    QFile::remove(largePath);

    const QByteArray small = makeText(kSmall);
    const QString smallPath = dir.filePath(QStringLiteral("small.txt"));
    runs.clear();
    for (int run = 0; run < kSmallRuns; ++run)
        runs.push_back(save(smallPath, small));
    report("100 KiB, replaced, all included", runs, 20, false);
    return 0;
}
