/*
 * Saves real files through DocumentWriter::write and checks both the message DocumentMessages
 * makes of the result, empty for a plain success, and the bytes on disk, which must be the text
 * followed by one CR LF. Rows come from the _data slots, and each runs the slot of the same name.
 * Two ways of saving are covered: a file of one name is replaced, while a hard-linked one is
 * rewritten where it stands. Many tests share m_dir and keep apart by using file names of their
 * own; those that compare a whole folder or repeat names make a temporary folder for each row.
 * initTestCase has to run before the first save, because it moves the place where backups are
 * recorded.
 */
#include "documents/DocumentMessages.h"
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/RewriteBackup.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include "documents/saving/WindowsHardLinks.h"

#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include "support/OtherUser.h"

#include <csignal>
#include <QDataStream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Qt Test runs the private slots in the order declared, and calls a _data slot to fill the table
// before the slot it belongs to. A slot added here must therefore not rely on files that a later
// one makes.
class tst_DocumentWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textThenOneLineBreak_data();
    void textThenOneLineBreak();
    void replacesAnExistingFileWhole();
    void refusedTargetsStayAsTheyWere_data();
    void refusedTargetsStayAsTheyWere();
    void missingFolder();
    void folderWithoutWritePermission();
    void hardLinksKeepSharingTheText();
    void ownerIsKept();
    void failedWriteKeepsTheEarlierFile_data();
    void failedWriteKeepsTheEarlierFile();
    void symbolicLinksAreFollowed_data();
    void symbolicLinksAreFollowed();
    void manyPiecesAreWrittenInOrder_data();
    void manyPiecesAreWrittenInOrder();
    void piecesThatDisagreeWithTheSizeAreRefused_data();
    void piecesThatDisagreeWithTheSizeAreRefused();

private:
    // One folder for the whole run, deleted with the test object. It also holds the redirected
    // data folder, so a test that lists it must filter by name.
    QTemporaryDir m_dir;
};

// Qt Test calls this once, before the first test function, so no save can look up the data folder
// before the variable is set.
void tst_DocumentWriter::initTestCase()
{
    // Backups of in-place rewrites are recorded here, never in the user's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
}

// The rows show that the writer adds its line break whatever the text ends with and changes
// nothing within the text.
void tst_DocumentWriter::textThenOneLineBreak_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("abc: five bytes") << QByteArray("abc");
    // A null array counts as empty text: the file still gets its closing CR LF, and so is two
    // bytes long rather than empty.
    QTest::newRow("empty: two bytes") << QByteArray();
    QTest::newRow("all byte values") << TestFiles::allByteValues();
    // The break already there does not stand in for the one added: 6 bytes of text become 8 in the
    // file.
    QTest::newRow("ends with a line break") << QByteArray("line\r\n");
    // A lone CR or LF goes through as it is. Turning either into CR LF would make the file longer
    // than the 5 + 2 bytes expected.
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc");
}

void tst_DocumentWriter::textThenOneLineBreak()
{
    QFETCH(QByteArray, text);
    const QString path = m_dir.filePath(QStringLiteral("out.txt"));
    // The rows share this path. Without the removal, a row would save over the file of the row
    // before, and a save that did nothing could go unseen where the bytes agree.
    QFile::remove(path);
    // Comparing the message with an empty string, rather than asking for success, makes a failure
    // print its reason in the test log.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, text)), QString());
    const QByteArray written = TestFiles::readBytes(path);
    QCOMPARE(written.size(), text.size() + 2);
    QCOMPARE(written, text + "\r\n");
}

void tst_DocumentWriter::replacesAnExistingFileWhole()
{
    const QString path = m_dir.filePath(QStringLiteral("existing.txt"));
    // The earlier text is far longer than the new: 10000 bytes against the 7 of "short" and its
    // line break. A save that wrote over the start without cutting the rest would leave a tail of
    // x.
    QVERIFY(TestFiles::writeBytes(path, QByteArray(10000, 'x')));
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "short")), QString());
    QCOMPARE(TestFiles::readBytes(path), QByteArray("short\r\n"));
}

