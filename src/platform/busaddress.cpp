#include "busaddress.h"

#include <QList>
#include <QMap>

namespace {

// An address that does not say what libdbus needs is Unusable: libdbus fails
// on it and goes on to the next. Keys libdbus does not read (guid=, which it
// checks only once connected) are passed over.
TBusRoute RouteOf(const QByteArray& address, const TBusSurroundings& surroundings)
{
    TBusRoute route;
    route.address = address;
    const qsizetype colon = address.indexOf(':');
    if (colon < 0)
        return route;
    const QByteArray transport = address.left(colon);
    QMap<QByteArray, QByteArray> keys;
    for (const QByteArray& pair : address.mid(colon + 1).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0 && !keys.contains(pair.left(equals)))
            keys.insert(pair.left(equals), QByteArray::fromPercentEncoding(pair.mid(equals + 1)));
    }
    if (transport == "unix") {
        if (keys.contains("dir") || keys.contains("tmpdir"))
            return route;
        const int named
            = keys.contains("path") + keys.contains("abstract") + keys.contains("runtime");
        if (named != 1)
            return route;
        if (keys.contains("path"))
            route.socket = keys["path"].toStdString();
        else if (keys.contains("abstract"))
            route.socket = '\0' + keys["abstract"].toStdString();
        else if (keys["runtime"] == "yes" && !surroundings.runtimeFolder.isEmpty()) {
            const QByteArray path = surroundings.runtimeFolder + "/bus";
            route.socket = path.toStdString();
            route.address = "unix:path=" + path.toPercentEncoding("/");
        } else
            return route;
        route.kind = TBusRoute::Kind::Socket;
    } else if (transport == "tcp" || transport == "nonce-tcp") {
        const QByteArray family = keys.value("family");
        if (family != "" && family != "ipv4" && family != "ipv6")
            return route;
        if (transport == "nonce-tcp" && keys.value("noncefile").isEmpty())
            return route;
        route.host = keys.value("host", "localhost");
        route.port = keys.value("port");
        route.family = family;
        route.nonceFile = transport == "nonce-tcp" ? keys.value("noncefile") : QByteArray();
        route.kind = TBusRoute::Kind::Tcp;
    } else if ((transport == "unixexec" && keys.contains("path"))
        || (transport == "autolaunch" && surroundings.x11Display))
        route.kind = TBusRoute::Kind::Program;
    return route;
}

} // namespace

std::vector<TBusRoute> BusRoutes(const QByteArray& addresses, const TBusSurroundings& surroundings)
{
    std::vector<TBusRoute> routes;
    for (const QByteArray& address :
        (addresses.isEmpty() ? "unix:runtime=yes;autolaunch:" : addresses).split(';'))
        if (!address.isEmpty())
            routes.push_back(RouteOf(address, surroundings));
    return routes;
}
