// The Edit menu's text commands on a bare text box and the application clipboard.
#include "controls/TextBox.h"
#include "editing/EditCommands.h"
#include "platform/core/CodePage.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Drives the Edit menu's commands on a text box and checks what they leave in the text, the
// selection and the clipboard, and how often the box signals Change. Cut, copy, paste and select
// all run each row twice, once through EditCommands and once through the box's own key, so both
// routes must give the same result. The table functions build those rows with row(); the tests set
// up a box with prepare(), attach a signal spy and call run(). The spy comes after prepare(), so
// that the set-up is not counted as a change. Offsets and lengths count bytes of the box's text.
class tst_EditCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void cut_data();
    void cut();
    void copy_data();
    void copy();
    void paste_data();
    void paste();
    void pasteEmptyClipboard_data();
    void pasteEmptyClipboard();
    void deleteSelection_data();
    void deleteSelection();
    void undoIsOneStep();
    void selectAll_data();
    void selectAll();

    void withoutTimeZone_data();
    void withoutTimeZone();
    void timeAndDate_data();
    void timeAndDate();
    void fourDigitYear_data();
    void fourDigitYear();
    void timeAndDateAtCaret();
    void selectAllThenTimeAndDate();

private:
    // A fresh box holding text with [selStart, selStart + selLength) selected.
    static void prepare(TextBox &box, const QByteArray &text, qint64 selStart, qint64 selLength);
    // The clipboard belongs to the application object: callers must not delete it, and QTEST_MAIN
    // has to have made the application first.
    static QClipboard &clipboard() { return *QGuiApplication::clipboard(); }
};

namespace {

// The two ways to a command on a bare box: the menu's function and the box's own key.
enum class Way
{
    Menu,
    Key,
};
// The table functions loop over this array. A third way would also need its own name in row() and
// its own branch in run(), which tell just two apart.
constexpr Way kWays[] = {Way::Menu, Way::Key};

// A row of a command's table for one way; the way is the row's first column.
QTestData &row(Way way, const char *name)
{
    // The way is stored as an int, which test data can hold without registering the enum, and
    // run() casts it back. The caller streams the remaining columns into the returned row.
    // Way::Menu with "middle word" gives the row name "menu, middle word".
    return QTest::addRow("%s, %s", way == Way::Menu ? "menu" : "key", name) << int(way);
}

// The values double as indexes into the key table in run(), so a new or moved command needs its
// key at the same place there.
enum class Command
{
    Cut,
    Copy,
    Paste,
    SelectAll,
};

void run(TextBox &box, Command command, int way)
{
    // The key way returns before the clipboard is fetched: here the box has to reach the
    // application clipboard by itself.
    if (Way(way) == Way::Key) {
        // In the order of Command: Command::Paste is 2 and picks Qt::Key_V.
        const Qt::Key keys[] = {Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_A};
        // The event goes straight to the box, which therefore needs neither focus nor a visible
        // window; the cut, copy and paste tests never show theirs.
        QTest::keyClick(&box, keys[int(command)], Qt::ControlModifier);
        return;
    }
    QClipboard &clipboard = *QGuiApplication::clipboard();
    switch (command) {
    case Command::Cut:
        EditCommands::cut(box, clipboard);
        break;
    case Command::Copy:
        EditCommands::copy(box, clipboard);
        break;
    case Command::Paste:
        EditCommands::paste(box, clipboard);
        break;
    case Command::SelectAll:
        EditCommands::selectAll(box);
        break;
    }
}

} // namespace

void tst_EditCommands::init()
{
    // QTest calls init() before each data row, so no row inherits a clipboard from the one before.
    // A known text, rather than none, lets rows that expect an empty clipboard prove that the
    // command replaced it.
    clipboard().setText(QStringLiteral("before"));
}

