// The documents' code page: every byte round-trips, the rest of Unicode becomes '?', and
// lower-casing maps one character to one. Windows-1252's own characters are checked on
// its table; the documents' table is the system's ANSI code page on Windows.
#include "platform/core/CodePage.h"

#include <QSet>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Tests the conversion between bytes and UTF-16 at two levels: CodePageTable objects, built from
// the fixed Windows-1252 table, a converter function or a Windows code page number, and the
// CodePage functions, which use the documents' table unless handed another. Expectations about
// particular Windows-1252 characters go to the one shared table returned here, because the
// documents' table can differ from machine to machine. verifyBijective is the check that the
// documents' table, a made-up table and the system's tables all have to pass.
const CodePageTable &windows1252()
{
    static const CodePageTable table = CodePageTable::windows1252();
    return table;
}

// Each byte has a character no other byte has, and that character leads back to it.
void verifyBijective(const CodePageTable &table)
{
    // A failing check returns from this helper alone: the test is recorded as failed, but its
    // caller carries on with the next statement.
    QSet<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        const QChar c = table.toUnicode(char(b));
        QVERIFY2(!seen.contains(c.unicode()), qPrintable(QString::number(b, 16)));
        seen.insert(c.unicode());
        QCOMPARE(table.byteFor(c.unicode()), b);
    }
}

} // namespace

// QtTest calls a _data slot first and then runs the slot it is named after once per row, so the
// names and types in QFETCH must match the columns added there.
class tst_CodePage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteRoundTrips();
    void documentsTableIsTheSystems();
    void undefinedBytesAreC1Controls_data();
    void undefinedBytesAreC1Controls();
    void windowsCharacters_data();
    void windowsCharacters();
    void outsideBecomesQuestionMark_data();
    void outsideBecomesQuestionMark();
    void toLower_data();
    void toLower();
    void lowerTableLowersOnce();
    void longTextsConvertCharacterByCharacter_data();
    void longTextsConvertCharacterByCharacter();
    void undefinedAndTakenBytesGetCharactersOfTheirOwn();
    void asciiShortcutOnlyWhereAsciiStays();
#ifdef Q_OS_WIN
    void systemSingleByteCodePages_data();
    void systemSingleByteCodePages();
    void systemMultiByteCodePagesGiveNoTable_data();
    void systemMultiByteCodePagesGiveNoTable();
#endif
};

void tst_CodePage::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString decoded = CodePage::decode(all);
    // One UTF-16 unit per byte: nothing is dropped, NUL does not end the text, and no byte turns
    // into a surrogate pair.
    QCOMPARE(decoded.size(), 256);
    QCOMPARE(CodePage::encode(decoded), all);
    for (int b = 0; b < 256; ++b) {
        const QChar c = CodePage::toUnicode(char(b));
        QCOMPARE(decoded[b], c);
        QVERIFY2(CodePage::contains(c), qPrintable(QString::number(b)));
        // Where char is signed, 0xE9 would widen to -23; going through uchar keeps it 233,
        // comparable with b.
        QCOMPARE(int(uchar(CodePage::fromUnicode(c))), b);
    }
    verifyBijective(CodePage::table());
}

void tst_CodePage::documentsTableIsTheSystems()
{
#ifdef Q_OS_WIN
    // An ANSI code page without a single-byte table, such as 932, gives no value here, and the
    // documents are then expected to use Windows-1252.
    const std::optional<CodePageTable> system = CodePageTable::fromSystem(GetACP());
    const CodePageTable &expected = system ? *system : windows1252();
#else
    const CodePageTable &expected = windows1252();
#endif
    for (int b = 0; b < 256; ++b)
        QCOMPARE(CodePage::toUnicode(char(b)), expected.toUnicode(char(b)));
}

void tst_CodePage::undefinedBytesAreC1Controls_data()
{
    QTest::addColumn<int>("value");
    // The bytes Windows-1252 leaves undefined. Each decodes to the code point of its own value,
    // 0x81 to U+0081, so that it can still be written back unchanged.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QTest::addRow("0x%X", b) << b;
}

void tst_CodePage::undefinedBytesAreC1Controls()
{
    QFETCH(int, value);
    QCOMPARE(windows1252().toUnicode(char(value)).unicode(), char16_t(value));
}

