/*
 * Tests the wording of an error box and the way failures thrown in timer handlers turn into boxes.
 * The text and detail tests compare plain function results row by row. The other two build a
 * TApplication with a form, let a TTimer throw EReadError, and must then act while the box is up,
 * so their reading and clicking runs from WaitFor's condition or from a polling QTimer. What those
 * callbacks record in local variables is checked after the wait has ended.
 */
#include "application.h"
#include "boxes.h"
#include "errorbox.h"
#include "errors.h"
#include "forms.h"
#include "timer.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A copy of what a box showed, taken while it is open, since the checks run after it has been
// dismissed.
struct SeenBox {
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    // The smaller of the two timers' tick counts from first sight of the box to its dismissal. It
    // is measured for the first box alone and stays 0 for a later one.
    int ticksWhileOpen = 0;
    qsizetype mostOpen = 0;
};

SeenBox Seen(const QMessageBox* box)
{
    // The values follow the order in which the members are declared. The two counters keep their
    // initial 0 and are filled in later by the probe.
    SeenBox seen { box->windowTitle(), box->text(), box->informativeText(), box->icon(), {} };
    for (QAbstractButton* button : box->buttons())
        seen.buttons.append(box->standardButton(button));
    return seen;
}

// What happens between the first box's dismissal and the next failure.
enum class Meanwhile { Nothing, FileRead, OtherFileRead, FormShown };

} // namespace

// Lets QtTest keep the enum in a data column. It stands outside the unnamed namespace because the
// macro specialises a template of Qt's.
Q_DECLARE_METATYPE(Meanwhile)

// The error box's rules, through the application object that hands it every
// failure: one box at a time, each failure once while it lasts, and the box's
// texts.
class TestErrorBox : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxDetail_data();
    void errorBoxDetail();
    void errorBoxTitle_data();
    void errorBoxTitle();
    void failureIsReportedOnceWhileItLasts_data();
    void failureIsReportedOnceWhileItLasts();
};

void TestErrorBox::errorBoxText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("letter") << QByteArray("Stream read error") << QByteArray("Stream read error.");
    QTest::newRow("full stop") << QByteArray("Done.") << QByteArray("Done.");
    // The rows surround the full stop in character order: '!' (0x21) and '-' (0x2D) come before
    // '.' (0x2E) and get nothing added, while '/' (0x2F) comes after it and gets a full stop.
    QTest::newRow("sorts before the full stop") << QByteArray("Why!") << QByteArray("Why!");
    QTest::newRow("hyphen, just before") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("slash, just after") << QByteArray("a/") << QByteArray("a/.");
    // 0xE9 is negative where char is signed, so a signed comparison would sort it before the full
    // stop and add none.
    QTest::newRow("8-bit letter") << QByteArray("caf\xe9") << QByteArray("caf\xe9.");
    // There is no last character to look at, and no lone full stop may appear.
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestErrorBox::errorBoxText()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(ErrorBoxText(message.toStdString())), text);
}

void TestErrorBox::errorBoxDetail_data()
{
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QString>("detail");
    QTest::newRow("file and reason")
        << QByteArray("/home/ana/pic1.bmp") << QByteArray("No such file or directory")
        << "/home/ana/pic1.bmp: No such file or directory.";
    QTest::newRow("a reason that ends in a number")
        << QByteArray("/tmp/pic2.bmp") << QByteArray("Its headers announce 90")
        << "/tmp/pic2.bmp: Its headers announce 90.";
    // Without a reason the path stands alone, with neither the colon nor a closing full stop.
    QTest::newRow("a file, no reason")
        << QByteArray("/tmp/pic1.bmp") << QByteArray() << "/tmp/pic1.bmp";
    QTest::newRow("no file, no reason") << QByteArray() << QByteArray() << "";
    // A file name is in UTF-8, as Qt takes every locale's to be on Unix,
    // though the program's own texts are Latin-1.
    QTest::newRow("a UTF-8 folder")
        << QByteArray("/home/j\xc3\xbcrgen/pic1.bmp") << QByteArray("Is a directory")
        << QString::fromUtf8("/home/j\u00fcrgen/pic1.bmp: Is a directory.");
}