// Builds the targets on disk as well as the rows. The reason column holds only a part of the
// message, which the test looks for with contains().
void tst_DocumentWriter::refusedTargetsStayAsTheyWere_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    const QString readOnly = m_dir.filePath(QStringLiteral("read-only.txt"));
    // The file is made only if it is absent: once it is read-only, an ordinary user could not
    // write it a second time, and the QVERIFY below would fail.
    if (!QFile::exists(readOnly)) {
        QVERIFY(TestFiles::writeBytes(readOnly, "keep me"));
        // No write permission is left for anyone. The row is not skipped for the superuser, so the
        // refusal has to come even where the system itself would let the write through.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup));
    }
    const QString folder = m_dir.filePath(QStringLiteral("a-folder"));
    QDir().mkpath(folder);
    QTest::newRow("read-only file") << readOnly << "read-only";
    QTest::newRow("folder") << folder << "folder";
    QTest::newRow("no name") << QString() << "No file name";
#ifdef Q_OS_UNIX
    // Never replaced, not even by the superuser.
    QTest::newRow("device") << QStringLiteral("/dev/null") << "not a regular file";
#endif
}

void tst_DocumentWriter::refusedTargetsStayAsTheyWere()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const QFileInfo before(path);
    // Only a regular file is read. The folder, the device and the empty path have no text to
    // compare, and are checked by their kind alone.
    const QByteArray bytesBefore = before.isFile() ? TestFiles::readBytes(path) : QByteArray();
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "new text"));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A fresh QFileInfo is needed, because the first may answer from what it has cached rather
    // than from the disk.
    const QFileInfo after(path);
    QCOMPARE(after.exists(), before.exists());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.isDir(), before.isDir());
    if (after.isFile())
        QCOMPARE(TestFiles::readBytes(path), bytesBefore);
    // refusal() has to give the very message that write() gave, so that a caller asking beforehand
    // hears the same as one who tries to save. It can be asked afterwards because the refused save
    // left the target as it was.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::refusal(path)), error);
}

// The message must name the missing folder as the platform spells it, and the save must not create
// that folder on its way to failing.
void tst_DocumentWriter::missingFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("not-there"));
    const QString path = folder + QStringLiteral("/file.txt");
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "text"));
    QVERIFY2(error.contains(QDir::toNativeSeparators(folder)), qPrintable(error));
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_DocumentWriter::folderWithoutWritePermission()
{
#ifdef Q_OS_WIN
    // The read-only attribute means nothing for a folder there, and the test's links
    // would be shortcuts: a folder is locked only by its access-control list.
    QSKIP("Needs a folder locked by POSIX permissions; Windows locks folders by access lists");
#else
    // The superuser writes in any folder: the saves are an ordinary user's, whose own
    // folder and file these are, in a folder the user may reach.
    const OtherUser user = OtherUser::unprivileged();
    // QTemporaryDir makes its folder for the owner alone. Reading and entering are opened to
    // others here, since the other user has to pass through it to reach the locked folder.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
    const QString folder = m_dir.filePath(QStringLiteral("locked-folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString existing = folder + QStringLiteral("/existing.txt");
    QVERIFY(TestFiles::writeBytes(existing, "old"));
    const QString link = m_dir.filePath(QStringLiteral("link into the locked folder.txt"));
    QVERIFY(QFile::link(existing, link));
    // The in-place rewrite records its backup in the data folder, and the one set in initTestCase
    // belongs to whoever runs the tests. The other user needs a folder of their own to write in.
    const QString data = m_dir.filePath(QStringLiteral("ordinary user's data"));
    QVERIFY(QDir().mkpath(data));
    QVERIFY(user.give(folder) && user.give(existing) && user.give(data));
    // Locked only after the file in it has been made and given away. Reading and entering remain,
    // so the file can be opened by name, but no entry can be added, removed or renamed, which
    // rules out a temporary file beside it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // The child only gathers results and the parent judges them. Four values go into one stream:
    // the message for the new file, the message for the link, the bytes after the link's save, and
    // the message for the existing file.
    const std::optional<QByteArray> results = user.bytesFromChild([&] {
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << DocumentMessages::reason(
            DocumentWriter::write(folder + QStringLiteral("/new.txt"), "x"));
        // Through a link from a folder we may write in: still the locked folder's file.
        stream << DocumentMessages::reason(DocumentWriter::write(link, "through the link"));
        // Read between the two saves, because the next one overwrites this text.
        stream << TestFiles::readBytes(existing);
        stream << DocumentMessages::reason(DocumentWriter::write(existing, "x"));
        return out;
    });
    // Given back before the first check: a failing QVERIFY returns at once, and a folder still
    // locked could not be emptied when m_dir is removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(results);
    QString newError, linkError, existingError;
    QByteArray linkedBytes;
    QDataStream stream(*results);
    // The order must match that of the writes in the child. The status check that follows catches
    // a stream that ended early.
    stream >> newError >> linkError >> linkedBytes >> existingError;
    QCOMPARE(stream.status(), QDataStream::Ok);
    QVERIFY2(newError.contains(QLatin1String("permission")), qPrintable(newError));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/new.txt")));
    // A file we may write is still saved: rewritten where it stands.
    QCOMPARE(linkError, QString());
    QCOMPARE(linkedBytes, QByteArray("through the link\r\n"));
    // The save went to the file the link leads to. Had the link itself been replaced, it would be
    // a regular file now.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(existingError, QString());
    // 3 bytes take the place of the 18 from the save through the link, so this also shows that a
    // rewrite in place cuts the file to its new length.
    QCOMPARE(TestFiles::readBytes(existing), QByteArray("x\r\n"));
#endif
}

// A replacement would give the new text to the name saved to and leave the other name with the old
// file. Saving through each name in turn and reading through the other shows that both still lead
// to one file.
void tst_DocumentWriter::hardLinksKeepSharingTheText()
{
#ifdef Q_OS_UNIX
    const QString first = m_dir.filePath(QStringLiteral("linked-a.txt"));
    const QString second = m_dir.filePath(QStringLiteral("linked-b.txt"));
    // The lengths go from 31 bytes to 5 and then to 10002, so the rewrite has to shorten the file
    // once and lengthen it once.
    QVERIFY(TestFiles::writeBytes(first, "old text, longer than the new\r\n"));
    QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()),
             0);
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(second, "new")), QString());
    QCOMPARE(TestFiles::readBytes(first), QByteArray("new\r\n"));
    // The word struct is needed: stat is also the name of the function called below, which would
    // hide the type.
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(first).constData(), &info), 0);
    // Two names still lead to this file, so the save neither replaced it nor left a further link
    // behind.
    QCOMPARE(int(info.st_nlink), 2);
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(first, QByteArray(10000, 'g'))),
             QString());
    QCOMPARE(TestFiles::readBytes(second), QByteArray(10000, 'g') + "\r\n");
