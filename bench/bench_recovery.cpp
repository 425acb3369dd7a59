// Figures for the keeping of unsaved text of a 100 MiB document:
//   - snapshots while typing goes on: the longest wait of the event loop while snapshots
//     are taken and written (target: no event waits more than 16 ms because of a
//     snapshot), what the user-interface thread spends on one, how long one takes on the
//     worker, and the synchronous write of a session end;
//   - the journal: what it adds to each key, its bytes per key, the restore of a snapshot
//     and 10 000 records, and the peak memory of that restore next to a load of the same
//     text (each in a child process of its own, so that each peak is its own).
// Prints figures; never fails on timing.
#include "controls/TextBox.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "main_window/frmMain.h"
#include "platform/QtUserPrompts.h"
#include "platform/SettingsStore.h"
#include "text/TextDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kDocumentBytes = 100LL * 1024 * 1024;
constexpr int kSnapshots = 3;
constexpr int kKeyIntervalMs = 4;

QByteArray makeDocument()
{
    const QByteArray line("the quick brown fox jumps over the lazy dog, then types on\r\n");
    return line.repeated(int(kDocumentBytes / line.size()) + 1).left(kDocumentBytes);
}

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

double mib(qint64 bytes)
{
    return double(bytes) / 1048576.0;
}

// This process's peak resident size (VmHWM), in bytes; -1 where it cannot be read.
qint64 peakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Answers every message at once: the restore's notice must not wait for a user.
class SilentPrompts : public UserPrompts
{
public:
    Answer showMessage(QWidget *, const Message &message) override
    {
        shown.append(message.text);
        return message.defaultAnswer;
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

    QStringList shown;
};

constexpr int kJournalRecords = 10000;

// A child's part: leaves in folder what an instance killed after typing kJournalRecords
// keys on a 100 MiB document leaves (its snapshot, then a journal of the keys), and
// writes the document as a file to compare with; prints the journal's figures.
int leaveJournal(const QString &folder, const QString &textFile)
{
    RecoveryKeeper keeper(folder);
    keeper.setDelays(std::chrono::hours(1), std::chrono::hours(1)); // no snapshot comes
    keeper.setJournalBounds(2 * kJournalRecords, kDocumentBytes);
    TextDocument document;
    document.setText(makeDocument());
    if (!keeper.writeNow(document.snapshot(), QStringLiteral("Untitled")))
        return 2;
    qint64 journaling = 0, longest = 0;
    QElapsedTimer clock;
    QObject::connect(&document, &TextDocument::changed, &keeper, [&](const TextChange &change) {
        clock.start();
        keeper.documentChanged(document, change, QStringLiteral("Untitled"));
        const qint64 took = clock.nsecsElapsed();
        journaling += took;
        longest = qMax(longest, took);
    });
    // Typing in the middle, a Backspace now and then.
    document.setSelStart(kDocumentBytes / 2);
    for (int i = 0; i < kJournalRecords; ++i) {
        if (i % 10 == 9)
            document.deleteBackward();
        else
            document.typeText("k");
    }
    const QString journal = keeper.journalPath();
    const qint64 journalBytes = QFileInfo(journal).size();
    QFile text(textFile);
    if (!text.open(QIODevice::WriteOnly) || text.write(document.text()) != document.length())
        return 3;
    std::printf("the journal on a %lld MiB document (%d keys, a tenth of them Backspace)\n",
                kDocumentBytes >> 20, kJournalRecords);
    std::printf("  added cost per key                 : %8.3f us average, %.3f us longest\n",
                double(journaling) / kJournalRecords / 1e3, double(longest) / 1e3);
    std::printf("  journal bytes per key              : %8.1f bytes (%lld bytes in all)\n",
                double(journalBytes) / kJournalRecords, journalBytes);
    std::fflush(stdout);
    // Ended as a kill ends it: nothing is discarded, the lock goes with the process.
    std::_Exit(journalBytes > 0 ? 0 : 4);
}

// A child's part: starts a window that either restores what folder holds or loads file,
// and prints the time and the peak memory that this took.
int startAndMeasure(bool restore, const QString &folder, const QString &file)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    SilentPrompts prompts;
    frmMain window(prompts, settings);
    window.keepRecoveryIn(folder);
    window.show();
    QCoreApplication::processEvents();
    const qint64 before = peakBytes();
    QElapsedTimer clock;
    clock.start();
    if (restore)
        window.Initialize(QString());
    else
        window.OpenFile(file);
    const qint64 took = clock.nsecsElapsed();
    const qint64 peak = peakBytes();
    const QByteArray text = window.Text1->text();
    QFile expected(file);
    const bool same = expected.open(QIODevice::ReadOnly) && expected.readAll() == text;
    std::printf("  %-35s: %8.1f ms, peak %.1f MiB (%.1f MiB above the window's), %s\n",
                restore ? "restore, snapshot and journal" : "load of the same text", ms(took),
                mib(peak), mib(peak - before), same ? "the same text" : "A DIFFERENT TEXT");
    std::fflush(stdout);
    if (restore)
        window.recovery()->discard();
    return same ? 0 : 1;
}

