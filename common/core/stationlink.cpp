#include "core/stationlink.h"

#include "core/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

namespace core {

namespace {

// Long enough for a program that is busy but alive; a missing one fails at once.
constexpr int kConnectMs = 1000;
// A message is a number on a line of its own; anything longer is not one of ours.
constexpr qint64 kLongestLine = 32;

QString& testFolder()
{
    static QString folder;
    return folder;
}

} // namespace

StationLink::StationLink(const QString& windowClass, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &StationLink::acceptConnections);
    if (exists(windowClass))
        return;
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: only this user may answer or connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
    const QString name = serverName(windowClass);
    if (m_server->listen(name))
        return;
    // Nobody answers under the name: a program that did not end cleanly left it behind.
    QLocalServer::removeServer(name);
    m_server->listen(name);
}

StationLink::~StationLink() = default;

bool StationLink::isAnnounced() const
{
    return m_server->isListening();
}

QString StationLink::serverName(const QString& windowClass)
{
    const QString name = windowClass + u'-' + platform::userKey();
#ifndef Q_OS_WIN
    // The user's runtime folder (mode 0700): no other user can take the name first or answer
    // in our place.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!dir.isEmpty())
        return QDir(dir).filePath(name);
#endif
    return name;
}

bool StationLink::exists(const QString& windowClass)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(windowClass));
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool StationLink::post(const QString& windowClass, int message)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(windowClass));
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

QString operationTestProgram(const QString& name)
{
    if (!testFolder().isEmpty())
        return QDir(testFolder()).filePath(name);
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\windows\\") + name + QStringLiteral(".exe");
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
#endif
}

QString operationTestParameters(const QString& markId)
{
    return QString(14, u' ') + markId;
}

bool startOperationTest(const QString& name, const QString& markId)
{
    QProcess process;
    process.setProgram(operationTestProgram(name));
#ifdef Q_OS_WIN
    // As the shell passes a parameter string: onto the command line as it stands, blanks and all.
    process.setNativeArguments(operationTestParameters(markId));
#else
    process.setArguments({operationTestParameters(markId)});
#endif
    return process.startDetached();
}

void setOperationTestFolder(const QString& folder)
{
    testFolder() = folder;
}

} // namespace core
