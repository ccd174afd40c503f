// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include "core/text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace core {

namespace {

// Settings files are a few hundred bytes; refuse to read a runaway file whole.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

// A whole number in [low, high] read from the settings, else `fallback`.
int boundedNumber(const QString& text, int low, int high, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // A value out of range is not clamped but replaced: ConnectTimeout=1 gives the default 5, not
    // the lower bound 2. Empty text, as from a missing key, fails toInt and falls back too.
    return ok && n >= low && n <= high ? n : fallback;
}

QString stripQuotes(const QString& v)
{
    // Without the length check a lone quote mark would count as both the opening and the closing
    // one. Only one pair comes off, so inner quotes stay.
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

QString decodeSettingsText(const QByteArray& bytes)
{
    // The marks are tested first and cut off, so that they don't end up in front of the first
    // section header.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                        : QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    // A decoder object rather than fromUtf8, because only it reports whether the bytes were valid.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Without a GBK decoder the faulty UTF-8 reading is still returned: its ASCII names and values
    // remain usable.
    return haveGbk() ? fromGbk(bytes) : text;
}

IniFile IniFile::load(const QString& path)
{
    QFile f(path);
    // A caller can't tell an unreadable file from an empty one; both give an object without
    // sections.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.read(kMaxSettingsBytes));
}

IniFile IniFile::parse(const QByteArray& bytes)
{
    IniFile ini;
    const QString text = decodeSettingsText(bytes);
    // Points into m_sections, which may move its elements when it grows, so it is set anew after
    // each append. Null until the first header.
    Section* current = nullptr;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        // Trimming also removes the carriage return of Windows line ends.
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header without its closing bracket takes the rest of the line as name. For
            // "[Server]" the bracket is at 7, so 6 characters are taken.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // A repeated header adds a second section of that name, which find() never reaches.
            ini.m_sections.append({name, {}});
            current = &ini.m_sections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines before the first header, lines without "=" and lines with nothing before it.
        // The first "=" splits, so a password may contain more of them.
        if (!current || eq <= 0)
            continue;
        // Blanks go before the quotes do, so blanks inside quotes are kept.
        current->entries.append({line.left(eq).trimmed(), stripQuotes(line.mid(eq + 1).trimmed())});
    }
    return ini;
}

// The result points into this object and is valid only while it lives unchanged.
const IniFile::Section* IniFile::find(const QString& section) const
{
    for (const Section& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QString IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return {};
}

// Duplicate keys are listed as often as they occur.
QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            out.append(e.key);
    return out;
}

// No Driver key means SQL Server; a misspelt one gives Unknown instead of that default.
Backend Settings::backend() const
{
    const QString d = driver.toLower();
    if (d.isEmpty() || d == u"sqlserver" || d == u"mssql")
        return Backend::SqlServer;
    if (d == u"postgres" || d == u"postgresql")
        return Backend::Postgres;
    if (d == u"sqlite")
        return Backend::SQLite;
    return Backend::Unknown;
}

// backend() reads each of these names back as the same value.
QString backendName(Backend b)
{
    switch (b) {
    case Backend::SqlServer:
        return QStringLiteral("sqlserver");
    case Backend::Postgres:
        return QStringLiteral("postgres");
    case Backend::SQLite:
        return QStringLiteral("sqlite");
    case Backend::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

Settings Settings::fromIni(const IniFile& ini)
{
    const QString server = QStringLiteral("Server");
    Settings s;
    s.dataServer = ini.value(server, QStringLiteral("DataServer"));
    s.password = ini.value(server, QStringLiteral("Password"));
    s.classroom = ini.value(server, QStringLiteral("classroom"));
    s.driver = ini.value(server, QStringLiteral("Driver"));
    s.database = ini.value(server, QStringLiteral("Database"));
    s.user = ini.value(server, QStringLiteral("User"));
    s.port = ini.value(server, QStringLiteral("Port"));
    s.odbcDriver = ini.value(server, QStringLiteral("OdbcDriver"));
    s.service = ini.value(server, QStringLiteral("Service"));
    s.serviceCertificateSha256 = ini.value(server, QStringLiteral("ServiceCertificateSha256"));
    // A key present but empty gets the default as well.
    if (s.database.isEmpty())
        s.database = QStringLiteral("newtest");
    if (s.user.isEmpty())
        s.user = QStringLiteral("sa");
    if (s.odbcDriver.isEmpty())
        s.odbcDriver = QStringLiteral("FreeTDS");
    Timeouts& t = s.timeouts;
    const Timeouts defaults;
    // libpq waits at least 2 seconds whatever it is told.
    t.connectSeconds = boundedNumber(ini.value(server, QStringLiteral("ConnectTimeout")), 2, 600,
                                     defaults.connectSeconds);
    t.keepAliveIdleSeconds = boundedNumber(ini.value(server, QStringLiteral("KeepAliveIdle")), 1,
                                           7200, defaults.keepAliveIdleSeconds);
    t.keepAliveIntervalSeconds =
        boundedNumber(ini.value(server, QStringLiteral("KeepAliveInterval")), 1, 600,
                      defaults.keepAliveIntervalSeconds);
    t.keepAliveCount = boundedNumber(ini.value(server, QStringLiteral("KeepAliveCount")), 1, 100,
                                     defaults.keepAliveCount);
    // In milliseconds, unlike the others: a value of 6 is below the range and leaves 6000.
    t.unacknowledgedMs = boundedNumber(ini.value(server, QStringLiteral("TcpUserTimeout")), 1000,
                                       600000, defaults.unacknowledgedMs);
    const QString drives = QStringLiteral("Drives");
    for (const QString& key : ini.keys(drives)) {
        const QString letter = key.toLower();
        // Keys are stored as written apart from case; driveFolder() looks up the bare letter, so a
        // key "D:" would not be found.
        if (!s.drives.contains(letter))
            s.drives.insert(letter, ini.value(drives, key));
    }
    return s;
}

// A missing file raises no error: the result holds the defaults.
Settings Settings::fromFile(const QString& path)
{
    return fromIni(IniFile::load(path));
}

QString Settings::defaultPath()
{
    const QString env = qEnvironmentVariable("TANDREL_INI");
    if (!env.isEmpty())
        return env;
#ifdef Q_OS_WIN
    // The Windows folder where a lab keeps it; else where the installer puts it.
    const QString windows = QStringLiteral("c:\\windows\\tandrel.ini");
    if (QFileInfo::exists(windows))
        return windows;
    // Returned without a check that it exists.
    return qEnvironmentVariable("ProgramData", QStringLiteral("C:\\ProgramData")) +
           QStringLiteral("\\Tandrel\\tandrel.ini");
#else
    return QStringLiteral("/etc/tandrel.ini");
#endif
}

} // namespace core
