// The Edit menu's commands, the Find dialog and Find Next, and the File menu's last-file
// entry, as the editor window wires them: menu shortcuts typed in the text box, the
// modal dialog's openings, Saved after each command, and the last-file cases.
#include "controls/TextBox.h"
#include "editing/EditCommands.h"
#include "main_window/frmMain.h"
#include "platform/core/CodePage.h"
#include "search/frmFind.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using Kind = ScriptedPrompts::Kind;

// Drives a real editor window with key presses, triggered actions and directly called click
// handlers, then compares the text, selection, clipboard, Saved flag and prompts with what is
// expected. A typical test builds a window on a temporary settings store, puts a known document in
// it with setDocument(), runs one command and checks the results. Prompts go to the shared
// m_prompts, which init() empties before each test row, so an answer has to be queued after that
// and before the command that asks for it. Modal dialogs and context menus block the caller, so
// their helpers queue a timer first and do their work from inside the nested event loop.
class tst_EditMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data and runs the test once for
    // each row, so the two names must be changed together.
    void shortcutsRunTheMenuCommands_data();
    void shortcutsRunTheMenuCommands();
    void everyWayRunsTheSameCommand_data();
    void everyWayRunsTheSameCommand();
    void undoShortcutIsOneStep();
    void f5InsertsTimeAndDate();
    void savedAfterEachCommand_data();
    void savedAfterEachCommand();

    void findOpensAFreshModalDialog();
    void replaceOpensTheSameDialog();
    void findNextWalksThenReports();
    void findNextWithBlankSearchTextOpensTheDialog_data();
    void findNextWithBlankSearchTextOpensTheDialog();
    void windowShortcutsStayOutOfTheDialog();

    void lastFileOnFirstRun();
    void lastFileAfterSaveAndRestart();
    void lastFileAfterSaveAsInTheSameRun();
    void lastFileStoredNone();
    void lastFileNothingStoredClick();
    void lastFileCannotBeRead_data();
    void lastFileCannotBeRead();

private:
    // A window on a store of its own, shown and active with the focus in Text1.
    std::unique_ptr<frmMain> makeWindow(SettingsStore &store);
    static void setDocument(frmMain &window, const QByteArray &text, qint64 selStart,
                            qint64 selLength);
    // Runs open() (which shows frmFind modally) and, inside the dialog's loop, work(dialog);
    // work must close the dialog. Returns the dialog's pointer after open() returned.
    static QPointer<frmFind> withModalFind(const std::function<void()> &open,
                                           const std::function<void(frmFind &)> &work);

    // One object serves all the tests and is handed to each window, which is how a test can script
    // an answer before a command and count the questions after it.
    ScriptedPrompts m_prompts;
};

void tst_EditMenu::init()
{
    // Both things reset here outlive a single test: the prompt records belong to the test object
    // and the clipboard to the whole application. Rows that paste depend on the word set here, for
    // example "a-c" becoming "aclipc".
    m_prompts.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
}

std::unique_ptr<frmMain> tst_EditMenu::makeWindow(SettingsStore &store)
{
    // Callers declare their TempSettings before the window, so at the end of the test the window
    // is destroyed first and its store after it. Keep that order in new tests.
    auto window = std::make_unique<frmMain>(m_prompts, store);
    window->Initialize(QString());
    window->show();
    window->activateWindow();
    // Shortcuts are matched against the active window, so keys typed before activation could miss
    // the menu. A timeout only prints a warning and the test goes on; when shortcut tests fail,
    // look for this message first.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the editor window did not become active");
    window->Text1->setFocus();
    return window;
}

void tst_EditMenu::setDocument(frmMain &window, const QByteArray &text, qint64 selStart,
                               qint64 selLength)
{
    // The text comes first because the selection is a position in it. Saved is set last, so the
    // test starts from a saved document whatever the earlier calls did to the flag; tests that
    // need unsaved text set it to false after this call.
    window.Text1->setText(text);
    window.Text1->setSelStart(selStart);
    window.Text1->setSelLength(selLength);
    window.Saved = true;
}

