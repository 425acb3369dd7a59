// The text box as assistive technology sees it through Qt's accessibility interfaces:
// text and character count (CR LF is two), caret and selection, character/word/line
// boundaries, geometry, edits that are one undo step each, and the events clients hear.
#include "controls/TextBox.h"
#include "controls/TextBoxAccessible.h"
#include "platform/core/CodePage.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// What a client would hear of one accessibility event.
struct Heard
{
    // InvalidEvent marks an entry that describe() has not filled yet.
    QAccessible::Event type = QAccessible::InvalidEvent;
    // Stays at -1 for events that carry no offset, so a test can tell "not given" from offset 0.
    int position = -1; // change position, caret, or selection start
    int end = -1;      // selection end
    // Empty unless the event carries text that went away; a pure insertion fills inserted alone.
    QString removed;
    QString inserted;
};

// Reads the fields that belong to the event's type by casting down to the matching Qt event class.
// The result holds copies and no pointer to the event, so it can be inspected after the event
// object is gone.
Heard describe(QAccessibleEvent *event)
{
    Heard entry;
    entry.type = event->type();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        entry.position = e->changePosition();
        entry.inserted = e->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        entry.position = e->changePosition();
        entry.removed = e->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        entry.position = e->changePosition();
        entry.removed = e->textRemoved();
        entry.inserted = e->textInserted();
        break;
    }
    // A caret event has one offset, so end keeps its -1.
    case QAccessible::TextCaretMoved:
        entry.position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        entry.position = e->selectionStart();
        entry.end = e->selectionEnd();
        break;
    }
    // Other types, such as VisibleDataChanged, are recorded by type alone;
    // hugeChangeIsAnnouncedWithoutItsText() looks for exactly such an entry.
    default:
        break;
    }
    return entry;
}

// The box's interface with a recorder in place of the platform's bridge, which is only
// active under a real desktop session: what is announced is what a client would hear.
class RecordingAccessible : public TextBoxAccessible
{
public:
    using TextBoxAccessible::TextBoxAccessible;
    ~RecordingAccessible() override = default;

    // The answer isListening() gives; a test may flip it between edits to play a client that
    // leaves and comes back.
    bool listening = true;
    // Entries in the order of announcement, growing until a test clears them. Tests clear the list
    // after their set-up so that indexes count from the edit under test.
    QList<Heard> heard;

    // Reduces the record to its event types, keeping order and repeats, so that one comparison
    // checks which events came, in what order, and that no extra one came.
    QList<QAccessible::Event> types() const
    {
        QList<QAccessible::Event> list;
        for (const Heard &entry : heard)
            list.append(entry.type);
        return list;
    }

protected:
    bool isListening() const override { return listening; }
    void announce(QAccessibleEvent *event) override { heard.append(describe(event)); }
};

} // namespace

class tst_TextBoxAccessible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isAnEditableMultiLineText();
    void textAndCharacterCount_data();
    void textAndCharacterCount();
    void textSlicesAreClamped();
    void cursorFollowsTheCaret();
    void selection();
    void boundaries_data();
    void boundaries();
    void geometry();
    void scrollToSubstringLeavesTheSelection();
    void attributesDescribeTheFontAndColours();
    void editsAreOneUndoStepEach_data();
    void editsAreOneUndoStepEach();
    void editsEncodeThroughTheCodePage();
    void disabledBoxRefusesEdits();
    void eventsForInsertRemoveAndReplace();
    void eventsForCaretAndSelection();
    void hugeChangeIsAnnouncedWithoutItsText();
    void noEventsWhileInactive();
    void longLineQueriesReadABoundedStretch_data();
    void longLineQueriesReadABoundedStretch();

private:
    // Both helpers dereference m_iface, so they may be called between a successful init() and
    // cleanup() and not outside that span.
    QAccessibleTextInterface *text() const { return m_iface->textInterface(); }
    QAccessibleEditableTextInterface *editable() const { return m_iface->editableTextInterface(); }

    // Listens to m_box from now on.
    RecordingAccessible &recorder();

    // Owns the box under test; the two members below refer to it and must not be used after it is
    // gone.
    std::unique_ptr<TextBox> m_box;
    // Not owned: Qt's accessibility cache holds the interface, so it must never be deleted here.
    QAccessibleInterface *m_iface = nullptr;
    // Empty in tests that do not call recorder().
    std::unique_ptr<RecordingAccessible> m_recorder;
};

void tst_TextBoxAccessible::initTestCase()
{
    // Has to come before the first init(), which expects the interface it queries to be made by
    // this factory.
    TextBoxAccessible::installFactory(); // as main() does
}

