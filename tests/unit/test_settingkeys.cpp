#include "setting_entries.h"
#include "settingkeys.h"

#include <QTest>
#include <cmath>

namespace {

// What the keys end with, and how often motion and the appearance turned on
// the way.
struct Outcome {
    bool reduced = false;
    unsigned scheme = 0;
    bool highContrast = false;
    int motionTurns = 0;
    int appearanceTurns = 0;
};

const Outcome Nothing;
const Outcome Reduced { true, 0, false, 1, 0 };

Outcome Appearing(unsigned scheme, bool highContrast, int turns)
{
    return { false, scheme, highContrast, 0, turns };
}

} // namespace

Q_DECLARE_METATYPE(TSettingEntry)
Q_DECLARE_METATYPE(Outcome)

class TestSettingKeys : public QObject {
    Q_OBJECT

private slots:
    void signalled_data();
    void signalled();
    void answers_data();
    void answers();
};

// Each row gives a portal's values one after the other, as its signals do,
// under a desktop: what the keys say after the last, and how often they turned.
void TestSettingKeys::signalled_data()
{
    QTest::addColumn<TDesktop>("desktop");
    QTest::addColumn<QList<TSettingEntry>>("settings");
    QTest::addColumn<Outcome>("outcome");

    const unsigned none = 0;
    const unsigned dark = 1;
    const unsigned light = 2;
    const bool normal = false;
    const bool high = true;

    QTest::newRow("none") << TDesktop::Other << QList<TSettingEntry> {} << Nothing;

    // Motion.
    QTest::newRow("standard reduces") << TDesktop::Other << QList { StandardReduce } << Reduced;
    QTest::newRow("standard, no preference")
        << TDesktop::Other << QList { StandardNoPreference } << Nothing;
    QTest::newRow("GNOME reduces") << TDesktop::Other << QList { GnomeReduce } << Reduced;
    QTest::newRow("GNOME animates") << TDesktop::Other << QList { GnomeAnimate } << Nothing;
    QTest::newRow("KDE reduces") << TDesktop::Other << QList { KdeReduce } << Reduced;
    QTest::newRow("KDE reduces, as text")
        << TDesktop::Other << QList { TSettingEntry { Kde, "AnimationDurationFactor", "0" } }
        << Reduced;
    QTest::newRow("KDE reduces, as a whole number")
        << TDesktop::Other << QList { TSettingEntry { Kde, "AnimationDurationFactor", 0 } }
        << Reduced;
    QTest::newRow("KDE slows") << TDesktop::Other << QList { KdeAnimate } << Nothing;
    QTest::newRow("standard overrules GNOME")
        << TDesktop::Other << QList { GnomeReduce, StandardNoPreference }
        << Outcome { false, none, normal, 2, 0 };
    QTest::newRow("standard overrules GNOME, either way")
        << TDesktop::Other << QList { StandardReduce, GnomeAnimate } << Reduced;
    QTest::newRow("GNOME overrules KDE elsewhere")
        << TDesktop::Other << QList { KdeReduce, GnomeAnimate }
        << Outcome { false, none, normal, 2, 0 };
    QTest::newRow("KDE overrules GNOME under KDE")
        << TDesktop::Kde << QList { KdeReduce, GnomeAnimate } << Reduced;
    QTest::newRow("under KDE, the standard key's no preference leaves KDE's to say")
        << TDesktop::Kde << QList { KdeReduce, StandardNoPreference } << Reduced;
    QTest::newRow("under KDE, the standard key's no preference, then KDE's")
        << TDesktop::Kde << QList { StandardNoPreference, KdeReduce } << Reduced;
    QTest::newRow("under KDE, the standard key's reduce overrules KDE's")
        << TDesktop::Kde << QList { KdeAnimate, StandardReduce } << Reduced;
    QTest::newRow("under KDE, no preference and a slow KDE type")
        << TDesktop::Kde << QList { KdeAnimate, StandardNoPreference } << Nothing;
    QTest::newRow("live, both ways")
        << TDesktop::Other << QList { GnomeReduce, GnomeAnimate, GnomeReduce }
        << Outcome { true, none, normal, 3, 0 };
    QTest::newRow("the same again turns nothing")
        << TDesktop::Other << QList { StandardReduce, StandardReduce, GnomeReduce } << Reduced;
    QTest::newRow("a key unset leaves the next one")
        << TDesktop::Other
        << QList { GnomeReduce, StandardNoPreference,
               TSettingEntry { Appearance, "reduced-motion", {} } }
        << Outcome { true, none, normal, 3, 0 };

    // The colour scheme and the contrast.
    QTest::newRow("prefer dark") << TDesktop::Other << QList { PreferDark }
                                 << Appearing(dark, normal, 1);
    QTest::newRow("prefer light") << TDesktop::Other << QList { PreferLight }
                                  << Appearing(light, normal, 1);
    QTest::newRow("no scheme") << TDesktop::Other << QList { NoScheme } << Nothing;
    QTest::newRow("a scheme of a later version")
        << TDesktop::Other << QList { TSettingEntry { Appearance, "color-scheme", 3u } } << Nothing;
    QTest::newRow("standard high contrast")
        << TDesktop::Other << QList { StandardHighContrast } << Appearing(none, high, 1);
    QTest::newRow("standard normal contrast")
        << TDesktop::Other << QList { StandardNormalContrast } << Nothing;
    QTest::newRow("GNOME high contrast")
        << TDesktop::Other << QList { GnomeHighContrast } << Appearing(none, high, 1);
    QTest::newRow("either key asks for high contrast")
        << TDesktop::Other << QList { GnomeHighContrast, StandardNormalContrast }
        << Appearing(none, high, 1);
    QTest::newRow("both keys must let go")
        << TDesktop::Other << QList { GnomeHighContrast, StandardHighContrast, GnomeNormalContrast }
        << Appearing(none, high, 1);
    QTest::newRow("scheme live, both ways")
        << TDesktop::Other
        << QList { PreferDark, NoScheme, PreferDark, GnomeHighContrast, GnomeNormalContrast }
        << Appearing(dark, normal, 5);
    QTest::newRow("a scheme unset")
        << TDesktop::Other << QList { PreferDark, TSettingEntry { Appearance, "color-scheme", {} } }
        << Appearing(none, normal, 2);

    // One setting leaves the others be.
    QTest::newRow("motion is not appearance")
        << TDesktop::Other
        << QList { StandardReduce, GnomeHighContrast, PreferDark, StandardNoPreference }
        << Outcome { false, dark, high, 2, 2 };
    QTest::newRow("other keys of the groups")
        << TDesktop::Other
        << QList { TSettingEntry { Appearance, "accent-color", 1u },
               TSettingEntry { Gnome, "enable-hot-corners", false } }
        << Nothing;

    // A value of another type than its key's, or out of its range, is no
    // preference for that key, and leaves the next key to say.
    const QList<TSettingEntry> wrongTypes {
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
    for (const TSettingEntry& setting : wrongTypes)
        QTest::addRow("%s %s as %s %s", qPrintable(setting.group.section('.', -1)),
            qPrintable(setting.key), setting.value.typeName(), qPrintable(setting.value.toString()))
            << TDesktop::Other << QList { setting } << Nothing;
    QTest::newRow("a wrong type leaves the next key to say")
        << TDesktop::Other
        << QList { GnomeReduce, TSettingEntry { Appearance, "reduced-motion", 1 } } << Reduced;
    QTest::newRow("a wrong type unsets the key")
        << TDesktop::Other << QList { PreferDark, TSettingEntry { Appearance, "color-scheme", 1 } }
        << Appearing(none, normal, 2);
}

void TestSettingKeys::signalled()
{
    QFETCH(TDesktop, desktop);
    QFETCH(QList<TSettingEntry>, settings);
    QFETCH(Outcome, outcome);

    TSettingKeys keys(desktop);
    TPreferences before = keys.Preferences();
    int motionTurns = 0;
    int appearanceTurns = 0;
    for (const TSettingEntry& setting : settings) {
        keys.TakeSignal(setting);
        const TPreferences now = keys.Preferences();
        motionTurns += now.reducedMotion != before.reducedMotion;
        appearanceTurns
            += now.colorScheme != before.colorScheme || now.highContrast != before.highContrast;
        before = now;
    }
    QCOMPARE(before.reducedMotion, outcome.reduced);
    QCOMPARE(before.colorScheme, outcome.scheme);
    QCOMPARE(before.highContrast, outcome.highContrast);
    QCOMPARE(motionTurns, outcome.motionTurns);
    QCOMPARE(appearanceTurns, outcome.appearanceTurns);
}

// A whole answer: where it gives a key several times, as a portal with
// several desktops' backends does, the first that says something counts; a
// key the desktop's own source claimed is not the portal's to say.
void TestSettingKeys::answers_data()
{
    QTest::addColumn<TDesktop>("desktop");
    QTest::addColumn<QList<TSettingEntry>>("answer");
    QTest::addColumn<bool>("reduced");
    QTest::addColumn<unsigned>("scheme");

    QTest::newRow("the first scheme that says something")
        << TDesktop::Other << QList { NoScheme, PreferDark, PreferLight } << false << 1u;
    QTest::newRow("a value of a wrong type says nothing")
        << TDesktop::Other << QList { TSettingEntry { Appearance, "color-scheme", 1 }, PreferLight }
        << false << 2u;
    QTest::newRow("a backend's reduce after another's animate")
        << TDesktop::Other << QList { GnomeAnimate, GnomeReduce } << false << 0u;
    QTest::newRow("under KDE, no preference leaves KDE's key to say")
        << TDesktop::Kde << QList { StandardNoPreference, KdeReduce } << true << 0u;
    QTest::newRow("elsewhere, no preference overrules GNOME's")
        << TDesktop::Gnome << QList { StandardNoPreference, GnomeReduce } << false << 0u;
}

void TestSettingKeys::answers()
{
    QFETCH(TDesktop, desktop);
    QFETCH(QList<TSettingEntry>, answer);
    QFETCH(bool, reduced);
    QFETCH(unsigned, scheme);

    TSettingKeys keys(desktop);
    keys.TakeAnswer({ StandardReduce, PreferDark });
    keys.TakeAnswer(answer);
    QCOMPARE(keys.Preferences().reducedMotion, reduced);
    QCOMPARE(keys.Preferences().colorScheme, scheme);
}

QTEST_GUILESS_MAIN(TestSettingKeys)

#include "test_settingkeys.moc"
