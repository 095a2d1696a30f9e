#pragma once

#include "settingkeys.h"

// The groups of the desktop's settings, and the values of their keys that the
// unit tests hand the key table and the portal's protocol, by what they say.
inline const QString Appearance = "org.freedesktop.appearance";
inline const QString Gnome = "org.gnome.desktop.interface";
inline const QString GnomeAccessibility = "org.gnome.desktop.a11y.interface";
inline const QString Kde = "org.kde.kdeglobals.KDE";

inline const TSettingEntry StandardReduce { Appearance, "reduced-motion", 1u };
inline const TSettingEntry StandardNoPreference { Appearance, "reduced-motion", 0u };
inline const TSettingEntry GnomeReduce { Gnome, "enable-animations", false };
inline const TSettingEntry GnomeAnimate { Gnome, "enable-animations", true };
inline const TSettingEntry KdeReduce { Kde, "AnimationDurationFactor", 0.0 };
inline const TSettingEntry KdeAnimate { Kde, "AnimationDurationFactor", 0.5 };
inline const TSettingEntry PreferDark { Appearance, "color-scheme", 1u };
inline const TSettingEntry PreferLight { Appearance, "color-scheme", 2u };
inline const TSettingEntry NoScheme { Appearance, "color-scheme", 0u };
inline const TSettingEntry StandardHighContrast { Appearance, "contrast", 1u };
inline const TSettingEntry StandardNormalContrast { Appearance, "contrast", 0u };
inline const TSettingEntry GnomeHighContrast { GnomeAccessibility, "high-contrast", true };
inline const TSettingEntry GnomeNormalContrast { GnomeAccessibility, "high-contrast", false };
