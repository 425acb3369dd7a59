/*
 * Qt Test cases for how the main window opens, saves, clears and receives dropped files. Most
 * cases build a fresh EditedWindow, which starts with the text "edited, unsaved" and an earlier
 * file on disk, script the answers to the dialogs, run a command and then compare text,
 * CurrentFile, Saved, messages and bytes on disk. Answers must be queued before the command that
 * asks for them, since the command runs to its end inside the call. Cases that act in the middle
 * of a load do so from a handler on loadProgress, which runs while TryNormalOpen is still on the
 * stack.
 */
#include "controls/TextBox.h"
#include "main_window/EditedWindow.h"
#include "main_window/frmMain.h"
#include "resources/Resources.h"
#include "support/HeldOpenFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TestDrops.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QToolBar>
#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Section of the settings store that holds LastFile. The save cases seed or read that entry to
// tell a completed save from one that was cancelled or failed.
const QString kSection = QStringLiteral("Settings");
// Pairs of label and pattern separated by bars. The file dialog cases compare it with the recorded
// prompt character for character, so a change to the wording or spacing of the filter must be made
// here too.
const QString kFilter = QStringLiteral("ASCII Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

using Fixture = EditedWindow;

// The middle part holds commas, quotes, a CR with no LF after it, an LF with no CR before it and
// one full CR LF pair. A load that split the text at commas, stripped quotes or normalised line
// breaks would therefore fail an exact comparison.
QByteArray trickyBytes()
{
    return TestFiles::allByteValues() + QByteArray("one, \"two\" ,three\rlone CR\nlone LF\r\n") +
           TestFiles::allByteValues();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. A slot ending
// in _data fills the table for the slot of the same name, which then runs once for each row. The
// window fixture is a local of each test function, so no document, prompt or setting is carried
// from one row to the next through this class.
class tst_frmMainFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadStates_data();
    void loadStates();
    void openDialogAsked();
    void openCancelledChangesNothing();
    void loadFailureKeepsDocument_data();
    void loadFailureKeepsDocument();
    void fallbackHoldsBackCommands();
    void fallbackCancelKeepsDocument();
    void closeDuringFallback();
    void saveWritesTextAndOneLineBreak_data();
    void saveWritesTextAndOneLineBreak();
    void saveStates_data();
    void saveStates();
    void saveAsThenSave();
    void saveUnderFaults_data();
    void saveUnderFaults();
    void fileChangingWhileLoaded_data();
    void fileChangingWhileLoaded();
    void savedFileLoadsBackWithItsLineBreak();
    void newDiscardsText_data();
    void newDiscardsText();
    void dropOpensTheFirstFile_data();
    void dropOpensTheFirstFile();
};

void tst_frmMainFiles::initTestCase()
{
    // Several cases show a window and let it close. By default, closing the last visible window
    // asks the application to quit, which would disturb the event processing of the cases that
    // follow.
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

void tst_frmMainFiles::loadStates_data()
{
    QTest::addColumn<Load>("how");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("saved");
    // The last value is the Saved flag expected after a load. It is true for OpenFile alone: the
    // other three routines leave the document marked as unsaved even though its text equals the
    // file. Four routines with three contents each make twelve rows, and the routine's name in the
    // row title keeps the titles distinct.
    const QList<std::tuple<const char *, Load, bool>> routines = {
        {"OpenFile", Load::OpenFile, true},
        {"File > Open", Load::FileOpen, false},
        {"fallback", Load::Fallback, false},
        {"a drop, as File > Open", Load::Drop, false},
    };
    for (const auto &[name, how, saved] : routines) {
        QTest::addRow("%s: empty file", name) << how << QByteArray() << saved;
        QTest::addRow("%s: every byte, commas, quotes, lone CR and LF", name)
            << how << trickyBytes() << saved;
        QTest::addRow("%s: more than one piece", name)
            << how << trickyBytes().repeated(2000) << saved;
    }
}

void tst_frmMainFiles::loadStates()
{
    QFETCH(Load, how);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, saved);
    Fixture f;
    const QString path = f.file(QStringLiteral("chosen.txt"), bytes);
    f.load(how, path);
    QCOMPARE(f.window.Text1->text(), bytes);
    QCOMPARE(f.window.CurrentFile, path);
    QCOMPARE(f.window.Saved, saved);
    QCOMPARE(f.window.sbPanel3->text(), QStringLiteral("Line 0"));
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
    QCOMPARE(f.prompts.unexpected(), 0);
    QVERIFY(!f.window.isLoading());
}

void tst_frmMainFiles::openDialogAsked()
{
    Fixture f;
    f.load(Load::FileOpen, f.file(QStringLiteral("a.txt"), "a"));
    const auto *asked = f.prompts.last(ScriptedPrompts::Kind::OpenFile);
    // last() yields a pointer, so it is checked before the title and filter are read through it.
    // Without the check, a missing dialog would crash the run instead of failing this case.
    QVERIFY(asked);
    QCOMPARE(asked->title, QStringLiteral("Open"));
    QCOMPARE(asked->text, kFilter);
}

void tst_frmMainFiles::openCancelledChangesNothing()
{
    Fixture f;
    // Both values are tried because a cancel must leave the flag as it was. With one value alone,
    // code that forced Saved to that same value would go unnoticed.
    for (bool saved : {false, true}) {
        f.window.Saved = saved;
        // A null name stands for the Cancel button.
        f.prompts.answerFileName(QString());
        f.window.mnuFileOpen_Click();
        QCOMPARE(f.window.Text1->text(), QByteArray("edited, unsaved"));
        QCOMPARE(f.window.CurrentFile, f.earlier);
        QCOMPARE(f.window.Saved, saved);
    }
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
    QCOMPARE(f.prompts.unexpected(), 0);
}

void tst_frmMainFiles::loadFailureKeepsDocument_data()
{
    QTest::addColumn<Load>("how");
    // "missing", "folder", "fifo", "device", "huge": larger than memory and swap
    QTest::addColumn<QString>("target");
    // A fragment that the warning must contain, so that each target is refused for its own reason
    // and not by some general failure.
    QTest::addColumn<QString>("reason");
    const QList<std::pair<const char *, Load>> routines = {
        {"OpenFile", Load::OpenFile},
        {"File > Open and its fallback", Load::FileOpen},
        {"fallback", Load::Fallback},
        {"a drop, as File > Open", Load::Drop},
    };
    for (const auto &[name, how] : routines) {
        QTest::addRow("%s: missing", name) << how << "missing"
                                           << "does not exist";
        QTest::addRow("%s: folder", name) << how << "folder"
                                          << "folder";
        QTest::addRow("%s: larger than memory and swap", name) << how << "huge"
                                                               << "memory and swap is free";
#ifdef Q_OS_UNIX
        // Opening a fifo for reading normally blocks until something opens it for writing, and
        // /dev/zero never reaches an end. Both must be refused by their file type before any
        // attempt to read them through.
        QTest::addRow("%s: fifo", name) << how << "fifo"
                                        << "not a regular file";
        QTest::addRow("%s: /dev/zero", name) << how << "device"
                                             << "not a regular file";
#endif
    }
}

void tst_frmMainFiles::loadFailureKeepsDocument()
{
    QFETCH(Load, how);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    Fixture f;
    // Nothing creates this file, so the path serves the "missing" rows as it stands. The other
    // targets replace it below.
    QString path = f.dir.filePath(QStringLiteral("missing.txt"));
    if (target == QLatin1String("folder")) {
        path = f.dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(path));
    }
    if (target == QLatin1String("huge")) {
        // Sparse: it takes no room on the disk, and would take hours to read.
        path = f.dir.filePath(QStringLiteral("huge.txt"));
        // The QFile lives in this block, so it is closed before the load starts and the window
        // meets an ordinary file that nobody holds open.
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 4 shifted left by 40 is 4 * 2^40 = 4,398,046,511,104 bytes. The shift needs the 64-bit
        // type, as it would not fit a 32-bit int. A file system that refuses such a size skips
        // this row and leaves the others to run.
        if (!huge.resize(qint64(4) << 40))
            QSKIP("No sparse file of 4 TiB here");
    }
#ifdef Q_OS_UNIX
    if (target == QLatin1String("fifo")) {
        path = f.dir.filePath(QStringLiteral("fifo"));
        // encodeName turns the QString into the bytes that the system call expects. Mode 0600
        // gives read and write to the owner, so a refusal cannot be put down to missing
        // permissions.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    if (target == QLatin1String("device"))
        path = QStringLiteral("/dev/zero");
#endif
    QElapsedTimer clock;
    clock.start();
    f.load(how, path);
    // The refusal has to come from looking at the file, not from reading it. A load that started
    // on the huge file would run far past five seconds.
    QVERIFY(clock.elapsed() < 5000);

    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 1); // told once, not twice
    const auto *message = f.prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY2(message->text.contains(QDir::toNativeSeparators(path)), qPrintable(message->text));
    QVERIFY2(message->text.contains(reason), qPrintable(message->text));
    // A failed load is a Warning. The notice for a file that was loaded while it kept changing is
    // an Information, as fileChangingWhileLoaded checks.
    QCOMPARE(message->icon, UserPrompts::Icon::Warning);
    QCOMPARE(f.window.Text1->text(), QByteArray("edited, unsaved"));
    QCOMPARE(f.window.CurrentFile, f.earlier);
    QVERIFY(!f.window.Saved);
    // The fallback disables the menu bar and the text box while it reads, so its failure path has
    // to enable them again or the user could do nothing further with the kept document.
    QVERIFY(f.window.menuBar()->isEnabled());
    QVERIFY(f.window.Text1->isEnabled());
    QCOMPARE(f.prompts.unexpected(), 0);

    // Nothing was cleared, so a Save writes the edited text, not an empty one.
    f.window.mnuFileSave_Click();
    QCOMPARE(TestFiles::readBytes(f.earlier), QByteArray("edited, unsaved\r\n"));
}

