#include "desktopsettings.h"
#include "marquee.h"
#include "messages.h"
#include "program.h"
#include "settings.h"

#include <QAccessible>
#include <QSet>

namespace {

void Take(const Setting& setting)
{
    Application->Settings()->Take(setting.group, setting.key, setting.value);
}

QString AccessibleText(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible)
        return {};
    if (QAccessibleTextInterface* text = accessible->textInterface())
        return text->text(0, text->characterCount());
    return accessible->text(QAccessible::Name);
}

} // namespace

class TestMotion : public QObject {
    Q_OBJECT

private slots:
    void typingHoldsStillAndStartsOver();
    void pictureHoldsStillWhileTicksReadOn();
};

// Held still, the main window shows both messages whole and writes nothing,
// whatever ticks or activations come; let go, both start over as on arming,
// the caption from a single space. Assistive tools read the same throughout.
void TestMotion::typingHoldsStillAndStartsOver()
{
    Program program;
    Form1->Show();
    QTRY_VERIFY_WITH_TIMEOUT(Form1->windowTitle().size() >= 2, 10000);
    const QString memoRead = AccessibleText(Form1->Memo1);
    QCOMPARE(memoRead, ToQString(MemoMessageText));

    Take(StandardReduce);
    QCOMPARE(Form1->windowTitle(), ToQString(CaptionMessageText));
    QCOMPARE(Form1->Memo1->GetText(), MemoMessageText);

    const auto titleList = Record(Form1);
    const auto memoList = RecordMemo();
    const QStringList& titles = *titleList;
    const QStringList& memos = *memoList;
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitActive(Form2));
    Form2->Button1->click();
    QVERIFY(WaitActive(Form1));
    QCOMPARE(program.application.ActiveForm(), Form1);
    // Several ticks of both timers.
    QTest::qWait(500);
    QCOMPARE(titles, QStringList());
    QCOMPARE(memos, QStringList());
    QVERIFY(Form2->Timer1->Enabled());
    QCOMPARE(AccessibleText(Form1), ToQString(CaptionMessageText));
    QCOMPARE(AccessibleText(Form1->Memo1), memoRead);

    Take(StandardNoPreference);
    QCOMPARE(titles, QStringList({ " " }));
    QCOMPARE(memos, QStringList({ " " }));
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 4 && memos.size() >= 4, 10000);
    QCOMPARE(titles.mid(0, 4), QStringList({ " ", " C", " Cr", " Cre" }));
    QCOMPARE(memos.mid(0, 4), QStringList({ " ", " T", " Th", " Thi" }));
    QCOMPARE(AccessibleText(Form1), ToQString(CaptionMessageText));
    QCOMPARE(AccessibleText(Form1->Memo1), memoRead);
}

// Held still, the About window keeps the picture on show, the first one if it
// had none, and assistive tools are told of that picture, its file and its
// size, at every look; its ticks go on reading both files and report what
// fails. Let go, it shows the other file again.
void TestMotion::pictureHoldsStillWhileTicksReadOn()
{
    Program program;
    BoxWatcher boxes;
    Take(GnomeReduce);
    const auto ticks = CountPictureTicks();
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QVERIFY(WaitFor([] { return !Shown().isEmpty(); }, 20000));
    const bool first = Shown() == QSize(193, 105);
    const QString other = first ? "pic2.bmp" : "pic1.bmp";
    const QString description = first ? "pic1.bmp, 193 by 105 pixels" : "pic2.bmp, 20 by 10 pixels";
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Form2->Image1);
    QVERIFY(accessible && accessible->imageInterface());
    const auto said = [accessible] { return accessible->text(QAccessible::Description); };
    const QImage held = Form2->Image1->grab().toImage();

    // What a look showed that it should not have, each once.
    QSet<QString> wrong;
    const auto look = [&] {
        if (Form2->Image1->grab().toImage() != held)
            wrong.insert("another picture, described as " + said());
        if (said() != description || accessible->imageInterface()->imageDescription() != said())
            wrong.insert(said());
    };
    // Twenty ticks, which choose both files, each read afresh.
    QVERIFY(WaitFor(
        [&] {
            look();
            return *ticks >= 20;
        },
        30000));
    const QString path = program.pictures.Path(other);
    QVERIFY(QFile::rename(path, path + ".away"));
    QVERIFY(WaitFor(
        [&] {
            look();
            return !boxes.boxes.isEmpty();
        },
        20000));
    QCOMPARE(boxes.boxes.front().text, "Cannot open file " + other + ".");
    look();
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringList(wrong.begin(), wrong.end()).join("; ")));

    QVERIFY(QFile::rename(path + ".away", path));
    Take(GnomeAnimate);
    QVERIFY2(WaitFor(
                 [&] {
                     return said().startsWith(other + ", ")
                         && Form2->Image1->grab().toImage() != held;
                 },
                 20000),
        qPrintable(said()));
}

int main(int argc, char* argv[])
{
    TestMotion test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_motion.moc"
