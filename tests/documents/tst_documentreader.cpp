#include "documents/ChunkedReader.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#ifdef Q_OS_UNIX
#include "support/OtherUser.h"

#include <QDataStream>
#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#include "support/HeldOpenFile.h"
#endif

namespace {

// Every byte value, a lone CR, a lone LF, a CR LF pair and a comma-quoted line: the
// bytes that a loader most easily bends.
QByteArray trickyBytes()
{
    return TestFiles::allByteValues() + QByteArray("a\rb\nc\r\nd, \"e\" ,f\n\r") +
           TestFiles::allByteValues();
}

enum class Reader
{
    Whole,
    Chunked
};

ReadResult readWith(Reader reader, const QString &path, qint64 chunk = 7)
{
    if (reader == Reader::Whole)
        return DocumentReader::readWhole(path);
    ChunkedReader chunked;
    chunked.setChunkSize(chunk);
    return chunked.read(path);
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class tst_DocumentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesExactly_data();
    void bytesExactly();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void noReadPermission_data();
    void noReadPermission();
    void readsToTheEndNotToTheLength();
    void chunkedReportsProgressAndLetsEventsRun();
    void chunkedCancel();

private:
    QTemporaryDir m_dir;
};

void tst_DocumentReader::bytesExactly_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QByteArray>("bytes");
    for (const auto &[name, reader] :
         {std::pair{"whole", Reader::Whole}, std::pair{"chunked", Reader::Chunked}}) {
        QTest::addRow("%s: empty", name) << reader << QByteArray();
        QTest::addRow("%s: all byte values", name) << reader << trickyBytes();
        QTest::addRow("%s: one byte", name) << reader << QByteArray("\x1a");
        QTest::addRow("%s: several chunks", name) << reader << trickyBytes().repeated(50);
    }
}

void tst_DocumentReader::bytesExactly()
{
    QFETCH(Reader, reader);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bytes.txt"));
    QVERIFY(TestFiles::writeBytes(path, bytes));
    const ReadResult result = readWith(reader, path);
    QVERIFY2(result.ok(), qPrintable(DocumentMessages::reason(result)));
    QCOMPARE(result.bytes(), bytes);
}

void tst_DocumentReader::refusedAtOnce_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // part of the message
    const QString missing = m_dir.filePath(QStringLiteral("no-such-file.txt"));
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    QStringList fifoRows;
#ifdef Q_OS_UNIX
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    if (!QFile::exists(fifo))
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dangling = m_dir.filePath(QStringLiteral("dangling"));
    QFile::link(m_dir.filePath(QStringLiteral("gone")), dangling);
#endif
    for (const auto &[name, reader] :
         {std::pair{"whole", Reader::Whole}, std::pair{"chunked", Reader::Chunked}}) {
        QTest::addRow("%s: missing", name) << reader << missing << "does not exist";
        QTest::addRow("%s: no name", name) << reader << QString() << "No file name";
        QTest::addRow("%s: folder", name) << reader << folder << "folder";
#ifdef Q_OS_UNIX
        QTest::addRow("%s: fifo", name) << reader << fifo << "not a regular file";
        QTest::addRow("%s: /dev/zero", name)
            << reader << QStringLiteral("/dev/zero") << "not a regular file";
        QTest::addRow("%s: dangling link", name) << reader << dangling << "does not exist";
#endif
#ifdef Q_OS_WIN
        // Windows' devices, reached by a name in any folder.
        QTest::addRow("%s: con", name)
            << reader << m_dir.filePath(QStringLiteral("con")) << "device";
        QTest::addRow("%s: nul.txt", name)
            << reader << m_dir.filePath(QStringLiteral("nul.txt")) << "device";
#endif
    }
}

void tst_DocumentReader::refusedAtOnce()
{
    QFETCH(Reader, reader);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QElapsedTimer clock;
    clock.start();
    const ReadResult result = readWith(reader, path);
    QVERIFY(clock.elapsed() < 2000); // never blocks on a pipe or reads a device for ever
    QVERIFY(!result.ok());
    QVERIFY(!result.cancelled);
    QVERIFY2(DocumentMessages::reason(result).contains(reason),
             qPrintable(DocumentMessages::reason(result)));
    QVERIFY(result.bytes().isEmpty());
}

void tst_DocumentReader::noReadPermission_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("whole") << Reader::Whole;
    QTest::newRow("chunked") << Reader::Chunked;
}

