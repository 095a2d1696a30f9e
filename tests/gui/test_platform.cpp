#include "application.h"
#include "forms.h"
#include "memo.h"
#include "qtoptions.h"
#include "timer.h"

#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

namespace {

// The application object with one empty form, for a control to be placed on.
struct OneForm {
    TApplication application { "typewriter" };
    TForm* form = nullptr;

    OneForm() { application.CreateForm(form); }
};

// What is done to a shown form before it is hidden.
enum class Meanwhile { Nothing, Resized, Maximised };

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void enablingAnEnabledTimerKeepsItsInterval();
    void textCrossesAsLatin1();
    void memoJoinsItsLines_data();
    void memoJoinsItsLines();
    void formIsMovedOntoItsScreen_data();
    void formIsMovedOntoItsScreen();
    void frameFitLeavesOtherSizesAlone_data();
    void frameFitLeavesOtherSizesAlone();
    void formKeepsItsControlsWhole_data();
    void formKeepsItsControlsWhole();
    void qtOptions_data();
    void qtOptions();
    void qtIsGivenItsOwnOptionsAlone();
};

// Enabling an enabled timer again and again, faster than its interval, must not
// hold its ticks back.
void TestPlatform::enablingAnEnabledTimerKeepsItsInterval()
{
    OneForm one;
    int ticks = 0;
    TTimer timer(one.form, { .Interval = 300, .OnTimer = [&] { ++ticks; } });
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
    OneForm one;
    TMemo memo(one.form, {});
    const Text text = "caf\xe9 \xff";
    one.form->SetCaption(text);
    memo.SetText(text);
    QCOMPARE(one.form->windowTitle(), QString::fromUtf8("caf\u00e9 \u00ff"));
    QVERIFY(one.form->Caption() == text);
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
    OneForm one;
    TMemoDescription description;
    for (const QString& line : lines)
        description.Lines.push_back(ToText(line));
    TMemo memo(one.form, description);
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
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QSize>("kept");
    // The offscreen frame is 2 pixels all round.
    QTest::newRow("nothing") << Meanwhile::Nothing << QSize(296, 146);
    QTest::newRow("resized") << Meanwhile::Resized << QSize(350, 160);
    QTest::newRow("maximised") << Meanwhile::Maximised << QSize(796, 796);
}

// A form shown again keeps the size it had when it was hidden: the described
// one, fitted to the frame once, or one given since, which the fit must not undo.
void TestPlatform::frameFitLeavesOtherSizesAlone()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QSize, kept);
    TApplication application("typewriter");
    TForm form({ .Bounds = { .Left = 40, .Top = 30, .Width = 300, .Height = 150 } });
    form.Show();
    QTRY_COMPARE(form.frameGeometry(), QRect(40, 30, 300, 150));
    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::Resized:
        form.resize(kept);
        break;
    case Meanwhile::Maximised:
        form.setWindowState(Qt::WindowMaximized);
        break;
    }
    QTRY_COMPARE(form.size(), kept);
    form.hide();
    form.Show();
    QTRY_VERIFY(form.windowHandle()->isExposed());
    QCoreApplication::processEvents();
    QCOMPARE(form.size(), kept);
}

void TestPlatform::formKeepsItsControlsWhole_data()
{
    QTest::addColumn<QRect>("described");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("given");
    // The controls reach 305 pixels right and 137 down, 24 from the left edge:
    // the least size that holds them is 329 by 161.
    QTest::newRow("dragged smaller")
        << QRect(40, 30, 430, 195) << QSize(100, 60) << QSize(329, 161);
    QTest::newRow("dragged narrower")
        << QRect(40, 30, 430, 195) << QSize(200, 300) << QSize(329, 300);
    QTest::newRow("described too small")
        << QRect(40, 30, 200, 100) << QSize(200, 100) << QSize(329, 161);
    QTest::newRow("dragged larger")
        << QRect(40, 30, 430, 195) << QSize(500, 400) << QSize(500, 400);
}

// Neither the description nor the user can make a form smaller than its
// controls with the margin the description keeps at their left; it may grow.
void TestPlatform::formKeepsItsControlsWhole()
{
    QFETCH(QRect, described);
    QFETCH(QSize, asked);
    QFETCH(QSize, given);
    TApplication application("typewriter");
    TForm form({ .Bounds = { .Left = described.left(),
                     .Top = described.top(),
                     .Width = described.width(),
                     .Height = described.height() } });
    QWidget button;
    QWidget picture;
    PlaceControl(&button, &form, { .Left = 24, .Top = 112, .Width = 75, .Height = 25 });
    PlaceControl(&picture, &form, { .Left = 112, .Top = 32, .Width = 193, .Height = 105 });
    form.Show();
    QTRY_VERIFY(form.windowHandle()->isExposed());
    form.resize(asked);
    QTRY_COMPARE(form.size(), given);
    QCOMPARE(button.geometry(), QRect(24, 112, 75, 25));
}

// Each row is a command line after the program's path; for each argument, how
// many arguments from it on make one of Qt's options (0 for none of Qt's).
void TestPlatform::qtOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("a value after the option")
        << QStringList { "-platform", "xcb" } << QList { 2, 0 };
    QTest::newRow("two dashes") << QStringList { "--display", ":1" } << QList { 2, 0 };
    QTest::newRow("flags") << QStringList { "-reverse", "--widgetcount", "-nograb" }
                           << QList { 1, 1, 1 };
    QTest::newRow("a value joined")
        << QStringList { "-style=Fusion", "-qmljsdebugger=port:1" } << QList { 1, 1 };
    QTest::newRow("a value option at the end") << QStringList { "-qwindowgeometry" } << QList { 1 };
    QTest::newRow("a value that looks like an option")
        << QStringList { "-qwindowtitle", "--help" } << QList { 2, 0 };
    QTest::newRow("joined where Qt takes only a value after")
        << QStringList { "-platform=xcb" } << QList { 0 };
    QTest::newRow("a flag with a value") << QStringList { "-reverse=1" } << QList { 0 };
    QTest::newRow("a name's start") << QStringList { "-sty", "-styles" } << QList { 0, 0 };
    QTest::newRow("the program's own")
        << QStringList { "-h", "--help", "--version" } << QList { 0, 0, 0 };
    QTest::newRow("not options") << QStringList { "style", "-", "--", "" } << QList { 0, 0, 0, 0 };
}

void TestPlatform::qtOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, lengths);
    std::vector<QByteArray> bytes { "typewriter" };
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    for (int i = 1; i < static_cast<int>(argv.size()); ++i)
        QVERIFY2(QtOptionAt(static_cast<int>(argv.size()), argv.data(), i) == lengths[i - 1],
            qPrintable(arguments[i - 1]));
}

// Qt takes the options it is given, and is given no other argument. The
// options are those that Qt 6.4 takes on every platform; the X11 plugin's are
// taken only on X11, where the -display of the end-to-end tests reaches it.
void TestPlatform::qtIsGivenItsOwnOptionsAlone()
{
    std::vector<QByteArray> bytes { "typewriter", "-platform", "offscreen", "-style", "Windows",
        "extra", "--reverse", "-qwindowgeometry", "200x100+10+10", "-qwindowtitle", "Title",
        "-session", "name", "--widgetcount", "-qwindowicon", "none.png" };
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    TApplication application(argv[0], static_cast<int>(argv.size()) - 1, argv.data());
    QCOMPARE(QCoreApplication::arguments(), QStringList { "typewriter" });
    QCOMPARE(QApplication::style()->name(), QString("windows"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
}

int main(int argc, char* argv[])
{
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
