// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/schema.h"

#include "core/database.h"
#include "core/sql.h"

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>

#include <functional>

namespace core::schema {

namespace {

// A path that cannot be opened gives the empty text, not an error; create() and upgrade() test for
// that before they send anything to the database.
QString resource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Runs `work` between begin and commit on the open connection. What `work` throws is passed on
// unchanged after the rollback, so the caller sees the statement's own error. With `tx` false
// there is nothing to roll back: statements that ran before a failure stay.
void inOneTransaction(const std::function<void()>& work)
{
    QSqlDatabase c = db::connection();
    // One transaction where the backend allows DDL in it, so a failure leaves no half schema.
    const bool tx = db::backend() != Backend::SqlServer && c.transaction();
    try {
        work();
    } catch (...) {
        if (tx)
            c.rollback();
        throw;
    }
    // A commit can fail though each statement succeeded; without this throw the caller would take
    // the schema as made.
    if (tx && !c.commit())
        throw SqlError(c.lastError().text());
}

} // namespace

// presentTables() reports in this order and spelling, and drop() works from that report: a table
// left out here is neither seen nor dropped.
QStringList tableNames()
{
    return {QStringLiteral("students"),
            QStringLiteral("mark"),
            QStringLiteral("exam"),
            QStringLiteral("questions"),
            QStringLiteral("article"),
            QStringLiteral("classroom"),
            QStringLiteral("wintest"),
            QStringLiteral("sheettask"),
            QStringLiteral("excelanswer"),
            QStringLiteral("sheethandin"),
            QStringLiteral("sheethandinfile"),
            QStringLiteral("sheetreading"),
            QStringLiteral("testrecord"),
            QStringLiteral("scoreaudit")};
}

// The backend's name is part of the path: Postgres reads ":/db/postgres.sql". A backend without
// such a resource gives the empty text.
QString script(Backend b)
{
    return resource(QStringLiteral(":/db/%1.sql").arg(backendName(b)));
}

QString trustScript(Backend b)
{
    return resource(QStringLiteral(":/db/%1-trust.sql").arg(backendName(b)));
}

QList<AddedColumn> addedColumns()
{
    return {{QStringLiteral("mark"), QStringLiteral("loginAddr"),
             QStringLiteral("登录计算机的地址, 由服务器记下"), QString()},
            {QStringLiteral("classroom"), QStringLiteral("network"),
             QStringLiteral("机房网络, 空为不限"), QStringLiteral("text collate nocase")}};
}

// A column is reported when its table exists and lacks it. A table that is not there is passed
// over: its record would be empty, so its columns would look missing and upgrade() would try to
// alter a table that does not exist.
QList<AddedColumn> missingColumns()
{
    const QSqlDatabase c = db::connection();
    const bool sqlite = db::backend() == Backend::SQLite;
    const QStringList present = presentTables();
    QList<AddedColumn> out;
    for (const AddedColumn& col : addedColumns())
        if ((!sqlite || !col.sqliteType.isEmpty()) && present.contains(col.table) &&
            !c.record(col.table).contains(col.column))
            out.append(col);
    return out;
}

// Letter case is ignored against the database, but the name goes out as tableNames() spells it, so
// callers can compare results with a plain contains().
QStringList presentTables()
{
    const QStringList existing = db::connection().tables(QSql::Tables);
    QStringList out;
    for (const QString& t : tableNames())
        if (existing.contains(t, Qt::CaseInsensitive))
            out.append(t);
    return out;
}

void create()
{
    const QString sql = script(db::backend());
    const QString trust = trustScript(db::backend());
    // Both scripts are checked before the first statement, so a backend lacking one leaves the
    // database untouched.
    if (sql.isEmpty() || trust.isEmpty())
        throw SqlError(QStringLiteral("no schema script for this database driver"));
    inOneTransaction([&] {
        runScript(sql);
        runScript(trust);
    });
}

Upgraded upgrade()
{
    const QString trust = trustScript(db::backend());
    if (trust.isEmpty())
        throw SqlError(QStringLiteral("no schema script for this database driver"));
    const QStringList before = presentTables();
    Upgraded done;
    // Taken before the work, since afterwards the columns are there and the report would be empty.
    // On SQLite this list also drives the "alter table" loop; on the servers it is just the
    // report.
    done.columns = missingColumns();
    inOneTransaction([&] {
        // Without the server's notice of every object that is there already.
        if (db::backend() == Backend::Postgres)
            runScript(QStringLiteral("set local client_min_messages to warning"));
        // SQLite has no "add column if not exists": the server scripts add theirs themselves.
        if (db::backend() == Backend::SQLite)
            for (const AddedColumn& col : std::as_const(done.columns))
                runScript(QStringLiteral("alter table %1 add column %2 %3")
                              .arg(col.table, col.column, col.sqliteType));
        // Runs after the columns are added, so that it finds them in place.
        runScript(trust);
    });
    // The new tables are the difference between two looks at the database: if "scoreaudit" is
    // absent from `before` and present now, it is reported.
    for (const QString& t : presentTables())
        if (!before.contains(t))
            done.tables.append(t);
    return done;
}

// No transaction is opened here. A call after a failure looks up the tables again and goes on with
// those still present.
void drop()
{
    // Views and triggers go with their tables, except a view over them: it goes first.
    const Backend b = db::backend();
    if (b == Backend::SqlServer)
        runScript(
            QStringLiteral("if object_id('stationpaper', 'V') is not null drop view stationpaper"));
    else
        runScript(QStringLiteral("drop view if exists stationpaper"));
    for (const QString& t : presentTables())
        runScript(QStringLiteral("drop table %1").arg(t));
}

} // namespace core::schema
