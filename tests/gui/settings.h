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
