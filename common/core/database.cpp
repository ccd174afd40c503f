// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/database.h"
#include "core/failure.h"
#include "core/perthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#ifdef TANDREL_HAVE_LIBPQ
#include <libpq-fe.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace core::db {

namespace {

// Each thread has a connection of its own (Qt's connections belong to the thread that made
// them), and with it its own state below: a worker's outage is not the window's.
QString connectionName()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return QString::fromLatin1(QSqlDatabase::defaultConnection);
    return QStringLiteral("tandrel-thread-%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
}

thread_local Backend g_backend = Backend::Unknown;

// How the connection was opened, for reopening it after a loss.
thread_local OpenMode g_mode = OpenMode::Existing;
thread_local quint64 g_generation = 0;
thread_local bool g_lost = false;
thread_local bool g_inTransaction = false;
thread_local QElapsedTimer g_sinceSuccess; // last round trip that worked
thread_local QElapsedTimer g_sinceAttempt; // last reopening tried during an outage
thread_local RoundTripWatch* g_watch = nullptr;

// The prepared statements of this thread's connection, kept while it stays open: preparing
// costs the server a parse, a plan and a round trip each time, and releasing one another.
// The oldest goes when there are too many.
struct Prepared
{
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> queries;
    std::deque<QString> order;
};

struct ThreadConnection
{
    std::optional<Settings> settings; // what it was opened with, for reopening it after a loss
    Prepared prepared;
    QString name; // of the connection open on this thread

