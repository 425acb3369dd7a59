// Files whose names hold bytes that are not UTF-8 (a Latin-1 system's, an old archive's):
// opened from the command line, a drop or the last-file entry, shown with U+FFFD for each
// such byte, saved to the very file that was opened with no other file made beside it,
// and kept as "LastFile" in a form that opens the same file again.
#include "main_window/frmMain.h"
#include "platform/CommandLine.h"
#include "platform/core/FileNames.h"
#include "resources/Resources.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDrops.h"
#include "support/TestFiles.h"

#include "controls/TextBox.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kLastFile = QStringLiteral("LastFile");

#ifdef Q_OS_UNIX
// The names in folder as the system gives them, bytes and all.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool writeAt(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray readAt(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    ::close(fd);
    return bytes;
}
#endif

} // namespace

class tst_frmMainNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openedAndSavedUnderItsOwnName_data();
    void openedAndSavedUnderItsOwnName();
    void messagesShowTheReplacementCharacter();
};

void tst_frmMainNames::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources();
}

void tst_frmMainNames::openedAndSavedUnderItsOwnName_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("the command line") << "command line";
    QTest::newRow("the command line, relative to the current folder") << "relative";
    QTest::newRow("a drop") << "drop";
    QTest::newRow("the last-file entry") << "last file";
}

void tst_frmMainNames::openedAndSavedUnderItsOwnName()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows names are UTF-16: every one of them is text");
#else
    QFETCH(QString, route);
    QTemporaryDir dir;
    // A folder of such a name, and a file in it.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/\xe9t\xe9";
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QByteArray name = "caf\xe9 \xff.txt";
    const QByteArray file = folder + '/' + name;
    QVERIFY(writeAt(file, "earlier\r\n"));
    const QString path = FileNames::fromBytes(file);
    const QChar bad = QChar::ReplacementCharacter;
    const QString shownName =
        QStringLiteral("caf") + bad + QLatin1Char(' ') + bad + QStringLiteral(".txt");

    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.show();
    if (route == QLatin1String("command line") || route == QLatin1String("relative")) {
        const bool relative = route == QLatin1String("relative");
        const QByteArray here = QFile::encodeName(QDir::currentPath());
        if (relative)
            QCOMPARE(::chdir(folder.constData()), 0);
        QByteArray program("mirotype");
        QByteArray argument = relative ? name : file;
        char *argv[] = {program.data(), argument.data(), nullptr};
        window.Initialize(CommandLine::argumentText(2, argv));
        QCOMPARE(::chdir(here.constData()), 0);
        QVERIFY(window.Saved);
    } else if (route == QLatin1String("drop")) {
        const std::unique_ptr<QMimeData> mime(TestDrops::filesData({path}));
        QVERIFY(TestDrops::drop(window.Text1->viewport(), QPoint(5, 5), *mime));
    } else {
        settings.store().write(kSection, kLastFile, FileNames::toStored(path));
        window.DoLastFile();
        QCOMPARE(window.LastFile->text(), shownName);
        window.LastFile_Click();
        QVERIFY(window.Saved);
    }
    QCOMPARE(prompts.asked().size(), 0);
    QCOMPARE(window.Text1->text(), QByteArray("earlier\r\n"));
    QCOMPARE(FileNames::toBytes(window.CurrentFile), file);
    QTRY_COMPARE(window.windowTitle(), shownName + QStringLiteral(" - Mirotype"));

    window.Text1->setText("saved again");
    window.mnuFileSave_Click();
    QCOMPARE(prompts.asked().size(), 0);
    QCOMPARE(readAt(file), QByteArray("saved again\r\n"));
    QCOMPARE(namesIn(folder), QList<QByteArray>{name}); // no other file beside it
    QVERIFY(window.Saved);

    // "LastFile" is UTF-8 text in the store; its form opens the same file at the next run.
    const QString stored = settings.reopen().read(kSection, kLastFile, QString());
    QCOMPARE(QString::fromUtf8(stored.toUtf8()), stored);
    frmMain next(prompts, settings.store());
    QCOMPARE(next.LastFile->text(), shownName);
    QVERIFY(next.LastFile->isEnabled());
    next.LastFile_Click();
    QCOMPARE(prompts.asked().size(), 0);
    QCOMPARE(next.Text1->text(), QByteArray("saved again\r\n"));
    QCOMPARE(FileNames::toBytes(next.CurrentFile), file);
#endif
}

void tst_frmMainNames::messagesShowTheReplacementCharacter()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows names are UTF-16: every one of them is text");
#else
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    const QString missing = FileNames::fromBytes("/tmp/no such folder/caf\xe9.txt");
    QVERIFY(!window.OpenFile(missing));
    const auto *message = prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY(message);
    QVERIFY2(message->text.contains(QStringLiteral("/tmp/no such folder/caf\ufffd.txt")),
             qPrintable(message->text));
    // Nothing of the kept byte reaches the user: no lone surrogate in the words.
    QCOMPARE(FileNames::shown(message->text), message->text);
#endif
}

QTEST_MAIN(tst_frmMainNames)
#include "tst_frmmain_names.moc"
