// Figures for the real main window (offscreen): opening 100 MiB from disk to the first
// paint and its peak memory, typing and PageDown in it with the status bar and title
// following, keys in long single lines, PageDown through long lines, Paste, Copy and
// Save of 100 MiB. Each figure is printed beside its goal; it never fails on timing.
// An opt-in case, "huge:PATH", opens a file the caller made (gigabytes) instead and
// measures the open, keys, a Find that misses and a Save of it; never in the default run.
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompts.h"
#include "search/FindNext.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kDocumentBytes = 100 * kMiB;

// Answers every question with its default and never shows a dialog.
class SilentPrompts : public UserPrompts
{
public:
    Answer showMessage(QWidget *, const Message &message) override
    {
        std::printf("  (message: %s)\n", qPrintable(message.text));
        return message.defaultAnswer;
    }
    QString askOpenFileName(QWidget *, const QString &, const QString &) override { return {}; }
    QString askSaveFileName(QWidget *, const QString &, const QString &) override { return {}; }
    std::optional<QColor> askColor(QWidget *, const QColor &) override { return std::nullopt; }
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A figure from /proc/self/status ("VmHWM", "VmRSS"), in bytes.
qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void report(const char *what, double value, const char *unit, const char *goal)
{
    std::printf("%-52s %10.3f %-3s (goal %s)\n", what, value, unit, goal);
    std::fflush(stdout);
}

// The peak resident memory after an open against the file's size, with the peaks before
// and after it.
void reportPeak(const char *what, qint64 before, qint64 after, qint64 fileBytes)
{
    std::printf("%-52s %10.3f x   (goal <= 1.3x; %.0f MiB before, %.0f MiB after)\n", what,
                double(after) / double(fileBytes), double(before) / kMiB, double(after) / kMiB);
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lines of about 60 characters of lower-case words, CR LF after each: written a piece at
// a time, so that making the file never holds it in memory.
bool writeDocument(const QString &path, qint64 bytes)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit",    "amet",  "editor",
                                        "text",  "line",  "caret", "window", "byte",  "buffer",
                                        "gap",   "undo",  "tab",   "scroll", "paint", "quick"};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(1234);
    QByteArray piece;
    qint64 written = 0;
    while (written < bytes) {
        QByteArray line;
        while (line.size() < 60)
            line += QByteArray(words[random.bounded(int(std::size(words)))]) + ' ';
        line += "\r\n";
        piece += line;
        if (piece.size() >= kMiB || written + piece.size() >= bytes) {
            written += file.write(piece);
            piece.clear();
        }
    }
    return file.flush();
}

