// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testservice.h"

#include "service/instance.h"
#include "support/files.h"
#include "support/testdb.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace testservice {

namespace {

struct State
{
    std::unique_ptr<QThread> thread;
    QObject* home = nullptr;                     // lives on `thread`
    std::unique_ptr<service::Instance> instance; // made, used and ended on `thread`
    quint16 port = 0;
};

State& state()
{
    static State s;
    return s;
}

// Runs `f` on the service's thread and waits for it.
void onServiceThread(const std::function<void()>& f)
{
    QMetaObject::invokeMethod(state().home, f, Qt::BlockingQueuedConnection);
}

// Section [Server] of the settings file gets Service=…, in place of any it had.
void writeService(const QString& value)
{
    const QString path = qEnvironmentVariable("TANDREL_INI");
    if (path.isEmpty())
        qFatal("testservice: TANDREL_INI names no settings file (testdb::setUp first)");
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    file.close();
    QStringList lines = text.split(u'\n');
    static const QRegularExpression serviceKey(u"^\\s*service\\s*="_s,
                                               QRegularExpression::CaseInsensitiveOption);
    lines.removeIf([](const QString& l) { return serviceKey.match(l).hasMatch(); });
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed().compare(u"[Server]"_s, Qt::CaseInsensitive) == 0)
            at = i + 1;
    if (at < 0) {
        lines.prepend(u"[Server]"_s);
        at = 1;
    }
    if (!value.isEmpty())
        lines.insert(at, u"Service="_s + value);
    if (!writeFile(path, lines.join(u'\n').toUtf8()))
        qFatal("testservice: cannot write %s", qPrintable(path));
}

} // namespace

Options defaults()
{
    Options o;
    o.traffic.requestsPerSecond = 1000;
    o.traffic.burst = 1000;
    // The typing windows' tests run their own clocks, minutes in a moment.
    o.limits.typingSlackMs = 24LL * 3600 * 1000;
    return o;
}

void start(const Options& options)
{
    stop();
    State& s = state();
    s.thread = std::make_unique<QThread>();
    s.thread->setObjectName(u"examd-http"_s);
    s.home = new QObject;
    s.home->moveToThread(s.thread.get());
    QObject::connect(s.thread.get(), &QThread::finished, s.home, &QObject::deleteLater);
    s.thread->start();

    service::Config c;
    c.server = testdb::settings();
    c.address = QHostAddress(QHostAddress::LocalHost);
    c.port = 0; // a free one
    c.workers = options.workers;
    c.statementSeconds = options.statementSeconds;
    c.limits = options.limits;
    c.traffic = options.traffic;
    c.certificate = options.certificate;
    c.key = options.key;
    QString error;
    onServiceThread([&] {
        s.instance = service::Instance::start(c, &error);
        s.port = s.instance ? s.instance->port() : 0;
    });
    if (!s.instance)
        qFatal("testservice: the service did not start: %s", qPrintable(error));
    testdb::setService(endpoint());
    writeService(endpoint());
}

void stop()
{
    State& s = state();
    if (!s.thread)
        return;
    onServiceThread([&] {
        if (s.instance && !s.instance->stop(3000))
            qWarning("testservice: a worker of the pool did not end");
        s.instance.reset();
    });
    s.thread->quit();
    s.thread->wait();
    s.thread.reset();
    s.home = nullptr;
    s.port = 0;
    testdb::setService({}); // the file keeps its line until it is written again
}

bool running()
{
    return state().instance != nullptr;
}

quint16 port()
{
    return state().port;
}

QString endpoint()
{
    return u"127.0.0.1:"_s + QString::number(port());
}

void setLimits(const Options& options)
{
    State& s = state();
    if (!s.instance)
        return;
    onServiceThread([&] { s.instance->setLimits(options.limits, options.traffic); });
}

} // namespace testservice