QPointer<frmFind> tst_EditMenu::withModalFind(const std::function<void()> &open,
                                              const std::function<void(frmFind &)> &work)
{
    QPointer<frmFind> seen;
    bool ran = false;
    // The timer has to be queued before open(), which does not return until the dialog is closed.
    // With a delay of zero it fires as soon as the dialog's own event loop starts to run.
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<frmFind *>(QApplication::activeModalWidget());
        ran = true;
        // The cast also gives null when some other kind of modal widget is on top, so work() is
        // called only with a real frmFind.
        if (!seen) {
            qWarning("no modal Find dialog is showing");
            return;
        }
        work(*seen);
        // A failed QVERIFY inside work returns from that lambda alone and leaves the dialog
        // showing. Without this close, open() would go on waiting and the run would hang. The
        // pointer is tested again because work may have destroyed the dialog.
        if (seen && seen->isVisible()) {
            qWarning("the work left the Find dialog open; closing it");
            seen->close();
        }
    });
    open();
    // Reached with ran still false when open() came back without running an event loop, for
    // instance because no dialog was shown at all.
    if (!ran)
        qWarning("the Find dialog's loop never ran");
    // The QPointer turns null by itself when the dialog is destroyed, so a caller can tell a
    // deleted dialog from one that was merely hidden.
    return seen;
}

// --- edit commands through the window ------------------------------------------------

void tst_EditMenu::shortcutsRunTheMenuCommands_data()
{
    // Each row must stream its values in this column order and with exactly these types, which is
    // why the numbers below are wrapped in qint64.
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");

    // Keys and modifiers travel through the table as plain int and are turned back into Qt's types
    // at the keyClick call.
    const int ctrl = int(Qt::ControlModifier);
    // The selection covers the first four characters, "abc " with its space, so "def" stays and
    // the space goes to the clipboard too.
    QTest::newRow("Ctrl+X") << "mnuEditCut" << int(Qt::Key_X) << ctrl << QByteArray("abc def")
                            << qint64(0) << qint64(4) << QByteArray("def")
                            << QStringLiteral("abc ");
    QTest::newRow("Ctrl+C") << "mnuEditCopy" << int(Qt::Key_C) << ctrl << QByteArray("abc def")
                            << qint64(4) << qint64(3) << QByteArray("abc def")
                            << QStringLiteral("def");
    QTest::newRow("Ctrl+V") << "mnuEditPaste" << int(Qt::Key_V) << ctrl << QByteArray("a-c")
                            << qint64(1) << qint64(1) << QByteArray("aclipc")
                            << QStringLiteral("clip");
    // Del deletes the next character; it used to type a space.
    QTest::newRow("Del") << "delete_mnu" << int(Qt::Key_Delete) << 0 << QByteArray("abc")
                         << qint64(1) << qint64(0) << QByteArray("ac") << QStringLiteral("clip");
    // Characters 1 and 2, "bc", are removed. The clipboard keeps "clip", which tells Delete from
    // Cut.
    QTest::newRow("Del, selection")
        << "delete_mnu" << int(Qt::Key_Delete) << 0 << QByteArray("abcd") << qint64(1) << qint64(2)
        << QByteArray("ad") << QStringLiteral("clip");
    QTest::newRow("Ctrl+N") << "mnuFileNew" << int(Qt::Key_N) << ctrl << QByteArray("abc")
                            << qint64(1) << qint64(0) << QByteArray() << QStringLiteral("clip");
}

void tst_EditMenu::shortcutsRunTheMenuCommands()
{
    QFETCH(QString, actionName);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QByteArray, textAfter);
    QFETCH(QString, clipboardAfter);

    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    // Actions are looked up by object name, so renaming one in the window makes the next check
    // fail rather than the key press.
    auto *action = window->findChild<QAction *>(actionName);
    QVERIFY(action);
    setDocument(*window, text, selStart, selLength);
    QSignalSpy triggered(action, &QAction::triggered);

    QTest::keyClick(window->Text1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // The text alone would not show who handled the key, since the text box has editing keys of
    // its own. One trigger shows that the key went through the menu action, and went through it
    // once.
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(window->Text1->text(), textAfter);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    // Saved must stay true exactly when the text did not change. For Ctrl+N the text goes from
    // "abc" to nothing, so the row expects Saved to be false after it.
    QCOMPARE(window->Saved, text == textAfter);

    // Hidden toolbar or not, the shortcut still reaches the menu.
    window->mnuViewToolbar_Click();
    // The first pass changed the text and perhaps the clipboard, so both are put back before the
    // key is typed again. The spy is not reset, hence the count of 2 below.
    setDocument(*window, text, selStart, selLength);
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    QTest::keyClick(window->Text1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered.count(), 2);
    QCOMPARE(window->Text1->text(), textAfter);
}

