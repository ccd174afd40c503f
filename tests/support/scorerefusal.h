// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>

// Makes the database refuse every change of a mark row, as a server would that is out of
// reach, and lets it store again. Schema changes run unprepared: PostgreSQL prepares no DDL.
namespace scorerefusal {

inline void ddl(const QString& sql)
{
    QSqlQuery q(core::db::connection());
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

inline bool sqlite()
{
    return core::db::backend() == core::Backend::SQLite;
}

inline void refuse()
{
    if (sqlite()) {
        ddl(QStringLiteral("create trigger refuse_score before update on mark "
                           "begin select raise(abort, 'score refused'); end"));
        return;
    }
    ddl(QStringLiteral("create or replace function refuse_score() returns trigger language "
                       "plpgsql as $$ begin raise exception 'score refused'; end $$"));
    ddl(QStringLiteral("create trigger refuse_score before update on mark for each row "
                       "execute function refuse_score()"));
}

inline void accept()
{
    ddl(sqlite() ? QStringLiteral("drop trigger if exists refuse_score")
                 : QStringLiteral("drop trigger if exists refuse_score on mark"));
}

} // namespace scorerefusal
