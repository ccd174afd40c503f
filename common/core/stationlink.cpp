// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stationlink.h"

#include "core/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace core {

namespace {

// How often a start that is awaited looks for the announcement.
constexpr std::chrono::milliseconds kPollInterval{100};

QString& testFolder()
{
    static QString folder;
    return folder;
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

#ifdef Q_OS_WIN
// The message a link's window takes; the number posted rides in wParam.
constexpr UINT kLinkMessage = WM_APP + 0x2408;

std::wstring windowClassName(const QString& windowClass)
{
    return StationLink::serverName(windowClass).toStdWString();
}

// Windows of a session are the session's own: another user's programs cannot see or post to
// them, and a window ends with its program, so none is ever left behind.
HWND findWindow(const std::wstring& className)
{
    return FindWindowExW(HWND_MESSAGE, nullptr, className.c_str(), nullptr);
}

LRESULT CALLBACK linkWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kLinkMessage) {
        auto* link = reinterpret_cast<StationLink*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (link)
            emit link->messageReceived(int(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
#else
// Long enough for a program that is busy but alive; a missing one fails at once.
constexpr int kConnectMs = 1000;
// A message is a number on a line of its own; anything longer is not one of ours.
constexpr qint64 kLongestLine = 32;
// How long a start waits for another start of the same class to finish taking the name.
constexpr int kTurnMs = 5000;

enum class Probe {
    Answers,
    Busy,    // a program listens but does not take the connection in time
    Stale,   // something is at the name, and nobody listens there
    Missing, // nothing at the name, or no name
};

Probe probe(const QString& name)
{
    if (name.isEmpty())
        return Probe::Missing;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kConnectMs)) {
        socket.disconnectFromServer();
        return Probe::Answers;
    }
    switch (socket.error()) {
    case QLocalSocket::ServerNotFoundError:
        return Probe::Missing;
    case QLocalSocket::ConnectionRefusedError:
        return Probe::Stale;
    default:
        return Probe::Busy;
    }
}
#endif

} // namespace

#ifdef Q_OS_WIN
StationLink::StationLink(const QString& windowClass, QObject* parent)
    : QObject(parent), m_windowClass(windowClassName(windowClass))
{
    // The first program of a class keeps it, and a second start leaves it alone: taking a named
    // mutex is the one step in which two starts at the same moment cannot both win.
    m_claim = CreateMutexW(nullptr, FALSE, (L"Local\\" + m_windowClass).c_str());
    if (!m_claim || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (m_claim)
            CloseHandle(m_claim);
        m_claim = nullptr;
        return;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = linkWindowProcedure;
    wc.hInstance = instance;
    wc.lpszClassName = m_windowClass.c_str();
    HWND window = nullptr;
    if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        window = CreateWindowExW(0, m_windowClass.c_str(), m_windowClass.c_str(), 0, 0, 0, 0, 0,
                                 HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) {
        const DWORD error = GetLastError();
        qWarning("StationLink: %ls is not announced (error %lu)", qUtf16Printable(windowClass),
                 error);
        return;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_window = window;
}

StationLink::~StationLink()
{
    if (m_window) {
        DestroyWindow(static_cast<HWND>(m_window));
        UnregisterClassW(m_windowClass.c_str(), GetModuleHandleW(nullptr));
    }
    if (m_claim)
        CloseHandle(m_claim);
}

bool StationLink::isAnnounced() const
{
    return m_window != nullptr;
}

bool StationLink::exists(const QString& windowClass)
{
    return findWindow(windowClassName(windowClass)) != nullptr;
}

bool StationLink::post(const QString& windowClass, int message)
{
    const HWND window = findWindow(windowClassName(windowClass));
    return window && PostMessageW(window, kLinkMessage, WPARAM(message), 0);
}
#else
StationLink::StationLink(const QString& windowClass, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &StationLink::acceptConnections);
    const QString name = serverName(windowClass);
    if (name.isEmpty()) {
        qWarning("StationLink: no private folder for the name of %ls; it is not announced",
                 qUtf16Printable(windowClass));
        return;
    }
    announce(name);
}

StationLink::~StationLink() = default;

void StationLink::announce(const QString& name)
{
    // Starts of one class take turns, so that looking at the name and taking it is one step:
    // no start sees another's socket between its creation and its first answer.
    QLockFile turn(name + QStringLiteral(".lock"));
    if (!turn.tryLock(kTurnMs))
        return;
    if (m_server->listen(name) || m_server->serverError() != QAbstractSocket::AddressInUseError)
        return;
    // Only a socket that refuses every connection is left over from a program that ended
    // without cleaning up; a busy program's socket, or anything else there, stays.
    if (probe(name) != Probe::Stale || !platform::isLocalSocket(name))
        return;
    QFile::remove(name);
    m_server->listen(name);
}

bool StationLink::isAnnounced() const
{
    return m_server->isListening();
}

bool StationLink::exists(const QString& windowClass)
{
    const Probe p = probe(serverName(windowClass));
    return p == Probe::Answers || p == Probe::Busy;
}

bool StationLink::post(const QString& windowClass, int message)
{
    const QString name = serverName(windowClass);
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(QByteArray::number(message) + '\n');
    socket.flush();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return true;
}

void StationLink::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessages(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readMessages(socket);
    }
}

void StationLink::readMessages(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        bool ok = false;
        const int message = socket->readLine(kLongestLine + 1).trimmed().toInt(&ok);
        if (ok)
            emit messageReceived(message);
    }
    if (socket->bytesAvailable() > kLongestLine)
        socket->abort();
}

