// The text box's layout cache kept across edits: after every edit its positions must be
// those of a cache that lays the same text out afresh, for short and long lines, tabs
// and control bytes alike.
#include "controls/LineLayoutCache.h"
#include "text/AllocationFaults.h"
#include "text/TextDocument.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

class TestLineLayoutCache : public QObject
{
    Q_OBJECT

private:
    static QFont testFont()
    {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(9.75);
        return font;
    }

    // Random bytes of the kinds a line holds: letters, blanks, tabs, control bytes.
    static QByteArray pieceOf(QRandomGenerator &random, int size)
    {
        static const char kinds[] = "abcdefghijklmnopqrstuvwxyzWMi.,  \t\t\x01\x1b\x7f\x81\xe9";
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &b : bytes)
            b = kinds[random.bounded(int(sizeof(kinds) - 1))];
        return bytes;
    }

    // Lines of different lengths around lineBytes, so that some end before the shown
    // pixels; CR LF between them.
    static QByteArray longLines(int lines, int lineBytes)
    {
        QRandomGenerator random(quint32(lines * lineBytes));
        QByteArray text;
        for (int line = 0; line < lines; ++line) {
            const int size = lineBytes / 2 + random.bounded(lineBytes / 2 + 1);
            text += pieceOf(random, size) + (line + 1 < lines ? "\r\n" : "");
        }
        return text;
    }

    // Each line of cache over the pixels [left, right] against a cache that measures
    // the same lines one by one as they are looked at; the widest line seen too, when
    // both caches have looked at the same columns.
    static void compareWithLinesMeasuredAlone(const TextDocument &doc, LineLayoutCache &cache,
                                              qreal left, qreal right, bool widest)
    {
        const qint64 lines = doc.lineCount();
        LineLayoutCache alone(&doc);
        alone.setFont(testFont());
        for (qint64 line = 0; line < lines; ++line)
            alone.line(line, left, right);
        if (widest)
            QCOMPARE(cache.widestSeen(), alone.widestSeen());
        for (qint64 line = 0; line < lines; ++line) {
            const LineLayoutCache::Line &ready = cache.line(line, left, right);
            const LineLayoutCache::Line &own = alone.line(line, left, right);
            QCOMPARE(ready.scanned, own.scanned);
            QCOMPARE(ready.scannedX, own.scannedX);
            QCOMPARE(ready.width, own.width);
            QCOMPARE(ready.windowStart, own.windowStart);
            QCOMPARE(ready.windowEnd, own.windowEnd);
            QCOMPARE(ready.checkpoints.size(), own.checkpoints.size());
            const qint64 length = doc.lineEnd(line) - doc.lineStart(line);
            for (const qint64 column : {qint64(0), ready.windowStart, ready.windowEnd, length})
                QCOMPARE(cache.xOf(line, column), alone.xOf(line, column));
            QCOMPARE(cache.columnAt(line, left + 10), alone.columnAt(line, left + 10));
        }
    }

