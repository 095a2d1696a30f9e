#include "desktopsettings.h"

#include "sessionbus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const char* const PortalService = "org.freedesktop.portal.Desktop";
const char* const PortalPath = "/org/freedesktop/portal/desktop";
const char* const SettingsInterface = "org.freedesktop.portal.Settings";
const char* const BusService = "org.freedesktop.DBus";
const char* const GnomeInterface = "org.gnome.desktop.interface";
const char* const GnomeAnimations = "enable-animations";

// How long a question may go unanswered before it is asked again: as long as
// Qt's own call timeout, since a portal that the question has the bus start
// may take that long on a busy machine. A late answer still counts.
const int AnswerMilliseconds = 25000;
// The pauses before a failed question is asked again; after the last one,
// the portal is asked again only when its name changes hands.
const int RetryMilliseconds[] = { 1000, 2000, 4000, 8000 };

enum class Meaning { Motion, Scheme, Contrast };

// What a key says, as a number: 1 reduces motion or asks for high contrast;
// a scheme is the portal's own number. None for a value of another type or
// out of range.
struct SettingKey {
    const char* group;
    const char* key;
    Meaning meaning;
    std::optional<unsigned> (*says)(const QVariant& value);
    // Whether 0 means that the portal knows no preference, so that another
    // backend's value for the same key in one answer is heeded.
    bool zeroKnowsNothing;
};

template <unsigned Most> std::optional<unsigned> Uint32(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<uint>() || value.toUInt() > Most)
        return std::nullopt;
    return value.toUInt();
}

std::optional<unsigned> Boolean(const QVariant& value, bool says)
{
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool() == says;
}

// KDE's backend gives the factor as a number, or as the text of its
// configuration; 0 turns animations off, a larger factor only slows them.
std::optional<unsigned> AnimationFactor(const QVariant& value)
{
    static const QMetaType numbers[] = { QMetaType::fromType<double>(),
        QMetaType::fromType<uchar>(), QMetaType::fromType<short>(), QMetaType::fromType<ushort>(),
        QMetaType::fromType<int>(), QMetaType::fromType<uint>(), QMetaType::fromType<qlonglong>(),
        QMetaType::fromType<qulonglong>() };
    bool number = false;
    double factor = 0;
    if (value.metaType() == QMetaType::fromType<QString>())
        factor = value.toString().toDouble(&number);
    else if (std::ranges::find(numbers, value.metaType()) != std::end(numbers))
        factor = value.toDouble(&number);
    if (!number || !std::isfinite(factor) || factor < 0)
        return std::nullopt;
    return factor == 0;
}

// The motion keys come first, the freedesktop one before the desktops' own;
// TDesktopSettings puts the desktops' in the order the desktop in use asks.
const SettingKey SettingKeys[] = {
    { "org.freedesktop.appearance", "reduced-motion", Meaning::Motion, Uint32<1>, true },
    { GnomeInterface, GnomeAnimations, Meaning::Motion,
        [](const QVariant& value) { return Boolean(value, false); }, false },
    { "org.kde.kdeglobals.KDE", "AnimationDurationFactor", Meaning::Motion, AnimationFactor,
        false },
    // A scheme of a later version than this one knows is no preference.
    { "org.freedesktop.appearance", "color-scheme", Meaning::Scheme,
        Uint32<static_cast<unsigned>(TColorScheme::Light)>, true },
    { "org.freedesktop.appearance", "contrast", Meaning::Contrast, Uint32<1>, true },
    { "org.gnome.desktop.a11y.interface", "high-contrast", Meaning::Contrast,
        [](const QVariant& value) { return Boolean(value, true); }, false },
};
const int StandardMotion = 0;
const int GnomeMotion = 1;
const int KdeMotion = 2;

// A value comes from the bus as a variant, which some portals wrap in a second one.
QVariant Unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool Known(const QString& group, const QString& key)
{
    return std::ranges::any_of(SettingKeys, [&](const SettingKey& setting) {
        return group == QLatin1String(setting.group) && key == QLatin1String(setting.key);
    });
}

// Whether the desktop in use, as XDG_CURRENT_DESKTOP lists its names, is one.
bool DesktopIs(const char* name)
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains(QLatin1String(name), Qt::CaseInsensitive);
}

} // namespace

TDesktopSettings::TDesktopSettings(TSessionBus* sessionBus, QObject* owner)
    : QObject(owner)
{
    // The freedesktop key comes first wherever a portal gives it: it is the one
    // every desktop's portal means for all programs. Then the desktop in use
    // speaks for itself: several desktops' backends installed side by side
    // each publish their own group, and another desktop's idea (GTK's
    // animations on under Plasma, set to "Instant") must not overrule it.
    const bool kde = DesktopIs("KDE");
    motionOrder[0] = StandardMotion;
    motionOrder[1] = kde ? KdeMotion : GnomeMotion;
    motionOrder[2] = kde ? GnomeMotion : KdeMotion;
    FollowUserAnimations();

    deadline.setSingleShot(true);
    retry.setSingleShot(true);
    burst.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this] { Failed(asked); });
    connect(&retry, &QTimer::timeout, this, [this] { Ask(); });
    connect(&burst, &QTimer::timeout, this, [this] {
        if (!burstPending)
            return;
        burstPending = false;
        Update();
        burst.start(BurstMilliseconds);
    });

    // The settings are read from the bus once it is ready, however long
    // that takes.
    if (sessionBus)
        connect(sessionBus, &TSessionBus::Connected, this, &TDesktopSettings::Connected);
}