    // A thread that ends without closing takes its connection along. Left to the end of the
    // program it would be closed as Qt unloads, which hung the exit under Wine, or be found
    // by a later thread with the same id. The main thread's ends with the program, as before.
    ~ThreadConnection()
    {
        prepared.queries.clear();
        if (name.isEmpty() || isMainThread() || !QSqlDatabase::contains(name))
            return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
};
ThreadConnection& here()
{
    return perThread<ThreadConnection>();
}

constexpr std::size_t kPreparedMost = 256;

// Pauses between the reopenings of the first try of an outage: about 3 s in all, time
// for a server restart, and short enough that a window does not seem hung.
constexpr int kBackoffMs[] = {250, 500, 1000, 1500};
// A server that restarts refuses at once; a round trip that took this long waited for a
// server out of reach (a pulled cable), and another one at once would only wait as long.
constexpr qint64 kWaitedMs = 1000;
// During an outage: one reopening at most this often; after one that waited in vain,
// less often, so that a window is not held most of the time while the cable is out.
constexpr qint64 kOutageRetryMs = 1000;
constexpr qint64 kUnreachableRetryMs = 3000;
thread_local qint64 g_retryGapMs = kOutageRetryMs;
// How long a statement on SQLite waits for another connection's write to end.
constexpr int kSqliteBusyMs = 5000;
// Idle longer than this, a statement that must not run twice asks the server first.
constexpr qint64 kIdleCheckMs = 2000;

// ODBC connection-string values go in braces so that ';' or '=' in them stay data.
QString odbcValue(const QString& v)
{
    QString escaped = v;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

QString driverFor(Backend b)
{
    switch (b) {
    case Backend::SQLite:
        return QStringLiteral("QSQLITE");
    case Backend::Postgres:
        return QStringLiteral("QPSQL");
    case Backend::SqlServer:
        return QStringLiteral("QODBC");
    case Backend::Unknown:
        break;
    }
    return {};
}

// The program's name as the server's record of writes shows it; only plain characters, so
// that it cannot change the connect options it is written into.
QString applicationName()
{
    QString name;
    for (const QChar c : QCoreApplication::applicationName())
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_')
            name += c;
    return name.isEmpty() ? QStringLiteral("tandrel") : name.left(60);
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#ifdef TANDREL_HAVE_LIBPQ
// The calling thread's libpq connection, or null. Qt 6 names the handle's type after the
// struct ("pg_conn*"); older Qt after the typedef.
PGconn* libpqConnection()
{
    if (g_backend != Backend::Postgres)
        return nullptr;
    const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}
#endif

// The watch keeps a number of its own for the socket: libpq closes its number when it meets a
// lost connection, and another socket of the program (another worker's, a station's) may get
// it at once, which a cut would then end instead.
void dropWatchedSocket(RoundTripWatch& watch)
{
#ifdef Q_OS_UNIX
    if (watch.socket >= 0)
        ::close(watch.socket);
#endif
    watch.socket = -1;
}

// Before the connection closes and after it opens.
void forgetSocket()
{
    if (!g_watch)
        return;
    std::lock_guard lock(g_watch->mutex);
    dropWatchedSocket(*g_watch);
}
void watchSocket()
{
    if (!g_watch)
        return;
    int fd = socketNumber();
#ifdef Q_OS_UNIX
    if (fd >= 0)
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
    std::lock_guard lock(g_watch->mutex);
    dropWatchedSocket(*g_watch);
    g_watch->socket = fd;
}

} // namespace

namespace {

// Configures and opens the default connection; returns the driver's error text on failure.
QString openDefault(const Settings& s, Backend b, OpenMode mode)
{
    if (b == Backend::SQLite && mode == OpenMode::Existing && !QFileInfo(s.database).isFile())
        return QStringLiteral("database file not found: %1").arg(s.database);
    QSqlDatabase db = QSqlDatabase::addDatabase(driverFor(b), connectionName());
    here().name = db.connectionName();
    switch (b) {
    case Backend::SQLite:
        db.setDatabaseName(s.database);
        // The console and the service's workers each have a connection on the file: one that
        // finds it locked waits for its turn instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyMs));
        break;
    case Backend::Postgres: {
        const PostgresHosts hosts = postgresHosts(s.dataServer, s.port);
        db.setHostName(hosts.hosts);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        QString options = postgresConnectOptions(s.timeouts) +
                          QStringLiteral(";application_name=") + applicationName();
        // The port list goes with the options: the driver's own port is a single number.
        if (!hosts.ports.isEmpty())
            options += QStringLiteral(";port=") + hosts.ports;
        if (hosts.several)
            options += QStringLiteral(";target_session_attrs=read-write");
        db.setConnectOptions(options);
        break;
    }
    case Backend::SqlServer: {
        QString cs = QStringLiteral("DRIVER=%1;SERVER=%2;DATABASE=%3;UID=%4;PWD=%5;")
                         .arg(odbcValue(s.odbcDriver), odbcValue(s.dataServer),
                              odbcValue(s.database), odbcValue(s.user), odbcValue(s.password));
        if (!s.port.isEmpty())
            cs += QStringLiteral("PORT=%1;").arg(odbcValue(s.port));
        cs += QStringLiteral("ClientCharset=UTF-8;APP=%1;").arg(odbcValue(applicationName()));
        db.setDatabaseName(cs);
        db.setConnectOptions(odbcConnectOptions(s.timeouts));
        break;
    }
    case Backend::Unknown:
        break;
    }
    if (!db.open()) {
        const QString e = db.lastError().text();
        return e.isEmpty() ? QStringLiteral("connection failed") : e;
    }
    if (b == Backend::SQLite) {
        // SQLite opens any file lazily; make sure this one really is a database.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
            return probe.lastError().text();
        // With a write-ahead log, readers never wait for a writer nor a writer for readers.
        // Kept in the file; a file that cannot take it (read-only) stays as it is.
        QSqlQuery wal(db);
        wal.exec(QStringLiteral("pragma journal_mode=wal"));
    }
    return {};
}

} // namespace

// An unreachable server must not hang a window for minutes: bounded connecting, and a dead
// peer (pulled cable) noticed within seconds rather than TCP's minutes.
QString postgresConnectOptions(const Timeouts& t)
{
    QString options =
        QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                       "keepalives_interval=%3;keepalives_count=%4;tcp_user_timeout=%5")
            .arg(t.connectSeconds)
            .arg(t.keepAliveIdleSeconds)
            .arg(t.keepAliveIntervalSeconds)
            .arg(t.keepAliveCount)
            .arg(t.unacknowledgedMs);
    // The server ends a statement that waits too long itself (a lock another program holds).
    if (t.statementSeconds > 0)
        options +=
            QStringLiteral(";options='-c statement_timeout=%1'").arg(t.statementSeconds * 1000);
    return options;
}

PostgresHosts postgresHosts(const QString& dataServer, const QString& port)
{
    QStringList names;
    QStringList ports;
    bool anyPort = false;
    for (const QString& part : dataServer.split(u',', Qt::SkipEmptyParts)) {
        QString name = part.trimmed();
        QString own;
        // "name:port" and "[v6]:port"; a bare IPv6 address keeps its colons.
        const qsizetype colon = name.lastIndexOf(u':');
        if (colon > 0 && (name.startsWith(u'[') || name.indexOf(u':') == colon)) {
            bool number = false;
            name.mid(colon + 1).toUShort(&number);
            if (number) {
                own = name.mid(colon + 1);
                name.truncate(colon);
            }
        }
        if (name.startsWith(u'[') && name.endsWith(u']'))
            name = name.mid(1, name.size() - 2);
        if (name.isEmpty())
            continue;
        anyPort = anyPort || !own.isEmpty();
        names.append(name);
        ports.append(own);
    }
    PostgresHosts h;
    h.hosts = names.join(u',');
    h.several = names.size() > 1;
    if (anyPort) {
        const QString fallback = port.isEmpty() ? QStringLiteral("5432") : port;
        for (QString& p : ports)
            if (p.isEmpty())
                p = fallback;
        h.ports = ports.join(u',');
    } else if (!port.isEmpty()) {
        h.ports = port;
    }
    return h;
}

QString connectedServer()
{
    if (!here().settings)
        return {};
    switch (g_backend) {
    case Backend::SQLite:
        return here().settings->database;
    case Backend::SqlServer:
        return here().settings->dataServer;
    case Backend::Postgres:
        break;
    case Backend::Unknown:
        return {};
    }
#ifdef TANDREL_HAVE_LIBPQ
    PGconn* conn = libpqConnection();
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return {};
    const QString host = QString::fromUtf8(PQhost(conn));
    const QString port = QString::fromUtf8(PQport(conn));
    return host.contains(u':') ? u'[' + host + QStringLiteral("]:") + port : host + u':' + port;
#else
    return here().settings->dataServer;
#endif
}

// ODBC has no keepalives of its own; its connection timeout is in whole seconds.
QString odbcConnectOptions(const Timeouts& t)
{
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
        .arg(t.connectSeconds)
        .arg((t.unacknowledgedMs + 999) / 1000);
}

OpenResult open(const Settings& s, OpenMode mode)
{
    close();
    const Backend b = s.backend();
    if (b == Backend::Unknown)
        return {false, QStringLiteral("unknown database driver \"%1\"").arg(s.driver)};
    if (!QSqlDatabase::isDriverAvailable(driverFor(b)))
        return {false, QStringLiteral("the Qt SQL driver %1 is not installed").arg(driverFor(b))};
    QString err = openDefault(s, b, mode);
    if (!err.isEmpty()) {
        if (!s.password.isEmpty())
            err.replace(s.password, QStringLiteral("***"));
        close();
        return {false, err};
    }
    g_backend = b;
    here().settings = s;
    g_mode = mode;
    ++g_generation;
    g_lost = false;
    g_inTransaction = false;
    g_sinceSuccess.start();
    watchSocket();
    return {true, {}};
}

OpenResult openHealing(const Settings& s)
{
    const Backend b = s.backend();
    if (b == Backend::Unknown || b == Backend::SQLite ||
        !QSqlDatabase::isDriverAvailable(driverFor(b)))
        return open(s);
    close();
    QString err = openDefault(s, b, OpenMode::Existing);
    g_backend = b;
    here().settings = s;
    g_mode = OpenMode::Existing;
    ++g_generation;
    g_inTransaction = false;
    if (err.isEmpty()) {
        g_lost = false;
        g_sinceSuccess.start();
        watchSocket();
        return {true, {}};
    }
    if (!s.password.isEmpty())
        err.replace(s.password, QStringLiteral("***"));
    // Left set up and lost since this moment: statements reopen it as after a loss.
    lostWhileWaiting();
    return {false, err};
}

std::optional<Settings> openedWith()
{
    return here().settings;
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(connectionName(), false);
}

Backend backend()
{
    return g_backend;
}

void close()
{
    forgetAllPrepared();
    forgetSocket();
    g_backend = Backend::Unknown;
    ThreadConnection& state = here();
    state.settings.reset();
    state.name.clear();
    g_lost = false;
    g_inTransaction = false;
    const QString name = connectionName();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

bool isLossCode(const QString& code)
{
    // Class 08: connection exceptions; 57P01-57P03: the server shut down or is starting;
    // 57014: a statement the server gave up after the statement timeout (a station's bound).
    return code.startsWith(QStringLiteral("08")) || code == u"57P01" || code == u"57P02" ||
           code == u"57P03" || code == u"57014";
}

// Asks the server the cheapest question there is.
bool serverAnswers()
{
    QSqlQuery probe(connection());
    if (probe.exec(QStringLiteral("select 1")))
        return true;
    // PostgreSQL refuses everything in a transaction that already failed, with a code of
    // its own: the server answered, so the connection is there.
    const QString code = probe.lastError().nativeErrorCode();
    return g_backend == Backend::Postgres && !code.isEmpty() && !isLossCode(code);
}

// Closes the connection and opens it again with the settings it was opened with.
bool reopenOnce()
{
    if (!here().settings)
        return false;
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isValid())
        return false;
    forgetAllPrepared();
    forgetSocket();
    db.close();
    ++g_generation; // whatever was prepared on the old one is gone with it
    if (!db.open())
        return false;
    watchSocket();
    g_lost = false;
    g_sinceSuccess.start();
    return true;
}

} // namespace

QSqlQuery* prepared(const QString& sql, QSqlError* error)
{
    Prepared& kept = here().prepared;
    const auto found = kept.queries.find(sql);
    if (found != kept.queries.end())
        return found->second.get();
    auto q = std::make_unique<QSqlQuery>(connection());
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        *error = q->lastError();
        return nullptr;
    }
    if (kept.order.size() >= kPreparedMost) {
        kept.queries.erase(kept.order.front());
        kept.order.pop_front();
    }
    kept.order.push_back(sql);
    return kept.queries.emplace(sql, std::move(q)).first->second.get();
}

