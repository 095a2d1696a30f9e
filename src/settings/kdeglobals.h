#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Plasma's own animation speed where Plasma keeps it: the key
// AnimationDurationFactor of the group [KDE] in the file kdeglobals of the XDG
// configuration folders, the user's over the system's, read as KConfig
// cascades them.

struct TConfigFolders {
    // XDG_CONFIG_HOME, or ~/.config.
    QString user;
    // XDG_CONFIG_DIRS, or /etc/xdg: the first the most important.
    QStringList system;
};

// The folders as the environment names them; a relative path, which the XDG
// rules leave out, is left out.
TConfigFolders ConfigFolders();

// The factor's text in the most important file that gives it; none where no
// file does. A file that is not a plain file is not opened, so that a FIFO in
// its place holds nothing back.
std::optional<QString> PlasmaAnimationFactor(const TConfigFolders& folders);
