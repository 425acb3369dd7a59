// The text box as a user drives it: keys, mouse, input method, shortcuts reaching the
// window first, its three events and their order, and its appearance properties.
#include "controls/LineLayoutCache.h"
#include "controls/ShownTextBox.h"
#include "controls/TextBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using Keys = QList<QKeyCombination>;

// Drives the text box through Qt Test events and checks the resulting bytes, anchor, caret,
// signals, scroll positions and pixels. Most tests put text and a selection in place with start(),
// send input with press() or at a point from pointOf(), and then read the box or its document.
// Tests that count Change create their spy after the preparation, since preparing the text emits
// it too. The last group also runs the line layout cache on a document of its own, without a box.
// Offsets count bytes throughout, so a CR LF is two of them.
class TestTextBox : public QObject
{
    Q_OBJECT

private:
    ShownTextBox m_shown;
    // Fetched again by init() for each row, so nothing taken from it should be kept from one test
    // to the next.
    TextBox *m_box = nullptr;

    // Puts text in the box with the selection from anchor to caret.
    void start(const QByteArray &text, qint64 anchor, qint64 caret)
    {
        m_box->setText(text);
        // Comes after the text because the offsets refer to it. The anchor may be the larger one:
        // 3 and 1 select the same bytes as 1 and 3, with the caret at the front.
        m_box->document()->setSelection(anchor, caret);
    }
    // Where a click lands on the given offset, in viewport coordinates.
    QPoint pointOf(qint64 offset)
    {
        // Finds the place by moving the caret there, so the selection is lost and the view may
        // scroll. Callers set the selection they need afterwards, and ask for their points before
        // a drag begins.
        m_box->document()->setSelection(offset, offset);
        const QRect caret = m_box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The input method rectangle is in the box's coordinates while mouse events go to the
        // viewport, so the viewport's position is taken off. The extra pixel puts the click just
        // to the right of the caret's middle.
        return caret.translated(-m_box->viewport()->pos()).center() + QPoint(1, 0);
    }
    void press(const Keys &keys)
    {
        for (const QKeyCombination &key : keys)
            QTest::keyClick(m_box, key.key(), key.keyboardModifiers());
    }

private Q_SLOTS:
    void init()
    {
        // When this fails, Qt Test skips the test function for the row, so the tests can use m_box
        // without checking it.
        QVERIFY(m_shown.show(ShownTextBox::Focus::WindowActive));
        m_box = m_shown.box();
    }
    void cleanup() { m_shown.close(); }

    void editingKeys_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("caret");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<qint64>("expectedCaret");