namespace {

// The ways to Cut, Copy, Paste and Select All in the window: the menu item, its shortcut
// typed in the text box, the text box's other standard key, and its context menu.
enum class Way
{
    MenuItem,
    MenuShortcut,
    BoxKey,
    ContextMenu,
};

struct EditCommand
{
    const char *name;
    const char *actionName;
    // An empty sequence makes the table builder leave out the menu shortcut row.
    QKeySequence menuShortcut; // none for Select All
    QKeySequence boxKey;
    // Compared with the menu item's text character by character, so the ampersand that marks the
    // mnemonic has to be in the same place.
    const char *contextCaption;
};

const EditCommand kCut{"Cut", "mnuEditCut", QKeySequence(Qt::ControlModifier | Qt::Key_X),
                       QKeySequence(Qt::ShiftModifier | Qt::Key_Delete), "Cu&t"};
const EditCommand kCopy{"Copy", "mnuEditCopy", QKeySequence(Qt::ControlModifier | Qt::Key_C),
                        QKeySequence(Qt::ControlModifier | Qt::Key_Insert), "&Copy"};
const EditCommand kPaste{"Paste", "mnuEditPaste", QKeySequence(Qt::ControlModifier | Qt::Key_V),
                         QKeySequence(Qt::ShiftModifier | Qt::Key_Insert), "&Paste"};
const EditCommand kSelectAll{"Select All", "selectall_mnu", QKeySequence(),
                             QKeySequence(Qt::ControlModifier | Qt::Key_A), "Select &All"};

// Opens the box's context menu and chooses caption in it; false when the item is off.
bool chooseFromContextMenu(TextBox &box, const QString &caption)
{
    bool chosen = false;
    // Queued before the event is sent, because the box runs the menu's loop inside sendEvent().
    // The caller reads chosen straight afterwards, so this relies on the menu having been closed
    // by then.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            qWarning("no context menu is showing");
            return;
        }
        for (QAction *action : menu->actions()) {
            // A disabled item is passed over and chosen stays false, as it does when no caption
            // matches.
            if (action->text() == caption && action->isEnabled()) {
                action->trigger();
                chosen = true;
            }
        }
        // Triggering an action from code does not close the popup it sits in. Closing it here ends
        // the menu's loop and lets sendEvent() return.
        menu->close();
    });
    // The event goes to the viewport, the child widget that receives such events in a scroll area,
    // and carries the same point in local and in global coordinates.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                            box.viewport()->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(box.viewport(), &event);
    return chosen;
}

} // namespace

void tst_EditMenu::everyWayRunsTheSameCommand_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("contextCaption");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<qint64>("selStartAfter");
    QTest::addColumn<qint64>("selLengthAfter");

    // Each block of 60 lines is 530 bytes: 10 lines of 8 and 50 lines of 9, line ends included.
    // The end of the long line is therefore at 530 + 3000 = 3530, and the whole text is 530 + 3000
    // + 2 + 530 = 4062 bytes.
    QByteArray lines;
    for (int i = 0; i < 60; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    const QByteArray longLine(3000, 'w');
    const QByteArray long_ = lines + longLine + "\r\n" + lines;
    const qint64 longLineEnd = lines.size() + longLine.size();

    // A case of one command, added once for each way that reaches it; the context menu
    // offers Cut and Copy only with a selection.
    const auto add = [](const EditCommand &command, const char *name, const QByteArray &text,
                        qint64 selStart, qint64 selLength, const QString &clipboardBefore,
                        const QByteArray &textAfter, const QString &clipboardAfter,
                        qint64 selStartAfter, qint64 selLengthAfter, bool contextMenu) {
        const std::pair<Way, const char *> ways[] = {{Way::MenuItem, "menu item"},
                                                     {Way::MenuShortcut, "menu shortcut"},
                                                     {Way::BoxKey, "box key"},
                                                     {Way::ContextMenu, "context menu"}};
        for (const auto &[way, wayName] : ways) {
            // Select All has no menu shortcut, so each of its cases gives at most three rows. A
            // case with contextMenu false gives no context menu row.
            if ((way == Way::MenuShortcut && command.menuShortcut.isEmpty()) ||
                (way == Way::ContextMenu && !contextMenu))
                continue;
            // The menu item and context menu rows get the box key as a filler, since the column
            // needs a value; the test does not read it for them.
            const QKeySequence key =
                way == Way::MenuShortcut ? command.menuShortcut : command.boxKey;
            // The parts make a unique row name such as "Cut, a selection: box key", which can be
            // given on the command line to run that row alone.
            QTest::addRow("%s, %s: %s", command.name, name, wayName)
                << int(way) << QString::fromLatin1(command.actionName) << key
                << QString::fromLatin1(command.contextCaption) << text << selStart << selLength
                << clipboardBefore << textAfter << clipboardAfter << selStartAfter
                << selLengthAfter;
        }
    };
    const QString clip = QStringLiteral("clip");
    add(kCut, "a selection", "abc def", 0, 4, clip, "def", "abc ", 0, 0, true);
    // Nothing selected: the empty text becomes the clipboard's text, the text stays.
    add(kCut, "nothing selected", "abc", 1, 0, clip, "abc", QString(), 1, 0, false);
    // The byte 0x80 must reach the clipboard as U+20AC, so Cut has to decode the text by its code
    // page; a plain Latin-1 conversion would give U+0080. The escape ends before the y because y
    // is not a hexadecimal digit.
    add(kCut, "code page character", "x\x80y", 1, 1, clip, "xy", QString(QChar(0x20AC)), 1, 0,
        true);
    add(kCopy, "a selection", "abc def", 4, 3, clip, "abc def", "def", 4, 3, true);
    add(kCopy, "nothing selected", "abc", 2, 0, clip, "abc", QString(), 2, 0, false);
    // The caret ends behind the pasted text: start 1 plus the 4 characters of "clip" is 5, with
    // nothing selected.
    add(kPaste, "over a selection", "a-c", 1, 1, clip, "aclipc", clip, 5, 0, true);
    // The check mark has no place in the code page and arrives in the text as "?", while the
    // clipboard keeps the original. Nine characters are pasted at 1, counting the line end as two,
    // so the caret is at 10.
    add(kPaste, "several lines", "[]", 1, 0, QStringLiteral("one\r\ntwo\u2713"), "[one\r\ntwo?]",
        QStringLiteral("one\r\ntwo\u2713"), 10, 0, true);
    // Starting at the end of the 3000-character line puts the view far to the right and between
    // top and bottom, so Select All has to scroll both ways to pass the checks on the scroll bars.
    add(kSelectAll, "from far right in the middle", long_, longLineEnd, 0, clip, long_, clip, 0,
        long_.size(), true);
    add(kSelectAll, "empty text", QByteArray(), 0, 0, clip, QByteArray(), clip, 0, 0, false);
}

