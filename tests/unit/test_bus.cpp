// The session bus as libdbus reaches it: the addresses read, each kind of
// peer judged, and the connection made again after the bus went away. The
// peers are fakes that misbehave in one way each, and a real dbus-daemon.
#include "busaddress.h"
#include "busprobe.h"
#include "sessionbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a real bus on a busy machine; a misbehaving peer is given
// less, as it never answers anyway.
const auto Generous = std::chrono::seconds(20);
const auto Short = std::chrono::seconds(1);
const int WaitMilliseconds = 60000;

// How one fake misbehaves with each client.
enum class Manner {
    // Takes the connection and says nothing.
    Silent,
    // Answers AUTH with OK, then says nothing more, as libdbus waits for
    // the answer to its next line.
    AnswersFirstLine,
    // Goes through the whole authentication, then never answers Hello.
    AuthenticatesOnly,
    // Reads the first line and hangs up.
    HangsUp,
    // Never accepts, its queue of one full: a blocking connect would wait.
    FullQueue,
};

// A fake bus on a unix socket of its own, or on a TCP port of the loopback.
class FakeBus {
public:
    FakeBus(Manner manner, const QString& folder, bool tcp = false)
        : manner(manner)
    {
        if (tcp) {
            server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            socklen_t length = sizeof address;
            getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
            this->address
                = "tcp:host=127.0.0.1,port=" + QByteArray::number(ntohs(address.sin_port));
        } else {
            const QByteArray path = QFile::encodeName(folder) + "/fake-"
                + QByteArray::number(static_cast<int>(manner));
            server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
            bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            this->address = "unix:path=" + path;
        }
        if (manner == Manner::FullQueue) {
            listen(server, 0);
            // Fills the queue, so that the next client's connect would block.
            for (int& client : queued) {
                client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_un to {};
                to.sun_family = AF_UNIX;
                qstrncpy(to.sun_path, this->address.mid(10).constData(), sizeof to.sun_path);
                ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            return;
        }
        listen(server, 16);
        accepting = std::thread([this] { Accept(); });
    }

    ~FakeBus()
    {
        shutdown(server, SHUT_RDWR);
        if (accepting.joinable())
            accepting.join();
        close(server);
        for (const int client : queued)
            close(client);
        const std::lock_guard lock(mutex);
        for (const int client : clients) {
            shutdown(client, SHUT_RDWR);
            close(client);
        }
        for (std::thread& talk : talks)
            talk.join();
    }

    QByteArray address;

private:
    void Accept()
    {
        for (;;) {
            const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const std::lock_guard lock(mutex);
            clients.push_back(client);
            talks.emplace_back([this, client] { Talk(client); });
        }
    }

    static QByteArray Line(int client)
    {
        QByteArray line;
        char c;
        while (!line.endsWith("\r\n") && recv(client, &c, 1, 0) == 1)
            line.append(c);
        return line;
    }

    static void Say(int client, const QByteArray& line)
    {
        send(client, line.constData(), line.size(), MSG_NOSIGNAL);
    }

    void Talk(int client)
    {
        if (manner == Manner::Silent)
            return;
        Line(client);
        if (manner == Manner::HangsUp) {
            shutdown(client, SHUT_RDWR);
            return;
        }
        Say(client, "OK 0123456789abcdef0123456789abcdef\r\n");
        if (manner == Manner::AnswersFirstLine)
            return;
        for (QByteArray line = Line(client); !line.isEmpty() && !line.startsWith("BEGIN");
             line = Line(client))
            Say(client, line.startsWith("NEGOTIATE_UNIX_FD") ? "AGREE_UNIX_FD\r\n" : "ERROR\r\n");
        // Reads what follows, Hello among it, and answers nothing.
        char buffer[4096];
        while (recv(client, buffer, sizeof buffer, 0) > 0) { }
    }

    Manner manner;
    int server = -1;
    int queued[2] { -1, -1 };
    std::thread accepting;
    std::mutex mutex;
    std::vector<int> clients;
    std::vector<std::thread> talks;
};

// A real session bus at the address given, or at one of its own choosing.
class RealBus {
public:
    explicit RealBus(const QString& folder, const QByteArray& listen = {})
    {
        QStringList arguments { "--nofork", "--print-address=1" };
        if (listen.startsWith("tcp:")) {
            QFile config(folder + "/tcp.conf");
            config.open(QIODevice::WriteOnly);
            config.write("<busconfig><type>session</type><listen>" + listen
                + "</listen><auth>DBUS_COOKIE_SHA1</auth><policy context=\"default\">"
                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                  "<allow own=\"*\"/></policy></busconfig>");
            arguments << "--config-file=" + config.fileName();
        } else
            arguments << "--session"
                      << "--address=" + QString::fromLocal8Bit(listen);
        daemon.start("dbus-daemon", arguments);
        QVERIFY(daemon.waitForStarted(WaitMilliseconds));
        QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), WaitMilliseconds);
        address = daemon.readLine().trimmed();
    }
    ~RealBus()
    {
        daemon.kill();
        daemon.waitForFinished(WaitMilliseconds);
    }

    QProcess daemon;
    QByteArray address;
};

