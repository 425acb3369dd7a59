/*
 * Checks how the main window starts, from the raw argument text to the visible result.
 * Table-driven tests first pin the plain rules for parsing arguments, cutting a file name out of a
 * path and fitting a frame onto screens. The others build a frmMain from a fresh TempSettings and
 * ScriptedPrompts, in most cases call Initialize with an argument text, then read its public
 * members for document, position, title, menus and status bar. Construction alone gives an
 * untitled window; Initialize applies the arguments and fills the line panel. The title follows
 * later, on a tick of Timer1, so tests that read a new title fire that tick themselves.
 */
#include "controls/TextBox.h"
#include "editing/EditCommands.h"
#include "main_window/frmMain.h"
#include "main_window/StartupArguments.h"
#include "main_window/WindowPlacement.h"
#include "platform/Twips.h"
#include "resources/Resources.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <QWindow>

namespace {

// The tests store MainTop and MainLeft under this section. It has to be the section the window
// reads, or the stored rows would behave like the rows with nothing stored.
const QString kSection = QStringLiteral("Settings");

// One row of the menu tree as the window should carry it.
struct MenuRow
{
    // 0 for an entry of the menu bar, 1 for an item in its menu, 2 for an item inside the New
    // submenu.
    int depth;
    // Compared with the object name; for an entry that opens a submenu this is the name of the
    // QMenu, not of its action.
    const char *name;
    const char *caption; // "-" for a separator
    // An empty sequence is checked too: it means the item must have no shortcut.
    QKeySequence shortcut;
    // Also the expected checked state, since menuTree compares isChecked() with this same field. A
    // checkable item that starts unchecked would need a field of its own.
    bool checkable = false;
    bool enabled = true;
};

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const QList<MenuRow> &expectedMenuTree()
{
    // Rows stand in the order walk() visits the menus: a parent, then its children, then the next
    // sibling. menuTree compares by index, so a new menu item needs its row at the matching place,
    // and one row too many or too few fails the size check first.
    static const QList<MenuRow> rows = {
        {0, "mnuFile", "&File", {}},
        {1, "new_mnu", "New", {}},
        {2, "newwindow_mnu", "&Window", QKeySequence(Qt::Key_F2)},
        {2, "mnuFileNew", "&New File", QKeySequence(QStringLiteral("Ctrl+N"))},
        {1, "mnuFileOpen", "&Open...", QKeySequence(QStringLiteral("Ctrl+O"))},
        {1, "mnuFileSave", "&Save", QKeySequence(QStringLiteral("Ctrl+S"))},
        {1, "mnuFileSaveAs", "Save &As...", {}},
        {1, "mnuFileBar1", "-", {}},
        {1, "mnuFilePrintPreview", "Print Setup...", {}},
        {1, "mnuFilePrint", "&Print...", QKeySequence(QStringLiteral("Ctrl+P"))},
        {1, "mnuFileBar2", "-", {}},
        {1, "LastFile", "none", {}, false, false}, // nothing stored yet: disabled
        {1, "mnuFileBar3", "-", {}},
        {1, "mnuFileExit", "E&xit", {}},
        {0, "mnuEdit", "&Edit", {}},
        {1, "undo_mnu", "&Undo", QKeySequence(QStringLiteral("Ctrl+Z"))},
        {1, "line2", "-", {}},
        {1, "mnuEditCut", "Cu&t", QKeySequence(QStringLiteral("Ctrl+X"))},
        {1, "mnuEditCopy", "&Copy", QKeySequence(QStringLiteral("Ctrl+C"))},
        {1, "mnuEditPaste", "&Paste", QKeySequence(QStringLiteral("Ctrl+V"))},
        {1, "delete_mnu", "&Delete", QKeySequence(Qt::Key_Delete)},
        {1, "line1", "-", {}},
        {1, "find_mnu", "Find...", QKeySequence(QStringLiteral("Ctrl+F"))},
        {1, "find_next", "Find Next", QKeySequence(Qt::Key_F3)},
        {1, "replace_mnu", "Replace...", QKeySequence(QStringLiteral("Ctrl+H"))},
        {1, "mnuEditBar1", "-", {}},
        {1, "selectall_mnu", "Select All", {}},
        {1, "mnuEditdatetime_mnu", "Date && Time", QKeySequence(Qt::Key_F5)},
        {0, "mnuView", "&View", {}},
        {1, "mnuViewToolbar", "&Toolbar", {}, true},
        {1, "mnuViewStatusBar", "Status &Bar", {}, true},
        {1, "mnuViewBar0", "-", {}},
        {1, "styles_mnu", "&Styles...", {}},
        {0, "mnuHelp", "&Help", {}},
        {1, "mnuHelpContents", "&Contents", {}, false, false},
        {1, "mnuHelpSearchForHelpOn", "&Search For Help On...", {}, false, false},
        {1, "mnuHelpBar0", "-", {}},
        {1, "mnuHelpAbout", "&About ", {}},
    };
    return rows;
}

// One entry found in the real window. The action belongs to that window, so a list of these must
// not be used after the window is gone.
struct SeenRow
{
    int depth;
    QAction *action;
};

// Appends an entry before descending into its submenu, which flattens the tree in the order of
// expectedMenuTree(). File gives depth 0, New depth 1 and the two items in New depth 2, before
// Open returns to depth 1.
void walk(const QList<QAction *> &actions, int depth, QList<SeenRow> &out)
{
    for (QAction *action : actions) {
        out.append({depth, action});
        if (QMenu *sub = action->menu())
            walk(sub->actions(), depth + 1, out);
    }
}

// The name a row is known by: the submenu's for a submenu entry.
QString nameOf(QAction *action)
{
    // A submenu's entry is the action the QMenu supplies for itself, and naming the menu does not
    // name that action.
    return action->menu() ? action->menu()->objectName() : action->objectName();
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase once before the others. A
// slot ending in _data is not a test: it fills the table for the slot of the same name, which then
// runs once per row, so the two names must stay in step.
class tst_frmMainStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void argumentText_data();
    void argumentText();
    void quotedNameThatExists_data();
    void quotedNameThatExists();
    void quotedNameOpensAndSavesItself();
    void getFile_data();
    void getFile();
    void initialState();
    void startPosition_data();
    void startPosition();
    void offScreenPositionMovesOntoAScreen_data();
    void offScreenPositionMovesOntoAScreen();
    void placementRule_data();
    void placementRule();
    void commandLineFileOpens();
    void titleShowsTheNameAsItStands();
    void relativePathIsMadeAbsolute();
    void commandLineFileMissing_data();
    void commandLineFileMissing();
    void menuTree();
    void menuMembersAndHandlers();
    void statusBarPanels();
};

void tst_frmMainStartup::initTestCase()
{
    // Some tests show a window and destroy it while more tests follow, so the closing of the last
    // window must not count as the end of the application.
    QApplication::setQuitOnLastWindowClosed(false);
    Resources::initResources(); // as main() does
}

void tst_frmMainStartup::argumentText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offset");
    QTest::addColumn<QString>("path");
    // A null path stands for no file to open.
    QTest::newRow("nothing") << QString() << false << QString();
    QTest::newRow("only spaces") << QStringLiteral("    ") << false << QString();
    // The switch must be the whole text once spaces at the ends are dropped, in capitals. "-n",
    // "-N word" and a tab before "-N" all miss that and come back unchanged as paths.
    QTest::newRow("-N") << QStringLiteral("-N") << true << QString();
    QTest::newRow("-N with spaces") << QStringLiteral("   -N  ") << true << QString();
    QTest::newRow("-n is a path") << QStringLiteral("-n") << false << QStringLiteral("-n");
    QTest::newRow("-N word is a path")
        << QStringLiteral("-N word") << false << QStringLiteral("-N word");
    QTest::newRow("tab is not a space")
        << QStringLiteral("\t-N") << false << QStringLiteral("\t-N");
    QTest::newRow("quoted path") << QStringLiteral("\"C:\\My Documents\\notes.txt\"") << false
                                 << QStringLiteral("C:\\My Documents\\notes.txt");
    QTest::newRow("quote inside") << QStringLiteral("C:\\a\"b.txt") << false
                                  << QStringLiteral("C:\\ab.txt");
    // Only the quote characters go; the space between the names stays. The text is one path and
    // never a list, so a name with spaces works without quotes as well.
    QTest::newRow("several quoted names make one path")
        << QStringLiteral("\"a.txt\" \"b.txt\"") << false << QStringLiteral("a.txt b.txt");
    // Spaces are ignored when looking for "-N" but kept in a path, because a file name may begin
    // or end with one.
    QTest::newRow("spaces around stay")
        << QStringLiteral("  x.txt ") << false << QStringLiteral("  x.txt ");
    QTest::newRow("only quotes") << QStringLiteral("\"\"") << false << QString();
}