void tst_TextBoxAccessible::init()
{
    // Qt Test calls init() before each test function and each data row, so no text, caret or undo
    // history carries over from one row to the next.
    m_box = std::make_unique<TextBox>();
    // The fixed size matters to two tests: geometry() needs blank room right of and below two
    // short lines, and scrollToSubstringLeavesTheSelection() needs 200 lines not to fit.
    m_box->resize(320, 200);
    // The interface the platform would use, made by the installed factory.
    m_iface = QAccessible::queryAccessibleInterface(m_box.get());
    // A failure here makes Qt Test skip the test function, which would otherwise call through a
    // null pointer.
    QVERIFY(m_iface);
}

void tst_TextBoxAccessible::cleanup()
{
    // The recorder was built on the box, so it goes first, while the box still exists.
    m_recorder.reset();
    m_iface = nullptr; // the cache deletes it with the box
    m_box.reset();
}

// Starts recording on the current box. What happened before the call is not in the list, and the
// reference is valid until cleanup() or another call, which replaces the recorder.
RecordingAccessible &tst_TextBoxAccessible::recorder()
{
    m_recorder = std::make_unique<RecordingAccessible>(m_box.get());
    return *m_recorder;
}

void tst_TextBoxAccessible::isAnEditableMultiLineText()
{
    QCOMPARE(m_iface->role(), QAccessible::EditableText);
    QVERIFY(text());
    QVERIFY(editable());
    const QAccessible::State state = m_iface->state();
    QVERIFY(state.editable);
    QVERIFY(state.multiLine);
    QVERIFY(state.selectableText);
    QVERIFY(state.focusable);
    QVERIFY(!state.readOnly);
    // A leaf: the viewport and scroll bars are not offered as children.
    QCOMPARE(m_iface->childCount(), 0);

    // A widget has keyboard focus only in an active window, and activation is up to the window
    // system. Hence the wait for the window and then the polling check instead of an immediate
    // one.
    m_box->show();
    m_box->activateWindow();
    m_box->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(m_box.get()));
    QTRY_VERIFY(m_iface->state().focused);
}

void tst_TextBoxAccessible::textAndCharacterCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line") << QByteArray("abc");
    QTest::newRow("CR LF counts as two") << QByteArray("a\r\nb");
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc");
    QTest::newRow("ends with a line break") << QByteArray("line\r\n");
    QTest::newRow("code page letters") << QByteArray("caf\xe9 \x80 \x9f");
    // The length is given because the constructor would otherwise stop at the NUL and leave just
    // "a".
    QTest::newRow("NUL and controls") << QByteArray("a\0b\x01", 4);
}

void tst_TextBoxAccessible::textAndCharacterCount()
{
    QFETCH(QByteArray, bytes);
    m_box->setText(bytes);
    // The code page has one byte per character, so the byte count is the expected character count:
    // "a\r\nb" gives 4, with CR and LF counted separately.
    QCOMPARE(text()->characterCount(), int(bytes.size()));
    QCOMPARE(text()->text(0, text()->characterCount()), CodePage::decode(bytes));
}

void tst_TextBoxAccessible::textSlicesAreClamped()
{
    // Offsets are a 0, b 1, CR 2, LF 3, c 4, d 5, with 6 as the end.
    m_box->setText("ab\r\ncd");
    QCOMPARE(text()->text(1, 4), QStringLiteral("b\r\n"));
    QCOMPARE(text()->text(4, 100), QStringLiteral("cd"));
    // A negative start is taken as 0, whereas an end of -1, two lines below, means the end of the
    // text.
    QCOMPARE(text()->text(-5, 2), QStringLiteral("ab"));
    QCOMPARE(text()->text(2, -1), QStringLiteral("\r\ncd"));
    QCOMPARE(text()->text(3, 3), QString());
    // A reversed range yields nothing here; deleteText() in contrast accepts its ends in either
    // order.
    QCOMPARE(text()->text(5, 2), QString());
}

void tst_TextBoxAccessible::cursorFollowsTheCaret()
{
    m_box->setText("ab\r\ncd");
    QCOMPARE(text()->cursorPosition(), 0);
    m_box->setSelStart(4);
    QCOMPARE(text()->cursorPosition(), 4);
    // Only a program can put the caret between the CR and the LF; it is reported there.
    m_box->setSelStart(3);
    QCOMPARE(text()->cursorPosition(), 3);

    // Selects offsets 1 to 4, so that the next call has a selection to drop as it moves the caret.
    m_box->setSelStart(1);
    m_box->setSelLength(3);
    text()->setCursorPosition(5);
    QCOMPARE(m_box->selStart(), 5);
    QCOMPARE(m_box->selLength(), 0);
    // Past the end, the caret is put at the end, which is 6 for this text.
    text()->setCursorPosition(99);
    QCOMPARE(m_box->selStart(), 6);
}