void tst_EditCommands::prepare(TextBox &box, const QByteArray &text, qint64 selStart,
                               qint64 selLength)
{
    // The text goes in first because the offsets refer to it, and the length last because it is
    // counted from the start.
    box.setText(text);
    box.setSelStart(selStart);
    box.setSelLength(selLength);
}

void tst_EditCommands::cut_data()
{
    // Columns must be added in the order in which the rows stream their values, and the types must
    // match exactly; that is why the rows spell out qint64(...) and QByteArray(...). The way comes
    // first because row() writes it.
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<bool>("changed");

    for (const Way way : kWays) {
        // Bytes 4 to 7 are "two " with its trailing space, so "one " and "three" join without a
        // double space.
        row(way, "middle word") << QByteArray("one two three") << qint64(4) << qint64(4)
                                << QByteArray("one three") << QStringLiteral("two ") << true;
        row(way, "whole text") << QByteArray("abc") << qint64(0) << qint64(3) << QByteArray()
                               << QStringLiteral("abc") << true;
        row(way, "line break inside") << QByteArray("a\r\nb") << qint64(0) << qint64(4)
                                      << QByteArray() << QStringLiteral("a\r\nb") << true;
        // Byte 0x80 is the euro sign, U+20AC, in the box's code page: the clipboard must get the
        // decoded character, not the byte's value.
        row(way, "code page character") << QByteArray("x\x80y") << qint64(1) << qint64(1)
                                        << QByteArray("xy") << QString(QChar(0x20AC)) << true;
        // Nothing selected: the empty text becomes the clipboard's text, the text stays.
        row(way, "nothing selected") << QByteArray("abc") << qint64(1) << qint64(0)
                                     << QByteArray("abc") << QString() << false;
        row(way, "empty text") << QByteArray() << qint64(0) << qint64(0) << QByteArray()
                               << QString() << false;
    }
}

void tst_EditCommands::cut()
{
    QFETCH(int, way);
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QByteArray, textAfter);
    QFETCH(QString, clipboardAfter);
    QFETCH(bool, changed);

    TextBox box;
    prepare(box, text, selStart, selLength);
    QSignalSpy changes(&box, &TextBox::Change);

    run(box, Command::Cut, way);

    QCOMPARE(box.text(), textAfter);
    // A null QString compares equal to an empty one, so the rows that expect QString() accept
    // either from the clipboard.
    QCOMPARE(clipboard().text(), clipboardAfter);
    // The caret stays where the selection began, also when nothing was selected.
    QCOMPARE(box.selStart(), selStart);
    QCOMPARE(box.selLength(), qint64(0));
    // A cut signals once. With nothing selected it stays silent, although it did replace the
    // clipboard's text.
    QCOMPARE(changes.count(), changed ? 1 : 0);
}

void tst_EditCommands::copy_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QString>("clipboardAfter");

    for (const Way way : kWays) {
        row(way, "middle") << QByteArray("one two") << qint64(4) << qint64(3)
                           << QStringLiteral("two");
        // The length is 7: three letters and two line breaks of two bytes each.
        row(way, "several lines") << QByteArray("a\r\nb\r\nc") << qint64(0) << qint64(7)
                                  << QStringLiteral("a\r\nb\r\nc");
        row(way, "nothing selected") << QByteArray("abc") << qint64(2) << qint64(0) << QString();
        // Across the document's chunks, which are decoded one at a time.
        QByteArray large;
        // The size is tested before each line, so the text ends with the first whole line that
        // reaches 307200 bytes. The two bytes above 0x7F in each line make a wrong decoding show.
        for (int i = 0; large.size() < 300 * 1024; ++i)
            large += "line " + QByteArray::number(i) + " \x80\xE9\r\n";
        // The range ends at 70001 + 150000 = 220001, inside the text. The expected value decodes
        // the same bytes in one go, so a byte lost or repeated where two chunks meet would make
        // the comparison fail.
        row(way, "across chunks") << large << qint64(70001) << qint64(150000)
                                  << CodePage::decode(large.mid(70001, 150000));
        row(way, "to the end") << large << qint64(1000) << qint64(large.size() - 1000)
                               << CodePage::decode(large.mid(1000));
    }
}