#elif defined(Q_OS_WIN)
    const QString first = m_dir.filePath(QStringLiteral("linked-a.txt"));
    const QString second = m_dir.filePath(QStringLiteral("linked-b.txt"));
    QVERIFY(TestFiles::writeBytes(first, "old text, longer than the new\r\n"));
    QVERIFY(CreateHardLinkW(QDir::toNativeSeparators(second).toStdWString().c_str(),
                            QDir::toNativeSeparators(first).toStdWString().c_str(), nullptr));
    // Checks the precondition: unless the second name is noticed, the save below would take the
    // other way and the test would prove nothing about links.
    QVERIFY(WindowsHardLinks::hasOtherNames(first));
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(second, "new")), QString());
    QCOMPARE(TestFiles::readBytes(first), QByteArray("new\r\n"));
    QVERIFY(WindowsHardLinks::hasOtherNames(first));
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(first, QByteArray(10000, 'g'))),
             QString());
    QCOMPARE(TestFiles::readBytes(second), QByteArray(10000, 'g') + "\r\n");
    // A file of one name is still replaced whole, through a temporary file.
    QVERIFY(QFile::remove(second));
    QVERIFY(!WindowsHardLinks::hasOtherNames(first));
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(first, "alone")), QString());
    QCOMPARE(TestFiles::readBytes(first), QByteArray("alone\r\n"));
#else
    QSKIP("Needs hard links");
#endif
}

void tst_DocumentWriter::ownerIsKept()
{
#ifdef Q_OS_UNIX
    if (geteuid() != 0)
        QSKIP("Only the superuser can give a file to another user");
    const QString path = m_dir.filePath(QStringLiteral("someone else's.txt"));
    QVERIFY(TestFiles::writeBytes(path, "theirs\r\n"));
    // chown takes plain numbers, so no account with this id has to exist. The same number serves
    // as the group.
    const uid_t nobody = 65534;
    QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "edited by root")), QString());
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // A replacement made by the superuser would belong to the superuser unless it were handed
    // back, so the owner and the group are both compared.
    QCOMPARE(info.st_uid, nobody);
    QCOMPARE(info.st_gid, gid_t(nobody));
    QCOMPARE(TestFiles::readBytes(path), QByteArray("edited by root\r\n"));
