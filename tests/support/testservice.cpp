// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testservice.h"

#include "service/instance.h"
#include "support/testdb.h"

#include <QHostAddress>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace testservice {

namespace {

// Runs one exam service inside the test program, on a thread with its own event loop. The instance
// is started, changed and ended through onServiceThread(), which hands a function to `home` and
// blocks until it has run, so the test's thread can read `instance` and `port` afterwards without
// a lock. start() takes the database from testdb::settings(), so testdb::setUp() comes first;
// stop() ends the instance on its thread and then the thread itself.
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

} // namespace

void start(const Options& options)
{
    // Replaces a service still running, as there is one State for the program.
    stop();
    State& s = state();
    s.thread = std::make_unique<QThread>();
    s.thread->setObjectName(u"examd-http"_s);
    s.home = new QObject;
    s.home->moveToThread(s.thread.get());
    // Deletes `home` as its thread ends, which is why stop() merely clears the pointer.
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
        // Port 0 in the configuration lets the system choose, so the real port is known only now.
        s.port = s.instance ? s.instance->port() : 0;
    });
    if (!s.instance)
        qFatal("testservice: the service did not start: %s", qPrintable(error));
    testdb::setService(endpoint());
    writeServiceSetting(endpoint());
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
    // Destroying a QThread that still runs ends the program, so its end is awaited first.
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

void setLimits(const Options& options)
{
    State& s = state();
    if (!s.instance)
        return;
    onServiceThread([&] { s.instance->setLimits(options.limits, options.traffic); });
}

} // namespace testservice