// Checks that the window refuses commands between the pieces of a fallback load. The handler below
// runs inside TryNormalOpen, tries a shortcut and a key press at each piece, and records what it
// sees. After the load, the same shortcut must work again.
void tst_frmMainFiles::fallbackHoldsBackCommands()
{
    Fixture f;
    const QByteArray bytes = trickyBytes().repeated(4000); // a few pieces
    const QString path = f.file(QStringLiteral("long.txt"), bytes);
    f.window.show();
    // Qt delivers shortcuts to the active window. If the window were not active, Ctrl+N would do
    // nothing for that reason alone, and the checks in the handler would pass without proving that
    // the command was held back.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));

    int pieces = 0;
    // These flags start true and are combined with &&, so one bad piece keeps them false to the
    // end. They are checked after the load because a QVERIFY inside the lambda would return from
    // the lambda only and let the test body go on.
    bool heldBack = true;
    bool untouched = true;
    connect(&f.window, &frmMain::loadProgress, [&] {
        ++pieces;
        heldBack = heldBack && f.window.isLoading() && !f.window.menuBar()->isEnabled() &&
                   !f.window.tbToolBar->isEnabled() && !f.window.Text1->isEnabled();
        // Shortcuts and typing reach nothing while the read runs.
        QTest::keyClick(&f.window, Qt::Key_N, Qt::ControlModifier); // File > New
        QTest::keyClick(f.window.Text1, Qt::Key_X);
        // Ctrl+N getting through would empty the text and set CurrentFile to "Untitled"; the X key
        // would change the text. Comparing both values catches either one.
        untouched = untouched && f.window.Text1->text() == "edited, unsaved" &&
                    f.window.CurrentFile == f.earlier;
    });
    QVERIFY(f.window.TryNormalOpen(path));
    // With a single piece there would be no gap between reads, and the checks above would say
    // little about a long load.
    QVERIFY(pieces > 1);
    QVERIFY(heldBack);
    QVERIFY(untouched);
    QCOMPARE(f.window.Text1->text(), bytes);
    QCOMPARE(f.window.CurrentFile, path);
    QVERIFY(f.window.menuBar()->isEnabled());
    QVERIFY(f.window.tbToolBar->isEnabled());
    QVERIFY(f.window.Text1->isEnabled());
    QVERIFY(!f.window.isLoading());
    QCOMPARE(f.prompts.asked().size(), 0);

    // Afterwards the same shortcut reaches its command again. (A slow read shows the
    // progress dialog, which takes the activation; a window system gives it back to the
    // owner when the dialog closes, the offscreen platform does not.)
    if (!f.window.isActiveWindow())
        f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(&f.window, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(f.window.Text1->text(), QByteArray());
    QCOMPARE(f.window.CurrentFile, QStringLiteral("Untitled"));
}

// Cancels from inside the load. TryNormalOpen must return false and leave the earlier text, file
// name and Saved flag alone, which means the new text may not replace the old until the whole read
// has succeeded.
void tst_frmMainFiles::fallbackCancelKeepsDocument()
{
    Fixture f;
    const QString path = f.file(QStringLiteral("long.txt"), trickyBytes().repeated(4000));
    f.window.show();
    connect(&f.window, &frmMain::loadProgress, [&] {
        // The progress dialog's Cancel button.
        if (auto *dialog = f.window.findChild<QProgressDialog *>())
            dialog->cancel();
    });
    QVERIFY(!f.window.TryNormalOpen(path));
    QCOMPARE(f.window.Text1->text(), QByteArray("edited, unsaved"));
    QCOMPARE(f.window.CurrentFile, f.earlier);
    QVERIFY(!f.window.Saved);
    QCOMPARE(f.prompts.asked().size(), 0); // a cancel is not a failure
    QVERIFY(f.window.Text1->isEnabled());
}

// Closing the window in the middle of a load. The close is refused at first, since the load is
// still running on the window's own stack, and it takes effect once TryNormalOpen has returned and
// events are processed.
void tst_frmMainFiles::closeDuringFallback()
{
    Fixture f;
    f.window.Saved = true;
    const QString path = f.file(QStringLiteral("long.txt"), trickyBytes().repeated(4000));
    f.window.show();
    // Starts true so that the check below also fails if the handler never ran. close() returns
    // false when the window turns the request down.
    bool closedAtOnce = true;
    connect(&f.window, &frmMain::loadProgress, [&] {
        // Keeps the handler from closing a window that is already hidden, which would overwrite
        // the first answer.
        if (f.window.isVisible())
            closedAtOnce = f.window.close();
    });
    QVERIFY(!f.window.TryNormalOpen(path));
    QVERIFY(!closedAtOnce); // held until the read has unwound
    // The held close arrives through the event loop, so this polls while processing events, for at
    // most two seconds, instead of testing once.
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.isVisible(), 2000);
    QCOMPARE(f.window.Text1->text(), QByteArray("edited, unsaved"));
    QCOMPARE(f.prompts.unexpected(), 0);
}