void tst_EditMenu::everyWayRunsTheSameCommand()
{
    QFETCH(int, way);
    QFETCH(QString, actionName);
    QFETCH(QKeySequence, key);
    QFETCH(QString, contextCaption);
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QString, clipboardBefore);
    QFETCH(QByteArray, textAfter);
    QFETCH(QString, clipboardAfter);

    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    TextBox &box = *window->Text1;
    auto *action = window->findChild<QAction *>(actionName);
    QVERIFY(action);
    setDocument(*window, text, selStart, selLength);
    // Replaces the word that init() put there, because the row with several lines pastes another
    // text.
    QGuiApplication::clipboard()->setText(clipboardBefore);
    QSignalSpy triggered(action, &QAction::triggered);

    switch (Way(way)) {
    case Way::MenuItem:
        action->trigger();
        break;
    case Way::MenuShortcut:
    case Way::BoxKey:
        QTest::keySequence(&box, key);
        break;
    case Way::ContextMenu:
        // A false result means that the item was missing or disabled, and the test stops here
        // instead of failing later on the text.
        QVERIFY(chooseFromContextMenu(box, contextCaption));
        break;
    }

    // The menu's own shortcut runs the menu item; the box's keys and menu run its code.
    QCOMPARE(triggered.count(), Way(way) == Way::MenuItem || Way(way) == Way::MenuShortcut);
    QCOMPARE(box.text(), textAfter);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    // QTEST compares with the named column of the current row, which is why these two columns are
    // not fetched above.
    QTEST(box.selStart(), "selStartAfter");
    QTEST(box.selLength(), "selLengthAfter");
    QCOMPARE(window->Saved, text == textAfter);
    QCOMPARE(m_prompts.asked().size(), 0);
    // The caret in view; after Select All the view has come to the text's end from its
    // start: the last line at the bottom, the short line there from its left edge.
    QVERIFY(box.viewport()->rect().contains(box.characterRect(box.document()->caret())));
    // The long text ends with a line end, so its last line is empty and the caret there sits at
    // the left edge. A horizontal value of 0 shows that the view came back from the long line.
    if (actionName == QLatin1String("selectall_mnu")) {
        QCOMPARE(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
        QCOMPARE(box.horizontalScrollBar()->value(), 0);
    }
}

void tst_EditMenu::undoShortcutIsOneStep()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "base", 4, 0);
    QSignalSpy triggered(window->undo_mnu, &QAction::triggered);

    // Two pastes must make two undo steps. If they were merged, the single Ctrl+Z below would go
    // straight back to "base".
    window->mnuEditPaste_Click();
    window->mnuEditPaste_Click();
    QCOMPARE(window->Text1->text(), QByteArray("baseclipclip"));

    // Were the key handled by both the menu and the text box, two steps would be undone and the
    // text would be "base" instead of "baseclip".
    QTest::keyClick(window->Text1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(window->Text1->text(), QByteArray("baseclip"));

    window->undo_mnu_Click();
    QCOMPARE(window->Text1->text(), QByteArray("base"));
    QCOMPARE(window->focusWidget(), window->Text1);
}