void TestErrorBox::errorBoxDetail()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, reason);
    QFETCH(QString, detail);
    QCOMPARE(ErrorBoxDetail(fileName.toStdString(), reason.toStdString()), detail);
}

void TestErrorBox::errorBoxTitle_data()
{
    QTest::addColumn<QByteArray>("programPath");
    QTest::addColumn<QString>("title");
    // The title ends at the first dot after the folder, not the last: cutting only ".bin" would
    // leave "typewriter.x86_64".
    QTest::newRow("folder and extensions")
        << QByteArray("/opt/bin/typewriter.x86_64.bin") << "typewriter";
    QTest::newRow("no folder, no extension") << QByteArray("typewriter") << "typewriter";
    QTest::newRow("UTF-8, as file names are")
        << QByteArray("/home/ana/schreibmaschine-\xc3\xbc.bin")
        << QString::fromUtf8("schreibmaschine-\u00fc");
}

void TestErrorBox::errorBoxTitle()
{
    QFETCH(QByteArray, programPath);
    QFETCH(QString, title);
    TApplication application(programPath.constData());
    TForm* form = nullptr;
    application.CreateForm(form);
    // The timer is switched off before the throw, because nothing after the throw runs and the
    // next tick, 10 ms later, would fail again.
    TTimer failing(form, { .Interval = 10, .OnTimer = [&] {
                              failing.SetEnabled(false);
                              throw EReadError("Stream read error");
                          } });
    form->Show();
    // Read and closed from inside the box's own event loop.
    QString shown;
    QVERIFY2(WaitFor(
                 [&] {
                     for (QMessageBox* box : OpenBoxes()) {
                         shown = box->windowTitle();
                         box->accept();
                     }
                     // The string is null until a title has been copied into it, so the wait ends
                     // once a box has been read and accepted.
                     return !shown.isNull();
                 },
                 20000),
        "no error box opened");
    QCOMPARE(shown, title);
}

void TestErrorBox::failureIsReportedOnceWhileItLasts_data()
{
    // The failure after the first box was dismissed, and what happened in between.
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("reportedAgain");
    const QByteArray file = "/tmp/pic1.bmp";
    const QByteArray message = "Stream read error";
    QTest::newRow("the same") << file << message << Meanwhile::Nothing << false;
    QTest::newRow("the same, another file read")
        << file << message << Meanwhile::OtherFileRead << false;
    QTest::newRow("the same, its file read") << file << message << Meanwhile::FileRead << true;
    QTest::newRow("the same, the form shown") << file << message << Meanwhile::FormShown << true;
    QTest::newRow("another message")
        << file << QByteArray("Bitmap image is not valid") << Meanwhile::Nothing << true;
    QTest::newRow("another file, the same message")
        << QByteArray("/tmp/pic2.bmp") << message << Meanwhile::Nothing << true;
}