void tst_EditCommands::copy()
{
    QFETCH(int, way);
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QString, clipboardAfter);

    TextBox box;
    prepare(box, text, selStart, selLength);
    QSignalSpy changes(&box, &TextBox::Change);

    run(box, Command::Copy, way);

    QCOMPARE(clipboard().text(), clipboardAfter);
    QCOMPARE(box.text(), text);
    // Unlike a cut, a copy keeps the selection as it was.
    QCOMPARE(box.selStart(), selStart);
    QCOMPARE(box.selLength(), selLength);
    QCOMPARE(changes.count(), 0);
}

void tst_EditCommands::paste_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QString>("clipboardText");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<qint64>("caretAfter");

    for (const Way way : kWays) {
        row(way, "at the caret") << QByteArray("ac") << qint64(1) << qint64(0)
                                 << QStringLiteral("b") << QByteArray("abc") << qint64(2);
        row(way, "over a selection") << QByteArray("a---c") << qint64(1) << qint64(3)
                                     << QStringLiteral("b") << QByteArray("abc") << qint64(2);
        // The pasted text has 3 + 2 + 3 + 2 + 5 = 15 bytes, which moves the caret from 1 to 16,
        // just before the closing bracket.
        row(way, "several lines") << QByteArray("[]") << qint64(1) << qint64(0)
                                  << QStringLiteral("one\r\ntwo\r\nthree")
                                  << QByteArray("[one\r\ntwo\r\nthree]") << qint64(16);
        // Line breaks come in as they stand, whatever their form.
        row(way, "lone line feeds") << QByteArray() << qint64(0) << qint64(0)
                                    << QStringLiteral("a\nb") << QByteArray("a\nb") << qint64(3);
        row(way, "code page character")
            << QByteArray() << qint64(0) << qint64(0) << QString(QChar(0x20AC))
            << QByteArray("\x80") << qint64(1);
        // U+2713 has no byte in the code page and becomes a single '?', so the caret moves on by
        // one.
        row(way, "character outside the code page")
            << QByteArray("<>") << qint64(1) << qint64(0) << QString(QChar(0x2713))
            << QByteArray("<?>") << qint64(2);
        row(way, "at the end") << QByteArray("ab") << qint64(2) << qint64(0) << QStringLiteral("c")
                               << QByteArray("abc") << qint64(3);
        // Large texts go in slice by slice; a surrogate pair across two slices is one '?'.
        QString large;
        QByteArray largeBytes;
        // Each character of a line, the euro sign included, is one UTF-16 unit in large and one
        // byte in largeBytes. An index therefore means the same place in both, which the
        // insertions below rely on.
        for (int i = 0; large.size() < 300 * 1024; ++i) {
            const QString line = QStringLiteral("line %1 \u20AC\r\n").arg(i);
            large += line;
            largeBytes += CodePage::encode(line);
        }
        QString split = large;
        // The emoji takes two UTF-16 units. Inserted at 65535, its first half is the last unit
        // before the 64 Ki mark and its second half the first one after it. Encoding the halves
        // separately would give two question marks.
        split.insert(64 * 1024 - 1, QString::fromUcs4(U"\U0001F600"));
        QByteArray splitBytes = largeBytes;
        // One byte stands for the pair, so splitBytes grows by one where split grew by two.
        splitBytes.insert(64 * 1024 - 1, '?');
        row(way, "300 KiB over a selection")
            << QByteArray("a---c") << qint64(1) << qint64(3) << large << "a" + largeBytes + "c"
            << qint64(1 + largeBytes.size());
        row(way, "a surrogate pair where the slices meet")
            << QByteArray() << qint64(0) << qint64(0) << split << splitBytes
            << qint64(splitBytes.size());
    }
}

