// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

#include <limits>

using namespace Qt::StringLiterals;

namespace service {

namespace {

const QString kSection = u"Service"_s;

// Reads a whole number of [Service] into `out`; a missing key keeps the default.
template <typename T>
void number(const core::IniFile& ini, const QString& key, qint64 min, qint64 max, T* out,
            QStringList* errors)
{
    // An empty value such as "Workers=" counts as a missing key: it keeps the default and reports
    // nothing.
    const QString text = ini.value(kSection, key);
    if (text.isEmpty())
        return;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // The range is checked while the value is still a qint64, because the cast to T below would
    // silently cut a larger one. Each caller must therefore pass a max that fits its field. A
    // refused value leaves `out` as it was and adds one error.
    if (!ok || v < min || v > max) {
        errors->append(
            u"[Service] %1=%2: 应为 %3 到 %4 之间的整数"_s.arg(key, text).arg(min).arg(max));
        return;
    }
    *out = T(v);
}

} // namespace

// Gives the address in the form parseListen() reads back: IPv6 in brackets, so "::1" with port
// 8517 becomes "[::1]:8517". Any needs a branch of its own because its protocol is AnyIPProtocol,
// which the IPv6 test does not match.
QString Config::listenText() const
{
    QString host = address.toString();
    if (address == QHostAddress(QHostAddress::Any))
        host = u"[::]"_s;
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return host + u':' + QString::number(port);
}

QString defaultConfigPath()
{
#ifdef Q_OS_WIN
    return u"c:\\windows\\examd.ini"_s;
#else
    return u"/etc/tandrel/examd.ini"_s;
#endif
}

// Splits the text into host and port first, then checks each. Both outputs are written only at the
// end, so a refused text changes neither. On entry `*port` must already hold the default, which
// stays when the text names no port.
bool parseListen(const QString& raw, QHostAddress* address, quint16* port)
{
    const QString text = raw.trimmed();
    QString host = text;
    QString portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        // For "[::]:8517" `close` is 3, so the host is "::", the rest ":8517" and the port text
        // "8517". A bare "[::]" leaves the port text empty.
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        portText = rest.mid(1);
    } else if (text.count(u':') == 1) {
        host = text.section(u':', 0, 0);
        portText = text.section(u':', 1);
    } else if (text.count(u':') > 1) {
        return false; // an IPv6 address goes in brackets, so that its port can be told apart
    }
    // This initial value stands when the host is empty, so ":8517" listens on every IPv4 address
    // but not on IPv6.
    QHostAddress a(QHostAddress::AnyIPv4);
    const QString h = host.trimmed();
    if (h == u"::" || h == u"*")
        a = QHostAddress(QHostAddress::Any); // IPv6 and IPv4 both
    else if (!h.isEmpty() && !a.setAddress(h))
        return false;
    quint16 p = *port;
    if (!portText.trimmed().isEmpty()) {
        bool ok = false;
        // Read as a uint and checked before narrowing: 65537 cast straight to quint16 would become
        // port 1.
        const uint n = portText.trimmed().toUInt(&ok);
        if (!ok || n == 0 || n > 65535)
            return false;
        p = quint16(n);
    }
    *address = a;
    *port = p;
    return true;
}

