#include "startup.h"

#include "sessionbus.h"
#include "x11.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

QString TitleOf(const char* programPath)
{
    const QByteArray path(programPath ? programPath : "");
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype stop = name.indexOf('.');
    return QFile::decodeName(stop < 0 ? name : name.left(stop));
}

namespace {

enum class TakesValue { No, After, Joined, AfterOrJoined };

struct QtOption {
    const char* name; // without its dash
    TakesValue value;
};

// As Qt 6.4 takes them out of the arguments it is given, which the platform
// tests check: a value After comes as the next argument, a Joined one as
// -name=value.
constexpr QtOption QtOptions[] = {
    { "platform", TakesValue::After },
    { "platformpluginpath", TakesValue::After },
    { "platformtheme", TakesValue::After },
    { "plugin", TakesValue::After },
    { "qmljsdebugger", TakesValue::Joined },
    { "qwindowgeometry", TakesValue::After },
    { "qwindowicon", TakesValue::After },
    { "qwindowtitle", TakesValue::After },
    { "reverse", TakesValue::No },
    { "session", TakesValue::After },
    { "style", TakesValue::AfterOrJoined },
    { "stylesheet", TakesValue::AfterOrJoined },
    { "widgetcount", TakesValue::No },
    // The X11 platform plugin's.
    { "display", TakesValue::After },
    { "geometry", TakesValue::After },
    { "title", TakesValue::After },
    { "icon", TakesValue::After },
    { "name", TakesValue::After },
    { "visual", TakesValue::After },
    { "nograb", TakesValue::No },
    { "dograb", TakesValue::No },
};

} // namespace

int QtOptionAt(int argc, char* const argv[], int i)
{
    if (i < 1 || i >= argc || argv[i][0] != '-')
        return 0;
    const std::string_view argument(argv[i] + (argv[i][1] == '-' ? 2 : 1));
    for (const QtOption& option : QtOptions) {
        const std::string_view name(option.name);
        const bool after
            = option.value == TakesValue::After || option.value == TakesValue::AfterOrJoined;
        const bool joined
            = option.value == TakesValue::Joined || option.value == TakesValue::AfterOrJoined;
        if (argument == name && option.value != TakesValue::Joined)
            // Qt ignores a value option at the end of the line.
            return after && i + 1 < argc ? 2 : 1;
        if (joined && argument.size() > name.size() && argument.starts_with(name)
            && argument[name.size()] == '=')
            return 1;
    }
    return 0;
}

namespace {

// Qt ends a program that can reach no display with a core dump, after warnings
// of its own and advice to reinstall. While the application object starts,
// Qt's messages are held back instead: should it fail, one line says why and
// the process exits with status 1; once it has started, the messages held go
// out as Qt would have written them.

// Who handled Qt's messages before, and the program's name for the line.
QtMessageHandler previousHandler = nullptr;
QByteArray programName;

// The messages held: Qt may write them from any thread.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString message;
};
std::mutex heldMutex;
std::vector<HeldMessage> heldMessages;

// Qt 6.4's words, which the tests of the start-up line check: the X11 and
// Wayland plugins say they could not reach their display in a message ahead of
// the fatal one, and the fatal one lists the plugins after these words.
const QString AvailablePlugins = "Available platform plugins are: ";
const QString NoX11Display = "could not connect to display";
const QString NoWaylandDisplay = "Failed to create wl_display";

QString OneLine(const QString& message)
{
    return message.simplified();
}

// The X11 display named by Qt's -display option, which Qt takes over DISPLAY.
QByteArray displayOption;

// The variables that choose the display, as they stand, or the option.
QString WhatIsMissing()
{
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QByteArray said = !displayOption.isEmpty() ? "cannot reach -display \"" + displayOption + '"'
        : x11.isEmpty() && wayland.isEmpty()
        ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
        : "cannot reach " + (x11.isEmpty() ? "" : "DISPLAY=\"" + x11 + '"')
            + (x11.isEmpty() || wayland.isEmpty() ? "" : " or ")
            + (wayland.isEmpty() ? "" : "WAYLAND_DISPLAY=\"" + wayland + '"');
    if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM"); !platform.isEmpty())
        said += " (QT_QPA_PLATFORM=\"" + platform + "\")";
    return QString::fromLocal8Bit(said);
}

// The plugin asked for, else the one Qt names as having tried.
QString PluginName(const QStringList& reasons)
{
    if (const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM"); !asked.isEmpty())
        return asked;
    static const QRegularExpression named(R"re(platform plugin "([^"]*)")re");
    for (const QString& reason : reasons)
        if (const QRegularExpressionMatch match = named.match(reason); match.hasMatch())
            return match.captured(1);
    return "";
}

// A display that cannot be reached is said as such. Any other failure is the
// plugin's, said in Qt's words: what Qt said on the way, but for its debugging
// messages, then the fatal message itself, unless that is only Qt's advice to
// reinstall, of which the list of plugins is kept.
QString WhyItFailed(const QString& fatal)
{
    const std::lock_guard lock(heldMutex);
    QStringList reasons;
    for (const HeldMessage& held : heldMessages) {
        if (held.message.startsWith(NoX11Display) || held.message.startsWith(NoWaylandDisplay))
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
    return "cannot start the platform plugin \"" + PluginName(reasons) + "\": " + reasons.join("; ")
        + available;
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: %s\n", programName.constData(),
            WhyItFailed(message).toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    const std::lock_guard lock(heldMutex);
    heldMessages.push_back(
        { type, context.file, context.line, context.function, context.category, message });
}

void HoldMessages(const char* programPath)
{
    programName = TitleOf(programPath).toLocal8Bit();
    previousHandler = qInstallMessageHandler(HoldMessage);
}

void ReleaseMessages()
{
    qInstallMessageHandler(previousHandler);
    const std::lock_guard lock(heldMutex);
    for (const HeldMessage& held : heldMessages) {
        const QMessageLogContext context(
            held.file.constData(), held.line, held.function.constData(), held.category.constData());
        previousHandler(held.type, context, held.message);
    }
    heldMessages.clear();
}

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

TStartup::TStartup(const char* programPath, int argc, char* const argv[])
    : qtArguments { const_cast<char*>(programPath) }
{
    for (int i = 1; i < argc;) {
        const int length = QtOptionAt(argc, argv, i);
        qtArguments.insert(qtArguments.end(), argv + i, argv + i + length);
        if (length == 2 && std::string_view(argv[i]).ends_with("-display"))
            displayOption = argv[i + 1];
        i += std::max(length, 1);
    }
    qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    SendX11PixelsDownTheConnection();
    KeepGtkAccessibilityOut();
    HoldMessages(programPath);
    busHandoff = JudgeSessionBus();
}

void TStartup::Started()
{
    ReleaseMessages();
}
