#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes a small fixture file whole, replacing what was there; false when it cannot.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