void tst_CodePage::windowsCharacters_data()
{
    QTest::addColumn<int>("unicode");
    QTest::addColumn<int>("value");
    // The first four rows lie in 0x80 to 0x9F, where Windows-1252 departs from Latin-1 and byte
    // and code point differ; in the last two they are equal.
    QTest::newRow("euro sign") << 0x20AC << 0x80;
    QTest::newRow("S caron") << 0x0160 << 0x8A;
    QTest::newRow("Y diaeresis") << 0x0178 << 0x9F;
    QTest::newRow("left double quote") << 0x201C << 0x93;
    QTest::newRow("e acute, as in Latin-1") << 0x00E9 << 0xE9;
    QTest::newRow("NUL") << 0x0000 << 0x00;
}

void tst_CodePage::windowsCharacters()
{
    QFETCH(int, unicode);
    QFETCH(int, value);
    QCOMPARE(windows1252().byteFor(char16_t(unicode)), value);
    QCOMPARE(windows1252().toUnicode(char(value)).unicode(), char16_t(unicode));
}

void tst_CodePage::outsideBecomesQuestionMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CJK") << QString(QChar(0x4E2D)) << QByteArray("?");
    QTest::newRow("emoji, one pair, one mark")
        << QString::fromUcs4(U"\U0001F600") << QByteArray("?");
    // Six UTF-16 units become five bytes: the emoji's two units share one '?', and the euro sign
    // still finds its byte after the replacements.
    QTest::newRow("among others") << QString::fromUcs4(U"a\U0001F600b\u4E2D\u20AC")
                                  << QByteArray("a?b?\x80");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    // U+0101 is an 'a' with a macron. It becomes '?' and not the similar-looking 'a'.
    QTest::newRow("Latin Extended") << QString(QChar(0x0101)) << QByteArray("?");
}

void tst_CodePage::outsideBecomesQuestionMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CodePage::encode(text, windows1252()), bytes);
    QVERIFY(!windows1252().contains(QChar(0x4E2D)));
    // No single-byte code page holds a CJK character or an emoji.
    QCOMPARE(CodePage::encode(QString::fromUcs4(U"\u4E2D\U0001F600")), QByteArray("??"));
}

void tst_CodePage::toLower_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("lower");
    QTest::newRow("A") << int('A') << int('a');
    QTest::newRow("Z") << int('Z') << int('z');
    QTest::newRow("a stays") << int('a') << int('a');
    QTest::newRow("A grave") << 0xC0 << 0xE0;
    QTest::newRow("Thorn") << 0xDE << 0xFE;
    // The distance to the lower case is not fixed: 0x20 for A grave, 0x10 here, and 0x60 for Y
    // diaeresis (0x9F to 0xFF).
    QTest::newRow("S caron") << 0x8A << 0x9A;
    QTest::newRow("OE") << 0x8C << 0x9C;
    QTest::newRow("Z caron") << 0x8E << 0x9E;
    QTest::newRow("Y diaeresis") << 0x9F << 0xFF;
    QTest::newRow("sharp s") << 0xDF << 0xDF;
    QTest::newRow("digit") << int('7') << int('7');
    // This sign sits among the capitals of 0xC0 to 0xDE. Adding 0x20 to it as to its neighbours
    // would give 0xF7, the division sign.
    QTest::newRow("times sign") << 0xD7 << 0xD7;
    QTest::newRow("micro sign") << 0xB5 << 0xB5;
    QTest::newRow("NUL") << 0 << 0;
}

void tst_CodePage::toLower()
{
    QFETCH(int, value);
    QFETCH(int, lower);
    QCOMPARE(int(windows1252().lowerTable()[value]), lower);
}

void tst_CodePage::lowerTableLowersOnce()
{
    // The documents' own table, so the rule is checked for whichever code page the system uses.
    const unsigned char *table = CodePage::lowerTable();
    for (int b = 0; b < 256; ++b) {
        // Lowering twice changes nothing more.
        QCOMPARE(table[table[b]], table[b]);
    }
}

