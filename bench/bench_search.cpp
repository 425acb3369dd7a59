// Find and Find Next on a 100 MiB document: the time of a search that finds nothing
// (the whole buffer read once), with and without case, and of a hit near the end.
// Prints figures; the target for a miss is at most 100 ms. Never fails on timing.
#include "controls/TextBox.h"
#include "platform/UserPrompts.h"
#include "search/FindNext.h"
#include "search/SearchText.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kDocumentBytes = 100LL * 1024 * 1024;
constexpr int kRuns = 5;
constexpr double kMissTargetMs = 100.0;

// Answers every message at once and counts them, so Find Next's "no more" costs nothing.
class CountingPrompts : public UserPrompts
{
public:
    int messages = 0;
    Answer showMessage(QWidget *, const Message &) override
    {
        ++messages;
        return Answer::Ok;
    }
    QString askOpenFileName(QWidget *, const QString &, const QString &) override
    {
        return QString();
    }
    QString askSaveFileName(QWidget *, const QString &, const QString &) override
    {
        return QString();
    }
    std::optional<QColor> askColor(QWidget *, const QColor &) override { return std::nullopt; }
};

// Lines of ordinary mixed-case text with CR LF breaks; the needles below never occur in it.
QByteArray makeDocument()
{
    const QByteArray line("The Quick brown fox jumps over the lazy Dog, 0123456789 times.\r\n");
    QByteArray bytes;
    bytes.reserve(kDocumentBytes);
    while (bytes.size() + line.size() <= kDocumentBytes)
        bytes.append(line);
    bytes.append(QByteArray(kDocumentBytes - bytes.size(), 'x'));
    return bytes;
}

// The best of kRuns runs, in milliseconds.
double bestMs(const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void report(const char *what, double ms, bool target)
{
    if (target)
        std::printf("%-48s %8.1f ms  (target <= %.0f ms: %s)\n", what, ms, kMissTargetMs,
                    ms <= kMissTargetMs ? "met" : "MISSED");
    else
        std::printf("%-48s %8.1f ms\n", what, ms);
}

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TextBox editor;
    editor.setText(makeDocument());
    const TextDocument &document = *editor.document();
    std::printf("document: %lld bytes, %lld lines\n", static_cast<long long>(editor.length()),
                static_cast<long long>(document.lineCount()));

    const QString miss = QStringLiteral("lazy cat");
    qint64 found = 0;
    report("Find, case kept, no match",
           bestMs([&] { found = SearchText::find(document, miss, 0, false); }), true);
    if (found != -1)
        std::printf("  unexpected match at %lld\n", static_cast<long long>(found));
    report("Find, case ignored, no match",
           bestMs([&] { found = SearchText::find(document, miss, 0, true); }), true);
    if (found != -1)
        std::printf("  unexpected match at %lld\n", static_cast<long long>(found));
    report("Find, case ignored, one-character miss",
           bestMs([&] { found = SearchText::find(document, QStringLiteral("#"), 0, true); }), true);

    CountingPrompts prompts;
    report("Find Next from the start, no match", bestMs([&] {
               editor.setSelStart(0);
               FindNext(editor, miss, prompts);
           }),
           true);
    std::printf("  \"No More Matches Found!\" shown %d times in %d runs\n", prompts.messages,
                kRuns);

    // A hit in the last line: the same scan, then the selection is set.
    editor.setSelStart(editor.length());
    editor.setSelText("LAZY CAT");
    report("Find Next from the start, hit at the end", bestMs([&] {
               editor.setSelStart(0);
               FindNext(editor, miss, prompts);
           }),
           false);
    std::printf("  selection at %lld, length %lld\n", static_cast<long long>(editor.selStart()),
                static_cast<long long>(editor.selLength()));
    return 0;
}