// Runs the events a key or a command leaves behind, painting included.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A key as the window gets it: the shortcut check first, then the press and release.
void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString())
{
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(target, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Thread CPU of each key with its repaint, in ms; and, when asked, the time each took.
std::vector<double> timeKeys(QWidget *target, int count, int key,
                             Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                             const QString &text = QString(),
                             std::vector<double> *elapsed = nullptr)
{
    std::vector<double> costs;
    costs.reserve(std::size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        const double before = threadCpuMs();
        sendKey(target, key, modifiers, text);
        settle();
        costs.push_back(threadCpuMs() - before);
        if (elapsed)
            elapsed->push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return costs;
}

std::vector<double> typeLetters(QWidget *target, int count)
{
    return timeKeys(target, count, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
}

void singleLineKeys(frmMain &window, qint64 bytes, const char *endWhat, const char *middleWhat,
                    const char *goal)
{
    TextBox *box = window.Text1;
    QByteArray line;
    line.reserve(bytes);
    static const char pattern[] = "some words\tand more words in one long line ";
    while (line.size() < bytes)
        line += pattern;
    line.truncate(bytes);
    box->setText(line);
    line.clear();
    line.squeeze();
    box->setSelStart(bytes);
    settle();
    report(endWhat, median(typeLetters(box, 40)), "ms", goal);
    box->setSelStart(bytes / 2);
    settle();
    report(middleWhat, median(typeLetters(box, 40)), "ms", goal);
}

// Opens path (a file of gigabytes, made by the caller), types and pages in it, then a
// Find that misses and a Save beside it, with their times and the peak memory.
// Opens path in the window and paints it: the milliseconds to the first paint, or -1
// when the open failed.
double openToFirstPaint(frmMain &window, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    if (!window.OpenFile(path))
        return -1;
    window.Text1->viewport()->repaint();
    settle();
    return double(timer.nsecsElapsed()) / 1e6;
}

int hugeFile(frmMain &window, UserPrompts &prompts, const QString &path, const QString &savePath)
{
    TextBox *box = window.Text1;
    const qint64 fileBytes = QFile(path).size();
    std::printf("huge file: %lld bytes (%.2f GiB)\n", fileBytes, double(fileBytes) / (1024 * kMiB));
    const qint64 hwmBefore = statusBytes("VmHWM");
    const double openMs = openToFirstPaint(window, path);
    if (openMs < 0)
        return 1;
    report("huge file: open to first paint", openMs, "ms", "(none set)");
    const qint64 hwm = statusBytes("VmHWM");
    reportPeak("huge file: VmHWM / file size", hwmBefore, hwm, fileBytes);
    std::printf("  length %lld, lines %lld, line indicator at the end %lld\n", box->length(),
                box->document()->lineCount(), box->crlfCountBefore(box->length()));

    box->setSelStart(box->length() / 2);
    settle();
    report("huge file: typing in the middle, CPU per key", median(typeLetters(box, 300)), "ms",
           "<= 0.5 ms");
    box->setSelStart(0);
    settle();
    const std::vector<double> pages = timeKeys(box, 50, Qt::Key_PageDown);
    report("huge file: PageDown, CPU per page, median", median(pages), "ms", "<= 2 ms");
    timeKeys(box, 1, Qt::Key_End, Qt::ControlModifier);
    std::printf("  Ctrl+End: caret %lld of %lld\n", box->selStart(), box->length());

    box->setSelStart(0);
    settle();
    QElapsedTimer timer;
    timer.start();
    FindNext(*box, QStringLiteral("no such words anywhere"), prompts);
    report("huge file: Find that misses", double(timer.nsecsElapsed()) / 1e6, "ms", "(none set)");
    std::printf("  caret after the miss %lld\n", box->selStart());

    if (!savePath.isEmpty()) {
        window.CurrentFile = savePath;
        timer.restart();
        window.mnuFileSave_Click();
        settle();
        report("huge file: Save", double(timer.nsecsElapsed()) / 1e6, "ms", "(none set)");
        std::printf("  saved %lld bytes\n", QFile(savePath).size());
        QFile::remove(savePath);
    }
    std::printf("%-52s %10.3f x   (%.0f MiB)\n", "huge file: VmHWM / file size at the end",
                double(statusBytes("VmHWM")) / double(fileBytes),
                double(statusBytes("VmHWM")) / kMiB);
    window.Saved = true;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Names on the command line pick cases: open typing pages clipboard longpages
    // line2k line5 line64; none runs them all. "huge:PATH" (with "save:PATH" for a Save
    // beside it, removed afterwards) runs only the case of a file of gigabytes.
    // "size:WIDTHxHEIGHT" gives the window that size instead of its first one.
    QStringList picked = QCoreApplication::arguments().mid(1);
    QString hugePath, savePath;
    QSize windowSize;
    for (const QString &arg : picked) {
        if (arg.startsWith(QLatin1String("huge:")))
            hugePath = arg.mid(5);
        else if (arg.startsWith(QLatin1String("save:")))
            savePath = arg.mid(5);
        else if (arg.startsWith(QLatin1String("size:")))
            windowSize = QSize(arg.mid(5).section(QLatin1Char('x'), 0, 0).toInt(),
                               arg.mid(5).section(QLatin1Char('x'), 1, 1).toInt());
    }
    picked.erase(
        std::remove_if(picked.begin(), picked.end(),
                       [](const QString &arg) { return arg.startsWith(QLatin1String("size:")); }),
        picked.end());
    const auto wanted = [&picked](const char *name) {
        return picked.isEmpty() || picked.contains(QLatin1String(name));
    };
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    const bool big = hugePath.isEmpty() &&
                     (wanted("open") || wanted("typing") || wanted("pages") || wanted("clipboard"));
    if (big && !writeDocument(path, kDocumentBytes))
        return 1;
    const qint64 fileBytes = QFile(path).size();
    SilentPrompts prompts;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    frmMain window(prompts, settings);
    if (windowSize.isValid())
        window.resize(windowSize);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    TextBox *box = window.Text1;
    box->setFocus();
    settle();
    std::printf("window %dx%d, text area %dx%d\n", window.width(), window.height(),
                box->viewport()->width(), box->viewport()->height());
    if (!hugePath.isEmpty())
        return hugeFile(window, prompts, hugePath, savePath);

    if (big) {
        // --- open 100 MiB ------------------------------------------------------------------
        const qint64 hwmBefore = statusBytes("VmHWM");
        const double openMs = openToFirstPaint(window, path);
        if (openMs < 0)
            return 1;
        const qint64 hwm = statusBytes("VmHWM");
        std::printf("document: %lld bytes (%.1f MiB)\n", fileBytes, double(fileBytes) / kMiB);
        report("open 100 MiB to first paint", openMs, "ms", "<= 200 ms");
        reportPeak("open 100 MiB: VmHWM / file size", hwmBefore, hwm, fileBytes);

        // --- typing and PageDown in 100 MiB ---------------------------------------------------
        box->setSelStart(box->length() / 2);
        settle();
        if (wanted("typing"))
            report("typing in 100 MiB: CPU per key, median", median(typeLetters(box, 300)), "ms",
                   "<= 0.5 ms");
        box->setSelStart(0);
        settle();
        const std::vector<double> pages = timeKeys(box, 200, Qt::Key_PageDown);
        report("PageDown in 100 MiB: CPU per page, median", median(pages), "ms", "<= 2 ms");
        report("PageDown in 100 MiB: slowest page", *std::max_element(pages.begin(), pages.end()),
               "ms", "<= 8 ms");
        // What painting the page alone costs, its lines laid out already: the part of a
        // PageDown that is Qt drawing glyphs, for the window's size.
        {
            std::vector<double> paints;
            for (int i = 0; i < 50; ++i) {
                const double before = threadCpuMs();
                box->viewport()->repaint();
                paints.push_back(threadCpuMs() - before);
            }
            report("repaint of the whole text area, laid out: median", median(paints), "ms",
                   "(none set)");
        }
        // Down on the last row shown: the view moves by one line, as a wheel step does.
        const int rows = box->viewport()->height() / qMax(1, box->characterRect(0).height());
        timeKeys(box, rows, Qt::Key_Down);
        report("Down scrolling one line in 100 MiB: CPU per key, median",
               median(timeKeys(box, 200, Qt::Key_Down)), "ms", "(none set)");

        // --- Copy, Paste and Save of 100 MiB ----------------------------------------------------
        if (wanted("clipboard")) {
            box->selectAll();
            settle();
            QElapsedTimer timer;
            timer.start();
            window.mnuEditCopy_Click();
            settle();
            report("Copy 100 MiB", double(timer.nsecsElapsed()) / 1e6, "ms", "<= 300 ms");
            box->setText(QByteArray());
            settle();
            timer.restart();
            window.mnuEditPaste_Click();
            settle();
            report("Paste 100 MiB", double(timer.nsecsElapsed()) / 1e6, "ms", "<= 300 ms");
            std::printf("%-52s %10.0f MiB (after Paste)\n", "VmHWM",
                        double(statusBytes("VmHWM")) / kMiB);
            QGuiApplication::clipboard()->clear();
            std::printf("  pasted %lld bytes\n", box->length());
            window.CurrentFile = dir.filePath(QStringLiteral("saved.txt"));
            timer.restart();
            window.mnuFileSave_Click();
            settle();
            report("Save 100 MiB", double(timer.nsecsElapsed()) / 1e6, "ms", "(no goal set)");
            std::printf("  saved %lld bytes\n", QFile(window.CurrentFile).size());
        }
    }

    // --- long lines ------------------------------------------------------------------------
    if (wanted("longpages")) {
        constexpr int kLines = 96;
        QByteArray line;
        const QByteArray pattern("long line of words\t");
        while (line.size() < kMiB)
            line += pattern;
        line.truncate(kMiB);
        line += "\r\n";
        QByteArray lines;
        lines.reserve(kLines * line.size());
        for (int i = 0; i < kLines; ++i)
            lines += line;
        // Every page down to the last: each one shows lines not seen before.
        const int pageCount =
            kLines / qMax(1, box->viewport()->height() / qMax(1, box->characterRect(0).height()));
        std::printf("  %d pages of %d lines of 1 MiB, a tab every 19 bytes\n", pageCount, kLines);
        const struct
        {
            qint64 column;
            const char *median;
            const char *slowest;
        } starts[] = {{0, "PageDown through 1 MiB lines at their start: median",
                       "PageDown through 1 MiB lines at their start: slowest"},
                      {kMiB / 2, "PageDown through 1 MiB lines at their middle: median",
                       "PageDown through 1 MiB lines at their middle: slowest"}};
        for (const auto &start : starts) {
            box->setText(QByteArray()); // so that nothing is measured yet
            box->setText(lines);
            box->setSelStart(start.column);
            settle();
            std::vector<double> elapsed;
            const std::vector<double> longPages =
                timeKeys(box, pageCount, Qt::Key_PageDown, Qt::NoModifier, QString(), &elapsed);
            report(start.median, median(longPages), "ms", "(none set)");
            report(start.slowest, *std::max_element(longPages.begin(), longPages.end()), "ms",
                   "<= 8 ms");
            // Long lines are measured on several threads at once: the time each page took
            // as well as this thread's CPU.
            std::printf("%-52s %10.3f ms  (slowest %.3f ms)\n", "  the same, elapsed: median",
                        median(elapsed), *std::max_element(elapsed.begin(), elapsed.end()));
        }
    }
    if (wanted("line2k"))
        singleLineKeys(window, 2000, "2000-byte line: key at the end, CPU median",
                       "2000-byte line: key in the middle, CPU median", "<= 1 ms");
    if (wanted("line5"))
        singleLineKeys(window, 5 * kMiB, "5 MiB line: key at the end, CPU median",
                       "5 MiB line: key in the middle, CPU median", "<= 1 ms");
    if (wanted("line64"))
        singleLineKeys(window, 64 * kMiB, "64 MiB line: key at the end, CPU median",
                       "64 MiB line: key in the middle, CPU median", "<= 2 ms");
    window.Saved = true; // leave without the save prompt
    return 0;
}
