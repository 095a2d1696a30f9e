#include "desktopsettings.h"
#include "messages.h"
#include "program.h"
#include "sessionbus.h"
#include "settings.h"

#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const Setting KdeReduce { Kde, "AnimationDurationFactor", 0.0 };

// Puts a value inside one D-Bus variant. Applied twice, as in Wrapped(Wrapped(1u)), it gives a
// variant within a variant, and the reader has to open both to reach the 1.
QVariant Wrapped(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// What the reader ends with, and how often each signal came on the way.
struct Outcome {
    // The defaults are what a reader says when no setting has asked for anything.
    bool reduced = false;
    TColorScheme scheme = TColorScheme::NoPreference;
    TContrast contrast = TContrast::Normal;
    // Turns count changes of the answer, not calls of Take: a value that leaves the answer as it
    // was adds none.
    int motionTurns = 0;
    int appearanceTurns = 0;
};

// Also demands that no signal came, so a value that switched an answer on and back off would not
// pass.
const Outcome Nothing;
const Outcome Reduced { true, TColorScheme::NoPreference, TContrast::Normal, 1, 0 };

// Each test makes its readers under a desktop of its choosing; GNOME's own
// settings are the test's, in memory, and Plasma's are in a folder of the
// test's own.
const QTemporaryDir Config;

void UnderDesktop(const QString& desktop)
{
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Config.filePath("system")));
}

// Writes Plasma's kdeglobals as its settings do; none removes it.
void WriteKdeglobals(const std::optional<QByteArray>& factor)
{
    QFile file(Config.filePath("kdeglobals"));
    if (!factor) {
        file.remove();
        return;
    }
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "[General]\nAnimationDurationFactor=1\n\n[KDE]\nAnimationDurationFactor=" + *factor + "\n");
}

} // namespace

// Lets the test table carry these types in its columns; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Outcome)

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void setting_data();
    void setting();
    void gnomeUsersOwnAnimationsLive();
    void aLostBusTakesWhatCameOverIt_data();
    void aLostBusTakesWhatCameOverIt();
    void heldStillFromTheFirstFrame_data();
    void heldStillFromTheFirstFrame();
    void gnomeFloodIsApplied();
};

// What the reader adds to the key table (test_settingkeys.cpp): each row gives
// the portal's values one after the other, as its signals come over the bus,
// under a desktop; after the last, what the reader says, and how often each
// of its signals came.
void TestSettings::setting_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QList<Setting>>("settings");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("none") << "" << QList<Setting> {} << Nothing;
    QTest::newRow("standard reduces") << "" << QList { StandardReduce } << Reduced;
    QTest::newRow("under GNOME, the user's own value, not the portal's")
        << "ubuntu:GNOME" << QList { GnomeReduce } << Nothing;
    QTest::newRow("under KDE, Plasma's own value, not the portal's")
        << "KDE" << QList { KdeReduce } << Nothing;
    QTest::newRow("an older portal's value in a second variant")
        << "" << QList { Setting { Appearance, "reduced-motion", Wrapped(Wrapped(1u)) } }
        << Reduced;
    QTest::newRow("an older portal's scheme in a second variant")
        << "" << QList { Setting { Appearance, "color-scheme", Wrapped(Wrapped(1u)) } }
        << Outcome { false, TColorScheme::Dark, TContrast::Normal, 0, 1 };
}

void TestSettings::setting()
{
    QFETCH(QString, desktop);
    QFETCH(QList<Setting>, settings);
    QFETCH(Outcome, outcome);

    UnderDesktop(desktop);
    TApplication application("typewriter");
    TDesktopSettings reader(nullptr);
    // Attached before the first Take, so no turn caused by the row's settings is missed.
    QSignalSpy motion(&reader, &TDesktopSettings::MotionChanged);
    QSignalSpy appearance(&reader, &TDesktopSettings::AppearanceChanged);
    for (const Setting& setting : settings)
        reader.Take(setting.group, setting.key, setting.value);
    // Nothing waits for the event loop here, so Take must update the answers and send its signals
    // before it returns.
    QCOMPARE(reader.ReducedMotion(), outcome.reduced);
    QCOMPARE(reader.ColorScheme(), outcome.scheme);
    QCOMPARE(reader.Contrast(), outcome.contrast);
    QCOMPARE(motion.size(), outcome.motionTurns);
    QCOMPARE(appearance.size(), outcome.appearanceTurns);
}