void tst_frmMainStartup::argumentText()
{
    QFETCH(QString, text);
    QFETCH(bool, offset);
    QFETCH(QString, path);
    const StartupArguments parsed = StartupArguments::parse(text);
    QCOMPARE(parsed.offsetStart, offset);
    QCOMPARE(parsed.path, path);
}

void tst_frmMainStartup::quotedNameThatExists_data()
{
    // Files in the folder, the argument text (relative to the folder), what is opened.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    // The same name with and without its quotes. Both can exist side by side where the system
    // allows quotes in names, so the parser has to look at the disk to choose.
    const QString quoted = QStringLiteral("q \"x\".txt");
    const QString bare = QStringLiteral("q x.txt");
    QTest::newRow("the quoted name exists") << QStringList{quoted} << quoted << quoted;
    // An existing file with the exact name given wins over the one with the quotes removed;
    // otherwise the user would get a different file from the one named.
    QTest::newRow("both exist: the name as given") << QStringList{quoted, bare} << quoted << quoted;
    QTest::newRow("only the name without quotes exists") << QStringList{bare} << quoted << bare;
    QTest::newRow("neither exists: quotes removed") << QStringList() << quoted << bare;
    // Here the outer quotes are not part of any file's name, so the lookup as given finds nothing
    // and the quotes are removed.
    QTest::newRow("quoted whole, as a shell may pass it")
        << QStringList{bare} << QStringLiteral("\"q x.txt\"") << bare;
    QTest::newRow("spaces around are part of the name")
        << QStringList{QStringLiteral(" a\"b ")} << QStringLiteral(" a\"b ")
        << QStringLiteral(" a\"b ");
    // The slash at the end tells the test to create a folder. A folder does not count as a match
    // for the name as given, so the quotes are removed and the result is "dir", although nothing
    // of that name exists.
    QTest::newRow("a folder of that name is no file")
        << QStringList{QStringLiteral("d\"ir/")} << QStringLiteral("d\"ir")
        << QStringLiteral("dir");
}

