// The rules of text navigation on a bare document, where the key, mouse and
// accessibility tests do not reach them: the class of each kind of byte, CR LF as one
// step (and only that pair), runs that end at the document's ends, words longer than a
// scan block, and scans that stop where they are told, reading no further.
#include "text/TextDocument.h"
#include "text/TextNavigation.h"

#include <QTest>

using TextNavigation::CharClass;

class tst_TextNavigation : public QObject
{
    Q_OBJECT

private slots:
    void classes_data();
    void classes();
    void moves_data();
    void moves();
    void boundedScans_data();
    void boundedScans();
};

void tst_TextNavigation::classes_data()
{
    QTest::addColumn<char>("byte");
    QTest::addColumn<int>("expected");
    const int space = int(CharClass::Space);
    const int lineBreak = int(CharClass::Break);
    const int word = int(CharClass::Word);
    const int other = int(CharClass::Other);
    QTest::newRow("blank") << ' ' << space;
    QTest::newRow("tab") << '\t' << space;
    QTest::newRow("lone CR") << '\r' << lineBreak;
    QTest::newRow("lone LF") << '\n' << lineBreak;
    QTest::newRow("letter") << 'q' << word;
    QTest::newRow("digit") << '7' << word;
    QTest::newRow("underscore") << '_' << word;
    QTest::newRow("accented capital") << '\xc9' << word; // É
    QTest::newRow("Y with diaeresis") << '\x9f' << word;
    QTest::newRow("sharp s") << '\xdf' << word;
    QTest::newRow("hyphen") << '-' << other;
    QTest::newRow("no-break space is no blank") << '\xa0' << other;
    QTest::newRow("euro sign") << '\x80' << other;
    QTest::newRow("undefined byte") << '\x81' << other;
    QTest::newRow("NUL") << '\0' << other;
    QTest::newRow("form feed") << '\f' << other;
    QTest::newRow("DEL") << '\x7f' << other;
}

void tst_TextNavigation::classes()
{
    QFETCH(char, byte);
    QFETCH(int, expected);
    QCOMPARE(int(TextNavigation::classOf(byte)), expected);
}

void tst_TextNavigation::moves_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("move");
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("expectedEnd"); // wordAround only

    const auto row = [](const char *name, const QByteArray &text, const char *move, qint64 pos,
                        qint64 expected, qint64 expectedEnd = -1) {
        QTest::newRow(name) << text << QString::fromLatin1(move) << pos << expected << expectedEnd;
    };
    // Only CR followed by LF is one character.
    row("next over a lone CR", "a\rb", "next", 1, 2);
    row("next from between CR and LF", "a\r\nb", "next", 2, 3);
    row("previous from between CR and LF", "a\r\nb", "previous", 2, 1);
    row("LF CR is two characters", "a\n\rb", "next", 1, 2);
    row("LF CR back is two characters", "a\n\rb", "previous", 3, 2);
    row("previous over CR LF at the end", "a\r\n", "previous", 3, 1);

    // Runs end at the document's ends.
    row("run to the end", "ab cd", "endOfRun", 3, 5);
    row("run back to the start", "ab cd", "startOfRun", 2, 0);
    row("next word at the end", "ab", "nextWord", 2, 2);
    row("next word over trailing blanks", "ab  ", "nextWord", 0, 4);
    row("previous word at the start", "ab", "previousWord", 0, 0);
    row("previous word over leading blanks", "  ab", "previousWord", 2, 0);
    row("word around the end", "ab cd", "wordAround", 5, 3, 5);
    row("word around in empty text", "", "wordAround", 0, 0, 0);

    // A lone CR stops word motion as CR LF does; blanks after a break go with the line.
    row("next word stops at a lone CR", "ab \rcd", "nextWord", 0, 3);
    row("next word over a lone CR", "ab \rcd", "nextWord", 3, 4);
    row("previous word stops after a break", "ab\r\n  cd", "previousWord", 6, 4);
    row("previous word over the break", "ab\r\n  cd", "previousWord", 4, 2);
    row("word around between two breaks", "a\r\n\r\n", "wordAround", 3, 3, 3);
    row("word around punctuation", "a,;.b", "wordAround", 2, 1, 4);

    // Words at and past the scan blocks' edges, and past the largest block.
    const QByteArray block(256, 'w');
    row("word as long as the first block", block + ' ', "endOfRun", 0, 256);
    row("word of one block to the end", block, "endOfRun", 0, 256);
    row("word of one block back", ' ' + block, "startOfRun", 257, 1);
    const qint64 huge = qint64(3) << 20;
    const QByteArray hugeText = "x " + QByteArray(huge, 'w') + " y";
    row("next word over 3 MiB", hugeText, "nextWord", 2, huge + 3);
    row("previous word over 3 MiB", hugeText, "previousWord", huge + 2, 2);
    row("word around 3 MiB", hugeText, "wordAround", huge / 2, 2, huge + 2);
}