void tst_frmMainFiles::saveWritesTextAndOneLineBreak_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("abc: five bytes") << QByteArray("abc");
    QTest::newRow("empty: two bytes") << QByteArray();
    QTest::newRow("every byte") << TestFiles::allByteValues();
}

// The line break is added whatever the text holds: "abc" gives 3 + 2 = 5 bytes and an empty
// document still gives 2. The size is checked as well as the content.
void tst_frmMainFiles::saveWritesTextAndOneLineBreak()
{
    QFETCH(QByteArray, text);
    Fixture f;
    const QString path = f.dir.filePath(QStringLiteral("out.txt"));
    f.window.Text1->setText(text);
    f.prompts.answerFileName(path);
    f.window.mnuFileSaveAs_Click();
    QCOMPARE(TestFiles::readBytes(path), text + "\r\n");
    QCOMPARE(QFileInfo(path).size(), text.size() + 2);
}

void tst_frmMainFiles::saveStates_data()
{
    QTest::addColumn<QString>("command"); // "Save" or "Save As"
    QTest::addColumn<bool>("untitled");   // the document has no file
    QTest::addColumn<QString>("answer");  // the dialog's answer: a name, "" = cancel
    // What stands at the destination before the command. With "read-only" or "in use" the file is
    // the chosen one, or the document's own file if the row has no answer.
    QTest::addColumn<QString>("target");  // "ok", "read-only", "in use"
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("dialogTitle"); // "" = no dialog
    QTest::newRow("Save, has a file") << "Save" << false << ""
                                      << "ok" << true << "";
    QTest::newRow("Save, untitled, name chosen") << "Save" << true << "new.txt"
                                                 << "ok" << true << "Save As...";
    QTest::newRow("Save, untitled, cancelled") << "Save" << true << ""
                                               << "ok" << false << "Save As...";
    QTest::newRow("Save As, name chosen") << "Save As" << false << "new.txt"
                                          << "ok" << true << "Save As...";
    QTest::newRow("Save As from untitled") << "Save As" << true << "new.txt"
                                           << "ok" << true << "Save As...";
    QTest::newRow("Save As, cancelled") << "Save As" << false << ""
                                        << "ok" << false << "Save As...";
    QTest::newRow("Save, read-only file") << "Save" << false << ""
                                          << "read-only" << false << "";
    QTest::newRow("Save As, onto a read-only file") << "Save As" << false << "locked.txt"
                                                    << "read-only" << false << "Save As...";
#ifdef Q_OS_WIN
    // Held open by another program without sharing: Windows' lock.
    QTest::newRow("Save, file in use") << "Save" << false << ""
                                       << "in use" << false << "";
    QTest::newRow("Save As, onto a file in use") << "Save As" << false << "busy.txt"
                                                 << "in use" << false << "Save As...";
#endif
    // The folder is not created by the test, so the dialog's answer is a path that cannot be
    // written. That must count as a failure with a warning, unlike a cancel.
    QTest::newRow("Save As, missing folder") << "Save As" << false << "no-folder/new.txt"
                                             << "ok" << false << "Save As...";
    QTest::newRow("Save, untitled, missing folder") << "Save" << true << "no-folder/new.txt"
                                                    << "ok" << false << "Save As...";
}

