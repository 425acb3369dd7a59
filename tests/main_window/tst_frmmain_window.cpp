/*
 * Drives a real frmMain from the outside and checks its line indicator, its questions on leaving,
 * the area its text box fills and its keyboard way into the menu bar. A test builds temporary
 * settings, scripted prompts and a window that is handed both, so runs share no stored state.
 * Answers must be queued before the action that asks, because the prompts reply from the script
 * while that action is still running. Afterwards the tests look at what was asked, at the window's
 * public controls and at the files on disk.
 */
#include "controls/TextBox.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "main_window/frmMain.h"
#include "main_window/StartupNotices.h"
#include "main_window/WindowPlacement.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "resources/Resources.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

const QString kSection = QStringLiteral("Settings");
const QString kQuestion = QStringLiteral("Do you want to save your work before you exit?");

QString panel3(const frmMain &window)
{
    return window.sbPanel3->text();
}

// A stored setting as the next run reads it, from the file.
QString stored(const TempSettings &settings, const char *key)
{
    // Opens a second store on the same file, so the value must really have reached the disk and
    // not just the store the window writes through.
    return SettingsStore(settings.iniPath()).read(kSection, QLatin1String(key), QString());
}

// The window's position in twips, written with seven significant digits.
QString leftTwips(const frmMain &window)
{
    // The 'g' format drops trailing zeros after the point: at 15 twips a pixel, 200 pixels gives
    // "3000".
    return QString::number(Twips::fromPixelsX(window.pos().x(), &window), 'g', 7);
}

QString topTwips(const frmMain &window)
{
    return QString::number(Twips::fromPixelsY(window.pos().y(), &window), 'g', 7);
}

// Where the text box must stand: right under the visible toolbar (or the menu bar),
// right above the visible status bar (or the window's bottom), the full width.
QRect expectedTextArea(const frmMain &window)
{
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A toolbar from y 20
    // with height 24 has its bottom at 43, so the text starts at 44.
    const int top = window.tbToolBar->isVisible() ? window.tbToolBar->geometry().bottom() + 1
                                                  : window.menuBar()->geometry().bottom() + 1;
    // The top of the status bar is already the first row below the text, so nothing is added. With
    // no status bar, a window 300 high and a top of 44 leave 256 rows.
    const int bottom =
        window.sbStatusBar->isVisible() ? window.sbStatusBar->geometry().top() : window.height();
    return QRect(0, top, window.width(), bottom - top);
}

// A shown window whose text has never been saved: leaving it asks first.
struct UnsavedWindow
{
    TempSettings settings;
    ScriptedPrompts prompts;
    // Members are built in declaration order and destroyed in reverse. The window must stay last,
    // because its initializer uses the two members above and it must be gone before they are.
    frmMain window{prompts, settings.store()};

    bool show()
    {
        window.show();
        window.Text1->setText("unsaved");
        // Returns the result instead of checking it here: QVERIFY leaves the function it stands in
        // with a plain return, so the test itself has to make the check.
        return QTest::qWaitForWindowExposed(&window);
    }
};

// A window shown, active, with text in its focused text box: keys take the real road.
struct ActiveWindow
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window{prompts, settings.store()};

    bool show(const QByteArray &text)
    {
        window.show();
        // Activation comes first, since a widget gets the real keyboard focus only in the active
        // window. The result is kept so that focus and text are set before the caller checks it.
        const bool active = QTest::qWaitForWindowActive(&window);
        window.Text1->setFocus();
        window.Text1->setText(text);
        return active;
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. initTestCase runs once before
// the others, and a slot ending in _data supplies the rows for the test whose name it extends,
// which then runs once for each row.
class tst_frmMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // the line indicator
    void lineIndicator_data();
    void lineIndicator();
    void refreshedOnlyByItsEvents();
    void programChangesRefresh();
    void orderWithinOneKeystroke();
    void moreThan32767Lines();

    // the exit prompt
    void exitPrompt_data();
    void exitPrompt();
    void exitStoresThePositionOfAnOrdinaryWindow_data();
    void exitStoresThePositionOfAnOrdinaryWindow();
    void exitWithUnwritableSettingsStillAsks();
    void exitClosesOtherWindows();
    void sessionEnd_data();
    void sessionEnd();
    void sessionEndThenWorkingOnAsksAgain();
    void closeWhileTheExitPromptIsOpen();

    // the layout
    void layoutBetweenVisibleBars_data();
    void layoutBetweenVisibleBars();
    void viewItemsToggleBarAndCheckTogether();
    void toolbarKeepsItsDesignHeight();
    void layoutAfterMinimizeAndRestore();

    // The keyboard's way into the menu bar.
    void f10SelectsTheFirstMenu_data();
    void f10SelectsTheFirstMenu();
    void f10ThenDownOpensTheFirstMenu();
};

