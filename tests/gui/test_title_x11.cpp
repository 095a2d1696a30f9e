// Runs on Qt's xcb platform, on an X server of its own (see on_xvfb.py).

#include "application.h"
#include "forms.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// How long a title that is not meant to reach the server is watched for not
// reaching it, and how long one that is meant to is waited for.
constexpr int WatchedFor = 500;
constexpr int WaitedFor = 10000;

// A form large enough to be exposed.
class SizedForm : public TForm {
public:
    SizedForm()
        : TForm({ .Bounds = { .Left = 10, .Top = 10, .Width = 300, .Height = 200 } })
    { }
};

// A shown form, and a connection of the test's own to the same X server, which
// reads the form's window as another program on the desktop does.
struct ShownForm {
    TApplication application { "typewriter" };
    SizedForm* form = nullptr;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> peer {
        xcb_connect(nullptr, nullptr), &xcb_disconnect
    };
    xcb_window_t window = 0;

    ShownForm()
    {
        application.CreateForm(form);
        form->show();
        window = static_cast<xcb_window_t>(form->winId());
    }

    // The window's WM_NAME as the server holds it; empty while it has none.
    QByteArray WmName() const
    {
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            peer.get(), false, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply {
            xcb_get_property_reply(peer.get(), cookie, nullptr), &std::free
        };
        if (!reply)
            return {};
        return { static_cast<const char*>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get()) };
    }

    // Waits, without letting Qt process any event (which would send whatever
    // Qt holds), until the server holds the given WM_NAME or the time is up;
    // whether it does.
    bool ServerHolds(const QByteArray& title, int milliseconds) const
    {
        const QDeadlineTimer deadline(milliseconds);
        while (WmName() != title) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // Watches for the given time, without letting Qt process any event,
    // whether the server's WM_NAME changes from the one given.
    bool Changes(const QByteArray& from, int milliseconds) const
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            if (WmName() != from)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
};

} // namespace

class TestTitleX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void qtLeavesTheTitleBuffered();
    void captionReachesTheServerAtOnce();
};

void TestTitleX11::initTestCase()
{
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        QFAIL("run on Qt's xcb platform, on an X server of the test's own: on_xvfb.py does both");
}

// Shown, the form's first title reaches the server once Qt has processed its
// events; then Qt's own setWindowTitle leaves WM_NAME unsent until Qt's next
// request goes out, which is why the form flushes after it.
void TestTitleX11::qtLeavesTheTitleBuffered()
{
    ShownForm shown;
    QVERIFY(!xcb_connection_has_error(shown.peer.get()));
    QVERIFY(QTest::qWaitForWindowExposed(shown.form, WaitedFor));
    shown.form->setWindowTitle("before");
    QTRY_COMPARE_WITH_TIMEOUT(shown.WmName(), QByteArray("before"), WaitedFor);

    shown.form->setWindowTitle("buffered");
    QVERIFY2(!shown.Changes("before", WatchedFor),
        "Qt sent WM_NAME itself on setWindowTitle: its xcb plugin no longer leaves it in Xlib's "
        "buffer as Qt 6.4's does, and SetWindowTitle's flush (src/platform/x11.cpp) may go");
}

// The form's caption reaches the server whole with no help from Qt's event loop.
void TestTitleX11::captionReachesTheServerAtOnce()
{
    ShownForm shown;
    QVERIFY(!xcb_connection_has_error(shown.peer.get()));
    QVERIFY(QTest::qWaitForWindowExposed(shown.form, WaitedFor));
    shown.form->SetCaption("before");
    QTRY_COMPARE_WITH_TIMEOUT(shown.WmName(), QByteArray("before"), WaitedFor);

    shown.form->SetCaption("at once");
    QVERIFY2(shown.ServerHolds("at once", WaitedFor),
        qPrintable("the server still holds WM_NAME \"" + QString::fromLatin1(shown.WmName())
            + "\": the caption waited in Xlib's buffer"));
}

QTEST_APPLESS_MAIN(TestTitleX11)
#include "test_title_x11.moc"
