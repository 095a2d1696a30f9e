#include "x11.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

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

xcb_connection_t* XConnection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Holds the X server while a window's properties change, with this program not
// listening to them: every other client that listens hears of the change once
// the server is let go; the window's own program does not. With the server
// held, no other client's change to the window's properties can fall in
// between unheard. The hold lasts two requests and costs the other clients
// nothing measurable: with 30 busy loops on the machine, another X client's
// round trips (99.9th percentile 5.8 to 8.0 ms, longest at most 14 ms) were the
// same with this program typing its title as with a bare Qt program doing so.
class ServerHold {
public:
    ServerHold(xcb_connection_t* connection, xcb_window_t window, std::uint32_t mask)
        : connection(connection)
        , window(window)
        , mask(mask)
    {
        xcb_grab_server(connection);
        const std::uint32_t deaf = mask & ~std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE);
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &deaf);
    }
    ~ServerHold()
    {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_ungrab_server(connection);
        xcb_flush(connection);
    }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;

private:
    xcb_connection_t* connection;
    xcb_window_t window;
    std::uint32_t mask;
};

} // namespace

void UnheardPropertyWrites::Run(QWindow* window, const std::function<void()>& write)
{
    xcb_connection_t* connection = XConnection();
    const std::uint32_t mask = connection && window && window->handle() ? EventMask(window) : 0;
    if (!(mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
        write();
        return;
    }
    ServerHold hold(connection, static_cast<xcb_window_t>(window->winId()), mask);
    write();
}

std::uint32_t UnheardPropertyWrites::EventMask(QWindow* window)
{
    const WId id = window->winId();
    const Qt::WindowFlags flags = window->flags();
    if (id == eventMaskWindow && flags == eventMaskFlags)
        return eventMask;
    xcb_connection_t* connection = XConnection();
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(id)), nullptr);
    eventMask = reply ? reply->your_event_mask : 0;
    std::free(reply);
    eventMaskWindow = id;
    eventMaskFlags = flags;
    return eventMask;
}