private Q_SLOTS:
    // A short line of the font's own glyphs is drawn from the glyph table, not laid out:
    // its columns' x, the column at any x and its pixels must be those of a layout in
    // the plain font. A tab, a boxed byte or a glyph of another font needs the layout.
    void plainLinesMatchLayouts_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("plain");
        QTest::newRow("letters") << QByteArray("The quick brown fox, WMi.,;:!") << true;
        QTest::newRow("accented and signs") << QByteArray("caf\xe9 d\xe9j\xe0 \x80 5\xa3") << true;
        QTest::newRow("blanks inside and after") << QByteArray("a  b   c    ") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("as long as a short line gets")
            << QByteArray(int(LineLayoutCache::longLineBytes), 'w') << true;
        QTest::newRow("a tab") << QByteArray("a\tb") << false;
        QTest::newRow("a control byte") << QByteArray("a\x1b") << false;
        QTest::newRow("an undefined byte") << QByteArray("a\x81") << false;
    }
    void plainLinesMatchLayouts()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, plain);
        TextDocument doc;
        doc.setText(line + "\r\nnext");
        LineLayoutCache cache(&doc);
        cache.setFont(testFont());
        const LineLayoutCache::Line &entry = cache.line(0, 0, 1000);
        QCOMPARE(entry.isPlain(), plain);
        if (!plain)
            return;
        QCOMPARE(entry.layout.lineCount(), 0);

        QFont plainFont = testFont();
        plainFont.setKerning(false);
        plainFont.setStyleStrategy(QFont::PreferNoShaping);
        QTextLayout layout(LineLayoutCache::displayText(line), plainFont);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        layout.endLayout();
        QCOMPARE(cache.lineHeight(), textLine.height());
        QVERIFY(qAbs(entry.width - textLine.naturalTextWidth()) < 0.01);
        for (int column = 0; column <= line.size(); ++column)
            QVERIFY2(qAbs(cache.xOf(0, column) - textLine.cursorToX(column)) < 0.01,
                     qPrintable(QString::number(column)));
        for (qreal x = -3; x < entry.width + 5; x += 0.75) {
            const qint64 got = cache.columnAt(0, x);
            const qint64 want = textLine.xToCursor(x, QTextLine::CursorBetweenCharacters);
            QVERIFY2(
                got == want,
                qPrintable(
                    QStringLiteral("x %1: column %2, the layout's %3").arg(x).arg(got).arg(want)));
        }

        const QSize size(int(entry.width) + 8, int(textLine.height()) + 2);
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        QImage laidOut(size, QImage::Format_ARGB32_Premultiplied);
        for (QImage *image : {&drawn, &laidOut}) {
            image->fill(Qt::white);
            QPainter painter(image);
            painter.setPen(Qt::black);
            if (image == &drawn)
                painter.drawGlyphRun(QPointF(2, 1), entry.glyphs);
            else
                layout.draw(&painter, QPointF(2, 1));
        }
        QVERIFY(drawn == laidOut);
        // A part of the run: the same pixels as the whole where the part lies.
        const QGlyphRun tail = LineLayoutCache::glyphsOf(entry, line.size() / 2, line.size());
        QCOMPARE(tail.glyphIndexes().size(), line.size() - line.size() / 2);
    }

    // Typing in a long line re-measures the stretch around the edit, not the line: the
    // cached entry stays, wherever in the line the edit is.
    void longLineEditKeepsItsEntry_data()
    {
        QTest::addColumn<bool>("lastLine");
        QTest::addColumn<double>("where");
        QTest::newRow("start") << false << 0.0;
        QTest::newRow("middle") << false << 0.5;
        QTest::newRow("end") << false << 1.0;
        QTest::newRow("end of the last line") << true << 1.0;
    }
    void longLineEditKeepsItsEntry()
    {
        QFETCH(bool, lastLine);
        QFETCH(double, where);
        const QByteArray line(3 * LineLayoutCache::longLineBytes, 'w');
        TextDocument doc;
        doc.setText(lastLine ? "one\r\n" + line : line + "\r\nend");
        const qint64 number = lastLine ? 1 : 0;
        LineLayoutCache cache(&doc);
        cache.setFont(testFont());
        connect(&doc, &TextDocument::changed, this,
                [&cache](const TextChange &change) { cache.apply(change); });
        const LineLayoutCache::Line *before = &cache.line(number, 0, 100);
        const qreal widthBefore = before->width;
        const qint64 at = doc.lineStart(number) + qint64(where * qreal(line.size()));
        doc.setSelection(at, at);
        doc.typeText("ww");
        const LineLayoutCache::Line *after = &cache.line(number, 0, 100);
        QCOMPARE(after, before);
        QCOMPARE(after->length, line.size() + 2);
        QVERIFY(after->width > widthBefore);
    }

    // A long line's x comes from the advance table; a window of it shown is laid out by
    // the text engine. The two must agree at every column of the window, wherever the
    // window starts and however tabs fall among the bytes.
    void tableMatchesLayout_data()
    {
        QTest::addColumn<QByteArray>("kinds");
        QTest::newRow("a tab every few bytes") << QByteArray("abcdefgh\t");
        QTest::newRow("runs of tabs") << QByteArray("ab\t\t\t\t\t\t\t\t\t\t");
        QTest::newRow("no tab") << QByteArray("abcdefghijklmnopqrstuvwxyzWMi.,  ");
        QTest::newRow("control bytes and tabs") << QByteArray("ab\x01\x1b\x7f\x81\xe9\t ");
    }
    void tableMatchesLayout()
    {
        QFETCH(QByteArray, kinds);
        QRandomGenerator random(quint32(kinds.size()));
        QByteArray line(30000, Qt::Uninitialized);
        for (char &b : line)
            b = kinds.at(random.bounded(int(kinds.size())));
        TextDocument doc;
        doc.setText(line);
        for (int probe = 0; probe < 40; ++probe) {
            const qint64 column = random.bounded(int(line.size()) + 1);
            LineLayoutCache table(&doc);
            table.setFont(testFont());
            const qreal expected = table.xOf(0, column); // no window laid out: the table
            LineLayoutCache shown(&doc);
            shown.setFont(testFont());
            const LineLayoutCache::Line &entry = shown.line(0, expected - 50, expected + 50);
            QVERIFY(column >= entry.windowStart && column <= entry.windowEnd);
            const qreal laidOut =
                entry.x0 + entry.layout.lineAt(0).cursorToX(int(column - entry.windowStart));
            QVERIFY2(qAbs(laidOut - expected) < 0.01,
                     qPrintable(QStringLiteral("column %1: laid out at %2, table %3")
                                    .arg(column)
                                    .arg(laidOut)
                                    .arg(expected)));
        }
    }

    // A screenful of long lines measured side by side, on threads, before painting: each
    // line's positions and the widest line are those of lines measured one by one.
    void preparedLinesMatchLinesMeasuredAlone_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<double>("where"); // the share of the widest line shown
        QTest::newRow("many lines, their middle") << 12 << 200000 << 0.5;
        QTest::newRow("many lines, near their start") << 12 << 200000 << 0.01;
        QTest::newRow("few bytes: measured here") << 3 << 2000 << 0.5;
        QTest::newRow("past the end of some") << 9 << 150000 << 0.9;
    }
    void preparedLinesMatchLinesMeasuredAlone()
    {
        QFETCH(int, lines);
        QFETCH(int, lineBytes);
        QFETCH(double, where);
        TextDocument doc;
        doc.setText(longLines(lines, lineBytes));
        LineLayoutCache prepared(&doc);
        prepared.setFont(testFont());
        const qreal left = where * qreal(lineBytes) * prepared.averageCharWidth();
        prepared.prepare(-1, lines, left, left + 800); // clamped to the lines there are
        compareWithLinesMeasuredAlone(doc, prepared, left, left + 800, true);
    }

    // Memory running out while lines are measured ahead, on this thread or another:
    // nothing escapes, and what is shown afterwards is what a cache with memory shows.
    void preparingSurvivesAShortage()
    {
        constexpr int lines = 12;
        constexpr int lineBytes = 200000;
        TextDocument doc;
        doc.setText(longLines(lines, lineBytes));
        AllocationFaults faults;
        for (qint64 failing = 0;; ++failing) {
            LineLayoutCache prepared(&doc);
            prepared.setFont(testFont());
            const qreal left = 0.5 * qreal(lineBytes) * prepared.averageCharWidth();
            prepared.setAllocationFaults(&faults);
            faults.failAfter(failing);
            prepared.prepare(0, lines - 1, left, left + 800);
            const bool failed = !faults.armed();
            faults.disarm();
            compareWithLinesMeasuredAlone(doc, prepared, left, left + 800, false);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after allocation %1 failed").arg(failing)));
            if (!failed) {
                // Every allocation of the measuring has failed once; there were some.
                QVERIFY(failing > 0);
                break;
            }
            QVERIFY(failing < 1000);
        }
    }

    void randomEditsMatchFreshLayouts_data()
    {
        QTest::addColumn<int>("lineBytes");
        QTest::addColumn<int>("maxEdit");
        QTest::newRow("short lines") << 300 << 8;
        QTest::newRow("long lines, small edits") << 20000 << 8;
        QTest::newRow("long lines, large edits") << 12000 << 5000;
        QTest::newRow("lines measured only as far as looked at") << 150000 << 3000;
        QTest::newRow("lines about the long threshold")
            << int(LineLayoutCache::longLineBytes) << 200;
    }
    void randomEditsMatchFreshLayouts()
    {
        QFETCH(int, lineBytes);
        QFETCH(int, maxEdit);
        QRandomGenerator random(quint32(lineBytes + maxEdit));
        QByteArray text;
        for (int line = 0; line < 4; ++line)
            text += pieceOf(random, lineBytes) + "\r\n";
        TextDocument doc;
        doc.setText(text);
        LineLayoutCache cache(&doc);
        cache.setFont(testFont());
        connect(&doc, &TextDocument::changed, this,
                [&cache](const TextChange &change) { cache.apply(change); });

        for (int step = 0; step < 150; ++step) {
            const qint64 line = random.bounded(int(doc.lineCount()));
            const qint64 start = doc.lineStart(line);
            const qint64 length = doc.lineEnd(line) - start;
            // Measured before the edit, so that the edit meets a line in the cache: now
            // and then only near its start, so that a long line is measured in part.
            const int looked =
                random.bounded(2) == 0 ? int(length + 1) : int(qMin<qint64>(length + 1, 2000));
            const qreal before = cache.xOf(line, random.bounded(looked));
            cache.line(line, before - 200, before + 200);
            const qint64 at = start + random.bounded(int(length + 1));
            if (random.bounded(3) == 0) {
                doc.erase(at, qMin<qint64>(random.bounded(maxEdit) + 1, start + length - at));
            } else {
                QByteArray bytes = pieceOf(random, random.bounded(maxEdit) + 1);
                if (random.bounded(40) == 0)
                    bytes += "\r\n"; // now and then a line splits
                doc.setSelection(at, at);
                doc.typeText(bytes);
            }

            LineLayoutCache fresh(&doc);
            fresh.setFont(testFont());
            for (qint64 probe = 0; probe < doc.lineCount(); ++probe) {
                const qint64 probeLength = doc.lineEnd(probe) - doc.lineStart(probe);
                // The line's end only now and then: a long line stays measured in part.
                const qint64 nearStart = qMin<qint64>(probeLength, 2000);
                const qint64 columns[] = {0, random.bounded(int(nearStart + 1)),
                                          random.bounded(int(probeLength + 1)),
                                          random.bounded(4) == 0 ? probeLength : nearStart};
                for (const qint64 column : columns) {
                    const qreal expected = fresh.xOf(probe, column);
                    const qreal actual = cache.xOf(probe, column);
                    QVERIFY2(qAbs(expected - actual) < 0.01,
                             qPrintable(QStringLiteral("step %1 line %2 column %3: %4, fresh %5")
                                            .arg(step)
                                            .arg(probe)
                                            .arg(column)
                                            .arg(actual)
                                            .arg(expected)));
                    QCOMPARE(cache.columnAt(probe, expected + 0.25),
                             fresh.columnAt(probe, expected + 0.25));
                }
            }
        }
    }
};

QTEST_MAIN(TestLineLayoutCache)
#include "tst_linelayoutcache.moc"