void tst_frmMainStartup::quotedNameThatExists()
{
#ifdef Q_OS_WIN
    QSKIP("Windows allows no double quote in a file name");
#endif
    QFETCH(QStringList, files);
    QFETCH(QString, text);
    QFETCH(QString, path);
    QTemporaryDir dir;
    for (const QString &name : files) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
        else
            QVERIFY(TestFiles::writeBytes(dir.filePath(name), "x"));
    }
    // A relative name is looked up from the current folder, so the parse has to happen while the
    // temporary folder is current. The old folder is put back before the results are checked: a
    // failing check returns at once and would leave later tests in a folder that is about to be
    // deleted.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const StartupArguments relative = StartupArguments::parse(text);
    QDir::setCurrent(saved);
    QVERIFY(!relative.offsetStart);
    QCOMPARE(relative.path, path);
    // The same, named by its full path.
    const StartupArguments absolute = StartupArguments::parse(dir.filePath(text));
    // The current folder is no longer the temporary one here, so the match must come from the full
    // path alone.
    QCOMPARE(absolute.path, dir.filePath(path));
}

void tst_frmMainStartup::quotedNameOpensAndSavesItself()
{
#ifdef Q_OS_WIN
    QSKIP("Windows allows no double quote in a file name");
#endif
    QTemporaryDir dir;
    const QString quoted = dir.filePath(QStringLiteral("q \"x\".txt"));
    const QString bare = dir.filePath(QStringLiteral("q x.txt"));
    QVERIFY(TestFiles::writeBytes(quoted, "mine\r\n"));
    // A second file under the name without quotes. If opening or saving dropped the quotes, this
    // one would be read or overwritten, and the checks on its bytes would show it.
    QVERIFY(TestFiles::writeBytes(bare, "another file\r\n"));

    TempSettings settings;
    ScriptedPrompts prompts;
    // Declared after prompts and settings on purpose: locals are destroyed in reverse order, so
    // the window goes before the two objects it was given.
    frmMain window(prompts, settings.store());
    window.Initialize(quoted);
    QCOMPARE(window.CurrentFile, quoted);
    QCOMPARE(window.Text1->text(), QByteArray("mine\r\n"));
    QVERIFY(window.Saved);

    // With the caret at the end and nothing selected, setting the selected text appends.
    window.Text1->setSelStart(window.Text1->length());
    window.Text1->setSelText("more");
    window.mnuFileSave_Click();
    QVERIFY(window.Saved);
    // "more" was added without a line end, yet the file ends in one: saving writes a CR LF after
    // the text.
    QCOMPARE(TestFiles::readBytes(quoted), QByteArray("mine\r\nmore\r\n"));
    QCOMPARE(TestFiles::readBytes(bare), QByteArray("another file\r\n"));
    QVERIFY(prompts.asked().isEmpty());
}

