#pragma once

#include "portalchannel.h"
#include "portalprotocol.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

class QDBusMessage;

// The Settings portal's protocol spoken over one connection to the session
// bus: it listens for the portal's signals and for the owner of its name,
// asks without waiting, and hands the protocol what the bus says. It lives as
// long as the connection: a connection lost takes it along.
class TPortalConnection : public QObject, private TPortalChannel {
    Q_OBJECT

public:
    TPortalConnection(const QDBusConnection& bus, TSettingKeys& keys, std::function<void()> changed,
        QObject* owner);

    // A value as it comes from the bus, in a variant that some portals wrap in
    // a second one.
    static QVariant Unwrapped(QVariant value);

private slots:
    void SettingChanged(const QDBusMessage& signal);
    void OwnerChanged(const QString& name, const QString& former, const QString& owner);

private:
    void Ask(quint64 question) override;
    void Pause(int milliseconds) override;
    void CancelPause() override;

    QDBusConnection bus;
    TPortalProtocol protocol;
    QTimer retry;
};