// One body for every save outcome. It prepares the destination, notes its bytes, runs the command
// and then checks one of two full sets of results: everything moved to the new file, or nothing
// changed at all.
void tst_frmMainFiles::saveStates()
{
    QFETCH(QString, command);
    QFETCH(bool, untitled);
    QFETCH(QString, answer);
    QFETCH(QString, target);
    QFETCH(bool, written);
    QFETCH(QString, dialogTitle);

    Fixture f;
    // A made-up earlier value. After a success it must have been replaced by the destination;
    // after a cancel or failure it must still be there.
    const QString lastFileBefore = QStringLiteral("/somewhere/before.txt");
    f.settings.store().write(kSection, QStringLiteral("LastFile"), lastFileBefore);
    if (untitled) {
        // New clears the text, so the text is put back afterwards. Titled and untitled rows can
        // then expect the same bytes on disk.
        f.window.mnuFileNew_Click();
        f.window.Text1->setText("edited, unsaved");
    }
    const QString fileBefore = f.window.CurrentFile;
    // An empty answer becomes a null name, which the scripted dialog gives back as a cancel. Other
    // answers are placed in the fixture's own folder.
    QString chosen = answer.isEmpty() ? QString() : f.dir.filePath(answer);
    if (target == QLatin1String("read-only")) {
        const QString locked = chosen.isEmpty() ? f.earlier : chosen;
        TestFiles::writeBytes(locked, "locked\r\n");
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup));
    }