void tst_TextBoxAccessible::selection()
{
    m_box->setText("hello world");
    // Neither -1 is a value expected below, so an output left unwritten would show.
    int start = -1;
    int end = -1;
    QCOMPARE(text()->selectionCount(), 0);
    text()->selection(0, &start, &end);
    // With no selection both ends come back as 0 and not as the caret's offset.
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);

    m_box->setSelStart(2);
    m_box->setSelLength(3);
    QCOMPARE(text()->selectionCount(), 1);
    text()->selection(0, &start, &end);
    QCOMPARE(start, 2);
    QCOMPARE(end, 5);
    text()->selection(1, &start, &end); // there is only one
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);

    // Made backwards: the caret is where the selection began.
    text()->setSelection(0, 9, 6);
    QCOMPARE(m_box->selStart(), 6);
    QCOMPARE(m_box->selLength(), 3);
    QCOMPARE(text()->cursorPosition(), 6);

    // Removing the selection keeps the text and leaves the caret where it was, at 6.
    text()->removeSelection(0);
    QCOMPARE(text()->selectionCount(), 0);
    QCOMPARE(text()->cursorPosition(), 6);

    // A second selection replaces the one there is; offsets are clamped.
    text()->addSelection(0, 4);
    text()->addSelection(6, 50);
    QCOMPARE(text()->selectionCount(), 1);
    text()->selection(0, &start, &end);
    QCOMPARE(start, 6);
    // The asked end of 50 is cut to the length of "hello world", 11.
    QCOMPARE(end, 11);
    text()->setSelection(1, 0, 1); // no such selection: nothing changes
    QCOMPARE(m_box->selStart(), 6);
}

