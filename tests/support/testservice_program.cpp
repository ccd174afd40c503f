// SPDX-License-Identifier: GPL-3.0-or-later
// The exam service for a build without it (Windows, run under Wine): the Linux build's examd as
// a program of its own, on the test database. Wine starts a Linux program as it is; it is
// given Linux paths, and a pid file that the Wine wrapper reads to end what a crashed test
// left running.
#include "support/testservice.h"

#include "support/files.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace testservice {

namespace {

struct State
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> shell;
    quint16 port = 0;
    Options options;
};

State& state()
{
    static State s;
    return s;
}

// The Linux path of a path of this process: Wine tells it.
QString unixPath(const QString& path)
{
#ifdef Q_OS_WIN
    using Convert = char* (*)(LPCWSTR);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        qFatal("testservice: not under Wine, and no exam service in this build");
    const std::wstring wide = QDir::toNativeSeparators(QDir(path).absolutePath()).toStdWString();
    char* name = convert(wide.c_str());
    if (!name)
        qFatal("testservice: no Linux path for %s", qPrintable(path));
    const QString out = QString::fromUtf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
#else
    return path;
#endif
}

QString configText(const Options& o, quint16 port)
{
    const core::Settings db = testdb::settings();
    QString text = u"[Server]\n"_s;
    if (testdb::backendName() == u"sqlite") {
        text += u"Driver=sqlite\nDatabase=%1\n"_s.arg(unixPath(db.database));
    } else {
        text += u"Driver=postgres\nDataServer=%1\nPort=%2\nUser=%3\nDatabase=%4\nPassword=\n"_s.arg(
            db.dataServer, db.port, db.user, db.database);
    }
    text += u"\n[Service]\nListen=127.0.0.1:%1\n"_s.arg(port);
    auto line = [&text](const QString& key, qint64 value) {
        text += key + u'=' + QString::number(value) + u'\n';
    };
    line(u"Workers"_s, o.workers);
    line(u"StatementSeconds"_s, o.statementSeconds);
    line(u"MaxBodyBytes"_s, o.limits.maxBodyBytes);
    line(u"MaxHandInBytes"_s, o.limits.maxHandInBytes);
    line(u"MaxWorkbookBytes"_s, o.limits.maxWorkbookBytes);
    line(u"RequestsPerSecond"_s, qint64(o.traffic.requestsPerSecond));
    line(u"Burst"_s, o.traffic.burst);
    line(u"ConcurrentPerAddress"_s, o.traffic.concurrentPerAddress);
    line(u"MaxConnections"_s, o.traffic.maxConnections);
    line(u"IdleSeconds"_s, o.traffic.idleSeconds);
    line(u"ReadSeconds"_s, o.traffic.readSeconds);
    line(u"TypingKeysPerSecond"_s, o.limits.pace.keysPerSecond);
    line(u"TypingHeldSeconds"_s, o.limits.pace.heldSeconds);
    line(u"TypingSameIntervalKeys"_s, o.limits.pace.sameIntervalKeys);
    line(u"TypingSlackSeconds"_s, o.limits.typingSlackMs / 1000);
    if (!o.certificate.isEmpty() && !o.key.isEmpty())
        text += u"Certificate=%1\nKey=%2\n"_s.arg(unixPath(o.certificate), unixPath(o.key));
    return text;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("testservice: no free port");
    return probe.serverPort();
}

// Where examd's shell writes its pid: in the folder the Wine wrapper clears up after the test,
// when there is one.
QString pidFile(const State& s)
{
    const QString wrapper = qEnvironmentVariable("EXAM_WINE_PIDS");
    if (wrapper.isEmpty())
        return s.dir->filePath(u"examd.pid"_s);
    return QDir(wrapper).filePath(u"examd-%1.pid"_s.arg(QCoreApplication::applicationPid()));
}

// Runs examd on the port of `s` and waits until it answers.
void launch(State& s)
{
    const QString examd = qEnvironmentVariable("EXAM_HOST_EXAMD");
    if (examd.isEmpty())
        qFatal("testservice: EXAM_HOST_EXAMD names no examd of the Linux build");
    const QString config = s.dir->filePath(u"examd.ini"_s);
    if (!writeFile(config, configText(s.options, s.port).toUtf8()))
        qFatal("testservice: cannot write %s", qPrintable(config));
    s.shell = std::make_unique<QProcess>();
    s.shell->setProcessChannelMode(QProcess::ForwardedChannels);
    // On Windows the command line is the program's: /bin/sh gets its words as written.
    s.shell->setProgram(u"Z:\\bin\\sh"_s);
    s.shell->setArguments({u"-c"_s,
                           u"echo $$ > \"$1\"; export LC_ALL=\"$EXAM_HOST_LC_ALL\"; "
                           u"exec \"$2\" --config \"$3\""_s,
                           u"examd"_s, unixPath(pidFile(s)), examd, unixPath(config)});
    s.shell->start();
    if (!s.shell->waitForStarted(10000))
        qFatal("testservice: cannot start examd: %s", qPrintable(s.shell->errorString()));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, s.port);
        if (probe.waitForConnected(500))
            return;
        QThread::msleep(100);
    }
    qFatal("testservice: examd did not listen on port %d", int(s.port));
}

// Ends the examd of `s`: SIGTERM through the pid it wrote, as its service manager would.
void end(State& s)
{
    if (!s.shell)
        return;
    QFile f(pidFile(s));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray pid = f.readAll().trimmed();
        QProcess::execute(u"Z:\\bin\\kill"_s, {QString::fromLatin1(pid)});
        f.close();
        f.remove();
    }
    // Gone once its port is closed.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, s.port);
        if (!probe.waitForConnected(300))
            break;
        probe.abort();
        QThread::msleep(100);
    }
    s.shell->waitForFinished(1000);
    s.shell.reset();
}

} // namespace

void start(const Options& options)
{
    stop();
    State& s = state();
    s.dir = std::make_unique<QTemporaryDir>();
    s.options = options;
    s.port = freePort();
    launch(s);
    testdb::setService(endpoint());
    writeServiceSetting(endpoint());
}

void stop()
{
    State& s = state();
    end(s);
    s.dir.reset();
    s.port = 0;
    testdb::setService({});
}

bool running()
{
    return state().shell != nullptr;
}

quint16 port()
{
    return state().port;
}

// The program reads its limits once: it starts again with the new ones, on the same port.
void setLimits(const Options& options)
{
    State& s = state();
    if (!s.shell)
        return;
    end(s);
    s.options.limits = options.limits;
    s.options.traffic = options.traffic;
    launch(s);
}

} // namespace testservice
