#include "plasmaanimations.h"

#include "kdeglobals.h"
#include "settingkeys.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

const char* const Group = "org.kde.kdeglobals.KDE";
const char* const Factor = "AnimationDurationFactor";

// How often the file is read at most while notices keep coming.
const int ReadMilliseconds = 250;

} // namespace

TPlasmaAnimations::TPlasmaAnimations(
    TSettingKeys& keys, std::function<void()> changed, QObject* owner)
    : QObject(owner)
    , keys(keys)
    , changed(std::move(changed))
    , reads(ReadMilliseconds, [this] { Read(); })
{
    keys.Claim(Group, Factor);
    Read();
}

// KConfig's notice, sent by the program that wrote the file (kwriteconfig5
// --notify, Plasma's settings), names the groups and keys that changed; the
// older KGlobalSettings one says only that something did. Either has the file
// read, whatever it names.
void TPlasmaAnimations::Listen(const QDBusConnection& bus)
{
    QDBusConnection connection(bus);
    connection.connect(QString(), "/kdeglobals", "org.kde.kconfig.notify", "ConfigChanged",
        "a{saay}", this, SLOT(Notified(QDBusMessage)));
    connection.connect(QString(), "/KGlobalSettings", "org.kde.KGlobalSettings", "notifyChange",
        "ii", this, SLOT(Notified(QDBusMessage)));
    reads.Changed();
}

void TPlasmaAnimations::Notified(const QDBusMessage&)
{
    reads.Changed();
}

void TPlasmaAnimations::Read()
{
    const std::optional<QString> factor = PlasmaAnimationFactor(ConfigFolders());
    keys.TakeOwn({ Group, Factor, factor ? QVariant(*factor) : QVariant() });
    changed();
}
