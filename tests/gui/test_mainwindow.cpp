#include "marquee.h"
#include "messages.h"
#include "palette.h"
#include "program.h"

#include <QMenu>
#include <QMenuBar>
#include <QStyle>

namespace {

// The caption, read where it is used: the message is built as the program starts.
QString Caption()
{
    return ToQString(CaptionMessageText);
}

// A step of an activation row, and the window that is active after it.
enum class Step {
    ShowMain, // the main window shown: the main window
    Creator, // About > Creator: About
    CloseAbout, // About's Close button: the main window
    Away, // another window activated: that window
    FocusMain, // the main window activated: it
    FocusAbout, // About activated: it
};

// How the program is asked to end.
enum class Exit { Button, AltE, Close, Space, Return, Enter, KeypadEnter };

// How a row leaves the menu after its second key.
enum class Ending {
    AboutOpens, // the drop-down opened on Creator, and Return there opens About
    MenuBarLeft, // the second key left the highlighted menu bar
    DropDownLeft, // the second key opened the drop-down, the first key again leaves it
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Exit)
Q_DECLARE_METATYPE(Ending)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void firstArmingComesBeforeAnyTick();
    void activation_data();
    void activation();
    void rearmingHalfWayThroughCaption();
    void exitEndsRunWhileAboutIsShown_data();
    void exitEndsRunWhileAboutIsShown();
    void menuFromTheKeyboard_data();
    void menuFromTheKeyboard();
    void description();
    void colorsFollowTheDesktop();
};

void TestMainWindow::firstArmingComesBeforeAnyTick()
{
    Program program;
    QCOMPARE(ToQString(Form1->Memo1->GetText()), QString("Memo1"));
    QCOMPARE(Form1->windowTitle(), QString());
    const auto memo = RecordMemo();
    const auto title = Record(Form1);

    RunProgram(program, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(title->size() >= 3 && memo->size() >= 4, 10000);
        QCOMPARE(memo->mid(0, 4), QStringList({ " ", " T", " Th", " Thi" }));
        QCOMPARE(title->mid(0, 3), QStringList({ "C", "Cr", "Cre" }));
    });
}

// Each row is a sequence of steps; after each, the window that should be the
// program's active form, and how often each form has been activated so far.
void TestMainWindow::activation_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("mainActivations");
    QTest::addColumn<QList<int>>("aboutActivations");

    using enum Step;
    QTest::newRow("first show") << QList { ShowMain } << QList { 1 } << QList { 0 };
    QTest::newRow("About shown then closed re-arms")
        << QList { ShowMain, Creator, CloseAbout } << QList { 1, 1, 2 } << QList { 0, 1, 1 };
    QTest::newRow("focus away and back to the same form fires nothing")
        << QList { ShowMain, Away, FocusMain } << QList { 1, 1, 1 } << QList { 0, 0, 0 };
    QTest::newRow("clicking into main while About is active re-arms") << QList { ShowMain, Creator,
        Away, FocusMain, FocusAbout } << QList { 1, 1, 1, 2, 2 } << QList { 0, 1, 1, 1, 2 };
    QTest::newRow("Creator again only raises About")
        << QList { ShowMain, Creator, Creator } << QList { 1, 1, 1 } << QList { 0, 1, 1 };
}