void tst_frmMainStartup::getFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Longer than the 255 characters GetFile returns at most. The limit applies to the name after
    // the separator, so the row with a folder in front expects the same 255 characters as the row
    // without one.
    const QString longName(300, QLatin1Char('n'));
    QTest::newRow("full path") << "C:\\dir\\notes.txt"
                               << "notes.txt";
    QTest::newRow("bare name") << "notes.txt"
                               << "notes.txt";
    // Nothing follows the last separator, so the result is empty rather than the folder's name.
    QTest::newRow("ends in backslash") << "C:\\dir\\"
                                       << "";
    QTest::newRow("Untitled") << "Untitled"
                              << "Untitled";
    QTest::newRow("untitled is a name") << "C:\\untitled"
                                        << "untitled";
    QTest::newRow("300-character name") << QStringLiteral("C:\\") + longName << longName.left(255);
    QTest::newRow("300 characters, no separator") << longName << longName.left(255);
    QTest::newRow("empty") << ""
                           << "";
#ifdef Q_OS_WIN
    // On Windows only the backslash separates, so a path written with slashes comes back whole.
    // Callers there need native separators first.
    QTest::newRow("slash is not a separator") << "C:/dir/a.txt"
                                              << "C:/dir/a.txt";
#else
    QTest::newRow("slash separates natively") << "C:/dir/a.txt"
                                              << "a.txt";
    // Elsewhere both characters separate and the later one decides, whichever it is. In this row
    // and the next that leaves "y.txt".
    QTest::newRow("last of either") << "/home/u\\x/y.txt"
                                    << "y.txt";
    QTest::newRow("backslash after slash") << "/home/u/x\\y.txt"
                                           << "y.txt";
#endif
}

void tst_frmMainStartup::getFile()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(frmMain::GetFile(path), expected);
}

void tst_frmMainStartup::initialState()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    // The checks up to the Initialize call below describe the window as constructed, before any
    // argument or stored position is applied.
    frmMain window(prompts, settings.store());
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled - Mirotype"));
    QCOMPARE(window.CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(window.Saved);
    QCOMPARE(window.FindString, QString());
    QCOMPARE(window.LineCount, 0);
    QCOMPARE(window.Text1->text(), QByteArray());
    QCOMPARE(window.sbPanel3->text(), QString()); // empty until the first refresh
    QVERIFY(window.Timer1->isActive());
    QCOMPARE(window.Timer1->interval(), 300);

    // The design client area below the menu bar: 6015 x 4545 twips.
    const int menuHeight = window.menuBar()->sizeHint().height();
    QCOMPARE(window.width(), Twips::toPixelsX(6015, &window));
    // The window's height includes the menu bar, so its height is taken off before comparing with
    // the design size.
    QCOMPARE(window.height() - menuHeight, Twips::toPixelsY(4545, &window));

    window.Initialize(QString());
    QCOMPARE(window.sbPanel3->text(), QStringLiteral("Line 0"));
    QVERIFY(prompts.asked().isEmpty());
}