void tst_TextBoxAccessible::boundaries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("where"); // before, at or after
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // The boundary column is an int, so the enumerators are converted here and turned back in
    // boundaries().
    const int line = QAccessible::LineBoundary;
    const int word = QAccessible::WordBoundary;
    const int chr = QAccessible::CharBoundary;
    const QString at = QStringLiteral("at");
    const QString before = QStringLiteral("before");
    const QString after = QStringLiteral("after");

    // Display lines end at CR LF, a lone CR and a lone LF; a line keeps its terminator.
    const QByteArray lines("ab\r\ncd\ref\ngh");
    // The four lines cover [0, 4), [4, 7), [7, 10) and [10, 12). Start is inclusive and end
    // exclusive in all rows, so the end of one line is the start of the next.
    QTest::newRow("line at 0") << lines << line << at << 0 << "ab\r\n" << 0 << 4;
    QTest::newRow("line at its CR") << lines << line << at << 2 << "ab\r\n" << 0 << 4;
    QTest::newRow("line between CR and LF") << lines << line << at << 3 << "ab\r\n" << 0 << 4;
    QTest::newRow("line ended by lone CR") << lines << line << at << 4 << "cd\r" << 4 << 7;
    QTest::newRow("line ended by lone LF") << lines << line << at << 8 << "ef\n" << 7 << 10;
    // Offset 12 is the text's length. It still belongs to the last line because that line has no
    // terminator; compare the row for the empty last line, where the end is a line of its own.
    QTest::newRow("last line at the end") << lines << line << at << 12 << "gh" << 10 << 12;
    QTest::newRow("line before") << lines << line << before << 5 << "ab\r\n" << 0 << 4;
    // A missing neighbour is an empty range at that end of the text, 0 to 0 here and 12 to 12
    // after the last line. It is not the -1 pair that an invalid offset gets.
    QTest::newRow("no line before the first") << lines << line << before << 1 << "" << 0 << 0;
    QTest::newRow("line after") << lines << line << after << 5 << "ef\n" << 7 << 10;
    QTest::newRow("no line after the last") << lines << line << after << 11 << "" << 12 << 12;
    QTest::newRow("empty last line") << QByteArray("ab\r\n") << line << at << 4 << "" << 4 << 4;
    QTest::newRow("line before the empty last")
        << QByteArray("ab\r\n") << line << before << 4 << "ab\r\n"
        << 0 << 4;
    QTest::newRow("line of empty text") << QByteArray() << line << at << 0 << "" << 0 << 0;

    // Words: runs of letters and digits, of blanks, of other signs; a break alone.
    const QByteArray words("Hello, wide  world\r\nx");
    // The pieces are "Hello" [0, 5), "," [5, 6), a blank [6, 7), "wide" [7, 11), two blanks [11,
    // 13), "world" [13, 18), the break [18, 20) and "x" [20, 21).
    QTest::newRow("word at its start") << words << word << at << 0 << "Hello" << 0 << 5;
    QTest::newRow("word inside") << words << word << at << 3 << "Hello" << 0 << 5;
    QTest::newRow("punctuation") << words << word << at << 5 << "," << 5 << 6;
    QTest::newRow("blanks") << words << word << at << 12 << "  " << 11 << 13;
    QTest::newRow("line break as one") << words << word << at << 19 << "\r\n" << 18 << 20;
    // The neighbour of "wide" is the run of blanks and not "world": blanks are pieces in their own
    // right, so stepping through the text skips no character.
    QTest::newRow("word after") << words << word << after << 7 << "  " << 11 << 13;
    QTest::newRow("word before") << words << word << before << 14 << "  " << 11 << 13;
    // Unlike a line, a word does not claim the offset just past it: at 21, the length, the piece
    // is empty, and "x" is found by asking for the one before.
    QTest::newRow("word at the end") << words << word << at << 21 << "" << 21 << 21;
    QTest::newRow("word before the end") << words << word << before << 21 << "x" << 20 << 21;
    // The byte e9 has to count as a letter of the code page, or the word would end after "caf".
    QTest::newRow("accented word")
        << QByteArray("caf\xe9 au") << word << at << 1 << QString::fromUtf8("café") << 0 << 4;
    // A word longer than one scanned block is whole; one longer than a piece comes in
    // pieces cut at the multiples of 4096.
    QTest::newRow("word longer than a scanned block")
        << "a " + QByteArray(3000, 'w') + " b" << word << at << 1500 << QString(3000, u'w') << 2
        << 3002;
    const QByteArray longWord = "a " + QByteArray(5000, 'w');
    // The word covers [2, 5002). The cut at 4096 is counted from the start of the text and not
    // from the start of the word, so the pieces have 4094 and 906 characters, 5000 together.
    QTest::newRow("long word's first piece")
        << longWord << word << at << 100 << QString(4094, u'w') << 2 << 4096;
    QTest::newRow("long word's last piece")
        << longWord << word << at << 4500 << QString(906, u'w') << 4096 << 5002;

    // Characters: CR LF stays together.
    const QByteArray chars("a\r\nb");
    // Offsets are a 0, CR 1, LF 2, b 3, with 4 as the end. An offset on either half of the break
    // gives the whole of it, [1, 3).
    QTest::newRow("char") << chars << chr << at << 0 << "a" << 0 << 1;
    QTest::newRow("char CR LF") << chars << chr << at << 1 << "\r\n" << 1 << 3;
    QTest::newRow("char between CR and LF") << chars << chr << at << 2 << "\r\n" << 1 << 3;
    QTest::newRow("char after a") << chars << chr << after << 0 << "\r\n" << 1 << 3;
    QTest::newRow("char after CR LF") << chars << chr << after << 1 << "b" << 3 << 4;
    QTest::newRow("char before b") << chars << chr << before << 3 << "\r\n" << 1 << 3;
    QTest::newRow("char at the end") << chars << chr << at << 4 << "" << 4 << 4;
    QTest::newRow("char before the end") << chars << chr << before << 4 << "b" << 3 << 4;

    // Offset 6 is the "w" of "Two."; the sentence starts at 5, after the blank that follows the
    // first full stop.
    QTest::newRow("sentence") << QByteArray("One. Two.") << int(QAccessible::SentenceBoundary) << at
                              << 6 << "Two." << 5 << 9;
    QTest::newRow("whole text") << QByteArray("a\r\nb") << int(QAccessible::NoBoundary) << at << 2
                                << "a\r\nb" << 0 << 4;
    // An offset outside the text gives -1 for both ends. The length itself is still valid, as the
    // rows at 21 show; 22 in the next row is the first offset too far.
    QTest::newRow("offset below 0") << words << line << at << -1 << "" << -1 << -1;
    QTest::newRow("offset past the end") << words << word << after << 22 << "" << -1 << -1;
}

void tst_TextBoxAccessible::boundaries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, boundary);
    QFETCH(QString, where);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);
    m_box->setText(bytes);
    const auto type = QAccessible::TextBoundaryType(boundary);
    // Starts at -2 because -1 is an expected result in some rows; an output that was never written
    // cannot pass for it.
    int gotStart = -2;
    int gotEnd = -2;
    QString got;
    if (where == QLatin1String("before"))
        got = text()->textBeforeOffset(offset, type, &gotStart, &gotEnd);
    else if (where == QLatin1String("after"))
        got = text()->textAfterOffset(offset, type, &gotStart, &gotEnd);
    else
        got = text()->textAtOffset(offset, type, &gotStart, &gotEnd);
    QCOMPARE(got, expected);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