#endif

QString StationLink::serverName(const QString& windowClass)
{
    const QString name = windowClass + u'-' + platform::userKey();
#ifdef Q_OS_WIN
    return name;
#else
    // A folder only this user may enter: no other user can take the name first or answer in
    // our place.
    const QString dir = platform::runtimeFolder();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name);
#endif
}

bool operationTestRunning()
{
    return StationLink::exists(StationLink::fileTaskClass()) ||
           StationLink::exists(StationLink::sheetTaskClass());
}

void whenAnnounced(const QString& windowClass, std::chrono::milliseconds limit, QObject* context,
                   std::function<void()> done)
{
    auto* poll = new QTimer(context);
    QElapsedTimer since;
    since.start();
    QObject::connect(poll, &QTimer::timeout, context,
                     [poll, since, windowClass, limit, done = std::move(done)] {
                         if (!since.hasExpired(limit.count()) && !StationLink::exists(windowClass))
                             return;
                         poll->stop();
                         poll->deleteLater();
                         done();
                     });
    poll->start(kPollInterval);
}

QString operationTestProgram(const QString& name)
{
    if (!testFolder().isEmpty())
        return QDir(testFolder()).filePath(name);
#ifdef Q_OS_WIN
    // Installed beside the client (Program Files); a lab that copied them into the Windows
    // folder by hand, as older set-ups did, still works.
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".exe"));
    if (QFileInfo::exists(beside))
        return QDir::toNativeSeparators(beside);
    return QStringLiteral("c:\\windows\\") + name + QStringLiteral(".exe");
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
#endif
}

QString operationTestParameters(const QString& markId)
{
    return QString(14, u' ') + markId;
}

QString markIdFromCommandLine(const QString& commandLine)
{
    QString tail = commandLine.right(16);
    while (!tail.isEmpty() && isBlankOrControl(tail.front()))
        tail.remove(0, 1);
    while (!tail.isEmpty() && isBlankOrControl(tail.back()))
        tail.chop(1);
    if (tail.isEmpty())
        return {};
    for (QChar c : std::as_const(tail))
        if (c < u'0' || c > u'9')
            return {};
    bool ok = false;
    const qlonglong id = tail.toLongLong(&ok);
    return ok ? QString::number(id) : QString();
}

void setOperationTestParameters(QProcess& process, const QString& parameters)
{
#ifdef Q_OS_WIN
    // As the shell passes a parameter string; an argument of its own would be quoted.
    process.setNativeArguments(parameters);
#else
    process.setArguments({parameters});
#endif
}

bool startOperationTest(const QString& name, const QString& markId)
{
    QProcess process;
    process.setProgram(operationTestProgram(name));
    setOperationTestParameters(process, operationTestParameters(markId));
    return process.startDetached();
}

void setOperationTestFolder(const QString& folder)
{
    testFolder() = folder;
}

} // namespace core
