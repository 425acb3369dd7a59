// The text model's chunked stores on their own, against plain containers, with chunks
// small enough that splits and merges happen all the time.
#include "text/AllocationFaults.h"
#include "text/OffsetIndex.h"
#include "text/TextBuffer.h"
#include "text/TextBuilder.h"
#include "text/TextDocument.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

class tst_OffsetIndex : public QObject
{
    Q_OBJECT

private slots:
    void textBuffer_data();
    void textBuffer();
    void againstVector_data();
    void againstVector();
    void wideSpans_data();
    void wideSpans();
    void append_data();
    void append();
    void largestStepInsideChunks();
    void twoBytesAValue();
    void textBuilder();
    void textBuilderWithLender();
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
            const std::string bytes(size_t(random.bounded(longest * 4)), char('A' + step % 26));
            buffer.assign(bytes.data(), qint64(bytes.size()));
            model = bytes;
        } else if (choice < 6 || model.empty()) {
            std::string bytes(size_t(random.bounded(1, longest)), '\0');
            for (char &c : bytes)
                c = char('a' + random.bounded(26));
            buffer.insert(at, bytes.data(), qint64(bytes.size()));
            model.insert(size_t(at), bytes);
        } else {
            const qint64 n = random.bounded(int(model.size() - at) + 1);
            buffer.erase(at, n);
            model.erase(size_t(at), size_t(n));
        }
        const QByteArray whereText = QString("step %1").arg(step).toUtf8();
        const char *const where = whereText.constData();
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
            tiled =
                tiled && offset == next && count > 0 &&
                std::string(bytes, size_t(count)) == model.substr(size_t(offset), size_t(count));
            next += count;
            return true;
        });
        QVERIFY2(tiled, where);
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
        place = qBound<qint64>(0, place + random.bounded(2 * spread + 1) - spread, count);
        const int choice = random.bounded(10);
        if (choice < 4) {
            // Insert a few values that fit between the neighbours.
            const qint64 low = place > 0 ? model[size_t(place - 1)] : 0;
            const qint64 high = place < count ? model[size_t(place)] : low + 50;
            std::vector<qint64> values;
            const size_t most = random.bounded(8) == 0 ? 40 : 3;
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
            const qint64 delta = random.bounded(int(room) + 10) - int(room);
            index.shiftFrom(place, delta);
            for (size_t i = size_t(place); i < model.size(); ++i)
                model[i] += delta;
        }
        QCOMPARE(index.count(), qint64(model.size()));
        for (size_t i = 0; i < model.size(); ++i)
            QCOMPARE(index.value(qint64(i)), model[i]);
        const qint64 probe = random.bounded(200) - 20;
        const qint64 below = std::lower_bound(model.begin(), model.end(), probe) - model.begin();
        QCOMPARE(index.countBelow(probe), below);
        QCOMPARE(index.countOddBelow(probe),
                 qint64(std::count_if(model.begin(), model.begin() + below,
                                      [](qint64 v) { return (v & 1) != 0; })));
        // Odd values below an index (flags kept in the lowest bit), also after odd shifts.
        const qint64 upTo = random.bounded(int(model.size()) + 5) - 2;
        const auto oddEnd = model.begin() + std::clamp<qint64>(upTo, 0, qint64(model.size()));
        QCOMPARE(index.countOdd(upTo), qint64(std::count_if(model.begin(), oddEnd, [](qint64 v) {
                     return (v & 1) != 0;
                 })));
        QCOMPARE(index.countOdd(index.count()),
                 qint64(std::count_if(model.begin(), model.end(),
                                      [](qint64 v) { return (v & 1) != 0; })));
        qint64 widest = 0;
        qint64 previous = -7;
        for (const qint64 value : model) {
            widest = std::max(widest, value - previous);
            previous = value;
        }
        QCOMPARE(index.largestStep(-7, previous + 3), std::max<qint64>(widest, 3));
        // Over a part of the values alone.
        const qint64 from = random.bounded(int(model.size()) + 1);
        const qint64 n = random.bounded(int(model.size() - from) + 1);
        const qint64 low = from > 0 ? model[size_t(from - 1)] : -7;
        const qint64 high =
            from + n < qint64(model.size()) ? model[size_t(from + n)] : previous + 3;
        qint64 partWidest = 0;
        qint64 partPrevious = low;
        for (qint64 i = from; i < from + n; ++i) {
            partWidest = std::max(partWidest, model[size_t(i)] - partPrevious);
            partPrevious = model[size_t(i)];
        }
        QCOMPARE(index.largestStep(from, n, low, high), std::max(partWidest, high - partPrevious));
    }
}