void tst_EditCommands::paste()
{
    QFETCH(int, way);
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QString, clipboardText);
    QFETCH(QByteArray, textAfter);
    QFETCH(qint64, caretAfter);

    TextBox box;
    prepare(box, text, selStart, selLength);
    // Replaces the text that init() left, so the row's own text is what gets pasted.
    clipboard().setText(clipboardText);
    QSignalSpy changes(&box, &TextBox::Change);

    run(box, Command::Paste, way);

    QCOMPARE(box.text(), textAfter);
    QCOMPARE(box.selStart(), caretAfter);
    QCOMPARE(box.selLength(), qint64(0));
    // One signal for the whole paste, also when it replaces a selection or goes in by slices:
    // listeners must not be told of the steps in between.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(clipboard().text(), clipboardText);
}

void tst_EditCommands::pasteEmptyClipboard_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<bool>("changed");

    for (const Way way : kWays) {
        // The test's text is always "abcd", so the table has no text column. Bytes 1 and 2, "bc",
        // are replaced by nothing.
        row(way, "selection is deleted") << qint64(1) << qint64(2) << QByteArray("ad") << true;
        row(way, "nothing selected") << qint64(1) << qint64(0) << QByteArray("abcd") << false;
    }
}

void tst_EditCommands::pasteEmptyClipboard()
{
    QFETCH(int, way);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QByteArray, textAfter);
    QFETCH(bool, changed);

    TextBox box;
    prepare(box, "abcd", selStart, selLength);
    clipboard().clear();
    // Makes sure that the "before" from init() is gone; otherwise the row would test an ordinary
    // paste.
    QVERIFY(clipboard().text().isEmpty());
    QSignalSpy changes(&box, &TextBox::Change);

    run(box, Command::Paste, way);

    QCOMPARE(box.text(), textAfter);
    QCOMPARE(box.selStart(), selStart);
    QCOMPARE(box.selLength(), qint64(0));
    QCOMPARE(changes.count(), changed ? 1 : 0);
}

void tst_EditCommands::deleteSelection_data()
{
    // No way column here: the test calls the menu's function alone, so the rows are made with
    // newRow() instead of row().
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QByteArray>("textAfter");
    QTest::addColumn<qint64>("caretAfter");

    QTest::newRow("selection") << QByteArray("a123b") << qint64(1) << qint64(3) << QByteArray("ab")
                               << qint64(1);
    // The old command typed a space here instead of deleting.
    QTest::newRow("next character, no space typed")
        << QByteArray("abc") << qint64(1) << qint64(0) << QByteArray("ac") << qint64(1);
    // The caret stands before the carriage return. Both bytes of the break must go; removing one
    // would leave "a\nb".
    QTest::newRow("line break as one")
        << QByteArray("a\r\nb") << qint64(1) << qint64(0) << QByteArray("ab") << qint64(1);
    // Nothing follows the caret, so the text stays and no Change is expected.
    QTest::newRow("caret at the end")
        << QByteArray("abc") << qint64(3) << qint64(0) << QByteArray("abc") << qint64(3);
    QTest::newRow("empty text") << QByteArray() << qint64(0) << qint64(0) << QByteArray()
                                << qint64(0);
}

void tst_EditCommands::deleteSelection()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QByteArray, textAfter);
    QFETCH(qint64, caretAfter);

    TextBox box;
    prepare(box, text, selStart, selLength);
    QSignalSpy changes(&box, &TextBox::Change);

    EditCommands::deleteSelection(box);

    QCOMPARE(box.text(), textAfter);
    QCOMPARE(box.selStart(), caretAfter);
    QCOMPARE(box.selLength(), qint64(0));
    // The expected count comes from the table itself: a row whose text stays the same must not
    // signal.
    QCOMPARE(changes.count(), text == textAfter ? 0 : 1);
}

