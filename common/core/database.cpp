#include "core/database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace core::db {

namespace {

Backend g_backend = Backend::Unknown;

// ODBC connection-string values go in braces so that ';' or '=' in them stay data.
QString odbcValue(const QString& v)
{
    QString escaped = v;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

QString driverFor(Backend b)
{
    switch (b) {
    case Backend::SQLite:
        return QStringLiteral("QSQLITE");
    case Backend::Postgres:
        return QStringLiteral("QPSQL");
    case Backend::SqlServer:
        return QStringLiteral("QODBC");
    case Backend::Unknown:
        break;
    }
    return {};
}

} // namespace

namespace {

// Configures and opens the default connection; returns the driver's error text on failure.
QString openDefault(const Settings& s, Backend b, OpenMode mode)
{
    if (b == Backend::SQLite && mode == OpenMode::Existing && !QFileInfo(s.database).isFile())
        return QStringLiteral("database file not found: %1").arg(s.database);
    QSqlDatabase db = QSqlDatabase::addDatabase(driverFor(b));
    switch (b) {
    case Backend::SQLite:
        db.setDatabaseName(s.database);
        break;
    case Backend::Postgres:
        db.setHostName(s.dataServer);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        if (!s.port.isEmpty())
            db.setPort(s.port.toInt());
        // An unreachable server must not hang the start-up for minutes.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        break;
    case Backend::SqlServer: {
        QString cs = QStringLiteral("DRIVER=%1;SERVER=%2;DATABASE=%3;UID=%4;PWD=%5;")
                         .arg(odbcValue(s.odbcDriver), odbcValue(s.dataServer),
                              odbcValue(s.database), odbcValue(s.user), odbcValue(s.password));
        if (!s.port.isEmpty())
            cs += QStringLiteral("PORT=%1;").arg(odbcValue(s.port));
        cs += QStringLiteral("ClientCharset=UTF-8;");
        db.setDatabaseName(cs);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
        break;
    }
    case Backend::Unknown:
        break;
    }
    if (!db.open()) {
        const QString e = db.lastError().text();
        return e.isEmpty() ? QStringLiteral("connection failed") : e;
    }
    if (b == Backend::SQLite) {
        // SQLite opens any file lazily; make sure this one really is a database.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
            return probe.lastError().text();
    }
    return {};
}

} // namespace

OpenResult open(const Settings& s, OpenMode mode)
{
    close();
    const Backend b = s.backend();
    if (b == Backend::Unknown)
        return {false, QStringLiteral("unknown database driver \"%1\"").arg(s.driver)};
    if (!QSqlDatabase::isDriverAvailable(driverFor(b)))
        return {false, QStringLiteral("the Qt SQL driver %1 is not installed").arg(driverFor(b))};
    QString err = openDefault(s, b, mode);
    if (!err.isEmpty()) {
        if (!s.password.isEmpty())
            err.replace(s.password, QStringLiteral("***"));
        close();
        return {false, err};
    }
    g_backend = b;
    return {true, {}};
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1StringView(QSqlDatabase::defaultConnection), false);
}

Backend backend()
{
    return g_backend;
}

void close()
{
    g_backend = Backend::Unknown;
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace core::db
