/*
 * Drives MarqueeStep one tick at a time against a FakeTarget and compares the text it holds after
 * every tick. The rows give a message, a starting position and the text already shown; step()
 * carries position and target from tick to tick, since a step changes both. Positions count from
 * 1: a tick inside the message appends that one character, and a tick at any other position
 * replaces the text with a single space and goes back to 1. The built-in memo message is also
 * checked by itself.
 */
#include "marquee.h"
#include "messages.h"
#include "typing.h"

#include <QTest>
#include <limits>

namespace {

// Stands in for a caption or a memo: it only holds the text it shows.
struct FakeTarget {
    Text text;
    Text GetText() const { return text; }
    void SetText(const Text& newText) { text = newText; }
};

} // namespace

class TestMarquee : public QObject {
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void memoMessageIsPlainAscii();
};

void TestMarquee::step_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<int>("finalPosition");

    // The ends of the 32-bit range, where moving the position before comparing it with the message
    // length could overflow.
    const int max = std::numeric_limits<std::int32_t>::max();
    const int min = std::numeric_limits<std::int32_t>::min();
    using List = QList<QByteArray>;

    // Only the first cycle lacks a leading space: a reset leaves one behind and the next cycle
    // types after it. The ninth tick types "a" again, so the position ends at 2.
    QTest::newRow("first cycle types into an empty target, then resets")
        << QByteArray("abc") << 1 << QByteArray("")
        << List { "a", "ab", "abc", " ", " a", " ab", " abc", " ", " a" } << 2;
    QTest::newRow("cycle from a single space") << QByteArray("abc") << 1 << QByteArray(" ")
                                               << List { " a", " ab", " abc", " ", " a" } << 2;
    QTest::newRow("armed half-way keeps what the target shows")
        << QByteArray("abc") << 1 << QByteArray("ab") << List { "aba", "abab", "ababc", " " } << 1;
    QTest::newRow("continues from a middle position")
        << QByteArray("abc") << 2 << QByteArray("") << List { "b", "bc", " ", " a" } << 2;
    QTest::newRow("empty message resets on every tick")
        << QByteArray("") << 1 << QByteArray("xyz") << List { " ", " ", " " } << 1;
    // The reset takes a whole tick: 0 becomes 1 with nothing typed, then "a" and "b" move it on to
    // 3.
    QTest::newRow("position 0, never armed, is a reset")
        << QByteArray("abc") << 0 << QByteArray("Memo1") << List { " ", " a", " ab" } << 3;
    QTest::newRow("negative position is a reset")
        << QByteArray("abc") << -5 << QByteArray("x") << List { " ", " a" } << 2;
    QTest::newRow("one past the end is a reset")
        << QByteArray("abc") << 4 << QByteArray("abc") << List { " ", " a" } << 2;
    QTest::newRow("far past the end is a reset")
        << QByteArray("abc") << max << QByteArray("abc") << List { " ", " a" } << 2;
    QTest::newRow("most negative position is a reset")
        << QByteArray("abc") << min << QByteArray("abc") << List { " " } << 1;
    QTest::newRow("8-bit characters are typed one byte at a time")
        << QByteArray("\xe9\xff") << 1 << QByteArray("")
        << List { "\xe9", "\xe9\xff", " ", " \xe9" } << 2;

    // Two whole cycles of each built-in message, from the text its target shows
    // right after arming: every character is typed once a cycle, in order.
    const QByteArray caption = QByteArray::fromStdString(CaptionMessageText);
    const QByteArray memo = QByteArray::fromStdString(MemoMessageText);
    QTest::newRow("the caption, from the empty title")
        << caption << 1 << QByteArray("")
        << Typing<QByteArray>("", caption) + Typing<QByteArray>(" ", caption) << 1;
    QTest::newRow("the credits, from the single space")
        << memo << 1 << QByteArray(" ")
        << Typing<QByteArray>(" ", memo) + Typing<QByteArray>(" ", memo) << 1;
}

void TestMarquee::step()
{
    QFETCH(QByteArray, message);
    QFETCH(int, position);
    QFETCH(QByteArray, shown);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, finalPosition);

    const Text text = message.toStdString();
    std::int32_t pos = position;
    FakeTarget target { shown.toStdString() };
    for (qsizetype tick = 0; tick < expected.size(); ++tick) {
        MarqueeStep(text, pos, target);
        QCOMPARE(QByteArray::fromStdString(target.text), expected[tick]);
    }
    // The text alone can't show where the next tick would type, so the position is compared too.
    QCOMPARE(pos, finalPosition);
}

// The memo shows the message on lines of its own making, and assistive tools
// read it as one text: it holds no line break nor anything but plain ASCII.
void TestMarquee::memoMessageIsPlainAscii()
{
    // An empty message would otherwise pass, as the loop below would have nothing to check.
    QVERIFY(!MemoMessageText.empty());
    // A byte above 127 fails either way: as a signed char it is below the space, as an unsigned
    // one above '~'.
    for (char c : MemoMessageText)
        QVERIFY2(c >= ' ' && c <= '~', "the memo message is one line of plain ASCII");
}

QTEST_GUILESS_MAIN(TestMarquee)
#include "test_marquee.moc"
