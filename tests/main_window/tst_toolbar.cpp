// The toolbar: its fourteen positions and pictures, the dispatch by exact key to the
// menu commands (Find and About open their modal dialogs), and a failing command
// ending quietly.
#include "about/frmAbout.h"
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "main_window/ToolbarButtons.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "resources/Resources.h"
#include "search/frmFind.h"
#include "styles/frmStyles.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// While alive, closes every modal dialog that opens and remembers what it was.
class ModalCloser : public QObject
{
public:
    QStringList seen; // "class|title" of each dialog closed

    // The dialogs under test block their caller in an event loop of their own, so the closing has
    // to come from a timer, which still fires inside that loop. Create the closer before the call
    // that opens the dialog, since the call does not return until the dialog is gone.
    ModalCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Recorded before the closing, because the dialog may be destroyed by it. The class
            // name comes from the meta-object, so it names the actual dialog class and not just
            // QWidget.
            seen.append(QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char('|') +
                        modal->windowTitle());
            // Rejecting ends a dialog as a cancel would, so nothing entered in it is accepted.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        // The timer repeats, and each tick closes at most one dialog: dialogs that open one after
        // another, or one over another, are each met by a later tick and listed in the order they
        // were closed.
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

// Prompts whose file dialogs fail with an error instead of answering.
class FailingPrompts : public ScriptedPrompts
{
public:
    QString askOpenFileName(QWidget *, const QString &, const QString &) override
    {
        // Only the open dialog fails; the other prompts keep their scripted behaviour and are
        // counted as usual.
        throw std::runtime_error("the open dialog failed");
    }
};

// One place on the toolbar. A separator has all three members null, so test key before using the
// others. The picture is the file name under :/icons/ without its ending, and may differ from the
// key, as "help" does for About.
struct Position
{
    const char *key; // nullptr: a separator
    const char *toolTip;
    const char *picture;
};

// Left to right, as the toolbar must show them.
const Position kPositions[] = {
    {"New", "New", "new"},       {"Open", "Open", "open"},
    {"Save", "Save", "save"},    {nullptr, nullptr, nullptr},
    {"Print", "Print", "print"}, {nullptr, nullptr, nullptr},
    {"Cut", "Cut", "cut"},       {"Copy", "Copy", "copy"},
    {"Paste", "Paste", "paste"}, {"Delete", "Delete Selection", "delete"},
    {nullptr, nullptr, nullptr}, {"Find", "Find", "find"},
    {nullptr, nullptr, nullptr}, {"About", "About Mirotype", "help"},
};

// Both sides of a comparison go through the same format, because QImage counts two images of
// different formats as different even when they look alike.
QImage render(const QIcon &icon, int size = 16)
{
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels that are not fully transparent, faint ones included; a blank picture gives 0.
// Each comparison adds 0 or 1 to the count.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

// Qt Test calls init() before each test function, and again before each row of a data-driven one,
// so every row starts with a new store object, cleared prompts and a known clipboard. Each test
// then makes its own window through makeWindow() and finds buttons by key with actionFor().
class tst_Toolbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void positionsMatchTheTable();
    void buttonsShowPicturesOnly();
    void picturesAreDistinctAndAboutShowsHelp();
    void picturesAreSharpAtHighDensity();
    void picturesAreRenderedForEachDensity_data();
    void picturesAreRenderedForEachDensity();
    void resourcesAreThere();
    void dispatch_data();
    void dispatch();
    void clickingAButtonRunsItsCommand();
    void failingCommandEndsQuietly();
    void stylesMenuRestylesTheEditor();

private:
    std::unique_ptr<frmMain> makeWindow(UserPrompts &prompts);
    QAction *actionFor(frmMain &window, const QString &key);

    // Declared before the store, so it is destroyed after it: the folder of the settings file
    // outlasts the store that was given its path.
    QTemporaryDir m_dir;
    // Replaced by init(). The windows given this store are locals of the tests, so they are gone
    // before the next replacement.
    std::unique_ptr<SettingsStore> m_store;
    ScriptedPrompts m_prompts;
};

void tst_Toolbar::initTestCase()
{
    // As the program does at start-up: the pictures are in a static library.
    Resources::initResources();
}

void tst_Toolbar::init()
{
    QVERIFY(m_dir.isValid());
    m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.ini")));
    m_prompts.clear();
    // Known text for the pasting rows, and for showing that commands other than Cut and Copy leave
    // the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
}

// Starts a window with no file named and shows it, as the tests look at laid-out buttons and click
// them. The prompts passed in must outlive the window, so callers declare them first or use the
// member.
std::unique_ptr<frmMain> tst_Toolbar::makeWindow(UserPrompts &prompts)
{
    auto window = std::make_unique<frmMain>(prompts, *m_store);
    window->Initialize(QString());
    window->show();
    return window;
}

// Compares the key held in the action's data exactly, case and spaces included. Returns null when
// no button has the key, which positionsMatchTheTable() relies on to show that some commands have
// no button.
QAction *tst_Toolbar::actionFor(frmMain &window, const QString &key)
{
    for (QAction *action : window.tbToolBar->actions()) {
        if (action->data().toString() == key)
            return action;
    }
    return nullptr;
}

void tst_Toolbar::positionsMatchTheTable()
{
    const auto window = makeWindow(m_prompts);
    const QList<QAction *> actions = window->tbToolBar->actions();
    // The sizes must agree before the loop, which uses the action's index to read the table.
    QCOMPARE(actions.size(), int(std::size(kPositions)));
    for (int i = 0; i < actions.size(); ++i) {
        const Position &expected = kPositions[i];
        QAction *action = actions.at(i);
        // Counted from 1 in failure messages: index 3, the first separator, is reported as
        // "position 4".
        const QByteArray where = "position " + QByteArray::number(i + 1);
        QVERIFY2(action->isSeparator() == (expected.key == nullptr), where.constData());
        if (!expected.key)
            continue;
        QCOMPARE(action->data().toString(), QString::fromLatin1(expected.key));
        QCOMPARE(action->toolTip(), QString::fromLatin1(expected.toolTip));
        QVERIFY2(!action->icon().isNull(), where.constData());
        QVERIFY2(action->isEnabled() && action->isVisible(), where.constData());
        QVERIFY2(!action->isCheckable(), where.constData());
        QWidget *button = window->tbToolBar->widgetForAction(action);
        QVERIFY2(button, where.constData());
        // The buttons show no text, so the accessible name is what tells a screen reader which
        // command this is.
        QCOMPARE(button->accessibleName(), QString::fromLatin1(expected.toolTip));
    }
    // No button for the commands the toolbar leaves to the menus.
    for (const char *key : {"SaveAs", "Undo", "FindNext", "Replace", "SelectAll", "Styles"})
        QVERIFY2(!actionFor(*window, QString::fromLatin1(key)), key);
}

void tst_Toolbar::buttonsShowPicturesOnly()
{
    const auto window = makeWindow(m_prompts);
    QCOMPARE(window->tbToolBar->iconSize(), QSize(16, 16));
    QCOMPARE(window->tbToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // The design size is in twips, 1440 to the inch. At 96 dots per inch that is 15 to a pixel, so
    // 345 by 330 gives 23 by 22 pixels; at other densities the expected size follows the window.
    const QSize buttonSize(Twips::toPixelsX(345, window.get()),
                           Twips::toPixelsY(330, window.get()));
    for (QAction *action : window->tbToolBar->actions()) {
        if (action->isSeparator())
            continue;
        // Separators were skipped above because the toolbar's widget for them is not a
        // QToolButton, and the cast would give null.
        auto *button = qobject_cast<QToolButton *>(window->tbToolBar->widgetForAction(action));
        QVERIFY(button);
        QCOMPARE(button->size(), buttonSize);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    QVERIFY(!window->windowIcon().isNull());
}

void tst_Toolbar::picturesAreDistinctAndAboutShowsHelp()
{
    const auto window = makeWindow(m_prompts);
    QList<QImage> images;
    for (const Position &position : kPositions) {
        if (!position.key)
            continue;
        QAction *action = actionFor(*window, QString::fromLatin1(position.key));
        QVERIFY(action);
        const QImage image = render(action->icon());
        QCOMPARE(image.size(), QSize(16, 16));
        // More than 16 of the 256 pixels must show something. Without this, two blank pictures
        // would pass the equality check that follows.
        QVERIFY2(opaquePixels(image) > 16, position.key);
        // Loaded straight from the resource by the table's picture name, so a button given another
        // command's picture fails here even if all the pictures differ from each other.
        const QImage own = render(
            QIcon(QStringLiteral(":/icons/%1.png").arg(QString::fromLatin1(position.picture))));
        QVERIFY2(image == own, position.key);
        images.append(image);
    }
    // Starting j after i compares each pair once and no picture with itself: 45 pairs for the ten
    // buttons.
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            QVERIFY2(images.at(i) != images.at(j),
                     qPrintable(QStringLiteral("%1/%2").arg(i).arg(j)));
}

void tst_Toolbar::picturesAreSharpAtHighDensity()
{
    const auto window = makeWindow(m_prompts);
    for (QAction *action : window->tbToolBar->actions()) {
        if (action->isSeparator())
            continue;
        // Drawn afresh at the device's density, not a 16 pixel picture blown up.
        const QPixmap doubled = action->icon().pixmap(QSize(16, 16), 2.0);
        // The pixmap's size is in device pixels: 16 logical pixels at a ratio of 2 make 32.
        QCOMPARE(doubled.size(), QSize(32, 32));
        const QImage big = render(action->icon(), 32);
        const QImage small = render(action->icon(), 16);
        // Without a transformation mode, scaled() repeats pixels, turning each one into a block of
        // 2 by 2. A picture really drawn at 32 pixels has finer detail somewhere and so differs
        // from this one.
        const QImage blownUp = small.scaled(32, 32);
        QVERIFY2(big != blownUp, qPrintable(action->data().toString()));
    }
}

// The side is 16 logical pixels times the density, for example 16 x 1.25 = 20. Each density here
// gives a whole number, so no rounding enters the comparison.
void tst_Toolbar::picturesAreRenderedForEachDensity_data()
{
    QTest::addColumn<qreal>("density");
    QTest::addColumn<int>("side"); // pixels
    QTest::newRow("1x") << 1.0 << 16;
    QTest::newRow("1.25x") << 1.25 << 20;
    QTest::newRow("1.5x") << 1.5 << 24;
    QTest::newRow("2x") << 2.0 << 32;
    QTest::newRow("2.5x") << 2.5 << 40;
    QTest::newRow("3x") << 3.0 << 48;
}

void tst_Toolbar::picturesAreRenderedForEachDensity()
{
    // At each density the button shows a render of its own size, pixel for pixel, not
    // the nearest one scaled by a fraction.
    QFETCH(qreal, density);
    QFETCH(int, side);
    const auto window = makeWindow(m_prompts);
    for (const QString &key : ToolbarButtons::imageKeys()) {
        const QString path = Resources::renderPath(ToolbarButtons::imagePath(key), side);
        // This local hides the helper render() for the rest of the loop body. It is the stored
        // picture itself, read without QIcon, which might choose or scale another size.
        const QImage render(path);
        // Checked first, so that a missing render is reported by its path and not as a wrong size.
        QVERIFY2(!render.isNull(), qPrintable(path));
        QCOMPARE(render.size(), QSize(side, side));
        // Asks for 16 logical pixels at this density, as a button on such a screen does; the icon
        // must answer with the picture loaded above.
        const QPixmap shown = window->imlToolbarIcons.value(key).pixmap(QSize(16, 16), density);
        QCOMPARE(shown.size(), QSize(side, side));
        QVERIFY2(shown.toImage().convertToFormat(QImage::Format_ARGB32) ==
                     render.convertToFormat(QImage::Format_ARGB32),
                 qPrintable(path));
    }
}

void tst_Toolbar::resourcesAreThere()
{
    const auto window = makeWindow(m_prompts);
    for (const char *name : {"new", "open", "save", "print", "cut", "copy", "paste", "help", "find",
                             "delete", "mirotype"}) {
        const QString path = QStringLiteral(":/icons/%1.png").arg(QString::fromLatin1(name));
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // At 32 by 32 there are 1024 pixels, and more than 64 must show something: a file that
        // exists but cannot be read as a picture gives 0 and fails.
        QVERIFY2(opaquePixels(render(QIcon(path), 32)) > 64, qPrintable(path));
    }
    // Pictures have keys of their own, matched exactly. "About" is a button's key whose picture is
    // filed under "Help", and lower-case "help" is a file name, so both give an empty path.
    QCOMPARE(ToolbarButtons::imagePath(QStringLiteral("About")), QString());
    QCOMPARE(ToolbarButtons::imagePath(QStringLiteral("help")), QString());
    QCOMPARE(ToolbarButtons::imagePath(QStringLiteral("Help")), QStringLiteral(":/icons/help.png"));
}

void tst_Toolbar::dispatch_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("text");   // Text1 afterwards
    QTest::addColumn<QString>("clipboard"); // afterwards
    QTest::addColumn<QString>("prompt");    // "open", "save" or none
    QTest::addColumn<QString>("dialog");    // "class|title" of the modal dialog, or none

    // Each starts from "hello" with "he" selected and "XY" on the clipboard.
    QTest::newRow("New") << "New" << QByteArray() << "XY"
                         << ""
                         << "";
    // The file dialog is answered with a cancel in dispatch(), so Open leaves the text as it was.
    // The same holds for Save, which asks for a name here because the text has no file yet.
    QTest::newRow("Open") << "Open" << QByteArray("hello") << "XY"
                          << "open"
                          << "";
    QTest::newRow("Save") << "Save" << QByteArray("hello") << "XY"
                          << "save"
                          << "";
    QTest::newRow("Print") << "Print" << QByteArray("hello") << "XY"
                           << ""
                           << "";
    // Cut takes "he" out of "hello", leaving "llo", and puts it on the clipboard in place of "XY".
    // Delete below leaves the same text but must not touch the clipboard.
    QTest::newRow("Cut") << "Cut" << QByteArray("llo") << "he"
                         << ""
                         << "";
    QTest::newRow("Copy") << "Copy" << QByteArray("hello") << "he"
                          << ""
                          << "";
    // The pasted "XY" replaces the selected "he" instead of going in before it, hence "XYllo".
    QTest::newRow("Paste") << "Paste" << QByteArray("XYllo") << "XY"
                           << ""
                           << "";
    QTest::newRow("Delete") << "Delete" << QByteArray("llo") << "XY"
                            << ""
                            << "";
    // Only the class name is given; dispatch() compares the start of the entry, so the title of
    // this dialog is left open.
    QTest::newRow("Find") << "Find" << QByteArray("hello") << "XY"
                          << "" << QString::fromLatin1(frmFind::staticMetaObject.className());
    QTest::newRow("About") << "About" << QByteArray("hello") << "XY"
                           << "" << QStringLiteral("frmAbout|About Mirotype");
    // Near misses: other case, a space before or after, nothing at all, a picture's key ("Help")
    // and two tool tips. Each must leave text, clipboard and file alone and open no dialog. The
    // quotes in the row name make the spaces visible.
    for (const char *key : {"new", "New ", " New", "", "NEW", "about", "Help", "Delete Selection",
                            "About Mirotype", "find"})
        QTest::newRow(qPrintable(QStringLiteral("'%1' matches nothing").arg(QLatin1String(key))))
            << QString::fromLatin1(key) << QByteArray("hello") << "XY"
            << ""
            << "";
}

void tst_Toolbar::dispatch()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, text);
    QFETCH(QString, clipboard);
    QFETCH(QString, prompt);
    QFETCH(QString, dialog);

