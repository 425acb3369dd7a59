#include "controls/TextBox.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryMessages.h"
#include "documents/recovery/RecoveryStore.h"
#include "main_window/frmMain.h"
#include "main_window/StartupNotices.h"
#include "platform/TerminationSignals.h"
#include "resources/Resources.h"
#include "support/RecoveredText.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace std::chrono_literals;

namespace {

// The child process: a real window that types, says "ready" as soon as the keys are
// in the text (nothing waited for), and then waits to be killed.
const char kChildFolder[] = "MIROTYPE_TEST_RECOVERY_FOLDER";
const char kChildFile[] = "MIROTYPE_TEST_RECOVERY_FILE";
// Set: the child asks for a snapshot of its large text after every snapshot, changing
// it in between, so that it is killed in the middle of writing one.
const char kChildChurn[] = "MIROTYPE_TEST_RECOVERY_CHURN";
// Set: the child ends on SIGTERM, SIGHUP and SIGINT as the program does.
const char kChildSignals[] = "MIROTYPE_TEST_RECOVERY_SIGNALS";
// 16 x 1,048,576 = 16,777,216 bytes. The same number serves later as the count of 'c' that a whole
// snapshot must hold.
constexpr qint64 kChurnBytes = 16 << 20;

// What the child puts in after the file's own text: every byte value, lone CR and LF
// among them, by assignment, then keys typed one by one.
const QByteArray kPasted = TestFiles::allByteValues() + "\rlone\ncr lf\r\n";
// Typed as key presses after kPasted, so the restored text has to end with these five characters.
const QByteArray kTyped = "typed";

// The instances that keep unsaved text in folder.
QStringList keptIn(const QString &folder)
{
    return RecoveredText::instancesIn(folder);
}

// A window that keeps its unsaved text in folder, with delays short enough for a test.
struct RecoveringWindow
{
    // The order of these three members matters: window is built from the other two, and members
    // are destroyed in reverse, so the window goes while its settings and prompts still exist.
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window{prompts, settings.store()};

    explicit RecoveringWindow(const QString &folder,
                              const RecoveryKeeper::Faults &faults = RecoveryKeeper::Faults())
    {
        window.keepRecoveryIn(folder, faults);
        window.recovery()->setDelays(20ms, 1h);
    }
    // Types text and waits until no snapshot is due or on its way.
    bool typeAndSettle(const QByteArray &keys)
    {
        QTest::keyClicks(window.Text1, QString::fromLatin1(keys));
        return settle();
    }
    bool settle()
    {
        return QTest::qWaitFor(
            [&] { return !window.recovery()->isDue() && !window.recovery()->isWriting(); }, 20000);
    }
    QByteArray kept() const { return RecoveredText::of(window.recovery()->snapshotPath()); }
};

int runChild()
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    const QString file = qEnvironmentVariable(kChildFile);
    RecoveringWindow child(folder);
    child.window.Initialize(file.isEmpty() ? QStringLiteral("-N") : file);
    StartupNotices::showWindow(child.window);
    TextBox &box = *child.window.Text1;
    RecoveryKeeper &keeper = *child.window.recovery();
    if (qEnvironmentVariableIsSet(kChildChurn)) {
        box.setText(QByteArray(kChurnBytes, 'c'));
        box.setSelText("+"); // the first snapshot of the large text goes in the background
        QObject::connect(&keeper, &RecoveryKeeper::written, &box, [&] {
            box.setSelText("+");
            keeper.write(box.snapshot(), child.window.CurrentFile);
            std::printf("written\n");
            std::fflush(stdout);
        });
        return QApplication::exec();
    }
    TerminationSignals terminations;
    if (qEnvironmentVariableIsSet(kChildSignals)) {
        // As main() wires it.
        QObject::connect(&terminations, &TerminationSignals::received, &child.window, [&] {
            child.window.endWithoutAsking();
            QCoreApplication::exit(0);
        });
    }
    box.setSelStart(box.length());
    box.setSelText(kPasted);
    box.setFocus();
    QTest::keyClicks(&box, QString::fromLatin1(kTyped));
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}

