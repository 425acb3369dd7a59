// Bad input for the readers and the writer themselves: control bytes on every piece
// boundary, files that are not what they seem, and writes that stop part way. Each
// ends in the exact bytes or a reason a user can act on, never in a hang or a
// half-replaced file. The window's side of these (the messages, the document state)
// is tested in tests/main_window/tst_badinput_window.cpp.
#include "documents/ChunkedReader.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "documents/saving/DocumentWriter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// 0 reads the file whole; any other value reads it in pieces of that many bytes.
ReadResult readIn(qint64 piece, const QString &path)
{
    if (piece == 0)
        return DocumentReader::readWhole(path);
    ChunkedReader reader;
    reader.setChunkSize(piece);
    return reader.read(path);
}

// NUL and Ctrl+Z (the old end-of-file mark) everywhere: first, last, in runs, beside
// CR LF, so that with small pieces each of them also ends and starts a piece.
QByteArray controlBytes()
{
    const char unit[] = "a\x1a\0b\x1a\x1a\0\0\r\n\x1a\r\0\n";
    QByteArray bytes("\x1a\0", 2);
    for (int i = 0; i < 500; ++i)
        bytes += QByteArray(unit, sizeof unit - 1);
    return bytes + QByteArray("\0\x1a", 2);
}

#ifdef Q_OS_LINUX

// A file-size limit for this process, with the signal it raises ignored, so that a
// write stops part way for any user, as on a disk that fills up.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays behind, with nobody listening
    return bound;
}

#endif // Q_OS_LINUX

} // namespace

class tst_BadInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlBytesAcrossPieces_data();
    void controlBytesAcrossPieces();
    void notWhatTheySeem_data();
    void notWhatTheySeem();
    void shortWriteNamesItsReason_data();
    void shortWriteNamesItsReason();
    void writeKeepsLinksAndPermissions();

private:
    QTemporaryDir m_dir;
};

void tst_BadInput::controlBytesAcrossPieces_data()
{
    QTest::addColumn<qint64>("piece");
    QTest::newRow("whole") << qint64(0);
    for (qint64 piece : {1, 2, 3, 7, 14, 4096})
        QTest::addRow("pieces of %lld", piece) << piece;
}

void tst_BadInput::controlBytesAcrossPieces()
{
    QFETCH(qint64, piece);
    const QByteArray bytes = controlBytes();
    const QString path = m_dir.filePath(QStringLiteral("control.txt"));
    QVERIFY(TestFiles::writeBytes(path, bytes));

    const ReadResult read = readIn(piece, path);
    QVERIFY2(read.ok(), qPrintable(DocumentMessages::reason(read)));
    QVERIFY(read.bytes() == bytes);

    // Written back: the same bytes and one CR LF, and read again unchanged.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, read.bytes())), QString());
    QVERIFY(TestFiles::readBytes(path) == bytes + "\r\n");
    QVERIFY(readIn(piece, path).bytes() == bytes + "\r\n");
}

void tst_BadInput::notWhatTheySeem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("readReason");  // part of the readers' reason
    QTest::addColumn<QString>("writeReason"); // part of the writer's; "" = not written to
#ifdef Q_OS_LINUX
    const QString socket = m_dir.filePath(QStringLiteral("socket"));
    if (!QFileInfo::exists(socket))
        QVERIFY(makeSocket(socket));
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    if (!QFileInfo::exists(fifo))
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toFifo = m_dir.filePath(QStringLiteral("link to fifo.txt"));
    QFile::link(fifo, toFifo);
    const QString toZero = m_dir.filePath(QStringLiteral("link to zero.txt"));
    QFile::link(QStringLiteral("/dev/zero"), toZero);
    const QString notRegular = QStringLiteral("not a regular file");
    QTest::newRow("socket") << socket << notRegular << notRegular;
    QTest::newRow("link to a FIFO") << toFifo << notRegular << notRegular;
    QTest::newRow("link to /dev/zero") << toZero << notRegular << notRegular;
    QTest::newRow("/dev/urandom") << QStringLiteral("/dev/urandom") << notRegular << notRegular;
    QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << notRegular << notRegular;
    // A regular file to stat() that fails when read: the reason is the system's own.
    QTest::newRow("/proc/self/mem")
        << QStringLiteral("/proc/self/mem") << QStringLiteral("could not be read") << QString();