void forgetPrepared(const QString& sql)
{
    Prepared& kept = here().prepared;
    if (kept.queries.erase(sql) > 0)
        kept.order.erase(std::find(kept.order.begin(), kept.order.end(), sql));
}

void forgetAllPrepared()
{
    Prepared& kept = here().prepared;
    kept.queries.clear();
    kept.order.clear();
}

quint64 generation()
{
    return g_generation;
}

bool isConnectionLoss(const QSqlError& error)
{
    if (g_backend == Backend::SQLite || g_backend == Backend::Unknown)
        return false; // a file does not go away under the program
    const QString code = error.nativeErrorCode();
    if (isLossCode(code))
        return true;
    // PostgreSQL names every error the server sends; none means the client library gave up.
    if (g_backend == Backend::Postgres && !code.isEmpty())
        return false;
    return !serverAnswers();
}

namespace {

// One reopening during an outage; one that waited in vain spaces out the next.
bool reopenInOutage()
{
    QElapsedTimer took;
    took.start();
    const bool ok = reopenOnce();
    g_sinceAttempt.start();
    g_retryGapMs = !ok && took.elapsed() >= kWaitedMs ? kUnreachableRetryMs : kOutageRetryMs;
    return ok;
}

} // namespace

bool heal()
{
    if (!here().settings)
        return false;
    if (!g_lost) {
        // First loss of an outage: the server may be restarting; give it a few seconds. A
        // server out of reach does not refuse, it lets the attempt wait: no second one then.
        g_lost = true;
        for (int pauseMs : kBackoffMs) {
            QElapsedTimer took;
            took.start();
            if (reopenOnce())
                return true;
            if (took.elapsed() >= kWaitedMs) {
                g_sinceAttempt.start();
                g_retryGapMs = kUnreachableRetryMs;
                return false;
            }
            QThread::msleep(pauseMs);
        }
        return reopenInOutage();
    }
    if (g_sinceAttempt.isValid() && g_sinceAttempt.elapsed() < g_retryGapMs)
        return false;
    return reopenInOutage();
}

