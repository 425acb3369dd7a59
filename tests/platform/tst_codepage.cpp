// The documents' code page: every byte round-trips, the rest of Unicode becomes '?', and
// lower-casing maps one character to one.
#include "platform/CodePage.h"

#include <QTest>

class tst_CodePage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteRoundTrips();
    void undefinedBytesAreC1Controls_data();
    void undefinedBytesAreC1Controls();
    void windowsCharacters_data();
    void windowsCharacters();
    void outsideBecomesQuestionMark_data();
    void outsideBecomesQuestionMark();
    void toLower_data();
    void toLower();
    void lowerTableMatchesToLower();
    void longTextsConvertCharacterByCharacter_data();
    void longTextsConvertCharacterByCharacter();
};

void tst_CodePage::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Byte b stands at index b, so decoded[b] below must be that byte's character. The size shows
    // that no byte is dropped and that the NUL at index 0 does not end the text.
    const QString decoded = CodePage::decode(all);
    QCOMPARE(decoded.size(), 256);
    QCOMPARE(CodePage::encode(decoded), all);
    for (int b = 0; b < 256; ++b) {
        const QChar c = CodePage::toUnicode(char(b));
        QCOMPARE(decoded[b], c);
        QVERIFY2(CodePage::contains(c), qPrintable(QString::number(b)));
        // char may be signed: without the uchar, byte 0x80 would become -128 as an int and not
        // equal 128.
        QCOMPARE(int(uchar(CodePage::fromUnicode(c))), b);
    }
}

void tst_CodePage::undefinedBytesAreC1Controls_data()
{
    QTest::addColumn<int>("byte");
    // Windows-1252 gives these five bytes no character, so each stands for the control of the same
    // number and can still be encoded back.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        QTest::addRow("0x%X", b) << b;
}

void tst_CodePage::undefinedBytesAreC1Controls()
{
    QFETCH(int, byte);
    // char(byte) may be negative here; byte 0x81 must give U+0081, not the sign-extended U+FF81.
    QCOMPARE(CodePage::toUnicode(char(byte)).unicode(), char16_t(byte));
}

void tst_CodePage::windowsCharacters_data()
{
    QTest::addColumn<int>("unicode");
    QTest::addColumn<int>("byte");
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
    QFETCH(int, byte);
    QCOMPARE(int(uchar(CodePage::fromUnicode(QChar(unicode)))), byte);
    QCOMPARE(CodePage::toUnicode(char(byte)).unicode(), char16_t(unicode));
}

void tst_CodePage::outsideBecomesQuestionMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CJK") << QString(QChar(0x4E2D)) << QByteArray("?");
    // U+1F600 takes two QChars, yet must come out as one mark, not as one for each half.
    QTest::newRow("emoji, one pair, one mark")
        << QString::fromUcs4(U"\U0001F600") << QByteArray("?");
    // Six UTF-16 units give five bytes: a, one ? for the pair, b, ? for U+4E2D, and 0x80 for the
    // euro sign, which the code page does have.
    QTest::newRow("among others") << QString::fromUcs4(U"a\U0001F600b\u4E2D\u20AC")
                                  << QByteArray("a?b?\x80");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    // Cut to its low byte, U+0101 would turn into 0x01; it must become a question mark instead.
    QTest::newRow("Latin Extended") << QString(QChar(0x0101)) << QByteArray("?");
}

void tst_CodePage::outsideBecomesQuestionMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(CodePage::encode(text), bytes);
    QVERIFY(!CodePage::contains(QChar(0x4E2D)));
}

void tst_CodePage::toLower_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("lower");
    QTest::newRow("A") << int('A') << int('a');
    QTest::newRow("Z") << int('Z') << int('z');
    QTest::newRow("a stays") << int('a') << int('a');
    // The distance to the small letter varies: 0xC0 to 0xE0 is 32, 0x8A to 0x9A is 16, 0x9F to
    // 0xFF is 96. One fixed offset would therefore not do.
    QTest::newRow("A grave") << 0xC0 << 0xE0;
    QTest::newRow("Thorn") << 0xDE << 0xFE;
    QTest::newRow("S caron") << 0x8A << 0x9A;
    QTest::newRow("OE") << 0x8C << 0x9C;
    QTest::newRow("Z caron") << 0x8E << 0x9E;
    QTest::newRow("Y diaeresis") << 0x9F << 0xFF;
    QTest::newRow("sharp s") << 0xDF << 0xDF;
    QTest::newRow("digit") << int('7') << int('7');
    // 0xD7 lies among the capitals 0xC0 to 0xDE but is no letter; adding 32 would turn it into the
    // division sign, 0xF7.
    QTest::newRow("times sign") << 0xD7 << 0xD7;
    QTest::newRow("micro sign") << 0xB5 << 0xB5;
    QTest::newRow("NUL") << 0 << 0;
}

void tst_CodePage::toLower()
{
    QFETCH(int, byte);
    QFETCH(int, lower);
    QCOMPARE(int(uchar(CodePage::toLower(char(byte)))), lower);
}

void tst_CodePage::lowerTableMatchesToLower()
{
    const unsigned char *table = CodePage::lowerTable();
    for (int b = 0; b < 256; ++b) {
        QCOMPARE(table[b], uchar(CodePage::toLower(char(b))));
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
    QTest::newRow("none") << QString();
    QTest::newRow("euro sign") << QString(QChar(0x20AC));
    QTest::newRow("e acute") << QString(QChar(0xE9));
    QTest::newRow("outside the code page") << QString(QChar(0x4E2D));
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"\U0001F600");
    QTest::newRow("NUL and DEL") << QString(QChar(0)) + QChar(0x7F);
}

void tst_CodePage::longTextsConvertCharacterByCharacter()
{
    QFETCH(QString, odd);
    // Lengths just below, at and above 16, either side of 32, and 70 for a longer run; an odd
    // character of one unit makes the 31 into 32.
    for (int length : {15, 16, 17, 31, 33, 70}) {
        for (int at = 0; at <= length; ++at) {
            QString text;
            for (int i = 0; i < length; ++i)
                text.append(QChar('a' + i % 26));
            text.insert(at, odd);
            QByteArray expected;
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A whole pair counts as one character: i moves on to the low half, whose
                // fromUnicode gives the one '?'. A lone half is not skipped.
                if (text[i].isHighSurrogate() && i + 1 < text.size() &&
                    text[i + 1].isLowSurrogate())
                    ++i;
                expected.append(CodePage::fromUnicode(text[i]));
            }
            const auto where = qPrintable(QString("length %1, at %2").arg(length).arg(at));
            QVERIFY2(CodePage::encode(text) == expected, where);
            // Rebuilt from the bytes, not taken from text: what went out as '?' comes back as '?',
            // so text itself would not match.
            QString decoded;
            for (char b : expected)
                decoded.append(CodePage::toUnicode(b));
            QVERIFY2(CodePage::decode(expected) == decoded, where);
        }
    }
}

QTEST_MAIN(tst_CodePage)
#include "tst_codepage.moc"
