#include "kdeglobals.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// kdeglobals holds a few kilobytes; what lies beyond this is not read.
const qsizetype MostBytes = 1 << 20;

// The bytes of a plain file, opened without waiting, as a FIFO put in its
// place between the look and the open would have an open wait for a writer;
// none for anything else.
std::optional<QByteArray> PlainFile(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    std::optional<QByteArray> bytes;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        bytes.emplace(MostBytes, '\0');
        qsizetype length = 0;
        ssize_t got = 0;
        while (length < MostBytes
            && (got = read(fd, bytes->data() + length, MostBytes - length)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            length += got;
        }
        bytes->truncate(length);
    }
    close(fd);
    return bytes;
}

// The key's last value in the group, as KConfig takes it: a later line
// overrides an earlier one.
std::optional<QString> FactorIn(const QByteArray& file)
{
    std::optional<QString> factor;
    bool inGroup = false;
    for (const QByteArray& raw : file.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[KDE]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inGroup && equals > 0 && line.left(equals).trimmed() == "AnimationDurationFactor")
            factor = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return factor;
}

QString AbsoluteOrNone(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QString();
}

} // namespace

TConfigFolders ConfigFolders()
{
    TConfigFolders folders;
    folders.user = AbsoluteOrNone(qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (folders.user.isEmpty())
        folders.user = QDir::homePath() + "/.config";
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(':'))
        if (!AbsoluteOrNone(folder).isEmpty())
            folders.system << folder;
    if (folders.system.isEmpty())
        folders.system << "/etc/xdg";
    return folders;
}

std::optional<QString> PlasmaAnimationFactor(const TConfigFolders& folders)
{
    QStringList files { folders.user + "/kdeglobals" };
    for (const QString& folder : folders.system)
        files << folder + "/kdeglobals";
    for (const QString& path : files)
        if (const std::optional<QByteArray> file = PlainFile(path))
            if (std::optional<QString> factor = FactorIn(*file))
                return factor;
    return std::nullopt;
}