void TestMainWindow::activation()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, mainActivations);
    QFETCH(QList<int>, aboutActivations);

    Program program;
    // Stands in for another program's window, or an error box: not a form.
    QWidget other;
    other.setWindowTitle("other");
    int main = 0;
    int about = 0;
    const TNotifyEvent armMain = Form1->OnActivate;
    const TNotifyEvent enableAbout = Form2->OnActivate;
    Form1->OnActivate = [&] { ++main, armMain(); };
    Form2->OnActivate = [&] { ++about, enableAbout(); };

    for (qsizetype i = 0; i < steps.size(); ++i) {
        QWidget* expected = nullptr;
        switch (steps[i]) {
        case Step::ShowMain:
            Form1->Show();
            expected = Form1;
            break;
        case Step::Creator:
            Form1->Creator1->Action()->trigger();
            expected = Form2;
            break;
        case Step::CloseAbout:
            Form2->Button1->click();
            expected = Form1;
            break;
        case Step::Away:
            other.show();
            other.activateWindow();
            expected = &other;
            break;
        case Step::FocusMain:
            Form1->activateWindow();
            expected = Form1;
            break;
        case Step::FocusAbout:
            Form2->activateWindow();
            expected = Form2;
            break;
        }
        const QByteArray step = "step " + QByteArray::number(i + 1);
        QVERIFY2(WaitActive(expected), step.constData());
        // Give late window-system events a chance to fire a wrong activation.
        QTest::qWait(50);
        QCOMPARE(main, mainActivations[i]);
        QCOMPARE(about, aboutActivations[i]);
        if (expected != &other)
            QCOMPARE(program.application.ActiveForm(), expected);
        QCOMPARE(Form2->Timer1->Enabled(), about > 0);
    }
}

// Arming in the middle of a caption cycle starts the title over from the
// single space a cycle starts from, so that it never shows the message typed
// after its half-typed start; the memo starts over from a single space too.
void TestMainWindow::rearmingHalfWayThroughCaption()
{
    Program program;
    Form1->Show();
    QTRY_VERIFY_WITH_TIMEOUT(Form1->windowTitle().size() >= 9, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Form1->Memo1->GetText().size() >= 3, 10000);
    QVERIFY(Caption().startsWith(Form1->windowTitle()));
    const auto title = Record(Form1);
    const auto memo = RecordMemo();

    Form1->Creator1->Action()->trigger();
    Form2->Button1->click();
    QCOMPARE(Form1->windowTitle(), QString(" "));
    QCOMPARE(memo->value(0), QString(" "));
    const QStringList cycle = QStringList { " " } + Typing(" ", Caption());
    QTRY_VERIFY_WITH_TIMEOUT(title->size() >= cycle.size(), 20000);
    QCOMPARE(title->mid(0, cycle.size()), cycle);
    QTRY_VERIFY_WITH_TIMEOUT(memo->size() >= 4, 10000);
    QCOMPARE(memo->mid(1, 3), Typing(" ", "This").mid(0, 3));
}

void TestMainWindow::exitEndsRunWhileAboutIsShown_data()
{
    QTest::addColumn<Exit>("how");
    QTest::newRow("Exit button") << Exit::Button;
    QTest::newRow("Alt+E") << Exit::AltE;
    QTest::newRow("closing the window") << Exit::Close;
    QTest::newRow("Space on the button") << Exit::Space;
    QTest::newRow("Return on the button") << Exit::Return;
    QTest::newRow("Enter on the button") << Exit::Enter;
    QTest::newRow("the keypad's Enter on the button") << Exit::KeypadEnter;
}

