// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

struct zip;

namespace core {

// Where the parts of a package come from: a zip archive, or memory in the fuzz target.
// Part names are compared without regard to case.
class PartSource
{
public:
    virtual ~PartSource() = default;
    virtual bool contains(const QString& part) const = 0;
    // False with error() set when the part is missing or cannot be read.
    virtual bool read(const QString& part, QByteArray* out) = 0;
    virtual QString error() const = 0;
};

// Limits on what a package may make us inflate. libzip inflates past an entry's declared
// size, so the counts are of bytes actually read.
struct ZipLimits
{
    int maxEntries = 10000;
    qint64 maxEntryBytes = 64ll << 20;
    qint64 maxTotalBytes = 256ll << 20;
};

// A zip package read from memory. Part names are looked up without regard to case and
// with either slash, as OPC readers do.
class ZipPackage : public PartSource
{
public:
    explicit ZipPackage(ZipLimits limits = {});
    ~ZipPackage() override;
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // False with error() set when the bytes are no readable zip archive.
    bool open(const QByteArray& bytes);
    bool contains(const QString& name) const override;
    // The inflated entry; false with error() set when it is missing, corrupt or too big.
    bool read(const QString& name, QByteArray* out) override;
    QString error() const override { return m_error; }

private:
    ZipLimits m_limits;
    QByteArray m_bytes; // libzip reads from this buffer for the package's lifetime
    zip* m_zip = nullptr;
    QHash<QString, qint64> m_index;
    qint64 m_totalRead = 0;
    QString m_error;
};

// The key a part name is found under: lower case, forward slashes, no leading slash.
QString zipKey(const QString& name);

} // namespace core
