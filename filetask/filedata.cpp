// SPDX-License-Identifier: GPL-3.0-or-later
#include "filedata.h"

#include "net/service.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace filetask {

TaskSet taskSetFromReply(const QJsonObject& reply)
{
    TaskSet set;
    for (const QJsonValue& v : net::value(reply, u"tasks"_s).toArray())
        set.titles.append(net::text(v.toObject(), u"qtitle"_s));
    for (const QJsonValue& v : net::value(reply, u"prepare"_s).toArray())
        set.prepare.append(v.toString());
    return set;
}

QJsonObject fileTestRequest(const QString& studentId, const QString& token,
                            const Listing& listing)
{
    return {{u"sid"_s, studentId.toLongLong()},
            {u"token"_s, token},
            {u"listing"_s, listingJson(listing)}};
}

Grading gradingFromReply(const QJsonObject& reply)
{
    Grading g;
    for (const QJsonValue& v : net::value(reply, u"lines"_s).toArray())
        g.lines.append(v.toString());
    g.total = net::text(reply, u"total"_s).toInt();
    return g;
}

} // namespace filetask
