// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"
#include "net/endpoints.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace net {

// What a request to the exam service came back with.
struct Result
{
    enum class Kind {
        Ok,         // 200: `body` is the reply
        Refused,    // 4xx but 429: the service decided against it; `text` says why
        Busy,       // 429: too many requests from this machine; try again after `retryAfterMs`
        Unreachable // no service answered, or none could reach the database (5xx)
    };
    Kind kind = Kind::Unreachable;
    int status = 0; // the HTTP status; 0 when no service answered
    QJsonObject body;
    QString text;
    int retryAfterMs = 0;

    bool ok() const { return kind == Kind::Ok; }
};

// What the student is told while no service answers.
QString unreachableText();

// The station's way to the exam service: every read and write of `student`, FileTask and
// SheetTask is one request here. Requests run on the thread that owns the service (the
// program's main thread) without ever blocking it; the services of the settings are tried in
// order, starting with the one that answered last, and one that let a try time out is passed
// over for a while as long as another is not known to be silent too. Each body gets the
// station's classroom, and each request names the program, for the service's record.
class Service : public QObject
{
    Q_OBJECT
public:
    // The process's service, created on first use on the calling thread (the main thread).
    static Service& instance();

    void configure(const core::Settings& settings, const QString& program);
    const QList<Endpoint>& endpoints() const { return m_endpoints; }
    const QString& classroom() const { return m_classroom; }

    // Sends `name` (see service/API.md) with `body`; `done` gets the result on this thread,
    // unless `context` is destroyed first. `timeoutMs` bounds each service's try (0: the default).
    void post(const QString& name, const QJsonObject& body, QObject* context,
              std::function<void(const Result&)> done, int timeoutMs = 0);

    // Bounds a try at one service (default 10 s).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // The result of an HTTP exchange in the station's words (for tests of the rules).
    static Result interpret(int status, const QByteArray& body, const QByteArray& retryAfter,
                            bool transportFailed);

private:
    struct Exchange;
    explicit Service(QObject* parent = nullptr);
    // Tries the next service of the list for `x`, or ends it with its last result.
    void tryNext(const std::shared_ptr<Exchange>& x);
    void attempt(const std::shared_ptr<Exchange>& x);
    bool silent(int index) const;

    QNetworkAccessManager m_nam;
    QList<Endpoint> m_endpoints;
    int m_preferred = 0; // the endpoint that answered last
    // By endpoint: until when (m_clock) it counts as silent after a try that timed out.
    QList<qint64> m_silentUntil;
    QElapsedTimer m_clock;
    QString m_classroom;
    QString m_program;
    QByteArray m_pin; // SHA-256 of the service's certificate, lower-case hex; empty: plain HTTP
    int m_timeoutMs = 10000;
};

// Waits for one request while the program's windows repaint and its timers run; input waits.
// Returns the reply, or throws core::ConnectionLost (no service answered, or after a few tries
// while the service is busy) or core::Refused (the service refused: its text).
QJsonObject call(const QString& name, const QJsonObject& body = {}, int timeoutMs = 0);

// A reply's field without regard to the case of its name, as the database's columns were read:
// text() gives numbers in their shortest form and null as empty text.
QString text(const QJsonObject& o, const QString& name);
QJsonValue value(const QJsonObject& o, const QString& name);

} // namespace net
