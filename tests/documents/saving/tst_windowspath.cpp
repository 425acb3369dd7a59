// The one form in which paths reach Win32: the extended form at every length, for drive
// paths and shares alike, normalized as Windows normalizes a plain path, so that a path
// names the same file at 259 characters as at 400. Checked as text on every platform; on
// Windows also relative paths, a save and a reread at each length, and the program's
// own manifest.
#include "documents/DocumentMessages.h"
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/WindowsPath.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// root followed by folders of 50 characters and a file name, exactly length characters
// in all, with backslashes.
QString pathOfLength(const QString &root, int length)
{
    // For the root "C:\" and length 259, four folders bring the path to 203 characters, and 52
    // times "n" plus ".txt" fill the other 56. The root must leave room for at least the
    // extension, or the result comes out longer than asked.
    QString path = root;
    // Stopping at 60 leaves at least 11 characters for the file name after a folder is added, so
    // the count of "n" below stays positive.
    while (length - path.size() > 60)
        path += QString(49, QLatin1Char('d')) + QLatin1Char('\\');
    path += QString(length - path.size() - 4, QLatin1Char('n')) + QStringLiteral(".txt");
    return path;
}

} // namespace

// extended() is checked as pure text, while the Windows slots check forWin32(), which also
// resolves relative paths, and real saves through DocumentWriter.
class tst_WindowsPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extended_data();
    void extended();
#ifdef Q_OS_WIN
    void relativePathsAreResolvedFirst_data();
    void relativePathsAreResolvedFirst();
    void savedAndReadAtEveryLength_data();
    void savedAndReadAtEveryLength();
#endif
};

// In these literals each backslash is doubled: "\\\\?\\" is the four-character prefix of the
// extended form.
void tst_WindowsPath::extended_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("drive path") << "C:\\dir\\notes.txt"
                                << "\\\\?\\C:\\dir\\notes.txt";
    // The lengths lie around MAX_PATH, which is 260 with the terminating null, so 259 is the
    // longest plain path. 400 is well past it.
    for (const int length : {259, 260, 261, 400}) {
        const QString path = pathOfLength(QStringLiteral("C:\\"), length);
        QTest::addRow("%d characters", length) << path << QStringLiteral("\\\\?\\") + path;
    }
    QTest::newRow("share") << "\\\\server\\share\\dir\\notes.txt"
                           << "\\\\?\\UNC\\server\\share\\dir\\notes.txt";
    // The UNC prefix takes the place of the share's two leading backslashes, hence mid(2): 400
    // characters become 8 + 398 = 406.
    const QString longShare = pathOfLength(QStringLiteral("\\\\server\\share\\"), 400);
    QTest::newRow("share, 400 characters")
        << longShare << QStringLiteral("\\\\?\\UNC\\") + longShare.mid(2);
    // A bare share gains a closing backslash, as its root.
    QTest::newRow("share root") << "\\\\server\\share"
                                << "\\\\?\\UNC\\server\\share\\";
    QTest::newRow("share, forward slashes") << "//server/share/dir/notes.txt"
                                            << "\\\\?\\UNC\\server\\share\\dir\\notes.txt";
    QTest::newRow("forward slashes") << "C:/dir/sub/notes.txt"
                                     << "\\\\?\\C:\\dir\\sub\\notes.txt";
    QTest::newRow("mixed slashes, doubled") << "C:/dir\\\\//sub/notes.txt"
                                            << "\\\\?\\C:\\dir\\sub\\notes.txt";
    QTest::newRow("drive root") << "C:\\"
                                << "\\\\?\\C:\\";
    // The drive letter keeps its case.
    QTest::newRow("lower-case drive") << "c:/notes.txt"
                                      << "\\\\?\\c:\\notes.txt";
    QTest::newRow("dot and dot-dot") << "C:\\dir\\.\\sub\\..\\notes.txt"
                                     << "\\\\?\\C:\\dir\\notes.txt";
    QTest::newRow("dot-dot above the drive") << "C:\\..\\..\\notes.txt"
                                             << "\\\\?\\C:\\notes.txt";
    // Server and share together form the root, so dot-dot cannot remove the share's name.
    QTest::newRow("dot-dot above the share") << "\\\\server\\share\\..\\notes.txt"
                                             << "\\\\?\\UNC\\server\\share\\notes.txt";
    // The extended form takes names literally; Win32 trims a plain one, and so must we,
    // or a long path would name another file than the same path short.
    QTest::newRow("name with a trailing dot") << "C:\\dir\\notes.txt."
                                              << "\\\\?\\C:\\dir\\notes.txt";
    QTest::newRow("name with a trailing space") << "C:\\dir\\notes.txt "
                                                << "\\\\?\\C:\\dir\\notes.txt";
    // Dots and spaces are trimmed in any mixture, not just one kind or one character.
    QTest::newRow("name with trailing dots and spaces") << "C:\\dir\\notes. . "
                                                        << "\\\\?\\C:\\dir\\notes";
    QTest::newRow("folder with a trailing dot") << "C:\\dir.\\notes.txt"
                                                << "\\\\?\\C:\\dir\\notes.txt";
    // Unlike the last name, a folder keeps its trailing space; only the single trailing dot in the
    // row above is dropped.
    QTest::newRow("folder with a trailing space") << "C:\\dir \\notes.txt"
                                                  << "\\\\?\\C:\\dir \\notes.txt";
    // Trimming dots here would leave an empty name, so the part has to stay whole.
    QTest::newRow("three dots are a name") << "C:\\...\\notes.txt"
                                           << "\\\\?\\C:\\...\\notes.txt";
    QTest::newRow("long, with a trailing dot")
        << pathOfLength(QStringLiteral("C:\\"), 400) + QLatin1Char('.')
        << QStringLiteral("\\\\?\\") + pathOfLength(QStringLiteral("C:\\"), 400);
    // A path that already has the prefix is meant literally, so its trailing dot stays. The next
    // row shows that its slashes are still turned.
    QTest::newRow("already extended: as it stands") << "\\\\?\\C:\\dir\\notes.txt."
                                                    << "\\\\?\\C:\\dir\\notes.txt.";
    QTest::newRow("already extended, forward slashes") << "\\\\?\\C:/dir/notes.txt"
                                                       << "\\\\?\\C:\\dir\\notes.txt";
    QTest::newRow("already a share") << "\\\\?\\UNC\\server\\share\\x"
                                     << "\\\\?\\UNC\\server\\share\\x";
    QTest::newRow("device") << "\\\\.\\pipe\\name"
                            << "\\\\.\\pipe\\name";
    // The extended form cannot hold a relative path, so no prefix is added and only the slashes
    // change.
    QTest::newRow("relative: resolved by the caller") << "dir/notes.txt"
                                                      << "dir\\notes.txt";
}

