#include "application.h"
#include "error_boxes.h"
#include "errors.h"
#include "forms.h"
#include "memo.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    int ticksWhileOpen = 0;
    qsizetype mostOpen = 0;
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void errorReport();
    void enablingAnEnabledTimerKeepsItsInterval();
    void textCrossesAsLatin1();
    void memoJoinsItsLines_data();
    void memoJoinsItsLines();
};

void TestPlatform::errorBoxText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("letter") << QByteArray("Stream read error") << QByteArray("Stream read error.");
    QTest::newRow("full stop") << QByteArray("Done.") << QByteArray("Done.");
    QTest::newRow("sorts before the full stop") << QByteArray("Why!") << QByteArray("Why!");
    QTest::newRow("hyphen, just before") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("slash, just after") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("8-bit letter") << QByteArray("caf\xe9") << QByteArray("caf\xe9.");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestPlatform::errorBoxText()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(ErrorBoxText(message.toStdString())), text);
}

// A failing handler: one box, titled with the program's file name cut at its
// first full stop, while every timer, the failing one too, goes on ticking;
// failures meanwhile open no second box; once it is closed the next failure is
// reported again.
void TestPlatform::errorReport()
{
    TApplication application("/opt/bin/typewriter.x86_64.bin");
    TForm* form = nullptr;
    application.CreateForm(form);
    int failures = 0;
    int otherTicks = 0;
    TTimer failing(form, { .Interval = 30, .OnTimer = [&] {
                              ++failures;
                              throw EReadError("Stream read error");
                          } });
    TTimer other(form, { .Interval = 30, .OnTimer = [&] { ++otherTicks; } });
    form->Show();

    QList<SeenBox> seen;
    int failuresAtOpen = 0;
    int otherAtOpen = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, &application, [&] {
        const QList<QMessageBox*> boxes = OpenBoxes();
        if (boxes.isEmpty())
            return;
        QMessageBox* box = boxes.first();
        if (box->property("seen").isNull()) {
            box->setProperty("seen", true);
            failuresAtOpen = failures;
            otherAtOpen = otherTicks;
            SeenBox now { box->windowTitle(), box->text(), box->icon(), {} };
            for (QAbstractButton* button : box->buttons())
                now.buttons.append(box->standardButton(button));
            seen.append(now);
        }
        seen.last().mostOpen = std::max(seen.last().mostOpen, boxes.size());
        if (failures >= failuresAtOpen + 5 && otherTicks >= otherAtOpen + 5) {
            seen.last().ticksWhileOpen
                = std::min(failures - failuresAtOpen, otherTicks - otherAtOpen);
            if (seen.size() == 2)
                failing.SetEnabled(false);
            box->button(QMessageBox::Ok)->click();
        }
    });
    probe.start(10);

    QTRY_VERIFY_WITH_TIMEOUT(seen.size() == 2 && OpenBoxes().isEmpty(), 30000);
    for (const SeenBox& box : seen) {
        QCOMPARE(box.title, QString("typewriter"));
        QCOMPARE(box.text, QString("Stream read error."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QList { QMessageBox::Ok });
        QVERIFY(box.ticksWhileOpen >= 5);
        QCOMPARE(box.mostOpen, 1);
    }
}

// Enabling an enabled timer again and again, faster than its interval, must not
// hold its ticks back.
void TestPlatform::enablingAnEnabledTimerKeepsItsInterval()
{
    TApplication application("typewriter");
    int ticks = 0;
    TTimer timer(&application, { .Interval = 300, .OnTimer = [&] { ++ticks; } });
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            timer.SetEnabled(true);
            return ticks >= 3;
        }(),
        30000);
    QVERIFY(timer.Enabled());
}

void TestPlatform::textCrossesAsLatin1()
{
    TApplication application("typewriter");
    TForm* form = nullptr;
    application.CreateForm(form);
    TMemo memo(form, {});
    const Text text = "caf\xe9 \xff";
    form->SetCaption(text);
    memo.SetText(text);
    QCOMPARE(form->windowTitle(), QString::fromUtf8("caf\u00e9 \u00ff"));
    QVERIFY(form->Caption() == text);
    QVERIFY(memo.GetText() == text);
}

void TestPlatform::memoJoinsItsLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << QStringList { "Memo1" } << "Memo1";
    QTest::newRow("an empty first line") << QStringList { "", "a" } << "\na";
    QTest::newRow("an empty line between") << QStringList { "a", "", "b" } << "a\n\nb";
    QTest::newRow("no lines") << QStringList {} << "";
}

void TestPlatform::memoJoinsItsLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    TApplication application("typewriter");
    TForm* form = nullptr;
    application.CreateForm(form);
    TMemoDescription description;
    for (const QString& line : lines)
        description.Lines.push_back(ToText(line));
    TMemo memo(form, description);
    QCOMPARE(ToQString(memo.GetText()), text);
}

int main(int argc, char* argv[])
{
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
