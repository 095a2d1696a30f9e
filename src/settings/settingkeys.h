#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// The keys of the desktop's settings that the program reads, what each may
// hold, and which one decides where several speak of the same thing. The
// portal's answers and signals and each desktop's own source write into it;
// it needs nothing but QtCore.

// The desktop in use, as far as the keys' precedence goes.
enum class TDesktop { Other, Gnome, Kde };

// One key's value as a source gives it: a portal's group and key names.
struct TSettingEntry {
    QString group;
    QString key;
    QVariant value;
};

// What the keys say together; the colour scheme numbered as the portal numbers
// it.
struct TPreferences {
    bool reducedMotion = false;
    unsigned colorScheme = 0;
    bool highContrast = false;
    bool operator==(const TPreferences&) const = default;
};

class TSettingKeys {
public:
    explicit TSettingKeys(TDesktop desktop);
    TSettingKeys(const TSettingKeys&) = delete;
    TSettingKeys& operator=(const TSettingKeys&) = delete;

    static bool Known(const QString& group, const QString& key);
    // The groups to ask a portal for.
    static QStringList Groups();

    // A portal's whole answer, in place of everything the portal said before.
    void TakeAnswer(const QList<TSettingEntry>& entries);
    // One key as a portal signals it; an invalid value unsets it.
    void TakeSignal(const TSettingEntry& entry);
    // The desktop's own source speaks for the key from now on, and the
    // portal's values for it are no longer heard.
    void Claim(const QString& group, const QString& key);
    // A claimed key as its source gives it; an invalid value unsets it.
    void TakeOwn(const TSettingEntry& entry);

    TPreferences Preferences() const;

    enum class Meaning;
    struct Key;

private:
    enum class Writer { Portal, Desktop };
    struct Slot {
        const Key* key;
        Writer writer = Writer::Portal;
        std::optional<unsigned> says;
    };
    struct Rank {
        const Slot* slot;
        // Whether the key's 0, "no preference", leaves the next key to say.
        bool zeroGivesWay;
    };

    Slot* Find(const QString& group, const QString& key);
    void Write(Writer writer, const TSettingEntry& entry);

    std::vector<Slot> table;
    // The motion keys in the order they are heeded.
    std::vector<Rank> motionOrder;
};