void tst_OffsetIndex::wideSpans_data()
{
    // Values farther apart than a chunk's 16 bits reach, so chunks must split where they do.
    QTest::addColumn<qint64>("chunkSize");
    QTest::addColumn<qint64>("gap");
    QTest::newRow("gaps of 3 GiB") << qint64(4) << (qint64(3) << 30);
    QTest::newRow("gaps of 5 GiB, default chunks") << qint64(1024) << (qint64(5) << 30);
    QTest::newRow("gaps of 1 byte, shifted by 6 GiB") << qint64(8) << qint64(1);
    QTest::newRow("gaps of 40000 bytes, default chunks") << qint64(1024) << qint64(40000);
    QTest::newRow("gaps of 65535 bytes, the widest a chunk holds") << qint64(8) << qint64(65535);
    QTest::newRow("gaps of 65536 bytes, just too wide") << qint64(8) << qint64(65536);
}

void tst_OffsetIndex::wideSpans()
{
    QFETCH(qint64, chunkSize);
    QFETCH(qint64, gap);
    OffsetIndex index(chunkSize);
    std::vector<qint64> model;
    for (qint64 i = 0; i < 40; ++i)
        model.push_back(1000 + i * gap);
    index.insert(0, model.data(), qint64(model.size()));
    auto check = [&](const char *what) {
        QCOMPARE(index.count(), qint64(model.size()));
        for (size_t i = 0; i < model.size(); ++i)
            QVERIFY2(index.value(qint64(i)) == model[i], what);
        for (const qint64 v : model) {
            const qint64 below = std::lower_bound(model.begin(), model.end(), v) - model.begin();
            QVERIFY2(index.countBelow(v) == below && index.countBelow(v + 1) == below + 1, what);
        }
    };
    check("inserted");
    // Shift the values from the middle on by far more than 32 bits, then half of it back.
    const qint64 big = qint64(6) << 30;
    index.shiftFrom(21, big);
    for (size_t i = 21; i < model.size(); ++i)
        model[i] += big;
    check("shifted up");
    index.shiftFrom(21, -big / 2);
    for (size_t i = 21; i < model.size(); ++i)
        model[i] -= big / 2;
    check("shifted down");
    // An edit in two halves, replacing values in a wide range.
    const qint64 fresh[] = {model[9] + 1, model[9] + 2, model[13] - 1};
    index.commit(index.prepare(10, 3, fresh, 3, 0));
    model.erase(model.begin() + 10, model.begin() + 13);
    model.insert(model.begin() + 10, std::begin(fresh), std::end(fresh));
    check("replaced");
    index.remove(5, 20);
    model.erase(model.begin() + 5, model.begin() + 25);
    check("removed");
}

void tst_OffsetIndex::append_data()
{
    QTest::addColumn<qint64>("chunkSize");
    QTest::addColumn<int>("leftCount");
    QTest::addColumn<int>("rightCount");
    QTest::addColumn<int>("gap"); // the largest step between values
    QTest::newRow("onto an empty index") << qint64(4) << 0 << 30 << 5;
    QTest::newRow("an empty index") << qint64(4) << 30 << 0 << 5;
    QTest::newRow("small chunks") << qint64(3) << 41 << 57 << 7;
    QTest::newRow("one value onto one") << qint64(2) << 1 << 1 << 3;
    QTest::newRow("default chunks, many values") << qint64(1024) << 9000 << 5000 << 40;
    QTest::newRow("steps too wide for one chunk") << qint64(8) << 20 << 20 << 90000;
}

