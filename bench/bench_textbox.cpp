// Figures for the text box on a 100 MiB document of short CR LF lines: loading, reading
// back, typing, the line-indicator lookup, repainting, searching and memory. Prints the
// figures next to their targets; never fails on timing.
#include "controls/TextBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScrollBar>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#endif

namespace {

constexpr qint64 kDocumentBytes = 100LL * 1024 * 1024;

// Resident memory of this process in bytes: from /proc/self/status, or on Windows its
// working set.
qint64 residentBytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
#endif
}

// About 60 characters of lower-case words per line; never a capital, digit or '-', so
// the search needle below cannot occur.
QByteArray makeDocument()
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit",    "amet",  "editor",
                                        "text",  "line",  "caret", "window", "byte",  "buffer",
                                        "gap",   "undo",  "tab",   "scroll", "paint", "quick"};
    QRandomGenerator random(1234);
    QByteArray bytes;
    bytes.reserve(kDocumentBytes + 128);
    while (bytes.size() < kDocumentBytes) {
        const qsizetype lineStart = bytes.size();
        while (bytes.size() - lineStart < 56) {
            bytes += words[random.bounded(int(std::size(words)))];
            bytes += ' ';
        }
        bytes += "\r\n";
    }
    return bytes;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("%-44s %12.3f %-3s (target %s)\n", what, value, unit, target);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TextBox box;
    box.resize(1000, 800);
    box.show();
    QCoreApplication::processEvents();
    const qint64 baseline = residentBytes();

    QByteArray bytes = makeDocument();
    const qint64 size = bytes.size();
    QElapsedTimer timer;
    timer.start();
    box.setText(bytes);
    const double setTextMs = msSince(timer);
    bytes = QByteArray(); // only the text box's copy stays
    const qint64 resident = residentBytes() - baseline;
    TextDocument *doc = box.document();

    std::printf("document: %lld bytes (%.1f MiB), %lld lines\n", size, size / 1048576.0,
                doc->lineCount());
    report("setText", setTextMs, "ms", "<= 500 ms");

    timer.start();
    const QByteArray copy = box.text();
    report("text()", msSince(timer), "ms", "<= 300 ms");
    if (copy.size() != size)
        std::printf("  text() returned %lld bytes!\n", qint64(copy.size()));

    // Typing in the middle: the document's edit and the view's bookkeeping, no paint.
    const qint64 middle = doc->lineStart(doc->lineCount() / 2) + 10;
    box.setSelStart(middle);
    constexpr int typed = 200;
    timer.start();
    for (int i = 0; i < typed; ++i)
        doc->typeText("x");
    report("typed character, typeText (average)", msSince(timer) / typed, "ms", "<= 1 ms");
    timer.start();
    for (int i = 0; i < typed; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        QCoreApplication::sendEvent(&box, &press);
        QCoreApplication::sendEvent(&box, &release);
    }
    report("typed character, key event (average)", msSince(timer) / typed, "ms", "<= 1 ms");

    QRandomGenerator random(99);
    constexpr int lookups = 200000;
    qint64 sink = 0;
    timer.start();
    for (int i = 0; i < lookups; ++i)
        sink += box.crlfCountBefore(qint64(random.bounded(quint64(doc->length()) + 1)));
    report("SelStart to line count (average)", double(timer.nsecsElapsed()) / lookups / 1e3, "us",
           "<= 10 us");

    // Repaint with the caret in the middle: once cold (layouts to build), then warm.
    box.setSelStart(middle);
    timer.start();
    box.viewport()->repaint();
    report("repaint 1000x800, first after a jump", msSince(timer), "ms", "<= 10 ms");
    constexpr int paints = 50;
    timer.start();
    for (int i = 0; i < paints; ++i)
        box.viewport()->repaint();
    report("repaint 1000x800 (average)", msSince(timer) / paints, "ms", "<= 10 ms");
    timer.start();
    for (int i = 0; i < paints; ++i) {
        box.verticalScrollBar()->setValue(box.verticalScrollBar()->value() + 1);
        box.viewport()->repaint();
    }
    report("scroll one line and repaint (average)", msSince(timer) / paints, "ms", "<= 10 ms");

    const QByteArray needle("Mirotype-absent-needle");
    timer.start();
    sink += doc->find(needle, 0, false);
    report("search miss, case-sensitive", msSince(timer), "ms", "<= 100 ms");
    timer.start();
    sink += doc->find(needle, 0, true);
    report("search miss, ignoring case", msSince(timer), "ms", "<= 100 ms");

    // One line of 10 MiB: only the shown window of it is laid out.
    box.setText(QByteArray(10 * 1024 * 1024, 'w'));
    box.setSelStart(5 * 1024 * 1024);
    box.viewport()->repaint();
    timer.start();
    for (int i = 0; i < 10; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        QCoreApplication::sendEvent(&box, &press);
        box.viewport()->repaint();
    }
    report("10 MiB line: key and repaint (average)", msSince(timer) / 10, "ms", "<= 50 ms");
    timer.start();
    for (int i = 0; i < 10; ++i) {
        box.horizontalScrollBar()->setValue(box.horizontalScrollBar()->value() + 400);
        box.viewport()->repaint();
    }
    report("10 MiB line: scroll sideways and repaint", msSince(timer) / 10, "ms", "<= 10 ms");
    // The line is one word: word motion crosses all of it.
    timer.start();
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
        QCoreApplication::sendEvent(&box, &press);
    }
    report("10 MiB word: Ctrl+Left to its start", msSince(timer), "ms", "<= 100 ms");

    // The most lines a file of its size can hold: every byte a line feed.
    const QByteArray feeds(20 * 1024 * 1024, '\n');
    timer.start();
    box.setText(feeds);
    report("20 MiB of line feeds only: setText", msSince(timer), "ms", "<= 500 ms");
    box.setText(QByteArray());

    std::printf("%-44s %12.1f MiB (%.2fx the file; target <= 1.5x)\n",
                "resident memory after setText", resident / 1048576.0, double(resident) / size);
    std::printf("(checksum %lld)\n", sink);
    return 0;
}