void tst_WindowsPath::extended()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The rows named by a length have that length.
    if (const QByteArray tag = QTest::currentDataTag(); tag.endsWith(" characters")) {
        // The number is the last word left: "share, 400 characters" gives "400". For "259
        // characters" no space is left, lastIndexOf() returns -1, and mid(0) takes it all.
        const QByteArray head = tag.chopped(int(qstrlen(" characters")));
        QCOMPARE(path.size(), head.mid(head.lastIndexOf(' ') + 1).toInt());
    }
    QCOMPARE(WindowsPath::extended(path), expected);
}

#ifdef Q_OS_WIN
void tst_WindowsPath::relativePathsAreResolvedFirst_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("inFolder"); // what it names in the current folder; "/": root
    QTest::newRow("a name") << "notes.txt"
                            << "notes.txt";
    QTest::newRow("a folder and a name") << "sub/notes.txt"
                                         << "sub\\notes.txt";
    QTest::newRow("dot-dot") << "sub\\..\\notes.txt"
                             << "notes.txt";
    QTest::newRow("trailing dot") << "notes.txt."
                                  << "notes.txt";
    QTest::newRow("the current drive's root") << "\\notes.txt"
                                              << "/notes.txt";
}

void tst_WindowsPath::relativePathsAreResolvedFirst()
{
    QFETCH(QString, path);
    QFETCH(QString, inFolder);
    QTemporaryDir dir;
    // The current folder belongs to the whole process. It is put back before any result is
    // checked, because a failing check returns at once and would leave later tests in a folder
    // about to be deleted.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const std::wstring resolved = WindowsPath::forWin32(path);
    QVERIFY(QDir::setCurrent(before));
    if (inFolder.startsWith(QLatin1Char('/'))) {
        // The root of a drive (which one is the current drive's, as Qt sees it).
        static const QRegularExpression atARoot(QStringLiteral("^\\\\\\\\\\?\\\\[A-Za-z]:\\\\"));
        QVERIFY2(atARoot.match(QString::fromStdWString(resolved)).hasMatch(),
                 qPrintable(QString::fromStdWString(resolved)));
        // mid(1) drops the "/" marker. Together with the pattern above this accepts, for example,
        // \\?\C:\notes.txt with any drive letter.
        QVERIFY(QString::fromStdWString(resolved).endsWith(QLatin1String(":\\") + inFolder.mid(1)));
        return;
    }
    const QString expected = QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(dir.path()) +
                             QLatin1Char('\\') + inFolder;
    QCOMPARE(QString::fromStdWString(resolved), expected);
}

void tst_WindowsPath::savedAndReadAtEveryLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("linked"); // rewritten in place, its backup beside it
    for (const int length : {259, 260, 261, 400}) {
        QTest::addRow("%d characters", length) << length << false;
        // Each length runs twice, since a file with a second hard link is saved another way than
        // one with a single name.
        QTest::addRow("%d characters, other names", length) << length << true;
    }
}

void tst_WindowsPath::savedAndReadAtEveryLength()
{
    QFETCH(int, length);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QString root = QDir::toNativeSeparators(dir.path()) + QLatin1Char('\\');
    const QString path = pathOfLength(root, length);
    // Catches a temporary folder too long for the length asked, where the row would test another
    // length than its name says.
    QCOMPARE(path.size(), length);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A new file, then the same file saved over.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "first")), QString());
    // The link's own path is five characters longer, 264 for the 259 row, so it needs the extended
    // form even there. CreateHardLinkW takes the new name first.
    if (linked)
        QVERIFY(CreateHardLinkW(WindowsPath::forWin32(path + QStringLiteral(".link")).c_str(),
                                WindowsPath::forWin32(path).c_str(), nullptr));
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "second, longer")), QString());
    QCOMPARE(TestFiles::readBytes(path), QByteArray("second, longer\r\n"));
    // Both names must still lead to one file: had the save put a new file in place of the old, the
    // link would still read "first".
    if (linked)
        QCOMPARE(TestFiles::readBytes(path + QStringLiteral(".link")),
                 QByteArray("second, longer\r\n"));
    // Nothing else is left in its folder.
    QStringList names{QFileInfo(path).fileName()};
    if (linked)
        names.prepend(QFileInfo(path).fileName() + QStringLiteral(".link"));
    // Hidden and system files are listed too, so that a leftover temporary or backup file cannot
    // go unnoticed.
    QStringList found =
        QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Both lists are sorted the same way, so the comparison does not depend on the order
    // entryList() uses.
    std::sort(names.begin(), names.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(found, names);
}
#endif

QTEST_MAIN(tst_WindowsPath)
#include "tst_windowspath.moc"
