// SPDX-License-Identifier: GPL-3.0-or-later
// What both ways of running the tests' exam service share: in the test process
// (testservice.cpp) or as the Linux build's examd (testservice_program.cpp).
#include "support/testservice.h"

#include "support/files.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace testservice {

Options defaults()
{
    Options o;
    o.traffic.requestsPerSecond = 1000;
    o.traffic.burst = 1000;
    // The typing windows' tests run their own clocks, minutes in a moment.
    o.limits.typingSlackMs = 24LL * 3600 * 1000;
    return o;
}

QString endpoint()
{
    return u"127.0.0.1:"_s + QString::number(port());
}

void writeServiceSetting(const QString& value)
{
    const QString path = qEnvironmentVariable("TANDREL_INI");
    if (path.isEmpty())
        qFatal("testservice: TANDREL_INI names no settings file (testdb::setUp first)");
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    file.close();
    QStringList lines = text.split(u'\n');
    static const QRegularExpression serviceKey(u"^\\s*service\\s*="_s,
                                               QRegularExpression::CaseInsensitiveOption);
    lines.removeIf([](const QString& l) { return serviceKey.match(l).hasMatch(); });
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed().compare(u"[Server]"_s, Qt::CaseInsensitive) == 0)
            at = i + 1;
    if (at < 0) {
        lines.prepend(u"[Server]"_s);
        at = 1;
    }
    if (!value.isEmpty())
        lines.insert(at, u"Service="_s + value);
    if (!writeFile(path, lines.join(u'\n').toUtf8()))
        qFatal("testservice: cannot write %s", qPrintable(path));
}

} // namespace testservice