void tst_frmMainStartup::startPosition_data()
{
    QTest::addColumn<QString>("storedTop"); // null: nothing stored
    QTest::addColumn<QString>("storedLeft");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("left");
    // A null string, unlike "", means the test writes no entry at all. The two cases are kept
    // apart so that a missing entry and an empty one are both covered.
    const QString none;
    QTest::newRow("nothing stored") << none << none << "" << 1000.0 << 1000.0;
    // Without a stored value a coordinate is 1000 twips, and "-N" adds 1000 to both, giving 2000.
    QTest::newRow("nothing stored, -N") << none << none << " -N " << 2000.0 << 2000.0;
    QTest::newRow("stored") << "1440"
                            << "720"
                            << "" << 1440.0 << 720.0;
    // The offset is added to the stored values: 1440 + 1000 = 2440 and 720 + 1000 = 1720.
    QTest::newRow("stored, -N") << "1440"
                                << "720"
                                << "-N" << 2440.0 << 1720.0;
    // A slightly negative position is kept, because enough of the window still shows. At 96 dpi,
    // -300 twips is 20 pixels past the left edge.
    QTest::newRow("negative, applied as is") << "-60"
                                             << "-300"
                                             << "" << -60.0 << -300.0;
    QTest::newRow("negative, -N") << "-60"
                                  << "-300"
                                  << "-N" << 940.0 << 700.0;
    QTest::newRow("fraction") << "1500.5"
                              << "1499.5"
                              << "" << 1500.5 << 1499.5;
    QTest::newRow("garbled counts as absent") << "abc"
                                              << "12abc"
                                              << "" << 1000.0 << 1000.0;
    QTest::newRow("garbled, -N") << "abc"
                                 << ""
                                 << "-N" << 2000.0 << 2000.0;
    QTest::newRow("empty counts as absent") << ""
                                            << ""
                                            << "" << 1000.0 << 1000.0;
    QTest::newRow("not finite") << "nan"
                                << "inf"
                                << "" << 1000.0 << 1000.0;
    // Numbers this large are treated like garbled text and give the default. The smaller values in
    // offScreenPositionMovesOntoAScreen are accepted and then moved.
    QTest::newRow("absurd") << "1e30"
                            << "-1e30"
                            << "" << 1000.0 << 1000.0;
    // Each coordinate falls back on its own: the good top of 2000 stays while the left becomes
    // 1000.
    QTest::newRow("one garbled") << "2000"
                                 << "x"
                                 << "" << 2000.0 << 1000.0;
}

void tst_frmMainStartup::startPosition()
{
    QFETCH(QString, storedTop);
    QFETCH(QString, storedLeft);
    QFETCH(QString, arguments);
    QFETCH(double, top);
    QFETCH(double, left);

    TempSettings settings;
    if (!storedTop.isNull())
        QVERIFY(settings.store().write(kSection, QStringLiteral("MainTop"), storedTop));
    if (!storedLeft.isNull())
        QVERIFY(settings.store().write(kSection, QStringLiteral("MainLeft"), storedLeft));
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(arguments);

    // QPoint takes x first, so left comes before top here, the reverse of the column order.
    QCOMPARE(window.pos(), QPoint(Twips::toPixelsX(left, &window), Twips::toPixelsY(top, &window)));
    QCOMPARE(window.CurrentFile, QStringLiteral("Untitled")); // "-N" opens nothing
    QVERIFY(prompts.asked().isEmpty());
}

void tst_frmMainStartup::offScreenPositionMovesOntoAScreen_data()
{
    QTest::addColumn<QString>("storedTop");
    QTest::addColumn<QString>("storedLeft");
    // Valid numbers far outside a screen: 5000000 twips is about 333333 pixels at 96 dpi.
    QTest::newRow("far right") << "1000"
                               << "5000000";
    QTest::newRow("far left") << "1000"
                              << "-5000000";
    QTest::newRow("far below") << "5000000"
                               << "1000";
    QTest::newRow("far above and left") << "-5000000"
                                        << "-5000000";
}