void tst_DocumentReader::noReadPermission()
{
    QFETCH(Reader, reader);
    const QString path = m_dir.filePath(QStringLiteral("secret.txt"));
    QVERIFY(TestFiles::writeBytes(path, "secret"));
#ifdef Q_OS_WIN
    // Windows' own way to keep a file from being read: another program holds it open
    // without sharing it.
    HeldOpenFile held(path);
    QVERIFY(held.isHeld());
    const ReadResult result = readWith(reader, path);
    held.release();
    const QLatin1String reason("Another program");
    const bool ok = result.ok();
    const QByteArray bytes = result.bytes();
    const QString error = DocumentMessages::reason(result);
#else
    // The superuser reads any file: the reader is an ordinary user, whose file this is,
    // in a folder the user may reach.
    const OtherUser user = OtherUser::unprivileged();
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
    QVERIFY(user.give(path));
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    const std::optional<QByteArray> results = user.bytesFromChild([&] {
        const ReadResult result = readWith(reader, path);
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << result.ok() << result.bytes() << DocumentMessages::reason(result);
        return out;
    });
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(results);
    bool ok = true;
    QByteArray bytes;
    QString error;
    QDataStream stream(*results);
    stream >> ok >> bytes >> error;
    QCOMPARE(stream.status(), QDataStream::Ok);
    const QLatin1String reason("permission");
#endif
    QVERIFY(!ok);
    QVERIFY(bytes.isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(TestFiles::readBytes(path), QByteArray("secret"));
}

void tst_DocumentReader::readsToTheEndNotToTheLength()
{
#ifdef Q_OS_LINUX
    // /proc files say they are empty and yet hold text: only a read to the end gets it.
    const QString path = QStringLiteral("/proc/self/status");
    QCOMPARE(QFileInfo(path).size(), 0);
    for (Reader reader : {Reader::Whole, Reader::Chunked}) {
        const ReadResult result = readWith(reader, path, 64);
        QVERIFY2(result.ok(), qPrintable(DocumentMessages::reason(result)));
        QVERIFY(result.bytes().startsWith("Name:"));
        QVERIFY(result.bytes().endsWith('\n'));
    }
#else
    QSKIP("Needs a file whose size is reported as 0 while it holds text (Linux /proc)");
#endif
}

void tst_DocumentReader::chunkedReportsProgressAndLetsEventsRun()
{
    const QString path = m_dir.filePath(QStringLiteral("progress.txt"));
    const QByteArray bytes = trickyBytes().repeated(10);
    QVERIFY(TestFiles::writeBytes(path, bytes));

    ChunkedReader reader;
    reader.setChunkSize(1000);
    QList<qint64> reported;
    int timerRunsSeen = 0;
    int timerRuns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] { ++timerRuns; });
    ticker.start();
    connect(&reader, &ChunkedReader::progress, [&](qint64 done, qint64 expected) {
        QCOMPARE(expected, bytes.size());
        reported.append(done);
        timerRunsSeen = timerRuns;
    });
    const ReadResult result = reader.read(path);
    QVERIFY(result.ok());
    QCOMPARE(result.bytes(), bytes);
    QList<qint64> expected;
    for (qint64 done = 1000; done < bytes.size(); done += 1000)
        expected.append(done);
    expected.append(bytes.size());
    QCOMPARE(reported, expected);
    QVERIFY(timerRunsSeen >= reported.size()); // events ran before every piece
}

void tst_DocumentReader::chunkedCancel()
{
    const QString path = m_dir.filePath(QStringLiteral("cancel.txt"));
    QVERIFY(TestFiles::writeBytes(path, trickyBytes().repeated(10)));
    ChunkedReader reader;
    reader.setChunkSize(100);
    int pieces = 0;
    connect(&reader, &ChunkedReader::progress, [&] {
        if (++pieces == 3)
            reader.cancel();
    });
    const ReadResult result = reader.read(path);
    QVERIFY(result.cancelled);
    QVERIFY(!result.ok());
    QVERIFY(DocumentMessages::reason(result).isEmpty());
    QVERIFY(result.bytes().isEmpty());
    QCOMPARE(pieces, 3);

    // The next read starts afresh.
    QVERIFY(reader.read(path).ok());
}

QTEST_MAIN(tst_DocumentReader)
#include "tst_documentreader.moc"
