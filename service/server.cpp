// SPDX-License-Identifier: GPL-3.0-or-later
#include "server.h"

#include "pool.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace service {

namespace {

// Room for the request line and headers on top of the largest body a request may have.
constexpr qint64 kHeaderBytes = 64 * 1024;
// A connection told to go is given this long to take its last reply before it is cut.
constexpr int kLingerMs = 2000;
// Refusals of too many requests from one address: one log line per this interval.
constexpr int kQuietLogMs = 10000;

QByteArray reason(int status)
{
    switch (status) {
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    default:
        return "Service Unavailable";
    }
}

QJsonObject errorBody(const QString& text)
{
    return {{u"error"_s, text}};
}

QString busyText()
{
    return u"这台计算机向考试服务器发出的请求太多了，请稍候再试。"_s;
}

// A whole reply written straight to a socket that no request of Qt's owns (refused before or
// while its request arrived), ending the connection.
void writeFinal(QTcpSocket* socket, int status, const QString& text, int retryAfterSeconds)
{
    const QByteArray body = QJsonDocument(errorBody(text)).toJson(QJsonDocument::Compact);
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n";
    if (retryAfterSeconds > 0)
        head += "Retry-After: " + QByteArray::number(retryAfterSeconds) + "\r\n";
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
    QTimer::singleShot(kLingerMs, socket, [socket] { socket->abort(); });
}

} // namespace

// What the service keeps of one connection: its peer, the bytes of the request arriving, and
// the clock that ends a slow request or an idle connection. A child of the socket, so it goes
// with it.
class Connection : public QObject
{
    Q_OBJECT
public:
    Connection(Server* server, QTcpSocket* socket, const QHostAddress& peer)
        : QObject(socket), peer(peer), m_server(server), m_socket(socket)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Connection::timedOut);
        // Before Qt's own reading, which is connected when the server takes the connection.
        connect(socket, &QTcpSocket::readyRead, this, &Connection::bytesArrived);
        // The first request, or the TLS handshake, must come as fast as any later one.
        m_timer.start(seconds(server->m_options.traffic.readSeconds));
    }
    ~Connection() override
    {
        if (m_server)
            m_server->release(peer);
    }

    QTcpSocket* socket() const { return m_socket; }

    // Qt has read a whole request; the next bytes begin another.
    void dispatched(const QHttpServerRequest* r)
    {
        request = r;
        m_bytes = 0;
        m_reading = false;
        ++m_pending;
        m_timer.stop();
    }
    void answered()
    {
        if (m_pending > 0)
            --m_pending;
        if (m_pending == 0 && !m_reading)
            m_timer.start(seconds(m_server->m_options.traffic.idleSeconds));
    }

    const QHostAddress peer;
    const QHttpServerRequest* request = nullptr; // Qt's, one per connection

private:
    static int seconds(int s) { return s * 1000; }

    void bytesArrived()
    {
        if (!m_server)
            return;
        if (!m_reading) {
            m_reading = true;
            m_timer.start(seconds(m_server->m_options.traffic.readSeconds));
        }
        m_bytes += m_socket->bytesAvailable();
        const qint64 cap = m_server->m_options.limits.maxHandInBytes + kHeaderBytes;
        if (m_bytes > cap && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_server->logRefusal(peer, {}, 413,
                                 u"request over %1 bytes, connection closed"_s.arg(cap));
            writeFinal(m_socket, 413, u"发送的内容太大了。"_s, 0);
        }
    }

    void timedOut()
    {
        if (m_reading || !request) {
            if (m_server)
                m_server->logRefusal(peer, {}, 408,
                                     u"request not complete in time, connection closed"_s);
            m_socket->abort();
        } else {
            m_socket->disconnectFromHost(); // idle
        }
    }

    QPointer<Server> m_server;
    QTcpSocket* m_socket;
    QTimer m_timer;
    qint64 m_bytes = 0;
    bool m_reading = false;
    int m_pending = 0;
};

