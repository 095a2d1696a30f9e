#include "desktopsettings.h"
#include "messages.h"
#include "program.h"
#include "sessionbus.h"
#include "settings.h"

#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const Setting StandardReduce { Appearance, "reduced-motion", 1u };
const Setting StandardNoPreference { Appearance, "reduced-motion", 0u };
const Setting GnomeReduce { Gnome, "enable-animations", false };
const Setting GnomeAnimate { Gnome, "enable-animations", true };
const Setting KdeReduce { Kde, "AnimationDurationFactor", 0.0 };
const Setting KdeAnimate { Kde, "AnimationDurationFactor", 0.5 };
const Setting PreferDark { Appearance, "color-scheme", 1u };
const Setting PreferLight { Appearance, "color-scheme", 2u };
const Setting NoScheme { Appearance, "color-scheme", 0u };
const Setting StandardHighContrast { Appearance, "contrast", 1u };
const Setting StandardNormalContrast { Appearance, "contrast", 0u };
const Setting GnomeHighContrast { GnomeAccessibility, "high-contrast", true };
const Setting GnomeNormalContrast { GnomeAccessibility, "high-contrast", false };

QVariant Wrapped(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// What the reader ends with, and how often each signal came on the way.
struct Outcome {
    bool reduced = false;
    TColorScheme scheme = TColorScheme::NoPreference;
    TContrast contrast = TContrast::Normal;
    int motionTurns = 0;
    int appearanceTurns = 0;
};

const Outcome Nothing;
const Outcome Reduced { true, TColorScheme::NoPreference, TContrast::Normal, 1, 0 };

Outcome Appearing(TColorScheme scheme, TContrast contrast, int turns)
{
    return { false, scheme, contrast, 0, turns };
}

// Each test makes its readers under a desktop of its choosing; GNOME's own
// settings are the test's, in memory.
void UnderDesktop(const QString& desktop)
{
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
}

} // namespace

Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Outcome)

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void setting_data();
    void setting();
    void gnomeUsersOwnAnimationsLive();
    void aLostBusTakesWhatCameOverIt();
    void heldStillFromTheFirstFrame_data();
    void heldStillFromTheFirstFrame();
    void gnomeFloodIsApplied();
};

