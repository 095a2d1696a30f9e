#pragma once

#include "palette.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

class QDBusMessage;
class TSessionBus;
struct _GSettings;

// The desktop's settings for the eyes, as its Settings portal publishes them on
// the session bus:
// - reduced motion: the key reduced-motion of org.freedesktop.appearance (1
//   reduces); where the portal lacks it, the desktop's own key: under GNOME
//   enable-animations of org.gnome.desktop.interface (false reduces), under
//   KDE AnimationDurationFactor (0 reduces), each heeded before the other
//   desktop's; under GNOME, outside a sandbox, enable-animations is the
//   user's own GSettings value rather than the portal's;
// - the colour scheme: color-scheme of org.freedesktop.appearance (1 prefers
//   dark, 2 light);
// - high contrast: contrast of org.freedesktop.appearance (1 asks for it) or
//   GNOME's high-contrast of org.gnome.desktop.a11y.interface (true asks),
//   either one.
// Each key counts only in its documented type and range (uint32 for the
// freedesktop keys, boolean for GNOME's, a number or its text for KDE's); any
// other value is no preference for that key. Without a portal, or without a
// key, there is no preference: motion is not reduced, the scheme is the
// style's own, the contrast normal.
//
// Nothing here waits for the bus's answers: the connection comes from the
// session bus (sessionbus.h) when it is ready, and every question is asked
// without waiting for its answer, so the windows show meanwhile as they would
// without a portal. The portal's signals are heard from whoever owns its name,
// as the bus tells, also before it first answers; a question that fails or
// goes unanswered is asked again a few times, with growing pauses. What a
// portal said lasts only as long as it owns its name: when it goes, every
// setting goes back to no preference, and the next owner is asked, its answer
// taken in place of all that went before.
class TDesktopSettings : public QObject {
    Q_OBJECT

public:
    // The groups and keys as the portal gives them, values as they come.
    using Values = QMap<QString, QVariantMap>;

    // Reads the settings from the bus once it connects; without one, there is
    // no preference.
    explicit TDesktopSettings(TSessionBus* sessionBus, QObject* owner = nullptr);
    ~TDesktopSettings() override;

    bool ReducedMotion() const { return reducedMotion; }
    TColorScheme ColorScheme() const { return colorScheme; }
    TContrast Contrast() const { return contrast; }

    // Takes a key's value as the portal signals it, at once. Keys of other
    // meanings are ignored; an invalid value unsets the key.
    void Take(const QString& group, const QString& key, const QVariant& value);
    // Takes a portal's whole answer in place of every key given before.
    void TakeAll(const Values& values);

    // How often a burst of the portal's signals is applied at most: the
    // first change at once, the rest of the burst together after this pause.
    static constexpr int BurstMilliseconds = 250;

signals:
    void MotionChanged();
    // The colour scheme or the contrast has turned.
    void AppearanceChanged();

private slots:
    void SettingChanged(const QDBusMessage& signal);
    void OwnerChanged(const QString& name, const QString& former, const QString& owner);

private:
    struct Entry {
        QString group;
        QString key;
        QVariant value;
    };

    void Connected(const QDBusConnection& bus);
    void OwnerIs(const QString& owner);
    void Ask();
    void Answered(quint64 question, const QDBusMessage& reply);
    void Failed(quint64 question);
    void TakeEntries(const QList<Entry>& entries);
    void Store(const QString& group, const QString& key, const QVariant& value);
    void Update();
    void FollowUserAnimations();

    // What each key of the table in the .cpp file says, in its order; none for
    // a key the portal has not given.
    std::optional<unsigned> keys[6];
    // The motion keys' places in the table, in the order they are heeded.
    int motionOrder[3];
    bool reducedMotion = false;
    TColorScheme colorScheme = TColorScheme::NoPreference;
    TContrast contrast = TContrast::Normal;

    std::optional<QDBusConnection> bus;
    // Who owns the portal's name, as the bus last told; its signals alone
    // are heard.
    QString portalOwner;
    // The questions asked so far, and the one whose answer was taken last:
    // an answer older than that one is stale.
    quint64 asked = 0;
    quint64 taken = 0;
    // The owner when the latest question was asked; whether it is still
    // within its time, and how many have failed in a row.
    QString askedOwner;
    bool asking = false;
    int failures = 0;
    QTimer deadline;
    QTimer retry;
    // A burst of signals: changes stored since the last apply wait for this.
    QTimer burst;
    bool burstPending = false;

    // GNOME's own interface settings, read where the user's choice is there.
    _GSettings* userSettings = nullptr;
};
