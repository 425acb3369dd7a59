#include "controls/TextBox.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryMessages.h"
#include "documents/recovery/RecoveryStore.h"
#include "main_window/frmMain.h"
#include "main_window/StartupNotices.h"
#include "resources/Resources.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The child process: a real window that types, waits until its snapshot holds
// everything, says "ready" and then waits to be killed.
const char kChildFolder[] = "MIROTYPE_TEST_RECOVERY_FOLDER";
const char kChildFile[] = "MIROTYPE_TEST_RECOVERY_FILE";
// Set: the child changes its large text after every snapshot, so that it is killed in
// the middle of writing one.
const char kChildChurn[] = "MIROTYPE_TEST_RECOVERY_CHURN";
constexpr qint64 kChurnBytes = 16 << 20;

// What the child puts in after the file's own text: every byte value, lone CR and LF
// among them, by assignment, then keys typed one by one.
const QByteArray kPasted = TestFiles::allByteValues() + "\rlone\ncr lf\r\n";
const QByteArray kTyped = "typed";

QStringList snapshotsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.recovery")}, QDir::Files);
}

// A window that keeps its snapshots in folder, with delays short enough for a test.
struct RecoveringWindow
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window{prompts, settings.store()};

    explicit RecoveringWindow(const QString &folder)
    {
        window.keepRecoveryIn(folder);
        window.recovery()->setDelays(20ms, 1h);
    }
    // Types text and waits until a snapshot holds all of it.
    bool typeAndWaitForSnapshot(const QByteArray &keys)
    {
        QSignalSpy written(window.recovery(), &RecoveryKeeper::written);
        QTest::keyClicks(window.Text1, QString::fromLatin1(keys));
        return QTest::qWaitFor(
            [&] {
                return !written.isEmpty() && !window.recovery()->isDue() &&
                       !window.recovery()->isWriting();
            },
            20000);
    }
};

int runChild()
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    const QString file = qEnvironmentVariable(kChildFile);
    RecoveringWindow child(folder);
    child.window.Initialize(file.isEmpty() ? QStringLiteral("-N") : file);
    child.window.show();
    TextBox &box = *child.window.Text1;
    if (qEnvironmentVariableIsSet(kChildChurn)) {
        box.setText(QByteArray(kChurnBytes, 'c'));
        QObject::connect(child.window.recovery(), &RecoveryKeeper::written, &box, [&box] {
            box.setSelText("+");
            std::printf("written\n");
            std::fflush(stdout);
        });
        return QApplication::exec();
    }
    box.setSelStart(box.length());
    box.setSelText(kPasted);
    box.setFocus();
    if (!child.typeAndWaitForSnapshot(kTyped))
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace

class tst_frmMainRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killDuringTypingThenRestore_data();
    void killDuringTypingThenRestore();
    void killDuringAWriteLeavesAWholeSnapshot();
    void startWithAFileKeepsTheSnapshot();
    void severalLeftBehindComeBackOneAStart();
    void twoInstancesKeepTheirOwn();
    void unwritableFolderIsToldOnceAndEditingGoesOn();
    void sessionEndThatMayNotAskTellsNothing();
    void unreadableSnapshotIsKeptAndNamed();
    void whatRemovesTheSnapshot_data();
    void whatRemovesTheSnapshot();
};

void tst_frmMainRestore::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

void tst_frmMainRestore::killDuringTypingThenRestore_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("untitled") << false;
    QTest::newRow("a named file") << true;
}

