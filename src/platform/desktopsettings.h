#pragma once

#include "burst.h"
#include "palette.h"
#include "settingkeys.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QVariant>
#include <memory>

class TGnomeAnimations;
class TPlasmaAnimations;
class TPortalConnection;
class TSessionBus;

// The desktop's settings for the eyes, which the program's components follow:
// reduced motion, the colour scheme and high contrast, with no preference
// until a source says otherwise. They come from the Settings portal on the
// session bus (portalconnection.h) and, outside a sandbox, from where GNOME
// and Plasma keep the user's own choice (gnomeanimations.h,
// plasmaanimations.h); which key decides and what a key may hold is the key
// table's (settingkeys.h). The README says what each desktop's setting does.
// Nothing here waits for a peer: the windows show meanwhile as they would with
// no preference, and what the desktop's own sources say before the event loop
// runs applies as it starts, before the first frame.
class TDesktopSettings : public QObject {
    Q_OBJECT

public:
    // The groups and keys as the portal gives them, values as they come.
    using Values = QMap<QString, QVariantMap>;

    // Reads the settings from the bus each time it connects, and forgets
    // what came over it when it is lost; without a bus, there is no
    // preference but the desktop's own source's.
    explicit TDesktopSettings(TSessionBus* sessionBus, QObject* owner = nullptr);
    ~TDesktopSettings() override;

    bool ReducedMotion() const { return preferences.reducedMotion; }
    TColorScheme ColorScheme() const;
    TContrast Contrast() const;

    // Takes a key's value as the portal signals it, at once. Keys of other
    // meanings are ignored; an invalid value unsets the key.
    void Take(const QString& group, const QString& key, const QVariant& value);
    // Takes a portal's whole answer in place of every key given before.
    void TakeAll(const Values& values);

    // How often a burst of changes, from any source, is applied at most: the
    // first change at once, the rest of the burst together after this pause.
    static constexpr int BurstMilliseconds = 250;

signals:
    void MotionChanged();
    // The colour scheme or the contrast has turned.
    void AppearanceChanged();

private:
    void Connected(const QDBusConnection& bus);
    void Lost();
    void Changed();
    void Update();

    TSettingKeys keys;
    TPreferences preferences;
    // Whether the event loop has run since the settings were made: until
    // then, what the sources say waits for the components to listen.
    bool started = false;
    std::unique_ptr<TGnomeAnimations> gnome;
    TPlasmaAnimations* plasma = nullptr;
    TPortalConnection* portal = nullptr;
    // Every source's changes are applied as one burst.
    TBurst burst { BurstMilliseconds, [this] { Update(); } };
};
