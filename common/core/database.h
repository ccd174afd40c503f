// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

namespace core::db {

struct OpenResult
{
    bool ok = false;
    QString error; // the driver's text; never holds the password
};

enum class OpenMode {
    Existing,   // the programs: a missing SQLite file is a failed connection
    CreateFile, // the admin command may create a new SQLite file
};

// Opens the calling thread's connection from the settings (the program's one connection on
// its main thread; a worker thread gets one of its own). Any earlier one is closed first.
OpenResult open(const Settings& settings, OpenMode mode = OpenMode::Existing);
// As open(), but a server out of reach leaves the connection set up and lost rather than
// closed: the next statement reopens it as after a loss (a worker that must go on).
OpenResult openHealing(const Settings& settings);
// The settings the calling thread's connection was opened with, if it has one.
std::optional<Settings> openedWith();
QSqlDatabase connection();

// The driver's connect options for the settings' timeouts.
QString postgresConnectOptions(const Timeouts& t);

// `DataServer` for PostgreSQL may list several servers, "a,b" or "a:5433,b:5434" (a primary
// and its standbys): libpq tries them in turn and keeps the one that accepts writes, so the
// healing connection finds a promoted standby by itself.
struct PostgresHosts
{
    QString hosts;       // for the host keyword: the names, comma separated
    QString ports;       // for the port keyword: one per host, or empty for the setting's own
    bool several = false; // then only a server that accepts writes will do
};
PostgresHosts postgresHosts(const QString& dataServer, const QString& port);

// The server the calling thread's connection is on ("host:port"), or the file for SQLite.
QString connectedServer();
QString odbcConnectOptions(const Timeouts& t);
Backend backend();
void close();

// Healing a lost connection. A lab server restarts, a switch reboots, a cable is pulled for
// a minute: the program reopens its one connection and goes on instead of failing for good.

// The calling thread's query for `sql` (with positional parameters), prepared on its first use
// and kept while the connection stays open; null, with `error` set, when it cannot be
// prepared. Valid until the next call: read its rows before another statement runs.
QSqlQuery* prepared(const QString& sql, QSqlError* error);
// Drops one (a statement that failed may leave it unusable) or all of them.
void forgetPrepared(const QString& sql);
void forgetAllPrepared();

// Counts the openings of the connection; a query prepared on an earlier one must be
// prepared again.
quint64 generation();

// Whether `error`, met by a statement, means the connection is gone (rather than a refused
// statement). May ask the server once to tell.
bool isConnectionLoss(const QSqlError& error);

// Reopens the connection after a loss. The first loss of an outage tries a few times with
// a growing pause (a server restart takes seconds); while the server stays away, each call
// tries once at most every second, so a window is not frozen by every statement of an
// outage. False while the server is out of reach.
bool heal();

// A statement waited for the server until the connection gave up (a pulled cable rather
// than a restart): reopening at once would hold the window as long again. Marks the outage
// begun; the next statement tries to reopen.
void lostWhileWaiting();
// Whether a round trip that failed after `elapsedMs` waited for a server out of reach.
bool waitedInVain(qint64 elapsedMs);

// True while the connection is known to be lost and not yet reopened.
bool lost();

// Before a statement that must not run twice: if the connection has been idle for a while
// it may have died unnoticed; ask the server first and reopen it when it is gone, so the
// statement is sent once on a working connection. False while the server is out of reach.
bool ensureAlive();

// Marks a round trip that succeeded (for ensureAlive's idle time) and ends an outage.
void noteSuccess();

// Transactions in progress on the connection (the healing never repeats inside one).
void setInTransaction(bool in);
bool inTransaction();

// A round trip that hangs (a server whose processes are stopped answers nothing, yet its
// machine keeps the connection up) is cut from another thread: a watch shared with a
// watchdog, updated by the thread whose connection it is.
struct RoundTripWatch
{
    std::mutex mutex; // held while the socket is cut or replaced
    int socket = -1;  // the watch's own number for the connection's socket; -1 while none
    std::atomic<qint64> quietSinceMs{-1}; // when the running work last heard the server
};
// Makes the calling thread's connection keep `watch` up to date (nullptr: none).
void setRoundTripWatch(RoundTripWatch* watch);
// The work of the thread whose connection this is begins or ends (for the watch).
void workBegins();
void workEnds();
// Cuts the watched connection (from the watchdog's thread): its round trip fails at once
// as a lost connection.
void cut(RoundTripWatch& watch);
// The number of the calling thread's PostgreSQL connection's socket as libpq has it (the
// watch takes its own copy); -1 for none or another backend.
int socketNumber();

// The text for a lost connection, in the words the lab sees.
QString lostConnectionText();

} // namespace core::db
