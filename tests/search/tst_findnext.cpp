// Find Next and the search rules under it, on a bare text box.
#include "controls/TextBox.h"
#include "search/FindNext.h"
#include "search/SearchText.h"
#include "support/ScriptedPrompts.h"

#include <QSignalSpy>
#include <QTest>

using Kind = ScriptedPrompts::Kind;

// Drives FindNext and the SearchText helpers over small documents and checks where the selection
// lands. QTest calls each _data method first to fill a table, then runs the method of the same
// name once per row. The FindNext tests build their own TextBox and ScriptedPrompts, so nothing
// carries over between rows. FindNext is expected to return true even when no match is left: the
// one recorded message tells that outcome from a hit, while false is kept for blank search text.
class tst_FindNext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isBlank_data();
    void isBlank();
    void searchTextFind_data();
    void searchTextFind();

    void walksThroughMatches();
    void oneStep_data();
    void oneStep();
    void blankSearchTextSearchesNothing_data();
    void blankSearchTextSearchesNothing();
    void noMoreMatches_data();
    void noMoreMatches();

private:
    // Not a slot, so QTest does not run it as a test of its own. A QCOMPARE that fails in here
    // records the failure but returns only from this helper; the calling test goes on.
    static void verifyNoMoreMessage(const ScriptedPrompts &prompts);
};

void tst_FindNext::isBlank_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("spaces") << QStringLiteral("   ") << true;
    QTest::newRow("word") << QStringLiteral(" a ") << false;
    // Only the space character is trimmed: a tab is something to search for.
    QTest::newRow("tab") << QStringLiteral("\t") << false;
}

void tst_FindNext::isBlank()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(SearchText::isBlank(text), blank);
}

void tst_FindNext::searchTextFind_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("ignoreCase");
    // Byte offset of the match in the document, or -1 for none.
    QTest::addColumn<qint64>("expected");

    QTest::newRow("exact case") << QByteArray("Word word") << QStringLiteral("word") << qint64(0)
                                << false << qint64(5);
    QTest::newRow("ignoring case")
        << QByteArray("Word word") << QStringLiteral("WORD") << qint64(0) << true << qint64(0);
    // Byte C9 is the capital of U+00E9 in the Windows Latin code page, so folding case has to
    // reach beyond ASCII.
    QTest::newRow("accented capital")
        << QByteArray("caf\xC9") << QStringLiteral("caf\u00E9") << qint64(0) << true << qint64(0);
    // The euro sign is the single byte 80 here, found at offset 2 after the digit and the space.
    QTest::newRow("code page character")
        << QByteArray("5 \x80") << QString(QChar(0x20AC)) << qint64(0) << false << qint64(2);
    // Encoded it would be '?', which the document holds: it still must not match.
    QTest::newRow("outside the code page")
        << QByteArray("what?") << QString(QChar(0x2713)) << qint64(0) << false << qint64(-1);
    // Two QChars make up this one character, and neither has a byte in the code page.
    QTest::newRow("surrogate pair")
        << QByteArray("what?") << QStringLiteral("\U0001F600") << qint64(0) << true << qint64(-1);
    // An empty text matches right at the starting offset as long as a byte stands there: 1 in
    // "abc" gives 1, but 3, the document's length, gives -1 in the next row.
    QTest::newRow("empty text") << QByteArray("abc") << QString() << qint64(1) << false
                                << qint64(1);
    QTest::newRow("empty text at the end")
        << QByteArray("abc") << QString() << qint64(3) << false << qint64(-1);
    // Starting at 1 leaves out the match at 0, so the one at 2 is the answer.
    QTest::newRow("from past a match")
        << QByteArray("abab") << QStringLiteral("ab") << qint64(1) << false << qint64(2);
}

void tst_FindNext::searchTextFind()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    QFETCH(qint64, from);
    QFETCH(bool, ignoreCase);
    QFETCH(qint64, expected);

    TextDocument doc;
    doc.setText(document);
    QCOMPARE(SearchText::find(doc, text, from, ignoreCase), expected);
}

void tst_FindNext::verifyNoMoreMessage(const ScriptedPrompts &prompts)
{
    // Checked first because a failed QCOMPARE leaves the helper: asked is read only once exactly
    // one message is known to have been recorded.
    QCOMPARE(prompts.count(Kind::Message), 1);
    const ScriptedPrompts::Asked *asked = prompts.last(Kind::Message);
    QCOMPARE(asked->text, QStringLiteral("No More Matches Found!"));
    QCOMPARE(asked->title, QStringLiteral("Find - Mirotype"));
    QCOMPARE(asked->icon, UserPrompts::Icon::Information);
    QCOMPARE(asked->buttons, UserPrompts::Buttons::Ok);
}

// Each call searches from the end of the current selection. From 3 it finds "cat" at 5, from 8
// "CAT" at 13, and from 16 the "cat" inside "concatenate" at 21, so case is ignored and whole
// words are not required.
void tst_FindNext::walksThroughMatches()
{
    // As after the Find dialog selected the first match.
    TextBox editor;
    editor.setText("Cat, cat and CAT; concatenate.");
    editor.setSelStart(0);
    editor.setSelLength(3);
    const QString findString = QStringLiteral("cat");
    ScriptedPrompts prompts;
    // Attached after setText, so the setup's own edit is not counted.
    QSignalSpy changes(&editor, &TextBox::Change);

    QList<qint64> starts;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(FindNext(editor, findString, prompts));
        QCOMPARE(editor.selLength(), qint64(3));
        // The selection keeps the document's spelling, hence the lower-casing before the
        // comparison.
        QCOMPARE(editor.selText().toLower(), QByteArray("cat"));
        starts.append(editor.selStart());
    }
    QCOMPARE(starts, (QList<qint64>{5, 13, 21}));
    QCOMPARE(prompts.count(Kind::Message), 0);

    // The fourth search starts at 24, where only "enate." is left. It still returns true.
    QVERIFY(FindNext(editor, findString, prompts));
    verifyNoMoreMessage(prompts);
    // The last match stays selected; the text never changed.
    QCOMPARE(editor.selStart(), qint64(21));
    QCOMPARE(editor.selLength(), qint64(3));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(findString, QStringLiteral("cat"));
}

