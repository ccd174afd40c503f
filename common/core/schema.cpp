#include "core/schema.h"

#include "core/database.h"
#include "core/sql.h"

#include <QFile>
#include <QSqlError>

namespace core::schema {

QStringList tableNames()
{
    return {
        QStringLiteral("students"),  QStringLiteral("mark"),      QStringLiteral("exam"),
        QStringLiteral("questions"), QStringLiteral("article"),   QStringLiteral("classroom"),
        QStringLiteral("wintest"),   QStringLiteral("sheettask"), QStringLiteral("excelanswer")};
}

QString script(Backend b)
{
    QFile f(QStringLiteral(":/db/%1.sql").arg(backendName(b)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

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
    if (sql.isEmpty())
        throw SqlError(QStringLiteral("no schema script for this database driver"));
    QSqlDatabase c = db::connection();
    // One transaction where the backend allows DDL in it, so a failure leaves no half schema.
    const bool tx = db::backend() != Backend::SqlServer && c.transaction();
    try {
        runScript(sql);
    } catch (...) {
        if (tx)
            c.rollback();
        throw;
    }
    if (tx && !c.commit())
        throw SqlError(c.lastError().text());
}

void drop()
{
    for (const QString& t : presentTables())
        runScript(QStringLiteral("drop table %1").arg(t));
}

} // namespace core::schema