void tst_frmMainWindow::initTestCase()
{
    // Tests close their last visible window and then carry on. With Qt's default setting, that
    // close would ask the whole application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

// Anchor and caret are byte offsets into the text, and lines are numbered from 0. The expected
// line is the number of CR LF pairs before the lower end of the selection, with a pair already
// counted once its CR has been passed.
void tst_frmMainWindow::lineIndicator_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("line");
    const QByteArray ab("a\r\nb");
    const QByteArray four("zero\r\none\r\ntwo\r\nthree");
    // The ll suffix gives the values the type of the qint64 columns. Qt Test checks the types when
    // the row is filled, so a plain 0 would be refused.
    QTest::newRow("empty text") << QByteArray() << 0ll << 0ll << 0ll;
    QTest::newRow("offset 0") << four << 0ll << 0ll << 0ll;
    QTest::newRow("end of first line") << ab << 1ll << 1ll << 0ll;
    QTest::newRow("between CR and LF counts the pair") << ab << 2ll << 2ll << 1ll;
    QTest::newRow("start of second line") << ab << 3ll << 3ll << 1ll;
    QTest::newRow("after b") << ab << 4ll << 4ll << 1ll;
    // A lone LF or a lone CR is not a line break here: the caret stands after three of them and
    // the line is still 0.
    QTest::newRow("LF only") << QByteArray("a\nb\nc\n") << 6ll << 6ll << 0ll;
    QTest::newRow("CR only") << QByteArray("a\rb\rc\r") << 6ll << 6ll << 0ll;
    QTest::newRow("LF CR is no pair") << QByteArray("a\n\rb") << 4ll << 4ll << 0ll;
    // The lines start at 0, 6, 11 and 16, and "three" ends at 21, so three pairs lie before the
    // caret.
    QTest::newRow("end of four lines") << four << 21ll << 21ll << 3ll;
    // "one" starts at 6, "three" at 16: the lower end counts, either way round.
    QTest::newRow("selection second to fourth line") << four << 7ll << 18ll << 1ll;
    // Anchor 18 and caret 7 give the lower end 7, inside "one", so the line is 1 and not the 3
    // that offset 18 would give.
    QTest::newRow("same selection made backwards") << four << 18ll << 7ll << 1ll;
}

void tst_frmMainWindow::lineIndicator()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, anchor);
    QFETCH(qint64, caret);
    QFETCH(qint64, line);
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Text1->setText(text);
    window.Text1->document()->setSelection(anchor, caret);
    // Setting the selection by program does not refresh the panel, so the test asks for the
    // refresh itself. The window need not be shown for this.
    window.GetCurrentPos();
    QCOMPARE(panel3(window), QStringLiteral("Line %1").arg(line));
    // LineCount is the line of the caret and not the total: the row "offset 0" expects 0 from a
    // text of four lines.
    QCOMPARE(window.LineCount, line);
    QCOMPARE(window.GetCurrentLine(), line);
}

