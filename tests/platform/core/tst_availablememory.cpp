// The memory and swap a new allocation may still take, as the system counts them.
#include "platform/core/AvailableMemory.h"

#include <QTest>

// Checks the count of available memory in two ways. Fixed meminfo texts with known answers go
// through AvailableMemory::fromMeminfo, where -1 stands for a text that gives no answer.
// AvailableMemory::bytes is then asked on the running system, where the figure varies and just a
// plausible range can be demanded.
class tst_AvailableMemory : public QObject
{
    Q_OBJECT

private slots:
    void meminfo_data();
    void meminfo();
    void theSystemSays();
};

void tst_AvailableMemory::meminfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("bytes");
    const QByteArray linux = "MemTotal:       24678064 kB\n"
                             "MemFree:         1000000 kB\n"
                             "MemAvailable:   18968324 kB\n"
                             "Buffers:           12345 kB\n"
                             "SwapTotal:       2097148 kB\n"
                             "SwapFree:        1048576 kB\n";
    // The two kB figures are added, then scaled: 18968324 + 1048576 = 20016900 kB, or 20497305600
    // bytes. MemFree and the totals stay out of the sum.
    QTest::newRow("memory and swap") << linux << (18968324LL + 1048576LL) * 1024;
    QTest::newRow("no swap") << QByteArray("MemAvailable:   1024 kB\nSwapFree:   0 kB\n")
                             << qint64(1024 * 1024);
    // MemFree is no substitute for MemAvailable, and SwapFree alone is no answer either.
    QTest::newRow("a kernel without MemAvailable")
        << QByteArray("MemTotal: 1000 kB\nMemFree: 500 kB\nSwapFree: 100 kB\n") << qint64(-1);
    QTest::newRow("nothing") << QByteArray() << qint64(-1);
}

void tst_AvailableMemory::meminfo()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, bytes);
    QCOMPARE(AvailableMemory::fromMeminfo(text), bytes);
}

void tst_AvailableMemory::theSystemSays()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    const qint64 available = AvailableMemory::bytes();
    // Some memory, and less than an exabyte.
    QVERIFY2(available > 0 && available < (qint64(1) << 60),
             qPrintable(QString::number(available)));
#else
    QSKIP("Only Linux and Windows tell the memory available");
#endif
}

QTEST_APPLESS_MAIN(tst_AvailableMemory)
#include "tst_availablememory.moc"
