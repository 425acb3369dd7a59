// The Find and Replace dialog over a bare text box: its layout, its opening state, Find,
// Replace, and the keyboard (Enter runs Find once, Escape does nothing, focus order).
#include "controls/TextBox.h"
#include "platform/Twips.h"
#include "search/frmFind.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Kind = ScriptedPrompts::Kind;

// Works the Find and Replace dialog through its own child widgets, then looks at what reached the
// outside: the editor's selection, text and Change signals, the shared findString and the recorded
// prompts. The dialog uses the caller's editor, findString and prompts, so each test declares them
// first and they outlive it. A successful Find writes findString and a failed one leaves it alone.
// Tests that depend on keys or focus wait for an active window; those that only need it on screen
// wait for exposure.
class tst_FindReplace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captionsAndWindow();
    void layoutInTwips_data();
    void layoutInTwips();
    void openingState();
    void replaceEnabledAtOpening_data();
    void replaceEnabledAtOpening();
    void successfulFindDoesNotEnableReplace();

    void find_data();
    void find();
    void notFound_data();
    void notFound();
    void findTwiceSelectsTheSameMatch();

    void replace_data();
    void replace();

    void typedSearchAndClick();
    void enterRunsFindOnce_data();
    void enterRunsFindOnce();
    void escapeDoesNotClose();
    void closeButtonCloses();
    void focusOrder();
    void centredOnOwner();

private:
    // The editor of the fixtures: text with [selStart, selStart + selLength) selected.
    static void prepare(TextBox &editor, const QByteArray &text, qint64 selStart = 0,
                        qint64 selLength = 0);
    // Checks for exactly one message, so it also catches a search that reports twice. A failure in
    // here does not stop the calling test.
    static void verifyNotFoundMessage(const ScriptedPrompts &prompts);
};

// The text goes in first, because the selection's offsets refer to it. With the default arguments
// the caret is at 0 and nothing is selected.
void tst_FindReplace::prepare(TextBox &editor, const QByteArray &text, qint64 selStart,
                              qint64 selLength)
{
    editor.setText(text);
    editor.setSelStart(selStart);
    editor.setSelLength(selLength);
}

void tst_FindReplace::verifyNotFoundMessage(const ScriptedPrompts &prompts)
{
    // Leaves the helper when there is no message, before asked is dereferenced.
    QCOMPARE(prompts.count(Kind::Message), 1);
    const ScriptedPrompts::Asked *asked = prompts.last(Kind::Message);
    QCOMPARE(asked->text, QStringLiteral("No Matches Found!"));
    QCOMPARE(asked->title, QStringLiteral("Find - Mirotype"));
    QCOMPARE(asked->icon, UserPrompts::Icon::Information);
    QCOMPARE(asked->buttons, UserPrompts::Buttons::Ok);
}

void tst_FindReplace::captionsAndWindow()
{
    QWidget owner;
    TextBox editor;
    QString findString;
    ScriptedPrompts prompts;
    // The owner is declared before the dialog and so destroyed after it. The other way round, the
    // owner would try to delete a child that lives on the stack.
    frmFind dialog(editor, findString, prompts, &owner);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Find"));
    QCOMPARE(dialog.Label1->text(), QStringLiteral("Find What:"));
    // The ampersand is part of the text Qt returns: it marks the Alt shortcut letter and is not
    // drawn.
    QCOMPARE(dialog.Command1->text(), QStringLiteral("&Find"));
    QCOMPARE(dialog.Check1->text(), QStringLiteral("UnCase Sensitive"));
    QCOMPARE(dialog.Command2->text(), QStringLiteral("&Close"));
    QCOMPARE(dialog.Frame1->title(), QStringLiteral("Replace"));
    QCOMPARE(dialog.Label2->text(), QStringLiteral("With What"));
    QCOMPARE(dialog.Command3->text(), QStringLiteral("&Replace"));

    QCOMPARE(dialog.parentWidget(), &owner);
    // windowType() leaves out the hint flags, which is why those are tested separately from
    // windowFlags().
    QCOMPARE(dialog.windowType(), Qt::Tool);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Fixed client area of 5745 x 1665 twips.
    const QSize client(Twips::toPixelsX(5745, &dialog), Twips::toPixelsY(1665, &dialog));
    // At 96 dots per inch a pixel is 15 twips, which makes this 383 x 111 pixels. Equal minimum
    // and maximum sizes are what stop the window from being resized.
    QCOMPARE(dialog.size(), client);
    QCOMPARE(dialog.minimumSize(), client);
    QCOMPARE(dialog.maximumSize(), client);

    // The default button is the one Enter presses in a QDialog, which enterRunsFindOnce relies on.
    QVERIFY(dialog.Command1->isDefault());
    for (const QPushButton *button : {dialog.Command2, dialog.Command3})
        QVERIFY(!button->isDefault());
}

