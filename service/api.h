// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/typingsession.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <vector>

// The requests of the station programs (service/API.md), decided and run by the service.
namespace service {

struct Limits
{
    qint64 maxBodyBytes = 1 << 20;
    qint64 maxHandInBytes = 64 << 20;
    qint64 maxWorkbookBytes = 20 << 20;
    typing::PaceBounds pace; // beyond these a typing record is flagged, still graded
    // How much longer a typing record may be than the time the service saw pass since the
    // test began: the clocks of two services after a failover.
    qint64 typingSlackMs = 5000;
};

struct Request
{
    QHostAddress peer; // the TCP peer: who asks, whatever the body says
    QString program;   // X-Tandrel-Program, for the record only
    QString name;      // "login", "handin/result", …
    QJsonObject body;
};

struct Reply
{
    int status = 200;
    QJsonObject body;
};

// Decides and runs one request on the calling thread's database connection (core::db, opened
// by the caller). Never throws: a lost database is 503, a refusal 4xx with {"error": "…"}.
Reply handle(const Request& request, const Limits& limits);

// Whether requests like this one may share a transaction and its commit (handleTogether).
bool batchable(const Request& request);
// How many requests of its own a request stands for, as the rate an address is held to counts
// them: `answers` as many as it carries, any other one.
int weight(const Request& request);
// Whether a worker takes it before the requests that came earlier (a theory answer: small,
// and its student's click waits for it), as long as those have not waited long.
bool answersFirst(const Request& request);
// Runs batchable requests in one transaction and one commit, a refused one leaving the others;
// one by one with handle() when the batch fails. One reply each, in the requests' order.
std::vector<Reply> handleTogether(const std::vector<Request>& requests, const Limits& limits);

// Whether `name` is a request of the API (the rest are 404).
bool isRequestName(const QString& name);

// The peer as the service writes and compares it: IPv4-mapped IPv6 as plain IPv4.
QString addressText(const QHostAddress& peer);

} // namespace service
