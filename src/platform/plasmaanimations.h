#pragma once

#include "burst.h"

#include <QObject>
#include <functional>

class QDBusConnection;
class QDBusMessage;
class TSettingKeys;

// Plasma's own "Animation speed" (AnimationDurationFactor), read from
// kdeglobals (kdeglobals.h) and followed live, in place of the portal's copy:
// KDE's portal backend tells no program when it changes. Used under KDE
// outside a sandbox, where Plasma's configuration is there to read. Plasma's
// programs follow it through KConfig's change notice on the session bus,
// which any client may send: a notice only has the file read again.
class TPlasmaAnimations : public QObject {
    Q_OBJECT

public:
    // Claims the key of the table and writes the file's value there, now and
    // after each notice; changed is called after each write.
    TPlasmaAnimations(TSettingKeys& keys, std::function<void()> changed, QObject* owner);

    // Hears the change notices on a connection, and reads the file again, as
    // a notice may have gone unheard while the bus was away.
    void Listen(const QDBusConnection& bus);

private slots:
    void Notified(const QDBusMessage& notice);

private:
    void Read();

    TSettingKeys& keys;
    std::function<void()> changed;
    // A flood of notices has the file read a few times a second.
    TBurst reads;
};
