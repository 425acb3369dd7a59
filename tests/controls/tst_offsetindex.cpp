// The text model's chunked stores on their own, against plain containers, with chunks
// small enough that splits and merges happen all the time.
#include "controls/OffsetIndex.h"
#include "controls/TextBuffer.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

// Drives a TextBuffer and an OffsetIndex through thousands of random edits, makes the same change
// to a std::string or a sorted std::vector, and compares the two after every step. Positions and
// amounts are drawn from the model's current size and values, so the calls stay in range and the
// offsets in order. Edits and checks share one generator with a fixed seed: a failure repeats on
// the next run, but one more or one less random call changes everything after it.
class tst_OffsetIndex : public QObject
{
    Q_OBJECT

private slots:
    void textBuffer_data();
    void textBuffer();
    void againstVector_data();
    void againstVector();
};

void tst_OffsetIndex::textBuffer_data()
{
    QTest::addColumn<qint64>("chunkSize");
    QTest::addColumn<int>("longest"); // longest insert
    QTest::newRow("tiny chunks") << qint64(4) << 20;
    QTest::newRow("small chunks") << qint64(64) << 300;
}

void tst_OffsetIndex::textBuffer()
{
    QFETCH(qint64, chunkSize);
    QFETCH(int, longest);
    TextBuffer buffer(chunkSize);
    std::string model;
    QRandomGenerator random(7);
    for (int step = 0; step < 3000; ++step) {
        const qint64 at = random.bounded(int(model.size()) + 1);
        const int choice = random.bounded(10);
        if (choice == 0) {
            // From 0 to 4 * longest - 1 bytes, so now and then the whole text is replaced by
            // nothing. Capitals stand out from the lower-case inserts if old bytes survive.
            const std::string bytes(size_t(random.bounded(longest * 4)), char('A' + step % 26));
            buffer.assign(bytes.data(), qint64(bytes.size()));
            model = bytes;
        } else if (choice < 6 || model.empty()) {
            // bounded(1, longest) leaves out its upper end: 1 to 19 bytes for a longest of 20.
            std::string bytes(size_t(random.bounded(1, longest)), '\0');
            for (char &c : bytes)
                c = char('a' + random.bounded(26));
            buffer.insert(at, bytes.data(), qint64(bytes.size()));
            model.insert(size_t(at), bytes);
        } else {
            // Zero is drawn too, and is the only choice when at is the end of the text.
            const qint64 n = random.bounded(int(model.size() - at) + 1);
            buffer.erase(at, n);
            model.erase(size_t(at), size_t(n));
        }
        const auto where = qPrintable(QString("step %1").arg(step));
        QVERIFY2(buffer.length() == qint64(model.size()), where);
        std::string copy(model.size(), '\0');
        buffer.copyTo(copy.data(), 0, buffer.length());
        QVERIFY2(copy == model, where);
        // Pieces tile the asked range in order.
        const qint64 begin = random.bounded(int(model.size()) + 1);
        const qint64 end = begin + random.bounded(int(model.size() - begin) + 1);
        qint64 next = begin;
        bool tiled = true;
        buffer.forEachPiece(begin, end, [&](const char *bytes, qint64 offset, qint64 count) {
            // The offset is compared before substr is reached, which would throw for one past the
            // end. An empty range must bring no piece at all, since count has to be above zero.
            tiled =
                tiled && offset == next && count > 0 &&
                std::string(bytes, size_t(count)) == model.substr(size_t(offset), size_t(count));
            next += count;
            return true;
        });
        QVERIFY2(tiled, where);
        // Needed beside tiled, which stays true when the walk stops early or never calls back.
        QVERIFY2(next == end, where);
        if (!model.empty()) {
            const qint64 probe = random.bounded(int(model.size()));
            QVERIFY2(buffer.at(probe) == model[size_t(probe)], where);
        }
        // Chunks stay within bounds: memory follows the text.
        QVERIFY2(buffer.memoryUsed() <= 4 * qint64(model.size()) + 64 * chunkSize + 4096, where);
    }
}

void tst_OffsetIndex::againstVector_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("spread"); // how far apart successive edits land
    QTest::addColumn<qint64>("chunkSize");
    QTest::newRow("edits close together") << 1u << 3 << qint64(2);
    QTest::newRow("edits anywhere") << 2u << 1000 << qint64(3);
    QTest::newRow("default chunks") << 3u << 1000 << qint64(1024);
}

void tst_OffsetIndex::againstVector()
{
    QFETCH(quint32, seed);
    QFETCH(int, spread);
    QFETCH(qint64, chunkSize);
    QRandomGenerator random(seed);
    OffsetIndex index(chunkSize);
    std::vector<qint64> model;
    qint64 place = 0;
    for (int step = 0; step < 4000; ++step) {
        const qint64 count = qint64(model.size());
        // A random walk of at most spread places a step, held within 0 and count; count itself
        // means the end of the list.
        place = qBound<qint64>(0, place + random.bounded(2 * spread + 1) - spread, count);
        const int choice = random.bounded(10);
        if (choice < 4) {
            // Insert a few values that fit between the neighbours.
            const qint64 low = place > 0 ? model[size_t(place - 1)] : 0;
            // Below zero when earlier shifts at place 0 took the first value there; the loop then
            // adds nothing and an empty insert is tried.
            const qint64 high = place < count ? model[size_t(place)] : low + 50;
            std::vector<qint64> values;
            // One insert in eight may bring 40 values, many times a chunk size of 2 or 3.
            const size_t most = random.bounded(8) == 0 ? 40 : 3;
            // Steps of 0 to 2 give equal values as well, the first one equal to the left
            // neighbour.
            for (qint64 v = low; v <= high && values.size() < most; v += random.bounded(3))
                values.push_back(v);
            index.insert(place, values.data(), qint64(values.size()));
            model.insert(model.begin() + place, values.begin(), values.end());
        } else if (choice < 6) {
            const qint64 n = random.bounded(int(std::min<qint64>(count - place, 30)) + 1);
            index.remove(place, n);
            model.erase(model.begin() + place, model.begin() + place + n);
        } else {
            // Shift by an amount that keeps the list sorted.
            const qint64 room =
                place > 0 && place < count ? model[size_t(place)] - model[size_t(place - 1)] : 10;
            // From -room to 9: with neighbours 5 and 12, room is 7 and 12 moves to between 5 and
            // 21, never below 5.
            const qint64 delta = random.bounded(int(room) + 10) - int(room);
            index.shiftFrom(place, delta);
            for (size_t i = size_t(place); i < model.size(); ++i)
                model[i] += delta;
        }
        QCOMPARE(index.count(), qint64(model.size()));
        for (size_t i = 0; i < model.size(); ++i)
            QCOMPARE(index.value(qint64(i)), model[i]);
        const qint64 probe = random.bounded(200) - 20;
        // lower_bound stops at the first value not less than probe, so values equal to probe are
        // not counted.
        const qint64 below = std::lower_bound(model.begin(), model.end(), probe) - model.begin();
        QCOMPARE(index.countBelow(probe), below);
        qint64 widest = 0;
        qint64 previous = -7;
        for (const qint64 value : model) {
            widest = std::max(widest, value - previous);
            previous = value;
        }
        // The steps from -7 to the first value and from the last to the end count too: 0 and 5
        // give 7, 5 and 3, so 7. An empty list gives 3.
        QCOMPARE(index.largestStep(-7, previous + 3), std::max<qint64>(widest, 3));
    }
}

QTEST_MAIN(tst_OffsetIndex)
#include "tst_offsetindex.moc"
