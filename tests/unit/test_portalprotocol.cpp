#include "portalchannel.h"
#include "portalprotocol.h"
#include "setting_entries.h"

#include <QTest>
#include <variant>

namespace {

// Two owners of the portal's name in turn, as the bus names its clients.
const QString First = ":1.7";
const QString Second = ":1.9";

// The bus's news, as the connection hands it to the protocol.
struct Start { };
struct Owner {
    QString name;
};
struct Answer {
    quint64 question;
    QString sender;
    QList<TSettingEntry> entries;
};
// An answer of another shape than a ReadAll's.
struct Misshapen {
    quint64 question;
    QString sender;
};
struct Failure {
    quint64 question;
};
struct Signal {
    QString sender;
    TSettingEntry entry;
};
// The pause before asking again has passed.
struct Paused { };
using News = std::variant<Start, Owner, Answer, Misshapen, Failure, Signal, Paused>;

// The bus as the protocol sees it: what it was asked, and whether a pause runs.
struct Channel : TPortalChannel {
    void Ask(quint64 question) override { questions.append(question); }
    void Pause(int milliseconds) override
    {
        pauses.append(milliseconds);
        pausing = true;
    }
    void CancelPause() override { pausing = false; }

    QList<quint64> questions;
    QList<int> pauses;
    bool pausing = false;
};

// How the news ends: the questions asked, the pauses before asking again, and
// whether motion is reduced.
struct Outcome {
    int questions;
    QList<int> pauses;
    bool reduced;
};

} // namespace

Q_DECLARE_METATYPE(News)
Q_DECLARE_METATYPE(Outcome)

class TestPortalProtocol : public QObject {
    Q_OBJECT

private slots:
    void news_data();
    void news();
};

// Each row plays the bus's news in one order to a protocol, under GNOME with
// the user's own enable-animations where a row gives it.
void TestPortalProtocol::news_data()
{
    QTest::addColumn<std::optional<TSettingEntry>>("own");
    QTest::addColumn<QList<News>>("news");
    QTest::addColumn<Outcome>("outcome");
    const std::optional<TSettingEntry> none;

    // The orders in which the bus may tell of the owner and the answer.
    QTest::newRow("the owner before the answer")
        << none
        << QList<News> { Start {}, Owner { First }, Answer { 1, First, { StandardReduce } } }
        << Outcome { 1, {}, true };
    QTest::newRow("a portal the question starts")
        << none
        << QList<News> { Start {}, Owner { "" }, Owner { First },
               Answer { 1, First, { StandardReduce } } }
        << Outcome { 1, {}, true };
    QTest::newRow("the answer before the owner is known is asked again of the owner")
        << none
        << QList<News> { Start {}, Answer { 1, First, { StandardNoPreference } }, Owner { First },
               Answer { 2, First, { StandardReduce } } }
        << Outcome { 2, {}, true };
    QTest::newRow("an answer after the owner changed is asked again of the new one")
        << none
        << QList<News> { Start {}, Owner { First }, Owner { Second },
               Answer { 1, First, { StandardReduce } },
               Answer { 2, Second, { StandardNoPreference } } }
        << Outcome { 2, {}, false };
    QTest::newRow("an owner gone takes its answer along, the next is asked")
        << none
        << QList<News> { Start {}, Owner { First }, Answer { 1, First, { StandardReduce } },
               Owner { "" }, Owner { Second }, Answer { 2, Second, {} } }
        << Outcome { 2, {}, false };
    QTest::newRow("an owner gone with no question in flight: nothing is asked meanwhile")
        << none
        << QList<News> { Start {}, Owner { First }, Answer { 1, First, { StandardReduce } },
               Owner { "" }, Failure { 1 } }
        << Outcome { 1, {}, false };
    // The first question goes out before the bus has told the owner, so its
    // failure has the owner asked at once; the next waits.
    QTest::newRow("a failure before the owner's going: the new owner is asked at once")
        << none
        << QList<News> { Start {}, Owner { First }, Failure { 1 }, Failure { 2 }, Owner { "" },
               Owner { Second }, Answer { 3, Second, { StandardReduce } } }
        << Outcome { 3, { 1000 }, true };

    // Failures and lateness.
    QTest::newRow("a portal that keeps failing is asked again with growing pauses")
        << none
        << QList<News> { Start {}, Owner { First }, Failure { 1 }, Failure { 2 }, Paused {},
               Failure { 3 }, Paused {}, Failure { 4 }, Paused {}, Failure { 5 }, Paused {},
               Failure { 6 } }
        << Outcome { 6, { 1000, 2000, 4000, 8000 }, false };
    QTest::newRow("an answer of another shape is a failure")
        << none
        << QList<News> { Start {}, Owner { First }, Misshapen { 1, First }, Misshapen { 2, First } }
        << Outcome { 2, { 1000 }, false };
    QTest::newRow("an answer after a signal is the newer")
        << none
        << QList<News> { Start {}, Owner { First }, Signal { First, StandardReduce },
               Answer { 1, First, { StandardNoPreference } } }
        << Outcome { 1, {}, false };
    QTest::newRow("a question kept by an owner gone: the new owner is asked at once")
        << none
        << QList<News> { Start {}, Owner { First }, Failure { 1 }, Owner { Second },
               Answer { 3, Second, { StandardReduce } },
               Answer { 2, First, { StandardNoPreference } } }
        << Outcome { 3, {}, true };

    // Signals.
    QTest::newRow("a signal before the first answer is heard")
        << none << QList<News> { Start {}, Owner { First }, Signal { First, StandardReduce } }
        << Outcome { 1, {}, true };
    QTest::newRow("a signal after an error is heard")
        << none
        << QList<News> { Start {}, Owner { First }, Failure { 1 }, Failure { 2 },
               Signal { First, StandardReduce } }
        << Outcome { 2, { 1000 }, true };
    QTest::newRow("another client's signal is not")
        << none
        << QList<News> { Start {}, Owner { First }, Answer { 1, First, {} },
               Signal { Second, StandardReduce } }
        << Outcome { 1, {}, false };
    QTest::newRow("a signal before the owner is known is not")
        << none << QList<News> { Start {}, Signal { First, StandardReduce } }
        << Outcome { 1, {}, false };

    // The user's own setting, under GNOME.
    QTest::newRow("the portal's answer leaves the user's own enable-animations")
        << std::optional(GnomeReduce)
        << QList<News> { Start {}, Owner { First }, Answer { 1, First, { GnomeAnimate } } }
        << Outcome { 1, {}, true };
    QTest::newRow("the portal's signal and its going leave it too")
        << std::optional(GnomeReduce)
        << QList<News> { Start {}, Owner { First }, Answer { 1, First, {} },
               Signal { First, GnomeAnimate }, Owner { "" } }
        << Outcome { 1, {}, true };
}

