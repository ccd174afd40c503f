// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;
class QProcess;

namespace core {

// Brings a station program's window back to the front: sent by a second start of the same
// program, and to the client by an operation test when it closes.
inline constexpr int RestoreClientMessage = 0x2408;

// The window classes of the station programs on one machine. On Windows a program announces
// its class as a window of that class, and a message is posted to that window. Elsewhere it is a
// local server of the user running it; "a window of the class exists" means a program of this
// user answers under that name, and posting a message means sending its number.
class StationLink : public QObject
{
    Q_OBJECT
public:
    static QString clientClass() { return QStringLiteral("tandreltest"); }
    static QString fileTaskClass() { return QStringLiteral("WinTest"); }
    static QString sheetTaskClass() { return QStringLiteral("SheetTask"); }

    // Announces `windowClass` while the object lives. The name is taken only when no program
    // listens on it: a socket left behind by a program that ended without cleaning up is
    // replaced, one that answers or is too busy to answer at once is not.
    explicit StationLink(const QString& windowClass, QObject* parent = nullptr);
    ~StationLink() override;

    bool isAnnounced() const;

    // The name a class is announced under for the user running this program: a window class on
    // Windows, elsewhere a local server's; empty when there is no private folder to hold it (see
    // platform::runtimeFolder).
    static QString serverName(const QString& windowClass);
    // A program of this user holds the class: it answers, or is alive but too busy to.
    static bool exists(const QString& windowClass);
    // Sends `message` to the program of that class; false when none answers.
    static bool post(const QString& windowClass, int message);

signals:
    void messageReceived(int message);

private:
#ifdef Q_OS_WIN
    void* m_claim = nullptr;  // HANDLE of the class's named mutex
    void* m_window = nullptr; // HWND
    std::wstring m_windowClass;
#else
    void announce(const QString& name);
    void acceptConnections();
    void readMessages(QLocalSocket* socket);

    QLocalServer* m_server;
#endif
};

// Whether FileTask or SheetTask runs for this user: its work folder is in use.
bool operationTestRunning();

// Calls `done` once a program announces `windowClass`, or when `limit` has passed first. Polls
// on `context`'s thread; nothing is called after `context` is gone.
void whenAnnounced(const QString& windowClass, std::chrono::milliseconds limit, QObject* context,
                   std::function<void()> done);

// The program of an operation test ("FileTask", "SheetTask"): c:\windows\NAME.exe on Windows,
// elsewhere the program of that name beside this one.
QString operationTestProgram(const QString& name);
// What the started program finds at the end of its command line: 14 blanks and the mark id.
QString operationTestParameters(const QString& markId);
// The mark id at the end of an operation test's command line: the last 16 characters, without
// blanks and control characters around them, as a whole number in decimal. Empty when they do
// not read as one.
QString markIdFromCommandLine(const QString& commandLine);
// Gives `process` the parameter string as an operation test gets it from the client: on Windows
// onto the command line as it stands, blanks and all, elsewhere as its one argument.
void setOperationTestParameters(QProcess& process, const QString& parameters);
// Starts the program detached; the client does not wait for it. False when it did not start.
bool startOperationTest(const QString& name, const QString& markId);
// Tests put stand-ins for the operation tests into a folder of their own; empty restores the
// real place.
void setOperationTestFolder(const QString& folder);

} // namespace core