void tst_frmMainRestore::killDuringTypingThenRestore()
{
    QFETCH(bool, named);
#ifndef Q_OS_UNIX
    QSKIP("kills the child with SIGKILL");
#endif
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString file = QDir::toNativeSeparators(dir.filePath(QStringLiteral("notes.txt")));
    const QByteArray fileText("on disk\r\n");
    QVERIFY(TestFiles::writeBytes(file, fileText));
    const QByteArray expected = (named ? fileText : QByteArray()) + kPasted + kTyped;

    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildFolder), folder);
    environment.insert(QLatin1String(kChildFile), named ? file : QString());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 30000);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));
    {
        // Another instance starting while the child runs takes nothing of it.
        RecoveringWindow other(folder);
        other.window.Initialize(QString());
        StartupNotices::showWindow(other.window);
        QCOMPARE(other.window.Text1->text(), QByteArray());
        QVERIFY(other.prompts.asked().isEmpty());
    }
    child.kill(); // SIGKILL: no shutdown step runs
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList left = snapshotsIn(folder);
    QCOMPARE(left.size(), 1);
    const RecoveryFile::Contents header =
        RecoveryFile::read(QDir(folder).filePath(left.first()), false);
    QVERIFY(header.writtenAt >= started && header.writtenAt <= QDateTime::currentDateTime());

    RecoveringWindow next(folder);
    next.window.Initialize(QString());
    StartupNotices::showWindow(next.window);
    QCOMPARE(next.window.Text1->text(), expected);
    QCOMPARE(next.window.CurrentFile, named ? file : QStringLiteral("Untitled"));
    QVERIFY(!next.window.Saved);
    QCOMPARE(next.prompts.count(ScriptedPrompts::Kind::Message), 1);
    const ScriptedPrompts::Asked *told = next.prompts.last(ScriptedPrompts::Kind::Message);
    QCOMPARE(told->title, QStringLiteral("Mirotype"));
    QVERIFY2(told->text.contains(named ? QStringLiteral("notes.txt") : QStringLiteral("Untitled")),
             qPrintable(told->text));
    QVERIFY2(told->text.contains(RecoveryMessages::when(header.writtenAt)), qPrintable(told->text));
    QVERIFY(told->text.contains(QStringLiteral("restored")));
    // The snapshot is this instance's now: a further start finds nothing to take.
    RecoveringWindow third(folder);
    third.window.Initialize(QString());
    StartupNotices::showWindow(third.window);
    QCOMPARE(third.prompts.count(ScriptedPrompts::Kind::Message), 0);

    // The title, the exit prompt and Save behave as they would have before.
    QVERIFY(QMetaObject::invokeMethod(next.window.Timer1, "timeout")); // the title's tick
    QCOMPARE(next.window.windowTitle(),
             frmMain::GetFile(next.window.CurrentFile) + QStringLiteral(" - Mirotype"));
    next.prompts.answerMessage(UserPrompts::Answer::Cancel);
    QVERIFY(!next.window.close());
    const QString target = named ? file : dir.filePath(QStringLiteral("chosen.txt"));
    if (!named)
        next.prompts.answerFileName(target);
    next.window.mnuFileSave_Click();
    QVERIFY(next.window.Saved);
    QCOMPARE(TestFiles::readBytes(target), expected + "\r\n");
    QCOMPARE(snapshotsIn(folder), QStringList());
    QCOMPARE(next.prompts.unexpected(), 0);
}

void tst_frmMainRestore::killDuringAWriteLeavesAWholeSnapshot()
{
#ifndef Q_OS_UNIX
    QSKIP("kills the child with SIGKILL");
#endif
    QTemporaryDir dir;
    const QString folder = dir.path();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildFolder), folder);
    environment.insert(QLatin1String(kChildChurn), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(20000));
    // A few snapshots have been written, and the next is under way.
    int snapshots = 0;
    QTRY_VERIFY_WITH_TIMEOUT((snapshots += int(child.readAll().count("written"))) >= 3 ||
                                 child.state() != QProcess::Running,
                             60000);
    child.kill();
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList left = snapshotsIn(folder);
    QCOMPARE(left.size(), 1);
    const RecoveryFile::Contents contents = RecoveryFile::read(QDir(folder).filePath(left.first()));
    QCOMPARE(contents.error, QString());
    QVERIFY(contents.text.size() >= kChurnBytes + snapshots - 1);
    QCOMPARE(contents.text.count('c'), kChurnBytes);
}

void tst_frmMainRestore::startWithAFileKeepsTheSnapshot()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString file = QDir::toNativeSeparators(dir.filePath(QStringLiteral("other.txt")));
    QVERIFY(TestFiles::writeBytes(file, "other\r\n"));
    {
        // A run that ends without Save or No (as a session end that may not ask does).
        RecoveringWindow crashed(folder);
        crashed.window.Initialize(QString());
        StartupNotices::showWindow(crashed.window);
        crashed.window.Text1->setText("waiting text");
        QVERIFY(crashed.window.sessionEnding(false));
    }
    QCOMPARE(snapshotsIn(folder).size(), 1);

    {
        RecoveringWindow withFile(folder);
        withFile.window.Initialize(file);
        StartupNotices::showWindow(withFile.window);
        QCOMPARE(withFile.window.Text1->text(), QByteArray("other\r\n"));
        QCOMPARE(withFile.window.CurrentFile, file);
        QVERIFY(withFile.window.Saved);
        const ScriptedPrompts::Asked *told = withFile.prompts.last(ScriptedPrompts::Kind::Message);
        QVERIFY(told);
        QCOMPARE(told->title, QStringLiteral("Mirotype"));
        QVERIFY2(told->text.contains(QStringLiteral("Untitled")), qPrintable(told->text));
        QVERIFY(told->text.contains(QStringLiteral("without a file")));
        QVERIFY(withFile.window.close()); // saved: ends without a question
        QCOMPARE(withFile.prompts.count(ScriptedPrompts::Kind::Message), 1);
    }
    QCOMPARE(snapshotsIn(folder).size(), 1);

    RecoveringWindow plain(folder);
    plain.window.Initialize(QStringLiteral("-N"));
    StartupNotices::showWindow(plain.window);
    QCOMPARE(plain.window.Text1->text(), QByteArray("waiting text"));
    QCOMPARE(plain.window.CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(!plain.window.Saved);
}

