// The text of a clipboard that another program holds on X11, read as the document's
// bytes: the same bytes as through Qt's own QClipboard::text() and the code page, for
// every kind of text, large ones included. Runs on a real X display (under xvfb-run with
// the xcb platform). The other program is this one, started with --own FILE: it offers
// the file's UTF-8 text as the clipboard and the primary selection until it is ended.
#include "controls/ClipboardText.h"
#include "platform/core/CodePage.h"
#include "platform/ForeignSelection.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

int ownClipboard(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(file.readAll());
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        auto *mime = new QMimeData;
        mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime, mode);
    }
    std::puts("owned");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class tst_ClipboardText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::clipboard()->supportsSelection(), "needs X11 (xcb)");
    }

    void readsWhatQtsTextGives_data()
    {
        QTest::addColumn<QString>("text");
        const QString mixed = QString::fromUtf8("caf\u00E9 \u20AC5 \u4E2D \U0001F600 \u0161\r\n");
        QTest::newRow("ascii") << QStringLiteral("one\r\ntwo\nthree\rfour");
        QTest::newRow("in and out of the code page") << mixed;
        QTest::newRow("a byte-order mark first, and later")
            << (QChar(0xFEFF) + QStringLiteral("text") + QChar(0xFEFF));
        QTest::newRow("a NUL at the end") << (QStringLiteral("text") + QChar(0));
        QString large;
        while (large.size() < 6 * 1024 * 1024)
            large += mixed;
        QTest::newRow("large, sequences across the slices") << large;
        QTest::newRow("large ascii") << QString(5 * 1024 * 1024 + 1, QLatin1Char('z'));
    }

    void readsWhatQtsTextGives()
    {
        QFETCH(QString, text);
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("ours"), QClipboard::Clipboard);
        clipboard->setText(QStringLiteral("ours"), QClipboard::Selection);

        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("text")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QProcess owner;
        owner.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--own"), file.fileName()});
        QVERIFY(owner.waitForReadyRead(20000));
        QCOMPARE(owner.readAll(), QByteArray("owned\n"));
        QTRY_VERIFY(!clipboard->ownsClipboard() && !clipboard->ownsSelection());

        // Straight from the server: the owner's own bytes, a large text in several parts.
        QByteArray bytes;
        int parts = 0;
        bool utf8 = false;
        QCOMPARE(
            ForeignSelection::read(
                ForeignSelection::Which::Clipboard,
                [&](ForeignSelection::Encoding e) { utf8 = e == ForeignSelection::Encoding::Utf8; },
                [&](const char *data, qint64 count) {
                    bytes.append(data, count);
                    ++parts;
                }),
            ForeignSelection::Outcome::Read);
        QVERIFY(utf8);
        // The owner holds the file's text as decoded (a mark at its start dropped).
        QVERIFY(bytes == QString::fromUtf8(text.toUtf8()).toUtf8());
        QVERIFY(bytes.size() < 1024 * 1024 || parts > 1);

        const QByteArray expected = CodePage::encode(text.endsWith(QChar(0)) ? text.chopped(1)
                                                     : text.startsWith(QChar(0xFEFF)) ? text.mid(1)
                                                                                      : text);
        for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            const QByteArray read = ClipboardText::read(*clipboard, mode).toByteArray();
            QCOMPARE(read.size(), expected.size());
            QVERIFY(read == expected);
            QVERIFY(read == CodePage::encode(clipboard->text(mode)));
        }
        owner.kill();
        owner.waitForFinished();
    }

    void ourOwnClipboardThroughQt()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QString::fromUtf8("ours \u20AC \u4E2D"));
        QVERIFY(clipboard->ownsClipboard());
        QCOMPARE(ClipboardText::read(*clipboard, QClipboard::Clipboard).toByteArray(),
                 QByteArray("ours \x80 ?"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--own") == 0)
        return ownClipboard(argc, argv);
    QApplication app(argc, argv);
    tst_ClipboardText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboardtext_x11.moc"