void tst_TextBoxAccessible::geometry()
{
    m_box->setText("abc\r\ndef");
    m_box->show();
    // Positions on the screen are meaningful only once the window is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    const QRect a = text()->characterRect(0);
    const QRect b = text()->characterRect(1);
    // Offset 5 is "d", the first character of the second line, since the CR LF takes 3 and 4.
    const QRect d = text()->characterRect(5);
    // characterRect() answers in screen coordinates, so the viewport is mapped to the screen
    // before the two are compared.
    const QRect viewport(m_box->viewport()->mapToGlobal(QPoint(0, 0)), m_box->viewport()->size());
    QVERIFY(!a.isEmpty());
    QVERIFY2(viewport.contains(a), "the first character lies in the viewport");
    QCOMPARE(b.top(), a.top());
    // QRect::right() is the last column inside the rectangle, so boxes that touch, and even ones
    // that share that column, pass.
    QVERIFY(b.left() >= a.right());
    QVERIFY(d.top() > a.bottom());
    QCOMPARE(d.left(), a.left());
    QVERIFY(text()->characterRect(-1).isNull());
    // The text has 8 characters, so 9 lies beyond its end.
    QVERIFY(text()->characterRect(9).isNull());

    // A point inside a character's box gives that character, both halves of it.
    for (int offset : {0, 1, 2, 5, 6}) {
        // The line terminators at 3 and 4 are left out of the loop; the terminator is checked
        // below by a point right of the text.
        const QRect box = text()->characterRect(offset);
        QCOMPARE(text()->offsetAtPoint(QPoint(box.left(), box.center().y())), offset);
        // The right edge must not round to the next character, as placing a caret by mouse
        // commonly does.
        QCOMPARE(text()->offsetAtPoint(QPoint(box.right(), box.center().y())), offset);
    }
    // Right of a line's end: its terminator; outside the box: none.
    QCOMPARE(text()->offsetAtPoint(QPoint(viewport.right() - 1, a.center().y())), 3);
    QCOMPARE(text()->offsetAtPoint(viewport.topLeft() - QPoint(5, 5)), -1);
    // This point is inside the viewport but below the last line; there the answer is -1 and not
    // the nearest character.
    QCOMPARE(text()->offsetAtPoint(QPoint(a.left(), viewport.bottom() - 1)), -1);
}

void tst_TextBoxAccessible::scrollToSubstringLeavesTheSelection()
{
    QByteArray bytes;
    for (int i = 0; i < 200; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    m_box->setText(bytes);
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    // Makes sure that the target starts out of view, so that the scrolling below has something to
    // do.
    QCOMPARE(m_box->verticalScrollBar()->value(), 0);
    const int target = int(bytes.indexOf("line 150"));
    text()->scrollToSubstring(target, target + 8);
    const QRect shown = text()->characterRect(target);
    const QRect viewport(m_box->viewport()->mapToGlobal(QPoint(0, 0)), m_box->viewport()->size());
    QVERIFY2(viewport.contains(shown), "the substring was scrolled into view");
    // Scrolling must not go by way of the caret: it stays at 0 with nothing selected.
    QCOMPARE(m_box->selStart(), 0);
    QCOMPARE(m_box->selLength(), 0);
}

void tst_TextBoxAccessible::attributesDescribeTheFontAndColours()
{
    m_box->setText("abc");
    m_box->setForeColor(QColor(10, 20, 30));
    m_box->setBackColor(QColor(200, 210, 220));
    m_box->setFontBold(true);
    int start = -2;
    int end = -2;
    const QString attributes = text()->attributes(1, &start, &end);
    // The font and colours apply to the box as a whole, so the run around offset 1 is the entire
    // text, 0 to 3.
    QCOMPARE(start, 0);
    QCOMPARE(end, 3);
    // This pattern could also match inside "background-color:", but the two colours differ, so it
    // is found only if the text colour is there.
    QVERIFY2(attributes.contains(QLatin1String("color:rgb(10,20,30);")), qPrintable(attributes));
    QVERIFY2(attributes.contains(QLatin1String("background-color:rgb(200,210,220);")),
             qPrintable(attributes));
    QVERIFY2(attributes.contains(QLatin1String("font-weight:700;")), qPrintable(attributes));
    QVERIFY2(attributes.contains(QLatin1String("font-family:")), qPrintable(attributes));
    // Offset 4 is past the end of the 3 characters: no attributes, and -1 for the start.
    QVERIFY(text()->attributes(4, &start, &end).isEmpty());
    QCOMPARE(start, -1);
}

void tst_TextBoxAccessible::editsAreOneUndoStepEach_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("caret");
    // The caret is at 6 before the edit and then goes to the end of the inserted text, 3 + 2 = 5.
    // Merely shifting it along would give 8.
    QTest::newRow("insert") << "insert" << QByteArray("abcXYdef") << 5;
    QTest::newRow("insert at the end") << "insertEnd" << QByteArray("abcdefXY") << 8;
    // Deleting [1, 3) moves the caret with the text behind the range, 6 - 2 = 4.
    QTest::newRow("delete") << "delete" << QByteArray("adef") << 4;
    QTest::newRow("delete reversed range") << "deleteReversed" << QByteArray("adef") << 4;
    QTest::newRow("replace") << "replace" << QByteArray("aZZZdef") << 4;
    // The text ends up as after the deletion, but the caret differs: a replacement puts it at the
    // end of the new text, 1 + 0 = 1.
    QTest::newRow("replace with nothing") << "replaceEmpty" << QByteArray("adef") << 1;
}