// Accepts connections for the server: admits them per address, bounds what Qt may buffer of a
// request, and does the TLS handshake before Qt sees the connection.
class Gate : public QTcpServer
{
public:
    Gate(Server* server, std::optional<QSslConfiguration> tls)
        : QTcpServer(server), m_server(server), m_tls(std::move(tls))
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // A reply goes out as headers and body: without this the body waits for the
        // station's delayed acknowledgement of the headers (40 ms on Linux).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const QHostAddress peer = AddressLimits::plain(socket->peerAddress());
        const AddressLimits::Decision d = m_server->admit(peer);
        if (!d.admitted) {
            m_server->logRefusal(peer, {}, 429, d.why);
            if (m_tls)
                socket->abort(); // no words before the handshake
            else
                writeFinal(socket,
                           m_server->connections() >= m_server->m_options.traffic.maxConnections
                               ? 503
                               : 429,
                           busyText(), d.retryAfterSeconds);
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            return;
        }
        new Connection(m_server, socket, peer);
        // Qt holds a request in the socket's buffer until it is whole: bounded here, the
        // socket stops reading and Connection ends it.
        socket->setReadBufferSize(m_server->m_options.limits.maxHandInBytes + kHeaderBytes + 1);
        if (!m_tls) {
            addPendingConnection(socket);
            return;
        }
        auto* ssl = static_cast<QSslSocket*>(socket);
        ssl->setSslConfiguration(*m_tls);
        connect(ssl, &QSslSocket::encrypted, this, [this, ssl] { addPendingConnection(ssl); });
        connect(ssl, &QSslSocket::sslErrors, ssl, [ssl](const QList<QSslError>&) { ssl->abort(); });
        connect(ssl, &QAbstractSocket::errorOccurred, ssl, [ssl](QAbstractSocket::SocketError) {
            if (!ssl->isEncrypted())
                ssl->abort();
        });
        ssl->startServerEncryption();
    }

private:
    Server* m_server;
    std::optional<QSslConfiguration> m_tls;
};

Server::Server(Pool* pool, const Options& options, QObject* parent)
    : QAbstractHttpServer(parent), m_pool(pool), m_options(options), m_limits(options.traffic)
{
    m_sweep = new QTimer(this);
    m_sweep->setInterval(kQuietLogMs);
    connect(m_sweep, &QTimer::timeout, this, [this] {
        m_limits.sweep();
        for (auto it = m_quietRefusals.cbegin(); it != m_quietRefusals.cend(); ++it)
            if (it.value() > 1)
                qInfo("examd: %s: %d more requests refused (too many)", qPrintable(it.key()),
                      it.value() - 1);
        m_quietRefusals.clear();
    });
    m_sweep->start();
}

Server::~Server()
{
    // The connections' records go before the limits they would give back.
    if (m_gate)
        delete m_gate.data();
}

quint16 Server::listen(const QHostAddress& address, quint16 port, QString* error)
{
    auto* gate = new Gate(this, m_options.tls);
    gate->setMaxPendingConnections(1000);
    if (!gate->listen(address, port)) {
        if (error)
            *error = gate->errorString();
        delete gate;
        return 0;
    }
    m_gate = gate;
    bind(gate);
    return gate->serverPort();
}

void Server::setOptions(const Limits& limits, const Traffic& traffic)
{
    m_options.limits = limits;
    m_options.traffic = traffic;
    m_limits.setTraffic(traffic);
}

void Server::stopListening()
{
    if (m_gate)
        m_gate->close();
}

