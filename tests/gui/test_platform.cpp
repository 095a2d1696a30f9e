#include "application.h"
#include "boxes.h"
#include "errors.h"
#include "forms.h"
#include "memo.h"
#include "timer.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

struct SeenBox {
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    int ticksWhileOpen = 0;
    qsizetype mostOpen = 0;
};

SeenBox Seen(const QMessageBox* box)
{
    SeenBox seen { box->windowTitle(), box->text(), box->informativeText(), box->icon(), {} };
    for (QAbstractButton* button : box->buttons())
        seen.buttons.append(box->standardButton(button));
    return seen;
}

} // namespace

class TestPlatform : public QObject {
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
    void enablingAnEnabledTimerKeepsItsInterval();
    void textCrossesAsLatin1();
    void memoJoinsItsLines_data();
    void memoJoinsItsLines();
    void formIsMovedOntoItsScreen_data();
    void formIsMovedOntoItsScreen();
    void frameFitLeavesOtherSizesAlone_data();
    void frameFitLeavesOtherSizesAlone();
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

void TestPlatform::errorBoxDetail_data()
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
    QTest::newRow("a file, no reason")
        << QByteArray("/tmp/pic1.bmp") << QByteArray() << "/tmp/pic1.bmp";
    QTest::newRow("no file, no reason") << QByteArray() << QByteArray() << "";
    // A file name is in UTF-8, as Qt takes every locale's to be on Unix,
    // though the program's own texts are Latin-1.
    QTest::newRow("a UTF-8 folder")
        << QByteArray("/home/j\xc3\xbcrgen/pic1.bmp") << QByteArray("Is a directory")
        << QString::fromUtf8("/home/j\u00fcrgen/pic1.bmp: Is a directory.");
}

void TestPlatform::errorBoxDetail()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, reason);
    QFETCH(QString, detail);
    QCOMPARE(ErrorBoxDetail(fileName.toStdString(), reason.toStdString()), detail);
}

void TestPlatform::errorBoxTitle_data()
{
    QTest::addColumn<QByteArray>("programPath");
    QTest::addColumn<QString>("title");
    QTest::newRow("folder and extensions")
        << QByteArray("/opt/bin/typewriter.x86_64.bin") << "typewriter";
    QTest::newRow("no folder, no extension") << QByteArray("typewriter") << "typewriter";
    QTest::newRow("UTF-8, as file names are")
        << QByteArray("/home/ana/schreibmaschine-\xc3\xbc.bin")
        << QString::fromUtf8("schreibmaschine-\u00fc");
}

void TestPlatform::errorBoxTitle()
{
    QFETCH(QByteArray, programPath);
    QFETCH(QString, title);
    TApplication application(programPath.constData());
    TForm* form = nullptr;
    application.CreateForm(form);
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
                     return !shown.isNull();
                 },
                 20000),
        "no error box opened");
    QCOMPARE(shown, title);
}

void TestPlatform::failureIsReportedOnceWhileItLasts_data()
{
    // The failure after the first box was dismissed, and what happened in between.
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("reportedAgain");
    const QByteArray file = "/tmp/pic1.bmp";
    const QByteArray message = "Stream read error";
    QTest::newRow("the same") << file << message << "" << false;
    QTest::newRow("the same, another file read")
        << file << message << "/tmp/pic2.bmp read" << false;
    QTest::newRow("the same, its file read") << file << message << "/tmp/pic1.bmp read" << true;
    QTest::newRow("the same, the form shown") << file << message << "form shown" << true;
    QTest::newRow("another message")
        << file << QByteArray("Bitmap image is not valid") << "" << true;
    QTest::newRow("another file, the same message")
        << QByteArray("/tmp/pic2.bmp") << message << "" << true;
}

