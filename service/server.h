// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "api.h"
#include "limits.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>

#include <optional>

class QTcpSocket;
class QTimer;

namespace service {

class Pool;
class Gate;
class Connection;

// The service's HTTP side: Qt HTTP Server reads the requests; this class decides which may go
// to the pool and sends the replies. Every request is POST /api/NAME with a JSON body. What a
// connection may send is bounded before Qt buffers it (see Gate), and per address by
// AddressLimits. Lives on one thread, the HTTP thread, which never waits for the database.
// Not QHttpServer's routes: a responder (or the continuation of a future) keeps a plain pointer
// to the socket, which Qt deletes as soon as the station disconnects; here the responder is made
// when the reply is there, and only while its socket still is.
class Server : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct Options
    {
        Limits limits;
        Traffic traffic;
        std::optional<QSslConfiguration> tls; // HTTPS when set
    };

    Server(Pool* pool, const Options& options, QObject* parent = nullptr);
    ~Server() override;

    // Starts listening; the port listened on (the one given, or a free one for 0), or 0 with
    // the reason in `error`.
    quint16 listen(const QHostAddress& address, quint16 port, QString* error);
    // New limits for the requests to come.
    void setOptions(const Limits& limits, const Traffic& traffic);

    // Ending: no new connections; then the open ones are closed.
    void stopListening();
    void closeConnections();
    int connections() const { return m_limits.connections(); }
    // Requests handed to the pool and not yet answered.
    int pending() const { return m_pending; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    friend class Gate;
    friend class Connection;

    AddressLimits::Decision admit(const QHostAddress& peer);
    void release(const QHostAddress& peer);
    void reply(Connection* connection, const Reply& reply, int retryAfterSeconds = 0);
    void refuse(Connection* connection, const QString& name, int status, const QString& text,
                int retryAfterSeconds = 0);
    void logRefusal(const QHostAddress& peer, const QString& name, int status, const QString& why);

    Pool* m_pool;
    Options m_options;
    AddressLimits m_limits;
    QPointer<Gate> m_gate;
    int m_pending = 0;
    QTimer* m_sweep = nullptr;
    // Refusals of too many requests, logged once per address and interval.
    QHash<QString, int> m_quietRefusals;
};

} // namespace service