void tst_EditMenu::f5InsertsTimeAndDate()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "[]", 1, 0);
    QSignalSpy triggered(window->mnuEditdatetime_mnu, &QAction::triggered);

    // The clock may move on between the key press and the comparison, so the time is taken on both
    // sides and the inserted stamp may equal either.
    const QString before = EditCommands::timeAndDateNow();
    QTest::keyClick(window->Text1, Qt::Key_F5);
    const QString after = EditCommands::timeAndDateNow();

    QCOMPARE(triggered.count(), 1);
    const QByteArray text = window->Text1->text();
    // Cuts off the bracket at each end: the stamp starts at index 1 and is two bytes shorter than
    // the text. The brackets are checked separately below and show that the stamp went in at the
    // caret without replacing anything.
    const QString stamp = CodePage::decode(text.mid(1, text.size() - 2));
    QVERIFY2(stamp == before || stamp == after, qPrintable(stamp));
    QVERIFY(text.startsWith('[') && text.endsWith(']'));
    QVERIFY(!window->Saved);
}

void tst_EditMenu::savedAfterEachCommand_data()
{
    // The handlers are given by name and called through the meta-object system, so a renamed
    // handler still compiles and fails only when the row runs.
    QTest::addColumn<QString>("handler");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<bool>("savedAfter");

    QTest::newRow("Copy") << "mnuEditCopy_Click" << qint64(3) << true;
    QTest::newRow("Select All") << "selectall_mnu_Click" << qint64(0) << true;
    QTest::newRow("Cut") << "mnuEditCut_Click" << qint64(3) << false;
    // Nothing selected: the text stays as it was, so it stays saved.
    QTest::newRow("Cut, nothing selected") << "mnuEditCut_Click" << qint64(0) << true;
    QTest::newRow("Paste") << "mnuEditPaste_Click" << qint64(0) << false;
    QTest::newRow("Delete") << "delete_mnu_Click" << qint64(0) << false;
    QTest::newRow("Date & Time") << "mnuEditdatetime_mnu_Click" << qint64(0) << false;
    QTest::newRow("Find Next") << "find_next_Click" << qint64(0) << true;
    // After a typed character, so that there is a step to undo.
    QTest::newRow("Undo") << "undo_mnu_Click" << qint64(0) << false;
}

void tst_EditMenu::savedAfterEachCommand()
{
    QFETCH(QString, handler);
    QFETCH(qint64, selLength);
    QFETCH(bool, savedAfter);

    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    // Gives Find Next something to find. With a blank search text it would open the modal dialog,
    // and nothing in this test would close it.
    window->FindString = QStringLiteral("two");
    setDocument(*window, "one two", 0, selLength);
    // The typed character gives Undo its step. Saved is then set back to true, so the false
    // expected by the row can come only from the undo itself.
    if (handler == QLatin1String("undo_mnu_Click")) {
        QTest::keyClick(window->Text1, Qt::Key_X);
        window->Saved = true;
    }

    QVERIFY(QMetaObject::invokeMethod(window.get(), handler.toLatin1().constData()));
    QCOMPARE(window->Saved, savedAfter);
    QCOMPARE(m_prompts.asked().size(), 0);
}

// --- Find, Replace and Find Next --------------------------------------------------------

void tst_EditMenu::findOpensAFreshModalDialog()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "Alpha beta ALPHA", 0, 0);

    const QPointer<frmFind> first = withModalFind([&] { window->find_mnu_Click(); },
                                                  [&](frmFind &dialog) {
                                                      QVERIFY(dialog.isModal());
                                                      QCOMPARE(dialog.parentWidget(), window.get());
                                                      QVERIFY(dialog.Text1->text().isEmpty());
                                                      QVERIFY(!dialog.Command3->isEnabled());
                                                      dialog.Text1->setText("alpha");
                                                      // The search for "alpha" is expected to select
                                                      // "Alpha" even with this box checked, so letter case
                                                      // is ignored here. The box is checked mainly to see
                                                      // below that its state is not carried over to the
                                                      // next opening.
                                                      dialog.Check1->setChecked(true);
                                                      dialog.Command1->click();
                                                      dialog.Command2->click();
                                                  });
    // Destroyed once closed; the match is the editor's selection, the text remembered.
    QVERIFY(first.isNull());
    QCOMPARE(window->Text1->selStart(), qint64(0));
    QCOMPARE(window->Text1->selText(), QByteArray("Alpha"));
    QCOMPARE(window->FindString, QStringLiteral("alpha"));
    QVERIFY(window->Saved);

    // The next opening starts afresh: only the search text comes back.
    bool checkedAtOpening = true;
    // These variables start with values that the checks below reject, so a dialog that never
    // appeared cannot pass as a fresh one.
    QString withWhatAtOpening = QStringLiteral("unset");
    QString searchAtOpening;
    bool replaceEnabled = false;
    withModalFind([&] { window->find_mnu_Click(); },
                  [&](frmFind &dialog) {
                      checkedAtOpening = dialog.Check1->isChecked();
                      withWhatAtOpening = dialog.Text2->text();
                      searchAtOpening = dialog.Text1->text();
                      replaceEnabled = dialog.Command3->isEnabled();
                      dialog.close();
                  });
    QVERIFY(!checkedAtOpening);
    QVERIFY(withWhatAtOpening.isEmpty());
    QCOMPARE(searchAtOpening, QStringLiteral("alpha"));
    QVERIFY(replaceEnabled);
    QCOMPARE(m_prompts.asked().size(), 0);
}

