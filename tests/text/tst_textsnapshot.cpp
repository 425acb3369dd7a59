// Snapshots of the text model: they keep the bytes of their moment while the document
// is edited, cost no byte copy to take, and may be read on another thread meanwhile.
#include "text/TextDocument.h"
#include "text/TextSnapshot.h"

#include <QRandomGenerator>
#include <QTest>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// An edit script: s<n> select to n, t<text> type, d delete forward, b backspace,
// p<text> setSelText, e<from>,<count> erase, u undo, r redo.
void apply(TextDocument &doc, const QString &op)
{
    // Everything after the op letter, and empty for a bare letter. A lone "p" therefore calls
    // setSelText with empty text, which removes the selection.
    const QByteArray arg = op.mid(1).toLatin1();
    switch (op.at(0).toLatin1()) {
    case 's':
        // Keeps the selection's start and moves its end, so "c3" then "s20" selects from 3 to 20.
        doc.setSelection(doc.selStart(), arg.toLongLong());
        break;
    case 'c':
        doc.setSelStart(arg.toLongLong());
        break;
    case 't':
        doc.typeText(arg);
        break;
    case 'p':
        doc.setSelText(arg);
        break;
    case 'd':
        doc.deleteForward();
        break;
    case 'b':
        doc.deleteBackward();
        break;
    case 'e':
        doc.erase(arg.split(',').at(0).toLongLong(), arg.split(',').at(1).toLongLong());
        break;
    case 'u':
        doc.undo();
        break;
    case 'r':
        doc.redo();
        break;
    default:
        // QFAIL returns from apply alone; the failure is recorded, but the calling test goes on
        // with its next step.
        QFAIL(qPrintable("unknown op " + op));
    }
}

// Lists where each piece starts in memory, in text order. An address found in two lists means a
// shared block, provided the blocks of both are still alive when they are compared.
QList<const char *> piecePointers(const TextSnapshot &snapshot)
{
    QList<const char *> pointers;
    snapshot.forEachPiece([&](const char *data, qint64 count) {
        pointers.append(data);
        return count > 0;
    });
    return pointers;
}

} // namespace

class tst_TextSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void empty();
    void keepsItsBytes_data();
    void keepsItsBytes();
    void takingCopiesNothing();
    void stopsEarly();
    void midSharesTheBlocks_data();
    void midSharesTheBlocks();
    void readOnAnotherThreadWhileEditing();
};

void tst_TextSnapshot::empty()
{
    const TextSnapshot none;
    QCOMPARE(none.length(), qint64(0));
    QCOMPARE(none.toByteArray(), QByteArray());
    TextDocument doc;
    QCOMPARE(doc.snapshot().length(), qint64(0));
    int pieces = 0;
    // The visitor would let the walk continue, so true here means that nothing stopped it, and the
    // zero count that it was never called.
    QVERIFY(doc.snapshot().forEachPiece([&](const char *, qint64) { return ++pieces > 0; }));
    QCOMPARE(pieces, 0);
}

void tst_TextSnapshot::keepsItsBytes_data()
{
    QTest::addColumn<qint64>("chunkBytes");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QStringList>("script");
    // 30 bytes: the line breaks sit at 10 and 22, so position 12 is just after the first CR LF and
    // 30 is the end.
    const QByteArray abc = "abcdefghij\r\nklmnopqrst\r\nuvwxyz";
    // The same scripts run with chunks far smaller than the text and with chunks far larger than
    // it.
    for (qint64 chunk : {qint64(4), qint64(64 * 1024)}) {
        const QString c = QString(" (chunks of %1)").arg(chunk);
        QTest::addRow("typing in the middle%s", qPrintable(c))
            << chunk << abc << QStringList{"c5", "tX", "tY", "tZ", "c0", "t!"};
        QTest::addRow("backspace and delete%s", qPrintable(c))
            << chunk << abc << QStringList{"c12", "b", "b", "d", "d", "c30", "b"};
        QTest::addRow("replace a selection across chunks%s", qPrintable(c))
            << chunk << abc << QStringList{"c3", "s20", "p--", "c0", "s2", "p"};
        // The last undo brings the start text back; typing "end" then makes the final text differ
        // from it, which keepsItsBytes requires.
        QTest::addRow("erase everything, undo, redo%s", qPrintable(c))
            << chunk << abc << QStringList{"e0,30", "u", "r", "u", "c30", "tend"};
        // The erases shrink the text from 30 to 27, 24 and 23 bytes, and the three deletes at the
        // start take it to 20.
        QTest::addRow("join chunks after erases%s", qPrintable(c))
            << chunk << abc << QStringList{"e2,3", "e4,3", "e1,1", "c0", "d", "d", "d"};
    }
}

