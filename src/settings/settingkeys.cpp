#include "settingkeys.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <iterator>

enum class TSettingKeys::Meaning { Motion, Scheme, Contrast };

// What a key says, as a number: 1 reduces motion or asks for high contrast; a
// scheme is the portal's own number. None for a value of another type or out
// of range.
struct TSettingKeys::Key {
    const char* group;
    const char* key;
    Meaning meaning;
    std::optional<unsigned> (*says)(const QVariant& value);
    // Whether 0 means that the portal knows no preference, so that another
    // backend's value for the same key in one answer is heeded.
    bool zeroKnowsNothing;
    // The desktop whose own key it is; Other for the keys every desktop's
    // portal means for all programs.
    TDesktop desktop;
};

namespace {

using Meaning = TSettingKeys::Meaning;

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

const char* const Appearance = "org.freedesktop.appearance";
// The schemes this version knows: none, dark, light.
const unsigned LastScheme = 2;

const TSettingKeys::Key Keys[] = {
    { Appearance, "reduced-motion", Meaning::Motion, Uint32<1>, true, TDesktop::Other },
    { "org.gnome.desktop.interface", "enable-animations", Meaning::Motion,
        [](const QVariant& value) { return Boolean(value, false); }, false, TDesktop::Gnome },
    { "org.kde.kdeglobals.KDE", "AnimationDurationFactor", Meaning::Motion, AnimationFactor, false,
        TDesktop::Kde },
    // A scheme of a later version than this one knows is no preference.
    { Appearance, "color-scheme", Meaning::Scheme, Uint32<LastScheme>, true, TDesktop::Other },
    { Appearance, "contrast", Meaning::Contrast, Uint32<1>, true, TDesktop::Other },
    { "org.gnome.desktop.a11y.interface", "high-contrast", Meaning::Contrast,
        [](const QVariant& value) { return Boolean(value, true); }, false, TDesktop::Gnome },
};

bool Is(const TSettingKeys::Key& key, const QString& group, const QString& name)
{
    return group == QLatin1String(key.group) && name == QLatin1String(key.key);
}

} // namespace

// The freedesktop key comes first wherever a portal gives it: it is the one
// every desktop's portal means for all programs. Then the desktop in use
// speaks for itself: several desktops' backends installed side by side each
// publish their own group, and another desktop's idea (GTK's animations on
// under Plasma, set to "Instant") must not overrule it. KDE's backend gives
// the freedesktop key as 0, "no preference", whatever Plasma's animation
// speed, so under KDE that 0 leaves Plasma's own key to say.
TSettingKeys::TSettingKeys(TDesktop desktop)
{
    for (const Key& key : Keys)
        table.push_back({ &key });
    const auto rank = [desktop](const Key& key) {
        return key.desktop == TDesktop::Other ? 0 : key.desktop == desktop ? 1 : 2;
    };
    for (const Slot& slot : table)
        if (slot.key->meaning == Meaning::Motion)
            motionOrder.push_back({ &slot,
                desktop == TDesktop::Kde && slot.key->desktop == TDesktop::Other
                    && slot.key->zeroKnowsNothing });
    std::ranges::stable_sort(
        motionOrder, {}, [&](const Rank& entry) { return rank(*entry.slot->key); });
}

bool TSettingKeys::Known(const QString& group, const QString& key)
{
    return std::ranges::any_of(Keys, [&](const Key& known) { return Is(known, group, key); });
}

QStringList TSettingKeys::Groups()
{
    QStringList groups;
    for (const Key& key : Keys)
        if (!groups.contains(QLatin1String(key.group)))
            groups << key.group;
    return groups;
}

TSettingKeys::Slot* TSettingKeys::Find(const QString& group, const QString& key)
{
    const auto found
        = std::ranges::find_if(table, [&](const Slot& slot) { return Is(*slot.key, group, key); });
    return found == table.end() ? nullptr : &*found;
}

// Taken whole, so that a key that overrules another never lets that one show
// first, and a key the new answer lacks says nothing any more. Where one
// answer gives a key several times, as a portal with several desktops'
// backends does, the first value that says something counts: the portal
// lists the backends of the desktop in use first.
void TSettingKeys::TakeAnswer(const QList<TSettingEntry>& entries)
{
    for (Slot& slot : table)
        if (slot.writer == Writer::Portal)
            slot.says.reset();
    for (const TSettingEntry& entry : entries) {
        Slot* slot = Find(entry.group, entry.key);
        if (!slot || slot->writer != Writer::Portal)
            continue;
        const bool saysSomething = slot->says && !(slot->key->zeroKnowsNothing && *slot->says == 0);
        if (!saysSomething)
            if (const auto says = slot->key->says(entry.value))
                slot->says = says;
    }
}

void TSettingKeys::TakeSignal(const TSettingEntry& entry)
{
    Write(Writer::Portal, entry);
}

void TSettingKeys::Claim(const QString& group, const QString& key)
{
    if (Slot* slot = Find(group, key)) {
        slot->writer = Writer::Desktop;
        slot->says.reset();
    }
}

void TSettingKeys::TakeOwn(const TSettingEntry& entry)
{
    Write(Writer::Desktop, entry);
}

// A key is written only by the one source that speaks for it.
void TSettingKeys::Write(Writer writer, const TSettingEntry& entry)
{
    Slot* slot = Find(entry.group, entry.key);
    if (slot && slot->writer == writer)
        slot->says = entry.value.isValid() ? slot->key->says(entry.value) : std::nullopt;
}

TPreferences TSettingKeys::Preferences() const
{
    TPreferences preferences;
    const auto motion = std::ranges::find_if(motionOrder, [](const Rank& entry) {
        return entry.slot->says && !(entry.zeroGivesWay && *entry.slot->says == 0);
    });
    preferences.reducedMotion = motion != motionOrder.end() && *motion->slot->says == 1;
    for (const Slot& slot : table) {
        if (!slot.says)
            continue;
        if (slot.key->meaning == Meaning::Scheme)
            preferences.colorScheme = *slot.says;
        else if (slot.key->meaning == Meaning::Contrast)
            preferences.highContrast = preferences.highContrast || *slot.says == 1;
    }
    return preferences;
}