void tst_EditMenu::replaceOpensTheSameDialog()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "one two three", 4, 3);
    window->FindString = QStringLiteral("two");

    // Copied out while the dialog exists, since it is closed by the time the title is compared.
    QString title;
    withModalFind([&] { window->replace_mnu_Click(); },
                  [&](frmFind &dialog) {
                      title = dialog.windowTitle();
                      QCOMPARE(dialog.Text1->text(), QStringLiteral("two"));
                      QVERIFY(dialog.Command3->isEnabled());
                      dialog.Text2->clear();
                      dialog.Command3->click(); // closes the dialog
                  });
    QCOMPARE(title, QStringLiteral("Find"));
    // Replacing "two" with nothing leaves the spaces on both sides of it, hence the two in a row.
    QCOMPARE(window->Text1->text(), QByteArray("one  three"));
    QVERIFY(!window->Saved);
    QCOMPARE(window->FindString, QStringLiteral("two"));
}

void tst_EditMenu::findNextWalksThenReports()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "aaaa", 0, 0);
    window->FindString = QStringLiteral("aa");
    QSignalSpy triggered(window->find_next, &QAction::triggered);

    // The first search starts at the caret and takes the match at 0. The second goes on behind
    // that match and finds the one at 2, not the overlapping one at 1. The third starts at 4,
    // finds nothing and does not wrap round to the beginning.
    QTest::keyClick(window->Text1, Qt::Key_F3);
    QCOMPARE(window->Text1->selStart(), qint64(0));
    QTest::keyClick(window->Text1, Qt::Key_F3);
    QCOMPARE(window->Text1->selStart(), qint64(2));
    QCOMPARE(m_prompts.asked().size(), 0);
    QTest::keyClick(window->Text1, Qt::Key_F3);
    QCOMPARE(triggered.count(), 3);

    QCOMPARE(m_prompts.count(Kind::Message), 1);
    QCOMPARE(m_prompts.last(Kind::Message)->text, QStringLiteral("No More Matches Found!"));
    QCOMPARE(m_prompts.last(Kind::Message)->title, QStringLiteral("Find - Mirotype"));
    // A search that fails leaves the previous match selected.
    QCOMPARE(window->Text1->selStart(), qint64(2));
    QCOMPARE(window->Text1->selLength(), qint64(2));
    QVERIFY(window->Saved);
}

void tst_EditMenu::findNextWithBlankSearchTextOpensTheDialog_data()
{
    QTest::addColumn<QString>("findString");
    QTest::newRow("never searched") << QString();
    QTest::newRow("spaces only") << QStringLiteral("   ");
}

void tst_EditMenu::findNextWithBlankSearchTextOpensTheDialog()
{
    QFETCH(QString, findString);

    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    // The three spaces after "a" would match the search text of the second row right at the caret.
    // The start would then still be 1, so it is the length of 0 checked below that shows no search
    // was made.
    setDocument(*window, "a   b", 1, 0);
    window->FindString = findString;

    QString prefilled = QStringLiteral("unset");
    const QPointer<frmFind> dialog = withModalFind([&] { window->find_next_Click(); },
                                                   [&](frmFind &shown) {
                                                       prefilled = shown.Text1->text();
                                                       shown.close();
                                                   });
    QCOMPARE(prefilled, findString);
    // No search followed the dialog.
    QCOMPARE(window->Text1->selStart(), qint64(1));
    QCOMPARE(window->Text1->selLength(), qint64(0));
    QCOMPARE(m_prompts.asked().size(), 0);
}

