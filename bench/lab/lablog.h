// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The log a lab station keeps of what its student did, one JSON object a line.
namespace lab {

// One line: the object with the wall-clock time "t" in milliseconds added.
QByteArray logLine(QJsonObject object);
// Every whole line of the log; a line torn by a kill is passed over.
QList<QJsonObject> readLog(const QString& path);

} // namespace lab
