#include "startup.h"

#include "x11.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

QString TitleOf(const char* programPath)
{
    const QByteArray path(programPath ? programPath : "");
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype stop = name.indexOf('.');
    return QFile::decodeName(stop < 0 ? name : name.left(stop));
}

namespace {

// Qt ends a program that can reach no display with a core dump, after warnings
// of its own and advice to reinstall. While the application object starts,
// Qt's messages are held back instead: should it fail, one line says why and
// the process exits with status 1; once it has started, the messages held go
// out as Qt would have written them.
class StartingMessages {
public:
    static void Hold(const char* programPath)
    {
        programName = TitleOf(programPath).toLocal8Bit();
        previous = qInstallMessageHandler(Handle);
    }

    static void Release()
    {
        qInstallMessageHandler(previous);
        const std::lock_guard lock(mutex);
        for (const Held& held : HeldMessages()) {
            const QMessageLogContext context(held.file.constData(), held.line,
                held.function.constData(), held.category.constData());
            previous(held.type, context, held.message);
        }
        HeldMessages().clear();
    }

private:
    struct Held {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString message;
    };

    static std::vector<Held>& HeldMessages()
    {
        static std::vector<Held> held;
        return held;
    }

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s: %s\n", programName.constData(),
                WhyItFailed(message).toLocal8Bit().constData());
            std::fflush(stderr);
            std::_Exit(1);
        }
        const std::lock_guard lock(mutex);
        HeldMessages().push_back(
            { type, context.file, context.line, context.function, context.category, message });
    }

    // Qt's platform plugins say why they could not start in messages of their
    // own, ahead of the fatal one: X11's that it could not connect to its
    // display, Wayland's that it could not create its. Any other failure is the
    // plugin's, said in Qt's words: what Qt said on the way, but for its
    // debugging messages, then the fatal message itself, unless that is only
    // Qt's advice to reinstall, of which the list of plugins is kept.
    static QString WhyItFailed(const QString& fatal)
    {
        const std::lock_guard lock(mutex);
        QStringList reasons;
        for (const Held& held : HeldMessages()) {
            if (held.message.startsWith("could not connect to display")
                || held.message.startsWith("Failed to create wl_display"))
                return "no display to show windows on: " + WhatIsMissing();
            if (held.type != QtDebugMsg)
                reasons << OneLine(held.message);
        }
        QString available;
        if (const qsizetype list = fatal.indexOf(AvailablePlugins); list >= 0) {
            QString plugins = OneLine(fatal.mid(list + AvailablePlugins.size()));
            if (plugins.endsWith('.'))
                plugins.chop(1);
            available = " (available: " + plugins + ')';
        } else
            reasons << OneLine(fatal);
        return "cannot start the platform plugin \"" + PluginName(reasons)
            + "\": " + reasons.join("; ") + available;
    }

    // The plugin asked for, else the one Qt names as having tried.
    static QString PluginName(const QStringList& reasons)
    {
        if (const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM"); !asked.isEmpty())
            return asked;
        static const QRegularExpression named(R"re(platform plugin "([^"]*)")re");
        for (const QString& reason : reasons)
            if (const QRegularExpressionMatch match = named.match(reason); match.hasMatch())
                return match.captured(1);
        return "";
    }

    static QString OneLine(const QString& message) { return message.simplified(); }

    // The variables that choose the display, as they stand.
    static QString WhatIsMissing()
    {
        const QByteArray x11 = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        QByteArray said = x11.isEmpty() && wayland.isEmpty()
            ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
            : "cannot reach " + (x11.isEmpty() ? "" : "DISPLAY=\"" + x11 + '"')
                + (x11.isEmpty() || wayland.isEmpty() ? "" : " or ")
                + (wayland.isEmpty() ? "" : "WAYLAND_DISPLAY=\"" + wayland + '"');
        if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM"); !platform.isEmpty())
            said += " (QT_QPA_PLATFORM=\"" + platform + "\")";
        return QString::fromLocal8Bit(said);
    }

    static inline const QString AvailablePlugins = "Available platform plugins are: ";
    static inline QtMessageHandler previous = nullptr;
    static inline QByteArray programName;
    static inline std::mutex mutex;
};

// Qt's GTK platform theme, which Qt picks on a GNOME desktop, starts GTK for
// its dialogs and colours, and GTK starts its own accessibility bridge: a
// second accessible application of the program's name and process, empty, as
// the program shows no GTK widget, and listed before Qt's, so that an
// assistive tool that looks the program up finds nothing in it. The variable
// keeps GTK's bridge out; Qt's own does not read it.
void KeepGtkAccessibilityOut()
{
    qputenv("NO_AT_BRIDGE", "1");
}

} // namespace

TStartup::TStartup(const char* programPath)
    : qtArguments { const_cast<char*>(programPath), nullptr }
{
    SendX11PixelsDownTheConnection();
    KeepGtkAccessibilityOut();
    StartingMessages::Hold(programPath);
}

void TStartup::Started()
{
    StartingMessages::Release();
}
