// At start-up the window tells where the earlier text of a file is kept when a save was
// cut short while rewriting that file in place, once it shows, and says nothing otherwise.
#include "documents/saving/DocumentWriter.h"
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
#ifndef Q_OS_UNIX
    QSKIP("Needs fork and hard links");
#else
    QFETCH(bool, cutShort);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    // A hard-linked file is rewritten in place; the writer dies half way.
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeBytes(path, "earlier\r\n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("link.txt"))).constData()),
             0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const QByteArray text("new text");
        // Killed part way: the result never comes back.
        (void)DocumentWriter::write(
            path, text.size(),
            [&](const DocumentWriter::PieceSink &sink) {
                return sink(text.constData(), text.size());
            },
            [cutShort](DocumentWriter::Step step) {
                if (cutShort && step == DocumentWriter::Step::Rewritten)
                    ::raise(SIGKILL);
            });
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(WIFSIGNALED(status), cutShort);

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
#endif
}

QTEST_MAIN(tst_frmMainRecovery)
#include "tst_frmmain_recovery.moc"
