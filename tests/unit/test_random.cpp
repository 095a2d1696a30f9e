/*
 * Checks the draws of Random and the seeding by Randomize, which share the global RandSeed. Each
 * test sets the seed before it draws or reads it, so they don't depend on their order. A draw runs
 * from 0 up to but not including the bound, and is 0 for a bound of zero or less.
 */
#include "random.h"

#include <QDateTime>
#include <QTest>

class TestRandom : public QObject {
    Q_OBJECT

private slots:
    void coinFromClockSeeds_data();
    void coinFromClockSeeds();
    void range();
    void seedIsTheTimeOfDayInUtc();
};

// Reseeded from the clock on every tick, the draw must still be a fair coin:
// seeds a tick apart, or a millisecond apart, give both sides as often.
void TestRandom::coinFromClockSeeds_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    // 864000 steps of 100 ms make 86400000 ms, one full day.
    QTest::newRow("a tick apart over a day") << 0 << 100 << 864000;
    QTest::newRow("a millisecond apart") << 43200000 << 1 << 200000;
    QTest::newRow("around midnight") << 0 << 7 << 10000;
}

void TestRandom::coinFromClockSeeds()
{
    QFETCH(int, first);
    QFETCH(int, step);
    QFETCH(int, count);
    int zeros = 0;
    int longestRun = 0;
    int run = 0;
    // No draw is -1, so the first one starts a run of 1.
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        RandSeed = static_cast<std::uint32_t>(first + i * step);
        const int r = Random(2);
        QVERIFY(r == 0 || r == 1);
        zeros += r == 0;
        run = r == previous ? run + 1 : 1;
        longestRun = std::max(longestRun, run);
        previous = r;
    }
    const double share = double(zeros) / count;
    QVERIFY2(share > 0.48 && share < 0.52, qPrintable(QString::number(share)));
    // An even share is not enough: one side all morning and the other all afternoon would also
    // give 0.5.
    QVERIFY2(longestRun < 40, qPrintable(QString::number(longestRun)));
}

void TestRandom::range()
{
    RandSeed = 12345;
    for (std::int32_t bound : { 1, 3, 10, 1000, 2147483647 })
        for (int i = 0; i < 1000; ++i) {
            const std::int32_t r = Random(bound);
            QVERIFY(r >= 0 && r < bound);
        }
    QCOMPARE(Random(0), 0);
    QCOMPARE(Random(-5), 0);
}

void TestRandom::seedIsTheTimeOfDayInUtc()
{
    const int day = 24 * 60 * 60 * 1000;
    const int expected = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay();
    Randomize();
    QVERIFY(RandSeed < std::uint64_t(day));
    // Adding a day keeps the difference positive when midnight falls between the two readings: 5 -
    // 86399990 + 86400000 is 15 ms.
    const int apart = (static_cast<int>(RandSeed) - expected + day) % day;
    QVERIFY2(apart < 5000, qPrintable(QString::number(apart)));
}

QTEST_GUILESS_MAIN(TestRandom)
#include "test_random.moc"