        // The caret moves from 1 to 3, as the line break it steps behind is two bytes.
        QTest::newRow("Enter inserts CR LF") << QByteArray("ab") << 1LL << 1LL
                                             << Keys{Qt::Key_Return} << QByteArray("a\r\nb") << 3LL;
        QTest::newRow("keypad Enter")
            << QByteArray("ab") << 1LL << 1LL << Keys{Qt::KeypadModifier | Qt::Key_Enter}
            << QByteArray("a\r\nb") << 3LL;
        QTest::newRow("Tab types a tab")
            << QByteArray("ab") << 1LL << 1LL << Keys{Qt::Key_Tab} << QByteArray("a\tb") << 2LL;
        QTest::newRow("Backspace") << QByteArray("abc") << 2LL << 2LL << Keys{Qt::Key_Backspace}
                                   << QByteArray("ac") << 1LL;
        // CR and LF go together: the caret falls from 3 to 1, and no lone CR is left in the text.
        QTest::newRow("Backspace over CR LF") << QByteArray("a\r\nb") << 3LL << 3LL
                                              << Keys{Qt::Key_Backspace} << QByteArray("ab") << 1LL;
        QTest::newRow("Backspace at 0")
            << QByteArray("ab") << 0LL << 0LL << Keys{Qt::Key_Backspace} << QByteArray("ab") << 0LL;
        QTest::newRow("Backspace a selection")
            << QByteArray("abcd") << 1LL << 3LL << Keys{Qt::Key_Backspace} << QByteArray("ad")
            << 1LL;
        // The caret stands before the CR; one Delete takes both bytes of the line break and the
        // caret stays at 1.
        QTest::newRow("Delete on its own") << QByteArray("a\r\nb") << 1LL << 1LL
                                           << Keys{Qt::Key_Delete} << QByteArray("ab") << 1LL;
        QTest::newRow("Ctrl+Backspace a word")
            << QByteArray("one two") << 7LL << 7LL << Keys{Qt::ControlModifier | Qt::Key_Backspace}
            << QByteArray("one ") << 4LL;
        // The word of 5000 bytes is far longer than one typed by hand, so the search for its start
        // has to run on until the blank at 1. The caret goes from 5002 to 2.
        QTest::newRow("Ctrl+Backspace a long word")
            << "a " + QByteArray(5000, 'w') << 5002LL << 5002LL
            << Keys{Qt::ControlModifier | Qt::Key_Backspace} << QByteArray("a ") << 2LL;
        // Deleting forward takes the word and both blanks behind it, 5 bytes, whereas
        // Ctrl+Backspace above leaves the blank before the word.
        QTest::newRow("Ctrl+Delete a word and blanks")
            << QByteArray("one  two") << 0LL << 0LL << Keys{Qt::ControlModifier | Qt::Key_Delete}
            << QByteArray("two") << 0LL;
        QTest::newRow("Ctrl+letter types nothing")
            << QByteArray("ab") << 1LL << 1LL << Keys{Qt::ControlModifier | Qt::Key_Q}
            << QByteArray("ab") << 1LL;
        // Two letters are typed and one undo removes both, so letters typed in a row form a single
        // undo step.
        QTest::newRow("Ctrl+Z on its own undoes")
            << QByteArray("ab") << 2LL << 2LL
            << Keys{Qt::Key_X, Qt::Key_Y, Qt::ControlModifier | Qt::Key_Z} << QByteArray("ab")
            << 2LL;
        QTest::newRow("Ctrl+Y redoes")
            << QByteArray("ab") << 2LL << 2LL
            << Keys{Qt::Key_X, Qt::ControlModifier | Qt::Key_Z, Qt::ControlModifier | Qt::Key_Y}
            << QByteArray("abx") << 3LL;
        QTest::newRow("Ctrl+Shift+Z redoes")
            << QByteArray("ab") << 2LL << 2LL
            << Keys{Qt::Key_X, Qt::ControlModifier | Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z}
            << QByteArray("abx") << 3LL;
        // The selection is made backwards, with the caret at 1 and the anchor at 3. The letter
        // still replaces bytes 1 and 2, and the caret ends behind it at 2.
        QTest::newRow("typing replaces the selection")
            << QByteArray("abcd") << 3LL << 1LL << Keys{Qt::Key_X} << QByteArray("axd") << 2LL;
        // Cutting "bc" leaves "ad" with the caret at 1. End moves it to 2, and pasting there gives
        // "adbc" with the caret at 4.
        QTest::newRow("Ctrl+X, Ctrl+V on their own")
            << QByteArray("abcd") << 1LL << 3LL
            << Keys{Qt::ControlModifier | Qt::Key_X, Qt::Key_End, Qt::ControlModifier | Qt::Key_V}
            << QByteArray("adbc") << 4LL;
    }
    void editingKeys()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, anchor);
        QFETCH(qint64, caret);
        QFETCH(Keys, keys);
        start(text, anchor, caret);
        press(keys);
        // QTEST compares with the data column of that name, so these names must match those in the
        // _data function.
        QTEST(m_box->text(), "expected");
        QTEST(m_box->selStart(), "expectedCaret");
        QCOMPARE(m_box->selLength(), 0);
    }

    void typedCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("letters") << "aZ" << Qt::KeyboardModifiers() << QByteArray("aZ");
        QTest::newRow("code page letter")
            << QString::fromUtf8("é€") << Qt::KeyboardModifiers() << QByteArray("\xE9\x80");
        QTest::newRow("outside the code page")
            << QString::fromUtf8("Ω") << Qt::KeyboardModifiers() << QByteArray("?");
        // The character is two UTF-16 units in the QString but has to become one '?', not one for
        // each unit.
        QTest::newRow("astral character")
            << QString::fromUtf8("😀") << Qt::KeyboardModifiers() << QByteArray("?");
        // AltGr arrives as Ctrl and Alt together. Characters such as '@' need it on some
        // keyboards, so this pair has to type although Ctrl with a letter and Alt alone do not.
        QTest::newRow("AltGr (Ctrl+Alt)")
            << "@" << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
            << QByteArray("@");
        QTest::newRow("Alt alone") << "f" << Qt::KeyboardModifiers(Qt::AltModifier) << QByteArray();
        QTest::newRow("control character") << "\x01" << Qt::KeyboardModifiers() << QByteArray();
    }
    void typedCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // The key code says nothing here; the box has to work from the event's text and modifiers.
        // The text is not set first, so each row expects just what was typed.
        QTest::sendKeyEvent(QTest::Click, m_box, Qt::Key_unknown, typed, modifiers);
        QTEST(m_box->text(), "expected");
    }

    void motion_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("caret");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<qint64>("expectedAnchor");
        QTest::addColumn<qint64>("expectedCaret");
        // Offsets: "ab" is 0 and 1, CR 2, LF 3, "cd" 4 and 5, and the text ends at 6. Offset 3,
        // between CR and LF, is expected in no row.
        const QByteArray lines("ab\r\ncd");
        // Offsets: "one" starts at 0, "two" at 4, the comma is 7, the two blanks are 8 and 9,
        // "three" starts at 10 and the text ends at 15.
        const QByteArray words("one two,  three");
        const auto shift = Qt::ShiftModifier;
        const auto ctrl = Qt::ControlModifier;
        QTest::newRow("Right over CR LF")
            << lines << 2LL << 2LL << Keys{Qt::Key_Right} << 4LL << 4LL;
        QTest::newRow("Left over CR LF") << lines << 4LL << 4LL << Keys{Qt::Key_Left} << 2LL << 2LL;
        QTest::newRow("Right at the end")
            << lines << 6LL << 6LL << Keys{Qt::Key_Right} << 6LL << 6LL;
        QTest::newRow("Left at 0") << lines << 0LL << 0LL << Keys{Qt::Key_Left} << 0LL << 0LL;
        // The first key goes from 1 to 2, before the CR; the second steps over both bytes to 4
        // while the anchor stays at 1.
        QTest::newRow("Shift+Right over CR LF")
            << lines << 1LL << 1LL << Keys{shift | Qt::Key_Right, shift | Qt::Key_Right} << 1LL
            << 4LL;
        QTest::newRow("Shift+Left")
            << lines << 5LL << 5LL << Keys{shift | Qt::Key_Left} << 5LL << 4LL;
        // Without Shift, a selection collapses to its end on the key's side and the caret goes no
        // further: 1 to 5 becomes 1, not 0.
        QTest::newRow("Left collapses a selection")
            << lines << 1LL << 5LL << Keys{Qt::Key_Left} << 1LL << 1LL;
        // The caret is at 1 and the anchor at 5, yet Right goes to 5. What counts is the
        // selection's higher end, not where the caret was.
        QTest::newRow("Right collapses a selection")
            << lines << 5LL << 1LL << Keys{Qt::Key_Right} << 5LL << 5LL;
        QTest::newRow("Ctrl+Right")
            << words << 0LL << 0LL << Keys{ctrl | Qt::Key_Right} << 4LL << 4LL;
        // Punctuation is a class of its own, so the word "two" ends at the comma and the caret
        // stops at 7 instead of running on to the next word.
        QTest::newRow("Ctrl+Right to punctuation")
            << words << 4LL << 4LL << Keys{ctrl | Qt::Key_Right} << 7LL << 7LL;
        // From the comma one key passes it and the two blanks behind it, to 10. Ctrl+Left from 10
        // makes the same step backwards.
        QTest::newRow("Ctrl+Right over punctuation and blanks")
            << words << 7LL << 7LL << Keys{ctrl | Qt::Key_Right} << 10LL << 10LL;
        QTest::newRow("Ctrl+Left")
            << words << 15LL << 15LL << Keys{ctrl | Qt::Key_Left} << 10LL << 10LL;
        QTest::newRow("Ctrl+Left over blanks")
            << words << 10LL << 10LL << Keys{ctrl | Qt::Key_Left} << 7LL << 7LL;
        // The line break is a stop of its own: the caret moves from 2 to 4 and does not go on
        // through "cd".
        QTest::newRow("Ctrl+Right over a line break")
            << lines << 2LL << 2LL << Keys{ctrl | Qt::Key_Right} << 4LL << 4LL;
        QTest::newRow("Ctrl+Left over a line break")
            << lines << 4LL << 4LL << Keys{ctrl | Qt::Key_Left} << 2LL << 2LL;
        QTest::newRow("Ctrl+Shift+Left selects a word")
            << words << 7LL << 7LL << Keys{ctrl | shift | Qt::Key_Left} << 7LL << 4LL;
        QTest::newRow("Home") << lines << 5LL << 5LL << Keys{Qt::Key_Home} << 4LL << 4LL;
        QTest::newRow("End stops before CR LF")
            << lines << 0LL << 0LL << Keys{Qt::Key_End} << 2LL << 2LL;
        QTest::newRow("Shift+End")
            << lines << 4LL << 4LL << Keys{shift | Qt::Key_End} << 4LL << 6LL;
        QTest::newRow("Shift+Home")
            << lines << 6LL << 6LL << Keys{shift | Qt::Key_Home} << 6LL << 4LL;
        QTest::newRow("Ctrl+End") << lines << 0LL << 0LL << Keys{ctrl | Qt::Key_End} << 6LL << 6LL;
        QTest::newRow("Ctrl+Shift+Home")
            << lines << 5LL << 5LL << Keys{ctrl | shift | Qt::Key_Home} << 5LL << 0LL;
        // Line starts are 0, 5 and 8. From column 2 the first Down can only reach column 1 of the
        // short line, offset 6; the second returns to column 2, offset 8 + 2 = 10. The column
        // aimed for is therefore kept apart from the caret's real one.
        QTest::newRow("Down keeps the column") << QByteArray("aaa\r\na\r\naaa") << 2LL << 2LL
                                               << Keys{Qt::Key_Down, Qt::Key_Down} << 10LL << 10LL;
        QTest::newRow("Up") << QByteArray("aaa\r\naaa") << 7LL << 7LL << Keys{Qt::Key_Up} << 2LL
                            << 2LL;
        // With no line above, the caret stays where it is rather than jumping to the start of the
        // line.
        QTest::newRow("Up on the first line")
            << lines << 1LL << 1LL << Keys{Qt::Key_Up} << 1LL << 1LL;
        QTest::newRow("Shift+Down")
            << lines << 1LL << 1LL << Keys{shift | Qt::Key_Down} << 1LL << 5LL;
        QTest::newRow("Ctrl+A") << lines << 3LL << 3LL << Keys{ctrl | Qt::Key_A} << 0LL << 6LL;
        // Runs longer than one scanned block, with the word and the blanks ending inside
        // later blocks.
        const QByteArray long_ = "x " + QByteArray(3000, 'w') + QByteArray(700, ' ') + "y";
        // The word fills 2 to 3002 and the blanks 3002 to 3702, so one key goes from 2 to the "y"
        // at 3702. The next row makes the same way back.
        QTest::newRow("Ctrl+Right over a long word and blanks")
            << long_ << 2LL << 2LL << Keys{ctrl | Qt::Key_Right} << 3702LL << 3702LL;
        QTest::newRow("Ctrl+Left over long blanks and a long word")
            << long_ << 3702LL << 3702LL << Keys{ctrl | Qt::Key_Left} << 2LL << 2LL;
    }
    void motion()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, anchor);
        QFETCH(qint64, caret);
        QFETCH(Keys, keys);
        start(text, anchor, caret);
        // Made after start(), whose setText() can emit Change; from here on only the keys could.
        QSignalSpy changes(m_box, &TextBox::Change);
        press(keys);
        // Anchor and caret are read from the document because selStart() and selLength() do not
        // tell which end the caret is at.
        QTEST(m_box->document()->anchor(), "expectedAnchor");
        QTEST(m_box->document()->caret(), "expectedCaret");
        QCOMPARE(m_box->text(), text);
        QCOMPARE(changes.count(), 0);
    }

    void horizontalRangeFollowsTheLongestLine()
    {
        start(QByteArray(3000, 'w') + "\r\nshort", 0, 0);
        QScrollBar *horizontal = m_box->horizontalScrollBar();
        QVERIFY(horizontal->maximum() > 1000);
        // Deleting the long line gives its width back once the edits pause.
        m_box->setSelStart(0);
        // 3000 letters and the CR LF behind them, so "short" becomes the only line.
        m_box->setSelLength(3002);
        m_box->setSelText(QByteArray());
        // The range shrinks some time after the edit, so the test polls for up to five seconds
        // instead of comparing at once.
        QTRY_COMPARE_WITH_TIMEOUT(horizontal->maximum(), 0, 5000);
        QCOMPARE(m_box->text(), QByteArray("short"));
    }

    void pageDownMovesAScreen()
    {
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "line\r\n";
        start(text, 0, 0);
        QTest::keyClick(m_box, Qt::Key_PageDown);
        // The number of line breaks before the caret is the caret's line, counted from 0.
        const qint64 line = m_box->crlfCountBefore(m_box->selStart());
        QVERIFY2(line > 5, qPrintable(QString::number(line)));
        // The vertical scroll bar counts lines. Page Down from the top has to move view and caret
        // by the same amount, which leaves the caret on the top line.
        QCOMPARE(m_box->verticalScrollBar()->value(), int(line));
        QTest::keyClick(m_box, Qt::Key_PageUp);
        QCOMPARE(m_box->selStart(), 0);
    }

    void caretKeptInView()
    {
        QByteArray text;
        for (int i = 0; i < 1000; ++i)
            text += "line\r\n";
        text += QByteArray(5000, 'x');
        m_box->setText(text);
        m_box->setSelStart(900 * 6);
        const int top = m_box->verticalScrollBar()->value();
        // The view need not put the line at the top, only show it. For rows at least 10 pixels
        // high, the height divided by 10 is no less than the number of lines that fit.
        QVERIFY(top <= 900 && 900 < top + m_box->viewport()->height() / 10);
        QCOMPARE(m_box->horizontalScrollBar()->value(), 0);
        QTest::keyClick(m_box, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(m_box->horizontalScrollBar()->value() > 0);
        // This rectangle is in the box's coordinates, so it is compared with the box's own
        // rectangle and needs no shift by the viewport's position.
        const QRect caret = m_box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(m_box->rect().contains(caret.center()));
        QTest::keyClick(m_box, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(m_box->verticalScrollBar()->value(), 0);
        QCOMPARE(m_box->horizontalScrollBar()->value(), 0);
    }

    void shiftWheelScrollsSideways()
    {
        start(QByteArray(3000, 'x') + "\r\n" + QByteArray(3000, 'y'), 0, 0);
        QCOMPARE(m_box->horizontalScrollBar()->value(), 0);
        const QPoint at(20, 20);
        // The wheel turns one notch vertically (120 units) with Shift held and no pixel delta, so
        // the sideways movement has to come from the modifier.
        QWheelEvent wheel(at, m_box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_box->viewport(), &wheel);
        QVERIFY(m_box->horizontalScrollBar()->value() > 0);
        QCOMPARE(m_box->verticalScrollBar()->value(), 0);
    }

    // --- events ------------------------------------------------------------------------

    void eventOrderForATypedCharacter_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<int>("keyAscii");
        QTest::addColumn<qint64>("linesAfter");
        QTest::newRow("letter") << QKeyCombination(Qt::Key_A) << int('a') << 0LL;
        QTest::newRow("Enter") << QKeyCombination(Qt::Key_Return) << 13 << 1LL;
        QTest::newRow("Tab") << QKeyCombination(Qt::Key_Tab) << 9 << 0LL;
        QTest::newRow("Backspace") << QKeyCombination(Qt::Key_Backspace) << 8 << 0LL;
    }
    void eventOrderForATypedCharacter()
    {
        QFETCH(QKeyCombination, key);
        // The caret stands behind an "x", so the Backspace row has something to delete and does
        // emit Change.
        start("x", 1, 1);
        QStringList events;
        connect(m_box, &TextBox::KeyPress, this, [&](int ascii) {
            // The caret's position is recorded inside the handler: it has to be 1 still, which
            // shows that KeyPress comes before the edit.
            events << QStringLiteral("KeyPress %1 at %2").arg(ascii).arg(m_box->selStart());
        });
        connect(m_box, &TextBox::Change, this, [&] {
            events
                << QStringLiteral("Change line %1").arg(m_box->crlfCountBefore(m_box->selStart()));
        });
        connect(m_box, &TextBox::KeyUp, this,
                [&](int k, Qt::KeyboardModifiers) { events << QStringLiteral("KeyUp %1").arg(k); });
        QTest::keyClick(m_box, key.key(), key.keyboardModifiers());
        QFETCH(int, keyAscii);
        QFETCH(qint64, linesAfter);
        // KeyPress carries a character code and KeyUp a Qt key code. For Enter these are 13 and
        // Qt::Key_Return, so the two numbers of one key differ.
        const QStringList expected{QStringLiteral("KeyPress %1 at 1").arg(keyAscii),
                                   QStringLiteral("Change line %1").arg(linesAfter),
                                   QStringLiteral("KeyUp %1").arg(int(key.key()))};
        QCOMPARE(events, expected);
    }

    void navigationKeySendsOnlyKeyUp()
    {
        start("abc", 0, 0);
        // A caret key types nothing, so it has no character code to announce and leaves the text
        // alone; only its release is signalled.
        QSignalSpy presses(m_box, &TextBox::KeyPress);
        QSignalSpy changes(m_box, &TextBox::Change);
        QSignalSpy ups(m_box, &TextBox::KeyUp);
        QTest::keyClick(m_box, Qt::Key_Right);
        QCOMPARE(presses.count(), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(ups.count(), 1);
        QCOMPARE(ups.at(0).at(0).toInt(), int(Qt::Key_Right));
        // An auto-repeated release is no key release.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(m_box, &repeat);
        QCOMPARE(ups.count(), 1);
    }

    void oneChangePerOperation_data()
    {
        // The number picks the case in the test's switch. Rows may stand in any order, but number
        // and case have to be changed together.
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("expectedChanges");
        QTest::newRow("setText") << 0 << 1;
        QTest::newRow("setText of the same text") << 8 << 0;
        QTest::newRow("setSelText") << 1 << 1;
        QTest::newRow("setSelText empty, nothing selected") << 2 << 0;
        QTest::newRow("paste of several lines") << 3 << 1;
        QTest::newRow("deleteForward") << 4 << 1;
        QTest::newRow("undo") << 5 << 1;
        QTest::newRow("selection moves") << 6 << 0;
        QTest::newRow("Enter") << 7 << 1;
    }
    void oneChangePerOperation()
    {
        QFETCH(int, operation);
        start("abc\r\ndef", 2, 2);
        // Gives the undo case an edit to take back, before the spy exists, so that this Change is
        // not counted.
        m_box->setSelText("x");
        QSignalSpy changes(m_box, &TextBox::Change);
        switch (operation) {
        case 0:
            m_box->setText("new text");
            break;
        case 1:
            m_box->setSelText("12\r\n34");
            break;
        case 2:
            m_box->setSelText(QByteArray());
            break;
        case 3:
            // Three lines go in as one edit; a Change for each pasted line would make the count
            // three.
            QGuiApplication::clipboard()->setText("one\r\ntwo\r\nthree");
            QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
            break;
        case 4:
            m_box->deleteForward();
            break;
        case 5:
            m_box->undo();
            break;
        case 6:
            // Four selection changes by program and by key, all in one row, have to leave the
            // Change count at 0.
            m_box->setSelStart(5);
            m_box->setSelLength(2);
            m_box->selectAll();
            QTest::keyClick(m_box, Qt::Key_Left);
            break;
        case 7:
            QTest::keyClick(m_box, Qt::Key_Return);
            break;
        case 8:
            // Setting the text the box already has is no change, so a handler that writes the same
            // text back does not set off another Change.
            m_box->setText(m_box->text());
            break;
        }
        QTEST(int(changes.count()), "expectedChanges");
    }

    // --- shortcuts reach the window first ----------------------------------------------

    void windowShortcutsWin_data()
    {
        // In the rows marked true an action of the window takes the key although the box has a use
        // for most of them. In the others the box has to claim the key first, or typing and moving
        // the caret would stop working.
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("actionWins");
        QTest::newRow("Ctrl+Z") << QKeySequence(Qt::ControlModifier | Qt::Key_Z) << true;
        QTest::newRow("Delete") << QKeySequence(Qt::Key_Delete) << true;
        QTest::newRow("Ctrl+X") << QKeySequence(Qt::ControlModifier | Qt::Key_X) << true;
        QTest::newRow("Ctrl+C") << QKeySequence(Qt::ControlModifier | Qt::Key_C) << true;
        QTest::newRow("Ctrl+V") << QKeySequence(Qt::ControlModifier | Qt::Key_V) << true;
        QTest::newRow("F3") << QKeySequence(Qt::Key_F3) << true;
        QTest::newRow("Ctrl+A stays in the box")
            << QKeySequence(Qt::ControlModifier | Qt::Key_A) << false;
        QTest::newRow("Backspace stays in the box") << QKeySequence(Qt::Key_Backspace) << false;
        QTest::newRow("Left stays in the box") << QKeySequence(Qt::Key_Left) << false;
        QTest::newRow("typing stays in the box") << QKeySequence(Qt::Key_B) << false;
    }
    void windowShortcutsWin()
    {
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, actionWins);
        auto *action = new QAction(m_shown.window());
        action->setShortcut(shortcut);
        m_shown.window()->addAction(action);
        QSignalSpy triggered(action, &QAction::triggered);
        start("abcd", 1, 1);
        // This key, the selection and the clipboard text together make sure that Ctrl+Z, Delete,
        // Ctrl+X, Ctrl+C and Ctrl+V would each leave a trace if the box handled them.
        QTest::keyClick(m_box, Qt::Key_X); // something to undo
        m_box->document()->setSelection(1, 3);
        QGuiApplication::clipboard()->setText("pasted");
        // Taken after all preparation, so a later difference comes from the shortcut alone.
        const QByteArray before = m_box->text();
        const qint64 caretBefore = m_box->document()->caret();
        QTest::keySequence(m_box, shortcut);
        QCOMPARE(triggered.count(), actionWins ? 1 : 0);
        if (actionWins) {
            QCOMPARE(m_box->text(), before);
            QCOMPARE(m_box->document()->caret(), caretBefore);
            // Text and caret would not betray a copy made by the box; it would show here, as the
            // selected bytes would have replaced "pasted".
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
        } else {
            // When the action does not fire, the box must really have acted. Ctrl+A, for instance,
            // leaves the text alone but moves the caret from 3 to the end at 5.
            QVERIFY(m_box->text() != before || m_box->document()->caret() != caretBefore);
        }
    }

    // --- mouse -------------------------------------------------------------------------

    void clickPlacesTheCaret_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("line start") << 0LL;
        QTest::newRow("inside the first line") << 3LL;
        QTest::newRow("end of the first line") << 9LL;
        QTest::newRow("second line") << 12LL;
        // The second line starts at 11 with "mm"; the tab is 13 and "x" is 14. From here on the
        // places depend on how wide the tabs are laid out.
        QTest::newRow("after a tab") << 14LL;
        QTest::newRow("after the second tab") << 16LL;
        QTest::newRow("end of text") << 18LL;
    }
    void clickPlacesTheCaret()
    {
        QFETCH(qint64, offset);
        start("Wide iiii\r\nmm\tx\tyy", 0, 0);
        const QPoint at = pointOf(offset);
        // pointOf() has left the caret on the wanted offset, so it is moved to 5, which no row
        // uses. Otherwise a click without effect would pass.
        m_box->document()->setSelection(5, 5);
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(m_box->selStart(), offset);
        QCOMPARE(m_box->selLength(), 0);
    }

    void clickBeyondTheLineEndsItAndBelowTheTextEndsIt()
    {
        start("ab\r\ncd", 0, 0);
        const QPoint endOfFirst = pointOf(2);
        // Far to the right of "ab" the caret goes to 2, before the CR, and not to the start of the
        // next line.
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier,
                          endOfFirst + QPoint(150, 0));
        QCOMPARE(m_box->selStart(), 2);
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(endOfFirst.x(), m_box->viewport()->height() - 2));
        QCOMPARE(m_box->selStart(), 6);
    }

    void dragSelects()
    {
        start("one two\r\nthree four", 0, 0);
        // Both points are taken before the button goes down, as pointOf() moves the selection and
        // would spoil the drag's anchor.
        const QPoint from = pointOf(4);
        const QPoint to = pointOf(14);
        QTest::mousePress(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(m_box->viewport(), to);
        QTest::mouseRelease(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(m_box->document()->anchor(), 4);
        QCOMPARE(m_box->document()->caret(), 14);
        // Bytes 4 to 14: the end of the first line, its CR LF and the first word of the second,
        // which starts at 9.
        QCOMPARE(m_box->selText(), QByteArray("two\r\nthree"));
    }

    void dragBelowTheViewScrolls()
    {
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += "line\r\n";
        start(text, 0, 0);
        QTest::mousePress(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, pointOf(0));
        // The pointer moves once, to 40 pixels below the view, and then rests. The scrolling
        // awaited next therefore has to go on without further mouse events.
        QTest::mouseMove(m_box->viewport(), QPoint(20, m_box->viewport()->height() + 40));
        QTRY_VERIFY(m_box->verticalScrollBar()->value() > 3);
        // Qt Test uses the middle of the widget when no position is given. The lines there are
        // already past the third, so the caret check below holds wherever the release leaves the
        // caret.
        QTest::mouseRelease(m_box->viewport(), Qt::LeftButton);
        QCOMPARE(m_box->document()->anchor(), 0);
        QVERIFY(m_box->crlfCountBefore(m_box->document()->caret()) > 3);
        const QRect caret = m_box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(m_box->rect().contains(caret.center()));
    }

    void shiftClickExtends()
    {
        start("one two three", 2, 2);
        const QPoint at = pointOf(9);
        // Puts the anchor back at 2; pointOf(9) had moved it to 9 and the click would have nothing
        // to extend.
        m_box->document()->setSelection(2, 2);
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
        QCOMPARE(m_box->document()->anchor(), 2);
        QCOMPARE(m_box->document()->caret(), 9);
    }

    void doubleClickSelectsAWord_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("expected");
        // The word runs from 4 to 9: an underscore and a digit belong to it, the blank before and
        // the comma behind do not.
        QTest::newRow("middle of a word") << 5LL << QByteArray("two_2");
        // Offset 15 is the CR, with no word character after it on the line, so the word before it
        // is taken.
        QTest::newRow("at the line's end") << 15LL << QByteArray("three");
        QTest::newRow("blanks") << 3LL << QByteArray(" ");
    }
    void doubleClickSelectsAWord()
    {
        QFETCH(qint64, offset);
        start("one two_2,three\r\nx", 0, 0);
        const QPoint at = pointOf(offset) - QPoint(2, 0);
        QTest::mouseDClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTEST(m_box->selText(), "expected");
    }

    void contextMenuOffersTheEditActions()
    {
        start("abc", 0, 0);
        const QPoint at = pointOf(1);
        // The selected byte enables Cut, Copy and Delete, and the clipboard text enables Paste.
        // Undo stays off because start() leaves nothing to undo.
        m_box->document()->setSelection(0, 1);
        QGuiApplication::clipboard()->setText("x");
        QStringList texts;
        // Queued before the event is sent, so that it fires while the menu is open. It notes the
        // entries and closes the menu, which would otherwise wait for a user.
        QTimer::singleShot(0, this, [&] {
            QWidget *popup = QApplication::activePopupWidget();
            if (auto *menu = qobject_cast<QMenu *>(popup)) {
                for (QAction *action : menu->actions()) {
                    // Separators have no text to compare; disabled entries are marked, so one list
                    // checks names, order and state together.
                    if (!action->isSeparator())
                        texts << action->text() + (action->isEnabled() ? "" : " (off)");
                }
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_box->viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_box->viewport(), &event);
        QCOMPARE(texts,
                 (QStringList{"&Undo (off)", "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"}));
    }

    // --- input method ------------------------------------------------------------------

    void inputMethodCommitsAndComposes()
    {
        start("ab\r\ncd", 1, 1);
        QSignalSpy changes(m_box, &TextBox::Change);
        // Text that is still being composed belongs to the input method: the document keeps its
        // bytes and no Change is sent until the commit.
        QInputMethodEvent compose(QString::fromUtf8("ñ"), {});
        QApplication::sendEvent(m_box, &compose);
        QCOMPARE(m_box->text(), QByteArray("ab\r\ncd"));
        QCOMPARE(changes.count(), 0);

        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("ñΩ"));
        QApplication::sendEvent(m_box, &commit);
        // The commit goes in at offset 1 through the code page, as 0xF1 and '?'. Two characters
        // become two bytes, so the caret ends at 3, after a single Change.
        QCOMPARE(m_box->text(), QByteArray("a\xF1?b\r\ncd"));
        QCOMPARE(m_box->selStart(), 3);
        QCOMPARE(changes.count(), 1);

        // The input method gets only the caret's line, decoded and without its CR LF, and the
        // cursor position counts from the start of that text.
        QCOMPARE(m_box->inputMethodQuery(Qt::ImSurroundingText).toString(),
                 QString::fromUtf8("añ?b"));
        QCOMPARE(m_box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
        QVERIFY(m_box->inputMethodQuery(Qt::ImEnabled).toBool());
        QCOMPARE(m_box->inputMethodQuery(Qt::ImFont).value<QFont>(), m_box->font());
        // After the commit the second line starts at 6, so the position reported there is 0
        // although the caret's offset is 6.
        m_box->setSelStart(6);
        QCOMPARE(m_box->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("cd"));
        QCOMPARE(m_box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 0);
    }

    void inputMethodSeesASliceOfALongLine()
    {
        start(QByteArray(100000, 'a'), 50000, 50000);
        const QString around = m_box->inputMethodQuery(Qt::ImSurroundingText).toString();
        // The line has 100000 bytes, and handing all of it to the input method would be slow; at
        // most 2048 characters around the caret are allowed.
        QVERIFY(around.size() > 0 && around.size() <= 2048);
        const int cursor = m_box->inputMethodQuery(Qt::ImCursorPosition).toInt();
        // The position has to be relative to the slice. Reporting 50000, the place in the line,
        // would point outside the text that was given.
        QVERIFY(cursor > 0 && cursor < around.size());
    }

    // --- API ---------------------------------------------------------------------------

    void selectionClamping_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("expectedStart");
        QTest::addColumn<qint64>("expectedLength");
        QTest::newRow("inside") << 2LL << 3LL << 2LL << 3LL;
        QTest::newRow("start before the text") << -4LL << 0LL << 0LL << 0LL;
        QTest::newRow("start after the text") << 99LL << 0LL << 6LL << 0LL;
        // Only 6 - 2 = 4 bytes follow the start, so a length of 99 is cut to 4 while the start
        // stays.
        QTest::newRow("length past the end") << 2LL << 99LL << 2LL << 4LL;
        QTest::newRow("length at the end") << 6LL << 5LL << 6LL << 0LL;
    }
    void selectionClamping()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        m_box->setText("abcdef");
        // The start comes first because the length is measured from it, so the length's limit
        // depends on the start already being cut to the text.
        m_box->setSelStart(start);
        m_box->setSelLength(length);
        QTEST(m_box->selStart(), "expectedStart");
        QTEST(m_box->selLength(), "expectedLength");
    }

    void appearanceRoundTrips()
    {
        QCOMPARE(m_box->fontName(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(m_box->fontSize(), 9.75);
        QCOMPARE(m_box->fontBold(), false);
        // Until a colour is set, both come from the palette, so the box follows the desktop's
        // colours.
        QCOMPARE(m_box->foreColor(), m_box->palette().color(QPalette::Text));
        QCOMPARE(m_box->backColor(), m_box->palette().color(QPalette::Base));

        // The name has to read back as it was set, even though no such font exists and Qt draws
        // with another one.
        m_box->setFontName(QStringLiteral("No Such Font Anywhere"));
        m_box->setFontSize(14.25);
        m_box->setFontBold(true);
        m_box->setForeColor(QColor(1, 2, 3));
        m_box->setBackColor(QColor(250, 240, 230));
        QCOMPARE(m_box->fontName(), QStringLiteral("No Such Font Anywhere"));
        QCOMPARE(m_box->fontSize(), 14.25);
        QCOMPARE(m_box->fontBold(), true);
        QVERIFY(m_box->font().bold());
        QCOMPARE(m_box->foreColor(), QColor(1, 2, 3));
        QCOMPARE(m_box->backColor(), QColor(250, 240, 230));
        const QImage shot = m_box->viewport()->grab().toImage();
        // The last row and column are avoided. This far into the lower right corner of an empty
        // box only the background can show, so the pixel tells whether the colour is painted and
        // not just stored.
        QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(250, 240, 230));
    }

    void biggerFontLaysOutAgain()
    {
        start("Wide text", 9, 9);
        // With the caret behind the last letter, its left edge measures how wide the line is laid
        // out.
        const int before = m_box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        m_box->setFontSize(20);
        const int after = m_box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        QVERIFY2(after > before + 20, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    }

    void selectionShowsWithoutFocus()
    {
        // A second widget to take the focus away; the window stays the same, and its layout makes
        // room for the newcomer.
        auto *other = new QLineEdit(m_shown.window());
        m_shown.window()->layout()->addWidget(other);
        other->show();
        start(QByteArray(40, 'W'), 0, 40);
        other->setFocus();
        QTRY_VERIFY(!m_box->hasFocus());
        const QColor inactive = m_box->palette().color(QPalette::Inactive, QPalette::Highlight);
        const QImage shot = m_box->viewport()->grab().toImage();
        int highlighted = 0;
        for (int x = 0; x < shot.width(); ++x)
            highlighted += shot.pixelColor(x, 5) == inactive;
        QVERIFY2(highlighted > 50, qPrintable(QString::number(highlighted)));
    }

    // --- layouts -----------------------------------------------------------------------

    void controlCharactersShow()
    {
        // The length is passed because a NUL would end the literal early. Each byte has to give
        // exactly one character, or columns in the shown text would no longer match offsets in the
        // document.
        const QString shown = LineLayoutCache::displayText(QByteArray("a\0b\tc\x1b\x7f\xe9", 8));
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown.at(0), QChar(u'a'));
        QVERIFY(shown.at(1).isPrint());
        QVERIFY(shown.at(1) != QChar(u'\0'));
        QCOMPARE(shown.at(3), QChar(u'\t'));
        QVERIFY(shown.at(5).isPrint());
        QVERIFY(shown.at(6).isPrint());
        QCOMPARE(shown.at(7), QChar(0xE9));
    }

    void controlCharactersArePainted()
    {
        // Counts the pixels in the top 12 rows that differ from the background, so it tells
        // whether anything was drawn but not what.
        auto inkOf = [this](const QByteArray &text) {
            m_box->setText(text);
            const QImage shot = m_box->viewport()->grab().toImage();
            int ink = 0;
            for (int y = 0; y < 12; ++y) {
                for (int x = 6; x < shot.width(); ++x) // right of the caret at 0
                    ink += shot.pixelColor(x, y) != m_box->backColor();
            }
            return ink;
        };
        // The control for the two checks below: blanks give 0, so neither the caret nor the border
        // is counted as ink.
        const int blanks = inkOf(QByteArray(6, ' '));
        QCOMPARE(blanks, 0);
        QVERIFY(inkOf(QByteArray(6, '\0')) > 30);
        QVERIFY(inkOf(QByteArray(6, '\x1b')) > 30);
    }

    void boxedNames_data()
    {
        QTest::addColumn<QByteArray>("byte");
        QTest::addColumn<QString>("name");
        QTest::newRow("NUL") << QByteArray(1, '\0') << QStringLiteral("NUL");
        QTest::newRow("SOH") << QByteArray("\x01") << QStringLiteral("SOH");
        QTest::newRow("BEL") << QByteArray("\x07") << QStringLiteral("BEL");
        QTest::newRow("VT") << QByteArray("\x0b") << QStringLiteral("VT");
        QTest::newRow("ESC") << QByteArray("\x1b") << QStringLiteral("ESC");
        QTest::newRow("US") << QByteArray("\x1f") << QStringLiteral("US");
        QTest::newRow("DEL") << QByteArray("\x7f") << QStringLiteral("DEL");
        // The bytes from here to 0x9D are shown by their hex value behind an "x". Not all bytes
        // above 0x7F are boxed, as the euro row shows.
        QTest::newRow("x81") << QByteArray("\x81") << QStringLiteral("x81");
        QTest::newRow("x8D") << QByteArray("\x8d") << QStringLiteral("x8D");
        QTest::newRow("x8F") << QByteArray("\x8f") << QStringLiteral("x8F");
        QTest::newRow("x90") << QByteArray("\x90") << QStringLiteral("x90");
        QTest::newRow("x9D") << QByteArray("\x9d") << QStringLiteral("x9D");
        // An empty name means that the byte is drawn as its own character without a box.
        QTest::newRow("tab stays a tab") << QByteArray("\t") << QString();
        QTest::newRow("letter") << QByteArray("a") << QString();
        QTest::newRow("space") << QByteArray(" ") << QString();
        QTest::newRow("euro") << QByteArray("\x80") << QString();
        QTest::newRow("nbsp") << QByteArray("\xa0") << QString();
    }
    void boxedNames()
    {
        QFETCH(QByteArray, byte);
        QFETCH(QString, name);
        QCOMPARE(LineLayoutCache::boxedName(byte.at(0)), name);
        if (name.isEmpty())
            return;
        // The box takes the byte's one cell: caret and selection step over it as over
        // any character, and the cell is as wide as the byte's shown character.
        start(QByteArray("a") + byte + "a", 0, 0);
        const QRect cell = m_box->characterRect(1);
        const qreal advance = QFontMetricsF(m_box->font())
                                  .horizontalAdvance(LineLayoutCache::displayChar(byte.at(0)));
        QVERIFY(cell.width() > 0);
        // The rectangle is in whole pixels and the advance is not, so they may differ by one.
        QVERIFY2(qAbs(cell.width() - advance) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(cell.width()).arg(advance)));
        // QRect::right() is the last pixel inside, so the next cell starts one further; a gap or
        // an overlap would shift the hits.
        QCOMPARE(m_box->characterRect(2).left(), cell.right() + 1);
        QTest::keyClick(m_box, Qt::Key_Right);
        QTest::keyClick(m_box, Qt::Key_Right);
        QCOMPARE(m_box->selStart(), 2);
    }

    // The text stands off the left border: clicks in the margin land on column 0, and
    // the first character's box starts after it.
    void textHasAMargin()
    {
        start("abcdef\r\nxyz", 0, 0);
        QCOMPARE(m_box->characterRect(0).left(), TextBox::textMargin);
        QCOMPARE(m_box->offsetAtPoint(QPoint(0, 2)), 0);
        QCOMPARE(m_box->offsetAtPoint(QPoint(TextBox::textMargin - 1, 2)), 0);
        const QRect third = m_box->characterRect(2);
        QCOMPARE(m_box->offsetAtPoint(third.center()), 2);
        // One pixel to the left lies in the second character and gives 1, although the caret place
        // nearest to it is 2. offsetAtPoint() names the character under the point.
        QCOMPARE(m_box->offsetAtPoint(QPoint(third.left() - 1, third.center().y())), 1);
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(1, m_box->characterRect(8).center().y()));
        // The second line starts at 8, behind six letters and a CR LF; a click in its margin puts
        // the caret there.
        QCOMPARE(m_box->selStart(), 8);
        // The widest line ends a margin before the range's end.
        m_box->setText(QByteArray(400, 'W'));
        QTest::keyClick(m_box, Qt::Key_End);
        QScrollBar *horizontal = m_box->horizontalScrollBar();
        horizontal->setValue(horizontal->maximum());
        // Offset 400 is the end of the text, so its left edge is where the line stops. Scrolled
        // fully to the right, a margin has to be left beside it.
        QVERIFY(m_box->characterRect(400).left() <=
                m_box->viewport()->width() - TextBox::textMargin);
    }

    // A typed key, a caret move and a selection repaint a strip of the view, not all of it.
    void keysRepaintOnlyWhatChanged_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<int>("mostRows");
        QTest::newRow("typed letter") << Keys{Qt::Key_X} << 1;
        QTest::newRow("Backspace") << Keys{Qt::Key_Backspace} << 1;
        QTest::newRow("Right") << Keys{Qt::Key_Right} << 1;
        // The caret leaves one line and arrives on another, so two rows are allowed.
        QTest::newRow("Down") << Keys{Qt::Key_Down} << 2;
        QTest::newRow("Shift+Right") << Keys{Qt::ShiftModifier | Qt::Key_Right} << 1;
        QTest::newRow("Shift+Down") << Keys{Qt::ShiftModifier | Qt::Key_Down} << 2;
    }
    void keysRepaintOnlyWhatChanged()
    {
        QFETCH(Keys, keys);
        QFETCH(int, mostRows);
        QByteArray text;
        for (int i = 0; i < 60; ++i)
            text += "line of text " + QByteArray::number(i) + "\r\n";
        // Each of the first ten lines has 16 bytes, so offset 40 is column 8 of the third line.
        // There is room to move in each direction the keys take.
        start(text, 40, 40);
        // Paints at once, so the full repaint caused by the new text is over before the spy is
        // installed.
        m_box->viewport()->repaint();
        QRegion painted;
        struct PaintSpy : QObject
        {
            QRegion *region;
            // Adds up the regions of the paint events and returns false, so the viewport still
            // gets them and paints as usual.
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    *region += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } spy;
        spy.region = &painted;
        m_box->viewport()->installEventFilter(&spy);
        press(keys);
        // Painting comes later through the event loop. This waits for the first paint, and the
        // call below collects what else is queued.
        QTRY_VERIFY(!painted.isEmpty());
        QCoreApplication::processEvents();
        const int rowHeight = m_box->characterRect(0).height();
        const QRect bounds = painted.boundingRect();
        // The bounding rectangle also covers the space between separate strips, so two rows far
        // apart would fail as well.
        QVERIFY2(bounds.height() <= mostRows * rowHeight,
                 qPrintable(QStringLiteral("%1 > %2 rows of %3")
                                .arg(bounds.height())
                                .arg(mostRows)
                                .arg(rowHeight)));
        // Guards the test itself: in a view only a few rows high, a full repaint could pass the
        // check above.
        QVERIFY(bounds.height() * 4 < m_box->viewport()->height());
    }

    // A long line is measured by table and shown through a window of it: the two must
    // agree, tabs included, or clicks and the caret would drift from the glyphs.
    void longLineWindowMatchesTheTable()
    {
        QByteArray line;
        // Every seventh piece starts with a tab, so the widths in the table depend on the tab
        // stops and not only on sums of letter widths.
        for (int i = 0; line.size() < 3 * LineLayoutCache::longLineBytes; ++i)
            line += (i % 7 == 0) ? QByteArray("\tW") : QByteArray("ab iW.");
        TextDocument doc;
        doc.setText(line);
        LineLayoutCache cache(&doc);
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(9.75);
        cache.setFont(font);
        const qint64 probe = 2 * LineLayoutCache::longLineBytes + 17;
        // Asked before anything is laid out, so this x comes from the table; after line() the same
        // question is answered from the layout.
        const qreal byTable = cache.xOf(0, probe);
        const LineLayoutCache::Line &laid = cache.line(0, byTable - 50, byTable + 50);
        // The window must not begin at the start of the line, or the comparison would not cover a
        // window that is laid out from the middle.
        QVERIFY(laid.windowStart > 0 && laid.windowStart <= probe && probe <= laid.windowEnd);
        QVERIFY(laid.windowEnd - laid.windowStart < line.size() / 2);
        const qreal byLayout = cache.xOf(0, probe);
        QVERIFY2(qAbs(byLayout - byTable) < 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(byTable).arg(byLayout)));
        // A tenth of a pixel to the right is still in the same character, and keeps rounding from
        // giving the one before.
        QCOMPARE(cache.columnAt(0, byLayout + 0.1), probe);
        // An x far beyond the line gives its length, the column behind the last byte, and nothing
        // larger.
        QCOMPARE(cache.columnAt(0, 1e12), qint64(line.size()));
        QVERIFY(qAbs(laid.width - cache.xOf(0, line.size())) < 0.5);
    }

    // A line wider than 2^31 pixels: its end is reached, shown and hit like any other
    // place, with no x wrapping round an int on the way.
    void geometryPastTwoGigapixels_data()
    {
        QTest::addColumn<double>("where"); // the share of the line the caret goes to
        QTest::newRow("end") << 1.0;
        // The line is about 1.5 * 2^31 pixels wide, so this place lies at about 1.125 * 2^31, past
        // the int range too, while a third stays below it.
        QTest::newRow("three quarters") << 0.75;
        QTest::newRow("a third") << 0.33;
    }
    void geometryPastTwoGigapixels()
    {
        QFETCH(double, where);
        m_shown.window()->resize(1400, 700); // room for a few characters of this size
        m_box->setFontSize(300);
        const qreal advance = QFontMetricsF(m_box->font()).horizontalAdvance(u'W');
        // An example: for letters 400 pixels wide, 2^31 / 400 is about 5.37 million, and 1.5 times
        // that gives 8053063 letters. The large font keeps the text to a few megabytes.
        const qint64 count = qint64(1.5 * (qreal(1LL << 31) / advance));
        QVERIFY(qreal(count) * advance > qreal(1LL << 31) * 1.4); // well past the int range
        m_box->setText(QByteArray(count, 'W'));
        // The whole line uses the count itself, so no rounding of a double can miss the end.
        const qint64 target = where == 1.0 ? count : qint64(where * qreal(count));
        if (where == 1.0)
            QTest::keyClick(m_box, Qt::Key_End);
        else
            m_box->setSelStart(target);
        QCOMPARE(m_box->selStart(), target);
        const QRect caret = m_box->inputMethodQuery(Qt::ImCursorRectangle)
                                .toRect()
                                .translated(-m_box->viewport()->pos());
        // An x that had wrapped round would be negative or far outside the view, so it is enough
        // to ask whether the caret is inside.
        QVERIFY2(m_box->viewport()->rect().contains(caret.topLeft()),
                 qPrintable(QStringLiteral("caret at %1, scroll %2 of %3")
                                .arg(caret.left())
                                .arg(m_box->horizontalScrollBar()->value())
                                .arg(m_box->horizontalScrollBar()->maximum())));
        const QRect before = m_box->characterRect(target - 1);
        // The character before the caret has to be in view as a whole, since the next steps take
        // its middle and click near its left edge.
        QVERIFY2(before.left() >= 0 && before.right() < m_box->viewport()->width(),
                 qPrintable(QStringLiteral("%1..%2").arg(before.left()).arg(before.right())));
        // Character rectangle and caret come from two separate calls; the character must end where
        // the caret stands, give or take a pixel of rounding.
        QVERIFY(qAbs(before.right() + 1 - caret.left()) <= 1);
        QCOMPARE(m_box->offsetAtPoint(before.center()), target - 1);
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(before.left() + 1, before.center().y()));
        QCOMPARE(m_box->selStart(), target - 1);
        QTest::keyClick(m_box, Qt::Key_Home);
        QCOMPARE(m_box->horizontalScrollBar()->value(), 0);
        QCOMPARE(m_box->characterRect(0).left(), TextBox::textMargin);
    }

    void cacheDropsOnlyTouchedLines()
    {
        TextDocument doc;
        doc.setText("one\r\ntwo\r\nthree");
        LineLayoutCache cache(&doc);
        // Keeps the address of the cached line, which is compared after the edit to see whether
        // the entry survived.
        const LineLayoutCache::Line *third = &cache.line(2, 0, 100);
        QCOMPARE(doc.mid(third->start, third->length), QByteArray("three"));
        // The cache has to hear of each edit through apply(); otherwise its line numbers and
        // starts would be those of the old text.
        QObject::connect(&doc, &TextDocument::changed, &doc,
                         [&](const TextChange &change) { cache.apply(change); });
        doc.setSelStart(1);
        doc.typeText("\r\n"); // line 0 splits; "three" is now line 3
        const LineLayoutCache::Line &moved = cache.line(3, 0, 100);
        // The entry's start has to move with the text: "three" was at 10 and is at 12 after the
        // two new bytes.
        QCOMPARE(doc.mid(moved.start, moved.length), QByteArray("three"));
        // The same address under a new line number shows that the entry was moved and not laid out
        // again.
        QCOMPARE(&moved, third);
        const LineLayoutCache::Line &second = cache.line(1, 0, 100);
        QCOMPARE(doc.mid(second.start, second.length), QByteArray("ne"));
    }

    void longLineEditsAndScrolls()
    {
        const qint64 longLength = 4 * 1024 * 1024;
        QByteArray text("start\r\n");
        text += QByteArray(longLength, 'm');
        text += "\r\nend";
        // "start" and its CR LF take 7 bytes, so the caret is at the beginning of the long line.
        start(text, 7, 7);
        QTest::keyClick(m_box, Qt::Key_End);
        QCOMPARE(m_box->selStart(), 7 + longLength);
        QVERIFY(m_box->horizontalScrollBar()->value() > 1000);
        QTest::keyClick(m_box, Qt::Key_Z);
        QCOMPARE(m_box->length(), text.size() + 1);
        // The three bytes from the line's old last letter on: the new "z" has to stand between it
        // and the CR.
        QCOMPARE(m_box->text().mid(7 + longLength - 1, 3), QByteArray("mz\r"));
        // Paints at once, so that drawing the edited long line is part of the test.
        m_box->viewport()->repaint();

        const qint64 target = 7 + longLength - 3;
        const QPoint at = pointOf(target);
        // Moves the caret off the target so that the click has to bring it back, but only by one
        // place, as a far jump would scroll the view and make the point wrong.
        m_box->document()->setSelection(target + 1, target + 1);
        QTest::mouseClick(m_box->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(m_box->selStart(), target);
    }
};

// Provides main() with a QApplication, which the widgets need, and runs the private slots; those
// ending in _data only supply rows.
QTEST_MAIN(TestTextBox)
#include "tst_textbox.moc"