void tst_frmMainWindow::refreshedOnlyByItsEvents()
{
    ActiveWindow f;
    QVERIFY(f.show("a\r\nb\r\nc"));
    frmMain &window = f.window;
    QCOMPARE(panel3(window), QStringLiteral("Line 0"));

    // Moving the caret by program, Select All or the mouse refreshes nothing.
    window.Text1->setSelStart(7);
    window.Text1->selectAll();
    QCoreApplication::processEvents(); // anything these posted has run
    QCOMPARE(panel3(window), QStringLiteral("Line 0"));

    // A key release brings it up to date: a navigation key makes no character and no
    // change, so only its release counts.
    window.Text1->setSelStart(7);
    // Press and release are sent apart so that the panel can be read between them. The caret is
    // already at the end of the text, so the key cannot move it.
    QTest::keyPress(window.Text1, Qt::Key_Right);
    QCOMPARE(panel3(window), QStringLiteral("Line 0"));
    QTest::keyRelease(window.Text1, Qt::Key_Right);
    QCOMPARE(panel3(window), QStringLiteral("Line 2"));

    // A held key repeats: the releases that come with its repeats refresh nothing, so
    // the indicator keeps the value from before the key went down.
    window.Text1->setSelStart(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(window.Text1, &press);
    // The event is built by hand because its last argument marks it as an auto-repeat, which
    // QTest::keyRelease offers no way to set.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(window.Text1, &repeatRelease);
    QCOMPARE(panel3(window), QStringLiteral("Line 2")); // still the value from before
    QTest::keyRelease(window.Text1, Qt::Key_Down);
    QCOMPARE(panel3(window), QStringLiteral("Line 1"));
}

void tst_frmMainWindow::programChangesRefresh()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Text1->setText("first");
    // Set by hand, so that the check below can see the insertion clear it again.
    window.Saved = true;
    window.Text1->setSelStart(5);
    window.Text1->setSelText("\r\nsecond\r\n");
    QVERIFY(!window.Saved);
    QCOMPARE(panel3(window), QStringLiteral("Line 2"));
    window.mnuFileNew_Click();
    QCOMPARE(panel3(window), QStringLiteral("Line 0"));
}

void tst_frmMainWindow::orderWithinOneKeystroke()
{
    ActiveWindow f;
    QVERIFY(f.show("a"));
    frmMain &window = f.window;
    window.Text1->setSelStart(1);

    // Connected after the window's own handlers, so each sees the panel they left.
    QStringList seen;
    connect(window.Text1, &TextBox::KeyPress, [&] { seen << "KeyPress " + panel3(window); });
    connect(window.Text1, &TextBox::Change, [&] { seen << "Change " + panel3(window); });
    connect(window.Text1, &TextBox::KeyUp, [&] { seen << "KeyUp " + panel3(window); });
    QTest::keyClick(window.Text1, Qt::Key_Return);

    QCOMPARE(window.Text1->text(), QByteArray("a\r\n"));
    // The extra parentheses keep the commas inside the braces from being taken as separate
    // arguments of the macro.
    QCOMPARE(seen, (QStringList{"KeyPress Line 0", "Change Line 1", "KeyUp Line 1"}));
}

// Goes beyond what a signed 16-bit number can hold, so a line number squeezed into one anywhere on
// the way would come out wrong.
void tst_frmMainWindow::moreThan32767Lines()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    const qint64 lines = 100000;
    window.Text1->setText(QByteArray("x\r\n").repeated(int(lines)));
    window.Text1->setSelStart(window.Text1->length());
    window.GetCurrentPos();
    QCOMPARE(panel3(window), QStringLiteral("Line 100000"));
    QCOMPARE(window.LineCount, lines);
    window.Text1->setSelStart(3 * 40000);
    window.GetCurrentPos();
    QCOMPARE(panel3(window), QStringLiteral("Line 40000"));
}

// The window stays open in the Cancel rows and in the rows where Yes does not lead to a written
// file. No closes it and leaves the disk as it was.
void tst_frmMainWindow::exitPrompt_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAnswer"); // the Save As dialog's, when asked: "" = cancel
    QTest::addColumn<bool>("readOnly");      // the document's file cannot be written
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    using A = UserPrompts::Answer;
    QTest::newRow("No, untitled") << true << int(A::No) << "" << false << true << false;
    QTest::newRow("No, named file") << false << int(A::No) << "" << false << true << false;
    QTest::newRow("Cancel") << false << int(A::Cancel) << "" << false << false << false;
    QTest::newRow("Cancel, untitled") << true << int(A::Cancel) << "" << false << false << false;
    QTest::newRow("Yes, named file") << false << int(A::Yes) << "" << false << true << true;
    QTest::newRow("Yes, untitled, name chosen")
        << true << int(A::Yes) << "chosen.txt" << false << true << true;
    QTest::newRow("Yes, untitled, Save As cancelled stays open")
        << true << int(A::Yes) << "" << false << false << false;
    QTest::newRow("Yes, save fails stays open")
        << false << int(A::Yes) << "" << true << false << false;
}