void tst_TextBoxAccessible::editsAreOneUndoStepEach()
{
    QFETCH(QString, edit);
    QFETCH(QByteArray, after);
    QFETCH(int, caret);
    m_box->setText("abcdef");
    m_box->setSelStart(6); // typed text before the edit: its own undo step
    m_box->setSelText("!");
    // Takes the "!" away again, so the text is back to "abcdef" while the undo history is not
    // empty. An edit that merged with an earlier step would then make undo() go back too far.
    m_box->document()->erase(6, 1);
    const QByteArray before = m_box->text();
    QCOMPARE(before, QByteArray("abcdef"));
    // Created after the set-up, so it counts the edit under test alone.
    QSignalSpy changes(m_box.get(), &TextBox::Change);

    if (edit == QLatin1String("insert"))
        editable()->insertText(3, QStringLiteral("XY"));
    else if (edit == QLatin1String("insertEnd"))
        editable()->insertText(6, QStringLiteral("XY"));
    else if (edit == QLatin1String("delete"))
        editable()->deleteText(1, 3);
    else if (edit == QLatin1String("deleteReversed"))
        editable()->deleteText(3, 1);
    else if (edit == QLatin1String("replace"))
        editable()->replaceText(1, 3, QStringLiteral("ZZZ"));
    else if (edit == QLatin1String("replaceEmpty"))
        editable()->replaceText(1, 3, QString());

    QCOMPARE(m_box->text(), after);
    // A replacement too must signal one change, not one for the removal and another for the
    // insertion.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(text()->cursorPosition(), caret);
    m_box->undo();
    QCOMPARE(m_box->text(), before);
    // The undo signals one more change, not one per part of the edit.
    QCOMPARE(changes.count(), 2);
    m_box->redo();
    QCOMPARE(m_box->text(), after);
}

