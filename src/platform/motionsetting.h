#pragma once

#include <QObject>
#include <QVariant>
#include <optional>

class QDBusMessage;

// The desktop's wish for reduced motion, as its Settings portal publishes it on
// the session bus: the key reduced-motion of org.freedesktop.appearance (1
// reduces); where the portal lacks it, enable-animations of
// org.gnome.desktop.interface (false reduces); then KDE's
// AnimationDurationFactor (0 reduces). Without a portal, or without any of the
// keys, motion is not reduced.
//
// The portal is asked without waiting for its answer: it may have to be started
// first, or never answer, and the windows show meanwhile with their motion. The
// answer applies when it comes, and so does every change the portal signals,
// both ways.
class TMotionSetting : public QObject {
    Q_OBJECT

public:
    explicit TMotionSetting(QObject* owner);

    bool Reduced() const { return reduced; }

    // Takes a key's value as the portal gives it, and says Changed when that
    // turns the setting. Keys of other meanings are ignored; an invalid value
    // unsets the key.
    void Take(const QString& group, const QString& key, const QVariant& value);

signals:
    void Changed();

private slots:
    void SettingChanged(const QDBusMessage& signal);

private:
    void Ask();
    void Store(const QString& group, const QString& key, const QVariant& value);
    void Update();
    void TakeAll(const QDBusMessage& reply);

    // Whether each of the keys, in the order they are heeded, asks to reduce
    // motion; none for a key the portal has not given.
    std::optional<bool> keys[3];
    bool reduced = false;
    // The bus name of the portal that answered, whose signals alone are heard.
    QString portal;
};
