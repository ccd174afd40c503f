// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace core {

// A Windows-style initialisation file, read the way the Windows reader does:
// section and key names without regard to case, blanks around values dropped,
// surrounding double quotes removed, the first of duplicate names wins, and
// anything missing or unreadable reads as the empty text.
class IniFile
{
public:
    static IniFile load(const QString& path);
    static IniFile parse(const QByteArray& bytes);

    QString value(const QString& section, const QString& key) const;
    // Keys of a section in file order, spelled as in the file.
    QStringList keys(const QString& section) const;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };
    const Section* find(const QString& section) const;

    QList<Section> m_sections;
};

// Decodes settings-file bytes: UTF-16 or UTF-8 by their mark, UTF-8 when the bytes are
// valid UTF-8, else GBK, the code page Windows labs write these files in.
QString decodeSettingsText(const QByteArray& bytes);

enum class Backend { SqlServer, Postgres, SQLite, Unknown };

// How long the connection waits for a server it cannot reach. A pulled cable must not hold a
// window for long: connecting gives up after `connectSeconds`; a connection whose server has
// acknowledged nothing for `unacknowledgedMs` (a statement sent into a dead cable, or a probe
// of an idle connection, sent after `keepAliveIdleSeconds` and then every
// `keepAliveIntervalSeconds`, at most `keepAliveCount` times) is given up, the statement fails
// and the connection heals. The defaults keep every such wait under ten seconds; a LAN server
// acknowledges within milliseconds even when it is busy.
struct Timeouts
{
    int connectSeconds = 5;
    int keepAliveIdleSeconds = 5;
    int keepAliveIntervalSeconds = 3;
    int keepAliveCount = 3;
    int unacknowledgedMs = 6000;
    // A station's statement that has not answered within this time (a server that hangs) is
    // given up as a lost connection. 0 leaves statements unbounded: the console's imports
    // and analyses may take long, and only the station programs' worker sets it.
    int statementSeconds = 0;
};

struct Settings
{
    // Section "Server".
    QString dataServer;
    QString password;
    QString classroom;
    QString driver;   // as written; backend() interprets it
    QString database; // database name, or the file path for SQLite
    QString user;
    QString port;       // empty: the driver's default
    QString odbcDriver; // ODBC driver name for SQL Server
    // The exam services a station speaks to ("host:port", several separated by commas, tried in
    // order) and, for TLS, the SHA-256 of the service's certificate (hex, colons allowed).
    QString service;
    QString serviceCertificateSha256;
    // Section "Drives": drive letter (lower case, no colon) -> folder.
    QMap<QString, QString> drives;
    // Keys ConnectTimeout, KeepAliveIdle, KeepAliveInterval, KeepAliveCount, TcpUserTimeout
    // of section "Server"; a value that is not a whole number in its range keeps the default.
    Timeouts timeouts;

    Backend backend() const;

    static Settings fromIni(const IniFile& ini);
    static Settings fromFile(const QString& path);
    // The machine's settings file: $TANDREL_INI when set, else the platform's fixed path.
    static QString defaultPath();
    static Settings load() { return fromFile(defaultPath()); }
};

QString backendName(Backend b);

} // namespace core
