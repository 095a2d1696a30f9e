#include "x11.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>
// Xlib names its event types in macros, and Qt's expose event is used below.
#include <X11/Xlib.h>
#undef Expose

// Qt's X11 windows share their pixels with the X server through shared memory,
// and before painting over pixels the server may still be reading, Qt waits
// for the server's answer to a question asked for the purpose: a round trip on
// every tick that repaints. The program's windows are small and repaint a few
// rows or a small picture at a time, which cost less to send down the
// connection.
void SendX11PixelsDownTheConnection()
{
    qputenv("QT_XCB_NO_MITSHM", "1");
}

namespace {

// Openbox and xfwm4 answer as soon as they read the request; a window manager
// that has not answered within this many milliseconds leaves the margins to be
// told when it frames the window.
constexpr int FrameExtentsWait = 500;

// This program's connection to the X server; none off X11, also on platforms
// such as offscreen that offer X11's native interface without a server.
xcb_connection_t* XConnection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The Xlib display Qt's X11 plugin speaks through beside its connection; none
// off X11, nor where Qt offers X11's native interface without a server.
Display* XDisplay()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> Own(Reply* reply)
{
    return { reply, &std::free };
}

xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name)
{
    const auto reply = Own(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, false, static_cast<uint16_t>(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

// A connection of the program's own to the X server Qt speaks to; none where
// it cannot be made.
using OwnConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

OwnConnection ConnectAgain()
{
    Display* display = XDisplay();
    OwnConnection own(
        xcb_connect(display ? XDisplayString(display) : nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(own.get()))
        return { nullptr, &xcb_disconnect };
    return own;
}

// Waits for the property to be given a value on the window, up to the deadline,
// on a connection that has asked to hear its changes; false when it was not.
bool PropertyChanged(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
    const QDeadlineTimer& deadline)
{
    for (;;) {
        while (const auto event = Own(xcb_poll_for_event(connection))) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->window == window && change->atom == property
                && change->state == XCB_PROPERTY_NEW_VALUE)
                return true;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || xcb_connection_has_error(connection))
            return false;
        pollfd readable { xcb_get_file_descriptor(connection), POLLIN, 0 };
        if (poll(&readable, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
    }
}

// What a window's or the root's property of 32-bit values holds.
std::vector<uint32_t> Values(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return { values, values + xcb_get_property_value_length(reply.get()) / 4 };
}

} // namespace

// The window manager frames a window of the size it is mapped at; asked ahead,
// it sets _NET_FRAME_EXTENTS on the window before the window is mapped, so the
// window can be mapped at the size it keeps. Mapped at a larger size, a window
// can be shoved by the window manager to fit on the screen.
// Checked against Qt 6.4's xcb plugin, which knows a window's margins only
// once the window manager has framed it, and never asks ahead; the placement
// tests on a small screen under xfwm4 fail when the fit ahead is not made.
// Qt's own connection delivers every event to Qt's reader thread, so the
// change of the property is heard on a connection of this function's own,
// which asks to hear it before the request goes out: the window manager's
// answer cannot come before it is listened for.
QMargins FrameMargins(QWindow* window)
{
    const QMargins known = window->frameMargins();
    xcb_connection_t* connection = XConnection();
    if (!known.isNull() || !connection)
        return known;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t request = AtomNamed(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = AtomNamed(connection, "_NET_FRAME_EXTENTS");
    const std::vector<uint32_t> supported
        = Values(connection, root, AtomNamed(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end())
        return known;
    // The round trips above have had the server make the window Qt made.
    const OwnConnection own = ConnectAgain();
    if (!own)
        return known;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const uint32_t hear = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(own.get(), id, XCB_CW_EVENT_MASK, &hear);
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(own.get(), false, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(own.get());
    if (!PropertyChanged(own.get(), id, extents, QDeadlineTimer(FrameExtentsWait)))
        return known;
    // Left, right, top and bottom, in the screen's pixels.
    const std::vector<uint32_t> values = Values(own.get(), id, extents, XCB_ATOM_CARDINAL);
    if (values.size() != 4)
        return known;
    const qreal ratio = window->devicePixelRatio();
    const auto scaled = [ratio](uint32_t value) { return qRound(value / ratio); };
    return { scaled(values[0]), scaled(values[2]), scaled(values[1]), scaled(values[3]) };
}

// Qt sends _NET_WM_NAME down its connection at once, and WM_NAME through Xlib,
// where it would wait for Qt's next request: the server's notice of the first
// change would wake the program only for it to send the second.
// Checked against Qt 6.4's xcb plugin, which leaves WM_NAME in Xlib's buffer
// after setWindowTitle; test_title_x11's qtLeavesTheTitleBuffered fails when
// Qt sends it itself.
void SetWindowTitle(QWidget* window, const QString& title)
{
    window->setWindowTitle(title);
    if (Display* display = XDisplay())
        XFlush(display);
}