void tst_frmMainWindow::exitPrompt()
{
    QFETCH(bool, untitled);
    QFETCH(int, answer);
    QFETCH(QString, saveAnswer);
    QFETCH(bool, readOnly);
    QFETCH(bool, closes);
    QFETCH(bool, written);

    QTemporaryDir dir;
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    // The file is written for untitled rows too, but only the others open it. Its old content
    // later shows whether a named document was overwritten.
    QVERIFY(TestFiles::writeBytes(file, "old\r\n"));
    if (!untitled)
        QVERIFY(window.OpenFile(file));
    // Must follow OpenFile: it is this change that makes the document unsaved and so brings up the
    // question.
    window.Text1->setText("new text");
    // Comes after the file has been created and opened, because from here on it cannot be written.
    if (readOnly)
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    prompts.answerMessage(UserPrompts::Answer(answer));
    // Only an untitled document answered with Yes leads on to the Save As dialog, so a file name
    // is queued just for that case.
    const bool asksName = untitled && answer == int(UserPrompts::Answer::Yes);
    // An empty answer must stay empty to count as a cancelled dialog. Joined to the folder, it
    // would turn into a path.
    const QString chosen = saveAnswer.isEmpty() ? QString() : dir.filePath(saveAnswer);
    if (asksName)
        prompts.answerFileName(chosen);

    window.mnuFileExit_Click();

    // The exit question has to be the very first thing asked, ahead of any Save As dialog.
    const auto *question = prompts.asked().value(0).kind == ScriptedPrompts::Kind::Message
                               ? &prompts.asked().at(0)
                               : nullptr;
    QVERIFY(question);
    // The question is followed by a blank line and the document's name without its folder, for
    // example "notes.txt".
    QCOMPARE(question->text,
             kQuestion + "\r\n\r\n" + (untitled ? QStringLiteral("Untitled") : "notes.txt"));
    QCOMPARE(question->title, QStringLiteral("Mirotype - Exit"));
    QCOMPARE(question->buttons, UserPrompts::Buttons::YesNoCancel);
    QCOMPARE(question->defaultAnswer, UserPrompts::Answer::Yes);
    QCOMPARE(question->icon, UserPrompts::Icon::None);
    if (asksName)
        QCOMPARE(prompts.last(ScriptedPrompts::Kind::SaveFile)->title,
                 QStringLiteral("Save As..."));
    QCOMPARE(prompts.unexpected(), 0);

    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(window.Text1->text(), QByteArray("new text")); // kept, whatever happened
    const QString target = untitled ? chosen : file;
    // The text box holds "new text" while the file gets "new text\r\n", since saving ends the last
    // line. When nothing was written, a named file must still hold its old line.
    if (written)
        QCOMPARE(TestFiles::readBytes(target), QByteArray("new text\r\n"));
    else if (!untitled)
        QCOMPARE(TestFiles::readBytes(file), QByteArray("old\r\n"));
    // Answering No closes the window without marking the text as saved, so Saved follows the
    // writing and not the closing.
    QCOMPARE(window.Saved, written);
    // One message is the exit question and the other reports the failed save. No answer was queued
    // for the second one.
    if (readOnly) // the failure was told, not swallowed
        QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 2);

    // The position is stored before the question, also when the answer is Cancel.
    QCOMPARE(stored(settings, "MainLeft"), leftTwips(window));
    QCOMPARE(stored(settings, "MainTop"), topTwips(window));
}

void tst_frmMainWindow::exitStoresThePositionOfAnOrdinaryWindow_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("state"); // Qt::WindowState the window is in when it exits
    QTest::addColumn<bool>("stores");
    // A saved document: the window closes without a question.
    QTest::newRow("saved, normal") << "-N" << int(Qt::WindowNoState) << true;
    QTest::newRow("maximized") << "" << int(Qt::WindowMaximized) << true;
    // A minimized window's position is not one to come back to.
    QTest::newRow("minimized") << "" << int(Qt::WindowMinimized) << false;
}