void tst_EditCommands::undoIsOneStep()
{
    TextBox box;
    box.setText("start");
    box.setSelStart(5);
    // The new text goes in at the caret, which then stands behind it: from 5 to 9, so that " two"
    // follows " one".
    box.setSelText(" one");
    box.setSelText(" two");
    QCOMPARE(box.text(), QByteArray("start one two"));

    // The two insertions touch each other but must not merge: the first undo takes back " two" and
    // leaves " one".
    EditCommands::undo(box);
    QCOMPARE(box.text(), QByteArray("start one"));
    EditCommands::undo(box);
    QCOMPARE(box.text(), QByteArray("start"));
}

void tst_EditCommands::selectAll_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<bool>("scrolledRight");

    // Forty lines are meant to be taller than the 200-pixel box, so that reaching the end takes
    // vertical scrolling. They come to 10 * 8 + 30 * 9 = 350 bytes.
    QByteArray shortLines;
    for (int i = 0; i < 40; ++i)
        shortLines += "line " + QByteArray::number(i) + "\r\n";
    // Much wider than the box. In the row with the view far right the caret is at 350 + 2000 =
    // 2350, the end of this line, while the text ends in an empty line at the left edge; the view
    // must come back there.
    const QByteArray longLine(2000, 'w');
    for (const Way way : kWays) {
        row(way, "empty text") << QByteArray() << qint64(0) << false;
        row(way, "caret in the middle") << QByteArray("ab\r\ncd") << qint64(3) << false;
        row(way, "caret at the end") << QByteArray("abc") << qint64(3) << false;
        // The view comes to the end from the start, wherever it stood.
        row(way, "view far right in the middle")
            << shortLines + longLine + "\r\n" + shortLines
            << qint64(shortLines.size() + longLine.size()) << false;
        // The text ends behind 2000 letters, so this is the one row whose end cannot be seen
        // without scrolling to the right.
        row(way, "long last line") << shortLines + longLine << qint64(0) << true;
    }
}

void tst_EditCommands::selectAll()
{
    QFETCH(int, way);
    QFETCH(QByteArray, text);
    QFETCH(qint64, caret);
    QFETCH(bool, scrolledRight);

    TextBox box;
    box.resize(300, 200);
    box.show();
    // Scroll ranges and character rectangles depend on the laid-out viewport, so this test, unlike
    // the others, shows its box before filling it.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    prepare(box, text, caret, 0);
    QSignalSpy changes(&box, &TextBox::Change);

    run(box, Command::SelectAll, way);

    QCOMPARE(box.selStart(), qint64(0));
    QCOMPARE(box.selLength(), qint64(text.size()));
    QCOMPARE(box.selText(), text);
    QCOMPARE(changes.count(), 0);
    // For a text that fits the box both values are 0, so the check holds there too.
    QCOMPARE(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    QCOMPARE(box.horizontalScrollBar()->value() > 0, scrolledRight);
    // The position at length() lies behind the last character. Its whole rectangle must be in
    // view, which the scroll bar values alone would not prove.
    QVERIFY(box.viewport()->rect().contains(box.characterRect(box.length())));
}

void tst_EditCommands::withoutTimeZone_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // The space that set the zone apart goes with it; otherwise the format would end in a blank.
    QTest::newRow("zone at the end")
        << QStringLiteral("h:mm:ss AP t") << QStringLiteral("h:mm:ss AP");
    QTest::newRow("24-hour clock") << QStringLiteral("HH:mm:ss t") << QStringLiteral("HH:mm:ss");
    QTest::newRow("long zone field")
        << QStringLiteral("HH:mm:ss tttt") << QStringLiteral("HH:mm:ss");
    // Both spaces after the leading zone go as well.
    QTest::newRow("zone at the start") << QStringLiteral("t  HH:mm") << QStringLiteral("HH:mm");
    QTest::newRow("no zone") << QStringLiteral("h:mm:ss AP") << QStringLiteral("h:mm:ss AP");
    // Just the last t is a field. Removing each t would turn 'at' into 'a'.
    QTest::newRow("quoted t is text")
        << QStringLiteral("HH 'at' mm t") << QStringLiteral("HH 'at' mm");
    QTest::newRow("letters around")
        << QStringLiteral("H\u6642mm\u5206ss\u79D2 t") << QStringLiteral("H\u6642mm\u5206ss\u79D2");
}

