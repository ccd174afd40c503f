// SPDX-License-Identifier: GPL-3.0-or-later
#include "serviceproxy.h"

#include <QTcpSocket>

#include <memory>

// Relays bytes between a station and the service over loopback, or fails the way the current mode
// says. Except when hanging, each connection taken is paired with a new one to the service, and a
// Link shared by the handlers of both sockets holds the pair. The mode is looked at when a
// connection is taken and again when a reply comes, and changing it cuts the open connections
// first. The system picks the port once; later listening asks for the same one.
ServiceProxy::ServiceProxy(quint16 servicePort, QObject* parent)
    : QObject(parent), m_servicePort(servicePort)
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("service proxy: %s", qPrintable(m_server.errorString()));
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, &ServiceProxy::accept);
}

ServiceProxy::~ServiceProxy()
{
    cutAll();
}

QString ServiceProxy::endpoint() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

void ServiceProxy::loseRepliesTo(const QString& request)
{
    // setMode clears m_lossPath, so the path is set after it. "score" becomes "/api/score", the
    // form link->path has.
    setMode(Mode::LoseReplies);
    m_lossPath = "/api/" + request.toUtf8();
}

void ServiceProxy::setMode(Mode mode)
{
    cutAll();
    m_mode = mode;
    m_lossPath.clear();
    // Coming back from Gone listens on m_port, not on 0, so an endpoint given out before still
    // holds.
    if (mode == Mode::Gone) {
        m_server.close();
    } else if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, m_port)) {
        qFatal("service proxy: port %d again: %s", m_port, qPrintable(m_server.errorString()));
    }
}

void ServiceProxy::cutAll()
{
    for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets))
        if (s) {
            // abort can run the disconnected handlers of the pair at once, so the socket is only
            // marked for deletion here.
            s->abort();
            s->deleteLater();
        }
    m_sockets.clear();
}

void ServiceProxy::accept()
{
    while (QTcpSocket* station = m_server.nextPendingConnection()) {
        station->setParent(this);
        m_sockets.append(station);
        if (m_mode == Mode::Hang) {
            // Taken and never answered.
            connect(station, &QTcpSocket::readyRead, station, [station] { station->readAll(); });
            continue;
        }
        auto* service = new QTcpSocket(this);
        m_sockets.append(service);
        // The handlers hold the Link by value and keep it alive; its QPointers turn null when a
        // socket is deleted.
        auto link = std::make_shared<Link>();
        link->station = station;
        link->service = service;
        connect(station, &QTcpSocket::readyRead, this, [link] {
            // For "POST /api/score HTTP/1.1" the second blank is at 15, so mid(5, 10) gives
            // "/api/score". Bytes that do not begin a request, such as a body sent apart, leave
            // the path as it was.
            const QByteArray bytes = link->station->readAll();
            // A request begins with its line: "POST /api/score HTTP/1.1".
            if (bytes.startsWith("POST "))
                link->path = bytes.mid(5, bytes.indexOf(' ', 5) - 5);
            if (link->service && link->service->state() == QAbstractSocket::ConnectedState)
                link->service->write(bytes);
            else
                link->early += bytes;
        });
        connect(service, &QTcpSocket::connected, this, [link] {
            link->service->write(link->early);
            link->early.clear();
        });
        connect(service, &QTcpSocket::readyRead, this, [this, link] {
            const QByteArray reply = link->service->readAll();
            // The service has answered by now, so its work is done. Cutting both ends keeps the
            // rest of a reply that comes in pieces from being counted again.
            if (m_mode == Mode::LoseReplies && (m_lossPath.isEmpty() || link->path == m_lossPath)) {
                ++m_lost;
                link->service->abort();
                if (link->station)
                    link->station->abort();
                return;
            }
            if (link->station)
                link->station->write(reply);
        });
        // disconnectFromHost sends what is still waiting to be written before it closes; abort
        // would drop it.
        connect(station, &QTcpSocket::disconnected, this, [link] {
            if (link->service)
                link->service->disconnectFromHost();
        });
        connect(service, &QTcpSocket::disconnected, this, [link] {
            if (link->station)
                link->station->disconnectFromHost();
        });
        // No service behind: the station finds the connection cut.
        connect(service, &QTcpSocket::errorOccurred, this,
                [link](QAbstractSocket::SocketError error) {
                    // The service closing its end is the normal finish and is left to the
                    // disconnected handler, so a reply still being written gets through.
                    if (error != QAbstractSocket::RemoteHostClosedError && link->station)
                        link->station->abort();
                });
        service->connectToHost(QHostAddress::LocalHost, m_servicePort);
    }
}
