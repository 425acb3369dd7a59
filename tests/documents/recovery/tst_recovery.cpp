#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryStore.h"
#include "support/TestFiles.h"
#include "text/TextDocument.h"
#include "text/TextSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// A document holding bytes, cut into small chunks so that a snapshot has many pieces.
std::unique_ptr<TextDocument> documentWith(const QByteArray &bytes)
{
    TextDocument::Chunking chunking;
    chunking.bytes = 7;
    auto document = std::make_unique<TextDocument>(chunking);
    document->setText(bytes);
    return document;
}

TextSnapshot snapshotOf(const QByteArray &bytes)
{
    return documentWith(bytes)->snapshot();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_Recovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // the file
    void roundTrip_data();
    void roundTrip();
    void damagedFilesAreTold_data();
    void damagedFilesAreTold();
    void stoppedWriteKeepsTheEarlierSnapshot();
    void snapshotKeepsItsBytesWhileTheDocumentChanges();

    // the store and the keeper
    void writeThenDiscard();
    void quietDelayAfterTheLastChange();
    void ceilingWhileChangesGoOn();
    void changeDuringAWriteSchedulesTheNext();
    void writeNowSupersedesTheWriteInFlight();
    void instancesNeverTakeOneAnothers();
    void newestReadableIsTakenOverOthersWait();
    void unwritableFolderIsToldOnce_data();
    void unwritableFolderIsToldOnce();
};

void tst_Recovery::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("currentFile");
    QTest::newRow("empty, untitled") << QByteArray() << QStringLiteral("Untitled");
    QTest::newRow("all byte values") << TestFiles::allByteValues() << QStringLiteral("/tmp/a.txt");
    QTest::newRow("lone CR and LF")
        << QByteArray("a\rb\nc\r\n\n\r") << QStringLiteral("C:\\dir\\notes.txt");
    QTest::newRow("many pieces, UTF-8 name")
        << TestFiles::allByteValues().repeated(300) << QString::fromUtf8("/tmp/\xc3\xbc ber.txt");
}

void tst_Recovery::roundTrip()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, currentFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1766400000123);
    QCOMPARE(RecoveryFile::write(path, currentFile, when, snapshotOf(text)), QString());
    const RecoveryFile::Contents read = RecoveryFile::read(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.text, text);
    QCOMPARE(read.currentFile, currentFile);
    QCOMPARE(read.writtenAt, when);
    // Only the snapshot is left: no temporary file beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("one.recovery")});
    // The header alone tells the same, without the text.
    const RecoveryFile::Contents header = RecoveryFile::read(path, false);
    QVERIFY(header.ok());
    QCOMPARE(header.currentFile, currentFile);
    QVERIFY(header.text.isEmpty());
}

void tst_Recovery::damagedFilesAreTold_data()
{
    QTest::addColumn<int>("cut");    // bytes cut off the end (negative: appended)
    QTest::addColumn<int>("flipAt"); // a byte changed (-1: none)
    QTest::newRow("last byte cut off") << 1 << -1;
    QTest::newRow("end mark cut off") << 14 << -1;
    QTest::newRow("cut inside the text") << 100 << -1;
    QTest::newRow("cut inside the header") << 220 << -1;
    QTest::newRow("nothing left") << 1000 << -1;
    QTest::newRow("one byte more") << -1 << -1;
    QTest::newRow("foreign magic") << 0 << 0;
    QTest::newRow("other version") << 0 << 18;
    QTest::newRow("length field lies") << 0 << 40;
}

void tst_Recovery::damagedFilesAreTold()
{
    QFETCH(int, cut);
    QFETCH(int, flipAt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    QCOMPARE(RecoveryFile::write(path, QStringLiteral("/x.txt"), QDateTime::currentDateTimeUtc(),
                                 snapshotOf(QByteArray(200, 'q'))),
             QString());
    QByteArray bytes = TestFiles::readBytes(path);
    QVERIFY(RecoveryFile::read(path).ok());
    if (cut > 0)
        bytes.chop(qMin<int>(cut, bytes.size()));
    else if (cut < 0)
        bytes.append('!');
    if (flipAt >= 0)
        bytes[flipAt] = char(bytes[flipAt] ^ 0x55);
    QVERIFY(TestFiles::writeBytes(path, bytes));
    const RecoveryFile::Contents read = RecoveryFile::read(path);
    QVERIFY(!read.ok());
    QVERIFY(read.text.isEmpty());
    // Every damage here reaches the header or the length, so a look at the header alone
    // tells it too.
    QVERIFY(!RecoveryFile::read(path, false).ok());
}

void tst_Recovery::stoppedWriteKeepsTheEarlierSnapshot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    QCOMPARE(RecoveryFile::write(path, QStringLiteral("Untitled"), when, snapshotOf("earlier")),
             QString());
    int pieces = 0;
    const QString error =
        RecoveryFile::write(path, QStringLiteral("Untitled"), when,
                            snapshotOf(QByteArray(100, 'n')), [&pieces] { return ++pieces > 3; });
    QCOMPARE(error, RecoveryFile::stoppedError());
    QCOMPARE(RecoveryFile::read(path).text, QByteArray("earlier"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("one.recovery")});
}