// A route as the table below writes it.
QString Described(const TBusRoute& route)
{
    switch (route.kind) {
    case TBusRoute::Kind::Unusable:
        return "unusable";
    case TBusRoute::Kind::Program:
        return "program";
    case TBusRoute::Kind::Socket:
        return route.socket.front() == '\0'
            ? "abstract " + QString::fromStdString(route.socket.substr(1))
            : "socket " + QString::fromStdString(route.socket) + " = " + route.address;
    case TBusRoute::Kind::Tcp:
        return QString("tcp %1 %2 %3 %4")
            .arg(route.host, route.port, route.family, route.nonceFile)
            .trimmed();
    }
    return {};
}

} // namespace

class TestBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void addresses_data();
    void addresses();
    void verdicts_data();
    void verdicts();
    void aProgramIsNotRun();
    void startUpLeavesABusThatIsNotReadyOut();
    void theConnectionComesBackWithTheBus();

private:
    QTemporaryDir folder;
    std::vector<std::unique_ptr<FakeBus>> fakes;
    std::unique_ptr<RealBus> real;
    std::unique_ptr<RealBus> realTcp;
    QMap<QByteArray, QByteArray> placeholders;
};

void TestBus::initTestCase()
{
    QVERIFY(folder.isValid());
    // The cookies of a bus on TCP are kept in the home folder's keyring.
    qputenv("HOME", QFile::encodeName(folder.path()));
    const std::pair<const char*, Manner> manners[]
        = { { "<silent>", Manner::Silent }, { "<first-line>", Manner::AnswersFirstLine },
              { "<authenticates-only>", Manner::AuthenticatesOnly },
              { "<hangs-up>", Manner::HangsUp }, { "<full-queue>", Manner::FullQueue } };
    for (const auto& [name, manner] : manners) {
        fakes.push_back(std::make_unique<FakeBus>(manner, folder.path()));
        placeholders[name] = fakes.back()->address;
    }
    fakes.push_back(std::make_unique<FakeBus>(Manner::Silent, folder.path(), true));
    placeholders["<tcp-silent>"] = fakes.back()->address;
    real = std::make_unique<RealBus>(
        folder.path(), "unix:path=" + folder.path().toLocal8Bit() + "/bus");
    realTcp = std::make_unique<RealBus>(folder.path(), "tcp:host=127.0.0.1,port=0");
    placeholders["<ready>"] = real->address;
    placeholders["<tcp-ready>"] = realTcp->address;
}