void TestPortalProtocol::news()
{
    QFETCH(std::optional<TSettingEntry>, own);
    QFETCH(QList<News>, news);
    QFETCH(Outcome, outcome);

    TSettingKeys keys(TDesktop::Gnome);
    if (own) {
        keys.Claim(own->group, own->key);
        keys.TakeOwn(*own);
    }
    Channel channel;
    int changes = 0;
    TPortalProtocol protocol(keys, channel, [&changes] { ++changes; });
    for (const News& item : news) {
        std::visit(
            [&](const auto& said) {
                using Said = std::decay_t<decltype(said)>;
                if constexpr (std::is_same_v<Said, Start>)
                    protocol.Start();
                else if constexpr (std::is_same_v<Said, Owner>)
                    protocol.OwnerIs(said.name);
                else if constexpr (std::is_same_v<Said, Answer>)
                    protocol.Answered(said.question, said.sender, said.entries);
                else if constexpr (std::is_same_v<Said, Misshapen>)
                    protocol.Answered(said.question, said.sender, std::nullopt);
                else if constexpr (std::is_same_v<Said, Failure>)
                    protocol.Failed(said.question);
                else if constexpr (std::is_same_v<Said, Signal>)
                    protocol.Signalled(said.sender, said.entry);
                else {
                    // Only a pause that runs can pass.
                    QVERIFY(channel.pausing);
                    channel.pausing = false;
                    protocol.RetryDue();
                }
            },
            item);
        if (QTest::currentTestFailed())
            return;
    }

    QCOMPARE(channel.questions.size(), outcome.questions);
    for (qsizetype i = 0; i < channel.questions.size(); ++i)
        QCOMPARE(channel.questions[i], quint64(i + 1));
    QCOMPARE(channel.pauses, outcome.pauses);
    QCOMPARE(keys.Preferences().reducedMotion, outcome.reduced);
}

QTEST_GUILESS_MAIN(TestPortalProtocol)

#include "test_portalprotocol.moc"
