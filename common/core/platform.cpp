#include "core/platform.h"

#include <QDir>

namespace core::platform {

QString driveFolder(const Settings& settings, const QString& drive)
{
    const QString d = drive.trimmed().toLower();
    if (d.size() != 2 || d.at(1) != u':' || d.at(0) < u'a' || d.at(0) > u'z')
        return {};
#ifdef Q_OS_WIN
    return d + u'\\';
#else
    const QString letter = d.left(1);
    const QString configured = settings.drives.value(letter);
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    return QDir::home().filePath(QStringLiteral("exam-") + letter);
#endif
}

} // namespace core::platform