void tst_TextSnapshot::keepsItsBytes()
{
    QFETCH(qint64, chunkBytes);
    QFETCH(QByteArray, start);
    QFETCH(QStringList, script);
    TextDocument doc(TextDocument::Chunking{chunkBytes, 2});
    doc.setText(start);
    // A snapshot before every step, each checked against its text after all the steps.
    std::vector<TextSnapshot> snapshots;
    QList<QByteArray> texts;
    for (const QString &op : script) {
        snapshots.push_back(doc.snapshot());
        texts.append(doc.text());
        apply(doc, op);
        QCOMPARE(doc.snapshot().toByteArray(), doc.text());
    }
    QVERIFY(texts.first() == start);
    // A script that ended on its start text would show little: a snapshot that followed the
    // document could still match.
    QVERIFY(doc.text() != start);
    for (size_t i = 0; i < snapshots.size(); ++i) {
        QCOMPARE(snapshots[i].length(), qint64(texts[int(i)].size()));
        QCOMPARE(snapshots[i].toByteArray(), texts[int(i)]);
    }
}

void tst_TextSnapshot::takingCopiesNothing()
{
    TextDocument doc(TextDocument::Chunking{1024, 64});
    doc.setText(QByteArray(100 * 1024, 'q'));
    const TextSnapshot a = doc.snapshot();
    const TextSnapshot b = doc.snapshot();
    // The same blocks, so no byte was copied; many pieces, so it is not one block.
    QVERIFY(piecePointers(a).size() > 50);
    QCOMPARE(piecePointers(a), piecePointers(b));
    // An edit copies the one chunk it changes and leaves the others shared.
    doc.setSelStart(50 * 1024);
    doc.typeText("x");
    // Snapshot a must still be alive here. It holds the old blocks, so a new block cannot reuse
    // one of their addresses and pass as shared.
    const QList<const char *> before = piecePointers(a);
    const QList<const char *> after = piecePointers(doc.snapshot());
    int same = 0;
    for (const char *p : after)
        same += before.contains(p) ? 1 : 0;
    // At most two old blocks may be gone from the edited text, and at least one piece must be new,
    // since the typed byte may not be written into a block that a still reads.
    QVERIFY2(same >= before.size() - 2 && same < after.size(),
             qPrintable(QString("%1 of %2 shared").arg(same).arg(after.size())));
    QCOMPARE(a.toByteArray(), QByteArray(100 * 1024, 'q'));
}

void tst_TextSnapshot::stopsEarly()
{
    TextDocument doc(TextDocument::Chunking{8, 2});
    doc.setText(QByteArray(100, 'z'));
    const TextSnapshot snapshot = doc.snapshot();
    int calls = 0;
    // The visitor answers true, true, false: the walk must return false and make no fourth call.
    QVERIFY(!snapshot.forEachPiece([&](const char *, qint64) { return ++calls < 3; }));
    QCOMPARE(calls, 3);
    qint64 total = 0;
    QVERIFY(snapshot.forEachPiece([&](const char *, qint64 count) {
        total += count;
        return true;
    }));
    QCOMPARE(total, qint64(100));
}

void tst_TextSnapshot::midSharesTheBlocks_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("firstCopied"); // the range starts inside a block

    // Chunks of 1 KiB over 10 KiB: each piece is one block.
    QTest::newRow("whole text") << qint64(0) << qint64(10240) << false;
    QTest::newRow("from a block's start") << qint64(2048) << qint64(3000) << false;
    QTest::newRow("from inside a block, across several") << qint64(1500) << qint64(5000) << true;
    QTest::newRow("inside one block") << qint64(3100) << qint64(10) << true;
    QTest::newRow("to the end") << qint64(9000) << qint64(1240) << true;
    // No bytes means no pieces, so firstCopied is never looked at, although 500 lies inside a
    // block.
    QTest::newRow("empty") << qint64(500) << qint64(0) << false;
    QTest::newRow("past the end, clamped") << qint64(10000) << qint64(5000) << true;
    QTest::newRow("start past the end") << qint64(20000) << qint64(5) << false;
    QTest::newRow("negative, clamped") << qint64(-5) << qint64(100) << false;
}