#else
    QSKIP("Needs POSIX owners");
#endif
}

// In the first row 1 MiB meets a limit of 4096 bytes, so the write breaks off on the way. In the
// second, the earlier 8000 bytes fit under 10000, and so would a copy of them, but the new 20000
// do not.
void tst_DocumentWriter::failedWriteKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("otherName"); // a hard link to it; empty: none
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<int>("limit"); // the file-size limit, in bytes
    QTest::addColumn<int>("size");  // bytes written
    // A file-size limit makes the write fail part way, for any user.
    QTest::newRow("replaced") << "precious.txt" << QString() << QByteArray("earlier text\r\n")
                              << 4096 << (1 << 20);
    // A hard-linked file is rewritten in place: a lack of room must refuse the save
    // before its first byte changes.
    QTest::newRow("rewritten in place")
        << "linked precious.txt"
        << "its other name.txt" << QByteArray(8000, 'o') << 10000 << 20000;
}

void tst_DocumentWriter::failedWriteKeepsTheEarlierFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, name);
    QFETCH(QString, otherName);
    QFETCH(QByteArray, earlier);
    QFETCH(int, limit);
    QFETCH(int, size);

    const QString path = m_dir.filePath(name);
    QVERIFY(TestFiles::writeBytes(path, earlier));
    const QString other = otherName.isEmpty() ? QString() : m_dir.filePath(otherName);
    if (!other.isEmpty())
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()),
                 0);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, and so an ordinary user may raise the
    // soft one again afterwards.
    small.rlim_cur = rlim_t(limit);
    // By default this signal ends the process that exceeds the limit. Ignored, it leaves the write
    // to fail with an error, which is what the test needs; it is set before the limit so that no
    // write can fall in between.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error =
        DocumentMessages::reason(DocumentWriter::write(path, QByteArray(size, 'n')));
    // The limit goes before any check is made: it holds for the whole process, including a test
    // log written to a file, and a failing check would return with it still in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(!error.isEmpty(), "the write should have failed");
    QCOMPARE(TestFiles::readBytes(path), earlier);
    // A linked file is checked through its other name too. A replaced one is checked for company:
    // the listing is filtered by its name because other tests keep files in this folder.
    if (!other.isEmpty()) {
        QCOMPARE(TestFiles::readBytes(other), earlier);
    } else {
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({name + QLatin1Char('*')}, QDir::Files),
                 QStringList{name});
    }
#else
    QSKIP("Needs POSIX hard links and a file-size limit to make a write fail part way");
#endif
}

void tst_DocumentWriter::symbolicLinksAreFollowed_data()
{
    QTest::addColumn<int>("hops");      // links between the name saved to and the file
    QTest::addColumn<bool>("existing"); // the file is there already
    QTest::newRow("a link to a file") << 1 << true;
    QTest::newRow("a link to a link to a file") << 2 << true;
    QTest::newRow("a link to a file not yet there") << 1 << false;
}

void tst_DocumentWriter::symbolicLinksAreFollowed()
{
#ifdef Q_OS_UNIX
    QFETCH(int, hops);
    QFETCH(bool, existing);
    // Each row needs a folder of its own, since the names link0 and link1 come up again.
    const QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
    const QString file = dir.filePath(QStringLiteral("elsewhere/real.txt"));
    if (existing)
        QVERIFY(TestFiles::writeBytes(file, "earlier\r\n"));
    QString name = file;
    for (int hop = 0; hop < hops; ++hop) {
        const QString link = dir.filePath(QStringLiteral("link%1").arg(hop));
        // Relative targets: resolved from the link's own folder.
        QVERIFY(QFile::link(QDir(dir.path()).relativeFilePath(name), link));
        name = link;
    }
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(name, "through links")), QString());
    QCOMPARE(TestFiles::readBytes(file), QByteArray("through links\r\n"));
    // Each link in the chain must still be a link; only the file at its end may change.
    for (int hop = 0; hop < hops; ++hop)
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link%1").arg(hop))).isSymLink());
#else
    QSKIP("Needs POSIX symbolic links");
#endif
}