void tst_frmMainWindow::exitStoresThePositionOfAnOrdinaryWindow()
{
    QFETCH(QString, argument);
    QFETCH(int, state);
    QFETCH(bool, stores);

    TempSettings settings;
    // Known old values let the end of the test tell a position that was stored from one that was
    // left alone.
    settings.store().write(kSection, QStringLiteral("MainLeft"), QStringLiteral("111"));
    settings.store().write(kSection, QStringLiteral("MainTop"), QStringLiteral("222"));
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(argument);
    switch (Qt::WindowState(state)) {
    case Qt::WindowMinimized:
        // Gives the window an ordinary position first, 4500 by 3000 twips at 15 twips a pixel, so
        // there is a usable one that must still not be stored.
        window.move(300, 200);
        window.showMinimized();
        // Asks for the state instead of waiting for exposure, because a minimized window may never
        // be exposed and the wait would then run out.
        QVERIFY(window.isMinimized());
        break;
    case Qt::WindowMaximized:
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        break;
    default:
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        break;
    }
    QVERIFY(window.close());
    // The text was not touched after Initialize, so closing has nothing to ask about.
    QVERIFY(prompts.asked().isEmpty());
    QCOMPARE(stored(settings, "MainLeft"), stores ? leftTwips(window) : QStringLiteral("111"));
    QCOMPARE(stored(settings, "MainTop"), stores ? topTwips(window) : QStringLiteral("222"));
}

void tst_frmMainWindow::exitWithUnwritableSettingsStillAsks()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    QVERIFY(TestFiles::writeBytes(blocker, "x"));
    // The path runs through a plain file as if it were a folder. No settings file can be created
    // there, whatever rights the test runs with.
    SettingsStore unwritable(blocker + QStringLiteral("/settings.ini"));
    ScriptedPrompts prompts;
    frmMain window(prompts, unwritable);
    window.show();
    window.Text1->setText("unsaved");
    prompts.answerMessage(UserPrompts::Answer::Cancel);
    QVERIFY(!window.close());
    // The exit question is the only message: failing to store the position neither adds one of its
    // own nor stops the question.
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    prompts.answerMessage(UserPrompts::Answer::No);
    QVERIFY(window.close());
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_frmMainWindow::exitClosesOtherWindows()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.show();
    // This window has no parent and is never handed to the main window, so leaving has to reach it
    // through the application.
    QWidget other;
    other.show();
    QWidget hidden; // never shown: left alone
    QVERIFY(other.isVisible());
    window.Text1->setText("unsaved");
    prompts.answerMessage(UserPrompts::Answer::Cancel);
    QVERIFY(!window.close());
    QVERIFY(!other.isVisible()); // closed, and not reopened by the Cancel
    QVERIFY(window.isVisible());
}

void tst_frmMainWindow::sessionEnd_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<bool>("keptForRecovery"); // the next start restores the text
    QTest::newRow("saved") << true << true << -1 << true << false;
    QTest::newRow("unsaved, No") << false << true << int(UserPrompts::Answer::No) << true << false;
    // Kept before the question, and still kept while the program goes on unsaved.
    QTest::newRow("unsaved, Cancel")
        << false << true << int(UserPrompts::Answer::Cancel) << false << true;
    // The session may end although the text is unsaved. The recovery copy is then what carries the
    // text into the next start.
    QTest::newRow("unsaved, nothing may be asked") << false << false << -1 << true << true;
}