void Server::closeConnections()
{
    if (!m_gate)
        return;
    for (QTcpSocket* s : m_gate->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
        s->disconnectFromHost();
}

AddressLimits::Decision Server::admit(const QHostAddress& peer)
{
    return m_limits.openConnection(peer);
}

void Server::release(const QHostAddress& peer)
{
    m_limits.closeConnection(peer);
}

void Server::logRefusal(const QHostAddress& peer, const QString& name, int status,
                        const QString& why)
{
    const QString who = addressText(peer);
    if (status == 429 && m_quietRefusals[who]++ > 0)
        return;
    const QString what = name.isEmpty() ? QString() : u" "_s + name;
    qInfo("examd: %s%s: %d %s", qPrintable(who), qPrintable(what), status, qPrintable(why));
}

void Server::reply(Connection* c, const Reply& r, int retryAfterSeconds)
{
    c->answered();
    QTcpSocket* socket = c->socket();
    if (socket->state() != QAbstractSocket::ConnectedState || !c->request)
        return; // the station is gone; so is its reply
    const QByteArray body = QJsonDocument(r.body).toJson(QJsonDocument::Compact);
    QHttpServerResponder responder = makeResponder(*c->request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(r.status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    if (retryAfterSeconds > 0)
        responder.writeHeader("Retry-After", QByteArray::number(retryAfterSeconds));
    if (r.status == 405)
        responder.writeHeader("Allow", "POST");
    responder.writeBody(body);
}

void Server::refuse(Connection* c, const QString& name, int status, const QString& text,
                    int retryAfterSeconds)
{
    logRefusal(c->peer, name, status, text);
    reply(c, {status, errorBody(text)}, retryAfterSeconds);
}

bool Server::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Connection* c = socket->findChild<Connection*>(QString(), Qt::FindDirectChildrenOnly);
    if (!c) {
        socket->abort();
        return true;
    }
    c->dispatched(&request);
    const QString path = request.url().path();
    const QString name = path.startsWith(u"/api/"_s) ? path.mid(5) : QString();
    const AddressLimits::Decision d = m_limits.beginRequest(c->peer);
    if (!d.admitted) {
        logRefusal(c->peer, name, 429, d.why);
        reply(c, {429, errorBody(busyText())}, d.retryAfterSeconds);
        return true;
    }
    const auto refuseNow = [&](int status, const QString& text) {
        m_limits.endRequest(c->peer);
        refuse(c, name, status, text);
    };
    if (name.isEmpty() || !isRequestName(name)) {
        refuseNow(404, u"考试服务器没有这项服务。"_s);
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Post) {
        refuseNow(405, u"考试服务器只接受 POST 请求。"_s);
        return true;
    }
    const QByteArray bytes = request.body();
    // What a student did (workbooks, a folder's listing, a test's keys) may be large.
    const qint64 max = name == u"handin" || name == u"filetest" || name == u"typing/record"
                           ? m_options.limits.maxHandInBytes
                           : m_options.limits.maxBodyBytes;
    if (bytes.size() > max) {
        refuseNow(413, u"发送的内容太大了。"_s);
        return true;
    }
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isObject()) {
        refuseNow(400, u"考试服务器看不懂这个请求，请关闭程序后重新打开；仍然不行请找老师处理。"_s);
        return true;
    }
    Request r;
    r.peer = c->peer;
    r.name = name;
    r.body = doc.object();
    r.program = QString::fromUtf8(request.value("X-Tandrel-Program")).left(32);
    const int pieces = weight(r);
    ++m_pending;
    m_pool->submit(std::move(r), [this, c = QPointer<Connection>(c), peer = c->peer, name,
                                  pieces](const Reply& answer) {
        --m_pending;
        m_limits.endRequest(peer);
        // Many answers at once cost what as many requests would: no more stored per second.
        if (answer.status == 200)
            m_limits.charge(peer, pieces - 1);
        if (answer.status >= 400)
            logRefusal(peer, name, answer.status, answer.body.value(u"error"_s).toString());
        if (c)
            reply(c, answer);
    });
    return true;
}

void Server::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // handleRequest answers every request itself.
}

} // namespace service

#include "server.moc"
