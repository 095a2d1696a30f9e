// Asks a Wayland compositor for the user's attention on a window through
// xdg-activation, on Qt's own connection to the compositor.

#include "wayland.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <vector>
#include <wayland-client.h>

namespace {

// How often the answers are looked for while a request is on its way, and how
// long a compositor that never answers is waited for.
constexpr int AnswerInterval = 20;
constexpr int AnswerWait = 10000;

// Qt 6.4's Wayland plugin sends nothing for QApplication::alert on xdg-shell,
// and hands out its display ("wl_display") and a window's surface ("surface")
// by these names through its native interface, which is relied on here; the
// attention tests of e2e_GnomeWayland and e2e_KWinWayland read the protocol log
// and fail when the names change.
wl_display* QtsDisplay()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                  : nullptr;
}

wl_surface* SurfaceOf(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native && window && window->handle()
        ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window))
        : nullptr;
}

// The compositor's activation global, found on an event queue of this
// program's own, so that Qt's handling of its own events is left as it is, and
// the requests for attention on their way. Qt reads the connection and files
// the answers on this queue; a timer dispatches them on the window thread while
// any is awaited, so that nothing waits for the compositor.
class Attention : public QObject {
public:
    explicit Attention(wl_display* display)
        : QObject(qApp)
        , display(display)
        , queue(wl_display_create_queue(display))
    {
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        registry = wl_display_get_registry(wrapped);
        wl_registry_add_listener(registry, &registryListener, this);
        // Answered once the compositor has told every global.
        listed = wl_display_sync(wrapped);
        wl_callback_add_listener(listed, &listedListener, this);
        wl_proxy_wrapper_destroy(wrapped);
        wl_display_flush(display);
        connect(&answers, &QTimer::timeout, this, &Attention::Dispatch);
        // The proxies go before Qt closes the connection.
        connect(qApp, &QCoreApplication::aboutToQuit, this, &Attention::Close);
    }

    void Ask(QWindow* window)
    {
        if (!queue)
            return;
        waiting.push_back(window);
        if (!listed)
            RequestTokens();
        Await();
    }

private:
    struct Request {
        Attention* attention;
        xdg_activation_token_v1* token;
        QPointer<QWindow> window;
    };

    void Await()
    {
        deadline = QDeadlineTimer(AnswerWait);
        if (!answers.isActive())
            answers.start(AnswerInterval);
    }

    void Dispatch()
    {
        wl_display_dispatch_queue_pending(display, queue);
        if ((!listed && waiting.empty() && requests.empty()) || deadline.hasExpired()) {
            answers.stop();
            waiting.clear();
        }
    }

    // No serial and no seat: no input of the user's backs the token.
    void RequestTokens()
    {
        for (const QPointer<QWindow>& window : waiting) {
            wl_surface* surface = SurfaceOf(window);
            if (!activation || !surface)
                continue;
            auto* request
                = new Request { this, xdg_activation_v1_get_activation_token(activation), window };
            xdg_activation_token_v1_add_listener(request->token, &tokenListener, request);
            xdg_activation_token_v1_set_surface(request->token, surface);
            xdg_activation_token_v1_commit(request->token);
            requests.push_back(request);
        }
        waiting.clear();
        wl_display_flush(display);
    }

    void Activate(Request* request, const char* token)
    {
        if (wl_surface* surface = SurfaceOf(request->window))
            xdg_activation_v1_activate(activation, token, surface);
        Forget(request);
        wl_display_flush(display);
    }

    void Forget(Request* request)
    {
        xdg_activation_token_v1_destroy(request->token);
        std::erase(requests, request);
        delete request;
    }

    void Close()
    {
        answers.stop();
        while (!requests.empty())
            Forget(requests.back());
        if (listed)
            wl_callback_destroy(listed);
        if (activation)
            xdg_activation_v1_destroy(activation);
        if (registry)
            wl_registry_destroy(registry);
        if (queue)
            wl_event_queue_destroy(queue);
        listed = nullptr;
        activation = nullptr;
        registry = nullptr;
        queue = nullptr;
        waiting.clear();
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
        uint32_t /*version*/)
    {
        auto* self = static_cast<Attention*>(data);
        if (!self->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
            self->activation = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }

    static void GlobalRemoved(void*, wl_registry*, uint32_t) { }

    static void Listed(void* data, wl_callback* callback, uint32_t)
    {
        auto* self = static_cast<Attention*>(data);
        wl_callback_destroy(callback);
        self->listed = nullptr;
        self->RequestTokens();
    }

    static void Done(void* data, xdg_activation_token_v1*, const char* token)
    {
        auto* request = static_cast<Request*>(data);
        request->attention->Activate(request, token);
    }

    static constexpr wl_registry_listener registryListener { &Global, &GlobalRemoved };
    static constexpr wl_callback_listener listedListener { &Listed };
    static constexpr xdg_activation_token_v1_listener tokenListener { &Done };

    wl_display* display;
    wl_event_queue* queue;
    wl_registry* registry = nullptr;
    wl_callback* listed = nullptr;
    xdg_activation_v1* activation = nullptr;
    std::vector<QPointer<QWindow>> waiting;
    std::vector<Request*> requests;
    QTimer answers;
    QDeadlineTimer deadline;
};

} // namespace

bool AskWaylandForAttention(QWindow* window)
{
    if (!QGuiApplication::platformName().startsWith("wayland"))
        return false;
    static QPointer<Attention> attention;
    if (!attention)
        if (wl_display* display = QtsDisplay())
            attention = new Attention(display);
    if (attention)
        attention->Ask(window);
    return true;
}