// Each rectangle is x, y, width, height relative to the named parent. Text2 at 1080 inside Frame1,
// which is itself at 120, therefore stands 1200 twips from the dialog's left edge.
void tst_FindReplace::layoutInTwips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("twips");

    QTest::newRow("Label1") << "Label1"
                            << "frmFind" << QRect(120, 120, 1095, 255);
    QTest::newRow("Text1") << "Text1"
                           << "frmFind" << QRect(1080, 120, 3255, 285);
    QTest::newRow("Command1") << "Command1"
                              << "frmFind" << QRect(4440, 120, 1215, 285);
    QTest::newRow("Check1") << "Check1"
                            << "frmFind" << QRect(1080, 480, 1815, 255);
    QTest::newRow("Command2") << "Command2"
                              << "frmFind" << QRect(4440, 480, 1215, 285);
    QTest::newRow("Frame1") << "Frame1"
                            << "frmFind" << QRect(120, 840, 5535, 735);
    QTest::newRow("Label2") << "Label2"
                            << "Frame1" << QRect(120, 240, 855, 255);
    QTest::newRow("Text2") << "Text2"
                           << "Frame1" << QRect(1080, 240, 3015, 285);
    QTest::newRow("Command3") << "Command3"
                              << "Frame1" << QRect(4200, 240, 1215, 285);
}

// Compares each control with its design rectangle, exactly where the design must hold and with a
// bound where a font or style may need more room.
void tst_FindReplace::layoutInTwips()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, twips);

    TextBox editor;
    QString findString;
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    dialog.show();
    // Measured only once the window is up, so that any adjustment made while showing it is
    // included.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The search by object name goes through all levels, so it also finds the controls inside the
    // frame; the parent is then checked on its own.
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // Position and size are converted one by one, so each is rounded by itself.
    const QRect expected(Twips::toPixelsX(twips.x(), &dialog), Twips::toPixelsY(twips.y(), &dialog),
                         Twips::toPixelsX(twips.width(), &dialog),
                         Twips::toPixelsY(twips.height(), &dialog));
    // Shown and laid out: nothing moved the controls from their places, except that the
    // Replace frame's row goes below the frame's caption and border where the style
    // draws them lower than the design place, and the frame grows when the row would not
    // fit under them. A caption that the font draws wider than designed may reach right
    // up to the next control.
    if (parentName == QLatin1String("Frame1")) {
        // The part of the frame left free by its border and caption, in the same coordinates as
        // the children's geometry.
        const QRect inside = dialog.Frame1->contentsRect();
        QVERIFY2(inside.contains(widget->geometry()),
                 qPrintable(QStringLiteral("%1 at y %2..%3, the frame's inside %4..%5")
                                .arg(name)
                                .arg(widget->geometry().top())
                                .arg(widget->geometry().bottom())
                                .arg(inside.top())
                                .arg(inside.bottom())));
        // A row may move down but never sideways.
        QCOMPARE(widget->x(), expected.x());
        // The design height is binding only if the design rectangle fits inside the frame;
        // otherwise the row must have moved, and the containment check above is all that applies.
        if (inside.contains(expected))
            QCOMPARE(widget->y(), expected.y());
    } else {
        QCOMPARE(widget->pos(), expected.topLeft());
    }
    if (name == QLatin1String("Frame1")) {
        // The frame may grow taller to hold its row, but not past the dialog's fixed client area.
        QVERIFY(widget->height() >= expected.height());
        QVERIFY(dialog.rect().contains(widget->geometry()));
    } else {
        QCOMPARE(widget->height(), expected.height());
    }
    // The captions with a gap after them may take it.
    const QWidget *next = nullptr;
    // Label2 and Check1 have free space to their right, up to the named neighbour. For all other
    // controls next stays null and the width must be exact.
    if (name == QLatin1String("Label2"))
        next = dialog.Text2;
    else if (name == QLatin1String("Check1"))
        next = dialog.Command2;
    if (next) {
        QVERIFY(widget->width() >= expected.width());
        // QRect::right() is the last pixel inside, so touching is allowed. At 96 dots per inch
        // Label2 starts at 8 and Text2 at 72: a width of 64 gives a right edge of 71 and passes,
        // 65 fails.
        QVERIFY(widget->geometry().right() < next->x());
    } else {
        QCOMPARE(widget->width(), expected.width());
    }
    // ... and each caption fits its control, in the font the dialog draws with.
    if (qobject_cast<QLabel *>(widget) || qobject_cast<QCheckBox *>(widget))
        QVERIFY2(widget->sizeHint().width() <= widget->width(),
                 qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                .arg(name)
                                .arg(widget->sizeHint().width())
                                .arg(widget->width())));
}

