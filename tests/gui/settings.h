#pragma once

#include <QString>
#include <QVariant>

// The groups of the desktop's Settings portal that the program reads, and a
// key's value as the portal gives it, for the tests to hand the settings
// reader.
inline const QString Appearance = "org.freedesktop.appearance";
inline const QString Gnome = "org.gnome.desktop.interface";
inline const QString GnomeAccessibility = "org.gnome.desktop.a11y.interface";
inline const QString Kde = "org.kde.kdeglobals.KDE";

struct Setting {
    QString group;
    QString key;
    QVariant value;
};

// The settings that more than one test hands the reader, by what they ask for:
// two keys that say so give reduced motion, and none; the colour scheme and
// high contrast.
inline const Setting StandardReduce { Appearance, "reduced-motion", 1u };
inline const Setting StandardNoPreference { Appearance, "reduced-motion", 0u };
inline const Setting GnomeReduce { Gnome, "enable-animations", false };
inline const Setting GnomeAnimate { Gnome, "enable-animations", true };
inline const Setting PreferDark { Appearance, "color-scheme", 1u };
inline const Setting PreferLight { Appearance, "color-scheme", 2u };
inline const Setting NoScheme { Appearance, "color-scheme", 0u };
inline const Setting GnomeHighContrast { GnomeAccessibility, "high-contrast", true };
inline const Setting GnomeNormalContrast { GnomeAccessibility, "high-contrast", false };
