#include "core/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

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

QString computerName()
{
    return QSysInfo::machineHostName().trimmed();
}

QString userKey()
{
#ifdef Q_OS_WIN
    // Pipe names are machine-wide; the account name, hashed, keeps them to one user whatever
    // characters the name holds.
    const QString account =
        qEnvironmentVariable("USERDOMAIN") + u'\\' + qEnvironmentVariable("USERNAME");
    return QString::fromLatin1(
        QCryptographicHash::hash(account.toLower().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
#else
    return QString::number(::getuid());
#endif
}

bool syncToDisk(int handle)
{
    if (handle < 0)
        return false;
#ifdef Q_OS_WIN
    return _commit(handle) == 0;
#else
    return fdatasync(handle) == 0;
#endif
}

} // namespace core::platform