// Opening copies findString into Text1 with its spaces untouched and writes nothing back. The
// selected "some" must not turn up as the search text.
void tst_FindReplace::openingState()
{
    TextBox editor;
    prepare(editor, "some text", 0, 4);
    QString findString = QStringLiteral("  last found ");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);

    QCOMPARE(dialog.Text1->text(), QStringLiteral("  last found "));
    QVERIFY(!dialog.Check1->isChecked());
    QVERIFY(dialog.Text2->text().isEmpty());
    QCOMPARE(findString, QStringLiteral("  last found "));
    QCOMPARE(prompts.asked().size(), 0);
}

// Replace needs both a selection and search text that is more than spaces; the rows take away one
// condition at a time.
void tst_FindReplace::replaceEnabledAtOpening_data()
{
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QString>("findString");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("selection and search text") << qint64(3) << QStringLiteral("abc") << true;
    QTest::newRow("nothing selected") << qint64(0) << QStringLiteral("abc") << false;
    QTest::newRow("no search text") << qint64(3) << QString() << false;
    QTest::newRow("spaces only") << qint64(3) << QStringLiteral("   ") << false;
    // Only a text made up entirely of spaces counts as blank.
    QTest::newRow("spaces around a word") << qint64(3) << QStringLiteral(" a ") << true;
}

void tst_FindReplace::replaceEnabledAtOpening()
{
    QFETCH(qint64, selLength);
    QFETCH(QString, findString);
    QFETCH(bool, enabled);

    TextBox editor;
    prepare(editor, "abc abc", 0, selLength);
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    QCOMPARE(dialog.Command3->isEnabled(), enabled);
}

// Command3 gets its state when the dialog opens, and a later Find does not refresh it.
void tst_FindReplace::successfulFindDoesNotEnableReplace()
{
    TextBox editor;
    prepare(editor, "abc abc");
    QString findString;
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    // Starts disabled on both counts: nothing is selected and there is no search text.
    QVERIFY(!dialog.Command3->isEnabled());

    dialog.Text1->setText(QStringLiteral("abc"));
    dialog.Command1->click();
    // Both conditions from replaceEnabledAtOpening now hold, so a dialog opened at this point
    // would enable Replace, yet this one must keep it disabled.
    QCOMPARE(editor.selLength(), qint64(3));
    QCOMPARE(findString, QStringLiteral("abc"));
    QVERIFY(!dialog.Command3->isEnabled());
}