// Plays two runs of the program over one recovery folder. The first is told that the session ends
// and is then closed; the second starts on the same folder and must show the text exactly when the
// first run left it there.
void tst_frmMainWindow::sessionEnd()
{
    QFETCH(bool, saved);
    QFETCH(bool, mayAsk);
    QFETCH(int, answer);
    QFETCH(bool, mayEnd);
    QFETCH(bool, keptForRecovery);

    QTemporaryDir recoveryFolder;
    TempSettings settings;
    ScriptedPrompts prompts;
    // Held by pointer so that the first window can be destroyed in the middle of the test, before
    // the second one opens the same folder.
    auto ending = std::make_unique<frmMain>(prompts, settings.store());
    frmMain &window = *ending;
    // Set before the text changes, so that the recovery copy goes to the test's own folder from
    // the start.
    window.keepRecoveryIn(recoveryFolder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(200, 150);
    if (!saved)
        window.Text1->setText("unsaved");
    if (answer >= 0)
        prompts.answerMessage(UserPrompts::Answer(answer));

    QCOMPARE(window.sessionEnding(mayAsk), mayEnd);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), answer >= 0 ? 1 : 0);
    if (answer >= 0)
        QCOMPARE(prompts.last(ScriptedPrompts::Kind::Message)->title,
                 QStringLiteral("Mirotype - Exit"));
    QCOMPARE(prompts.unexpected(), 0);
    // The position is stored whatever the answer, as on every exit.
    QCOMPARE(stored(settings, "MainLeft"),
             WindowPlacement::twipsText(Twips::fromPixelsX(window.pos().x(), &window)));
    // sessionEnding only answers whether the session may end. It leaves the window open and the
    // text in place, and the closing comes separately.
    QVERIFY(window.isVisible());
    QCOMPARE(window.Text1->text(), saved ? QByteArray() : QByteArray("unsaved"));

    if (mayEnd) {
        // The quit that follows closes the window without asking (again) ...
        QVERIFY(window.close());
        QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), answer >= 0 ? 1 : 0);
    } else {
        // ... while a refused session end leaves the next close to ask as always.
        prompts.answerMessage(UserPrompts::Answer::Cancel);
        QVERIFY(!window.close());
        QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 2);
    }

    // A session end keeps the text at once, with no delay, before it asks: the next
    // start restores it. Where the user answered No, or nothing was unsaved, nothing is
    // kept.
    const RecoveryFile::Contents kept = RecoveryFile::read(window.recovery()->snapshotPath());
    QCOMPARE(kept.ok(), keptForRecovery);
    if (keptForRecovery)
        QCOMPARE(kept.text, QByteArray("unsaved"));
    // The reference window points to the object destroyed here and must not be used below this
    // line.
    ending.reset(); // the program ends
    // The second run has fresh settings, so the recovery folder is the only thing that joins it to
    // the first.
    TempSettings nextSettings;
    ScriptedPrompts nextPrompts;
    frmMain next(nextPrompts, nextSettings.store());
    next.keepRecoveryIn(recoveryFolder.path());
    next.Initialize(QString());
    QCOMPARE(next.Text1->text(), keptForRecovery ? QByteArray("unsaved") : QByteArray());
    // Restored text counts as unsaved, since it has not been written to any document file.
    QCOMPARE(next.Saved, !keptForRecovery);
    // Showing the window through StartupNotices brings one message when text was restored, and
    // none otherwise.
    StartupNotices::showWindow(next);
    QCOMPARE(nextPrompts.count(ScriptedPrompts::Kind::Message), keptForRecovery ? 1 : 0);
}

void tst_frmMainWindow::sessionEndThenWorkingOnAsksAgain()
{
    // A session end that another program cancelled: once the user types again, leaving
    // asks as always.
    UnsavedWindow f;
    QVERIFY(f.show());
    auto &window = f.window;
    auto &prompts = f.prompts;
    prompts.answerMessage(UserPrompts::Answer::No);
    QVERIFY(window.sessionEnding(true));
    // End only moves the caret and leaves the text as it is, yet this key is enough to make the
    // next close ask again. Without it, the earlier No would let the window close silently, as
    // sessionEnd checks.
    QTest::keyClick(window.Text1, Qt::Key_End);
    prompts.answerMessage(UserPrompts::Answer::Cancel);
    QVERIFY(!window.close());
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 2);
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_frmMainWindow::closeWhileTheExitPromptIsOpen()
{
    // A second request to leave while the prompt is open waits for the first answer.
    UnsavedWindow f;
    QVERIFY(f.show());
    auto &window = f.window;
    auto &prompts = f.prompts;
    // Starts as true, so the test also fails if the nested request is never made.
    bool secondClosed = true;
    int nested = 0;
    // Runs while the exit prompt is being answered, which puts the second request inside the
    // first. The counter lets it happen just once; if the nested request did ask, the hook would
    // otherwise call itself again.
    prompts.beforeMessage = [&] {
        if (nested++ == 0)
            secondClosed = window.sessionEnding(true);
    };
    prompts.answerMessage(UserPrompts::Answer::Cancel);
    QVERIFY(!window.close());
    QVERIFY(!secondClosed);
    // One message in all: the nested request was refused without a question of its own.
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
}