#ifdef Q_OS_WIN
    if (target == QLatin1String("in use"))
        TestFiles::writeBytes(chosen.isEmpty() ? f.earlier : chosen, "busy\r\n");
#endif
    // With no chosen name this falls back to the document's file, so a cancelled Save As also
    // proves that the earlier file was left alone. For an untitled document it is the word
    // "Untitled", which the comparison of bytes further down leaves out.
    const QString destination = chosen.isEmpty() ? fileBefore : chosen;
    const QByteArray destinationBefore = TestFiles::readBytes(destination);
#ifdef Q_OS_WIN
    // The file is filled and its bytes are noted before it is held, because a file open without
    // sharing cannot be opened again. It is let go right after the command for the same reason, so
    // that the checks can read it.
    std::optional<HeldOpenFile> held;
    if (target == QLatin1String("in use")) {
        held.emplace(destination);
        QVERIFY(held->isHeld());
    }
#endif
    // An answer is queued only where a dialog is expected.
    if (!dialogTitle.isEmpty())
        f.prompts.answerFileName(chosen);

    if (command == QLatin1String("Save"))
        f.window.mnuFileSave_Click();
    else
        f.window.mnuFileSaveAs_Click();
#ifdef Q_OS_WIN
    held.reset();
#endif

    // An empty answer alone does not mean a cancel. The row "Save, read-only file" has an empty
    // answer and no dialog title, so this is false and one warning is expected; "Save As,
    // cancelled" has a title, so it is true and no message may appear.
    const bool cancelled = !dialogTitle.isEmpty() && chosen.isEmpty();
    if (dialogTitle.isEmpty()) {
        QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::SaveFile), 0);
    } else {
        const auto *asked = f.prompts.last(ScriptedPrompts::Kind::SaveFile);
        QVERIFY(asked);
        QCOMPARE(asked->title, dialogTitle);
        QCOMPARE(asked->text, kFilter);
    }
    if (written) {
        QCOMPARE(TestFiles::readBytes(destination), QByteArray("edited, unsaved\r\n"));
        QCOMPARE(f.window.CurrentFile, QDir::toNativeSeparators(destination));
        QVERIFY(f.window.Saved);
        QCOMPARE(f.settings.reopen().read(kSection, QStringLiteral("LastFile"), QString()),
                 QDir::toNativeSeparators(destination));
        QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 0);
    } else {
        // Cancelled or failed: nothing changes, and the earlier file is whole.
        QCOMPARE(f.window.CurrentFile, fileBefore);
        QVERIFY(!f.window.Saved);
        QCOMPARE(f.settings.reopen().read(kSection, QStringLiteral("LastFile"), QString()),
                 lastFileBefore);
        if (!destination.isEmpty() && destination != QLatin1String("Untitled"))
            QCOMPARE(TestFiles::readBytes(destination), destinationBefore);
        QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), cancelled ? 0 : 1);
        if (!cancelled) {
            const auto *message = f.prompts.last(ScriptedPrompts::Kind::Message);
            QVERIFY2(message->text.contains(QDir::toNativeSeparators(destination)),
                     qPrintable(message->text));
            QCOMPARE(message->icon, UserPrompts::Icon::Warning);
        }
    }
    QCOMPARE(f.prompts.unexpected(), 0);
}