// A failing handler: one box, with its icon and one OK, while every timer, the
// failing one too, goes on ticking; failures meanwhile open no second box. Once
// it is dismissed, the failure lasting opens no box again, until its file has
// been read or the form is shown again; another failure opens one.
void TestPlatform::failureIsReportedOnceWhileItLasts()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, message);
    QFETCH(QString, meanwhile);
    QFETCH(bool, reportedAgain);
    TApplication application("typewriter");
    TForm* form = nullptr;
    application.CreateForm(form);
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
    int failuresAtDismissal = -1;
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
            seen.append(Seen(box));
        }
        seen.last().mostOpen = std::max(seen.last().mostOpen, boxes.size());
        if (seen.size() > 1 || failures < failuresAtOpen + 5 || otherTicks < otherAtOpen + 5) {
            if (seen.size() > 1)
                box->button(QMessageBox::Ok)->click();
            return;
        }
        seen.last().ticksWhileOpen = std::min(failures - failuresAtOpen, otherTicks - otherAtOpen);
        box->button(QMessageBox::Ok)->click();
        failuresAtDismissal = failures;
        failingFile = fileName.toStdString();
        failingMessage = message.toStdString();
        failingReason = "It is 40000 pixels wide";
        if (meanwhile == "form shown")
            form->Show();
        else if (meanwhile.endsWith(" read"))
            application.FileRead(meanwhile.chopped(5).toStdString());
    });
    probe.start(10);

    // Ten failures after the dismissal, any of them would have opened a box.
    QVERIFY2(WaitFor(
                 [&] {
                     return failuresAtDismissal >= 0 && failures >= failuresAtDismissal + 10
                         && OpenBoxes().isEmpty();
                 },
                 30000),
        "the first box was not dismissed, or the failures stopped");
    failing.SetEnabled(false);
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
    QCOMPARE(seen.size(), reportedAgain ? 2 : 1);
    if (reportedAgain) {
        QCOMPARE(seen.last().text, ToQString(ErrorBoxText(message.toStdString())));
        QCOMPARE(seen.last().detail, QString::fromLatin1(fileName) + ": It is 40000 pixels wide.");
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

// Qt's offscreen screen is 800 by 800, all of it available.
void TestPlatform::formIsMovedOntoItsScreen_data()
{
    QTest::addColumn<QRect>("described");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("inside") << QRect(216, 142, 336, 191) << QRect(216, 142, 336, 191);
    QTest::newRow("touching the right and bottom edges")
        << QRect(464, 609, 336, 191) << QRect(464, 609, 336, 191);
    QTest::newRow("past the right edge") << QRect(600, 100, 336, 191) << QRect(464, 100, 336, 191);
    QTest::newRow("past the bottom edge") << QRect(100, 700, 336, 191) << QRect(100, 609, 336, 191);
    QTest::newRow("past both") << QRect(700, 750, 336, 191) << QRect(464, 609, 336, 191);
    QTest::newRow("above and left of the screen")
        << QRect(-50, -20, 336, 191) << QRect(0, 0, 336, 191);
    QTest::newRow("as wide as the screen") << QRect(100, 100, 800, 191) << QRect(0, 100, 800, 191);
    QTest::newRow("wider than the screen") << QRect(100, 100, 900, 191) << QRect(0, 100, 800, 191);
    QTest::newRow("taller than the screen") << QRect(100, 500, 336, 900) << QRect(100, 0, 336, 800);
    QTest::newRow("larger both ways, left of the screen")
        << QRect(-30, 40, 856, 1000) << QRect(0, 0, 800, 800);
}

// Moved just far enough onto the available area, and made no larger than it;
// the controls keep their described places.
void TestPlatform::formIsMovedOntoItsScreen()
{
    QFETCH(QRect, described);
    QFETCH(QRect, placed);
    TApplication application("typewriter");
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    TForm form({ .Bounds = { .Left = described.left(),
                     .Top = described.top(),
                     .Width = described.width(),
                     .Height = described.height() } });
    QWidget control;
    PlaceControl(&control, &form, { .Left = 24, .Top = 112, .Width = 75, .Height = 25 });
    form.Show();
    QTRY_COMPARE(form.frameGeometry(), placed);
    QCOMPARE(control.geometry(), QRect(24, 112, 75, 25));
}

void TestPlatform::frameFitLeavesOtherSizesAlone_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QSize>("kept");
    // The offscreen frame is 2 pixels all round.
    QTest::newRow("nothing") << "" << QSize(296, 146);
    QTest::newRow("resized") << "resized" << QSize(350, 160);
    QTest::newRow("maximised") << "maximised" << QSize(796, 796);
}

// A form shown again keeps the size it had when it was hidden: the described
// one, fitted to the frame once, or one given since, which the fit must not undo.
void TestPlatform::frameFitLeavesOtherSizesAlone()
{
    QFETCH(QString, meanwhile);
    QFETCH(QSize, kept);
    TApplication application("typewriter");
    TForm form({ .Bounds = { .Left = 40, .Top = 30, .Width = 300, .Height = 150 } });
    form.Show();
    QTRY_COMPARE(form.frameGeometry(), QRect(40, 30, 300, 150));
    if (meanwhile == "resized")
        form.resize(kept);
    else if (meanwhile == "maximised")
        form.setWindowState(Qt::WindowMaximized);
    QTRY_COMPARE(form.size(), kept);
    form.hide();
    form.Show();
    QTRY_VERIFY(form.windowHandle()->isExposed());
    QCoreApplication::processEvents();
    QCOMPARE(form.size(), kept);
}

int main(int argc, char* argv[])
{
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
