#include "application.h"
#include "forms.h"
#include "memo.h"
#include "timer.h"

#include <QScreen>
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
};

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
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("inside") << QRect(216, 142, 336, 191) << QPoint(216, 142);
    QTest::newRow("touching the right and bottom edges")
        << QRect(464, 609, 336, 191) << QPoint(464, 609);
    QTest::newRow("past the right edge") << QRect(600, 100, 336, 191) << QPoint(464, 100);
    QTest::newRow("past the bottom edge") << QRect(100, 700, 336, 191) << QPoint(100, 609);
    QTest::newRow("past both") << QRect(700, 750, 336, 191) << QPoint(464, 609);
    QTest::newRow("above and left of the screen") << QRect(-50, -20, 336, 191) << QPoint(0, 0);
    QTest::newRow("wider than the screen") << QRect(100, 100, 900, 191) << QPoint(0, 100);
    QTest::newRow("taller than the screen") << QRect(100, 500, 336, 900) << QPoint(100, 0);
}

// Moved, never resized: the outer size stays the described one.
void TestPlatform::formIsMovedOntoItsScreen()
{
    QFETCH(QRect, described);
    QFETCH(QPoint, placed);
    TApplication application("typewriter");
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    TForm form({ .Bounds = { .Left = described.left(),
                     .Top = described.top(),
                     .Width = described.width(),
                     .Height = described.height() } });
    form.Show();
    QTRY_COMPARE(form.frameGeometry(), QRect(placed, described.size()));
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

int main(int argc, char* argv[])
{
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