void tst_CodePage::longTextsConvertCharacterByCharacter_data()
{
    // Long runs of ASCII, which convert many characters at a time, broken at every place
    // by one that does not: a byte above 0x7F, a character outside the code page, and a
    // surrogate pair (one '?'), also across the edge of a run.
    QTest::addColumn<QString>("odd"); // what breaks the ASCII
    // Inserting nothing leaves pure ASCII, the case where no run is ever broken.
    QTest::newRow("none") << QString();
    QTest::newRow("euro sign") << QString(QChar(0x20AC));
    QTest::newRow("e acute") << QString(QChar(0xE9));
    QTest::newRow("outside the code page") << QString(QChar(0x4E2D));
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"\U0001F600");
    // The two ends of ASCII, 0x00 and 0x7F, have to pass like letters.
    QTest::newRow("NUL and DEL") << QString(QChar(0)) + QChar(0x7F);
}

void tst_CodePage::longTextsConvertCharacterByCharacter()
{
    QFETCH(QString, odd);
    // Lengths just around 16 and 32, and one well beyond, so that texts both fill a run and leave
    // a rest.
    for (int length : {15, 16, 17, 31, 33, 70}) {
        // The upper bound is included: at 0 the odd text comes first, at length it comes last.
        for (int at = 0; at <= length; ++at) {
            QString text;
            // The letters cycle, so a character lost, doubled or moved shows in the comparison.
            for (int i = 0; i < length; ++i)
                text.append(QChar('a' + i % 26));
            text.insert(at, odd);
            QByteArray expected;
            // The expected bytes come from the one-character function. For a pair, i steps on to
            // the low half, which alone yields one '?': 15 letters and an emoji are 17 units but
            // 16 bytes.
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i].isHighSurrogate() && i + 1 < text.size() &&
                    text[i + 1].isLowSurrogate())
                    ++i;
                expected.append(CodePage::fromUnicode(text[i]));
            }
            const QByteArray where = QString("length %1, at %2").arg(length).arg(at).toUtf8();
            QVERIFY2(CodePage::encode(text) == expected, where.constData());
            QString decoded;
            for (char b : expected)
                decoded.append(CodePage::toUnicode(b));
            // Decoding starts from the encoded bytes, not from text, since a '?' cannot be turned
            // back into the character it replaced.
            QVERIFY2(CodePage::decode(expected) == decoded, where.constData());
        }
    }
}

void tst_CodePage::undefinedAndTakenBytesGetCharactersOfTheirOwn()
{
    // Latin-1, except: 0x80 claims é before 0xE9 can; 0x90 converts to half a surrogate
    // pair and 0xA0 to nothing; 0xB0 claims U+00A0, the undefined 0xA0's own value; 0xC0
    // claims U+F7E9, the private-use character 0xE9 would fall back to.
    const CodePageTable table = CodePageTable::fromConverter([](unsigned char value) -> int {
        switch (value) {
        case 0x80:
            return 0x00E9;
        case 0x90:
            return 0xD800;
        case 0xA0:
            // A negative result tells fromConverter that the byte has no character.
            return -1;
        case 0xB0:
            return 0x00A0;
        case 0xC0:
            return 0xF7E9;
        default:
            return value;
        }
    });
    // Despite the competing claims, the finished table must still pair the 256 bytes with 256
    // different characters.
    verifyBijective(table);
    QCOMPARE(table.toUnicode(char(0x80)).unicode(), u'\u00E9');
    // Half a pair is refused as a character, and U+0090 is unclaimed, so the byte falls back to
    // its own value.
    QCOMPARE(table.toUnicode(char(0x90)).unicode(), u'\u0090');
    QCOMPARE(table.toUnicode(char(0xB0)).unicode(), u'\u00A0');
    QCOMPARE(table.toUnicode(char(0xC0)).unicode(), u'\uF7E9');
    // U+00A0 and U+F7E9 are taken: the next free private-use characters.
    QCOMPARE(table.toUnicode(char(0xA0)).unicode(), u'\uF7A0');
    // Traced for 0xE9: U+00E9 went to 0x80, U+F700 + 0xE9 = U+F7E9 went to 0xC0, so the search
    // moves on to U+F7EA.
    QCOMPARE(table.toUnicode(char(0xE9)).unicode(), u'\uF7EA');
    // 0xB0 took U+00A0 instead of its own value, which leaves U+00B0 without a byte; byteFor
    // reports that as -1.
    QCOMPARE(table.byteFor(0x00B0), -1);
    QCOMPARE(CodePage::decode(QByteArray("\x80\xE9", 2), table), QStringLiteral(u"\u00E9\uF7EA"));
}

