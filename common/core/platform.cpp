// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <sys/stat.h>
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

QString runtimeFolder()
{
#ifdef Q_OS_WIN
    return {};
#else
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && isPrivateFolder(session))
        return QDir::cleanPath(session);
    // The temp folder is shared: the folder is made, or found, and then checked as it is.
    const QString own = QDir::temp().filePath(QStringLiteral("tandrel-") + userKey());
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), 0700) == 0) {
        // The umask may have taken bits away; the folder is ours, and now 0700 whatever it was.
        if (::chmod(path.constData(), 0700) != 0)
            return {};
    } else if (errno != EEXIST) {
        return {};
    }
    return isPrivateFolder(own) ? own : QString();
#endif
}

bool isPrivateFolder(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
#endif
}

bool isLocalSocket(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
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