void tst_frmMainRestore::severalLeftBehindComeBackOneAStart()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const RecoveryStore store(folder);
    const QDateTime now = QDateTime::currentDateTime();
    const QString older = store.newSnapshotPath();
    const QString newer = store.newSnapshotPath();
    QCOMPARE(RecoveryFile::write(older, QStringLiteral("/d/older.txt"), now.addSecs(-60),
                                 TextBox().snapshot()),
             QString());
    {
        TextBox text;
        text.setText("newer text");
        QCOMPARE(RecoveryFile::write(newer, QStringLiteral("Untitled"), now, text.snapshot()),
                 QString());
    }
    QFile file(older);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(now.addSecs(-60), QFileDevice::FileModificationTime));
    file.close();

    {
        RecoveringWindow first(folder);
        first.window.Initialize(QString());
        StartupNotices::showWindow(first.window);
        QCOMPARE(first.window.Text1->text(), QByteArray("newer text"));
        const ScriptedPrompts::Asked *told = first.prompts.last(ScriptedPrompts::Kind::Message);
        QVERIFY(told);
        QVERIFY2(told->text.contains(RecoveryMessages::othersWaiting(1, folder)),
                 qPrintable(told->text));
        first.prompts.answerMessage(UserPrompts::Answer::No);
        QVERIFY(first.window.close());
    }
    QVERIFY(!QFileInfo::exists(newer));
    QVERIFY(QFileInfo::exists(older));

    RecoveringWindow second(folder);
    second.window.Initialize(QString());
    StartupNotices::showWindow(second.window);
    QCOMPARE(second.window.Text1->text(), QByteArray());
    QCOMPARE(second.window.CurrentFile, QStringLiteral("/d/older.txt"));
    QVERIFY(!second.window.Saved); // even an empty text was unsaved work
    const ScriptedPrompts::Asked *told = second.prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY(told);
    QVERIFY(told->text.contains(QStringLiteral("older.txt")));
    QVERIFY(!told->text.contains(QStringLiteral("more unsaved")));
}

void tst_frmMainRestore::twoInstancesKeepTheirOwn()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    RecoveringWindow first(folder);
    RecoveringWindow second(folder);
    for (RecoveringWindow *each : {&first, &second}) {
        each->window.Initialize(QString());
        each->window.show();
    }
    QVERIFY(first.typeAndWaitForSnapshot("first"));
    QVERIFY(second.typeAndWaitForSnapshot("second"));
    QCOMPARE(snapshotsIn(folder).size(), 2);
    QCOMPARE(RecoveryFile::read(first.window.recovery()->snapshotPath()).text, QByteArray("first"));
    QCOMPARE(RecoveryFile::read(second.window.recovery()->snapshotPath()).text,
             QByteArray("second"));

    // A third instance takes neither, and says nothing.
    RecoveringWindow third(folder);
    third.window.Initialize(QString());
    StartupNotices::showWindow(third.window);
    QCOMPARE(third.window.Text1->text(), QByteArray());
    QVERIFY(third.prompts.asked().isEmpty());

    // One leaves with No: only its own snapshot goes.
    first.prompts.answerMessage(UserPrompts::Answer::No);
    QVERIFY(first.window.close());
    QCOMPARE(snapshotsIn(folder),
             QStringList{QFileInfo(second.window.recovery()->snapshotPath()).fileName()});
}