void tst_frmMainWindow::layoutBetweenVisibleBars_data()
{
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<bool>("statusBar");
    QTest::addColumn<QSize>("size");
    // A default QSize is invalid and stands for a window that is not resized. Four sizes with four
    // combinations of bars make 16 rows.
    for (const QSize &size : {QSize(), QSize(900, 700), QSize(260, 180), QSize(1600, 4000)}) {
        const QByteArray at = size.isValid() ? QByteArray::number(size.width()) + "x" +
                                                   QByteArray::number(size.height())
                                             : QByteArray("design size");
        QTest::addRow("both bars, %s", at.constData()) << true << true << size;
        QTest::addRow("toolbar only, %s", at.constData()) << true << false << size;
        QTest::addRow("status bar only, %s", at.constData()) << false << true << size;
        QTest::addRow("no bars, %s", at.constData()) << false << false << size;
    }
}

void tst_frmMainWindow::layoutBetweenVisibleBars()
{
    QFETCH(bool, toolbar);
    QFETCH(bool, statusBar);
    QFETCH(QSize, size);
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    if (size.isValid())
        window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.Text1->geometry(), expectedTextArea(window));

    // At once, without waiting for the next event.
    if (!toolbar)
        window.mnuViewToolbar_Click();
    if (!statusBar)
        window.mnuViewStatusBar_Click();
    QCOMPARE(window.tbToolBar->isVisible(), toolbar);
    QCOMPARE(window.sbStatusBar->isVisible(), statusBar);
    // Compared directly and not with QTRY_COMPARE, so the layout must be finished when the click
    // procedure returns.
    QCOMPARE(window.Text1->geometry(), expectedTextArea(window));

    // And after a resize.
    window.resize(window.width() + 37, window.height() + 53);
    // A resize may reach the window through a later event, so this comparison is allowed to wait.
    QTRY_COMPARE(window.Text1->geometry(), expectedTextArea(window));
    // Checks the lower edge again without expectedTextArea, so that a slip in that helper cannot
    // hide a gap or an overlap.
    QCOMPARE(window.Text1->geometry().bottom() + 1,
             statusBar ? window.sbStatusBar->y() : window.height());
}

void tst_frmMainWindow::viewItemsToggleBarAndCheckTogether()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect initial = window.Text1->geometry();

    // Ties a menu item to the bar it shows and to the procedure behind it, so both pairs go
    // through the same steps.
    struct View
    {
        QAction *item;
        QWidget *bar;
        void (frmMain::*click)();
    };
    // Triggering a checkable item flips its check before the handler runs, while a direct call
    // finds the check unflipped. Both ways must leave the check and the bar in agreement, so the
    // handler cannot simply flip the check each time.
    for (const View &view :
         {View{window.mnuViewToolbar, window.tbToolBar, &frmMain::mnuViewToolbar_Click},
          View{window.mnuViewStatusBar, window.sbStatusBar, &frmMain::mnuViewStatusBar_Click}}) {
        // Chosen from the menu (the item toggles its own check first) ...
        view.item->trigger();
        QVERIFY(!view.item->isChecked());
        QVERIFY(!view.bar->isVisible());
        QVERIFY(window.Text1->geometry().height() > initial.height());
        view.item->trigger();
        QVERIFY(view.item->isChecked());
        QVERIFY(view.bar->isVisible());
        QCOMPARE(window.Text1->geometry(), initial);
        // ... and called as a procedure.
        (window.*view.click)();
        QVERIFY(!view.item->isChecked());
        QVERIFY(!view.bar->isVisible());
        (window.*view.click)();
        QVERIFY(view.item->isChecked());
        QVERIFY(view.bar->isVisible());
        QCOMPARE(window.Text1->geometry(), initial);
    }
    // No other way to hide a bar: the window offers no menu of its bars.
    QVERIFY(!window.createPopupMenu());
    QVERIFY(prompts.asked().isEmpty());
}