void TestMainWindow::exitEndsRunWhileAboutIsShown()
{
    QFETCH(Exit, how);
    Program program;
    bool exitAsked = false;
    QTimer::singleShot(0, &program.application, [&] {
        Form1->Creator1->Action()->trigger();
        Form1->activateWindow();
        if (!WaitActive(Form1))
            return program.application.Terminate();
        exitAsked = true;
        switch (how) {
        case Exit::Button:
            Form1->Button1->click();
            break;
        case Exit::AltE:
            QTest::keyClick(Form1, Qt::Key_E, Qt::AltModifier);
            break;
        case Exit::Close:
            Form1->close();
            break;
        case Exit::Space:
            QTest::keyClick(Form1->Button1, Qt::Key_Space);
            break;
        case Exit::Return:
            QTest::keyClick(Form1->Button1, Qt::Key_Return);
            break;
        case Exit::Enter:
            QTest::keyClick(Form1->Button1, Qt::Key_Enter);
            break;
        case Exit::KeypadEnter:
            QTest::keyClick(Form1->Button1, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
    });
    const bool ended = RunUntilEnded(program);
    QVERIFY2(exitAsked && ended, "the program did not end when asked");
    QVERIFY(Form2->isVisible());
}

void TestMainWindow::menuFromTheKeyboard_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<Qt::Key>("then");
    QTest::addColumn<Ending>("ending");
    for (const char* style : { "Fusion", "Windows", "Adwaita", "Adwaita-Dark" }) {
        for (const auto& [name, key] : { std::pair { "Alt tap", Qt::AltModifier | Qt::Key_Alt },
                 std::pair { "F10", QKeyCombination(Qt::Key_F10) } }) {
            QTest::addRow("%s: %s, Down, Return", style, name)
                << style << key << Qt::Key_Down << Ending::AboutOpens;
            QTest::addRow("%s: %s, Return, Return", style, name)
                << style << key << Qt::Key_Return << Ending::AboutOpens;
            QTest::addRow("%s: %s twice leaves the menu bar", style, name)
                << style << key << key.key() << Ending::MenuBarLeft;
            QTest::addRow("%s: %s, Escape leaves the menu bar", style, name)
                << style << key << Qt::Key_Escape << Ending::MenuBarLeft;
            QTest::addRow("%s: %s, Return, %s leaves the drop-down", style, name, name)
                << style << key << Qt::Key_Return << Ending::DropDownLeft;
        }
    }
}

// A failed QTRY_ wait waits twice as long again, to tell whether more time
// would have passed it, and QtTest's limit of 300 s holds for a test function
// as a whole, not for each row: a fault that kept F10 from the menu bar took
// 30 s a row and ended the program in the tenth such row. The menu's waits are
// bounded by the clock alone, short enough that every row can fail on the menu
// within the limit. What a row opens (the drop-down, About, an error box)
// belongs to its program, which ends with the row, failed or not; an error
// box's own event loop, the one thing that could hold a wait, is closed at the
// wait's deadline.
constexpr qint64 MenuWait = 5000;

// F10 does what a tap of Alt does: it highlights "About", visibly, and nothing
// more; Down or Return opens its drop-down on "Creator", and Return there opens
// About. The same key again, or Escape, leaves the menu bar; from the open
// drop-down the key that went into the menu bar leaves it too. Left, the menu
// shows nothing highlighted, and the keys go to the window again, whose focus
// is where it was. So under every style, whether or not it offers the tap of
// Alt itself.
void TestMainWindow::menuFromTheKeyboard()
{
    QFETCH(QString, style);
    QFETCH(QKeyCombination, key);
    QFETCH(Qt::Key, then);
    QFETCH(Ending, ending);
    Program program;
    // Set while the program runs, which the menu bar follows.
    QVERIFY2(QApplication::setStyle(style), qPrintable(style + " is not installed"));
    Form1->Show();
    QVERIFY(WaitActive(Form1));
    QWidget* focused = QApplication::focusWidget();
    QMenuBar* bar = Form1->menuBar();
    QWindow* window = Form1->windowHandle();
    const QImage unmarked = bar->grab().toImage();

    QTest::keyClick(window, key.key(), key.keyboardModifiers());
    QVERIFY2(WaitFor([&] { return bar->activeAction() == Form1->About1->Action(); }, MenuWait),
        "the key did not highlight About");
    QVERIFY(bar->hasFocus());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY2(bar->grab().toImage() != unmarked, "the highlighted item looks the same");

    // Whether the menu was left, and left nothing behind.
    const auto left = [&] {
        QVERIFY2(WaitFor([&] { return !QApplication::activePopupWidget() && !bar->activeAction(); },
                     MenuWait),
            "the menu is still open");
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(bar->grab().toImage(), unmarked);
        QTest::keyClick(window, Qt::Key_Return);
        QTest::qWait(100);
        QVERIFY(!Form2->isVisible());
    };

    QTest::keyClick(window, then, then == key.key() ? key.keyboardModifiers() : Qt::NoModifier);
    if (ending == Ending::MenuBarLeft)
        return left();
    QMenu* dropDown = Form1->About1->Action()->menu();
    QVERIFY2(WaitFor(
                 [&] {
                     return QApplication::activePopupWidget() == dropDown
                         && dropDown->activeAction() == Form1->Creator1->Action();
                 },
                 MenuWait),
        "the drop-down did not open on Creator");
    if (ending == Ending::DropDownLeft) {
        QTest::keyClick(dropDown->windowHandle(), key.key(), key.keyboardModifiers());
        return left();
    }
    QTest::keyClick(dropDown->windowHandle(), Qt::Key_Return);
    QVERIFY2(WaitFor([] { return Form2->isVisible(); }, MenuWait), "About did not open");
    QCOMPARE(program.application.ActiveForm(), Form2);
}

// What the window holds and how its parts relate; where they are, their sizes,
// the timers' intervals and the font are measured on the screen end to end.
void TestMainWindow::description()
{
    Program program;
    Form1->Show();

    QVERIFY(Form1->Timer1->Enabled() && Form1->Timer2->Enabled());
    QCOMPARE(Form1->Button1->text(), QString("&Exit"));
    QCOMPARE(Form1->Memo1->parentWidget()->y(), Form1->menuBar()->height());

    QCOMPARE(Form1->accessibleName(), Caption());
    QCOMPARE(Form1->Memo1->accessibleName(), QString("Credits"));
    QCOMPARE(Form1->Memo1->Reading().Text(), ToQString(MemoMessageText));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), Form1->Memo1, 10000);
    QTest::keyClick(Form1->Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form1->Button1);

    const QList<QAction*> top = Form1->menuBar()->actions();
    QCOMPARE(top.size(), 1);
    QCOMPARE(top[0]->text(), QString("About"));
    QVERIFY(top[0]->menu());
    QCOMPARE(top[0]->menu()->actions(), QList<QAction*> { Form1->Creator1->Action() });
    QCOMPARE(Form1->Creator1->Action()->text(), QString("Creator"));

    QCOMPARE(Form1->Memo1->font(), Form1->font());
    QCOMPARE(Form1->Memo1->parentWidget()->palette().color(QPalette::Window),
        QApplication::palette().color(QPalette::Button));
}