// Starts this program as the child, with the environment given; waits for "ready".
bool startChild(QProcess &child, const QString &folder, const QString &file,
                const char *extra = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildFolder), folder);
    environment.insert(QLatin1String(kChildFile), file);
    if (extra)
        environment.insert(QLatin1String(extra), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(20000))
        return false;
    return QTest::qWaitFor(
               [&] { return child.canReadLine() || child.state() != QProcess::Running; }, 30000) &&
           child.readLine() == "ready\n";
}

} // namespace

class tst_frmMainRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killRightAfterTypingThenRestore_data();
    void killRightAfterTypingThenRestore();
    void terminationSignalKeepsEverything_data();
    void terminationSignalKeepsEverything();
    void killDuringAWriteLeavesAWholeChain();
    void startWithAFileKeepsTheSnapshot();
    void severalLeftBehindComeBackOneAStart();
    void twoInstancesKeepTheirOwn();
    void unwritableFolderIsToldOnceAndEditingGoesOn();
    void sessionEndThatMayNotAskTellsNothing();
    void sessionEndKeepsTheTextBeforeItAsks();
    void unreadableSnapshotIsKeptAndNamed();
    void damagedJournalGivesBackWhatCameBefore();
    void statusBarTellsHowTextIsKept();
    void whatRemovesTheSnapshot_data();
    void whatRemovesTheSnapshot();
};

void tst_frmMainRestore::initTestCase()
{
    // The tests close windows and go on. With Qt's default, closing the last visible window would
    // ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

void tst_frmMainRestore::killRightAfterTypingThenRestore_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("untitled") << false;
    QTest::newRow("a named file") << true;
}

void tst_frmMainRestore::killRightAfterTypingThenRestore()
{
    // Killed the moment the last key is in the text: nothing typed is lost.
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

    QProcess child;
    QVERIFY(startChild(child, folder, named ? file : QString()));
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

    const QStringList left = keptIn(folder);
    QCOMPARE(left.size(), 1);
    const RecoveryChain chain = RecoveryChain::inspect(left.first());
    QVERIFY(chain.usable());

    RecoveringWindow next(folder);
    next.window.Initialize(QString());
    StartupNotices::showWindow(next.window);
    QCOMPARE(next.window.Text1->text(), expected);
    QCOMPARE(next.window.CurrentFile, named ? file : QStringLiteral("Untitled"));
    QVERIFY(!next.window.Saved);
    QCOMPARE(next.prompts.count(ScriptedPrompts::Kind::Message), 1);
    const ScriptedPrompts::Asked *told = next.prompts.last(ScriptedPrompts::Kind::Message);
    QCOMPARE(told->title, QStringLiteral("Mirotype"));
    QCOMPARE(told->icon, UserPrompts::Icon::Information);
    QVERIFY2(told->text.contains(named ? QStringLiteral("notes.txt") : QStringLiteral("Untitled")),
             qPrintable(told->text));
    QVERIFY2(told->text.contains(RecoveryMessages::when(chain.writtenAt())),
             qPrintable(told->text));
    QVERIFY(told->text.contains(QStringLiteral("restored")));
    // The text is this instance's now: a further start finds nothing to take.
    RecoveringWindow third(folder);
    third.window.Initialize(QString());
    StartupNotices::showWindow(third.window);
    QCOMPARE(third.prompts.count(ScriptedPrompts::Kind::Message), 0);

    // Edits after the restore are kept on from there, and so is the text before them.
    // Where the caret stands depends on whether the child's last snapshot got to the
    // disk before the kill (then no record is replayed): put at the end here.
    next.window.Text1->setSelStart(next.window.Text1->length());
    QVERIFY(next.typeAndSettle("!"));
    QCOMPARE(next.kept(), expected + "!");
    QCOMPARE(keptIn(folder).size(), 1);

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
    QCOMPARE(TestFiles::readBytes(target), expected + "!\r\n");
    QCOMPARE(keptIn(folder), QStringList());
    QCOMPARE(next.prompts.unexpected(), 0);
}

void tst_frmMainRestore::terminationSignalKeepsEverything_data()
{
    QTest::addColumn<int>("signalNumber");
#ifdef Q_OS_UNIX
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
#endif
}