void tst_OffsetIndex::append()
{
    QFETCH(qint64, chunkSize);
    QFETCH(int, leftCount);
    QFETCH(int, rightCount);
    QFETCH(int, gap);
    QRandomGenerator random(quint32(leftCount * 31 + rightCount));
    std::vector<qint64> leftValues;
    std::vector<qint64> rightValues;
    qint64 v = random.bounded(gap);
    for (int i = 0; i < leftCount; ++i, v += 1 + random.bounded(gap))
        leftValues.push_back(v);
    for (int i = 0; i < rightCount; ++i, v += 1 + random.bounded(gap))
        rightValues.push_back(v);

    // Each index with a shift still pending in it (an even one after an edit in a chunk),
    // which appending must settle.
    auto make = [&](std::vector<qint64> &values, OffsetIndex &index) {
        index.insert(0, values.data(), qint64(values.size()));
        if (values.size() > 2) {
            const qint64 at = qint64(values.size()) / 2;
            const qint64 fresh = values[size_t(at)] + 1;
            if (fresh < values[size_t(at) + 1]) {
                index.insert(at + 1, &fresh, 1);
                values.insert(values.begin() + at + 1, fresh);
            }
            index.shiftFrom(at + 1, 2);
            for (size_t i = size_t(at) + 1; i < values.size(); ++i)
                values[i] += 2;
        }
    };
    auto check = [](const OffsetIndex &index, const std::vector<qint64> &values) {
        QCOMPARE(index.count(), qint64(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            QCOMPARE(index.value(qint64(i)), values[i]);
        for (size_t i = 0; i <= values.size(); ++i) {
            const qint64 odd = std::count_if(values.begin(), values.begin() + qint64(i),
                                             [](qint64 x) { return (x & 1) != 0; });
            QCOMPARE(index.countOdd(qint64(i)), odd);
            if (i < values.size()) {
                QCOMPARE(index.countBelow(values[i]), qint64(i));
                QCOMPARE(index.countOddBelow(values[i]), odd);
            }
        }
    };

    AllocationFaults faults;
    OffsetIndex left(chunkSize);
    OffsetIndex right(chunkSize);
    make(leftValues, left);
    // The right values must stay above the left ones after the left ones' shift.
    for (qint64 &x : rightValues)
        x += 4;
    make(rightValues, right);
    left.setAllocationFaults(&faults);
    // Fail each of its allocations in turn: neither index changes.
    for (qint64 n = 0;; ++n) {
        faults.failAfter(n);
        bool threw = false;
        try {
            left.append(std::move(right));
        } catch (const std::bad_alloc &) {
            threw = true;
        }
        faults.disarm();
        if (!threw)
            break;
        check(left, leftValues);
        check(right, rightValues);
        QVERIFY(n < 10);
    }
    std::vector<qint64> all = leftValues;
    all.insert(all.end(), rightValues.begin(), rightValues.end());
    check(left, all);
    QCOMPARE(right.count(), qint64(0));

    // And the joined index takes edits across the seam.
    if (!leftValues.empty() && !rightValues.empty()) {
        const qint64 seam = qint64(leftValues.size());
        left.remove(seam - 1, 2);
        all.erase(all.begin() + seam - 1, all.begin() + seam + 1);
        left.shiftFrom(seam - 1, 3);
        for (size_t i = size_t(seam) - 1; i < all.size(); ++i)
            all[i] += 3;
        check(left, all);
    }
}

void tst_OffsetIndex::largestStepInsideChunks()
{
    // Runs of small steps with one wide step (above 32767, so a signed 16-bit difference
    // would turn negative) at every place of a chunk, those taken eight at a time and the
    // few left over after them.
    for (const qint64 wide : {qint64(2), qint64(40000), qint64(65000)}) {
        for (int at = 0; at < 44; ++at) {
            OffsetIndex index(64);
            std::vector<qint64> model;
            qint64 next = 5;
            for (int i = 0; i < 45; ++i)
                model.push_back(next += (i == at + 1 ? wide : 1));
            index.insert(0, model.data(), qint64(model.size()));
            QVERIFY2(index.largestStep(model.front(), model.back()) == wide,
                     qPrintable(QStringLiteral("wide step %1 at %2").arg(wide).arg(at)));
        }
    }
}

void tst_OffsetIndex::twoBytesAValue()
{
    // A million line starts, appended in batches as a load does: about 2 bytes each.
    OffsetIndex index;
    std::vector<qint64> batch;
    qint64 next = 0;
    for (int b = 0; b < 250; ++b) {
        batch.clear();
        for (int i = 0; i < 4000; ++i)
            batch.push_back(next += 1 + (i % 7));
        index.insert(index.count(), batch.data(), qint64(batch.size()));
    }
    QCOMPARE(index.count(), qint64(1000000));
    const double perValue = double(index.memoryUsed()) / double(index.count());
    QVERIFY2(perValue >= 2.0 && perValue <= 2.4, qPrintable(QString::number(perValue)));
}

void tst_OffsetIndex::textBuilder()
{
    // Pieces of any size, appended or read into the room it gives, fill whole blocks;
    // what it hands over is the bytes in order, and a document takes the blocks as its
    // chunks without copying them.
    TextBuilder builder(64);
    std::string model;
    QRandomGenerator random(3);
    for (int step = 0; step < 200; ++step) {
        std::string piece(size_t(random.bounded(150)), '\0');
        for (char &c : piece)
            c = "ab\r\n"[random.bounded(4)];
        if (step % 2) {
            builder.append(piece.data(), qint64(piece.size()));
        } else {
            for (size_t done = 0; done < piece.size();) {
                qint64 room = 0;
                char *to = builder.space(qint64(piece.size() - done), &room);
                QVERIFY(room >= 1 && room <= 64);
                std::memcpy(to, piece.data() + done, size_t(room));
                builder.appended(room);
                done += size_t(room);
            }
        }
        model += piece;
    }
    qint64 room = 0;
    builder.space(10, &room); // room never used: not part of the text
    QCOMPARE(builder.length(), qint64(model.size()));
    const TextSnapshot text = builder.take();
    QCOMPARE(builder.length(), qint64(0));
    QCOMPARE(text.toByteArray(), QByteArray::fromStdString(model));
    QList<const char *> blocks;
    QVERIFY(text.forEachPiece([&](const char *data, qint64 count) {
        blocks.append(data);
        return count == 64 || blocks.size() == qsizetype(model.size() / 64) + 1;
    }));

    TextDocument doc(TextDocument::Chunking{64, 8});
    doc.setText(text);
    QCOMPARE(doc.text(), QByteArray::fromStdString(model));
    QList<const char *> chunks;
    doc.snapshot().forEachPiece([&](const char *data, qint64) {
        chunks.append(data);
        return true;
    });
    QCOMPARE(chunks, blocks);
    qint64 lines = 1;
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i] == '\n' ||
            (model[i] == '\r' && (i + 1 == model.size() || model[i + 1] != '\n')))
            ++lines;
    }
    QCOMPARE(doc.lineCount(), lines);
}

