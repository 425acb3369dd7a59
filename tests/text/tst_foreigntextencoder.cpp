// Another program's text converted a part at a time: the same bytes as decoding the
// whole and encoding it through the code page, wherever the parts are cut.
#include "platform/core/CodePage.h"
#include "text/ForeignTextEncoder.h"

#include <QStringDecoder>
#include <QTest>

class tst_ForeignTextEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheWholeDecoded_data();
    void sameAsTheWholeDecoded();
    void trimsAsClipboardText_data();
    void trimsAsClipboardText();
    void startsAgainAfterTake();
};

using Encoding = ForeignTextEncoder::Encoding;
using Trim = ForeignTextEncoder::Trim;

namespace {

TextSnapshot encodeInParts(const QByteArray &bytes, Encoding encoding, qsizetype partSize,
                           Trim trim = Trim::Nothing)
{
    ForeignTextEncoder encoder(encoding, trim);
    // The last part takes what is left: 7 bytes in parts of 3 go in as 3, 3 and 1. Empty input
    // adds nothing, so take() then runs on an untouched encoder.
    for (qsizetype at = 0; at < bytes.size(); at += partSize)
        encoder.add(bytes.constData() + at, qMin(partSize, bytes.size() - at));
    return encoder.take();
}

// What QClipboard::text() makes of the bytes an owner sent in a UTF-8 (or Latin-1)
// target, through the code page.
QByteArray asClipboardText(QByteArray bytes, bool latin1)
{
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    // Latin-1 goes through UTF-8 as well: the bytes EF BB BF become three characters of two bytes
    // each, so they no longer look like a mark.
    const QByteArray utf8 =
        (latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes)).toUtf8();
    // fromUtf8() has already dropped one leading mark, and the decoder drops another. Of three
    // marks before an x, the third is left and the code page turns it into a question mark: "?x".
    const auto encoding = QStringConverter::encodingForData(utf8);
    QStringDecoder decoder(encoding ? *encoding : QStringConverter::Utf8);
    const QString text = decoder.decode(utf8);
    return CodePage::encode(text);
}

} // namespace

void tst_ForeignTextEncoder::sameAsTheWholeDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("latin1");
    const QByteArray mixed =
        QString::fromUtf8("caf\u00E9 \u20AC5 \u4E2D \U0001F600 \u0161\r\n").toUtf8();
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("ascii") << QByteArray("one\r\ntwo\nthree\0four", 18) << false;
    QTest::newRow("in and out of the code page") << mixed.repeated(50) << false;
    QTest::newRow("invalid sequences")
        << QByteArray("a\xC3(b\xE2\x82 \xFF\x80\x80\x80\x80z\xF0\x9F\x98") << false;
    QTest::newRow("a sequence cut off at the end") << QByteArray("ab\xE2\x82") << false;
    // The length is given because the text ends in a NUL, which a plain literal would lose.
    QTest::newRow("latin-1") << QByteArray("caf\xE9 \x80\x9F\xFF\0", 9) << true;
    // The repeated text is 24 bytes long, 480000 in all. A cut at 262144 falls 16 bytes into a
    // repeat, just after the first byte of the four-byte character; cuts every 4093 bytes reach
    // each of the 24 places in turn.
    QTest::newRow("a large text") << mixed.repeated(20000) << false;
    // The literal is split before the "a", which would otherwise be read as a further digit of the
    // hex escape.
    QTest::newRow("marks, one first") << QByteArray("\xEF\xBB\xBF"
                                                    "a\xEF\xBB\xBF\xEF\xBB\xBF")
                                      << false;
}

void tst_ForeignTextEncoder::sameAsTheWholeDecoded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, latin1);
    // fromUtf8() drops one leading mark, so the encoder must do so even with Trim::Nothing; later
    // marks stay as question marks.
    const QByteArray expected =
        CodePage::encode(latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes));
    const Encoding encoding = latin1 ? Encoding::Latin1 : Encoding::Utf8;
    // Every cut of a sequence of up to four bytes, and parts as a clipboard's owner sends.
    for (qsizetype partSize : {1, 2, 3, 5, 7, 4093, 262144}) {
        const TextSnapshot text = encodeInParts(bytes, encoding, partSize);
        QCOMPARE(text.length(), qint64(expected.size()));
        // A failure names the part size, which the row's name does not tell.
        QVERIFY2(text.toByteArray() == expected, qPrintable(QString::number(partSize)));
    }
}

void tst_ForeignTextEncoder::trimsAsClipboardText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("expected");
    const auto row = [](const char *name, const QByteArray &bytes, bool latin1,
                        const QByteArray &expected) {
        QTest::newRow(name) << bytes << latin1 << expected;
        // The same bytes as QClipboard::text() gives: the expectation is Qt's own.
        QCOMPARE(asClipboardText(bytes, latin1), expected);
    };
    row("a NUL at the end goes", QByteArray("text\0", 5), false, "text");
    // When a NUL ends a part, the encoder cannot know yet whether it is the last: here the one at
    // offset 5 must still come out once another follows, and only that other one goes.
    row("only the last NUL", QByteArray("te\0xt\0\0", 7), false, QByteArray("te\0xt\0", 6));
    row("a mark at the start goes, later ones stay",
        "\xEF\xBB\xBF"
        "text\xEF\xBB\xBF\xEF\xBB\xBF"
        "two",
        false, "text??two");
    row("two marks at the start go",
        "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
        "x",
        false, "?x");
    row("a mark alone", "\xEF\xBB\xBF", false, QByteArray());
    // An unfinished mark is invalid UTF-8, and each of its two bytes becomes a question mark.
    row("the start of a mark stays", "\xEF\xBB", false, "??");
    row("latin-1 has no mark", QByteArray("\xEF\xBB\xBFx\0", 5), true,
        CodePage::encode(QString::fromLatin1("\xEF\xBB\xBFx")));
}

void tst_ForeignTextEncoder::trimsAsClipboardText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, latin1);
    QFETCH(QByteArray, expected);
    // Parts of 1 and 2 bytes cut through the marks and part the last NUL from the text; 100 is
    // longer than any row, so it gives the whole at once.
    for (qsizetype partSize : {1, 2, 100}) {
        const TextSnapshot text = encodeInParts(bytes, latin1 ? Encoding::Latin1 : Encoding::Utf8,
                                                partSize, Trim::AsClipboardText);
        QCOMPARE(text.toByteArray(), expected);
    }
}

void tst_ForeignTextEncoder::startsAgainAfterTake()
{
    ForeignTextEncoder encoder(Encoding::Utf8, Trim::AsClipboardText);
    encoder.add("\xEF\xBB\xBF"
                "one\xC3",
                7);
    // The lone C3 waits for a second byte that never comes, so take() must end it as a question
    // mark.
    QCOMPARE(encoder.take().toByteArray(), QByteArray("one?"));
    encoder.add("\xEF\xBB\xBF"
                "two",
                6);
    // Nothing may carry over from the first text: a kept C3 would add a question mark in front,
    // and a mark not seen as being at the start would become one.
    QCOMPARE(encoder.take().toByteArray(), QByteArray("two"));
}

// Without a GUI application there is no clipboard to ask, so asClipboardText() repeats its
// conversion steps instead.
QTEST_GUILESS_MAIN(tst_ForeignTextEncoder)
#include "tst_foreigntextencoder.moc"
