// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workbook/zippackage.h"

#include <zip.h>

namespace core {

// Serves the parts of a zip archive held in memory and limits how much of it is inflated. open()
// hands the bytes to libzip and indexes the entries by normalised name; contains() and read() pass
// the asked name through the same zipKey(), so both sides agree on spelling. Each read() adds to a
// total that is never reset, so reading one part twice counts twice. A failing open() or read()
// returns false and leaves its sentence in m_error.
QString zipKey(const QString& name)
{
    QString key = name.toLower();
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Comes after the slashes are unified, so a leading backslash goes too: "\XL\Workbook.xml"
    // ends as "xl/workbook.xml".
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return key;
}

ZipPackage::ZipPackage(ZipLimits limits) : m_limits(limits) {}

ZipPackage::~ZipPackage()
{
    // The archive was opened read-only, so there is nothing to write back and discarding it is
    // enough.
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipPackage::open(const QByteArray& bytes)
{
    m_bytes = bytes;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves ownership with m_bytes: libzip will not free the buffer.
    zip_source_t* src = zip_source_buffer_create(m_bytes.constData(), m_bytes.size(), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        m_error = QStringLiteral("内存不足，无法打开文件。");
        return false;
    }
    m_zip = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!m_zip) {
        // libzip takes over the source only when the open succeeds; after a failure it is still
        // ours to free.
        zip_source_free(src);
        zip_error_fini(&err);
        m_error = QStringLiteral("文件不是完整的 .xlsx 工作簿（压缩包已损坏或不完整）。");
        return false;
    }
    zip_error_fini(&err);

    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0 || count > m_limits.maxEntries) {
        m_error =
            QStringLiteral("文件包含的条目过多（超过 %1 个），拒绝读取。").arg(m_limits.maxEntries);
        return false;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, i, 0);
        // Names that differ only in case or slashes share a key, and insert() overwrites, so the
        // later entry is the one found.
        if (name)
            m_index.insert(zipKey(QString::fromUtf8(name)), i);
    }
    return true;
}

bool ZipPackage::contains(const QString& name) const
{
    return m_index.contains(zipKey(name));
}

bool ZipPackage::read(const QString& name, QByteArray* out)
{
    out->clear();
    const auto it = m_index.constFind(zipKey(name));
    if (it == m_index.constEnd()) {
        m_error = QStringLiteral("工作簿缺少部件 %1。").arg(name);
        return false;
    }
    const QString tooBigTotal =
        QStringLiteral("工作簿解压后总量过大（超过 %1 MB），可能是恶意文件，拒绝读取。")
            .arg(m_limits.maxTotalBytes >> 20);
    // A total that has exactly reached the limit already refuses the next part, before anything is
    // inflated.
    if (m_totalRead >= m_limits.maxTotalBytes) {
        m_error = tooBigTotal;
        return false;
    }
    const QString tooBig =
        QStringLiteral("工作簿部件 %1 解压后过大（超过 %2 MB），可能是恶意文件，拒绝读取。");
    zip_stat_t st;
    zip_stat_init(&st);
    // An early refusal by the declared size, which spares the inflating; the loop below still
    // counts the real bytes.
    if (zip_stat_index(m_zip, *it, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > zip_uint64_t(m_limits.maxEntryBytes)) {
        m_error = tooBig.arg(name).arg(m_limits.maxEntryBytes >> 20);
        return false;
    }
    zip_file_t* f = zip_fopen_index(m_zip, *it, 0);
    if (!f) {
        m_error = QStringLiteral("无法解压工作簿部件 %1（文件已损坏或已加密）。").arg(name);
        return false;
    }
    if (st.valid & ZIP_STAT_SIZE)
        out->reserve(qsizetype(st.size) + 1);
    const qint64 chunk = 64 * 1024;
    bool ok = true;
    for (;;) {
        const qint64 used = out->size();
        // Grows by a whole chunk, then shrinks to what arrived. With full reads, 100000 bytes come
        // as 65536, then 34464, then 0, which ends the loop.
        out->resize(used + chunk);
        const zip_int64_t n = zip_fread(f, out->data() + used, chunk);
        if (n < 0) {
            m_error = QStringLiteral("工作簿部件 %1 已损坏，无法解压。").arg(name);
            ok = false;
            break;
        }
        out->resize(used + n);
        m_totalRead += n;
        // Checked after each chunk, so the buffer passes the limit by one chunk at most.
        if (out->size() > m_limits.maxEntryBytes) {
            m_error = tooBig.arg(name).arg(m_limits.maxEntryBytes >> 20);
            ok = false;
            break;
        }
        if (m_totalRead > m_limits.maxTotalBytes) {
            m_error =
                QStringLiteral("工作簿解压后总量过大（超过 %1 MB），可能是恶意文件，拒绝读取。")
                    .arg(m_limits.maxTotalBytes >> 20);
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    zip_fclose(f);
    // The caller gets the whole part or nothing. The bytes of a failed read stay in m_totalRead.
    if (!ok)
        out->clear();
    return ok;
}

} // namespace core