// Which address libdbus takes, and how: the table states what libdbus's
// address format documents.
void TestBus::addresses_data()
{
    QTest::addColumn<QByteArray>("addresses");
    QTest::addColumn<bool>("x11Display");
    QTest::addColumn<QStringList>("routes");
    const auto row = [](const char* name, const char* addresses, const QStringList& routes,
                         bool x11Display = true) {
        QTest::newRow(name) << QByteArray(addresses) << x11Display << routes;
    };
    const QString runtimeBus = "socket /run/u 1/bus = unix:path=/run/u%201/bus";
    row("a path, its value unescaped", "unix:path=/run/user/1000/b%75s,guid=0123",
        { "socket /run/user/1000/bus = unix:path=/run/user/1000/b%75s,guid=0123" });
    row("abstract", "unix:abstract=/tmp/dbus-x", { "abstract /tmp/dbus-x" });
    row("the runtime folder's bus", "unix:runtime=yes", { runtimeBus });
    row("runtime, other than yes", "unix:runtime=no", { "unusable" });
    row("no address: the runtime folder's, then autolaunch", "", { runtimeBus, "program" });
    row("no address, no X11 display to autolaunch for", "", { runtimeBus, "unusable" }, false);
    row("listening only", "unix:tmpdir=/tmp;unix:dir=/tmp;systemd:;launchd:env=X;unix:path=/b",
        { "unusable", "unusable", "unusable", "unusable", "socket /b = unix:path=/b" });
    row("two sockets in one address, or none", "unix:path=/a,abstract=b;unix:guid=1",
        { "unusable", "unusable" });
    row("a list, empty entries passed over", "unix:path=/nonexistent/bus;;unix:path=/b;",
        { "socket /nonexistent/bus = unix:path=/nonexistent/bus", "socket /b = unix:path=/b" });
    row("tcp, the host by default localhost",
        "tcp:port=4000;tcp:host=::1,port=1,family=ipv6;tcp:host=h,family=ipx",
        { "tcp localhost 4000", "tcp ::1 1 ipv6", "unusable" });
    row("nonce-tcp needs its file",
        "nonce-tcp:host=h,port=2,noncefile=/n%2Cf;nonce-tcp:host=h,port=2",
        { "tcp h 2  /n,f", "unusable" });
    row("by a program", "unixexec:path=/bin/sh,argv1=-c;autolaunch:;unixexec:argv0=x",
        { "program", "program", "unusable" });
    row("unknown, or no transport", "kernel:path=/k;disabled:;nocolon",
        { "unusable", "unusable", "unusable" });
}

void TestBus::addresses()
{
    QFETCH(QByteArray, addresses);
    QFETCH(QStringList, routes);
    QStringList described;
    QFETCH(bool, x11Display);
    for (const TBusRoute& route : BusRoutes(addresses, { "/run/u 1", x11Display }))
        described << Described(route);
    QCOMPARE(described, routes);
}

void TestBus::verdicts_data()
{
    QTest::addColumn<QByteArray>("addresses");
    QTest::addColumn<TBusState>("state");
    // The address judged, as a placeholder of the addresses.
    QTest::addColumn<QByteArray>("judged");
    QTest::newRow("ready") << QByteArray("<ready>") << TBusState::Ready << QByteArray("<ready>");
    QTest::newRow("ready on TCP, by cookie")
        << QByteArray("<tcp-ready>") << TBusState::Ready << QByteArray("<tcp-ready>");
    QTest::newRow("silent") << QByteArray("<silent>") << TBusState::Silent
                            << QByteArray("<silent>");
    QTest::newRow("silent behind an address that fails")
        << QByteArray("unix:path=/nonexistent/bus;<silent>;<ready>") << TBusState::Silent
        << QByteArray("<silent>");
    QTest::newRow("ready behind addresses libdbus passes over")
        << QByteArray("unix:tmpdir=/tmp;unix:path=/nonexistent/bus;<ready>") << TBusState::Ready
        << QByteArray("<ready>");
    QTest::newRow("silent on TCP")
        << QByteArray("<tcp-silent>") << TBusState::Silent << QByteArray("<tcp-silent>");
    QTest::newRow("answers the first line, then nothing")
        << QByteArray("<first-line>") << TBusState::Silent << QByteArray("<first-line>");
    QTest::newRow("authenticates, never answers Hello") << QByteArray(
        "<authenticates-only>") << TBusState::Silent << QByteArray("<authenticates-only>");
    QTest::newRow("its queue full")
        << QByteArray("<full-queue>") << TBusState::Silent << QByteArray("<full-queue>");
    QTest::newRow("hangs up") << QByteArray("<hangs-up>") << TBusState::Refused
                              << QByteArray("<hangs-up>");
    QTest::newRow("no address connects")
        << QByteArray("unix:path=/nonexistent/bus;tcp:host=127.0.0.1,port=1")
        << TBusState::Unreachable << QByteArray();
}