void tst_EditMenu::windowShortcutsStayOutOfTheDialog()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "one two", 4, 3);
    // The search text lies before the selected "two", so an F3 that got through to the editor
    // would either move the selection or ask a prompt, and both are checked at the end.
    window->FindString = QStringLiteral("one");

    int nestedDialogs = 0;
    withModalFind(
        [&] { window->find_mnu_Click(); },
        [&](frmFind &dialog) {
            // Active itself, not only through its owner, so the keys take the real road.
            QTRY_COMPARE(QApplication::activeWindow(), &dialog);
            QCOMPARE(QApplication::focusWidget(), dialog.Text1);
            // While the dialog is modal the editor window takes no input,
            // its shortcuts included.
            bool looked = false;
            // Set before the keys are typed, because a nested dialog would block inside
            // keyClick(). The timer would then fire in that dialog's loop, count it and close it,
            // and the test could go on to report it.
            QTimer::singleShot(50, [&] {
                if (auto *nested = qobject_cast<frmFind *>(QApplication::activeModalWidget());
                    nested && nested != &dialog) {
                    ++nestedDialogs;
                    nested->close();
                }
                looked = true;
            });
            for (const QKeySequence &keys :
                 {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F3),
                  QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_N),
                  QKeySequence(Qt::CTRL | Qt::Key_H)}) {
                // Each sequence holds a single combination, which is split here into the key and
                // the modifiers that keyClick() takes.
                const QKeyCombination combination = keys[0];
                QTest::keyClick(dialog.Text1, combination.key(), combination.keyboardModifiers());
            }
            // The timer's code writes to a local variable of this lambda, so it has to run before
            // the lambda ends.
            QTRY_VERIFY(looked); // for a nested dialog, which would have opened by now
            dialog.close();
        });
    QCOMPARE(nestedDialogs, 0);
    QCOMPARE(window->Text1->text(), QByteArray("one two"));
    QCOMPARE(window->Text1->selStart(), qint64(4));
    QCOMPARE(window->Text1->selLength(), qint64(3));
    QVERIFY(window->Saved);
    QCOMPARE(m_prompts.asked().size(), 0);
}

// --- the last-file entry ----------------------------------------------------------------

void tst_EditMenu::lastFileOnFirstRun()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    QCOMPARE(window->LastFile->text(), QStringLiteral("none"));
    QVERIFY(!window->LastFile->isEnabled());
}

void tst_EditMenu::lastFileAfterSaveAndRestart()
{
    TempSettings settings;
    // The dialog answers in Qt's form, with '/'; the document keeps the native form.
    const QString path = QDir(settings.dirPath()).filePath(QStringLiteral("notes.txt"));
    {
        const std::unique_ptr<frmMain> window = makeWindow(settings.store());
        setDocument(*window, "saved text", 0, 0);
        // Queued before the command, which asks for the name while it runs.
        m_prompts.answerFileName(path);
        window->mnuFileSaveAs_Click();
        QCOMPARE(window->CurrentFile, QDir::toNativeSeparators(path));
        QVERIFY(window->Saved);
    }

    // The first window was destroyed at the end of its block, so this one can know of the file
    // only through the stored settings.
    const std::unique_ptr<frmMain> window = makeWindow(settings.reopen());
    QCOMPARE(window->LastFile->text(), QStringLiteral("notes.txt"));
    QVERIFY(window->LastFile->isEnabled());
    setDocument(*window, "something else", 0, 0);
    // Set to false so that the true checked below can come only from opening the file.
    window->Saved = false;

    window->LastFile->trigger();

    // The document had no line end when it was saved; after saving and reading back it ends with
    // one.
    QCOMPARE(window->Text1->text(), QByteArray("saved text\r\n"));
    QCOMPARE(window->CurrentFile, QDir::toNativeSeparators(path));
    QVERIFY(window->Saved);
    QCOMPARE(m_prompts.count(Kind::Message), 0);
    QCOMPARE(m_prompts.unexpected(), 0);
}