void tst_FindNext::oneStep_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    QTest::addColumn<QString>("findString");
    // Where successive calls should land. A row needs at least one entry, because the test reads
    // the last one after the loop.
    QTest::addColumn<QList<qint64>>("expectedStarts");

    // Matches that overlap the selection are not found.
    QTest::newRow("aaaa and aa") << QByteArray("aaaa") << qint64(0) << qint64(0)
                                 << QStringLiteral("aa") << QList<qint64>{0, 2};
    // The searches start at 0, 1 and 3 and find 0, 2 and 4.
    QTest::newRow("one character") << QByteArray("x.x.x") << qint64(0) << qint64(0)
                                   << QStringLiteral("x") << QList<qint64>{0, 2, 4};
    // With nothing selected the search starts at the caret itself, not one past it, or this match
    // would be missed.
    QTest::newRow("caret at 0, match at 0") << QByteArray("word") << qint64(0) << qint64(0)
                                            << QStringLiteral("word") << QList<qint64>{0};
    // A selection made by hand: the search starts right after it, whatever it holds.
    QTest::newRow("selection by hand") << QByteArray("ab ab ab") << qint64(1) << qint64(3)
                                       << QStringLiteral("ab") << QList<qint64>{6};
    QTest::newRow("ignores case") << QByteArray("word WORD") << qint64(1) << qint64(0)
                                  << QStringLiteral("word") << QList<qint64>{5};
    // The "a" at 0 has no space before it, so the first full match is the three bytes from 4.
    QTest::newRow("spaces are part of it") << QByteArray("a b  a  b") << qint64(0) << qint64(0)
                                           << QStringLiteral(" a ") << QList<qint64>{4};
    // A line break is two bytes: 3 and 4 after "one", then 8 and 9 after "two".
    QTest::newRow("line break in the text")
        << QByteArray("one\r\ntwo\r\n") << qint64(0) << qint64(0) << QStringLiteral("\r\n")
        << QList<qint64>{3, 8};
}

void tst_FindNext::oneStep()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    QFETCH(QString, findString);
    QFETCH(QList<qint64>, expectedStarts);

    TextBox editor;
    editor.setText(text);
    editor.setSelStart(selStart);
    editor.setSelLength(selLength);
    ScriptedPrompts prompts;

    for (qint64 expected : expectedStarts) {
        QVERIFY(FindNext(editor, findString, prompts));
        QCOMPARE(prompts.count(Kind::Message), 0);
        QCOMPARE(editor.selStart(), expected);
        // The search text is counted in QChars and the selection in bytes; they agree because each
        // character in these rows is one byte.
        QCOMPARE(editor.selLength(), qint64(findString.size()));
    }
    // One call more than there are matches: it must report the end and leave the last match
    // selected.
    QVERIFY(FindNext(editor, findString, prompts));
    verifyNoMoreMessage(prompts);
    QCOMPARE(editor.selStart(), expectedStarts.last());
}

void tst_FindNext::blankSearchTextSearchesNothing_data()
{
    QTest::addColumn<QString>("findString");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces only") << QStringLiteral("  ");
}

void tst_FindNext::blankSearchTextSearchesNothing()
{
    QFETCH(QString, findString);

    // The document holds spaces, so a search for them would move the selection.
    TextBox editor;
    // A search for two spaces would land on 1. An empty search could stay at 0 anyway, so that row
    // relies on the false result.
    editor.setText("a  b");
    editor.setSelStart(0);
    ScriptedPrompts prompts;

    // Neither a hit nor a miss: the result is false and no prompt of any kind appears.
    QVERIFY(!FindNext(editor, findString, prompts));
    QCOMPARE(prompts.asked().size(), 0);
    QCOMPARE(editor.selStart(), qint64(0));
    QCOMPARE(editor.selLength(), qint64(0));
}

void tst_FindNext::noMoreMatches_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("findString");

    // Offset 9 is the length of the text, so there is nothing left to search.
    QTest::newRow("caret at the end")
        << QByteArray("word word") << qint64(9) << QStringLiteral("word");
    QTest::newRow("empty document") << QByteArray() << qint64(0) << QStringLiteral("word");
    // The only match starts at 0, before the caret.
    QTest::newRow("no wrap to the start")
        << QByteArray("word then") << qint64(1) << QStringLiteral("word");
    // Two bytes remain from offset 1 and the search text has three, so the comparison must stop at
    // the document's end.
    QTest::newRow("longer than the rest")
        << QByteArray("abc") << qint64(1) << QStringLiteral("bcd");
}

void tst_FindNext::noMoreMatches()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, caret);
    QFETCH(QString, findString);

    TextBox editor;
    editor.setText(text);
    editor.setSelStart(caret);
    ScriptedPrompts prompts;

    QVERIFY(FindNext(editor, findString, prompts));
    verifyNoMoreMessage(prompts);
    QCOMPARE(editor.selStart(), caret);
    QCOMPARE(editor.selLength(), qint64(0));
}

QTEST_MAIN(tst_FindNext)
#include "tst_findnext.moc"