// Blocks whose bytes a lender gives: the builder takes them while the lender has them
// and the heap's after; each comes back to the lender once, when its last holder (here
// the document that took the text over) lets go of it.
void tst_OffsetIndex::textBuilderWithLender()
{
    class Lender final : public SharedBytes::Lender
    {
    public:
        char *lend(qint64 capacity) override
        {
            if (capacity != 64 || lent == 3)
                return nullptr;
            return memory + 64 * lent++;
        }
        void takeBack(char *bytes, qint64 capacity) noexcept override
        {
            back.push_back(qint64(bytes - memory));
            sizes.push_back(capacity);
        }
        char memory[3 * 64];
        int lent = 0;
        std::vector<qint64> back; // offsets of the blocks given back, in order
        std::vector<qint64> sizes;
    } lender;

    QByteArray model;
    for (int i = 0; i < 300; ++i)
        model += char('a' + i % 26);
    {
        TextDocument doc(TextDocument::Chunking{64, 8});
        {
            TextBuilder builder(64, &lender);
            builder.append(model.constData(), model.size());
            QCOMPARE(lender.lent, 3);
            doc.setText(builder.take());
        }
        QCOMPARE(doc.text(), model);
        QCOMPARE(doc.snapshot().toByteArray().left(3 * 64), QByteArray(lender.memory, 3 * 64));
        // Typing into the full first block moves its chunk to the heap: that block
        // comes back at once, the others stay lent.
        doc.setSelection(10, 10);
        doc.typeText("xyz");
        model.insert(10, "xyz");
        QCOMPARE(doc.text(), model);
        QCOMPARE(lender.back, std::vector<qint64>{0});
    }
    std::sort(lender.back.begin(), lender.back.end());
    QCOMPARE(lender.back, (std::vector<qint64>{0, 64, 128}));
    QCOMPARE(lender.sizes, (std::vector<qint64>{64, 64, 64}));
}

QTEST_GUILESS_MAIN(tst_OffsetIndex)
#include "tst_offsetindex.moc"