void tst_frmMainWindow::toolbarKeepsItsDesignHeight()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Also after a change of style, which brings the style's margins back.
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(window.tbToolBar, &styleChange);
    // Lets layout requests posted by the style change run before anything is measured.
    QCoreApplication::processEvents();
    // At 15 twips a pixel, 360 twips are 24 pixels.
    QCOMPARE(window.tbToolBar->height(), Twips::toPixelsY(360, &window));
    QCOMPARE(window.tbToolBar->layout()->contentsMargins(), QMargins());
    // Every button whole inside it.
    for (QAction *action : window.tbToolBar->actions()) {
        // widgetForAction gives null for an action without a widget in the bar, and separators are
        // not buttons, so both are passed over.
        if (QWidget *button = window.tbToolBar->widgetForAction(action);
            button && !action->isSeparator())
            QVERIFY2(window.tbToolBar->rect().contains(button->geometry()),
                     qPrintable(action->toolTip()));
    }
}

// The status bar is hidden first and must stay hidden through minimizing, restoring and
// maximizing. The comparisons wait, because the window system may apply these states later.
void tst_frmMainWindow::layoutAfterMinimizeAndRestore()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.mnuViewStatusBar_Click();
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.Text1->geometry(), expectedTextArea(window));
    window.showMaximized();
    QTRY_COMPARE(window.Text1->geometry(), expectedTextArea(window));
    QVERIFY(!window.sbStatusBar->isVisible());
}

void tst_frmMainWindow::f10SelectsTheFirstMenu_data()
{
    QTest::addColumn<int>("leaveKey");
    QTest::newRow("Escape leaves") << int(Qt::Key_Escape);
    QTest::newRow("F10 again leaves") << int(Qt::Key_F10);
}

void tst_frmMainWindow::f10SelectsTheFirstMenu()
{
    QFETCH(int, leaveKey);
    ActiveWindow active;
    QVERIFY(active.show("kept"));
    frmMain &window = active.window;
    QMenuBar *bar = window.menuBar();
    QTest::keyClick(window.Text1, Qt::Key_F10);
    // The title of File is selected and the bar has the keyboard; no menu is open yet.
    QCOMPARE(bar->activeAction(), window.mnuFile->menuAction());
    // QTest sends a key to whichever widget it is given, focused or not. The focus is therefore
    // checked on its own, as it decides where a user's next key goes.
    QVERIFY(bar->hasFocus());
    QVERIFY(!QApplication::activePopupWidget());
    // From there the arrows move along the bar, as after Alt.
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->activeAction(), window.mnuEdit->menuAction());
    QTest::keyClick(bar, Qt::Key(leaveKey));
    QVERIFY(!bar->activeAction());
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.Text1));
    // Nothing reached the text.
    QCOMPARE(window.Text1->text(), QByteArray("kept"));
    QTest::keyClick(window.Text1, Qt::Key_X);
    // The caret is still at offset 0, so x lands in front. Had the Right key also reached the
    // text, the result would be "kxept".
    QCOMPARE(window.Text1->text(), QByteArray("xkept"));
    QCOMPARE(active.prompts.unexpected(), 0);
}

void tst_frmMainWindow::f10ThenDownOpensTheFirstMenu()
{
    ActiveWindow active;
    QVERIFY(active.show("kept"));
    frmMain &window = active.window;
    QTest::keyClick(window.Text1, Qt::Key_F10);
    QTest::keyClick(window.menuBar(), Qt::Key_Down);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(window.mnuFile));
    // Closes the menu again, since an open popup would take the keyboard from whatever runs next.
    QTest::keyClick(window.mnuFile, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// Supplies main() with a QApplication. The moc file is included below because a class with
// Q_OBJECT in a .cpp file needs its generated code in the same file.
QTEST_MAIN(tst_frmMainWindow)
#include "tst_frmmain_window.moc"
