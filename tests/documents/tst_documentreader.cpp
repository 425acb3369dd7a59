#include "documents/ChunkedReader.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <thread>

#ifdef Q_OS_UNIX
#include "support/OtherUser.h"

#include "documents/BlockRegionPosix.h"
#include "documents/StretchedReadPosix.h"

#include <cerrno>
#include <fcntl.h>
#include <QDataStream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "support/HeldOpenFile.h"
#endif

namespace {

// Every byte value, a lone CR, a lone LF, a CR LF pair and a comma-quoted line: the
// bytes that a loader most easily bends.
QByteArray trickyBytes()
{
    // The middle part ends in LF CR, the reverse of a line break, which must not be turned round
    // or merged.
    return TestFiles::allByteValues() + QByteArray("a\rb\nc\r\nd, \"e\" ,f\n\r") +
           TestFiles::allByteValues();
}

enum class Reader
{
    Whole,
    Chunked
};

// The small default of 7 bytes makes even short files take several pieces. The whole-file reader
// ignores it.
ReadResult readWith(Reader reader, const QString &path, qint64 chunk = 7)
{
    if (reader == Reader::Whole)
        return DocumentReader::readWhole(path);
    ChunkedReader chunked;
    chunked.setChunkSize(chunk);
    return chunked.read(path);
}

} // namespace

// Lets Reader be the type of a test data column. The macro has to stand outside any namespace,
// hence its place after the closing brace.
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
    void stretchesSideBySideMakeTheWholeFile_data();
    void stretchesSideBySideMakeTheWholeFile();
    void blockRegionLendsAndTakesBack();
    void chunkedReportsProgressAndLetsEventsRun();
    void chunkedCancel();
    void changedWhileRead_data();
    void changedWhileRead();
    void tooLargeForMemory_data();
    void tooLargeForMemory();

private:
    QTemporaryDir m_dir;
};

void tst_DocumentReader::bytesExactly_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QByteArray>("bytes");
    for (const auto &[name, reader] :
         {std::pair{"whole", Reader::Whole}, std::pair{"chunked", Reader::Chunked}}) {
        // No bytes is a valid result here, not an error.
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
    // Nothing creates this file, nor the "gone" that the dangling link points to.
    const QString missing = m_dir.filePath(QStringLiteral("no-such-file.txt"));
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    QStringList fifoRows;
#ifdef Q_OS_UNIX
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    // mkfifo fails on a name that exists, so the pipe is made only once.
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
    // A timer with interval 0 fires whenever events are processed, so its count shows how often
    // the reader let them run.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] { ++timerRuns; });
    ticker.start();
    connect(&reader, &ChunkedReader::progress, [&](qint64 done, qint64 expected) {
        QCOMPARE(expected, bytes.size());
        reported.append(done);
        // Overwritten at each piece, so it ends as the number of timer runs up to the last report.
        timerRunsSeen = timerRuns;
    });
    const ReadResult result = reader.read(path);
    QVERIFY(result.ok());
    QCOMPARE(result.bytes(), bytes);
    QList<qint64> expected;
    // One report after each full piece and one at the end: 2500 bytes would give 1000, 2000, 2500.
    // The strict comparison keeps a size that is an exact multiple of 1000 from being listed
    // twice.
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

// A file read in stretches side by side, each on a thread of its own: the same bytes as
// read in order, when the size taken at the open is right, too small (the file grew)
// or too large (it shrank); the stretches small here, so that a small file has several.
void tst_DocumentReader::stretchesSideBySideMakeTheWholeFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("expected"); // the size the reading takes as given
    QTest::addColumn<bool>("toTheEnd");   // on past that size to the real end
    QTest::newRow("empty") << qint64(0) << qint64(0) << true;
    QTest::newRow("one byte") << qint64(1) << qint64(1) << true;
    QTest::newRow("less than a stretch") << qint64(70000) << qint64(70000) << true;
    QTest::newRow("four stretches, ends inside blocks")
        << qint64(1048576 + 3) << qint64(1048579) << true;
    QTest::newRow("grew after the open") << qint64(900001) << qint64(600000) << true;
    QTest::newRow("grew after the open, read no further")
        << qint64(900001) << qint64(600000) << false;
    QTest::newRow("shrank after the open") << qint64(700001) << qint64(1000000) << true;
    QTest::newRow("shrank after the open, read no further")
        << qint64(700001) << qint64(1000000) << false;
    QTest::newRow("shrank to nothing") << qint64(0) << qint64(500000) << true;
}

