// SPDX-License-Identifier: GPL-3.0-or-later
#include "filedata.h"

#include "net/service.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace filetask {

QList<WinTask> tasksFromReply(const QJsonObject& reply)
{
    QList<WinTask> tasks;
    for (const QJsonValue& v : net::value(reply, u"tasks"_s).toArray()) {
        const QJsonObject t = v.toObject();
        tasks.append({net::text(t, u"qtitle"_s), net::text(t, u"qtype"_s),
                      net::text(t, u"otherfiles"_s), net::text(t, u"oldFiles"_s),
                      net::text(t, u"newFiles"_s), net::text(t, u"score"_s).toInt()});
    }
    return tasks;
}

QJsonObject scoreRequest(const QString& studentId, int score)
{
    return {{u"sid"_s, studentId.toLongLong()}, {u"test"_s, u"system"_s}, {u"score"_s, score}};
}

} // namespace filetask
