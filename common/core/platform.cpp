// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace core::platform {

QString driveFolder(const Settings& settings, const QString& drive)
{
    const QString d = drive.trimmed().toLower();
    if (d.size() != 2 || d.at(1) != u':' || d.at(0) < u'a' || d.at(0) > u'z')
        return {};
    const QString letter = d.left(1);
    // A folder the lab names for the letter: on Windows, for machines without that drive.
    const QString configured = settings.drives.value(letter);
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
#ifdef Q_OS_WIN
    return d + u'\\';
#else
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

namespace {
std::function<void()> g_terminate;
QPointer<QObject> g_terminateContext;
#ifdef Q_OS_WIN
BOOL WINAPI consoleEvent(DWORD)
{
    QMetaObject::invokeMethod(
        g_terminateContext.data(),
        [] {
            if (g_terminate)
                g_terminate();
        },
        Qt::QueuedConnection);
    return TRUE;
}
#else
// A signal handler may only write to a descriptor; the event loop reads the other end.
int g_signalPipe[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}
#endif
} // namespace

void onTerminationRequest(QObject* context, std::function<void()> handler)
{
    g_terminate = std::move(handler);
    g_terminateContext = context;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleEvent, TRUE);
#else
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], buffer, sizeof buffer);
        if (g_terminate)
            g_terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
#endif
}

} // namespace core::platform