// A failing handler: one box, with its icon and one OK, while every timer, the
// failing one too, goes on ticking; failures meanwhile open no second box. Once
// it is dismissed, the failure lasting opens no box again, until its file has
// been read or the form is shown again; another failure opens one.
void TestErrorBox::failureIsReportedOnceWhileItLasts()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, message);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, reportedAgain);
    TApplication application("typewriter");
    TForm* form = nullptr;
    application.CreateForm(form);
    // The handler captures these strings by reference, so the probe can turn the lasting failure
    // into the row's next one without touching the timer.
    std::string failingFile = "/tmp/pic1.bmp";
    std::string failingMessage = "Stream read error";
    std::string failingReason = "The file ends after 60 bytes; its headers announce 90";
    int failures = 0;
    int otherTicks = 0;
    TTimer failing(form, { .Interval = 30, .OnTimer = [&] {
                              ++failures;
                              throw EReadError(failingMessage, failingFile, failingReason);
                          } });
    TTimer other(form, { .Interval = 30, .OnTimer = [&] { ++otherTicks; } });
    form->Show();

    QList<SeenBox> seen;
    int failuresAtOpen = 0;
    int otherAtOpen = 0;
    // -1 means that the first box is still to be dismissed; the final wait tests for it.
    int failuresAtDismissal = -1;
    QTimer probe;
    connect(&probe, &QTimer::timeout, &application, [&] {
        const QList<QMessageBox*> boxes = OpenBoxes();
        if (boxes.isEmpty())
            return;
        QMessageBox* box = boxes.first();
        // The mark sits on the box itself, so each box is recorded once however often the probe
        // finds it open.
        if (box->property("seen").isNull()) {
            box->setProperty("seen", true);
            failuresAtOpen = failures;
            otherAtOpen = otherTicks;
            seen.append(Seen(box));
        }
        seen.last().mostOpen = std::max(seen.last().mostOpen, boxes.size());
        // The first box is held until both timers have ticked five more times: opened at 1 failure
        // and 0 other ticks, it stays until 6 and 5. A later box is clicked away at once.
        if (seen.size() > 1 || failures < failuresAtOpen + 5 || otherTicks < otherAtOpen + 5) {
            if (seen.size() > 1)
                box->button(QMessageBox::Ok)->click();
            return;
        }
        // Taking the smaller count makes the later check for at least 5 hold for both timers.
        seen.last().ticksWhileOpen = std::min(failures - failuresAtOpen, otherTicks - otherAtOpen);
        box->button(QMessageBox::Ok)->click();
        failuresAtDismissal = failures;
        failingFile = fileName.toStdString();
        failingMessage = message.toStdString();
        // The reason changes in every row, including those that expect no second box, so a new
        // reason alone does not make a failure a new one.
        failingReason = "It is 40000 pixels wide";
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::FileRead:
            // This is the first failure's file, whatever file the row fails on next.
            application.FileRead("/tmp/pic1.bmp");
            break;
        case Meanwhile::OtherFileRead:
            application.FileRead("/tmp/pic2.bmp");
            break;
        case Meanwhile::FormShown:
            // The form is already visible here; calling Show again is what has to count.
            form->Show();
            break;
        }
    });
    probe.start(10);

    // Ten failures after the dismissal, any of them would have opened a box.
    QVERIFY2(WaitFor(
                 [&] {
                     // Dismissed at 6 failures, the wait runs until 16. It also needs every box
                     // gone, so that a second one has been recorded and clicked away before the
                     // checks.
                     return failuresAtDismissal >= 0 && failures >= failuresAtDismissal + 10
                         && OpenBoxes().isEmpty();
                 },
                 30000),
        "the first box was not dismissed, or the failures stopped");
    failing.SetEnabled(false);
    // Comes first because first() and last() need a list that is not empty.
    QVERIFY(!seen.isEmpty());
    const SeenBox& first = seen.first();
    QCOMPARE(first.title, QString("typewriter"));
    QCOMPARE(first.text, QString("Stream read error."));
    QCOMPARE(first.detail,
        QString("/tmp/pic1.bmp: The file ends after 60 bytes; its headers announce 90."));
    QCOMPARE(first.icon, QMessageBox::Critical);
    QCOMPARE(first.buttons, QList { QMessageBox::Ok });
    QVERIFY(first.ticksWhileOpen >= 5);
    QCOMPARE(first.mostOpen, 1);
    // The exact count also rules out a third box, although the second failure may go on after its
    // own box is dismissed.
    QCOMPARE(seen.size(), reportedAgain ? 2 : 1);
    if (reportedAgain) {
        QCOMPARE(seen.last().text, ToQString(ErrorBoxText(message.toStdString())));
        // Latin-1 will do for these file names because they are plain ASCII, which reads the same
        // in UTF-8.
        QCOMPARE(seen.last().detail, QString::fromLatin1(fileName) + ": It is 40000 pixels wide.");
    }
}

int main(int argc, char* argv[])
{
    // No application object is made here: the tests that need one build their own, which lets
    // errorBoxTitle pass a different program path for each row.
    TestErrorBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_errorbox.moc"