    const auto window = makeWindow(m_prompts);
    window->Text1->setText("hello");
    window->Text1->setSelStart(0);
    window->Text1->setSelLength(2);
    // An empty file name stands for a cancelled dialog. It is queued only for the rows that expect
    // one.
    if (!prompt.isEmpty())
        m_prompts.answerFileName(QString()); // cancelled
    const QString fileBefore = window->CurrentFile;

    // In place before the click, because Find and About do not return from it until their dialog
    // is closed.
    ModalCloser closer;
    window->tbToolBar_ButtonClick(key);
    // Lets work the command has queued take effect before anything is checked.
    QCoreApplication::processEvents();

    QCOMPARE(window->Text1->text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(m_prompts.count(ScriptedPrompts::Kind::OpenFile), prompt == "open" ? 1 : 0);
    QCOMPARE(m_prompts.count(ScriptedPrompts::Kind::SaveFile), prompt == "save" ? 1 : 0);
    if (prompt == "open")
        QCOMPARE(m_prompts.last(ScriptedPrompts::Kind::OpenFile)->title, QStringLiteral("Open"));
    if (prompt == "save")
        QCOMPARE(m_prompts.last(ScriptedPrompts::Kind::SaveFile)->title,
                 QStringLiteral("Save As..."));
    QCOMPARE(m_prompts.count(ScriptedPrompts::Kind::Message), 0);
    QCOMPARE(m_prompts.unexpected(), 0);
    if (dialog.isEmpty()) {
        QCOMPARE(closer.seen, QStringList());
    } else {
        // The count comes first, as first() needs an entry to read.
        QCOMPARE(closer.seen.size(), 1);
        QVERIFY2(closer.seen.first().startsWith(dialog), qPrintable(closer.seen.first()));
    }
    // A cancelled dialog or an unknown key must not change which file the window works on, and
    // neither may the other commands.
    QCOMPARE(window->CurrentFile, fileBefore);
}

void tst_Toolbar::clickingAButtonRunsItsCommand()
{
    const auto window = makeWindow(m_prompts);
    window->Text1->setText("hello");
    // Selects "ell", so deleting it leaves "ho".
    window->Text1->setSelStart(1);
    window->Text1->setSelLength(3);

    QAction *print = actionFor(*window, QStringLiteral("Print"));
    QVERIFY(print);
    // A real click on the button also tests the connection from the toolbar to the dispatch, which
    // dispatch() bypasses by calling the handler itself. Print must leave the selection too, or
    // the Delete below would not give "ho".
    QTest::mouseClick(window->tbToolBar->widgetForAction(print), Qt::LeftButton);
    QCOMPARE(window->Text1->text(), QByteArray("hello"));

    QAction *remove = actionFor(*window, QStringLiteral("Delete"));
    QVERIFY(remove);
    QTest::mouseClick(window->tbToolBar->widgetForAction(remove), Qt::LeftButton);
    QCOMPARE(window->Text1->text(), QByteArray("ho"));

    // The same About box as Help > About, from the button.
    ModalCloser closer;
    QAction *about = actionFor(*window, QStringLiteral("About"));
    QVERIFY(about);
    QTest::mouseClick(window->tbToolBar->widgetForAction(about), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(closer.seen, QStringList{QStringLiteral("frmAbout|About Mirotype")});
    window->mnuHelpAbout->trigger();
    // Both dialogs are closed by now, since each opening call waits for its own. The size is
    // checked before at(1) reads the second entry.
    QCOMPARE(closer.seen.size(), 2);
    QCOMPARE(closer.seen.at(1), closer.seen.at(0));
}

void tst_Toolbar::failingCommandEndsQuietly()
{
    // Declared before the window that uses it, so it is destroyed after it.
    FailingPrompts prompts;
    const auto window = makeWindow(prompts);
    window->Text1->setText("hello");
    // From the menu the failure reaches the caller ...
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->mnuFileOpen_Click());
    // ... from the toolbar it ends the command and nothing else.
    QVERIFY_THROWS_NO_EXCEPTION(window->tbToolBar_ButtonClick(QStringLiteral("Open")));
    QCOMPARE(window->Text1->text(), QByteArray("hello"));
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 0);
    // The toolbar must still work after the failure: deleting the first letter of "hello" leaves
    // "ello".
    window->Text1->setSelStart(0);
    window->Text1->setSelLength(1);
    window->tbToolBar_ButtonClick(QStringLiteral("Delete"));
    QCOMPARE(window->Text1->text(), QByteArray("ello"));
}