// Runs this program again as a child for one of the parts above.
bool runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::printf("  %s: the child failed (exit %d)\n", qPrintable(arguments.value(0)),
                    child.exitCode());
        return false;
    }
    return true;
}

void journalFigures()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    const QString text = dir.filePath(QStringLiteral("text.txt"));
    if (!runChild({QStringLiteral("--leave-journal"), folder, text}))
        return;
    runChild({QStringLiteral("--load"), folder, text});
    runChild({QStringLiteral("--restore"), folder, text});
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--leave-journal"))
        return leaveJournal(arguments.at(2), arguments.at(3));
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--restore"))
        return startAndMeasure(true, arguments.at(2), arguments.at(3));
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--load"))
        return startAndMeasure(false, arguments.at(2), arguments.at(3));

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    QtUserPrompts prompts;
    frmMain window(prompts, settings);
    window.keepRecoveryIn(dir.filePath(QStringLiteral("recovery")));
    RecoveryKeeper &keeper = *window.recovery();
    keeper.setDelays(100ms, 1s);
    // A snapshot every couple of thousand keys, as a long journal would bring one.
    keeper.setJournalBounds(2000, RecoveryKeeper::kJournalBytes);
    window.Initialize(QStringLiteral("-N"));
    window.show();
    window.Text1->setText(makeDocument());
    window.Text1->setSelStart(kDocumentBytes / 2);
    window.Text1->setFocus();

    // The user-interface side of one snapshot: taking it and handing it to the worker.
    qint64 longestHandOver = 0;
    QElapsedTimer writeClock;
    qint64 longestWorker = 0, totalWorker = 0;
    int written = 0;
    QObject::connect(&keeper, &RecoveryKeeper::snapshotDue, &window, [&] {
        // Runs after frmMain's own reply (connected first), which started the write.
        writeClock.start();
    });
    const QMetaObject::Connection timing =
        QObject::connect(&keeper, &RecoveryKeeper::written, &window, [&] {
            if (!writeClock.isValid())
                return;
            const qint64 took = writeClock.nsecsElapsed();
            writeClock.invalidate();
            longestWorker = qMax(longestWorker, took);
            totalWorker += took;
            ++written;
        });
    {
        QElapsedTimer handOver;
        for (int i = 0; i < 20; ++i) {
            handOver.start();
            const TextSnapshot snapshot = window.Text1->snapshot();
            longestHandOver = qMax(longestHandOver, handOver.nsecsElapsed());
        }
    }

    // Typing: a key every few milliseconds; the gap between two key timer events is how
    // long the event loop kept the next event waiting.
    QElapsedTimer sinceLastKey;
    qint64 longestGapWhileWriting = 0, longestGapOtherwise = 0;
    int keys = 0;
    // A loop of its own: quitting the application would close the window.
    QEventLoop typing;
    QTimer typist;
    typist.setInterval(kKeyIntervalMs);
    QObject::connect(&typist, &QTimer::timeout, &window, [&] {
        if (sinceLastKey.isValid()) {
            const qint64 gap = sinceLastKey.nsecsElapsed() - qint64(kKeyIntervalMs) * 1000000;
            qint64 &longest = keeper.isWriting() ? longestGapWhileWriting : longestGapOtherwise;
            longest = qMax(longest, gap);
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(window.Text1, &press);
        QApplication::sendEvent(window.Text1, &release);
        ++keys;
        sinceLastKey.start();
        if (written >= kSnapshots)
            typing.quit();
    });
    typist.start();
    QTimer::singleShot(120s, &typing, &QEventLoop::quit); // a bound, whatever happens
    typing.exec();
    typist.stop();
    QObject::disconnect(timing);

    QElapsedTimer sync;
    sync.start();
    const bool syncOk = keeper.writeNow(window.Text1->snapshot(), window.CurrentFile);
    const qint64 syncTook = sync.nsecsElapsed();
    const RecoveryFile::Contents check = RecoveryFile::read(keeper.snapshotPath(), false);

    std::printf("recovery snapshots of a %lld MiB document while typing (%d keys, %d snapshots)\n",
                kDocumentBytes >> 20, keys, written);
    std::printf("  taking a snapshot on the UI thread : %8.3f ms (longest of 20)\n",
                ms(longestHandOver));
    std::printf("  longest event wait while writing   : %8.3f ms (target 16 ms)\n",
                ms(longestGapWhileWriting));
    std::printf("  longest event wait otherwise       : %8.3f ms (for comparison)\n",
                ms(longestGapOtherwise));
    std::printf("  one snapshot on the worker         : %8.1f ms longest, %.1f ms average\n",
                ms(longestWorker), written ? ms(totalWorker / written) : 0.0);
    std::printf("  synchronous write (session end)    : %8.1f ms, %s\n", ms(syncTook),
                syncOk && check.ok() ? "whole" : "FAILED");
    keeper.discard();
    std::fflush(stdout);

    journalFigures();
    return 0;
}
