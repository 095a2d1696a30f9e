#include "portalconnection.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <limits>

namespace {

const char* const PortalService = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const SettingsInterface = "org.freedesktop.portal.Settings";
const char* const BusService = "org.freedesktop.DBus";
const char* const BusPath = "/org/freedesktop/DBus";

// The keys read of a ReadAll's answer, however many groups it has; none for an
// answer of another shape.
std::optional<QList<TSettingEntry>> EntriesOf(const QDBusMessage& reply)
{
    if (reply.signature() != "a{sa{sv}}" || reply.arguments().isEmpty())
        return std::nullopt;
    QList<TSettingEntry> entries;
    const auto all = reply.arguments().front().value<QDBusArgument>();
    all.beginMap();
    while (!all.atEnd()) {
        QString group;
        all.beginMapEntry();
        all >> group;
        all.beginMap();
        while (!all.atEnd()) {
            QString key;
            QDBusVariant value;
            all.beginMapEntry();
            all >> key >> value;
            all.endMapEntry();
            if (TSettingKeys::Known(group, key))
                entries.append({ group, key, TPortalConnection::Unwrapped(value.variant()) });
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
    return entries;
}

} // namespace

TPortalConnection::TPortalConnection(const QDBusConnection& connection, TSettingKeys& keys,
    std::function<void()> changed, QObject* owner)
    : QObject(owner)
    , bus(connection)
    , protocol(keys, *this, std::move(changed))
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, [this] { protocol.RetryDue(); });

    bus.connect(BusService, BusPath, BusService, "NameOwnerChanged", { PortalService }, QString(),
        this, SLOT(OwnerChanged(QString, QString, QString)));
    // From any sender here, as naming the portal would have Qt ask the bus,
    // and wait for, who owns its name; the protocol takes only the owner's.
    bus.connect(QString(), PortalPath, SettingsInterface, "SettingChanged", "ssv", this,
        SLOT(SettingChanged(QDBusMessage)));
    QDBusMessage getOwner
        = QDBusMessage::createMethodCall(BusService, BusPath, BusService, "GetNameOwner");
    getOwner << QString(PortalService);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(getOwner), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            // An error is a name without an owner.
            const QList<QVariant> owner = call->reply().arguments();
            protocol.OwnerIs(
                call->isError() || owner.isEmpty() ? QString() : owner.front().toString());
        });
    protocol.Start();
}

QVariant TPortalConnection::Unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

void TPortalConnection::OwnerChanged(const QString& name, const QString&, const QString& owner)
{
    if (name == QLatin1String(PortalService))
        protocol.OwnerIs(owner);
}

void TPortalConnection::SettingChanged(const QDBusMessage& signal)
{
    if (signal.signature() != "ssv")
        return;
    const QList<QVariant> arguments = signal.arguments();
    protocol.Signalled(signal.service(),
        { arguments[0].toString(), arguments[1].toString(), Unwrapped(arguments[2]) });
}

// With no timeout of Qt's, which would drop an answer that comes late.
void TPortalConnection::Ask(quint64 question)
{
    QDBusMessage readAll
        = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, "ReadAll");
    readAll << TSettingKeys::Groups();
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(readAll, std::numeric_limits<int>::max()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, question](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (call->isError())
                protocol.Failed(question);
            else
                protocol.Answered(question, reply.service(), EntriesOf(reply));
        });
}

void TPortalConnection::Pause(int milliseconds)
{
    retry.start(milliseconds);
}

void TPortalConnection::CancelPause()
{
    retry.stop();
}