void tst_frmMainStartup::offScreenPositionMovesOntoAScreen()
{
    QFETCH(QString, storedTop);
    QFETCH(QString, storedLeft);
    TempSettings settings;
    settings.store().write(kSection, QStringLiteral("MainTop"), storedTop);
    settings.store().write(kSection, QStringLiteral("MainLeft"), storedLeft);
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());

    // pos() is the corner of the window including its frame, so it is paired with the size of the
    // frame and not of the client area.
    const QRect frame(window.pos(), window.frameGeometry().size());
    bool onAScreen = false;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = frame.intersected(screen->availableGeometry());
        // At least 48 x 48 pixels must lie on one screen, enough to see and drag the window. A
        // frame smaller than that has to show completely, hence the qMin.
        onAScreen = onAScreen || (shown.width() >= qMin(frame.width(), 48) &&
                                  shown.height() >= qMin(frame.height(), 48));
    }
    QVERIFY2(onAScreen, qPrintable(QStringLiteral("at %1,%2").arg(frame.x()).arg(frame.y())));
}

void tst_frmMainStartup::placementRule_data()
{
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QPoint>("expected");
    // Two screens side by side, the second lower; a 400 x 300 frame.
    QTest::newRow("inside the first") << QPoint(100, 100) << QPoint(100, 100);
    QTest::newRow("partly off the left edge") << QPoint(-300, 100) << QPoint(-300, 100);
    // Exactly at the limit: 400 - 352 = 48 and 300 - 252 = 48 pixels remain visible. The next row
    // leaves 47 across, so x moves to 0 while y, which already fits, stays at 100.
    QTest::newRow("just enough shows") << QPoint(-352, -252) << QPoint(-352, -252);
    QTest::newRow("too little shows") << QPoint(-353, 100) << QPoint(0, 100);
    QTest::newRow("on the second") << QPoint(1200, 500) << QPoint(1200, 500);
    // The second screen ends at 1024 + 2000 = 3024, and 3024 - 400 = 2624 is the last x at which
    // the whole frame fits.
    QTest::newRow("beyond the second") << QPoint(5000, 700) << QPoint(2624, 700);
    QTest::newRow("above the second") << QPoint(2000, -900) << QPoint(2000, 200);
    // The frame lies straight above the second screen with a gap of 800, but the first is closer
    // in a straight line: 476 across and 600 down is about 766. It lands in the first screen's
    // corner, at x 1024 - 400 = 624.
    QTest::newRow("above, nearer the first") << QPoint(1500, -900) << QPoint(624, 0);
    // The bottom edge limits y: 768 - 300 = 468.
    QTest::newRow("below left of the first") << QPoint(-500, 1000) << QPoint(0, 468);
}

void tst_frmMainStartup::placementRule()
{
    QFETCH(QPoint, wanted);
    QFETCH(QPoint, expected);
    const QList<QRect> screens = {QRect(0, 0, 1024, 768), QRect(1024, 200, 2000, 1000)};
    QCOMPARE(WindowPlacement::ontoScreens(wanted, QSize(400, 300), screens), expected);
    // With no screens to fit onto, the wanted position comes back unchanged.
    QCOMPARE(WindowPlacement::ontoScreens(wanted, QSize(400, 300), {}), wanted);
}

void tst_frmMainStartup::commandLineFileOpens()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("my notes.txt"));
    // Quotes, a comma and a CR LF end the content, so quote removal that reached beyond the
    // argument, or a changed line end, would break the comparison.
    const QByteArray bytes = TestFiles::allByteValues() + "a, \"b\"\r\n";
    QVERIFY(TestFiles::writeBytes(path, bytes));

    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    // Quoted, as a shell would pass a name with spaces; the quotes are removed.
    window.Initialize(QLatin1Char('"') + path + QLatin1Char('"'));

    QCOMPARE(window.Text1->text(), bytes);
    QCOMPARE(window.CurrentFile, QDir::toNativeSeparators(path));
    QVERIFY(window.Saved); // OpenFile marks it saved after the text change
    QCOMPARE(window.sbPanel3->text(), QStringLiteral("Line 0"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled - Mirotype")); // until the tick
    // Raises the timer's signal by name, which runs the connected handler at once instead of
    // waiting out the interval.
    QVERIFY(QMetaObject::invokeMethod(window.Timer1, "timeout"));          // the tick
    QCOMPARE(window.windowTitle(), QStringLiteral("my notes.txt - Mirotype"));
    QVERIFY(prompts.asked().isEmpty());
}

void tst_frmMainStartup::relativePathIsMadeAbsolute()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString path = dir.filePath(QStringLiteral("sub/rel.txt"));
    QVERIFY(TestFiles::writeBytes(path, "relative"));
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QStringLiteral("sub/rel.txt"));
    // Restored before the checks so that a failure cannot leave the process in the temporary
    // folder. It also means a name stored as relative would no longer lead to the file.
    QDir::setCurrent(saved);

    QCOMPARE(window.Text1->text(), QByteArray("relative"));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which gives one file two spellings.
    QCOMPARE(QFileInfo(window.CurrentFile).canonicalFilePath(),
             QFileInfo(path).canonicalFilePath());
    QVERIFY(QFileInfo(window.CurrentFile).isAbsolute());
}