// Only a missing or unreadable file ends the reading early. Later problems are collected, so one
// run reports them all. A refused setting keeps its default in `config`, which makes the result
// fit for use only when `errors` is empty.
ConfigRead readConfig(const QString& path)
{
    ConfigRead r;
    Config& c = r.config;
    c.path = path;
    const QFileInfo info(path);
    if (!info.isFile()) {
        r.errors.append(u"设置文件 %1 不存在"_s.arg(path));
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.errors.append(u"不能读设置文件 %1: %2"_s.arg(path, file.errorString()));
        return r;
    }
    const core::IniFile ini = core::IniFile::parse(file.readAll());
    // The database password is in it: nobody but the service's own user (and root) may read
    // it. The package gives it to that user, group root, mode 0640.
    const bool groupReads = (info.permissions() & QFile::ReadGroup) && info.groupId() != 0;
    // Mode 0640 passes when the group id is 0 and warns for another group. It is a warning, not an
    // error, and reading goes on.
    if ((info.permissions() & QFile::ReadOther) || groupReads)
        r.warnings.append(u"设置文件 %1 里有数据库密码, 却不只是它的所有者能读; "
                          "改为 chmod 600 (或 640, 组为 root)"_s.arg(path));

    c.server = core::Settings::fromIni(ini);
    if (c.server.backend() == core::Backend::Unknown)
        r.errors.append(
            u"[Server] Driver=%1: 应为 postgres, sqlite 或 sqlserver"_s.arg(c.server.driver));

    const QString listen = ini.value(kSection, u"Listen"_s);
    if (!listen.isEmpty() && !parseListen(listen, &c.address, &c.port))
        r.errors.append(
            u"[Service] Listen=%1: 应为 地址:端口, 例如 0.0.0.0:8517 或 [::]:8517"_s.arg(listen));

    // The cast comes before the shift because 4 << 30 (4294967296) does not fit a 32-bit int.
    constexpr qint64 kMaxBytes = qint64(4) << 30;
    number(ini, u"Workers"_s, 1, 64, &c.workers, &r.errors);
    number(ini, u"StatementSeconds"_s, 1, 3600, &c.statementSeconds, &r.errors);
    number(ini, u"MaxBodyBytes"_s, 1024, kMaxBytes, &c.limits.maxBodyBytes, &r.errors);
    number(ini, u"MaxHandInBytes"_s, 1024, kMaxBytes, &c.limits.maxHandInBytes, &r.errors);
    number(ini, u"MaxWorkbookBytes"_s, 1024, kMaxBytes, &c.limits.maxWorkbookBytes, &r.errors);
    number(ini, u"RequestsPerSecond"_s, 1, 100000, &c.traffic.requestsPerSecond, &r.errors);
    number(ini, u"Burst"_s, 1, 1000000, &c.traffic.burst, &r.errors);
    number(ini, u"ConcurrentPerAddress"_s, 1, 10000, &c.traffic.concurrentPerAddress, &r.errors);
    number(ini, u"MaxConnections"_s, 1, 1000000, &c.traffic.maxConnections, &r.errors);
    number(ini, u"IdleSeconds"_s, 1, 86400, &c.traffic.idleSeconds, &r.errors);
    number(ini, u"ReadSeconds"_s, 1, 86400, &c.traffic.readSeconds, &r.errors);
    number(ini, u"TypingKeysPerSecond"_s, 1, 1000, &c.limits.pace.keysPerSecond, &r.errors);
    number(ini, u"TypingHeldSeconds"_s, 1, 3600, &c.limits.pace.heldSeconds, &r.errors);
    number(ini, u"TypingSameIntervalKeys"_s, 3, 100000, &c.limits.pace.sameIntervalKeys,
           &r.errors);
    // The file gives seconds, the limit is kept in milliseconds. Starting from the default (5000 /
    // 1000 = 5) lets a missing or refused key write the same 5000 back. A default that is not a
    // whole number of seconds would be cut here.
    qint64 slackSeconds = c.limits.typingSlackMs / 1000;
    number(ini, u"TypingSlackSeconds"_s, 0, 86400, &slackSeconds, &r.errors);
    c.limits.typingSlackMs = slackSeconds * 1000;
    // Compared after both are read, since either may still be a default: MaxBodyBytes=104857600
    // alone fails against the 64 MiB default for hand-ins.
    if (c.limits.maxHandInBytes < c.limits.maxBodyBytes)
        r.errors.append(u"[Service] MaxHandInBytes 不能小于 MaxBodyBytes"_s);

    c.certificate = ini.value(kSection, u"Certificate"_s);
    c.key = ini.value(kSection, u"Key"_s);
    if (c.certificate.isEmpty() != c.key.isEmpty())
        r.errors.append(u"[Service] Certificate 和 Key 要么都写 (HTTPS), 要么都不写 (HTTP)"_s);
    return r;
}

// Expects both paths to be set. `*tls` is written only on success, `*error` only on failure.
bool loadTls(const Config& config, QSslConfiguration* tls, QString* error)
{
    QFile certFile(config.certificate);
    if (!certFile.open(QIODevice::ReadOnly)) {
        *error = u"不能读证书 %1: %2"_s.arg(config.certificate, certFile.errorString());
        return false;
    }
    // Takes every certificate in the file, in file order. The service's own must come first,
    // followed by the intermediates.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = u"证书 %1 不是 PEM 格式的证书"_s.arg(config.certificate);
        return false;
    }
    QFile keyFile(config.key);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = u"不能读私钥 %1: %2"_s.arg(config.key, keyFile.errorString());
        return false;
    }
    const QByteArray pem = keyFile.readAll();
    // QSslKey must be told the algorithm and is null when the PEM does not match it, so RSA is
    // tried first and then EC on the same bytes. With no passphrase given, an encrypted key fails
    // both and ends in the error below.
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = u"私钥 %1 不是 PEM 格式的 RSA 或 EC 私钥 (也不能有口令)"_s.arg(config.key);
        return false;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // stations have no certificates
    *tls = conf;
    return true;
}

// The result is 64 lower-case hex digits without colons, so a fingerprint written another way must
// be converted before comparing.
QString fingerprint(const QSslCertificate& certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

} // namespace service
