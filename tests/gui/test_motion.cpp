#include "desktopsettings.h"
#include "marquee.h"
#include "messages.h"
#include "program.h"
#include "settings.h"

#include <QAccessible>
#include <QDBusVariant>
#include <QSet>
#include <QSignalSpy>

namespace {

// What the three keys that say so give for reduced motion, and for none.
const Setting StandardReduce { Appearance, "reduced-motion", 1u };
const Setting StandardNoPreference { Appearance, "reduced-motion", 0u };
const Setting GnomeReduce { Gnome, "enable-animations", false };
const Setting GnomeAnimate { Gnome, "enable-animations", true };
const Setting KdeReduce { Kde, "AnimationDurationFactor", 0.0 };
const Setting KdeAnimate { Kde, "AnimationDurationFactor", 0.5 };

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

Q_DECLARE_METATYPE(Setting)

class TestMotion : public QObject {
    Q_OBJECT

private slots:
    void setting_data();
    void setting();
    void typingHoldsStillAndStartsOver();
    void pictureHoldsStillWhileTicksReadOn();
};

// Each row gives the portal's values one after the other; after the last, whether
// motion is reduced, and how often the setting turned on the way.
void TestMotion::setting_data()
{
    QTest::addColumn<QList<Setting>>("settings");
    QTest::addColumn<bool>("reduced");
    QTest::addColumn<int>("turns");

    QTest::newRow("none") << QList<Setting> {} << false << 0;
    QTest::newRow("standard reduces") << QList { StandardReduce } << true << 1;
    QTest::newRow("standard, no preference") << QList { StandardNoPreference } << false << 0;
    QTest::newRow("GNOME reduces") << QList { GnomeReduce } << true << 1;
    QTest::newRow("GNOME animates") << QList { GnomeAnimate } << false << 0;
    QTest::newRow("KDE reduces") << QList { KdeReduce } << true << 1;
    QTest::newRow("KDE reduces, as text")
        << QList { Setting { Kde, "AnimationDurationFactor", "0" } } << true << 1;
    QTest::newRow("KDE's empty text is no number")
        << QList { Setting { Kde, "AnimationDurationFactor", "" } } << false << 0;
    QTest::newRow("KDE slows") << QList { KdeAnimate } << false << 0;
    QTest::newRow("standard overrules GNOME")
        << QList { GnomeReduce, StandardNoPreference } << false << 2;
    QTest::newRow("standard overrules GNOME, either way")
        << QList { StandardReduce, GnomeAnimate } << true << 1;
    QTest::newRow("GNOME overrules KDE") << QList { KdeReduce, GnomeAnimate } << false << 2;
    QTest::newRow("live, both ways")
        << QList { GnomeReduce, GnomeAnimate, GnomeReduce } << true << 3;
    QTest::newRow("the same again turns nothing")
        << QList { StandardReduce, StandardReduce, GnomeReduce } << true << 1;
    QTest::newRow("a key unset leaves the next one")
        << QList { GnomeReduce, StandardNoPreference, Setting { Appearance, "reduced-motion", {} } }
        << true << 3;
    QTest::newRow("an older portal's value in a second variant")
        << QList { Setting { Appearance, "reduced-motion",
               QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) } }
        << true << 1;
    QTest::newRow("another key of the group") << QList { Setting { Appearance, "color-scheme", 1u },
        Setting { Gnome, "enable-hot-corners", false } }
                                              << false << 0;
}

void TestMotion::setting()
{
    QFETCH(QList<Setting>, settings);
    QFETCH(bool, reduced);
    QFETCH(int, turns);

    TApplication application("typewriter");
    TDesktopSettings motion(nullptr);
    QSignalSpy changed(&motion, &TDesktopSettings::MotionChanged);
    for (const Setting& setting : settings)
        motion.Take(setting.group, setting.key, setting.value);
    QCOMPARE(motion.ReducedMotion(), reduced);
    QCOMPARE(changed.size(), turns);
}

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
    const int& ticks = CountPictureTicks();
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
            return ticks >= 20;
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
