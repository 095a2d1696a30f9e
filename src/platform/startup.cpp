#include "startup.h"

#include "qtoptions.h"
#include "sessionbus.h"
#include "x11.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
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

// The X11 display named by Qt's -display option, which Qt takes over DISPLAY,
// and the platform named by -platform, which Qt takes over QT_QPA_PLATFORM.
QByteArray displayOption;
QByteArray platformOption;

// How the platform was asked for, as the user wrote it; empty where Qt chose.
QByteArray HowPlatformWasAsked()
{
    if (!platformOption.isEmpty())
        return "-platform \"" + platformOption + '"';
    if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM"); !platform.isEmpty())
        return "QT_QPA_PLATFORM=\"" + platform + '"';
    return {};
}

// What chose each display Qt tried, as it stands: the option or the variable,
// or that the variable is not set. Where no platform was asked for, Qt would
// have tried either display had its variable been set, so with neither set
// both are named.
QString WhatIsMissing(bool x11Tried, bool waylandTried)
{
    const QByteArray asked = HowPlatformWasAsked();
    QByteArrayList unreached;
    QByteArrayList unset;
    if (x11Tried) {
        if (const QByteArray x11 = qgetenv("DISPLAY"); !displayOption.isEmpty())
            unreached << "-display \"" + displayOption + '"';
        else if (!x11.isEmpty())
            unreached << "DISPLAY=\"" + x11 + '"';
        else
            unset << "DISPLAY";
    }
    if (waylandTried) {
        if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); !wayland.isEmpty())
            unreached << "WAYLAND_DISPLAY=\"" + wayland + '"';
        else
            unset << "WAYLAND_DISPLAY";
    }
    if (asked.isEmpty() && unreached.isEmpty())
        unset = { "DISPLAY", "WAYLAND_DISPLAY" };
    QByteArray said = !unreached.isEmpty() ? "cannot reach " + unreached.join(" or ")
        : unset.size() == 2                ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                           : unset.value(0) + " is not set";
    if (!asked.isEmpty())
        said += " (" + asked + ')';
    return QString::fromLocal8Bit(said);
}

// The plugin asked for, else the one Qt names as having tried.
QString PluginName(const QStringList& reasons)
{
    if (!platformOption.isEmpty())
        return QString::fromLocal8Bit(platformOption);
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
    bool x11Tried = false;
    bool waylandTried = false;
    for (const HeldMessage& held : heldMessages) {
        x11Tried = x11Tried || held.message.startsWith(NoX11Display);
        waylandTried = waylandTried || held.message.startsWith(NoWaylandDisplay);
        if (held.type != QtDebugMsg)
            reasons << OneLine(held.message);
    }
    if (x11Tried || waylandTried)
        return "no display to show windows on: " + WhatIsMissing(x11Tried, waylandTried);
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

[[noreturn]] void Fail(const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", programName.constData(), why.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        Fail(WhyItFailed(message));
    const std::lock_guard lock(heldMutex);
    heldMessages.push_back(
        { type, context.file, context.line, context.function, context.category, message });
}

// Farther out than any screen's edge, and near enough that sums of a window's
// place and size stay far inside an int.
constexpr int FarthestEdge = 1 << 24;

// Qt starts without a screen where its plugin finds none (linuxfb without a
// framebuffer), and a scale that is not a positive number (QT_SCALE_FACTOR=0,
// nan or inf) leaves the screen an area of no size, or of edges that are no
// numbers, in the pixels the windows are placed in: on neither can a window be
// placed. Empty where the windows can be placed.
QString WhyNoPlace()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        QStringList reasons;
        const std::lock_guard lock(heldMutex);
        for (const HeldMessage& held : heldMessages)
            if (held.type != QtDebugMsg)
                reasons << OneLine(held.message);
        return "the platform plugin \"" + QGuiApplication::platformName()
            + "\" has no screen to show windows on" + (reasons.isEmpty() ? "" : ": ")
            + reasons.join("; ");
    }
    const qreal scale = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    const auto near = [](int edge) { return -FarthestEdge < edge && edge < FarthestEdge; };
    if (std::isfinite(scale) && scale > 0 && !area.isEmpty() && near(area.left())
        && near(area.top()) && near(area.right()) && near(area.bottom()))
        return {};
    QString why = "the screen \"" + screen->name() + "\" has no room for windows at a scale of "
        + QString::number(scale);
    if (const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR"); !factor.isEmpty())
        why += " (QT_SCALE_FACTOR=\"" + factor + "\")";
    return why;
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
        if (length == 2 && std::string_view(argv[i]).ends_with("-platform"))
            platformOption = argv[i + 1];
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
    if (const QString why = WhyNoPlace(); !why.isEmpty())
        Fail(why);
    ReleaseMessages();
}