void tst_FindReplace::find_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("uncaseSensitive");
    // Where the match should start, not the selection the test begins with.
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<QByteArray>("selected");

    // "two" occurs at 4 and at 12; the first one wins.
    QTest::newRow("first of several") << QByteArray("one two one two") << QStringLiteral("two")
                                      << false << qint64(4) << QByteArray("two");
    QTest::newRow("match at 0") << QByteArray("two one") << QStringLiteral("two") << false
                                << qint64(0) << QByteArray("two");
    QTest::newRow("case differs, ignored") << QByteArray("Hello HELLO") << QStringLiteral("hello")
                                           << true << qint64(0) << QByteArray("Hello");
    // "Hello" at 0 differs in its first letter and is passed over for the exact match at 6.
    QTest::newRow("case kept: exact one found")
        << QByteArray("Hello hello") << QStringLiteral("hello") << false << qint64(6)
        << QByteArray("hello");
    // The "ab" at 1 has no spaces around it. The searched text begins with the space at 6 and is
    // four bytes long.
    QTest::newRow("leading and trailing spaces")
        << QByteArray("xabx x ab x") << QStringLiteral(" ab ") << false << qint64(6)
        << QByteArray(" ab ");
    // An empty search text matches at the start: caret at 0, nothing selected.
    QTest::newRow("empty search text")
        << QByteArray("text") << QString() << false << qint64(0) << QByteArray();
    // The match runs from the "e" at 2 over both bytes of the line break to the "t" at 5.
    QTest::newRow("across a line break") << QByteArray("one\r\ntwo") << QStringLiteral("e\r\nt")
                                         << false << qint64(2) << QByteArray("e\r\nt");
    // Byte C0 is the capital of U+00E0 in the code page.
    QTest::newRow("accented, ignoring case") << QByteArray("\xC0 la") << QStringLiteral("\u00E0")
                                             << true << qint64(0) << QByteArray("\xC0");
}

// Find searches from the start of the document, not from the selection: the rows that match at 0
// are found although the selection begins at 1.
void tst_FindReplace::find()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, searchText);
    QFETCH(bool, uncaseSensitive);
    QFETCH(qint64, selStart);
    QFETCH(QByteArray, selected);

    TextBox editor;
    prepare(editor, text, 1, 2); // a selection elsewhere, which Find replaces
    QString findString = QStringLiteral("earlier");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    // Attached after prepare, so it would count only edits made by Find, and there must be none.
    QSignalSpy changes(&editor, &TextBox::Change);

    dialog.Text1->setText(searchText);
    dialog.Check1->setChecked(uncaseSensitive);
    dialog.Command1->click();

    QCOMPARE(prompts.asked().size(), 0);
    QCOMPARE(editor.selStart(), selStart);
    QCOMPARE(editor.selLength(), qint64(selected.size()));
    QCOMPARE(editor.selText(), selected);
    // A successful search replaces the remembered "earlier", even with an empty text.
    QCOMPARE(findString, searchText);
    QCOMPARE(editor.text(), text);
    QCOMPARE(changes.count(), 0);
}

// Rows where Find must show its message and change nothing.
void tst_FindReplace::notFound_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("uncaseSensitive");

    QTest::newRow("does not occur") << QByteArray("one two") << QStringLiteral("three") << false;
    QTest::newRow("case differs, kept") << QByteArray("Hello") << QStringLiteral("hello") << false;
    // The trailing space makes the search text three bytes against a document of two.
    QTest::newRow("spaces are part of it") << QByteArray("ab") << QStringLiteral("ab ") << false;
    QTest::newRow("empty document") << QByteArray() << QStringLiteral("a") << false;
    // An empty search matches at 0 only if there is a byte at 0, so here it counts as not found,
    // unlike the empty search in find_data.
    QTest::newRow("empty search, empty document") << QByteArray() << QString() << false;
    // The check mark has no byte in the code page. Turned into a question mark, it would wrongly
    // match at 1.
    QTest::newRow("outside the code page") << QByteArray("a?b") << QStringLiteral("\u2713") << true;
}

void tst_FindReplace::notFound()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, searchText);
    QFETCH(bool, uncaseSensitive);

    TextBox editor;
    // Selects the second byte where there is one, so that a selection reset to 0 would be noticed.
    // Documents of zero or one byte get a plain caret at 0, which is a valid position in both.
    prepare(editor, text, text.size() > 1 ? 1 : 0, text.size() > 1 ? 1 : 0);
    const qint64 selStart = editor.selStart();
    const qint64 selLength = editor.selLength();
    QString findString = QStringLiteral("earlier");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    // Shown first, or the visibility check at the end could not tell an open dialog from a closed
    // one.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    dialog.Text1->setText(searchText);
    dialog.Check1->setChecked(uncaseSensitive);
    dialog.Command1->click();

    verifyNotFoundMessage(prompts);
    QCOMPARE(editor.selStart(), selStart);
    QCOMPARE(editor.selLength(), selLength);
    QCOMPARE(editor.text(), text);
    // Only a search that succeeds is remembered for later.
    QCOMPARE(findString, QStringLiteral("earlier"));
    // The dialog stays open with its contents as they were.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.Text1->text(), searchText);
    QCOMPARE(dialog.Check1->isChecked(), uncaseSensitive);
}