#else
    QSKIP("Needs sockets, FIFOs, devices and /proc as Linux has them");
#endif
}

void tst_BadInput::notWhatTheySeem()
{
    QFETCH(QString, path);
    QFETCH(QString, readReason);
    QFETCH(QString, writeReason);
    for (qint64 piece : {0, 4096}) {
        QElapsedTimer clock;
        clock.start();
        const ReadResult read = readIn(piece, path);
        QVERIFY(clock.elapsed() < 2000); // never blocks, never reads on for ever
        QVERIFY(!read.ok());
        QVERIFY(read.bytes().isEmpty());
        QVERIFY2(DocumentMessages::reason(read).contains(readReason),
                 qPrintable(DocumentMessages::reason(read)));
    }
    if (writeReason.isEmpty())
        return;
    const QFileInfo before(path);
    QElapsedTimer clock;
    clock.start();
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "text"));
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY2(error.contains(writeReason), qPrintable(error));
    // Left as it was: still the same kind of thing, not replaced by a regular file.
    const QFileInfo after(path);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.exists(), before.exists());
}

void tst_BadInput::shortWriteNamesItsReason_data()
{
    QTest::addColumn<qint64>("room");   // bytes the file may grow to
    QTest::addColumn<bool>("existing"); // the target was there before
    const qint64 text = 256 * 1024;
    QTest::newRow("stops in the text, replacing a file") << qint64(4096) << true;
    QTest::newRow("stops in the text, a new file") << qint64(4096) << false;
    QTest::newRow("stops before the line break") << text << true;
    QTest::newRow("stops at the line break's last byte") << text + 1 << true;
}

void tst_BadInput::shortWriteNamesItsReason()
{
#ifndef Q_OS_LINUX
    QSKIP("Needs a file-size limit to make a write stop part way");
#else
    QFETCH(qint64, room);
    QFETCH(bool, existing);
    const QString path = m_dir.filePath(QStringLiteral("precious.txt"));
    QFile::remove(path);
    if (existing)
        QVERIFY(TestFiles::writeBytes(path, "earlier text\r\n"));
    const QByteArray text(256 * 1024, 't');
    QString error;
    {
        FileSizeLimit limit{rlim_t(room)};
        QVERIFY(limit.active());
        error = DocumentMessages::reason(DocumentWriter::write(path, text));
    }
    // The system's reason, not "Unknown error".
    QVERIFY2(error.contains(qt_error_string(EFBIG)), qPrintable(error));
    if (existing)
        QCOMPARE(TestFiles::readBytes(path), QByteArray("earlier text\r\n"));
    else
        QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("precious.txt*")}, QDir::Files),
             existing ? QStringList{QStringLiteral("precious.txt")} : QStringList());

    // With room again the same write succeeds.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, text)), QString());
    QVERIFY(TestFiles::readBytes(path) == text + "\r\n");
#endif
}

void tst_BadInput::writeKeepsLinksAndPermissions()
{
#ifndef Q_OS_UNIX
    QSKIP("Needs symbolic links and POSIX permissions");
#else
    // Saving replaces the file's bytes, not what the user set up around them.
    const QString target = m_dir.filePath(QStringLiteral("real notes.txt"));
    const QString link = m_dir.filePath(QStringLiteral("notes link.txt"));
    QFile::remove(target);
    QFile::remove(link);
    QVERIFY(TestFiles::writeBytes(target, "old\r\n"));
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, mode));
    QVERIFY(QFile::link(QStringLiteral("real notes.txt"), link)); // relative, as users make them

    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(link, "through the link")), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(TestFiles::readBytes(target), QByteArray("through the link\r\n"));
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             mode);

    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(target, "directly")), QString());
    QCOMPARE(TestFiles::readBytes(link), QByteArray("directly\r\n"));
    QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             mode);
#endif
}

QTEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