void tst_EditMenu::lastFileAfterSaveAsInTheSameRun()
{
    TempSettings settings;
    const QDir dir(settings.dirPath());
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    QVERIFY(TestFiles::writeBytes(first, "first\r\n"));
    // Stored before the window is made, because the entry takes its caption from the store at
    // start-up.
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"), first));

    const std::unique_ptr<frmMain> window = makeWindow(settings.reopen());
    QCOMPARE(window->LastFile->text(), QStringLiteral("first.txt"));
    setDocument(*window, "second", 0, 0);
    m_prompts.answerFileName(second);
    window->mnuFileSaveAs_Click();

    // Refreshed only at start-up and by File > Open: the caption still shows the first
    // name, while a click opens the newly stored path.
    QCOMPARE(window->LastFile->text(), QStringLiteral("first.txt"));
    QVERIFY(window->LastFile->isEnabled());
    // Empties the text first, so that "second" can come back only from the file.
    window->mnuFileNew_Click();
    window->LastFile->trigger();
    QCOMPARE(window->Text1->text(), QByteArray("second\r\n"));
    QCOMPARE(window->CurrentFile, QDir::toNativeSeparators(second));
    QVERIFY(window->Saved);

    // File > Open refreshes it.
    m_prompts.answerFileName(first);
    window->mnuFileOpen_Click();
    QCOMPARE(window->CurrentFile, QDir::toNativeSeparators(first));
    // The entry names the file that Save As stored, although first.txt has just been opened:
    // opening a file does not put it in this entry.
    QCOMPARE(window->LastFile->text(), QStringLiteral("second.txt"));
    QCOMPARE(m_prompts.count(Kind::Message), 0);
    QCOMPARE(m_prompts.unexpected(), 0);
}

void tst_EditMenu::lastFileStoredNone()
{
    TempSettings settings;
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                   QStringLiteral("none")));
    const std::unique_ptr<frmMain> window = makeWindow(settings.reopen());
    QCOMPARE(window->LastFile->text(), QStringLiteral("none"));
    QVERIFY(!window->LastFile->isEnabled());

    setDocument(*window, "kept", 2, 0);
    // The handler is called directly because trigger() does nothing on a disabled action. The
    // stored word "none" must be taken as no file, not as a path to open.
    window->LastFile_Click();
    QCOMPARE(m_prompts.count(Kind::Message), 1);
    QCOMPARE(window->Text1->text(), QByteArray("kept"));
    QCOMPARE(window->CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(window->Saved);
}

void tst_EditMenu::lastFileNothingStoredClick()
{
    TempSettings settings;
    const std::unique_ptr<frmMain> window = makeWindow(settings.store());
    setDocument(*window, "kept", 2, 0);
    // Lets the last check show that a refused click does not mark the document as saved.
    window->Saved = false;

    // The default "Untitled" is never opened as a path: a message says why not.
    window->LastFile_Click();

    QCOMPARE(m_prompts.count(Kind::Message), 1);
    const ScriptedPrompts::Asked *asked = m_prompts.last(Kind::Message);
    QCOMPARE(asked->text,
             QStringLiteral("No file has been saved yet, so there is no last file to open."));
    QCOMPARE(asked->icon, UserPrompts::Icon::Information);
    QCOMPARE(asked->buttons, UserPrompts::Buttons::Ok);
    QCOMPARE(window->Text1->text(), QByteArray("kept"));
    QCOMPARE(window->CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(!window->Saved);
}

void tst_EditMenu::lastFileCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("makeFolder");

    QTest::newRow("file has gone") << QStringLiteral("gone.txt") << false;
    // The folder has a name like a file's, so the path exists and yet cannot be read as a text.
    // This takes a different road to failure from the missing file.
    QTest::newRow("a folder") << QStringLiteral("folder.txt") << true;
}

void tst_EditMenu::lastFileCannotBeRead()
{
    QFETCH(QString, name);
    QFETCH(bool, makeFolder);

    TempSettings settings;
    const QString path = QDir(settings.dirPath()).filePath(name);
    if (makeFolder)
        QVERIFY(QDir().mkpath(path));
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"), path));

    const std::unique_ptr<frmMain> window = makeWindow(settings.reopen());
    // The caption is the last part of the stored path, and the entry is enabled even though the
    // file may be missing; the failure shows up only at the click.
    QCOMPARE(window->LastFile->text(), name);
    QVERIFY(window->LastFile->isEnabled());
    setDocument(*window, "kept text", 3, 2);
    window->Saved = false;

    window->LastFile->trigger();

    // One message naming the file and the reason; the document stays as it was.
    QCOMPARE(m_prompts.count(Kind::Message), 1);
    const ScriptedPrompts::Asked *asked = m_prompts.last(Kind::Message);
    QVERIFY2(asked->text.contains(QDir::toNativeSeparators(path)), qPrintable(asked->text));
    // The message must be more than ten characters longer than the path, so one that gives the
    // path without a reason fails.
    QVERIFY2(asked->text.size() > QDir::toNativeSeparators(path).size() + 10,
             qPrintable(asked->text));
    QCOMPARE(window->Text1->text(), QByteArray("kept text"));
    QCOMPARE(window->Text1->selStart(), qint64(3));
    QCOMPARE(window->CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(!window->Saved);
}

// Supplies a main() that creates the application object and runs the tests. The moc output is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_EditMenu)
#include "tst_editmenu.moc"
