// Figures for the text box on a 100 MiB document of short CR LF lines: loading, reading
// back, typing, the line-indicator lookup, repainting, searching and memory. Prints the
// figures next to their targets; never fails on timing.
#include "controls/TextBox.h"
#include "documents/DocumentReader.h"
#include "editing/EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <tuple>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#endif

namespace {

constexpr qint64 kDocumentBytes = 100LL * 1024 * 1024;

// A figure of this process's memory in bytes: "VmRSS:" (resident now) or "VmHWM:" (its
// peak), from /proc/self/status; on Windows the working set and its peak.
qint64 statusBytes(const char *field)
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(qstrcmp(field, "VmHWM:") == 0 ? counters.PeakWorkingSetSize
                                                : counters.WorkingSetSize);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() *
                   1024;
    }
    return -1;
#endif
}

qint64 residentBytes()
{
    return statusBytes("VmRSS:");
}

// Starts the peak (VmHWM) afresh from the resident size now (Linux 4.0 on).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

namespace TestWrite {
void bytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        std::printf("  cannot write %s\n", qPrintable(path));
}
} // namespace TestWrite

double mib(qint64 bytes)
{
    return double(bytes) / 1048576.0;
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

// The child's part: load one file into a text box and report the time and the peak.
int loadOnly(const QString &path, const QString &name, const QString &goal)
{
    TextBox box;
    box.resize(1000, 800);
    box.show();
    QCoreApplication::processEvents();
    const qint64 before = statusBytes("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    const ReadResult read = DocumentReader::readWhole(path);
    box.setText(read.text);
    box.viewport()->repaint();
    const double ms = msSince(timer);
    const qint64 peak = statusBytes("VmHWM:");
    const qint64 size = QFileInfo(path).size();
    report(qPrintable(name + QStringLiteral(": read, setText, paint")), ms, "ms", "<= 200 ms");
    std::printf("%-44s %12.1f MiB (%.2fx the file; target %s)\n",
                qPrintable(name + QStringLiteral(": peak (VmHWM)")), mib(peak),
                double(peak) / double(size), qPrintable(goal));
    std::printf("%-44s %12.1f MiB (%.2fx the file)\n",
                qPrintable(name + QStringLiteral(": peak growth")), mib(peak - before),
                double(peak - before) / double(size));
    return read.ok() && box.length() == size ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--load"))
        return loadOnly(arguments.at(2), arguments.at(3), arguments.at(4));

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

    std::printf("document: %lld bytes (%.1f MiB), %lld lines\n", size, double(size) / 1048576.0,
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

    // The clipboard: Copy of the whole 100 MiB, then Paste of it at the end, as the Edit
    // menu runs them.
    {
        QClipboard &clipboard = *QGuiApplication::clipboard();
        box.setSelStart(0);
        box.setSelLength(box.length());
        timer.start();
        EditCommands::copy(box, clipboard);
        report("Copy 100 MiB", msSince(timer), "ms", "<= 300 ms (was 500)");
        box.setSelStart(box.length());
        const qint64 before = box.length();
        const bool reset = resetPeak();
        const qint64 start = statusBytes("VmHWM:");
        timer.start();
        EditCommands::paste(box, clipboard);
        report("Paste 100 MiB", msSince(timer), "ms", "<= 300 ms (was 1400)");
        if (reset)
            report("Paste 100 MiB: peak growth", mib(statusBytes("VmHWM:") - start), "MiB",
                   "<= 300 MiB");
        if (box.length() != 2 * before)
            std::printf("  the paste gave %lld bytes!\n", box.length());
        clipboard.clear();
    }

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

    // Undo memory: six whole-text replacements of a 50 MiB text. Each step holds the old
    // text and the new one; the history keeps at most max(256 MiB, twice the text).
    {
        constexpr qint64 kUndoText = 50LL * 1024 * 1024;
        TextDocument undoDoc;
        undoDoc.setText(QByteArray(kUndoText, 'a'));
        const bool reset = resetPeak();
        const qint64 start = statusBytes("VmHWM:");
        qint64 previous = start;
        qint64 largestJump = 0;
        for (char c : {'b', 'c', 'd', 'e', 'f', 'g'}) {
            undoDoc.setSelection(0, undoDoc.length());
            undoDoc.setSelText(QByteArray(kUndoText, c));
            const qint64 peak = statusBytes("VmHWM:");
            largestJump = std::max(largestJump, peak - previous);
            previous = peak;
        }
        if (reset) {
            report("6 replacements of 50 MiB: peak growth", mib(previous - start), "MiB",
                   "<= 400 MiB (was 850)");
            report("6 replacements of 50 MiB: largest jump", mib(largestJump), "MiB",
                   "<= 150 MiB (was 400)");
        }
        report("6 replacements of 50 MiB: undo history", mib(undoDoc.undoMemoryUsed()), "MiB",
               "<= 256 MiB + one step");
        std::printf("%-44s %12lld\n", "  steps kept", undoDoc.undoCount());
    }

    // Loading from disk, each in a process of its own so that its peak is its own: read
    // straight into blocks that the document takes over.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("load.txt"));
        const QString feedsPath = dir.filePath(QStringLiteral("feeds.txt"));
        TestWrite::bytes(path, makeDocument());
        TestWrite::bytes(feedsPath, QByteArray(20 * 1024 * 1024, '\n'));
        for (const auto &[name, file, goal] :
             {std::tuple{"open 100 MiB", path, "<= 1.3x"},
              std::tuple{"open 20 MiB of line feeds", feedsPath, "<= 5x"}}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--load"), file, QString::fromLatin1(name),
                         QString::fromLatin1(goal)});
            child.waitForFinished(120000);
            std::fputs(child.readAllStandardOutput().constData(), stdout);
        }
    }

    std::printf("%-44s %12.1f MiB (%.2fx the file; target <= 1.5x)\n",
                "resident memory after setText", double(resident) / 1048576.0,
                double(resident) / double(size));
    std::printf("(checksum %lld)\n", sink);
    return 0;
}
