// SPDX-License-Identifier: GPL-3.0-or-later
#include "lablog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

namespace lab {

// Writes an event as one line of compact JSON stamped with the current time, and reads such a log
// back line by line.
QByteArray logLine(QJsonObject object)
{
    object.insert(QStringLiteral("t"), double(QDateTime::currentMSecsSinceEpoch()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QList<QJsonObject> readLog(const QString& path)
{
    QList<QJsonObject> lines;
    QFile f(path);
    // A log that cannot be opened gives an empty list, just like an empty log.
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    while (!f.atEnd()) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readLine());
        if (doc.isObject())
            lines.append(doc.object());
    }
    return lines;
}

} // namespace lab
