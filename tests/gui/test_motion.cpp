#include "desktopsettings.h"
#include "marquee.h"
#include "messages.h"
#include "program.h"
#include "settings.h"

#include <QAccessible>

namespace {

// What two keys that say so give for reduced motion, and for none.
const Setting StandardReduce { Appearance, "reduced-motion", 1u };
const Setting StandardNoPreference { Appearance, "reduced-motion", 0u };
const Setting GnomeReduce { Gnome, "enable-animations", false };
const Setting GnomeAnimate { Gnome, "enable-animations", true };

void Take(const Setting& setting)
{
    Application->Motion()->Take(setting.group, setting.key, setting.value);
}

QSize Shown()
{
    return Form2->Image1->Picture()->Graphic().size();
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
// had none; its ticks go on reading both files and report what fails.
void TestMotion::pictureHoldsStillWhileTicksReadOn()
{
    Program program;
    BoxWatcher boxes;
    Take(GnomeReduce);
    Form1->Show();
    Form1->Creator1->Action()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!Shown().isEmpty(), 10000);
    const qint64 held = Form2->Image1->Picture()->Graphic().cacheKey();
    const QString other = Shown() == QSize(193, 105) ? "pic2.bmp" : "pic1.bmp";

    // Ten ticks, which choose both files, each read afresh.
    QTest::qWait(1000);
    QCOMPARE(Form2->Image1->Picture()->Graphic().cacheKey(), held);
    const QString path = program.pictures.Path(other);
    QVERIFY(QFile::rename(path, path + ".away"));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes.isEmpty(), 10000);
    QCOMPARE(boxes.boxes.front().text, "Cannot open file " + other + ".");
    QCOMPARE(Form2->Image1->Picture()->Graphic().cacheKey(), held);

    QVERIFY(QFile::rename(path + ".away", path));
    Take(GnomeAnimate);
    QTRY_VERIFY_WITH_TIMEOUT(Form2->Image1->Picture()->Graphic().cacheKey() != held, 10000);
}

int main(int argc, char* argv[])
{
    TestMotion test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_motion.moc"