// Under GNOME, the user's own GSettings value is followed live, whatever the
// portal says. Its news comes from dconf's thread through GLib's main
// context, which only an event loop built on GLib runs: Qt's is, on Linux.
void TestSettings::gnomeUsersOwnAnimationsLive()
{
    UnderDesktop("GNOME");
    TApplication application("typewriter");
    bool glibRan = false;
    g_idle_add(
        [](gpointer ran) {
            *static_cast<bool*>(ran) = true;
            return G_SOURCE_REMOVE;
        },
        &glibRan);
    QTRY_VERIFY_WITH_TIMEOUT(glibRan, 10000);

    GSettings* user = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(user, "enable-animations", FALSE);
    TDesktopSettings reader(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(reader.ReducedMotion(), 10000);
    QSignalSpy motion(&reader, &TDesktopSettings::MotionChanged);

    reader.Take(Gnome, "enable-animations", true);
    QVERIFY(reader.ReducedMotion());
    g_settings_set_boolean(user, "enable-animations", TRUE);
    QTRY_VERIFY_WITH_TIMEOUT(!reader.ReducedMotion(), 10000);
    g_settings_set_boolean(user, "enable-animations", FALSE);
    QTRY_VERIFY_WITH_TIMEOUT(reader.ReducedMotion(), 10000);
    QCOMPARE(motion.size(), 2);
    g_settings_reset(user, "enable-animations");
    g_object_unref(user);
}

// When the bus is lost, or a new connection comes in place of the one before,
// what the portal said over the old one goes, as for a portal gone; the user's
// own setting, which did not come over it, stays.
void TestSettings::aLostBusTakesWhatCameOverIt_data()
{
    QTest::addColumn<bool>("reconnected");
    QTest::newRow("lost") << false;
    QTest::newRow("connected again") << true;
}

void TestSettings::aLostBusTakesWhatCameOverIt()
{
    QFETCH(bool, reconnected);
    UnderDesktop("GNOME");
    TApplication application("typewriter");
    GSettings* user = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(user, "enable-animations", FALSE);
    TSessionBus bus(JudgeSessionBus(), "test_settings", nullptr);
    TDesktopSettings reader(&bus);
    QTRY_VERIFY_WITH_TIMEOUT(reader.ReducedMotion(), 10000);
    // A connection that reaches no bus, whose questions fail at once.
    const QDBusConnection nowhere
        = QDBusConnection::connectToBus("unix:path=/nonexistent", "test_settings_nowhere");
    emit bus.Connected(nowhere);
    reader.TakeAll({ { Appearance, { { "color-scheme", 1u }, { "contrast", 1u } } } });
    QCOMPARE(reader.ColorScheme(), TColorScheme::Dark);
    QCOMPARE(reader.Contrast(), TContrast::High);

    if (reconnected)
        emit bus.Connected(nowhere);
    else
        emit bus.Lost();
    QTRY_COMPARE_WITH_TIMEOUT(reader.ColorScheme(), TColorScheme::NoPreference, 10000);
    QCOMPARE(reader.Contrast(), TContrast::Normal);
    QVERIFY(reader.ReducedMotion());
    g_settings_reset(user, "enable-animations");
    g_object_unref(user);
}

// The desktop's own setting for reduced motion, given before the program
// starts: the main window shows both messages whole from its first frame, as
// when motion is reduced later.
void TestSettings::heldStillFromTheFirstFrame_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::newRow("GNOME's own") << "GNOME";
    QTest::newRow("Plasma's own") << "KDE";
}

void TestSettings::heldStillFromTheFirstFrame()
{
    QFETCH(QString, desktop);
    UnderDesktop(desktop);
    GSettings* user = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(user, "enable-animations", desktop != "GNOME");
    WriteKdeglobals(desktop == "KDE" ? std::optional<QByteArray>("0") : std::nullopt);
    {
        Program program;
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(Form1->windowTitle(), ToQString(CaptionMessageText));
        QCOMPARE(Form1->Memo1->GetText(), MemoMessageText);
    }
    WriteKdeglobals(std::nullopt);
    g_settings_reset(user, "enable-animations");
    g_object_unref(user);
}

// GNOME's own setting flipped a hundred times a second is applied as a burst
// of the portal's signals is, a few times a second, and the last value wins.
void TestSettings::gnomeFloodIsApplied()
{
    UnderDesktop("GNOME");
    TApplication application("typewriter");
    GSettings* user = g_settings_new("org.gnome.desktop.interface");
    TDesktopSettings reader(nullptr);
    QSignalSpy motion(&reader, &TDesktopSettings::MotionChanged);
    QElapsedTimer flood;
    flood.start();
    for (int flip = 0; flip < 100; ++flip) {
        g_settings_set_boolean(user, "enable-animations", flip % 2);
        QTest::qWait(10);
    }
    const qint64 bursts = flood.elapsed() / TDesktopSettings::BurstMilliseconds;
    QTRY_VERIFY_WITH_TIMEOUT(!reader.ReducedMotion(), 10000);
    QVERIFY2(motion.size() <= bursts + 2, qPrintable(QString::number(motion.size())));
    g_settings_reset(user, "enable-animations");
    g_object_unref(user);
}

// No application is made here: each test builds its own once its environment is set.
int main(int argc, char* argv[])
{
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings.moc"