void tst_frmMainRestore::terminationSignalKeepsEverything()
{
    // The signal ends the program as a session end does: no question, everything typed
    // kept in a snapshot of its own, and the next plain start brings it back.
#ifndef Q_OS_UNIX
    QSKIP("termination signals are POSIX's");
#else
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QProcess child;
    QVERIFY(startChild(child, folder, QString(), kChildSignals));
    ::kill(pid_t(child.processId()), signalNumber);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList left = keptIn(folder);
    QCOMPARE(left.size(), 1);
    // Written whole at the end: the snapshot alone holds it.
    QCOMPARE(RecoveryFile::read(left.first()).text, kPasted + kTyped);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files), QStringList());

    RecoveringWindow next(folder);
    next.window.Initialize(QString());
    StartupNotices::showWindow(next.window);
    QCOMPARE(next.window.Text1->text(), kPasted + kTyped);
    QVERIFY(!next.window.Saved);
#endif
}

void tst_frmMainRestore::killDuringAWriteLeavesAWholeChain()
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

    const QStringList left = keptIn(folder);
    QCOMPARE(left.size(), 1);
    QVERIFY(RecoveryFile::read(left.first(), false).ok());
    // Whatever the write was doing, the snapshot before it and the journals give back
    // every change up to the kill.
    const QByteArray text = RecoveredText::of(left.first());
    QCOMPARE(text.count('c'), kChurnBytes);
    QVERIFY(text.count('+') >= snapshots + 1);
    QCOMPARE(text.size(), kChurnBytes + text.count('+'));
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
    QCOMPARE(keptIn(folder).size(), 1);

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
    QCOMPARE(keptIn(folder).size(), 1);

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
    QVERIFY(first.typeAndSettle("first"));
    QVERIFY(second.typeAndSettle("second"));
    QCOMPARE(keptIn(folder).size(), 2);
    QCOMPARE(first.kept(), QByteArray("first"));
    QCOMPARE(second.kept(), QByteArray("second"));

    // A third instance takes neither, and says nothing.
    RecoveringWindow third(folder);
    third.window.Initialize(QString());
    StartupNotices::showWindow(third.window);
    QCOMPARE(third.window.Text1->text(), QByteArray());
    QVERIFY(third.prompts.asked().isEmpty());

    // One leaves with No: only its own text goes.
    first.prompts.answerMessage(UserPrompts::Answer::No);
    QVERIFY(first.window.close());
    QCOMPARE(keptIn(folder), QStringList{second.window.recovery()->snapshotPath()});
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
    QCOMPARE(window.window.sbPanel1->text(), RecoveryMessages::notKept());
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