void tst_frmMainStartup::titleShowsTheNameAsItStands()
{
    // "[*]" is Qt's mark for a modified window; in a file name it is plain text.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("draft [*] 2.txt"));
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    // windowHandle() is null until the native window exists, so the window has to be shown before
    // its title can be read there. windowTitle() would not do: it returns the string as set,
    // before Qt has dealt with the mark.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
#ifdef Q_OS_WIN
    // Windows allows no '*' in a file name: the name can only be the document's by
    // assignment.
    window.CurrentFile = QDir::toNativeSeparators(path);
#else
    QVERIFY(TestFiles::writeBytes(path, "x"));
    QVERIFY(window.OpenFile(path));
#endif
    QVERIFY(QMetaObject::invokeMethod(window.Timer1, "timeout")); // the title's tick
    // The native window may take the new title a little later.
    QTRY_COMPARE_WITH_TIMEOUT(window.windowHandle()->title(),
                              QStringLiteral("draft [*] 2.txt - Mirotype"), 5000);
}

void tst_frmMainStartup::commandLineFileMissing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "gone.txt"
                             << "does not exist";
    QTest::newRow("folder") << ""
                            << "folder";
}

void tst_frmMainStartup::commandLineFileMissing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // An empty name selects the folder itself, which exists but cannot be opened as a document.
    const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);

    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(path);

    // Exactly one message, so a failed start neither passes silently nor reports the same problem
    // twice.
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    const auto *message = prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY2(message->text.contains(QDir::toNativeSeparators(path)), qPrintable(message->text));
    QVERIFY2(message->text.contains(reason), qPrintable(message->text));
    QCOMPARE(message->icon, UserPrompts::Icon::Warning);
    // An empty Untitled document, as after a start without a file.
    QCOMPARE(window.CurrentFile, QStringLiteral("Untitled"));
    QVERIFY(window.Saved);
    QCOMPARE(window.Text1->text(), QByteArray());
    QCOMPARE(window.sbPanel3->text(), QStringLiteral("Line 0"));
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_frmMainStartup::menuTree()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());

    QList<SeenRow> seen;
    walk(window.menuBar()->actions(), 0, seen);
    const QList<MenuRow> &expected = expectedMenuTree();
    // Checked first because the loop reads both lists by the same index.
    QCOMPARE(seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const MenuRow &row = expected.at(i);
        QAction *action = seen.at(i).action;
        // Labels a failure with the row's index and name, since QVERIFY2 would otherwise not tell
        // which row failed.
        const QByteArray where = QByteArray::number(i) + ": " + row.name;
        QVERIFY2(seen.at(i).depth == row.depth, where.constData());
        QCOMPARE(nameOf(action), QString::fromLatin1(row.name));
        if (qstrcmp(row.caption, "-") == 0) {
            QVERIFY2(action->isSeparator(), where.constData());
        } else {
            QVERIFY2(!action->isSeparator(), where.constData());
            // text() returns the caption with its ampersands, so the access keys are checked along
            // with the words.
            QCOMPARE(action->text(), QString::fromLatin1(row.caption));
        }
        QCOMPARE(action->shortcut(), row.shortcut);
        QCOMPARE(action->isCheckable(), row.checkable);
        QCOMPARE(action->isChecked(), row.checkable); // both View items start checked
        QCOMPARE(action->isEnabled(), row.enabled);
        QVERIFY2(action->isVisible(), where.constData());
    }
}

