#include "application.h"
#include "boxes.h"
#include "errorbox.h"
#include "errors.h"
#include "forms.h"
#include "timer.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

// What a box showed, and how it stood among the windows.
struct SeenBox {
    QString title;
    QString text;
    QString detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;

    bool operator==(const SeenBox&) const = default;
};

SeenBox Seen(const QMessageBox* box)
{
    SeenBox seen { box->windowTitle(), box->text(), box->informativeText(), box->icon(), {},
        box->parentWidget(), box->windowModality() };
    for (QAbstractButton* button : box->buttons())
        seen.buttons.append(box->standardButton(button));
    return seen;
}

} // namespace

// The error box as it shows a failure that the application object hands it:
// its texts and title, the form it belongs to, and the timers going on behind
// it. Which failures open a box is test_errorreporting's.
class TestErrorBox : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxDetail_data();
    void errorBoxDetail();
    void errorBoxTitle_data();
    void errorBoxTitle();
    void aBoxBelongsToItsFormOnShow_data();
    void aBoxBelongsToItsFormOnShow();
    void aBoxShowsFileNamesAsTheyAre();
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

void TestErrorBox::aBoxBelongsToItsFormOnShow_data()
{
    QTest::addColumn<bool>("formShown");
    QTest::newRow("its form on show") << true;
    QTest::newRow("its form hidden") << false;
}

// A failing handler of a second form: one box, with its icon and one OK, modal
// to that form on show or else a window of its own, while every timer, the
// failing one too, goes on ticking.
void TestErrorBox::aBoxBelongsToItsFormOnShow()
{
    QFETCH(bool, formShown);
    TApplication application("typewriter");
    TForm* main = nullptr;
    TForm* form = nullptr;
    application.CreateForm(main);
    application.CreateForm(form);
    int failures = 0;
    int otherTicks = 0;
    TTimer failing(form, { .Interval = 30, .OnTimer = [&] {
                              ++failures;
                              throw EReadError("Stream read error", "/tmp/pic1.bmp",
                                  "The file ends after 60 bytes; its headers announce 90");
                          } });
    TTimer other(main, { .Interval = 30, .OnTimer = [&] { ++otherTicks; } });
    main->Show();
    if (formShown)
        form->Show();

    std::optional<SeenBox> seen;
    Qt::WindowFlags shownFlags;
    qsizetype mostOpen = 0;
    int failuresAtOpen = 0;
    int otherAtOpen = 0;
    bool dismissed = false;
    QVERIFY2(WaitFor(
                 [&] {
                     const QList<QMessageBox*> boxes = OpenBoxes();
                     mostOpen = std::max(mostOpen, boxes.size());
                     if (boxes.isEmpty())
                         return dismissed;
                     if (!seen) {
                         seen = Seen(boxes.first());
                         shownFlags = boxes.first()->windowFlags();
                         failuresAtOpen = failures;
                         otherAtOpen = otherTicks;
                     }
                     if (failures >= failuresAtOpen + 5 && otherTicks >= otherAtOpen + 5) {
                         boxes.first()->button(QMessageBox::Ok)->click();
                         dismissed = true;
                     }
                     return false;
                 },
                 30000),
        "no box opened, or the timers stopped while it was open");
    failing.SetEnabled(false);
    const SeenBox expected { "typewriter", "Stream read error.",
        "/tmp/pic1.bmp: The file ends after 60 bytes; its headers announce 90.",
        QMessageBox::Critical, { QMessageBox::Ok }, formShown ? form : nullptr,
        formShown ? Qt::WindowModal : Qt::NonModal };
    QCOMPARE(seen, expected);
    QCOMPARE(mostOpen, 1);
    // A box of its own is a window with the title bar and buttons a message
    // box is made with; whether it takes the keyboard is the platform's.
    const Qt::WindowFlags made = QMessageBox().windowFlags();
    QVERIFY(made.testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
    if (!formShown)
        QCOMPARE(
            shownFlags & ~Qt::WindowDoesNotAcceptFocus, (made & ~Qt::WindowType_Mask) | Qt::Window);
}

// A folder's name may hold what reads as markup: the box shows it, and tells
// assistive tools, character for character.
void TestErrorBox::aBoxShowsFileNamesAsTheyAre()
{
    TApplication application("typewriter");
    TForm* form = nullptr;
    application.CreateForm(form);
    TTimer failing(form, { .Interval = 10, .OnTimer = [&] {
                              failing.SetEnabled(false);
                              throw EReadError("Cannot open file pic1.bmp",
                                  "/tmp/<b>x</b>&amp;<br>/pic1.bmp", "No such file or directory");
                          } });
    form->Show();
    QStringList told;
    QVERIFY2(WaitFor(
                 [&] {
                     for (QMessageBox* box : OpenBoxes()) {
                         for (QLabel* label : box->findChildren<QLabel*>())
                             if (!label->text().isEmpty())
                                 told << QAccessible::queryAccessibleInterface(label)->text(
                                     QAccessible::Name);
                         box->accept();
                     }
                     return !told.isEmpty();
                 },
                 20000),
        "no error box opened");
    QCOMPARE(told,
        QStringList({ "Cannot open file pic1.bmp.",
            "/tmp/<b>x</b>&amp;<br>/pic1.bmp: No such file or directory." }));
}

int main(int argc, char* argv[])
{
    // No application object is made here: the tests that need one build their own, which lets
    // errorBoxTitle pass a different program path for each row.
    TestErrorBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_errorbox.moc"