// Each row gives the portal's values one after the other, under a desktop; after
// the last, what the reader says, and how often each of its signals came.
void TestSettings::setting_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QList<Setting>>("settings");
    QTest::addColumn<Outcome>("outcome");

    const auto none = TColorScheme::NoPreference;
    const auto dark = TColorScheme::Dark;
    const auto normal = TContrast::Normal;
    const auto high = TContrast::High;

    QTest::newRow("none") << "" << QList<Setting> {} << Nothing;

    // Motion.
    QTest::newRow("standard reduces") << "" << QList { StandardReduce } << Reduced;
    QTest::newRow("standard, no preference") << "" << QList { StandardNoPreference } << Nothing;
    QTest::newRow("GNOME reduces") << "" << QList { GnomeReduce } << Reduced;
    QTest::newRow("GNOME animates") << "" << QList { GnomeAnimate } << Nothing;
    QTest::newRow("KDE reduces") << "" << QList { KdeReduce } << Reduced;
    QTest::newRow("KDE reduces, as text")
        << "" << QList { Setting { Kde, "AnimationDurationFactor", "0" } } << Reduced;
    QTest::newRow("KDE reduces, as a whole number")
        << "" << QList { Setting { Kde, "AnimationDurationFactor", 0 } } << Reduced;
    QTest::newRow("KDE slows") << "" << QList { KdeAnimate } << Nothing;
    QTest::newRow("standard overrules GNOME") << "" << QList { GnomeReduce, StandardNoPreference }
                                              << Outcome { false, none, normal, 2, 0 };
    QTest::newRow("standard overrules GNOME, either way")
        << "" << QList { StandardReduce, GnomeAnimate } << Reduced;
    QTest::newRow("GNOME overrules KDE elsewhere")
        << "" << QList { KdeReduce, GnomeAnimate } << Outcome { false, none, normal, 2, 0 };
    QTest::newRow("KDE overrules GNOME under KDE")
        << "KDE" << QList { KdeReduce, GnomeAnimate } << Reduced;
    QTest::newRow("under KDE, the standard key's no preference leaves KDE's to say")
        << "KDE" << QList { KdeReduce, StandardNoPreference } << Reduced;
    QTest::newRow("under KDE, the standard key's no preference, then KDE's")
        << "KDE" << QList { StandardNoPreference, KdeReduce } << Reduced;
    QTest::newRow("under KDE, the standard key's reduce overrules KDE's")
        << "KDE" << QList { KdeAnimate, StandardReduce } << Reduced;
    QTest::newRow("under KDE, no preference and a slow KDE type")
        << "KDE" << QList { KdeAnimate, StandardNoPreference } << Nothing;
    QTest::newRow("under GNOME, the user's own value, not the portal's")
        << "ubuntu:GNOME" << QList { GnomeReduce } << Nothing;
    QTest::newRow("live, both ways") << "" << QList { GnomeReduce, GnomeAnimate, GnomeReduce }
                                     << Outcome { true, none, normal, 3, 0 };
    QTest::newRow("the same again turns nothing")
        << "" << QList { StandardReduce, StandardReduce, GnomeReduce } << Reduced;
    QTest::newRow("a key unset leaves the next one")
        << ""
        << QList { GnomeReduce, StandardNoPreference, Setting { Appearance, "reduced-motion", {} } }
        << Outcome { true, none, normal, 3, 0 };
    QTest::newRow("an older portal's value in a second variant")
        << "" << QList { Setting { Appearance, "reduced-motion", Wrapped(Wrapped(1u)) } }
        << Reduced;

    // The colour scheme and the contrast.
    QTest::newRow("prefer dark") << "" << QList { PreferDark } << Appearing(dark, normal, 1);
    QTest::newRow("prefer light") << "" << QList { PreferLight }
                                  << Appearing(TColorScheme::Light, normal, 1);
    QTest::newRow("no scheme") << "" << QList { NoScheme } << Nothing;
    QTest::newRow("a scheme of a later version")
        << "" << QList { Setting { Appearance, "color-scheme", 3u } } << Nothing;
    QTest::newRow("standard high contrast")
        << "" << QList { StandardHighContrast } << Appearing(none, high, 1);
    QTest::newRow("standard normal contrast") << "" << QList { StandardNormalContrast } << Nothing;
    QTest::newRow("GNOME high contrast")
        << "" << QList { GnomeHighContrast } << Appearing(none, high, 1);
    QTest::newRow("either key asks for high contrast")
        << "" << QList { GnomeHighContrast, StandardNormalContrast } << Appearing(none, high, 1);
    QTest::newRow("both keys must let go")
        << "" << QList { GnomeHighContrast, StandardHighContrast, GnomeNormalContrast }
        << Appearing(none, high, 1);
    QTest::newRow("scheme live, both ways")
        << "" << QList { PreferDark, NoScheme, PreferDark, GnomeHighContrast, GnomeNormalContrast }
        << Appearing(dark, normal, 5);
    QTest::newRow("a scheme unset")
        << "" << QList { PreferDark, Setting { Appearance, "color-scheme", {} } }
        << Appearing(none, normal, 2);
    QTest::newRow("an older portal's scheme in a second variant")
        << "" << QList { Setting { Appearance, "color-scheme", Wrapped(Wrapped(1u)) } }
        << Appearing(dark, normal, 1);

    // One setting leaves the others be.
    QTest::newRow("motion is not appearance")
        << "" << QList { StandardReduce, GnomeHighContrast, PreferDark, StandardNoPreference }
        << Outcome { false, dark, high, 2, 2 };
    QTest::newRow("other keys of the groups")
        << ""
        << QList { Setting { Appearance, "accent-color", 1u },
               Setting { Gnome, "enable-hot-corners", false } }
        << Nothing;

    // A value of another type than its key's, or out of its range, is no
    // preference for that key, and leaves the next key to say.
    const QList<Setting> wrongTypes {
        { Appearance, "color-scheme", QVariant::fromValue(qulonglong(4294967297)) },
        { Appearance, "color-scheme", QVariant::fromValue(qlonglong(-4294967295)) },
        { Appearance, "color-scheme", 1 },
        { Appearance, "color-scheme", "1" },
        { Appearance, "contrast", QVariant::fromValue(qulonglong(4294967297)) },
        { Appearance, "contrast", true },
        { Appearance, "reduced-motion", 1 },
        { Appearance, "reduced-motion", 2u },
        { Appearance, "reduced-motion", true },
        { Gnome, "enable-animations", QVariantList { true } },
        { Gnome, "enable-animations", QVariant::fromValue(QList<bool>()) },
        { Gnome, "enable-animations", 0u },
        { Gnome, "enable-animations", "false" },
        { GnomeAccessibility, "high-contrast", "yes" },
        { GnomeAccessibility, "high-contrast", 1u },
        { Kde, "AnimationDurationFactor", -1.0 },
        { Kde, "AnimationDurationFactor", std::nan("") },
        { Kde, "AnimationDurationFactor", "none" },
        { Kde, "AnimationDurationFactor", false },
    };
    for (const Setting& setting : wrongTypes)
        QTest::addRow("%s %s as %s %s", qPrintable(setting.group.section('.', -1)),
            qPrintable(setting.key), setting.value.typeName(), qPrintable(setting.value.toString()))
            << "" << QList { setting } << Nothing;
    QTest::newRow("a wrong type leaves the next key to say")
        << "" << QList { GnomeReduce, Setting { Appearance, "reduced-motion", 1 } } << Reduced;
    QTest::newRow("a wrong type unsets the key")
        << "" << QList { PreferDark, Setting { Appearance, "color-scheme", 1 } }
        << Appearing(none, normal, 2);
}

