// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/endpoints.h"

#include <QStringList>

namespace net {

// Reads a comma-separated list in one pass: each entry is trimmed, split into host and port by its
// shape, checked and appended. An entry that fails a check is dropped silently, so the result can
// be empty. Order and duplicates are kept.
QList<Endpoint> parseEndpoints(const QString& text)
{
    QList<Endpoint> out;
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        QString host;
        QString port;
        if (entry.startsWith(u'[')) {
            const qsizetype close = entry.indexOf(u']');
            if (close < 0)
                continue;
            host = entry.mid(1, close - 1);
            const QString rest = entry.mid(close + 1);
            if (!rest.isEmpty() && !rest.startsWith(u':'))
                continue;
            // For "[fd00::5]:8517" the rest is ":8517" and the port "8517"; with nothing after the
            // bracket the port stays empty and the default holds.
            port = rest.mid(1);
        } else if (entry.count(u':') == 1) {
            host = entry.section(u':', 0, 0);
            port = entry.section(u':', 1);
        } else if (entry.count(u':') == 0) {
            host = entry;
        } else {
            host = entry; // a bare IPv6 address
        }
        host = host.trimmed();
        if (host.isEmpty())
            continue;
        Endpoint e{host, kDefaultPort};
        if (!port.trimmed().isEmpty()) {
            bool ok = false;
            const uint n = port.trimmed().toUInt(&ok);
            // Checked before narrowing to quint16, which would turn 65537 into 1.
            if (!ok || n == 0 || n > 65535)
                continue;
            e.port = quint16(n);
        }
        out.append(e);
    }
    return out;
}

QString toText(const Endpoint& e)
{
    const QString host = e.host.contains(u':') ? u'[' + e.host + u']' : e.host;
    return host + u':' + QString::number(e.port);
}

} // namespace net
