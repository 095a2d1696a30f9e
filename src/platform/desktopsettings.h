#pragma once

#include "palette.h"

#include <QMap>
#include <QObject>
#include <QVariant>
#include <optional>

class QDBusMessage;

// The desktop's settings for the eyes, as its Settings portal publishes them on
// the session bus:
// - reduced motion: the key reduced-motion of org.freedesktop.appearance (1
//   reduces); where the portal lacks it, enable-animations of
//   org.gnome.desktop.interface (false reduces); then KDE's
//   AnimationDurationFactor (0 reduces);
// - the colour scheme: color-scheme of org.freedesktop.appearance (1 prefers
//   dark, 2 light);
// - high contrast: contrast of org.freedesktop.appearance (1 asks for it) or
//   GNOME's high-contrast of org.gnome.desktop.a11y.interface (true asks),
//   either one.
// Without a portal, or without a key, there is no preference: motion is not
// reduced, the scheme is the style's own, the contrast normal.
//
// The portal is asked once, without waiting for its answer: it may have to be
// started first, or never answer, and the windows show meanwhile as they would
// without it. The answer applies when it comes, and so does every change the
// portal signals, both ways. What a portal said lasts only as long as it owns
// its name: when it goes, every setting goes back to no preference, and a
// portal that starts again is asked again, its answer taken in place of all
// that went before.
class TDesktopSettings : public QObject {
    Q_OBJECT

public:
    // The groups and keys as the portal gives them, values as they come.
    using Values = QMap<QString, QVariantMap>;

    explicit TDesktopSettings(QObject* owner);

    bool ReducedMotion() const { return reducedMotion; }
    TColorScheme ColorScheme() const { return colorScheme; }
    TContrast Contrast() const { return contrast; }

    // Takes a key's value as the portal signals it. Keys of other meanings are
    // ignored; an invalid value unsets the key.
    void Take(const QString& group, const QString& key, const QVariant& value);
    // Takes a portal's whole answer in place of every key given before.
    void TakeAll(const Values& values);

signals:
    void MotionChanged();
    // The colour scheme or the contrast has turned.
    void AppearanceChanged();

private slots:
    void SettingChanged(const QDBusMessage& signal);

private:
    void Ask();
    void Store(const QString& group, const QString& key, const QVariant& value);
    void Update();

    // What each key of the table in the .cpp file says, in its order; none for
    // a key the portal has not given.
    std::optional<unsigned> keys[6];
    bool reducedMotion = false;
    TColorScheme colorScheme = TColorScheme::NoPreference;
    TContrast contrast = TContrast::Normal;
    // The bus name of the portal that answered, whose signals alone are heard.
    QString portal;
    // Who owns the portal's name, as last told; whether that changed while a
    // question was on its way.
    QString portalOwner;
    bool asking = false;
    bool ownerChanged = false;
};