// Save As moves the document to the new file for good: the next Save goes there without a dialog,
// and the earlier file keeps its old content.
void tst_frmMainFiles::saveAsThenSave()
{
    Fixture f;
    f.window.show();
    const QString second = QDir::toNativeSeparators(f.dir.filePath(QStringLiteral("second.txt")));
    f.prompts.answerFileName(second);
    f.window.mnuFileSaveAs_Click();
    // The window title is refreshed on the timer's tick. Raising the signal by name gives that
    // tick at once, with no wait for the interval.
    QVERIFY(QMetaObject::invokeMethod(f.window.Timer1, "timeout")); // the title's tick
    QCOMPARE(f.window.windowTitle(), QStringLiteral("second.txt - Mirotype"));

    // Puts the caret behind the last character, so the next line inserts "!" at the end. The edit
    // must also clear Saved.
    f.window.Text1->setSelStart(f.window.Text1->length());
    f.window.Text1->setSelText("!");
    QVERIFY(!f.window.Saved);
    f.window.mnuFileSave_Click(); // no dialog: the new name is the document's file
    // The count covers the whole test: the one dialog came from Save As, so the Save has added
    // none.
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::SaveFile), 1);
    QCOMPARE(TestFiles::readBytes(second), QByteArray("edited, unsaved!\r\n"));
    QCOMPARE(TestFiles::readBytes(f.earlier), QByteArray("earlier\r\n"));
    QCOMPARE(f.settings.store().read(kSection, QStringLiteral("LastFile"), QString()), second);
    QVERIFY(f.window.Saved);
    QCOMPARE(f.prompts.unexpected(), 0);
}

// A save whose new file is in place but whose close or folder sync failed is a save, with
// a warning; one that failed before is no save. Either way the user is told once.
void tst_frmMainFiles::saveUnderFaults_data()
{
    QTest::addColumn<bool>("saveAs");  // else Save of the document's own file
    QTest::addColumn<bool>("inPlace"); // a hard-linked file, rewritten where it stands
    // The faulted call and the error code travel through the table as plain ints. The fault
    // handler compares them as ints as well.
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("words");
#ifdef Q_OS_UNIX
    using Call = DocumentWriter::Call;
    const QString unconfirmed = QStringLiteral("could not confirm that it is on the disk");
    QTest::newRow("Save: the folder's sync fails")
        << false << false << int(Call::SyncFolder) << EIO << true << unconfirmed;
    QTest::newRow("Save: the close fails")
        << false << false << int(Call::Close) << EIO << true << unconfirmed;
    QTest::newRow("Save As: the close fails")
        << true << false << int(Call::Close) << EIO << true << unconfirmed;
    QTest::newRow("Save in place: the close fails")
        << false << true << int(Call::Close) << EIO << true << unconfirmed;
    // The warning for this row must carry the system's own text for EINVAL and must not speak of
    // changed text, so an error from the write may not be mistaken for a complaint about the
    // document's content.
    QTest::newRow("Save: a real EINVAL from the write")
        << false << false << int(Call::Write) << EINVAL << false << qt_error_string(EINVAL);
    QTest::newRow("Save As: the rename fails")
        << true << false << int(Call::Replace) << EIO << false << qt_error_string(EIO);
#endif
}

void tst_frmMainFiles::saveUnderFaults()
{
#ifndef Q_OS_UNIX
    QSKIP("The POSIX way of saving takes the faults");
#else
    QFETCH(bool, saveAs);
    QFETCH(bool, inPlace);
    QFETCH(int, call);
    QFETCH(int, error);
    QFETCH(bool, saved);
    QFETCH(QString, words);
    Fixture f;
    const QString lastFileBefore = QStringLiteral("/somewhere/before.txt");
    f.settings.store().write(kSection, QStringLiteral("LastFile"), lastFileBefore);
    QString target = f.earlier;
    if (saveAs) {
        target = f.file(QStringLiteral("chosen.txt"), "chosen before\r\n");
        f.prompts.answerFileName(target);
    }
    // The second link gives the file two names. Replacing it by a rename would leave the other
    // name on the old content, so such a file is rewritten in place. The link has to exist before
    // the save begins.
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(target).constData(),
                        QFile::encodeName(target + QStringLiteral(".link")).constData()),
                 0);
    const QByteArray before = TestFiles::readBytes(target);
    // Asked about each call that the writer makes. It returns the row's error for the chosen call
    // and 0, meaning no fault, for the others.
    f.window.setSaveFaults(
        [call, error](DocumentWriter::Call made) { return int(made) == call ? error : 0; });
    if (saveAs)
        f.window.mnuFileSaveAs_Click();
    else
        f.window.mnuFileSave_Click();

    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 1);
    const auto *message = f.prompts.last(ScriptedPrompts::Kind::Message);
    QCOMPARE(message->icon, UserPrompts::Icon::Warning);
    QVERIFY2(message->text.contains(target), qPrintable(message->text));
    QVERIFY2(message->text.contains(words), qPrintable(message->text));
    const QString lastFile =
        f.settings.reopen().read(kSection, QStringLiteral("LastFile"), QString());
    if (saved) {
        // The file holds the text: the state is that of a save.
        QVERIFY2(message->text.contains(QLatin1String("was saved")), qPrintable(message->text));
        QVERIFY2(message->text.contains(qt_error_string(error)), qPrintable(message->text));
        QCOMPARE(TestFiles::readBytes(target), QByteArray("edited, unsaved\r\n"));
        QVERIFY(f.window.Saved);
        QCOMPARE(f.window.CurrentFile, target);
        QCOMPARE(lastFile, target);
    } else {
        QVERIFY2(message->text.startsWith(QLatin1String("Cannot save")), qPrintable(message->text));
        QVERIFY2(!message->text.contains(QLatin1String("text changed")), qPrintable(message->text));
        // A save that failed before the new file was in place must leave the target's old bytes
        // whole, also when Save As was aimed at an existing file.
        QCOMPARE(TestFiles::readBytes(target), before);
        QVERIFY(!f.window.Saved);
        QCOMPARE(f.window.CurrentFile, f.earlier);
        QCOMPARE(lastFile, lastFileBefore);
    }
    QCOMPARE(f.prompts.unexpected(), 0);
