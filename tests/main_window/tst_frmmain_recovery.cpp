// At start-up the window tells where the earlier text of a file is kept when a save was
// cut short while rewriting that file in place, once it shows, and says nothing otherwise.
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/RewriteBackup.h"
#include "main_window/frmMain.h"
#include "main_window/StartupNotices.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "documents/saving/WindowsPath.h"

#include <QProcess>

#include <windows.h>
#endif

namespace {

// Rewrites the hard-linked file at path in place, and dies once part of it is written
// when cutShort: the result never comes back then.
void saveAndMaybeDie(const QString &path, bool cutShort)
{
    const QByteArray text("new text");
    (void)DocumentWriter::write(
        path, text.size(),
        [&](const DocumentWriter::PieceSink &sink) { return sink(text.constData(), text.size()); },
        [cutShort](DocumentWriter::Step step) {
            if (!cutShort || step != DocumentWriter::Step::Rewritten)
                return;
#ifdef Q_OS_WIN
            TerminateProcess(GetCurrentProcess(), 9);
#else
            ::raise(SIGKILL);
#endif
        });
}

} // namespace

// The save runs in a forked child and the window in the parent, since a process that has been
// killed cannot go on to check anything.
class tst_frmMainRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startTellsOfACutShortSave_data();
    void startTellsOfACutShortSave();
};

void tst_frmMainRecovery::startTellsOfACutShortSave_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("a save was cut short") << true;
    QTest::newRow("every save finished") << false;
}

void tst_frmMainRecovery::startTellsOfACutShortSave()
{
    QFETCH(bool, cutShort);
#if defined(Q_OS_WIN)
    // The child process that this test starts: it saves, and ends there.
    if (const QString path = qEnvironmentVariable("MIROTYPE_TEST_CUT_SHORT_SAVE");
        !path.isEmpty()) {
        saveAndMaybeDie(path, cutShort);
        ::exit(0);
    }
    // This program's own recovery folder (named after it): nothing from an earlier run.
    QDir(RewriteBackup::recoveryFolder()).removeRecursively();
#endif
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    // A hard-linked file is rewritten in place; the writer dies half way.
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeBytes(path, "earlier\r\n"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
#if defined(Q_OS_UNIX)
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        saveAndMaybeDie(path, cutShort);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(WIFSIGNALED(status), cutShort);
#elif defined(Q_OS_WIN)
    QVERIFY(CreateHardLinkW(WindowsPath::forWin32(link).c_str(),
                            WindowsPath::forWin32(path).c_str(), nullptr));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIROTYPE_TEST_CUT_SHORT_SAVE"), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("startTellsOfACutShortSave:") +
                 QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY2(child.waitForFinished(120000), qPrintable(child.errorString()));
    QCOMPARE(child.exitCode(), cutShort ? 9 : 0);
#else
    QSKIP("Needs hard links and a way to kill a save part way");
#endif

    ScriptedPrompts prompts;
    TempSettings settings;
    frmMain window(prompts, settings.store());
    bool overTheShownWindow = false;
    prompts.beforeMessage = [&] { overTheShownWindow = window.isVisible(); };
    window.Initialize(QString());
    // Told over the window once it shows, not before.
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 0);
    StartupNotices::showWindow(window);
    if (!cutShort) {
        QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 0);
        QCOMPARE(TestFiles::readBytes(link), QByteArray("new text\r\n"));
        return;
    }
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    QVERIFY(overTheShownWindow);
    const ScriptedPrompts::Asked *message = prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY2(message->text.contains(QDir::toNativeSeparators(QFileInfo(path).canonicalFilePath())),
             qPrintable(message->text));
    QCOMPARE(message->icon, UserPrompts::Icon::Warning);
    // The copy it names holds the earlier text.
    const QString kept = message->text.section(QStringLiteral("kept in "), 1).section('\n', 0, 0);
    QCOMPARE(TestFiles::readBytes(kept), QByteArray("earlier\r\n"));
    QCOMPARE(prompts.unexpected(), 0);
    // Deleted, as the notice asks once the copy is no longer needed: then it is not told again.
    QVERIFY(QFile::remove(kept));
    QVERIFY(RewriteBackup::leftovers().isEmpty());
}

QTEST_MAIN(tst_frmMainRecovery)
#include "tst_frmmain_recovery.moc"