void tst_frmMainStartup::menuMembersAndHandlers()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());

    // The named members are the items of the tree.
    const QList<std::pair<const char *, const QObject *>> members = {
        {"mnuFile", window.mnuFile},
        {"new_mnu", window.new_mnu},
        {"mnuFileBar1", window.mnuFileBar1},
        {"LastFile", window.LastFile},
        {"mnuEditBar1", window.mnuEditBar1},
        {"mnuEditdatetime_mnu", window.mnuEditdatetime_mnu},
        {"mnuViewBar0", window.mnuViewBar0},
        {"mnuHelpAbout", window.mnuHelpAbout},
        {"Text1", window.Text1},
        {"tbToolBar", window.tbToolBar},
        {"sbStatusBar", window.sbStatusBar},
        {"Timer1", window.Timer1},
    };
    for (const auto &[name, object] : members) {
        // Stops at a member that was never created, before the next line would use the null
        // pointer.
        QVERIFY2(object, name);
        QCOMPARE(object->objectName(), QString::fromLatin1(name));
    }

    // "Date && Time" shows one ampersand.
    QCOMPARE(window.mnuEditdatetime_mnu->iconText(), QStringLiteral("Date & Time"));

    // Items without a command change nothing when chosen; the disabled help items
    // cannot be chosen at all.
    window.Text1->setText("text");
    // Set after setText, because a change of text clears the flag. A command below that touched
    // the text would then show up here as well.
    window.Saved = true;
    for (QAction *action : {window.newwindow_mnu, window.mnuFilePrintPreview, window.mnuFilePrint,
                            window.mnuHelpContents, window.mnuHelpSearchForHelpOn}) {
        action->trigger();
    }
    QCOMPARE(window.Text1->text(), QByteArray("text"));
    QVERIFY(window.Saved);
    QVERIFY(!window.mnuHelpContents->isEnabled());
    QVERIFY(!window.mnuHelpSearchForHelpOn->isEnabled());
    QVERIFY(prompts.asked().isEmpty());

    // A wired item runs its handler: File > New empties the text.
    window.mnuFileNew->trigger();
    QCOMPARE(window.Text1->text(), QByteArray());
    // The emptied document counts as changed, unlike the one a window starts with.
    QVERIFY(!window.Saved);
}

void tst_frmMainStartup::statusBarPanels()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    // The panels get their real widths and positions only once the window is laid out on screen.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const int minimum = Twips::toPixelsX(1440, &window);
    for (QLabel *panel : {window.sbPanel1, window.sbPanel2, window.sbPanel3}) {
        QCOMPARE(panel->parentWidget(), window.sbStatusBar);
        QVERIFY(panel->width() >= minimum);
    }
    QCOMPARE(window.sbPanel1->text(), QString());
    QCOMPARE(window.sbPanel2->text(),
             EditCommands::shortDate(QDate::currentDate(), QLocale::system()));
    // family() gives the name that was asked for, so this holds even where the font is not
    // installed and another one is drawn.
    QCOMPARE(window.sbStatusBar->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(window.sbStatusBar->font().pointSizeF(), 9.75);
    QVERIFY(!window.sbStatusBar->font().bold());
    QCOMPARE(window.sbPanel3->text(), QStringLiteral("Line 0"));
    // Left to right, the first taking what the others leave.
    QVERIFY(window.sbPanel1->x() < window.sbPanel2->x());
    QVERIFY(window.sbPanel2->x() < window.sbPanel3->x());
    QVERIFY(window.sbPanel1->width() > window.sbPanel2->width());

    // The date is kept current: a stale one is replaced at the next refresh.
    auto *dateTimer = window.findChild<QTimer *>(QStringLiteral("sbDateTimer"));
    QVERIFY(dateTimer);
    QVERIFY(dateTimer->isActive());
    // After midnight the panel may show the old date for a minute at most.
    QVERIFY(dateTimer->interval() <= 60 * 1000);
    window.sbPanel2->setText(QStringLiteral("stale"));
    // Restarts the same timer with a 1 ms interval, so the normal refresh replaces the stale text
    // without the long wait.
    dateTimer->start(1);
    QTRY_COMPARE(window.sbPanel2->text(),
                 QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
}

// Supplies main() with a QApplication, which the widgets need. The include below brings in the
// meta-object code for the class, which is required because Q_OBJECT is used in a source file and
// not in a header.
QTEST_MAIN(tst_frmMainStartup)
#include "tst_frmmain_startup.moc"