void tst_frmMainRestore::unwritableFolderIsToldOnceAndEditingGoesOn()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QVERIFY(TestFiles::writeBytes(folder, "a file where the folder should be"));
    RecoveringWindow window(folder);
    window.window.Initialize(QString());
    StartupNotices::showWindow(window.window);
    window.window.show();
    QSignalSpy told(window.window.recovery(), &RecoveryKeeper::cannotWrite);
    for (const char *keys : {"one ", "two ", "three"}) {
        QTest::keyClicks(window.window.Text1, QLatin1String(keys));
        QTRY_VERIFY(!window.window.recovery()->isDue());
    }
    QCOMPARE(window.window.Text1->text(), QByteArray("one two three"));
    QCOMPARE(told.count(), 1);
    QCOMPARE(window.prompts.count(ScriptedPrompts::Kind::Message), 1);
    const ScriptedPrompts::Asked *message = window.prompts.last(ScriptedPrompts::Kind::Message);
    QCOMPARE(message->title, QStringLiteral("Mirotype"));
    QCOMPARE(message->icon, UserPrompts::Icon::Warning);
    QVERIFY(message->text.contains(QDir::toNativeSeparators(folder)));
    QVERIFY(TestFiles::readBytes(folder).startsWith("a file")); // left as it was
}

void tst_frmMainRestore::sessionEndThatMayNotAskTellsNothing()
{
    // Even when the snapshot cannot be written, a session end that may not ask shows
    // nothing: a message box would wait for the user.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QVERIFY(TestFiles::writeBytes(folder, "a file where the folder should be"));
    RecoveringWindow window(folder);
    window.window.Initialize(QString());
    StartupNotices::showWindow(window.window);
    window.window.show();
    window.window.Text1->setText("unsaved");
    QVERIFY(window.window.sessionEnding(false));
    QVERIFY(window.window.close());
    QVERIFY(window.prompts.asked().isEmpty());
}

void tst_frmMainRestore::unreadableSnapshotIsKeptAndNamed()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString damaged = RecoveryStore(folder).newSnapshotPath();
    QVERIFY(TestFiles::writeBytes(damaged, "MIROTYPE RECOVERY\ncut off"));
    RecoveringWindow window(folder);
    window.window.Initialize(QString());
    StartupNotices::showWindow(window.window);
    QCOMPARE(window.window.Text1->text(), QByteArray());
    QVERIFY(window.window.Saved);
    const ScriptedPrompts::Asked *told = window.prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY(told);
    QVERIFY2(told->text.contains(QDir::toNativeSeparators(damaged)), qPrintable(told->text));
    QVERIFY(window.window.close());
    QVERIFY(QFileInfo::exists(damaged)); // never deleted without Save or No
}

void tst_frmMainRestore::whatRemovesTheSnapshot_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Save") << "save" << false;
    QTest::newRow("exit, No") << "no" << false;
    QTest::newRow("exit, Yes") << "yes" << false;
    QTest::newRow("exit, Cancel") << "cancel" << true;
    QTest::newRow("Save, then more typing") << "save, type" << true;
    // Open replaces the text without a question, and keeps the snapshot as it was; a
    // normal end with nothing unsaved then removes it.
    QTest::newRow("a file opened, then exit") << "open" << false;
}

void tst_frmMainRestore::whatRemovesTheSnapshot()
{
    QFETCH(QString, how);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    const QString file = QDir::toNativeSeparators(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(TestFiles::writeBytes(file, "x\r\n"));
    RecoveringWindow window(folder);
    window.window.Initialize(file);
    StartupNotices::showWindow(window.window);
    window.window.show();
    QVERIFY(window.typeAndWaitForSnapshot("abc"));
    QCOMPARE(snapshotsIn(folder).size(), 1);
    using A = UserPrompts::Answer;
    if (how.startsWith(QLatin1String("save"))) {
        window.window.mnuFileSave_Click();
    } else if (how == QLatin1String("open")) {
        QVERIFY(window.window.OpenFile(file));
        QCOMPARE(snapshotsIn(folder).size(), 1);
    } else {
        window.prompts.answerMessage(how == QLatin1String("no")    ? A::No
                                     : how == QLatin1String("yes") ? A::Yes
                                                                   : A::Cancel);
    }
    if (how.endsWith(QLatin1String("type")))
        QVERIFY(window.typeAndWaitForSnapshot("more"));
    if (!how.startsWith(QLatin1String("save")))
        QCOMPARE(window.window.close(), !kept);
    QCOMPARE(snapshotsIn(folder).size(), kept ? 1 : 0);
    QCOMPARE(window.prompts.unexpected(), 0);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildFolder))
        return runChild();
    tst_frmMainRestore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmmain_restore.moc"
