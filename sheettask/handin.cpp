// SPDX-License-Identifier: GPL-3.0-or-later
#include "handin.h"

#include "net/service.h"

#include <QJsonArray>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace sheettask {

// Gives the 36-character form with hyphens, which goes into the JSON as it stands.
QString newHandInToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject handInRequest(const QString& markId, const QString& token,
                          const core::StudentBooks& books)
{
    QJsonArray files;
    for (const core::StudentBook& b : books) {
        // A workbook that could not be read keeps its place with null data, while an empty but
        // readable file sends an empty string, so the two stay distinct.
        files.append(
            QJsonObject{{u"name"_s, b.name},
                        {u"data"_s, b.readable ? QJsonValue(QString::fromLatin1(b.bytes.toBase64()))
                                               : QJsonValue(QJsonValue::Null)}});
    }
    return {{u"mID"_s, markId.toLongLong()}, {u"token"_s, token}, {u"files"_s, files}};
}

QJsonObject handInResultRequest(const QString& token)
{
    return {{u"token"_s, token}};
}

std::optional<HandInResult> handInResultFrom(const QJsonObject& reply)
{
    // A graded value that is not a JSON true counts as still waiting, so the caller simply asks
    // again.
    if (!net::value(reply, u"graded"_s).toBool())
        return std::nullopt;
    return HandInResult{net::text(reply, u"total"_s).toInt(), net::text(reply, u"lines"_s)};
}

} // namespace sheettask
