#include "desktopsettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

const char* const PortalService = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const SettingsInterface = "org.freedesktop.portal.Settings";

enum class Meaning { Motion, Scheme, Contrast };

// What a key says, as a number: 1 reduces motion or asks for high contrast;
// a scheme is the portal's own number.
struct SettingKey {
    const char* group;
    const char* key;
    Meaning meaning;
    unsigned (*says)(const QVariant& value);
};

// The motion keys are in the order they are heeded: an earlier one overrules
// the ones after it wherever the portal gives it.
const SettingKey SettingKeys[] = {
    { "org.freedesktop.appearance", "reduced-motion", Meaning::Motion,
        [](const QVariant& value) -> unsigned { return value.toUInt() == 1; } },
    { "org.gnome.desktop.interface", "enable-animations", Meaning::Motion,
        [](const QVariant& value) -> unsigned { return !value.toBool(); } },
    { "org.kde.kdeglobals.KDE", "AnimationDurationFactor", Meaning::Motion,
        [](const QVariant& value) -> unsigned {
            // KDE's backend may give the number as the text of its configuration.
            bool number = false;
            return value.toDouble(&number) == 0 && number;
        } },
    { "org.freedesktop.appearance", "color-scheme", Meaning::Scheme,
        [](const QVariant& value) -> unsigned {
            // A scheme of a later version than this one knows is no preference.
            const unsigned scheme = value.toUInt();
            return scheme <= static_cast<unsigned>(TColorScheme::Light) ? scheme : 0;
        } },
    { "org.freedesktop.appearance", "contrast", Meaning::Contrast,
        [](const QVariant& value) -> unsigned { return value.toUInt() == 1; } },
    { "org.gnome.desktop.a11y.interface", "high-contrast", Meaning::Contrast,
        [](const QVariant& value) -> unsigned { return value.toBool(); } },
};

// A value comes from the bus as a variant, which some portals wrap in a second one.
QVariant Unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The answer to ReadAll, a map of groups to maps of keys to values; none for
// an answer of another shape.
std::optional<TDesktopSettings::Values> ValuesOf(const QDBusMessage& reply)
{
    if (reply.arguments().isEmpty() || reply.signature() != "a{sa{sv}}")
        return std::nullopt;
    TDesktopSettings::Values values;
    const auto all = reply.arguments().front().value<QDBusArgument>();
    all.beginMap();
    while (!all.atEnd()) {
        QString group;
        all.beginMapEntry();
        all >> group;
        QVariantMap& keys = values[group];
        all.beginMap();
        while (!all.atEnd()) {
            QString key;
            QDBusVariant value;
            all.beginMapEntry();
            all >> key >> value;
            all.endMapEntry();
            keys.insert(key, value.variant());
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
    return values;
}

} // namespace

TDesktopSettings::TDesktopSettings(QObject* owner)
    : QObject(owner)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // From any sender here, as naming the portal would have the bus asked, and
    // waited for, who owns its name; SettingChanged takes only the signals of
    // the portal that answered.
    bus.connect(QString(), PortalPath, SettingsInterface, "SettingChanged", this,
        SLOT(SettingChanged(QDBusMessage)));
    auto* watcher = new QDBusServiceWatcher(
        PortalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) {
            portal.clear();
            portalOwner = owner;
            ownerChanged = true;
            TakeAll({});
            if (!portalOwner.isEmpty() && !asking)
                Ask();
        });
    Ask();
}

// Asks the portal for every key at once, without waiting for its answer. A
// portal that the question itself has the bus start comes with a change of
// owner, which the question asked meanwhile is answered by: asking again
// would have the portal read every setting twice. An answer from an owner
// gone since, or no answer because it went, has the new one asked.
void TDesktopSettings::Ask()
{
    QStringList groups;
    for (const SettingKey& key : SettingKeys)
        if (!groups.contains(key.group))
            groups << key.group;
    QDBusMessage readAll
        = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, "ReadAll");
    readAll << groups;
    asking = true;
    ownerChanged = false;
    auto* watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(readAll), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            asking = false;
            const std::optional<Values> values
                = call->isError() ? std::nullopt : ValuesOf(call->reply());
            const bool stale = ownerChanged && (!values || call->reply().service() != portalOwner);
            if (stale && !portalOwner.isEmpty())
                Ask();
            if (!values || stale)
                return;
            portal = call->reply().service();
            TakeAll(*values);
        });
}

void TDesktopSettings::Take(const QString& group, const QString& key, const QVariant& value)
{
    Store(group, key, value);
    Update();
}

// Taken whole, so that a key that overrules another never lets that one show
// first, and a key the new answer lacks says nothing any more.
void TDesktopSettings::TakeAll(const Values& values)
{
    std::ranges::fill(keys, std::nullopt);
    for (auto group = values.begin(); group != values.end(); ++group)
        for (auto key = group->begin(); key != group->end(); ++key)
            Store(group.key(), key.key(), key.value());
    Update();
}

void TDesktopSettings::Store(const QString& group, const QString& key, const QVariant& value)
{
    static_assert(std::size(SettingKeys) == std::extent_v<decltype(keys)>);
    for (std::size_t i = 0; i < std::size(SettingKeys); ++i)
        if (group == QLatin1String(SettingKeys[i].group)
            && key == QLatin1String(SettingKeys[i].key))
            keys[i] = value.isValid() ? std::optional(SettingKeys[i].says(Unwrapped(value)))
                                      : std::nullopt;
}

void TDesktopSettings::Update()
{
    std::optional<unsigned> motion;
    unsigned scheme = 0;
    bool high = false;
    for (std::size_t i = 0; i < std::size(SettingKeys); ++i) {
        if (!keys[i])
            continue;
        switch (SettingKeys[i].meaning) {
        case Meaning::Motion:
            if (!motion)
                motion = keys[i];
            break;
        case Meaning::Scheme:
            scheme = *keys[i];
            break;
        case Meaning::Contrast:
            high = high || *keys[i] == 1;
            break;
        }
    }
    const bool reduce = motion.value_or(0) == 1;
    const auto appearance
        = std::pair(static_cast<TColorScheme>(scheme), high ? TContrast::High : TContrast::Normal);
    const bool motionTurns = reduce != reducedMotion;
    const bool appearanceTurns = appearance != std::pair(colorScheme, contrast);
    reducedMotion = reduce;
    std::tie(colorScheme, contrast) = appearance;
    if (motionTurns)
        emit MotionChanged();
    if (appearanceTurns)
        emit AppearanceChanged();
}

void TDesktopSettings::SettingChanged(const QDBusMessage& signal)
{
    // Any client of the bus may send a signal on the portal's path.
    if (portal.isEmpty() || signal.service() != portal)
        return;
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() == 3)
        Take(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}