// The forms' system colours are the application palette's as it is now: after
// a change of style, and after a palette of the desktop's own.
void TestMainWindow::colorsFollowTheDesktop()
{
    Program program;
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    const auto shows = [](TForm* form, TColor color, TColor text) {
        const QColor drawn = form->Client()->grab().toImage().pixelColor(2, 2);
        return form->palette().color(QPalette::Window) == ColorOf(color)
            && form->palette().color(QPalette::WindowText) == ColorOf(text)
            && drawn.rgb() == ColorOf(color).rgb();
    };
    QVERIFY(shows(Form1, clBtnFace, clWindowText) && shows(Form2, clWindowFrame, clWindowText));

    QVERIFY(QApplication::setStyle("Adwaita-Dark"));
    QCOMPARE(ColorOf(clBtnFace), QApplication::style()->standardPalette().color(QPalette::Button));
    QTRY_VERIFY_WITH_TIMEOUT(shows(Form1, clBtnFace, clWindowText), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows(Form2, clWindowFrame, clWindowText), 10000);

    QPalette desktop = QApplication::palette();
    desktop.setColor(QPalette::Button, QColor(200, 10, 10));
    desktop.setColor(QPalette::WindowText, QColor(10, 10, 200));
    desktop.setColor(QPalette::Shadow, QColor(10, 200, 10));
    QApplication::setPalette(desktop);
    QCOMPARE(ColorOf(clBtnFace), QColor(200, 10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(shows(Form1, clBtnFace, clWindowText), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shows(Form2, clWindowFrame, clWindowText), 10000);
}

int main(int argc, char* argv[])
{
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"
