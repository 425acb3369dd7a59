// The memory reserve: a new that fails lets go of it before failing, a refusal being
// told spends it for that long, and it is taken again afterwards.
#include "platform/core/MemoryReserve.h"

#include <QtTest>

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MIROTYPE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIROTYPE_ASAN 1
#endif
#endif

namespace {

// More than any address space holds: the allocation fails, reserve or not.
volatile std::size_t g_tooMuch = std::numeric_limits<std::size_t>::max() / 2;
char *volatile g_kept = nullptr;

bool newThrowsBadAlloc()
{
    try {
        // Kept where the compiler cannot see it unused, so the new is not left out.
        g_kept = new char[g_tooMuch];
        g_kept[0] = 'x';
        delete[] g_kept;
        g_kept = nullptr;
        return false;
    } catch (const std::bad_alloc &) {
        return true;
    }
}

} // namespace

class tst_MemoryReserve : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failingNewLetsGoOfTheReserve_data();
    void failingNewLetsGoOfTheReserve();
    void spentWhileARefusalIsTold();
};

void tst_MemoryReserve::failingNewLetsGoOfTheReserve_data()
{
    QTest::addColumn<bool>("withReserve");
    QTest::newRow("a reserve is kept") << true;
    QTest::newRow("none is kept") << false;
}

void tst_MemoryReserve::failingNewLetsGoOfTheReserve()
{
    QFETCH(bool, withReserve);
#ifdef MIROTYPE_ASAN
    QSKIP("AddressSanitizer ends the program on an allocation that large");
#endif
    std::unique_ptr<MemoryReserve> reserve;
    if (withReserve)
        reserve = std::make_unique<MemoryReserve>(1 << 20);
    QCOMPARE(MemoryReserve::isHeld(), withReserve);
    // The handler lets go of the reserve and tries again; then the new fails as it would
    // without one: never a loop, never a null pointer.
    QVERIFY(newThrowsBadAlloc());
    QVERIFY(!MemoryReserve::isHeld());
    // Taken again once there is room, for the next time memory runs out.
    MemoryReserve::replenish();
    QCOMPARE(MemoryReserve::isHeld(), withReserve);
    reserve.reset();
    QVERIFY(!MemoryReserve::isHeld());
    QVERIFY(newThrowsBadAlloc()); // no handler of ours is left behind
}

void tst_MemoryReserve::spentWhileARefusalIsTold()
{
    const MemoryReserve reserve(1 << 20);
    {
        const MemoryReserve::Spent room;
        QVERIFY(!MemoryReserve::isHeld());
        // Released twice (a failing new while the refusal is told): no double free.
        MemoryReserve::release();
        QVERIFY(!MemoryReserve::isHeld());
    }
    QVERIFY(MemoryReserve::isHeld());
}

QTEST_GUILESS_MAIN(tst_MemoryReserve)
#include "tst_memoryreserve.moc"