void tst_TextNavigation::moves()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, move);
    QFETCH(qint64, pos);
    QFETCH(qint64, expected);
    QFETCH(qint64, expectedEnd);
    TextDocument doc;
    doc.setText(text);
    using namespace TextNavigation;
    if (move == QLatin1String("wordAround")) {
        const auto [from, to] = wordAround(doc, pos);
        QCOMPARE(from, expected);
        QCOMPARE(to, expectedEnd);
        return;
    }
    qint64 got = -1;
    if (move == QLatin1String("next"))
        got = nextChar(doc, pos);
    else if (move == QLatin1String("previous"))
        got = previousChar(doc, pos);
    else if (move == QLatin1String("nextWord"))
        got = nextWord(doc, pos);
    else if (move == QLatin1String("previousWord"))
        got = previousWord(doc, pos);
    else if (move == QLatin1String("endOfRun"))
        got = endOfRun(doc, pos, classOf(doc.at(pos)));
    else if (move == QLatin1String("startOfRun"))
        got = startOfRun(doc, pos, classOf(doc.at(pos - 1)));
    else
        QFAIL(qPrintable(move));
    QCOMPARE(got, expected);
}

// A scan with a stop ends there and reads nothing at or beyond it; without one it reads
// about as much as the run it crosses, however long that is.
void tst_TextNavigation::boundedScans_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("forward"); // endOfRun, else startOfRun
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<bool>("bounded");
    QTest::addColumn<qint64>("stop");
    QTest::addColumn<qint64>("expected");

    const auto row = [](const char *name, const QByteArray &text, bool forward, qint64 pos,
                        bool bounded, qint64 stop, qint64 expected) {
        QTest::newRow(name) << text << forward << pos << bounded << stop << expected;
    };
    const QByteArray word(10000, 'w');
    row("end at the stop", word, true, 0, true, 5000, 5000);
    row("end before the stop", "www  ", true, 0, true, 4, 3);
    row("stop past the end", "www", true, 0, true, 100, 3);
    row("stop where the scan starts", "wwwww", true, 3, true, 3, 3);
    row("start at the stop", word, false, 9000, true, 4000, 4000);
    row("start after the stop", "  www", false, 5, true, 1, 2);
    row("stop before 0", "www", false, 3, true, -5, 0);
    const QByteArray huge = QByteArray(qint64(3) << 20, 'w') + ' ';
    row("3 MiB to its end", huge, true, 0, false, 0, huge.size() - 1);
    row("3 MiB back to its start", huge, false, huge.size() - 1, false, 0, 0);
    row("short run in a long text", "ab " + huge, true, 0, false, 0, 2);
}

void tst_TextNavigation::boundedScans()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, forward);
    QFETCH(qint64, pos);
    QFETCH(bool, bounded);
    QFETCH(qint64, stop);
    QFETCH(qint64, expected);
    TextDocument doc;
    doc.setText(text);
    using namespace TextNavigation;
    const CharClass run = classOf(text.at(forward ? pos : pos - 1));
    qint64 read = 0;
    qint64 got = -1;
    if (forward && bounded)
        got = endOfRun(doc, pos, run, stop, &read);
    else if (forward)
        got = endOfRun(doc, pos, run, std::numeric_limits<qint64>::max(), &read);
    else
        got = startOfRun(doc, pos, run, bounded ? stop : 0, &read);
    QCOMPARE(got, expected);
    if (bounded)
        QVERIFY2(read <= qAbs(pos - stop), qPrintable(QString::number(read)));
    // The reads grow with the run: at most twice what it crosses, and one first block.
    const qint64 crossed = qAbs(got - pos);
    QVERIFY2(read <= 2 * crossed + 256,
             qPrintable(QStringLiteral("%1 read for %2").arg(read).arg(crossed)));
    // Counting changes nothing.
    if (!bounded)
        QCOMPARE(forward ? endOfRun(doc, pos, run) : startOfRun(doc, pos, run), got);
}

QTEST_GUILESS_MAIN(tst_TextNavigation)
#include "tst_textnavigation.moc"
