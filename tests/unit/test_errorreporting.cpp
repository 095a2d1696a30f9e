// The reporting rules of the error boxes, with no window: which failures open a
// box, and how the box of each opens.

#include "errorreporting.h"

#include <QList>
#include <QTest>

namespace {

// The rules tell forms apart by their addresses alone, which never lead to a
// form: any two places stand for the program's two forms.
char places[2];
TForm* const Main = reinterpret_cast<TForm*>(&places[0]);
TForm* const About = reinterpret_cast<TForm*>(&places[1]);

const TFailure Missing { About, "/tmp/pic1.bmp", "Cannot open file pic1.bmp",
    "No such file or directory" };
const TFailure OtherFile { About, "/tmp/pic2.bmp", "Cannot open file pic2.bmp",
    "No such file or directory" };
const TFailure OtherMessage { About, "/tmp/pic1.bmp", "Bitmap image is not valid",
    "It is 40000 pixels wide" };
const TFailure OtherReason { About, "/tmp/pic1.bmp", "Cannot open file pic1.bmp",
    "Permission denied" };
const TFailure OnTheMainForm { Main, "/tmp/pic1.bmp", "Cannot open file pic1.bmp",
    "No such file or directory" };
const TFailure NoFile { Main, {}, "Unknown error", {} };

// One thing that happens to the rules, and for a failure whether it opens a box.
struct Event {
    enum class TKind { Failure, BoxClosed, FileRead, FormShown } Kind;
    TFailure Failure;
    bool Opens = false;
};

Event Fails(const TFailure& failure, bool opens)
{
    return { Event::TKind::Failure, failure, opens };
}
Event Closed()
{
    return { Event::TKind::BoxClosed, {} };
}
Event Read(const char* fileName)
{
    return { Event::TKind::FileRead, { nullptr, fileName } };
}
Event Shown(TForm* form)
{
    return { Event::TKind::FormShown, { form } };
}

enum class Activity { Active, Away, NeverActive };

// The forms of the rows, by name.
enum class Form { None, Main, About };

TForm* Named(Form form)
{
    return form == Form::Main ? Main : form == Form::About ? About : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(QList<Event>)
Q_DECLARE_METATYPE(Activity)
Q_DECLARE_METATYPE(TBoxPlan::TStep)
Q_DECLARE_METATYPE(Form)

class TestErrorReporting : public QObject {
    Q_OBJECT

private slots:
    void whatIsReported_data();
    void whatIsReported();
    void howTheBoxOpens_data();
    void howTheBoxOpens();
};

void TestErrorReporting::whatIsReported_data()
{
    QTest::addColumn<QList<Event>>("events");
    QTest::newRow("a failure") << QList { Fails(Missing, true) };
    QTest::newRow("one box at a time") << QList { Fails(Missing, true), Fails(OtherFile, false),
        Fails(OtherMessage, false), Fails(OnTheMainForm, false), Read("/tmp/pic1.bmp"),
        Shown(About), Fails(Missing, false) };
    QTest::newRow("the next box once one is closed")
        << QList { Fails(Missing, true), Closed(), Fails(OtherFile, true) };
    QTest::newRow("a failure lasting")
        << QList { Fails(Missing, true), Closed(), Fails(Missing, false), Fails(Missing, false) };
    QTest::newRow("why it failed does not make another failure")
        << QList { Fails(Missing, true), Closed(), Fails(OtherReason, false) };
    QTest::newRow("a failure without a file")
        << QList { Fails(NoFile, true), Closed(), Fails(NoFile, false) };
    QTest::newRow("its file read")
        << QList { Fails(Missing, true), Closed(), Read("/tmp/pic1.bmp"), Fails(Missing, true) };
    QTest::newRow("its file read while its box is open")
        << QList { Fails(Missing, true), Read("/tmp/pic1.bmp"), Closed(), Fails(Missing, true) };
    QTest::newRow("another file read")
        << QList { Fails(Missing, true), Closed(), Read("/tmp/pic2.bmp"), Fails(Missing, false) };
    QTest::newRow("its form shown")
        << QList { Fails(Missing, true), Closed(), Shown(About), Fails(Missing, true) };
    QTest::newRow("another form shown")
        << QList { Fails(Missing, true), Closed(), Shown(Main), Fails(Missing, false) };
    QTest::newRow("another message")
        << QList { Fails(Missing, true), Closed(), Fails(OtherMessage, true) };
    QTest::newRow("the same on another form")
        << QList { Fails(Missing, true), Closed(), Fails(OnTheMainForm, true) };
    QTest::newRow("each file once, whatever the order") << QList { Fails(Missing, true), Closed(),
        Fails(OtherFile, true), Closed(), Fails(Missing, false), Fails(OtherFile, false),
        Read("/tmp/pic2.bmp"), Fails(Missing, false), Fails(OtherFile, true) };
}

void TestErrorReporting::whatIsReported()
{
    QFETCH(QList<Event>, events);
    TErrorReporting reporting;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        switch (event.Kind) {
        case Event::TKind::Failure:
            QVERIFY2(reporting.Report(event.Failure) == event.Opens,
                qPrintable(QString("event %1: %2 opens %3")
                               .arg(i)
                               .arg(QString::fromStdString(event.Failure.Message))
                               .arg(event.Opens ? "a box" : "none")));
            break;
        case Event::TKind::BoxClosed:
            reporting.BoxClosed();
            break;
        case Event::TKind::FileRead:
            reporting.FileRead(event.Failure.FileName);
            break;
        case Event::TKind::FormShown:
            reporting.FormShown(event.Failure.Form);
            break;
        }
    }
}

void TestErrorReporting::howTheBoxOpens_data()
{
    QTest::addColumn<Form>("failing");
    QTest::addColumn<bool>("aboutShown");
    QTest::addColumn<Activity>("activity");
    QTest::addColumn<TBoxPlan::TStep>("step");
    QTest::addColumn<Form>("owner");
    QTest::addColumn<Form>("attention");
    using enum TBoxPlan::TStep;
    using enum Form;
    QTest::newRow("active, its form on show")
        << About << true << Activity::Active << Open << About << None;
    QTest::newRow("active, its form hidden")
        << About << false << Activity::Active << Open << None << None;
    QTest::newRow("active, no form failed")
        << None << true << Activity::Active << Open << None << None;
    QTest::newRow("away, its form on show")
        << About << true << Activity::Away << WaitForTheUser << About << About;
    QTest::newRow("away, its form hidden: attention on another")
        << About << false << Activity::Away << WaitForTheUser << None << Main;
    QTest::newRow("away, no form failed")
        << None << true << Activity::Away << WaitForTheUser << None << Main;
    QTest::newRow("never active, its form on show")
        << About << true << Activity::NeverActive << OpenWithoutKeyboard << About << About;
    QTest::newRow("never active, its form hidden: attention on the box")
        << About << false << Activity::NeverActive << OpenWithoutKeyboard << None << None;
}

void TestErrorReporting::howTheBoxOpens()
{
    QFETCH(Form, failing);
    QFETCH(bool, aboutShown);
    QFETCH(Activity, activity);
    QFETCH(TBoxPlan::TStep, step);
    QFETCH(Form, owner);
    QFETCH(Form, attention);
    TErrorReporting reporting;
    if (activity != Activity::NeverActive)
        reporting.Activated();
    const std::vector<TForm*> onShow
        = aboutShown ? std::vector { Main, About } : std::vector { Main };
    const TBoxPlan plan = reporting.Plan(Named(failing), onShow, activity == Activity::Active);
    QCOMPARE(plan.Step, step);
    QCOMPARE(plan.Owner, Named(owner));
    QCOMPARE(plan.Attention, Named(attention));
}

QTEST_APPLESS_MAIN(TestErrorReporting)

#include "test_errorreporting.moc"