#endif
}

// The fallback loader, whose pieces let a test change the file between them: a file that
// keeps changing is loaded as far as it stood when the last read began, with a notice; one
// cut shorter on every read is not loaded at all.
void tst_frmMainFiles::fileChangingWhileLoaded_data()
{
    QTest::addColumn<bool>("grows"); // else cut shorter
    QTest::newRow("a growing log") << true;
    QTest::newRow("cut shorter on every read") << false;
}

void tst_frmMainFiles::fileChangingWhileLoaded()
{
    QFETCH(bool, grows);
    Fixture f;
    // 4 << 20 is 4 MiB, large enough to be read in several pieces. In the cutting row each read
    // takes 1 MiB off the end: 4 MiB becomes 3, then 2, and so on.
    const QString path = f.file(QStringLiteral("log.txt"), QByteArray(4 << 20, 'l'));
    QFile writer(path);
    QVERIFY(writer.open(QIODevice::ReadWrite));
    // Starts an hour back and moves on by ten seconds with each change. The modification time thus
    // differs from one change to the next, however coarse the file system's clock is.
    QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-3600);
    qint64 first = 0; // the first piece's size: each read begins with one
    QByteArray atLastStart;
    connect(&f.window, &frmMain::loadProgress, this, [&](qint64 done, qint64) {
        if (first == 0)
            first = done;
        // A progress report equal to the first one marks the start of a new read, so the file is
        // changed once in each read and not at every piece.
        if (done != first)
            return;
        // Taken before the change and overwritten at each new read, so it ends up as the content
        // at the start of the last read. That is what the window must show for a growing file.
        atLastStart = TestFiles::readBytes(path);
        if (grows) {
            writer.seek(writer.size());
            writer.write(QByteArray(1000, 'g'));
        } else {
            writer.resize(writer.size() - (1 << 20));
        }
        // Pushes the bytes out of QFile's buffer before the time is set. A write that came later
        // would stamp the file with the current time again.
        writer.flush();
        stamp = stamp.addSecs(10);
        writer.setFileTime(stamp, QFileDevice::FileModificationTime);
    });
    // The call comes first in the condition, so it runs for both rows. The cutting row requires
    // false; for the growing row the message and the text below decide.
    QVERIFY(!f.window.TryNormalOpen(path) || grows);
    writer.close();

    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::Message), 1);
    const auto *message = f.prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY2(message->text.contains(QDir::toNativeSeparators(path)), qPrintable(message->text));
    if (grows) {
        QCOMPARE(message->icon, UserPrompts::Icon::Information);
        QVERIFY2(message->text.contains(QLatin1String("kept changing")), qPrintable(message->text));
        QVERIFY(f.window.Text1->text() == atLastStart);
        QVERIFY(TestFiles::readBytes(path).size() > atLastStart.size());
        QCOMPARE(f.window.CurrentFile, QDir::toNativeSeparators(path));
    } else {
        QCOMPARE(message->icon, UserPrompts::Icon::Warning);
        QVERIFY2(message->text.contains(QLatin1String("cut shorter")), qPrintable(message->text));
        QCOMPARE(f.window.Text1->text(), QByteArray("edited, unsaved"));
        QCOMPARE(f.window.CurrentFile, f.earlier);
    }
    QVERIFY(!f.window.Saved);
    QCOMPARE(f.prompts.unexpected(), 0);
}