void tst_CodePage::asciiShortcutOnlyWhereAsciiStays()
{
    QVERIFY(windows1252().keepsAscii());
    // A code page that swaps 'A' and the byte 0xC1: long ASCII runs must still go through
    // the table, both ways.
    const CodePageTable swapped = CodePageTable::fromConverter([](unsigned char value) -> int {
        if (value == 'A')
            return 0x0391;
        if (value == 0xC1)
            return 'A';
        return value;
    });
    // One ASCII byte with another meaning is enough to rule the shortcut out.
    QVERIFY(!swapped.keepsAscii());
    const QByteArray bytes = QByteArray(40, 'A');
    const QString text = CodePage::decode(bytes, swapped);
    QCOMPARE(text, QString(40, QChar(0x0391)));
    // Copying ASCII straight through would give 0x41 here instead of 0xC1.
    QCOMPARE(CodePage::encode(QString(40, u'A'), swapped), QByteArray(40, char(0xC1)));
    QCOMPARE(CodePage::encode(text, swapped), bytes);
}

#ifdef Q_OS_WIN
void tst_CodePage::systemSingleByteCodePages_data()
{
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unicode"); // what the byte stands for
    QTest::addColumn<int>("lower");   // the byte of its lower case

    QTest::newRow("1252 euro") << 1252u << 0x80 << 0x20AC << 0x80;
    // Undefined bytes must come out of the system's table as C1 controls too, just as in the
    // built-in one.
    QTest::newRow("1252 undefined 0x8D") << 1252u << 0x8D << 0x008D << 0x8D;
    QTest::newRow("1252 S caron") << 1252u << 0x8A << 0x0160 << 0x9A;
    QTest::newRow("1251 Cyrillic A") << 1251u << 0xC0 << 0x0410 << 0xE0;
    QTest::newRow("1251 Cyrillic ya") << 1251u << 0xFF << 0x044F << 0xFF;
    QTest::newRow("1251 undefined 0x98") << 1251u << 0x98 << 0x0098 << 0x98;
    QTest::newRow("1253 Greek Alpha") << 1253u << 0xC1 << 0x0391 << 0xE1;
    // Capital and small letter are two bytes apart here, against 0x20 in the Cyrillic and Greek
    // rows.
    QTest::newRow("1250 L caron") << 1250u << 0xBC << 0x013D << 0xBE;
    QTest::newRow("ASCII stays") << 1251u << int('Q') << int('Q') << int('q');
}

void tst_CodePage::systemSingleByteCodePages()
{
    QFETCH(uint, codePage);
    QFETCH(int, value);
    QFETCH(int, unicode);
    QFETCH(int, lower);

    const std::optional<CodePageTable> table = CodePageTable::fromSystem(codePage);
    // Must come before the uses below: dereferencing an empty optional is undefined behaviour.
    QVERIFY(table.has_value());
    QCOMPARE(int(table->toUnicode(char(value)).unicode()), unicode);
    QCOMPARE(int(table->lowerTable()[value]), lower);
    verifyBijective(*table);
    // Holds the built-in Windows-1252 table against the system's, byte by byte, the undefined ones
    // included.
    if (codePage == 1252) {
        for (int b = 0; b < 256; ++b)
            QCOMPARE(table->toUnicode(char(b)), windows1252().toUnicode(char(b)));
    }
}

void tst_CodePage::systemMultiByteCodePagesGiveNoTable_data()
{
    QTest::addColumn<uint>("codePage");
    // Four East Asian double-byte code pages and UTF-8, where a character may take several bytes
    // and a table of 256 entries cannot describe the text.
    for (uint codePage : {932u, 936u, 949u, 950u, 65001u})
        QTest::addRow("%u", codePage) << codePage;
    QTest::newRow("unknown to the system") << 4u;
}

void tst_CodePage::systemMultiByteCodePagesGiveNoTable()
{
    QFETCH(uint, codePage);
    // An empty result, not a substitute table, leaves the fallback to the caller.
    QVERIFY(!CodePageTable::fromSystem(codePage).has_value());
}
#endif

QTEST_GUILESS_MAIN(tst_CodePage)
#include "tst_codepage.moc"