void tst_frmMainRestore::sessionEndKeepsTheTextBeforeItAsks()
{
    // A session end that may ask still asks, but only once the text is on the disk: the
    // session may end before the answer comes.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QByteArray keptWhileAsked;
    {
        RecoveringWindow window(folder);
        window.window.Initialize(QString());
        StartupNotices::showWindow(window.window);
        QVERIFY(window.typeAndSettle("typed before the end"));
        window.prompts.beforeMessage = [&] {
            const QStringList kept = keptIn(folder);
            keptWhileAsked =
                kept.size() == 1 ? RecoveryFile::read(kept.first()).text : QByteArray();
        };
        window.prompts.answerMessage(UserPrompts::Answer::Cancel);
        QVERIFY(!window.window.sessionEnding(true));
        QCOMPARE(window.prompts.last(ScriptedPrompts::Kind::Message)->title,
                 QStringLiteral("Mirotype - Exit"));
        QCOMPARE(keptWhileAsked, QByteArray("typed before the end"));
        // Cancelled: editing goes on, kept as before.
        QVERIFY(window.typeAndSettle(" and after"));
        QCOMPARE(window.kept(), QByteArray("typed before the end and after"));
        // The session ends before the answer: as a kill leaves it.
        window.prompts.beforeMessage = [] {};
    }
    RecoveringWindow next(folder);
    next.window.Initialize(QString());
    StartupNotices::showWindow(next.window);
    QCOMPARE(next.window.Text1->text(), QByteArray("typed before the end and after"));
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

void tst_frmMainRestore::damagedJournalGivesBackWhatCameBefore()
{
    // A record garbled on the disk: the text comes back as it stood before it, the
    // notice says so and names where the journal is kept, and editing goes on.
    QTemporaryDir dir;
    const QString folder = dir.path();
    QString path;
    {
        RecoveringWindow crashed(folder);
        crashed.window.Initialize(QString());
        StartupNotices::showWindow(crashed.window);
        QVERIFY(crashed.typeAndSettle("abc"));
        QVERIFY(crashed.typeAndSettle("def"));
        path = crashed.window.recovery()->snapshotPath();
        // The window goes without its shutdown steps, as after a kill.
    }
    const QStringList journals = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files);
    QCOMPARE(journals.size(), 1);
    const QString journal = QDir(folder).filePath(journals.first());
    QByteArray bytes = TestFiles::readBytes(journal);
    const qsizetype record = RecoveryJournal::kRecordStart + 1 + RecoveryJournal::kRecordSuffix;
    // The fourth of six one-key records.
    bytes[bytes.size() - 3 * record + RecoveryJournal::kRecordStart] = 'X';
    QVERIFY(TestFiles::writeBytes(journal, bytes));

    RecoveringWindow next(folder);
    next.window.Initialize(QString());
    StartupNotices::showWindow(next.window);
    QCOMPARE(next.window.Text1->text(), QByteArray("abc"));
    const ScriptedPrompts::Asked *told = next.prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY(told);
    QCOMPARE(told->icon, UserPrompts::Icon::Warning);
    QVERIFY2(told->text.contains(QStringLiteral("restored")), qPrintable(told->text));
    const QString keptAside = RecoveryStore::keptAsidePath(journal);
    QVERIFY2(told->text.contains(RecoveryMessages::partlyRestored({keptAside})),
             qPrintable(told->text));
    QCOMPARE(TestFiles::readBytes(keptAside), bytes);
    // The caret stands after the last change that came back.
    QVERIFY(next.typeAndSettle("!"));
    QCOMPARE(next.kept(), QByteArray("abc!"));
    // A later start finds the same, whole: this instance lets go of it as a kill would.
    next.window.keepRecoveryIn(dir.filePath(QStringLiteral("elsewhere")));
    RecoveringWindow third(folder);
    third.window.Initialize(QString());
    StartupNotices::showWindow(third.window);
    QCOMPARE(third.window.Text1->text(), QByteArray("abc!"));
    QCOMPARE(third.prompts.last(ScriptedPrompts::Kind::Message)->icon,
             UserPrompts::Icon::Information);
}

void tst_frmMainRestore::statusBarTellsHowTextIsKept()
{
    QTemporaryDir dir;
    RecoveryKeeper::Faults faults;
    faults.writer = RecoveryWriter::Fault::NoThread;
    RecoveringWindow slow(dir.path(), faults);
    slow.window.Initialize(QString());
    StartupNotices::showWindow(slow.window);
    QTRY_COMPARE(slow.window.sbPanel1->text(), RecoveryMessages::keptSlowly());
    QVERIFY(slow.typeAndSettle("still kept"));
    QCOMPARE(slow.kept(), QByteArray("still kept"));
    RecoveringWindow usual(dir.filePath(QStringLiteral("other")));
    usual.window.Initialize(QString());
    StartupNotices::showWindow(usual.window);
    QVERIFY(usual.typeAndSettle("kept"));
    QCOMPARE(usual.window.sbPanel1->text(), QString());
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
    QVERIFY(window.typeAndSettle("abc"));
    QCOMPARE(keptIn(folder).size(), 1);
    using A = UserPrompts::Answer;
    if (how.startsWith(QLatin1String("save"))) {
        window.window.mnuFileSave_Click();
    } else if (how == QLatin1String("open")) {
        QVERIFY(window.window.OpenFile(file));
        QCOMPARE(keptIn(folder).size(), 1);
    } else {
        window.prompts.answerMessage(how == QLatin1String("no")    ? A::No
                                     : how == QLatin1String("yes") ? A::Yes
                                                                   : A::Cancel);
    }
    if (how.endsWith(QLatin1String("type")))
        QVERIFY(window.typeAndSettle("more"));
    if (!how.startsWith(QLatin1String("save")))
        QCOMPARE(window.window.close(), !kept);
    QCOMPARE(keptIn(folder).size(), kept ? 1 : 0);
    QCOMPARE(window.prompts.unexpected(), 0);
}

// Written out and not left to QTEST_MAIN, because the choice between child and tests has to be
// made before any test runs. The variable is put only into the child's environment, so the parent
// does not take this branch.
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