// Loading does not take off the break that saving adds. The text comes back two bytes longer, and
// saving it again adds another pair, so the file ends with two breaks.
void tst_frmMainFiles::savedFileLoadsBackWithItsLineBreak()
{
    Fixture f;
    f.window.mnuFileSave_Click();
    f.window.OpenFile(f.earlier);
    QCOMPARE(f.window.Text1->text(), QByteArray("edited, unsaved\r\n"));
    f.window.mnuFileSave_Click();
    QCOMPARE(TestFiles::readBytes(f.earlier), QByteArray("edited, unsaved\r\n\r\n"));
}

void tst_frmMainFiles::newDiscardsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("savedBefore");
    // Saved stays true only where it was true and there was no text to clear. Discarding "text"
    // from a saved document gives false, while New on an empty, saved one leaves true.
    QTest::addColumn<bool>("savedAfter");
    QTest::newRow("modified text") << QByteArray("text") << false << false;
    QTest::newRow("saved text") << QByteArray("text") << true << false;
    QTest::newRow("already empty, saved") << QByteArray() << true << true;
    QTest::newRow("already empty, unsaved") << QByteArray() << false << false;
}

void tst_frmMainFiles::newDiscardsText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, savedBefore);
    QFETCH(bool, savedAfter);
    Fixture f;
    f.window.show();
    f.window.Text1->setText(text);
    // Set after the text, so that the change of text cannot overwrite the value under test.
    f.window.Saved = savedBefore;
    // The default "x" tells a missing entry from an empty one. If New wrote an empty LastFile, the
    // second read would give "" and not "x".
    const QString lastFile = f.settings.store().read(kSection, QStringLiteral("LastFile"), "x");
    f.window.mnuFileNew_Click();
    QCOMPARE(f.window.Text1->text(), QByteArray());
    QCOMPARE(f.window.CurrentFile, QStringLiteral("Untitled"));
    QCOMPARE(f.window.Saved, savedAfter);
    QCOMPARE(f.settings.store().read(kSection, QStringLiteral("LastFile"), "x"), lastFile);
    QVERIFY(QMetaObject::invokeMethod(f.window.Timer1, "timeout")); // the title's tick
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Untitled - Mirotype"));
    QVERIFY(f.prompts.asked().isEmpty()); // no question about the discarded text

    // The next Save asks for a name.
    f.prompts.answerFileName(QString());
    f.window.mnuFileSave_Click();
    QCOMPARE(f.prompts.count(ScriptedPrompts::Kind::SaveFile), 1);
}

void tst_frmMainFiles::dropOpensTheFirstFile_data()
{
    QTest::addColumn<bool>("onToolbar"); // else on the text box
    QTest::newRow("on the text box") << false;
    QTest::newRow("on the toolbar") << true;
}

void tst_frmMainFiles::dropOpensTheFirstFile()
{
    QFETCH(bool, onToolbar);
    Fixture f;
    const QString first = f.file(QStringLiteral("first.txt"), "first\r\n");
    const QString second = f.file(QStringLiteral("second.txt"), "second\r\n");
    // A drop on the text box goes to its viewport, the child widget that receives the mouse and
    // drag events of a scrolling area.
    QWidget *target =
        onToolbar ? static_cast<QWidget *>(f.window.tbToolBar) : f.window.Text1->viewport();
    const QPoint at = onToolbar ? QPoint(f.window.tbToolBar->width() - 5, 5) : QPoint(5, 5);
    const std::unique_ptr<QMimeData> mime(TestDrops::filesData({first, second}));
    // Both files are in one drop. The first alone is opened, and the second is ignored without a
    // message.
    QVERIFY(TestDrops::drop(target, at, *mime));
    QCOMPARE(f.window.Text1->text(), QByteArray("first\r\n"));
    QCOMPARE(f.window.CurrentFile, first);
    QVERIFY(!f.window.Saved);
    QCOMPARE(f.prompts.asked().size(), 0); // no dialog, no question

    // Text dropped outside the text box is not taken.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    // Aimed at the toolbar in both rows, whatever target the file drop had. The refusal must leave
    // the opened text as it is.
    QVERIFY(!TestDrops::drop(f.window.tbToolBar, at, text));
    QCOMPARE(f.window.Text1->text(), QByteArray("first\r\n"));
}

// Supplies main(), which creates the application object and runs the slots. The include that
// follows brings in moc's output, needed here because a class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_MAIN(tst_frmMainFiles)
#include "tst_frmmain_files.moc"
