// Figures for recovery snapshots of a 100 MiB document while typing goes on: the longest
// wait of the event loop while snapshots are taken and written (target: no event waits
// more than 16 ms because of a snapshot), what the user-interface thread spends on one
// snapshot, how long one takes on the worker, and the synchronous write of a session
// end. Prints figures; never fails on timing.
#include "controls/TextBox.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "main_window/frmMain.h"
#include "platform/QtUserPrompts.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kDocumentBytes = 100LL * 1024 * 1024;
constexpr int kSnapshots = 5;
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    QtUserPrompts prompts;
    frmMain window(prompts, settings);
    window.keepRecoveryIn(dir.filePath(QStringLiteral("recovery")));
    RecoveryKeeper &keeper = *window.recovery();
    keeper.setDelays(100ms, 1s);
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
    return 0;
}