void lostWhileWaiting()
{
    if (!here().settings)
        return;
    g_lost = true;
    g_sinceAttempt.start();
    g_retryGapMs = kOutageRetryMs;
}

bool waitedInVain(qint64 elapsedMs)
{
    return elapsedMs >= kWaitedMs;
}

bool lost()
{
    return g_lost;
}

bool ensureAlive()
{
    if (g_backend == Backend::SQLite || g_backend == Backend::Unknown)
        return true;
    if (g_lost)
        return heal();
    if (g_inTransaction || (g_sinceSuccess.isValid() && g_sinceSuccess.elapsed() < kIdleCheckMs))
        return true;
    QElapsedTimer took;
    took.start();
    if (serverAnswers()) {
        g_sinceSuccess.start();
        return true;
    }
    if (waitedInVain(took.elapsed())) {
        lostWhileWaiting();
        return false;
    }
    return heal();
}

void noteSuccess()
{
    g_lost = false;
    g_sinceSuccess.start();
    if (g_watch && g_watch->quietSinceMs.load() >= 0)
        g_watch->quietSinceMs = steadyMs();
}

void setRoundTripWatch(RoundTripWatch* watch)
{
    forgetSocket();
    g_watch = watch;
    watchSocket();
}

void workBegins()
{
    if (g_watch)
        g_watch->quietSinceMs = steadyMs();
}

void workEnds()
{
    if (g_watch)
        g_watch->quietSinceMs = -1;
}

void cut(RoundTripWatch& watch)
{
    std::lock_guard lock(watch.mutex);
#ifdef Q_OS_UNIX
    if (watch.socket >= 0)
        ::shutdown(watch.socket, SHUT_RDWR); // libpq's number shares the socket
#endif
    dropWatchedSocket(watch); // once; the healing opens a new one
}

// PostgreSQL only: SQLite has no server to hang, and ODBC keeps its socket to itself.
int socketNumber()
{
#ifdef TANDREL_HAVE_LIBPQ
    PGconn* conn = libpqConnection();
    return conn ? PQsocket(conn) : -1;
#else
    return -1;
#endif
}

void setInTransaction(bool in)
{
    g_inTransaction = in;
}

bool inTransaction()
{
    return g_inTransaction;
}

QString lostConnectionText()
{
    return core::lostConnectionText();
}

} // namespace core::db
