// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"
#include "support/testdb.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// A login other than the owner's on the PostgreSQL test server: what a student would hold if
// a station still had a login. Made by the test's own (superuser) connection and dropped
// again before testdb::tearDown().
namespace otherlogin {

inline QString name()
{
    return testdb::settings().database + QStringLiteral("_other");
}

inline void create()
{
    testdb::connect();
    core::runScript(QStringLiteral("create role %1 login").arg(name()));
}

// What an earlier version's `examdb station-login grant` gave the station login.
inline void grantOldStationRights()
{
    testdb::connect();
    core::runScript(
        QStringLiteral(
            "grant usage on schema public to %1;\n"
            "grant select on students, mark, exam, classroom, article, wintest, stationpaper to "
            "%1;\n"
            "grant select (qid, qName, qtype, qtitle, Testfilename, Testfilevalue, score) on "
            "sheettask to %1;\n"
            "grant update (loginIP, logindatetime, mEnglist, mChinese, mSystem) on mark to %1;\n"
            "grant update (studentAnswer, studentAnswer2, studentAnswer3, studentAnswer4) on "
            "exam to %1;\n"
            "grant insert (token, mID, classroom) on sheethandin to %1;\n"
            "grant select (hid, token, mID, sid, ExamName, qName, handedAt, gradedAt, total, "
            "lines) on sheethandin to %1;\n"
            "grant insert (token, filename, filevalue) on sheethandinfile to %1;\n")
            .arg(name()));
}

// A connection of its own as that login, named after it.
inline QSqlDatabase open()
{
    const core::Settings s = testdb::settings();
    QSqlDatabase c = QSqlDatabase::contains(name())
                         ? QSqlDatabase::database(name(), false)
                         : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name());
    c.setHostName(s.dataServer);
    c.setPort(s.port.toInt());
    c.setDatabaseName(s.database);
    c.setUserName(name());
    if (!c.isOpen())
        c.open();
    return c;
}

// Runs `sql` as that login: empty when it went through, else "SQLSTATE: message".
inline QString run(const QString& sql)
{
    QSqlQuery q(open());
    if (q.exec(sql))
        return {};
    return q.lastError().nativeErrorCode() + QStringLiteral(": ") + q.lastError().databaseText();
}

inline void drop()
{
    if (QSqlDatabase::contains(name())) {
        QSqlDatabase::database(name(), false).close();
        QSqlDatabase::removeDatabase(name());
    }
    testdb::connect();
    core::runScript(QStringLiteral("drop owned by %1;\ndrop role if exists %1").arg(name()));
}

} // namespace otherlogin