void tst_TextBoxAccessible::editsEncodeThroughTheCodePage()
{
    m_box->setText("ab");
    // The euro sign is in the code page; a Greek letter and an emoji are not.
    editable()->insertText(1, QString::fromUtf8("€ψ\U0001F600"));
    // Characters missing from the code page become one "?" each. The emoji is two UTF-16 units in
    // the QString and still gives a single "?", so three characters become three bytes.
    QCOMPARE(m_box->text(), QByteArray("a\x80??b"));
    // Nothing to insert, nothing to delete: no change at all.
    QSignalSpy changes(m_box.get(), &TextBox::Change);
    editable()->insertText(1, QString());
    editable()->deleteText(2, 2);
    // The text has 5 characters, so this range lies wholly past the end.
    editable()->deleteText(7, 9);
    // Inserting past the end is refused and not moved to the end, unlike setCursorPosition() with
    // an offset too large.
    editable()->insertText(9, QStringLiteral("x"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m_box->text(), QByteArray("a\x80??b"));
}

void tst_TextBoxAccessible::disabledBoxRefusesEdits()
{
    m_box->setText("abc");
    // All three edit calls must leave the text as it is; the box says why through its disabled
    // state.
    m_box->setEnabled(false);
    editable()->insertText(0, QStringLiteral("x"));
    editable()->deleteText(0, 2);
    editable()->replaceText(0, 1, QStringLiteral("y"));
    QCOMPARE(m_box->text(), QByteArray("abc"));
    QVERIFY(m_iface->state().disabled);
}

void tst_TextBoxAccessible::eventsForInsertRemoveAndReplace()
{
    RecordingAccessible &heard = recorder();
    m_box->setText("abcd");
    m_box->setSelStart(2);
    heard.heard.clear();

    m_box->setSelText("XY");
    // The text event comes before the caret event, so a client knows the new text before it hears
    // an offset in it: the caret goes to 2 + 2 = 4.
    QCOMPARE(heard.types(),
             (QList<QAccessible::Event>{QAccessible::TextInserted, QAccessible::TextCaretMoved}));
    QCOMPARE(heard.heard.at(0).position, 2);
    QCOMPARE(heard.heard.at(0).inserted, QStringLiteral("XY"));
    QCOMPARE(heard.heard.at(1).position, 4);

    // Backspace: the removed character is told, not just its count.
    heard.heard.clear();
    QTest::keyClick(m_box.get(), Qt::Key_Backspace);
    QCOMPARE(m_box->text(), QByteArray("abXcd"));
    QCOMPARE(heard.types(),
             (QList<QAccessible::Event>{QAccessible::TextRemoved, QAccessible::TextCaretMoved}));
    // The text was "abXYcd" with the caret at 4; the position told is where the removed "Y" began,
    // 3.
    QCOMPARE(heard.heard.first().position, 3);
    QCOMPARE(heard.heard.first().removed, QStringLiteral("Y"));

    // Replacing a selection tells both texts.
    m_box->setSelStart(0);
    m_box->setSelLength(3);
    heard.heard.clear();
    m_box->setSelText(QByteArray("\xe9"));
    QCOMPARE(heard.types().first(), QAccessible::TextUpdated);
    QCOMPARE(heard.heard.first().position, 0);
    QCOMPARE(heard.heard.first().removed, QStringLiteral("abX"));
    // Event texts are decoded from the code page, so the byte e9 arrives as the letter.
    QCOMPARE(heard.heard.first().inserted, QString::fromUtf8("é"));

    // A removal far from the caret, where the old bytes were not kept, still has the
    // right length.
    m_box->setText(QByteArray(10000, 'x'));
    // Puts the caret thousands of characters away from the range that is deleted next.
    m_box->setSelStart(9990);
    heard.heard.clear();
    editable()->deleteText(10, 15);
    // The caret after the range shifts with the text: a caret event follows.
    QCOMPARE(heard.types(),
             (QList<QAccessible::Event>{QAccessible::TextRemoved, QAccessible::TextCaretMoved}));
    // The five characters from 10 up to 15 are gone, so the caret moves from 9990 to 9985.
    QCOMPARE(heard.heard.at(1).position, 9985);
    QCOMPARE(heard.heard.first().position, 10);
    QCOMPARE(heard.heard.first().removed.size(), 5);
}

void tst_TextBoxAccessible::eventsForCaretAndSelection()
{
    RecordingAccessible &heard = recorder();
    m_box->setText("hello world");
    heard.heard.clear();
    m_box->setSelStart(3);
    QCOMPARE(heard.types(), QList<QAccessible::Event>{QAccessible::TextCaretMoved});
    QCOMPARE(heard.heard.first().position, 3);

    heard.heard.clear();
    m_box->setSelLength(4);
    // Setting a length puts the caret at the far end, 3 + 4 = 7, so both the selection and the
    // caret have changed and both are told, the selection first.
    QCOMPARE(heard.types(), (QList<QAccessible::Event>{QAccessible::TextSelectionChanged,
                                                       QAccessible::TextCaretMoved}));
    QCOMPARE(heard.heard.at(0).position, 3);
    QCOMPARE(heard.heard.at(0).end, 7);
    QCOMPARE(heard.heard.at(1).position, 7);

    // The selection goes away: told once; the caret stays, so no caret event.
    heard.heard.clear();
    m_box->document()->setSelection(7, 7);
    QCOMPARE(heard.types(), QList<QAccessible::Event>{QAccessible::TextSelectionChanged});
    // A selection that went away is announced with a start of -1 and not with the caret's offset.
    QCOMPARE(heard.heard.first().position, -1);

    // Moving the caret with nothing selected before or after: a caret event only.
    heard.heard.clear();
    QTest::keyClick(m_box.get(), Qt::Key_Home);
    QCOMPARE(heard.types(), QList<QAccessible::Event>{QAccessible::TextCaretMoved});
    QCOMPARE(heard.heard.first().position, 0);
}

void tst_TextBoxAccessible::hugeChangeIsAnnouncedWithoutItsText()
{
    RecordingAccessible &heard = recorder();
    m_box->setText("small");
    heard.heard.clear();
    // 3 << 20 is 3,145,728 characters, too many to be sent along with an event.
    m_box->setText(QByteArray(3 << 20, 'a'));
    QVERIFY(heard.types().contains(QAccessible::VisibleDataChanged));
    // Whatever else is announced, no entry may carry text. as_const keeps the loop from detaching
    // the Qt list.
    for (const Heard &entry : std::as_const(heard.heard)) {
        QVERIFY(entry.inserted.isEmpty());
        QVERIFY(entry.removed.isEmpty());
    }
    // A client that hears no text can still ask for it: the interface is already up to date.
    QCOMPARE(text()->characterCount(), 3 << 20);

    // A small whole-text change is told in full.
    m_box->setText("abc");
    heard.heard.clear();
    m_box->setText("xy");
    // Replacing the whole text is one update at 0 and not a removal followed by an insertion.
    QCOMPARE(heard.types().first(), QAccessible::TextUpdated);
    QCOMPARE(heard.heard.first().position, 0);
    QCOMPARE(heard.heard.first().removed.size(), 3);
    QCOMPARE(heard.heard.first().inserted, QStringLiteral("xy"));
}

void tst_TextBoxAccessible::noEventsWhileInactive()
{
    RecordingAccessible &heard = recorder();
    heard.listening = false;
    m_box->setText("abc");
    m_box->setSelStart(2);
    m_box->setSelText("x");
    // The edits leave "abxc" with the caret at 3, and none of it was recorded.
    QVERIFY(heard.heard.isEmpty());
    // Listened to again: events resume, and what a client reads is current.
    heard.listening = true;
    QTest::keyClick(m_box.get(), Qt::Key_Backspace);
    QCOMPARE(heard.types().first(), QAccessible::TextRemoved);
    // Backspace takes away the "x" at offset 2. The position must be right although the edits
    // before it were not announced.
    QCOMPARE(heard.heard.first().position, 2);
    QCOMPARE(heard.heard.first().removed.size(), 1);
    QCOMPARE(text()->text(0, -1), QStringLiteral("abc"));
}

// A word or a line of 16 MiB is handed out in pieces: each query reads a bounded stretch
// of the text, and the pieces follow one another without gap or overlap.
void tst_TextBoxAccessible::longLineQueriesReadABoundedStretch_data()
{
    // The long line is this text repeated: "w" gives a line without any word break, "some words, "
    // one with breaks everywhere.
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<int>("boundary");
    QTest::newRow("one long word") << QByteArray("w") << int(QAccessible::WordBoundary);
    QTest::newRow("a long line of words")
        << QByteArray("some words, ") << int(QAccessible::LineBoundary);
    QTest::newRow("a long line of one word") << QByteArray("w") << int(QAccessible::LineBoundary);
    QTest::newRow("words in a long line")
        << QByteArray("some words, ") << int(QAccessible::WordBoundary);
}

void tst_TextBoxAccessible::longLineQueriesReadABoundedStretch()
{
    QFETCH(QByteArray, unit);
    QFETCH(int, boundary);
    const auto type = QAccessible::TextBoundaryType(boundary);
    constexpr qint64 kLineBytes = 16 * 1024 * 1024;
    QByteArray line;
    // The loop adds whole units and can overshoot, for the 12-byte unit by 8 bytes; the extra 16
    // save a reallocation.
    line.reserve(kLineBytes + 16);
    while (line.size() < kLineBytes)
        line += unit;
    m_box->setText("first\r\n" + line + "\r\nlast");
    // bytesRead() is not part of Qt's interface, so the object behind it is needed. The cast also
    // checks that the factory made the expected class.
    auto *accessible = dynamic_cast<TextBoxAccessible *>(m_iface);
    QVERIFY(accessible);
    constexpr qint64 kBound = 256 * 1024; // far below the line, well above any piece
    // "first" and its CR LF take 7 bytes, so the long line starts at 7. The probes are its first
    // character, one a third of the way in and one close to its end, where a scan from either side
    // would be longest.
    const int probes[] = {7, 7 + int(kLineBytes / 3), 7 + int(kLineBytes) - 2};
    for (const int offset : probes) {
        // The counter is a running total, so a query's cost is the difference from here.
        const qint64 before = accessible->bytesRead();
        int start = -1;
        int end = -1;
        const QString at = text()->textAtOffset(offset, type, &start, &end);
        QVERIFY2(accessible->bytesRead() - before < kBound,
                 qPrintable(QString::number(accessible->bytesRead() - before)));
        // The piece must contain the offset asked for, wherever the long line was cut.
        QVERIFY2(start <= offset && offset < end,
                 qPrintable(QStringLiteral("%1 in [%2, %3)").arg(offset).arg(start).arg(end)));
        QCOMPARE(at.size(), end - start);
        // The test text is plain ASCII, so decoding it as Latin-1 gives the same characters as the
        // code page.
        QCOMPARE(at, QString::fromLatin1(m_box->text().mid(start, end - start)));

        // The next piece starts where this one ends, and the one before ends where it starts.
        int nextStart = -1;
        int nextEnd = -1;
        text()->textAfterOffset(offset, type, &nextStart, &nextEnd);
        // At the first and last probe the neighbour may lie outside the long line; the ends must
        // still meet.
        QCOMPARE(nextStart, end);
        int previousStart = -1;
        int previousEnd = -1;
        text()->textBeforeOffset(offset, type, &previousStart, &previousEnd);
        QCOMPARE(previousEnd, start);
        // Counts all three queries since the counter was read, so the limit is three times 256
        // KiB.
        QVERIFY(accessible->bytesRead() - before < 3 * kBound);
    }
}

// Supplies main() with the application object that widgets need before the first box is made.
QTEST_MAIN(tst_TextBoxAccessible)
#include "tst_textboxaccessible.moc"