void tst_DocumentReader::stretchesSideBySideMakeTheWholeFile()
{
#ifdef Q_OS_UNIX
    QFETCH(qint64, size);
    QFETCH(qint64, expected);
    QFETCH(bool, toTheEnd);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += trickyBytes() + QByteArray::number(bytes.size());
    bytes.truncate(size);
    const QString path = m_dir.filePath(QStringLiteral("stretched.txt"));
    QVERIFY(TestFiles::writeBytes(path, bytes));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    constexpr qint64 kStretch = 128 * 1024;
    QCOMPARE(StretchedRead::threadsFor(1048579, kStretch) > 1,
             std::thread::hardware_concurrency() > 1);
    const StretchedRead::Outcome read =
        StretchedRead::read(fd, expected, DocumentReader::kBlockBytes, toTheEnd, kStretch);
    ::close(fd);
    QCOMPARE(read.error, 0);
    const QByteArray wanted = toTheEnd ? bytes : bytes.left(expected);
    QCOMPARE(read.text.length(), qint64(wanted.size()));
    QVERIFY(read.text.toByteArray() == wanted);
#else
    QSKIP("Stretches are read side by side on POSIX systems");
#endif
}

#ifdef Q_OS_UNIX
namespace {

// Whether each page of [bytes, bytes + count) is in memory; empty when the range is not
// mapped at all.
std::vector<bool> residentPages(const char *bytes, qint64 count)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((size_t(count) + page - 1) / page);
    if (::mincore(const_cast<char *>(bytes), size_t(count), pages.data()) != 0) {
        [&] { QCOMPARE(errno, ENOMEM); }();
        return {};
    }
    std::vector<bool> resident;
    for (const unsigned char p : pages)
        resident.push_back((p & 1) != 0);
    return resident;
}

} // namespace
#endif

// A region lends its blocks once each, its bytes in whole pages; a block given back gives
// its pages up while the others stay, and the mapping goes with the last one, on
// whichever thread that is dropped.
void tst_DocumentReader::blockRegionLendsAndTakesBack()
{
#ifdef Q_OS_UNIX
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 block = 16 * page;
    QVERIFY(!BlockRegion::create(block + 1, 4)); // a block not of whole pages
    QVERIFY(!BlockRegion::create(block, 0));
    BlockRegion *region = BlockRegion::create(block, 3);
    QVERIFY(region);

    std::vector<SharedBytes> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.emplace_back(block, region);
    const char *first = std::as_const(blocks[0]).data();
    QCOMPARE(qint64(reinterpret_cast<quintptr>(first)) % page, qint64(0));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(std::as_const(blocks[size_t(i)]).data(), first + i * block);
        std::memset(blocks[size_t(i)].data(), 'a' + i, size_t(block));
    }
    // All lent, or the wrong size: from the heap, outside the region.
    const SharedBytes fourth(block, region);
    const SharedBytes smaller(page, region);
    for (const SharedBytes *heap : {&fourth, &smaller}) {
        const char *at = heap->data();
        QVERIFY(at + heap->capacity() <= first || at >= first + 3 * block);
    }
    // The creator lets go: the blocks lent stay as they are.
    region->release();
    const std::vector<bool> all = residentPages(first, 3 * block);
    QCOMPARE(all.size(), size_t(3 * block / page));
    QVERIFY(std::all_of(all.begin(), all.end(), [](bool r) { return r; }));

    // The middle block back: its pages go, its neighbours keep theirs and their bytes.
    blocks[1] = SharedBytes();
    const std::vector<bool> after = residentPages(first, 3 * block);
    QCOMPARE(after.size(), all.size());
    for (size_t p = 0; p < after.size(); ++p)
        QCOMPARE(bool(after[p]), p < size_t(block / page) || p >= size_t(2 * block / page));
    QCOMPARE(first[block - 1], 'a');
    QCOMPARE(first[2 * block], 'c');

    // A copy held elsewhere keeps its block while the others go; the last, dropped on
    // another thread, takes the mapping with it.
    SharedBytes held = blocks[2];
    blocks.clear();
    QCOMPARE(std::as_const(held).data()[0], 'c');
    const std::vector<bool> firstGone = residentPages(first, block);
    QCOMPARE(firstGone.size(), size_t(block / page));
    QVERIFY(std::none_of(firstGone.begin(), firstGone.end(), [](bool r) { return r; }));
    std::thread([last = std::move(held)]() mutable { last = SharedBytes(); }).join();
    QVERIFY(residentPages(first, 3 * block).empty());
#else
    QSKIP("Block regions serve the reads side by side of POSIX systems");
#endif
}

// --- a file that changes under the read ----------------------------------------------------