// Find starts over on each click. Searching on from the end of the first match, at 2, would give 3
// the second time; that is what FindNext does.
void tst_FindReplace::findTwiceSelectsTheSameMatch()
{
    TextBox editor;
    prepare(editor, "ab ab ab");
    QString findString;
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    dialog.Text1->setText(QStringLiteral("ab"));

    for (int i = 0; i < 2; ++i) {
        dialog.Command1->click();
        QCOMPARE(editor.selStart(), qint64(0));
        QCOMPARE(editor.selLength(), qint64(2));
    }
    QCOMPARE(prompts.asked().size(), 0);
}

void tst_FindReplace::replace_data()
{
    QTest::addColumn<QString>("withWhat");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<qint64>("caretAfter");

    // The caret ends up behind the inserted text: 4 + 3 = 7.
    QTest::newRow("replacement") << QStringLiteral("XYZ") << QByteArray("one XYZ three")
                                 << qint64(7);
    // An empty With What deletes the selection.
    QTest::newRow("empty With What") << QString() << QByteArray("one  three") << qint64(4);
    // The euro sign goes in as one byte, so the caret moves from 4 to 5.
    QTest::newRow("code page character")
        << QString(QChar(0x20AC)) << QByteArray("one \x80 three") << qint64(5);
}

// Replace acts on the current selection, puts the caret after the new text and closes the dialog.
void tst_FindReplace::replace()
{
    QFETCH(QString, withWhat);
    QFETCH(QByteArray, textAfter);
    QFETCH(qint64, caretAfter);

    TextBox editor;
    // The selection is replaced whatever it holds: not compared with the search text.
    prepare(editor, "one two three", 4, 3);
    // Not blank, which Replace needs to be enabled, and different from the selected "two".
    QString findString = QStringLiteral("other");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    QVERIFY(dialog.Command3->isEnabled());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy changes(&editor, &TextBox::Change);
    QSignalSpy finished(&dialog, &QDialog::finished);

    dialog.Text2->setText(withWhat);
    dialog.Command3->click();

    QCOMPARE(editor.text(), textAfter);
    QCOMPARE(editor.selStart(), caretAfter);
    QCOMPARE(editor.selLength(), qint64(0));
    // A single Change means the replacement is one edit, not a deletion followed by an insertion.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(findString, QStringLiteral("other"));
    // Replace ends the dialog, and does so once; Find leaves it open.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(prompts.asked().size(), 0);
}

// The same search as a user would do it, with real key and mouse events and an owner window that
// is active beforehand.
void tst_FindReplace::typedSearchAndClick()
{
    QWidget owner;
    owner.resize(400, 300);
    // A child of owner on the stack, declared after it so that it is destroyed first.
    TextBox editor(&owner);
    prepare(editor, "alpha beta gamma beta");
    QString findString;
    ScriptedPrompts prompts;
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));

    frmFind dialog(editor, findString, prompts, &owner);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // An exposed window need not be active yet, so the check is repeated until the focus has moved
    // over from the owner.
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);
    // The user can type at once, without clicking into the search box first.
    QCOMPARE(QApplication::focusWidget(), dialog.Text1);

    QTest::keyClicks(dialog.Text1, QStringLiteral("beta"));
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);

    // "alpha" and its space take up offsets 0 to 5.
    QCOMPARE(editor.selStart(), qint64(6));
    QCOMPARE(editor.selLength(), qint64(4));
    QCOMPARE(findString, QStringLiteral("beta"));
    QVERIFY(dialog.isVisible());
}

// Qt reports the main Enter key and the one on the keypad as different key codes, so both need a
// row.
void tst_FindReplace::enterRunsFindOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