void tst_Recovery::snapshotKeepsItsBytesWhileTheDocumentChanges()
{
    // The worker writes a snapshot while the document is edited: the file holds the
    // bytes of the moment the snapshot was taken.
    QTemporaryDir dir;
    QByteArray before = TestFiles::allByteValues().repeated(4096); // 1 MiB, many chunks
    TextDocument document;
    document.setText(before);
    RecoveryKeeper keeper(dir.path());
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(document.snapshot(), QStringLiteral("Untitled"));
    for (int i = 0; i < 2000; ++i) {
        document.setSelStart((i * 7919) % document.length());
        document.typeText(QByteArray(1, char('A' + i % 26)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 20000);
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, before);
    QVERIFY(document.text() != before);
}

void tst_Recovery::writeThenDiscard()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("made/on/demand"));
    RecoveryKeeper keeper(folder);
    QVERIFY(!QFileInfo::exists(folder)); // nothing made before there is something to keep
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(snapshotOf("abc\r"), QStringLiteral("/d/notes.txt"));
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toString(), keeper.snapshotPath());
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("abc\r"));
    QVERIFY(QFileInfo::exists(RecoveryStore::lockPath(keeper.snapshotPath())));
    keeper.discard();
    QCOMPARE(filesIn(folder), QStringList());
    QVERIFY(!keeper.isDue());
}

void tst_Recovery::quietDelayAfterTheLastChange()
{
    QTemporaryDir dir;
    RecoveryKeeper keeper(dir.path());
    keeper.setDelays(50ms, 1h);
    QSignalSpy due(&keeper, &RecoveryKeeper::snapshotDue);
    QVERIFY(!keeper.isDue());
    keeper.documentChanged();
    QVERIFY(keeper.isDue());
    QTRY_COMPARE(due.count(), 1);
    // No timer is left running, so nothing more comes without a change.
    QVERIFY(!keeper.isDue());
    QCOMPARE(due.count(), 1);
}

void tst_Recovery::ceilingWhileChangesGoOn()
{
    // Changes every few milliseconds never leave the quiet time; the ceiling still
    // makes a snapshot due.
    QTemporaryDir dir;
    RecoveryKeeper keeper(dir.path());
    keeper.setDelays(1h, 100ms);
    QSignalSpy due(&keeper, &RecoveryKeeper::snapshotDue);
    QTimer typing;
    connect(&typing, &QTimer::timeout, &keeper, &RecoveryKeeper::documentChanged);
    typing.start(5ms);
    QTRY_COMPARE_WITH_TIMEOUT(due.count(), 2, 20000);
}

void tst_Recovery::changeDuringAWriteSchedulesTheNext()
{
    QTemporaryDir dir;
    RecoveryKeeper keeper(dir.path());
    keeper.setDelays(1ms, 1h);
    QSignalSpy due(&keeper, &RecoveryKeeper::snapshotDue);
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(snapshotOf(QByteArray(4 << 20, 'a')), QStringLiteral("Untitled"));
    QVERIFY(keeper.isWriting());
    // A change while the write is in flight: due once it has finished, not before.
    keeper.documentChanged();
    keeper.write(snapshotOf("b"), QStringLiteral("Untitled")); // refused meanwhile
    QTRY_COMPARE(due.count(), 1);
    QCOMPARE(written.count(), 1);
    QVERIFY(!keeper.isWriting());
    keeper.write(snapshotOf("later"), QStringLiteral("Untitled"));
    QTRY_COMPARE(written.count(), 2);
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("later"));
}

void tst_Recovery::writeNowSupersedesTheWriteInFlight()
{
    QTemporaryDir dir;
    RecoveryKeeper keeper(dir.path());
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(snapshotOf(QByteArray(8 << 20, 'o')), QStringLiteral("Untitled"));
    QVERIFY(keeper.writeNow(snapshotOf("newest"), QStringLiteral("/n.txt")));
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("newest"));
    // Whatever the worker still does, the older text never lands over the newer.
    QTRY_VERIFY(!keeper.isWriting());
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("newest"));
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).currentFile, QStringLiteral("/n.txt"));
}