void tst_DocumentReader::changedWhileRead_data()
{
    QTest::addColumn<QString>("change"); // what happens to the file early in a read
    QTest::addColumn<int>("reads");      // in how many of the reads it happens
    // "whole": the file as it finally stands; "grown": as it stood when the last read
    // began, with a notice; "refused": nothing
    QTest::addColumn<QString>("expect");
    QTest::newRow("grows once") << "grow" << 1 << "whole";
    QTest::newRow("grows on every read, as a log does") << "grow" << 99 << "grown";
    QTest::newRow("cut short once") << "cut" << 1 << "whole";
    QTest::newRow("cut shorter on every read") << "cut" << 99 << "refused";
    QTest::newRow("rewritten, the same size") << "rewrite" << 1 << "whole";
    QTest::newRow("rewritten on every read") << "rewrite" << 99 << "grown";
}

void tst_DocumentReader::changedWhileRead()
{
    QFETCH(QString, change);
    QFETCH(int, reads);
    QFETCH(QString, expect);
    constexpr qint64 kPiece = 1000;
    const QString path = m_dir.filePath(QStringLiteral("changing.txt"));
    QVERIFY(TestFiles::writeBytes(path, trickyBytes().repeated(60)));

    // Changed where it stands, as the program that writes it would: the open file sees it.
    QFile writer(path);
    QVERIFY(writer.open(QIODevice::ReadWrite));
    QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-3600);
    int changes = 0;
    QByteArray atLastStart; // the file when the reader began its last read
    ChunkedReader reader;
    reader.setChunkSize(kPiece);
    connect(&reader, &ChunkedReader::progress, this, [&](qint64 done, qint64) {
        if (done != kPiece) // a new read begins with its first piece
            return;
        atLastStart = TestFiles::readBytes(path);
        if (changes >= reads)
            return;
        ++changes;
        if (change == QLatin1String("grow")) {
            QVERIFY(writer.seek(writer.size()));
            writer.write(QByteArray("appended line\n").repeated(30));
        } else if (change == QLatin1String("cut")) {
            QVERIFY(writer.resize(writer.size() - 3 * kPiece));
        } else {
            QVERIFY(writer.seek(0));
            writer.write(QByteArray(2 * kPiece, char('a' + changes)));
        }
        writer.flush();
        // A time of its own for each change, whatever the clock's grain.
        stamp = stamp.addSecs(10);
        QVERIFY(writer.setFileTime(stamp, QFileDevice::FileModificationTime));
    });
    const ReadResult result = reader.read(path);
    writer.close();
    const QString said = DocumentMessages::reason(result);
    if (expect == QLatin1String("refused")) {
        QVERIFY(!result.ok());
        QVERIFY2(said.contains(QLatin1String("cut shorter")), qPrintable(said));
        QVERIFY(result.bytes().isEmpty());
        return;
    }
    QVERIFY2(result.ok(), qPrintable(said));
    const QByteArray now = TestFiles::readBytes(path);
    if (expect == QLatin1String("whole")) {
        QCOMPARE(result.bytes(), now);
        QVERIFY(!result.changedWhileRead);
        QCOMPARE(changes, 1);
    } else {
        // Read once and again three times, then taken as far as it stood at the last
        // start: no byte of it from after that, and none missing.
        QCOMPARE(changes, 4);
        QVERIFY(result.changedWhileRead);
        if (change == QLatin1String("grow")) {
            QVERIFY(now.size() > atLastStart.size());
            QCOMPARE(result.bytes(), atLastStart);
        } else {
            QCOMPARE(result.bytes().size(), atLastStart.size());
        }
    }
}

// --- a file larger than the memory ------------------------------------------------------

void tst_DocumentReader::tooLargeForMemory_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::newRow("whole") << Reader::Whole;
    QTest::newRow("chunked") << Reader::Chunked;
}

void tst_DocumentReader::tooLargeForMemory()
{
    QFETCH(Reader, reader);
    // A sparse file far beyond memory and swap, which takes no room on the disk: read on,
    // it would take hours and end in a failed allocation or the out-of-memory killer.
    const QString path = m_dir.filePath(QStringLiteral("huge.txt"));
    const qint64 size = qint64(4) << 40;
    {
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        if (!huge.resize(size))
            QSKIP(
                qPrintable(QStringLiteral("No sparse file of 4 TiB here: ") + huge.errorString()));
    }
    QElapsedTimer clock;
    clock.start();
    const ReadResult result = readWith(reader, path, 1 << 20);
    QVERIFY(clock.elapsed() < 2000); // refused before the read
    QFile::remove(path);
    QCOMPARE(result.kind, ReadResult::Kind::TooLarge);
    QVERIFY(result.bytes().isEmpty());
    QCOMPARE(result.size, size);
    QVERIFY(result.available > 0 && result.available < size);
    // Both sizes, in the user's units.
    const QString said = DocumentMessages::reason(result);
    const QLocale locale = QLocale::system();
    for (const qint64 bytes : {size, result.available})
        QVERIFY2(
            said.contains(locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat)),
            qPrintable(said));
}

QTEST_MAIN(tst_DocumentReader)
#include "tst_documentreader.moc"