// Enter can be picked up by the line edit as well as by the dialog's default button; if both acted
// on it, the search would run twice.
void tst_FindReplace::enterRunsFindOnce()
{
    QFETCH(int, key);

    TextBox editor;
    prepare(editor, "nothing to see");
    QString findString;
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Shows that Enter goes through the button's click, not through a separate path.
    QSignalSpy clicks(dialog.Command1, &QPushButton::clicked);

    // Not found: each run of Find shows one message, so the count is the number of runs.
    QTest::keyClicks(dialog.Text1, QStringLiteral("absent"));
    QTest::keyClick(dialog.Text1, Qt::Key(key));
    verifyNotFoundMessage(prompts);
    QCOMPARE(clicks.count(), 1);

    // And once found: the match is selected, the dialog stays open.
    dialog.Text1->setText(QStringLiteral("see"));
    QTest::keyClick(dialog.Text1, Qt::Key(key));
    // Still the one message from the failed search: the successful one adds none.
    QCOMPARE(prompts.count(Kind::Message), 1);
    QCOMPARE(clicks.count(), 2);
    // "nothing to " is eleven bytes long, so "see" starts at 11.
    QCOMPARE(editor.selStart(), qint64(11));
    QCOMPARE(editor.selLength(), qint64(3));
    QVERIFY(dialog.isVisible());
}

// A plain QDialog rejects itself on Escape, so this behaviour has to be suppressed by frmFind.
void tst_FindReplace::escapeDoesNotClose()
{
    TextBox editor;
    prepare(editor, "text", 0, 2);
    QString findString = QStringLiteral("te");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    dialog.show();
    // Setting the focus below takes effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);

    // A key that the focused widget does not use travels up to the dialog, so Escape is tried from
    // line edits and from a button.
    for (QWidget *target :
         {static_cast<QWidget *>(dialog.Text1), static_cast<QWidget *>(dialog.Text2),
          static_cast<QWidget *>(dialog.Command1)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
    }
    QCOMPARE(finished.count(), 0);
    QCOMPARE(editor.text(), QByteArray("text"));
    QCOMPARE(editor.selLength(), qint64(2));
}

// Closing drops whatever was typed in the dialog: neither the editor nor findString may change.
void tst_FindReplace::closeButtonCloses()
{
    TextBox editor;
    prepare(editor, "text", 0, 2);
    QString findString = QStringLiteral("te");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    // Differs from "te", so that a write-back on closing would show up in findString.
    dialog.Text1->setText(QStringLiteral("changed"));
    dialog.Text2->setText(QStringLiteral("replacement"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    dialog.Command2->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(editor.text(), QByteArray("text"));
    QCOMPARE(editor.selLength(), qint64(2));
    QCOMPARE(findString, QStringLiteral("te"));

    // The title bar's close box does the same.
    frmFind again(editor, findString, prompts, nullptr);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // close() returns false if the window refuses, so this also checks that closing is not
    // blocked.
    QVERIFY(again.close());
    QVERIFY(!again.isVisible());
    QCOMPARE(prompts.asked().size(), 0);
}

// Goes once round the whole Tab cycle, starting from the search box, and ends where it began.
void tst_FindReplace::focusOrder()
{
    TextBox editor;
    prepare(editor, "abc", 0, 1); // Replace enabled, so Command3 takes part
    QString findString = QStringLiteral("a");
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.Text1);

    // The order differs from the one on screen: Replace comes before its own text box and the
    // check box is last. Tab skips disabled widgets, so without a selection Command3 would drop
    // out.
    const QList<QWidget *> expected{dialog.Command1, dialog.Command3, dialog.Text2,
                                    dialog.Command2, dialog.Check1,   dialog.Text1};
    for (QWidget *next : expected) {
        // Sent to whichever widget has the focus now, so each step carries on from the previous
        // one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void tst_FindReplace::centredOnOwner()
{
    QWidget owner;
    owner.setGeometry(100, 80, 800, 600);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    TextBox editor(&owner);
    QString findString;
    ScriptedPrompts prompts;
    frmFind dialog(editor, findString, prompts, &owner);
    dialog.show();
    // Window frames get their real size only once the window is on screen, and the comparison
    // includes them.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Compares the centres of the outer frames, title bars included. Halving odd sizes can lose a
    // pixel, hence the two pixels allowed either way.
    const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(tst_FindReplace)
#include "tst_findreplace.moc"