TDesktopSettings::~TDesktopSettings()
{
    if (userSettings) {
        g_signal_handlers_disconnect_by_data(userSettings, this);
        g_object_unref(userSettings);
    }
}

// GNOME Shell turns its animations off where it has no acceleration, and its
// portal then says enable-animations false although the user never asked
// for that. Outside a sandbox the user's own value is there to read, in
// GSettings, and followed live; in a sandbox only the portal is. Its
// "changed" signal comes through GLib's main context, which Qt's event loop
// runs on Linux (Qt 6 is built with GLib there, and a test fails without it).
void TDesktopSettings::FollowUserAnimations()
{
    if (!DesktopIs("GNOME") || QFile::exists("/.flatpak-info"))
        return;
    // g_settings_new aborts the program for a schema that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema
        = source ? g_settings_schema_source_lookup(source, GnomeInterface, TRUE) : nullptr;
    if (schema && g_settings_schema_has_key(schema, GnomeAnimations)) {
        userSettings = g_settings_new_full(schema, nullptr, nullptr);
        const auto changed = +[](GSettings* settings, const char*, gpointer reader) {
            auto* self = static_cast<TDesktopSettings*>(reader);
            self->keys[GnomeMotion] = !g_settings_get_boolean(settings, GnomeAnimations);
            self->Update();
        };
        g_signal_connect(userSettings, "changed::enable-animations", G_CALLBACK(changed), this);
        keys[GnomeMotion] = !g_settings_get_boolean(userSettings, GnomeAnimations);
        Update();
    }
    if (schema)
        g_settings_schema_unref(schema);
}

// Bus news, and the orders it may come in. The match rules for the portal's
// signals and for changes of its name's owner are sent before the first
// questions, on the same connection, and the bus handles a client's messages
// in order: every change of owner after the bus answered GetNameOwner comes
// as NameOwnerChanged after that answer, so the owner known here is never
// older than the news already in. From there, each order ends with the
// current owner asked once:
// - Start-up, the portal running: GetNameOwner tells the owner while the
//   first ReadAll is on its way; that ReadAll is its question.
// - Start-up, the portal started by the question: the name has no owner, the
//   bus starts the portal and hands it the question; the new owner comes
//   while the question is on its way and is not asked again.
// - The old owner goes, then the new one comes, with a question pending: the
//   bus fails the question when its addressee goes (or the new owner answers
//   it, where it reached the bus after the old one went); a failure, or an
//   answer from another than the current owner, has the current one asked.
// - The pending question fails before the news of its owner's going: it is
//   asked again only after a pause, and the news of a new owner, coming
//   meanwhile, asks at once and cancels the pause.
// - The old owner goes with no question pending: nothing is asked until the
//   new owner comes, and then it is.
// A question that goes unanswered for long is asked again; its answer, if it
// comes after all, is taken unless a newer question's answer was.
void TDesktopSettings::Connected(const QDBusConnection& connection)
{
    bus = connection;
    bus->connect(BusService, "/org/freedesktop/DBus", BusService, "NameOwnerChanged",
        { PortalService }, QString(), this, SLOT(OwnerChanged(QString, QString, QString)));
    // From any sender here, as naming the portal would have Qt ask the bus,
    // and wait for, who owns its name; SettingChanged takes only the owner's.
    bus->connect(QString(), PortalPath, SettingsInterface, "SettingChanged", "ssv", this,
        SLOT(SettingChanged(QDBusMessage)));
    QDBusMessage getOwner = QDBusMessage::createMethodCall(
        BusService, "/org/freedesktop/DBus", BusService, "GetNameOwner");
    getOwner << QString(PortalService);
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(getOwner), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            // An error is a name without an owner.
            const QList<QVariant> owner = call->reply().arguments();
            OwnerIs(call->isError() || owner.isEmpty() ? QString() : owner.front().toString());
        });
    Ask();
}

void TDesktopSettings::OwnerChanged(const QString& name, const QString&, const QString& owner)
{
    if (name == QLatin1String(PortalService))
        OwnerIs(owner);
}

void TDesktopSettings::OwnerIs(const QString& owner)
{
    if (owner == portalOwner)
        return;
    const bool hadOwner = !portalOwner.isEmpty();
    portalOwner = owner;
    failures = 0;
    retry.stop();
    if (hadOwner)
        TakeAll({});
    // A question on its way may reach the new owner; its end decides.
    if (!portalOwner.isEmpty() && !asking)
        Ask();
}