void tst_Recovery::instancesNeverTakeOneAnothers()
{
    QTemporaryDir dir;
    auto first = std::make_unique<RecoveryKeeper>(dir.path());
    RecoveryKeeper second(dir.path());
    QVERIFY(first->snapshotPath() != second.snapshotPath());
    QVERIFY(first->writeNow(snapshotOf("first"), QStringLiteral("Untitled")));
    QVERIFY(second.writeNow(snapshotOf("second"), QStringLiteral("Untitled")));
    // Both are alive: a third start finds nothing to take.
    RecoveryKeeper third(dir.path());
    QVERIFY(!third.takeOverNewest().any());
    QVERIFY(RecoveryStore(dir.path()).orphans().isEmpty());

    // The first ends without discarding (as a kill would): its snapshot is free now.
    const QString firstPath = first->snapshotPath();
    first.reset();
    const RecoveryKeeper::Found found = third.takeOverNewest();
    QCOMPARE(found.path, firstPath);
    QCOMPARE(found.newest.text, QByteArray("first"));
    QCOMPARE(third.snapshotPath(), firstPath);
    // Taken over: the second cannot take it, and the third's discard removes it.
    RecoveryKeeper fourth(dir.path());
    QVERIFY(!fourth.takeOverNewest().any());
    third.discard();
    QVERIFY(!QFileInfo::exists(firstPath));
    QCOMPARE(RecoveryFile::read(second.snapshotPath()).text, QByteArray("second"));
}

void tst_Recovery::newestReadableIsTakenOverOthersWait()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto orphan = [&](const QByteArray &text, int secondsAgo) {
        const QString path = store.newSnapshotPath();
        RecoveryFile::write(path, QStringLiteral("Untitled"), now, snapshotOf(text));
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(now.addSecs(-secondsAgo), QFileDevice::FileModificationTime);
        return path;
    };
    const QString oldest = orphan("oldest", 300);
    const QString middle = orphan("middle", 200);
    const QString damaged = orphan("damaged", 100);
    QVERIFY(QFile::resize(damaged, QFileInfo(damaged).size() - 3));

    RecoveryKeeper keeper(dir.path());
    const RecoveryKeeper::Found waiting = keeper.waiting();
    QCOMPARE(waiting.path, middle);
    QVERIFY(waiting.newest.text.isEmpty()); // only looked at
    const RecoveryKeeper::Found found = keeper.takeOverNewest();
    QCOMPARE(found.path, middle);
    QCOMPARE(found.newest.text, QByteArray("middle"));
    QCOMPARE(found.unreadable, QStringList{damaged});
    QCOMPARE(found.othersWaiting, 1);
    // Nothing was removed: the damaged one and the oldest stay for the user.
    QVERIFY(QFileInfo::exists(damaged));
    QVERIFY(QFileInfo::exists(oldest));
    QCOMPARE(RecoveryStore(dir.path()).orphans(), (QStringList{damaged, oldest}));
}

void tst_Recovery::unwritableFolderIsToldOnce_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("a file where the folder should be") << false;
    QTest::newRow("a full folder") << true;
}

void tst_Recovery::unwritableFolderIsToldOnce()
{
    QFETCH(bool, full);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("recovery"));
    struct Unmount
    {
        QString at;
        ~Unmount()
        {
#ifdef Q_OS_LINUX
            if (!at.isEmpty())
                ::umount(at.toLocal8Bit().constData());
#endif
        }
    } unmount;
    if (full) {
#ifdef Q_OS_LINUX
        // A folder that fills up: a tiny file system of its own, which only the
        // superuser may mount (a chmod'ed folder stays writable for it).
        QVERIFY(QDir().mkpath(folder));
        if (::geteuid() != 0 ||
            ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("needs the superuser and tmpfs to make a folder that fills up");
        unmount.at = folder;
#else
        QSKIP("a folder that fills up is made with tmpfs on Linux only");
#endif
    } else {
        QVERIFY(TestFiles::writeBytes(folder, "not a folder"));
    }
    RecoveryKeeper keeper(folder);
    QSignalSpy told(&keeper, &RecoveryKeeper::cannotWrite);
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    const QByteArray large(1 << 20, 'x');
    QVERIFY(!keeper.writeNow(snapshotOf(large), QStringLiteral("Untitled")));
    QCOMPARE(told.count(), 1);
    QVERIFY(told.at(0).at(0).toString().contains(QDir::toNativeSeparators(folder)));
    for (int i = 0; i < 3; ++i)
        keeper.write(snapshotOf(large), QStringLiteral("Untitled"));
    QTRY_VERIFY(!keeper.isWriting());
    QVERIFY(!keeper.writeNow(snapshotOf(large), QStringLiteral("Untitled")));
    QCOMPARE(told.count(), 1);
    QCOMPARE(written.count(), 0);
    if (full) {
        // No half-written snapshot is left to fill the folder further, and a small one
        // still fits.
        QVERIFY(!QFileInfo::exists(keeper.snapshotPath()));
        QVERIFY(keeper.writeNow(snapshotOf("small"), QStringLiteral("Untitled")));
        QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("small"));
        keeper.discard();
    }
}

QTEST_GUILESS_MAIN(tst_Recovery)
#include "tst_recovery.moc"