void tst_Toolbar::stylesMenuRestylesTheEditor()
{
    const auto window = makeWindow(m_prompts);
    window->Text1->setText("hello");
    // Set by hand after the text is put in, so that the check at the end shows what the style
    // change alone does to it.
    window->Saved = true;
    QPointer<frmStyles> opened;
    QWidget *owner = nullptr;
    // Queued before the menu command is triggered, because that call blocks in the dialog. The
    // callback runs in the dialog's event loop, while the locals it captures by reference are
    // still alive.
    QTimer::singleShot(0, window.get(), [&] {
        opened = qobject_cast<frmStyles *>(QApplication::activeModalWidget());
        if (!opened)
            return;
        // Noted while the dialog is up, as it cannot be asked afterwards.
        owner = opened->parentWidget();
        opened->Combo2->setEditText(QStringLiteral("20"));
        opened->Command4->click();
    });
    window->styles_mnu->trigger();
    // The pointer clears itself when the dialog is destroyed, but it is also null if no dialog
    // ever came up. The owner check below tells the two apart, since owner is set only once the
    // dialog was found.
    QVERIFY2(opened.isNull(), "the dialog is destroyed when it closes");
    QCOMPARE(owner, window.get());
    QCOMPARE(window->Text1->fontSize(), 20.0);
    QVERIFY2(window->Saved, "a new style leaves the document saved");
    QCOMPARE(window->Text1->text(), QByteArray("hello"));
}

// Supplies main() with the application object that widgets need, then runs the private slots as
// tests. The generated moc code is included below because the Q_OBJECT class is declared in a
// source file.
QTEST_MAIN(tst_Toolbar)
#include "tst_toolbar.moc"
