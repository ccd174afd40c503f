#include "core/officelocks.h"

#include <QDir>
#include <QFileInfo>

namespace core::platform {

QString officeLockFile(const QString& workbook)
{
    const QFileInfo info(workbook);
    const QString name = info.fileName();
    if (name.isEmpty())
        return {};
    QStringList candidates{QStringLiteral(".~lock.") + name + u'#', QStringLiteral("~$") + name};
    if (name.size() >= 8)
        candidates.append(QStringLiteral("~$") + name.mid(2));
    const QDir folder = info.dir();
    for (const QString& candidate : std::as_const(candidates)) {
        const QString path = folder.filePath(candidate);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace core::platform