void tst_TextSnapshot::midSharesTheBlocks()
{
    QFETCH(qint64, from);
    QFETCH(qint64, count);
    QFETCH(bool, firstCopied);
    TextDocument doc(TextDocument::Chunking{1024, 64});
    QByteArray text;
    // The digits repeat every 10 bytes, which does not divide 1024: block 0 starts with 0 and
    // block 1 with 4, so a neighbouring block taken by mistake shows in the bytes.
    for (int i = 0; text.size() < 10240; ++i)
        text += QByteArray::number(i % 10);
    doc.setText(text);
    const TextSnapshot whole = doc.snapshot();
    const qint64 begin = qBound<qint64>(0, from, text.size());
    // The end is counted from the unclamped start: from -5 with count 100 gives 0 to 95, not 0 to
    // 100. A start of 20000 gives an empty range at 10240.
    const qint64 end = qBound<qint64>(begin, from + count, text.size());

    const TextSnapshot part = whole.mid(from, count);

    QCOMPARE(part.length(), end - begin);
    QCOMPARE(part.toByteArray(), text.mid(begin, end - begin));
    // Every piece after the first is one of the document's own blocks; the first is one
    // of them unless the range starts inside it.
    const QList<const char *> blocks = piecePointers(whole);
    const QList<const char *> pieces = piecePointers(part);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        QCOMPARE(blocks.contains(pieces.at(i)), i > 0 || !firstCopied);
    // Edits after it leave it as it was.
    doc.setSelection(0, doc.length());
    doc.setSelText("new");
    QCOMPARE(part.toByteArray(), text.mid(begin, end - begin));
}

void tst_TextSnapshot::readOnAnotherThreadWhileEditing()
{
    // The editing thread hands snapshots with the checksum of their text to a reader,
    // which reads each whole while the edits go on, then drops it.
    struct Handed
    {
        TextSnapshot snapshot;
        quint64 sum = 0;
        qint64 length = 0;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Handed> queue;
    // The mutex guards the queue and this flag. The two counters below are written by the reader
    // and read here only after join.
    bool done = false;
    int mismatches = 0;
    int read = 0;
    // Takes the running sum, so feeding the pieces in order gives the same result as one call over
    // the whole text, wherever the pieces divide. Both sides must start from the same value.
    auto checksum = [](const char *data, qint64 count, quint64 sum) {
        for (qint64 i = 0; i < count; ++i)
            sum = sum * 1099511628211ull + uchar(data[i]);
        return sum;
    };
    std::thread reader([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done || !queue.empty(); });
            // Empty after the wait means done is set. Snapshots still queued at that point are
            // read first, so none is skipped.
            if (queue.empty())
                return;
            Handed handed = std::move(queue.front());
            queue.pop_front();
            // The walk runs without the lock, so the editing thread can go on changing the
            // document during it.
            lock.unlock();
            quint64 sum = 14695981039346656037ull;
            qint64 length = 0;
            handed.snapshot.forEachPiece([&](const char *data, qint64 count) {
                sum = checksum(data, count, sum);
                length += count;
                return true;
            });
            lock.lock();
            // Mismatches are counted rather than compared with QCOMPARE, which would return from
            // this lambda and not from the test.
            mismatches += sum != handed.sum || length != handed.length ? 1 : 0;
            ++read;
        }
    });

    // A fixed seed repeats the same edits on each run; only the timing of the threads varies.
    QRandomGenerator random(7);
    TextDocument doc(TextDocument::Chunking{256, 16});
    doc.setText(QByteArray(16 * 1024, 'a'));
    for (int step = 0; step < 3000; ++step) {
        const int choice = random.bounded(10);
        // The bound is exclusive, so the + 1 lets the caret land at the very end and keeps the
        // bound above zero when the text is empty.
        doc.setSelStart(random.bounded(int(doc.length()) + 1));
        if (choice < 5)
            doc.typeText(QByteArray(1 + random.bounded(3), char('a' + random.bounded(26))));
        else if (choice < 8)
            doc.deleteForward();
        else if (choice < 9)
            doc.undo();
        else
            doc.erase(doc.caret(), random.bounded(600));
        // Steps 0, 3, up to 2997 hand over a snapshot: 1000 in all, the number checked at the end.
        if (step % 3 == 0) {
            // The expected sum comes from the text as it is now, before the next edit, and is
            // worked out before the mutex is taken.
            const QByteArray text = doc.text();
            Handed handed{doc.snapshot(),
                          checksum(text.constData(), text.size(), 14695981039346656037ull),
                          text.size()};
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(handed));
            ready.notify_one();
        }
    }
    {
        // Setting the flag under the mutex keeps it from falling between the reader's check and
        // its sleep, where the wake-up would be lost and join would hang.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ready.notify_one();
    }
    reader.join();
    QCOMPARE(read, 1000);
    QCOMPARE(mismatches, 0);
}

QTEST_GUILESS_MAIN(tst_TextSnapshot)
#include "tst_textsnapshot.moc"