void tst_EditCommands::withoutTimeZone()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(EditCommands::withoutTimeZone(format), expected);
}

void tst_EditCommands::timeAndDate_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Time first, one space, then the short date; never a time-zone name.
    QTest::newRow("United States") << us << QStringLiteral("3:07:45 PM 4/12/2024");
    // Day 12 and month 4 differ, so a swapped order would show. The hour 15 tells a 24-hour clock
    // from the 3 PM of the row above.
    QTest::newRow("Germany") << german << QStringLiteral("15:07:45 12.04.2024");
}

void tst_EditCommands::fourDigitYear_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // QTest stores a plain literal in a row as a QString, which matches the columns.
    QTest::newRow("two digits") << "M/d/yy"
                                << "M/d/yyyy";
    // A year that already has four letters must not be doubled again to eight.
    QTest::newRow("four digits stay") << "dd.MM.yyyy"
                                      << "dd.MM.yyyy";
    QTest::newRow("year first") << "yy-MM-dd"
                                << "yyyy-MM-dd";
    // The quoted letters are literal text, so just the last field grows.
    QTest::newRow("quoted y stays") << "d 'yy' M yy"
                                    << "d 'yy' M yyyy";
    QTest::newRow("no year") << "d/M"
                             << "d/M";
}

void tst_EditCommands::fourDigitYear()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(EditCommands::withFourDigitYear(format), expected);
}

void tst_EditCommands::timeAndDate()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(EditCommands::timeAndDate(QTime(15, 7, 45), QDate(2024, 4, 12), locale), expected);
}

void tst_EditCommands::timeAndDateAtCaret()
{
    TextBox box;
    prepare(box, "[]", 1, 0);
    QSignalSpy changes(&box, &TextBox::Change);

    // The insertion reads the clock itself, so the test reads it before and after. If the second
    // changes in between, the stamp equals one of the two readings.
    const QString before = EditCommands::timeAndDateNow();
    EditCommands::insertTimeAndDate(box);
    const QString after = EditCommands::timeAndDateNow();

    const QByteArray text = box.text();
    QVERIFY(text.startsWith('[') && text.endsWith(']'));
    const QString stamp = CodePage::decode(text.mid(1, text.size() - 2));
    QVERIFY2(stamp == before || stamp == after, qPrintable(stamp));
    // The caret stands between the stamp and the bracket. With the 20 characters of "3:07:45 PM
    // 4/12/2024" the text has 22 bytes and the caret is at 21.
    QCOMPARE(box.selStart(), qint64(text.size() - 1));
    QCOMPARE(box.selLength(), qint64(0));
    QCOMPARE(changes.count(), 1);
}

void tst_EditCommands::selectAllThenTimeAndDate()
{
    TextBox box;
    prepare(box, "old text\r\nsecond line", 4, 0);

    // Selects everything, although the caret stood at 4, so the stamp has to replace both lines.
    EditCommands::selectAll(box);
    const QString before = EditCommands::timeAndDateNow();
    EditCommands::insertTimeAndDate(box);
    const QString after = EditCommands::timeAndDateNow();

    const QString text = CodePage::decode(box.text());
    // The whole text is compared, so a remainder of the old lines would fail here.
    QVERIFY2(text == before || text == after, qPrintable(text));
    QCOMPARE(box.selStart(), box.length());
}

// Makes the QApplication that the widgets and the clipboard need, then runs the tests.
QTEST_MAIN(tst_EditCommands)
#include "tst_editcommands.moc"
