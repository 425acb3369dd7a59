// The recovery lock belongs to the open lock file, never to a process id: a live
// holder, in another process or through another lock in this one, keeps its text from
// being offered; a holder that died, however it died and whatever id it had, does not.
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryLock.h"
#include "documents/recovery/RecoveryStore.h"
#include "support/RecoveredText.h"
#include "support/TestFiles.h"
#include "text/TextDocument.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The child: keeps text in the folder named here, in the way named below, says so by
// making the file named below, and waits to be killed.
const char kHolderFolder[] = "MIROTYPE_TEST_LOCK_FOLDER";
const char kHolderReady[] = "MIROTYPE_TEST_LOCK_READY";
const char kHolderWay[] = "MIROTYPE_TEST_LOCK_WAY"; // "hold" or "writing"
const QByteArray kKept = "kept by the holder";
constexpr qint64 kLargeBytes = 64 << 20;

int runHolder()
{
    RecoveryKeeper keeper(qEnvironmentVariable(kHolderFolder));
    TextDocument document;
    document.setText(kKept);
    if (!keeper.writeNow(document.snapshot(), QStringLiteral("Untitled")))
        return 3;
    if (qEnvironmentVariable(kHolderWay) == QLatin1String("writing")) {
        // A snapshot large enough to be on its way when the kill comes.
        document.setText(QByteArray(kLargeBytes, 'w'));
        keeper.write(document.snapshot(), QStringLiteral("Untitled"));
    }
    if (!TestFiles::writeBytes(qEnvironmentVariable(kHolderReady), keeper.snapshotPath().toUtf8()))
        return 4;
    return QCoreApplication::exec();
}

} // namespace

class tst_RecoveryLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLockInThisProcessHoldsToo();
    void whoHoldsDecides_data();
    void whoHoldsDecides();
};

void tst_RecoveryLock::aLockInThisProcessHoldsToo()
{
    // Two instances in one process keep apart as two processes do: the lock is the open
    // file's.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.lock"));
    RecoveryLock::Attempt first = RecoveryLock::tryLock(path);
    QCOMPARE(first.outcome, RecoveryLock::Outcome::Locked);
    QCOMPARE(RecoveryLock::tryLock(path).outcome, RecoveryLock::Outcome::HeldElsewhere);
    first.lock.reset();
    RecoveryLock::Attempt again = RecoveryLock::tryLock(path);
    QCOMPARE(again.outcome, RecoveryLock::Outcome::Locked);
    // Removed as it lets go: a later attempt makes a lock file of its own.
    again.lock->releaseAndRemove();
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(RecoveryLock::tryLock(path).outcome, RecoveryLock::Outcome::Locked);
    QCOMPARE(RecoveryLock::tryLock(dir.filePath(QStringLiteral("no/such/folder/x.lock"))).outcome,
             RecoveryLock::Outcome::Failed);
}

void tst_RecoveryLock::whoHoldsDecides_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<bool>("ourIdInTheLock");
    QTest::newRow("a live process holds it") << "hold" << false << false;
    QTest::newRow("its holder died") << "hold" << true << false;
    // What a lock that names its holder's process id would take for a live holder.
    QTest::newRow("its holder died, and its lock names this process") << "hold" << true << true;
    QTest::newRow("its holder died writing a snapshot") << "writing" << true << false;
}

void tst_RecoveryLock::whoHoldsDecides()
{
    QFETCH(QString, way);
    QFETCH(bool, killed);
    QFETCH(bool, ourIdInTheLock);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString ready = dir.filePath(QStringLiteral("ready"));
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kHolderFolder), folder);
    environment.insert(QLatin1String(kHolderReady), ready);
    environment.insert(QLatin1String(kHolderWay), way);
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedChannels);
    holder.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(holder.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready) || holder.state() != QProcess::Running,
                             60000);
    QVERIFY(holder.state() == QProcess::Running);
    const QString kept = QString::fromUtf8(TestFiles::readBytes(ready));
    QVERIFY(!kept.isEmpty());
    if (killed) {
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
    }
    if (ourIdInTheLock) {
        QVERIFY(TestFiles::writeBytes(RecoveryStore::lockPath(kept),
                                      QByteArray::number(QCoreApplication::applicationPid()) +
                                          "\nmirotype\n" + QSysInfo::machineHostName().toUtf8() +
                                          "\n"));
    }

    RecoveryKeeper next(folder);
    const RecoveryKeeper::Found found = next.takeOverNewest();
    if (!killed) {
        QVERIFY(!found.any());
        QCOMPARE(RecoveryStore(folder).orphans(), QStringList());
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        return;
    }
    QCOMPARE(found.path, kept);
    QCOMPARE(found.unreadable, QStringList());
    QCOMPARE(next.snapshotPath(), kept);
    // Whole: the snapshot before the one on its way, or that one if it got there.
    const QByteArray text = RecoveredText::of(kept);
    QVERIFY(text == kKept || text == QByteArray(kLargeBytes, 'w'));
    // Taken over: held now by this instance.
    RecoveryKeeper third(folder);
    QVERIFY(!third.takeOverNewest().any());
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kHolderFolder)) {
        QCoreApplication holder(argc, argv);
        return runHolder();
    }
    QApplication app(argc, argv);
    tst_RecoveryLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recoverylock.moc"