void TestBus::verdicts()
{
    QFETCH(QByteArray, addresses);
    QFETCH(TBusState, state);
    QFETCH(QByteArray, judged);
    for (auto placeholder = placeholders.begin(); placeholder != placeholders.end();
         ++placeholder) {
        addresses.replace(placeholder.key(), placeholder.value());
        judged.replace(placeholder.key(), placeholder.value());
    }
    const auto deadline = Clock::now() + (state == TBusState::Ready ? Generous : Short);
    const TBusVerdict verdict = ProbeBus(BusRoutes(addresses, { {}, true }), deadline);
    QCOMPARE(verdict.state, state);
    QCOMPARE(verdict.route.address, judged);
}

// The probe does not run what reaches a bus through a program, and goes no
// further: libdbus would run it.
void TestBus::aProgramIsNotRun()
{
    const QByteArray ran = QFile::encodeName(folder.path()) + "/ran";
    const TBusVerdict verdict
        = ProbeBus(BusRoutes("unix:path=/nonexistent/bus;unixexec:path=/usr/bin/touch,argv1=" + ran
                           + ";" + placeholders["<ready>"],
                       {}),
            Clock::now() + Generous);
    QCOMPARE(verdict.state, TBusState::Program);
    QVERIFY(!QFile::exists(QFile::decodeName(ran)));
}

// Qt is told there is no bus where the bus is not ready, and only there.
void TestBus::startUpLeavesABusThatIsNotReadyOut()
{
    for (const char* name : { "<silent>", "<authenticates-only>", "<ready>" }) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", placeholders[name]);
        const std::shared_ptr<TBusHandoff> handoff = JudgeSessionBus();
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
            name == QByteArray("<ready>") ? placeholders[name] : QByteArray("disabled:"));
    }
}

// Killed and started again at the same address, the bus is lost, then
// connected again; what is connected is the new bus.
void TestBus::theConnectionComesBackWithTheBus()
{
    const QByteArray address = "unix:path=" + QFile::encodeName(folder.path()) + "/restarted";
    auto bus = std::make_unique<RealBus>(folder.path(), address);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    TSessionBus session(JudgeSessionBus(), "test_bus", nullptr);
    // The process of the bus each connection reaches.
    std::vector<qint64> reached;
    connect(&session, &TSessionBus::Connected, this, [&reached](const QDBusConnection& bus) {
        reached.push_back(bus.interface()->servicePid("org.freedesktop.DBus").value());
    });
    QSignalSpy lost(&session, &TSessionBus::Lost);
    QTRY_COMPARE_WITH_TIMEOUT(reached.size(), std::size_t(1), WaitMilliseconds);
    QCOMPARE(reached.back(), bus->daemon.processId());

    bus.reset();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, WaitMilliseconds);
    QFile::remove(QFile::decodeName(address.mid(10)));
    bus = std::make_unique<RealBus>(folder.path(), address);
    QTRY_COMPARE_WITH_TIMEOUT(reached.size(), std::size_t(2), WaitMilliseconds);
    QCOMPARE(reached.back(), bus->daemon.processId());
    QCOMPARE(lost.size(), 1);
}

QTEST_GUILESS_MAIN(TestBus)
#include "test_bus.moc"
