#include "motionsetting.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <iterator>
#include <type_traits>

namespace {

const char* const PortalService = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const SettingsInterface = "org.freedesktop.portal.Settings";

struct MotionKey {
    const char* group;
    const char* key;
    bool (*reduces)(const QVariant& value);
};

// In the order they are heeded: a key earlier in the table overrules the
// ones after it wherever the portal gives it.
const MotionKey MotionKeys[] = {
    { "org.freedesktop.appearance", "reduced-motion",
        [](const QVariant& value) { return value.toUInt() == 1; } },
    { "org.gnome.desktop.interface", "enable-animations",
        [](const QVariant& value) { return !value.toBool(); } },
    { "org.kde.kdeglobals.KDE", "AnimationDurationFactor",
        [](const QVariant& value) {
            // KDE's backend may give the number as the text of its configuration.
            bool number = false;
            return value.toDouble(&number) == 0 && number;
        } },
};

// A value comes from the bus as a variant, which some portals wrap in a second one.
QVariant Unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

TMotionSetting::TMotionSetting(QObject* owner)
    : QObject(owner)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // From any sender here, as naming the portal would have the bus asked, and
    // waited for, who owns its name; SettingChanged takes only the signals of
    // the portal that answered. A portal that starts again is asked again.
    bus.connect(QString(), PortalPath, SettingsInterface, "SettingChanged", this,
        SLOT(SettingChanged(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(
        PortalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) {
            portal.clear();
            if (!owner.isEmpty())
                Ask();
        });
    Ask();
}

// Asks the portal for every key at once, without waiting for its answer.
void TMotionSetting::Ask()
{
    QStringList groups;
    for (const MotionKey& key : MotionKeys)
        groups << key.group;
    QDBusMessage readAll
        = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, "ReadAll");
    readAll << groups;
    auto* watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(readAll), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (call->isError())
                return;
            portal = call->reply().service();
            TakeAll(call->reply());
        });
}

void TMotionSetting::Take(const QString& group, const QString& key, const QVariant& value)
{
    Store(group, key, value);
    Update();
}

void TMotionSetting::Store(const QString& group, const QString& key, const QVariant& value)
{
    static_assert(std::size(MotionKeys) == std::extent_v<decltype(keys)>);
    for (std::size_t i = 0; i < std::size(MotionKeys); ++i)
        if (group == QLatin1String(MotionKeys[i].group) && key == QLatin1String(MotionKeys[i].key))
            keys[i] = value.isValid() ? std::optional(MotionKeys[i].reduces(Unwrapped(value)))
                                      : std::nullopt;
}

void TMotionSetting::Update()
{
    bool reduce = false;
    for (const std::optional<bool>& given : keys)
        if (given) {
            reduce = *given;
            break;
        }
    if (reduce == reduced)
        return;
    reduced = reduce;
    emit Changed();
}

void TMotionSetting::SettingChanged(const QDBusMessage& signal)
{
    // Any client of the bus may send a signal on the portal's path.
    if (portal.isEmpty() || signal.service() != portal)
        return;
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() == 3)
        Take(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

// The answer to ReadAll: a map of groups to maps of keys to values, taken
// whole, so that a key that overrules another never lets that one show first.
void TMotionSetting::TakeAll(const QDBusMessage& reply)
{
    if (reply.arguments().isEmpty() || reply.signature() != "a{sa{sv}}")
        return;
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
            Store(group, key, value.variant());
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
    Update();
}
