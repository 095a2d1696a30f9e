#include "desktopsettings.h"

#include "gnomeanimations.h"
#include "plasmaanimations.h"
#include "portalconnection.h"
#include "sessionbus.h"

#include <QFile>
#include <QStringList>

namespace {

// Whether the desktop in use, as XDG_CURRENT_DESKTOP lists its names, is one.
bool DesktopIs(const char* name)
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains(QLatin1String(name), Qt::CaseInsensitive);
}

} // namespace

TDesktopSettings::TDesktopSettings(TSessionBus* sessionBus, QObject* owner)
    : QObject(owner)
    , keys(DesktopIs("KDE")        ? TDesktop::Kde
              : DesktopIs("GNOME") ? TDesktop::Gnome
                                   : TDesktop::Other)
{
    // In a sandbox only the portal is there to read.
    const bool sandboxed = QFile::exists("/.flatpak-info");
    if (DesktopIs("GNOME") && !sandboxed)
        gnome = std::make_unique<TGnomeAnimations>(keys, [this] { Changed(); });
    if (DesktopIs("KDE") && !sandboxed)
        plasma = new TPlasmaAnimations(
            keys, [this] { Changed(); }, this);

    // The desktop's own sources have spoken by now, before any component
    // listens: what they said applies once the event loop runs, before the
    // first window is drawn, and reaches the components as every later
    // change does, so that a form held still from the start shows its
    // messages whole.
    QMetaObject::invokeMethod(
        this,
        [this] {
            started = true;
            Update();
        },
        Qt::QueuedConnection);

    // The settings are read from the bus once it is ready, however long
    // that takes, and again each time it is back.
    if (sessionBus) {
        connect(sessionBus, &TSessionBus::Connected, this, &TDesktopSettings::Connected);
        connect(sessionBus, &TSessionBus::Lost, this, &TDesktopSettings::Lost);
    }
}

TDesktopSettings::~TDesktopSettings() = default;

TColorScheme TDesktopSettings::ColorScheme() const
{
    return static_cast<TColorScheme>(preferences.colorScheme);
}

TContrast TDesktopSettings::Contrast() const
{
    return preferences.highContrast ? TContrast::High : TContrast::Normal;
}

// A new connection's portal answers for itself: what came over the one
// before goes, as the news of that one's loss may not have come.
void TDesktopSettings::Connected(const QDBusConnection& bus)
{
    if (portal)
        Lost();
    portal = new TPortalConnection(
        bus, keys, [this] { Changed(); }, this);
    if (plasma)
        plasma->Listen(bus);
}

// What came over a lost connection goes, as for a portal gone.
void TDesktopSettings::Lost()
{
    delete portal;
    portal = nullptr;
    keys.TakeAnswer({});
    Changed();
}

void TDesktopSettings::Take(const QString& group, const QString& key, const QVariant& value)
{
    keys.TakeSignal({ group, key, TPortalConnection::Unwrapped(value) });
    Update();
}

void TDesktopSettings::TakeAll(const Values& values)
{
    QList<TSettingEntry> entries;
    for (auto group = values.begin(); group != values.end(); ++group)
        for (auto key = group->begin(); key != group->end(); ++key)
            entries.append({ group.key(), key.key(), TPortalConnection::Unwrapped(key.value()) });
    keys.TakeAnswer(entries);
    Update();
}

// Before the event loop runs, what the sources say waits for its start.
void TDesktopSettings::Changed()
{
    if (started)
        burst.Changed();
}

void TDesktopSettings::Update()
{
    const TPreferences now = keys.Preferences();
    const bool motionTurns = now.reducedMotion != preferences.reducedMotion;
    const bool appearanceTurns = now.colorScheme != preferences.colorScheme
        || now.highContrast != preferences.highContrast;
    preferences = now;
    if (motionTurns)
        emit MotionChanged();
    if (appearanceTurns)
        emit AppearanceChanged();
}