void tst_DocumentWriter::manyPiecesAreWrittenInOrder_data()
{
    QTest::addColumn<bool>("hardLinked"); // rewritten in place, else replaced
    QTest::newRow("replaced") << false;
#ifdef Q_OS_UNIX
    QTest::newRow("in place") << true;
#endif
}

void tst_DocumentWriter::manyPiecesAreWrittenInOrder()
{
    QFETCH(bool, hardLinked);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    // The file exists in both rows, so that the save has something to replace or to rewrite, and
    // it is much shorter than the new text.
    QVERIFY(TestFiles::writeBytes(path, QByteArray(100000, 'e')));
#ifdef Q_OS_UNIX
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("link.txt"))).constData()),
                 0);
#else
    Q_UNUSED(hardLinked);
#endif
    // More pieces, and more bytes, than go to the system in one call; empty ones among
    // them; each piece of its own bytes, so that one out of place shows.
    std::vector<QByteArray> pieces;
    QByteArray whole;
    // Sizes vary from 1 to 60000 bytes, and each seventh piece, from number 3 on, is empty: 100 of
    // the 700. Piece 1 has 1 * 7919 + 1 = 7920 bytes, a digit 1 followed by B.
    for (int i = 0; i < 700; ++i) {
        QByteArray piece(i % 7 == 3 ? 0 : (i * 7919) % 60000 + 1, char('A' + i % 26));
        if (!piece.isEmpty())
            piece[0] = char('0' + i % 10);
        whole += piece;
        pieces.push_back(piece);
    }
    // Guards the test's own premise: if the sizes above are changed, the text must stay large
    // enough to need many writes.
    QVERIFY(whole.size() > 16 * 1024 * 1024);
    // The size is told first and the pieces come through the callback. It counts the text alone;
    // the closing CR LF is the writer's to add.
    const SaveResult saved =
        DocumentWriter::write(path, whole.size(), [&](const DocumentWriter::PieceSink &sink) {
            for (const QByteArray &piece : pieces) {
                // A false from the sink means that it takes no more. The callback stops there and
                // passes the failure on.
                if (!sink(piece.constData(), piece.size()))
                    return false;
            }
            return true;
        });
    QCOMPARE(DocumentMessages::reason(saved), QString());
    QVERIFY(TestFiles::readBytes(path) == whole + "\r\n");
}

// Against the 10 bytes announced, 4 are too few and 30 too many. Both are tried for each way of
// saving, because only the rewrite has to put earlier text back.
void tst_DocumentWriter::piecesThatDisagreeWithTheSizeAreRefused_data()
{
    QTest::addColumn<bool>("hardLinked"); // rewritten in place, else replaced
    QTest::addColumn<qint64>("given");    // bytes the pieces give; the size says 10
    QTest::newRow("replaced, fewer") << false << qint64(4);
    QTest::newRow("replaced, more") << false << qint64(30);
    QTest::newRow("in place, fewer") << true << qint64(4);
    QTest::newRow("in place, more") << true << qint64(30);
}

void tst_DocumentWriter::piecesThatDisagreeWithTheSizeAreRefused()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, hardLinked);
    QFETCH(qint64, given);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QByteArray earlier("the earlier text of the file\r\n");
    QVERIFY(TestFiles::writeBytes(path, earlier));
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("link.txt"))).constData()),
                 0);
    // Hidden entries are listed too, so that a temporary file or backup with a leading dot would
    // show up in the comparison at the end.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const QByteArray text(given, 'g');
    const QString error = DocumentMessages::reason(
        DocumentWriter::write(path, 10, [&](const DocumentWriter::PieceSink &sink) {
            // One piece, whatever its length. With 4 bytes nothing is wrong with the piece itself:
            // the shortfall shows only when the total is held against the 10 announced.
            return sink(text.constData(), text.size());
        }));
    QVERIFY2(error.contains(QLatin1String("changed while it was being written")),
             qPrintable(error));
    // In place, the earlier text was written back from the backup.
    QCOMPARE(TestFiles::readBytes(path), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    // The record of the backup must be gone as well, or a later start would report a file that has
    // its text back.
    QVERIFY(RewriteBackup::leftovers().isEmpty());
#else
    QSKIP("Needs POSIX hard links");
#endif
}

// Supplies main(), which makes the application object and runs the slots. The moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_DocumentWriter)
#include "tst_documentwriter.moc"
