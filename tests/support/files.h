// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QString>

// Writes a small fixture file whole, replacing what was there; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Leaves a socket at `path` that nobody listens on any more, as a program killed while it
// listened does: the server closes while its socket is renamed away, then it comes back.
inline bool leaveStaleSocket(const QString& path)
{
    const QString aside = path + QStringLiteral(".aside");
    QLocalServer server;
    if (!server.listen(path) || !QFile::rename(path, aside))
        return false;
    server.close();
    return QFile::rename(aside, path);
}
