// File names kept as bytes: every byte string comes back exactly from its text, a name
// that is UTF-8 is its plain text, the user reads U+FFFD for each byte that is no
// character, and the stored and dropped forms give the same bytes back.
#include "platform/core/FileNames.h"

#include <QDir>
#include <QTest>
#include <QUrl>

class tst_FileNames : public QObject
{
    Q_OBJECT

private slots:
    void bytesComeBack_data();
    void bytesComeBack();
    void everyByteStringOfTwoComesBack();
    void storedFormReopensTheSameName_data();
    void storedFormReopensTheSameName();
    void droppedUrlKeepsItsBytes();
    void absoluteKeepsTheBytes();
};

void tst_FileNames::bytesComeBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown"); // what the user reads
    QTest::addColumn<bool>("kept");     // whether any byte is kept as no character
    const QChar bad = QChar::ReplacementCharacter;
    QTest::newRow("ASCII") << QByteArray("/home/u/notes.txt") << "/home/u/notes.txt" << false;
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xc3\xa9 \xe2\x82\xac.txt")
                           << QStringLiteral("/tmp/caf\u00e9 \u20ac.txt") << false;
    QTest::newRow("beyond the first plane")
        << QByteArray("/tmp/\xf0\x9f\x98\x80.txt") << QString::fromUtf8("/tmp/\xf0\x9f\x98\x80.txt")
        << false;
    QTest::newRow("Latin-1") << QByteArray("/tmp/caf\xe9.txt")
                             << QStringLiteral("/tmp/caf") + bad + QStringLiteral(".txt") << true;
    QTest::newRow("a lone continuation byte")
        << QByteArray("a\x80z") << QStringLiteral("a") + bad + QStringLiteral("z") << true;
    QTest::newRow("a sequence cut short, then more")
        << QByteArray("\xe2\x82.txt") << QString(2, bad) + QStringLiteral(".txt") << true;
    QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QString(2, bad) << true;
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xb3\xa9") << QString(3, bad) << true;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString(4, bad) << true;
    QTest::newRow("0xFF at the end")
        << QByteArray("name\xff") << QStringLiteral("name") + bad << true;
}

void tst_FileNames::bytesComeBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(bool, kept);
    const QString name = FileNames::fromBytes(bytes);
    QCOMPARE(FileNames::toBytes(name), bytes);
    QCOMPARE(FileNames::hasKeptBytes(name), kept);
    QCOMPARE(FileNames::shown(name), shown);
    if (!kept)
        QCOMPARE(name, QString::fromUtf8(bytes)); // as Qt reads a name
}

void tst_FileNames::everyByteStringOfTwoComesBack()
{
    QByteArray bytes(2, '\0');
    for (int first = 1; first < 256; ++first) {
        for (int second = 1; second < 256; ++second) {
            bytes[0] = char(first);
            bytes[1] = char(second);
            const QByteArray back = FileNames::toBytes(FileNames::fromBytes(bytes));
            QVERIFY2(back == bytes, bytes.toHex().constData());
        }
    }
}

void tst_FileNames::storedFormReopensTheSameName_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asItIs"); // stored as the path itself, as before
    QTest::newRow("ASCII") << QByteArray("/home/u/notes.txt") << true;
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xc3\xa9.txt") << true;
    QTest::newRow("Latin-1") << QByteArray("/tmp/caf\xe9 100%.txt") << false;
    QTest::newRow("a folder of Latin-1") << QByteArray("/tmp/\xe9t\xe9/notes.txt") << false;
}

void tst_FileNames::storedFormReopensTheSameName()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asItIs);
    const QString path = FileNames::fromBytes(bytes);
    const QString stored = FileNames::toStored(path);
    QCOMPARE(stored == path, asItIs);
    // The settings store keeps UTF-8: the stored form must hold only what that keeps.
    QCOMPARE(QString::fromUtf8(stored.toUtf8()), stored);
    QCOMPARE(FileNames::toBytes(FileNames::fromStored(stored)), bytes);
    // Values stored by earlier versions are paths as they stand.
    QCOMPARE(FileNames::fromStored(QStringLiteral("/home/u/file:x.txt")),
             QStringLiteral("/home/u/file:x.txt"));
}

void tst_FileNames::droppedUrlKeepsItsBytes()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16, which a file URL carries as UTF-8");
#else
    // As a file manager hands a name over: its bytes percent-encoded.
    QCOMPARE(
        FileNames::toBytes(FileNames::fromUrl(QUrl::fromEncoded("file:///tmp/caf%E9%20x.txt"))),
        QByteArray("/tmp/caf\xe9 x.txt"));
    QCOMPARE(FileNames::fromUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/caf\u00e9.txt"))),
             QStringLiteral("/tmp/caf\u00e9.txt"));
    QCOMPARE(FileNames::fromUrl(QUrl(QStringLiteral("https://example.org/a.txt"))), QString());
#endif
}

void tst_FileNames::absoluteKeepsTheBytes()
{
    const QString name = FileNames::fromBytes("caf\xe9.txt");
    const QString absolute = FileNames::absolute(name);
    QVERIFY(!QDir::isRelativePath(absolute));
    QVERIFY(absolute.endsWith(QLatin1Char('/') + name));
#ifdef Q_OS_WIN
    const QString root = QStringLiteral("C:/");
#else
    const QString root = QStringLiteral("/");
#endif
    QCOMPARE(FileNames::absolute(root + QStringLiteral("a/./b/../c.txt")),
             root + QStringLiteral("a/c.txt"));
}

QTEST_APPLESS_MAIN(tst_FileNames)
#include "tst_filenames.moc"
