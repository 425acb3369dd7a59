// A message's paths elided to fit the screen: the root and the file name kept, the
// folders' middle elided, prose left to wrap.
#include "platform/MessageFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QtTest>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The root must bring its own trailing separator, since the folders are joined to it directly:
// deep("/", '/', 2, "notes.txt") gives "/folder0/folder1/notes.txt". With no folders the result is
// root and name alone.
QString deep(const QString &root, QChar separator, int folders, const QString &name)
{
    QString path = root;
    for (int i = 0; i < folders; ++i)
        path += QStringLiteral("folder%1").arg(i) + separator;
    return path + name;
}

} // namespace

// Widths are measured in the application's font, which differs between machines, so the tests
// check bounds, beginnings and endings rather than exact elided texts. QFontMetrics needs the GUI
// application that QTEST_MAIN creates.
class tst_MessageFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathKeepsRootAndName_data();
    void pathKeepsRootAndName();
    void nameTooLongForTheWidth();
    void linesFitTheirWidth_data();
    void linesFitTheirWidth();
    void tooManyLines();
};

void tst_MessageFit::pathKeepsRootAndName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("name"); // with the separator before it
    const QString name = QStringLiteral("notes.txt");
    QTest::newRow("POSIX") << deep(QStringLiteral("/"), '/', 400, name) << "/"
                           << "/notes.txt";
    QTest::newRow("a drive") << deep(QStringLiteral("C:\\"), '\\', 400, name) << "C:\\"
                             << "\\notes.txt";
    QTest::newRow("a share") << deep(QStringLiteral("\\\\server\\share\\"), '\\', 400, name)
                             << "\\\\server\\share\\"
                             << "\\notes.txt";
    // With no root, the startsWith check holds for any text; width, name and ellipsis are what
    // this row tests.
    QTest::newRow("relative") << deep(QString(), '/', 400, name) << ""
                              << "/notes.txt";
}

void tst_MessageFit::pathKeepsRootAndName()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(QString, name);
    const QFontMetrics metrics(QApplication::font());
    // 400 folders make some 3900 characters, far wider than 400 pixels, so the path of each row
    // must be elided.
    const int width = 400;
    const QString elided = MessageFit::elidePath(path, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(elided) <= width, qPrintable(elided));
    QVERIFY2(elided.startsWith(root), qPrintable(elided));
    QVERIFY2(elided.endsWith(name), qPrintable(elided));
    QVERIFY2(elided.contains(kEllipsis), qPrintable(elided));
    // As much of the folders as fits, not the root and the name alone.
    QVERIFY2(elided.size() > root.size() + name.size() + 10, qPrintable(elided));
    // A path that fits stays whole.
    const QString shortPath = root + QStringLiteral("a") + name;
    QCOMPARE(MessageFit::elidePath(shortPath, metrics, width), shortPath);
}

void tst_MessageFit::nameTooLongForTheWidth()
{
    const QFontMetrics metrics(QApplication::font());
    // The name alone is wider than 300 pixels, so dropping folders is not enough and the name
    // itself has to be cut.
    const QString path =
        QStringLiteral("/home/u/") + QString(5000, QLatin1Char('n')) + QStringLiteral(".txt");
    const QString elided = MessageFit::elidePath(path, metrics, 300);
    QVERIFY2(metrics.horizontalAdvance(elided) <= 300, qPrintable(elided));
    QVERIFY2(elided.startsWith(QStringLiteral("/")), qPrintable(elided));
    // Of the name, the end survives: the extension and at least one letter before it.
    QVERIFY2(elided.endsWith(QStringLiteral("n.txt")), qPrintable(elided));
}

void tst_MessageFit::linesFitTheirWidth_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kept"); // in the fitted line
    QTest::addColumn<QString>("end");  // how the fitted line ends
    const QString path = deep(QStringLiteral("/"), '/', 2000, QStringLiteral("notes.txt"));
    QTest::newRow("a message's first line")
        << QStringLiteral("Cannot open ") + path + QLatin1Char(':')
        << QStringLiteral("Cannot open /") << QStringLiteral("/notes.txt:");
    QTest::newRow("a path inside a sentence")
        << QStringLiteral("The earlier text is kept in ") + path + QLatin1Char('.')
        << QStringLiteral("kept in /") << QStringLiteral("/notes.txt.");
    // The file name holds a space: the ending expects both halves, and the word check measures
    // them apart, as the box could wrap there.
    QTest::newRow("a Windows path")
        << QStringLiteral("Cannot save ") +
               deep(QStringLiteral("D:\\"), '\\', 2000, QStringLiteral("a b.txt")) +
               QLatin1Char(':')
        << QStringLiteral("Cannot save D:\\") << QStringLiteral("\\a b.txt:");
    // Any piece of this word would meet kept and end; what the row really tests is the width of
    // the words in the fitted line.
    QTest::newRow("a word with no path")
        << QString(20000, QLatin1Char('w')) << QStringLiteral("w") << QStringLiteral("w");
}

void tst_MessageFit::linesFitTheirWidth()
{
    QFETCH(QString, line);
    QFETCH(QString, kept);
    QFETCH(QString, end);
    const QFontMetrics metrics(QApplication::font());
    const int width = 500;
    const QString prose =
        QStringLiteral("A sentence that is long but wraps at its spaces, ").repeated(20);
    const QString fitted = MessageFit::fitLines(line + QLatin1Char('\n') + prose, metrics, width);
    const QStringList lines = fitted.split(QLatin1Char('\n'));
    // The newline between the line and the prose must survive, and the fitting must add none of
    // its own.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains(kept), qPrintable(lines[0]));
    QVERIFY2(lines[0].endsWith(end), qPrintable(lines[0]));
    // No word is wider than the room: the box can wrap the rest.
    for (const QString &word : lines[0].split(QLatin1Char(' ')))
        QVERIFY2(metrics.horizontalAdvance(word) <= width, qPrintable(word));
    QCOMPARE(lines[1], prose); // prose is left to wrap
}

void tst_MessageFit::tooManyLines()
{
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many.append(QString::number(i));
    const QString text = many.join(QLatin1Char('\n'));
    // Exactly at the limit nothing is cut and no ellipsis is added.
    QCOMPARE(MessageFit::firstLines(text, 100), text);
    const QStringList cut = MessageFit::firstLines(text, 10).split(QLatin1Char('\n'));
    // The ellipsis counts towards the limit: ten lines are at most nine of the text's own and the
    // mark, not ten and an eleventh.
    QCOMPARE(cut.size(), 10);
    QCOMPARE(cut.first(), QStringLiteral("0"));
    QCOMPARE(cut.last(), kEllipsis);
}

QTEST_MAIN(tst_MessageFit)
#include "tst_messagefit.moc"