// Asks the portal for every key at once, without waiting for its answer, and
// with no timeout of Qt's, which would drop an answer that comes late.
void TDesktopSettings::Ask()
{
    if (!bus)
        return;
    QStringList groups;
    for (const SettingKey& key : SettingKeys)
        if (!groups.contains(key.group))
            groups << key.group;
    QDBusMessage readAll
        = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, "ReadAll");
    readAll << groups;
    const quint64 question = ++asked;
    askedOwner = portalOwner;
    asking = true;
    retry.stop();
    deadline.start(AnswerMilliseconds);
    auto* watcher = new QDBusPendingCallWatcher(
        bus->asyncCall(readAll, std::numeric_limits<int>::max()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, question](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (call->isError())
                Failed(question);
            else
                Answered(question, call->reply());
        });
}

void TDesktopSettings::Answered(quint64 question, const QDBusMessage& reply)
{
    const bool fromOwner = !portalOwner.isEmpty() && reply.service() == portalOwner;
    if (!fromOwner || reply.signature() != "a{sa{sv}}" || reply.arguments().isEmpty()) {
        // An owner gone since answered, or the answer is of another shape.
        Failed(question);
        return;
    }
    if (question == asked) {
        asking = false;
        deadline.stop();
    }
    if (question < taken)
        return;
    taken = question;
    failures = 0;
    // Only the keys read are kept of an answer, however many groups it has.
    QList<Entry> entries;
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
            if (Known(group, key))
                entries.append({ group, key, value.variant() });
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
    TakeEntries(entries);
}

// The latest question failed, or went unanswered for long: asked again at
// once where the name changed hands since, else after a pause, a few times.
void TDesktopSettings::Failed(quint64 question)
{
    if (question != asked || !asking)
        return;
    asking = false;
    deadline.stop();
    if (portalOwner.isEmpty())
        return;
    if (askedOwner != portalOwner) {
        Ask();
        return;
    }
    if (failures < static_cast<int>(std::size(RetryMilliseconds)))
        retry.start(RetryMilliseconds[failures++]);
}

void TDesktopSettings::Take(const QString& group, const QString& key, const QVariant& value)
{
    Store(group, key, value);
    Update();
}

void TDesktopSettings::TakeAll(const Values& values)
{
    QList<Entry> entries;
    for (auto group = values.begin(); group != values.end(); ++group)
        for (auto key = group->begin(); key != group->end(); ++key)
            entries.append({ group.key(), key.key(), key.value() });
    TakeEntries(entries);
}

// Taken whole, so that a key that overrules another never lets that one show
// first, and a key the new answer lacks says nothing any more. Where one
// answer gives a key several times, as a portal with several desktops'
// backends does, the first value that says something counts: the portal
// lists the backends of the desktop in use first.
void TDesktopSettings::TakeEntries(const QList<Entry>& entries)
{
    static_assert(std::size(SettingKeys) == std::extent_v<decltype(keys)>);
    for (std::size_t i = 0; i < std::size(SettingKeys); ++i)
        if (!(userSettings && i == GnomeMotion))
            keys[i].reset();
    for (const Entry& entry : entries)
        for (std::size_t i = 0; i < std::size(SettingKeys); ++i) {
            const SettingKey& setting = SettingKeys[i];
            if (entry.group != QLatin1String(setting.group)
                || entry.key != QLatin1String(setting.key) || (userSettings && i == GnomeMotion))
                continue;
            const bool saysSomething = keys[i] && !(setting.zeroKnowsNothing && *keys[i] == 0);
            if (!saysSomething)
                if (const auto says = setting.says(Unwrapped(entry.value)))
                    keys[i] = says;
        }
    Update();
}

void TDesktopSettings::Store(const QString& group, const QString& key, const QVariant& value)
{
    for (std::size_t i = 0; i < std::size(SettingKeys); ++i)
        if (group == QLatin1String(SettingKeys[i].group) && key == QLatin1String(SettingKeys[i].key)
            && !(userSettings && i == GnomeMotion))
            keys[i] = value.isValid() ? SettingKeys[i].says(Unwrapped(value)) : std::nullopt;
}

void TDesktopSettings::Update()
{
    std::optional<unsigned> motion;
    for (const int i : motionOrder)
        if (!motion)
            motion = keys[i];
    unsigned scheme = 0;
    bool high = false;
    for (std::size_t i = 0; i < std::size(SettingKeys); ++i) {
        if (!keys[i])
            continue;
        if (SettingKeys[i].meaning == Meaning::Scheme)
            scheme = *keys[i];
        else if (SettingKeys[i].meaning == Meaning::Contrast)
            high = high || *keys[i] == 1;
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

// A change applies at once, unless it comes in a burst: then the burst's
// changes are stored as they come and applied together, a few times a
// second, so that a flood costs what one change costs and the last value
// still wins.
void TDesktopSettings::SettingChanged(const QDBusMessage& signal)
{
    // Any client of the bus may send a signal on the portal's path.
    if (portalOwner.isEmpty() || signal.service() != portalOwner || signal.signature() != "ssv")
        return;
    const QList<QVariant> arguments = signal.arguments();
    if (!Known(arguments[0].toString(), arguments[1].toString()))
        return;
    Store(arguments[0].toString(), arguments[1].toString(), arguments[2]);
    if (burst.isActive()) {
        burstPending = true;
        return;
    }
    Update();
    burst.start(BurstMilliseconds);
}