void TestSettings::setting()
{
    QFETCH(QString, desktop);
    QFETCH(QList<Setting>, settings);
    QFETCH(Outcome, outcome);

    UnderDesktop(desktop);
    TApplication application("typewriter");
    TDesktopSettings reader(nullptr);
    QSignalSpy motion(&reader, &TDesktopSettings::MotionChanged);
    QSignalSpy appearance(&reader, &TDesktopSettings::AppearanceChanged);
    for (const Setting& setting : settings)
        reader.Take(setting.group, setting.key, setting.value);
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

// When the bus is lost, what the portal said over it goes, as for a portal
// gone; the user's own setting, which did not come over it, stays.
void TestSettings::aLostBusTakesWhatCameOverIt()
{
    UnderDesktop("GNOME");
    TApplication application("typewriter");
    GSettings* user = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(user, "enable-animations", FALSE);
    TSessionBus bus(nullptr);
    TDesktopSettings reader(&bus);
    QTRY_VERIFY_WITH_TIMEOUT(reader.ReducedMotion(), 10000);
    reader.TakeAll({ { Appearance, { { "color-scheme", 1u }, { "contrast", 1u } } } });
    QCOMPARE(reader.ColorScheme(), TColorScheme::Dark);
    QCOMPARE(reader.Contrast(), TContrast::High);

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
}

void TestSettings::heldStillFromTheFirstFrame()
{
    QFETCH(QString, desktop);
    UnderDesktop(desktop);
    GSettings* user = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(user, "enable-animations", FALSE);
    {
        Program program;
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(Form1->windowTitle(), ToQString(CaptionMessageText));
        QCOMPARE(Form1->Memo1->GetText(), MemoMessageText);
    }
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

int main(int argc, char* argv[])
{
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings.moc"
