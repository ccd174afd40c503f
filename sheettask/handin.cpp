// SPDX-License-Identifier: GPL-3.0-or-later
#include "handin.h"

#include "core/sql.h"

#include <QUuid>

namespace sheettask {

QString newHandInToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::function<int()> handInWrite(const QString& token, const QString& markId,
                                 const QString& classroomKey, const StudentBooks& books)
{
    return [token, markId, classroomKey, books] {
        core::Statement stored(QStringLiteral("select hid from sheethandin where token=:token"));
        if (!stored.select({{QStringLiteral("token"), token}}).isEmpty())
            return 1;
        core::Transaction transaction;
        core::Statement handIn(QStringLiteral("insert into sheethandin (token, mID, classroom)\n"
                                              "values (:token, :mID, :classroom)"));
        int rows = handIn.exec({{QStringLiteral("token"), token},
                                {QStringLiteral("mID"), markId.toLongLong()},
                                {QStringLiteral("classroom"), classroomKey}});
        core::Statement file(
            QStringLiteral("insert into sheethandinfile (token, filename, filevalue)\n"
                           "values (:token, :filename, :filevalue)"));
        for (const StudentBook& b : books) {
            // NULL marks a workbook that was there but could not be read.
            rows += file.exec(
                {{QStringLiteral("token"), token},
                 {QStringLiteral("filename"), b.name},
                 {QStringLiteral("filevalue"), !b.readable        ? QVariant()
                                               : b.bytes.isNull() ? QVariant(QByteArray(""))
                                                                  : QVariant(b.bytes)}});
        }
        transaction.commit();
        return rows;
    };
}

std::optional<HandInResult> readHandInResult(const QString& token)
{
    core::Statement result(QStringLiteral(
        "select total, lines from sheethandin where token=:token and gradedAt is not null"));
    const core::Rows rows = result.select({{QStringLiteral("token"), token}});
    if (rows.isEmpty())
        return std::nullopt;
    return HandInResult{rows.first().text(QStringLiteral("total")).toInt(),
                        rows.first().text(QStringLiteral("lines"))};
}

} // namespace sheettask
