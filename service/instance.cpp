// SPDX-License-Identifier: GPL-3.0-or-later
#include "instance.h"

#include "pool.h"
#include "server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace service {

// Returns null with `error` filled when the certificate cannot be loaded or the port cannot be
// opened. The pool is built before the server, which keeps working through the raw pointer it is
// given here.
std::unique_ptr<Instance> Instance::start(const Config& config, QString* error)
{
    Server::Options http;
    http.limits = config.limits;
    http.traffic = config.traffic;
    if (config.tls()) {
        QSslConfiguration tls;
        if (!loadTls(config, &tls, error))
            return {};
        http.tls = tls;
    }
    Pool::Options work;
    work.server = config.server;
    work.workers = config.workers;
    work.statementSeconds = config.statementSeconds;
    work.limits = config.limits;

    std::unique_ptr<Instance> instance(new Instance);
    instance->m_pool = std::make_unique<Pool>(work);
    instance->m_server = std::make_unique<Server>(instance->m_pool.get(), http);
    QString why;
    instance->m_port = instance->m_server->listen(config.address, config.port, &why);
    // Port 0 means listening failed. The pool's threads already run by now, so they are ended
    // before returning; the destructor's own stop(0) then returns at once.
    if (instance->m_port == 0) {
        *error = u"不能在 %1 上接受连接: %2"_s.arg(config.listenText(), why);
        instance->stop(0);
        return {};
    }
    return instance;
}

Instance::~Instance()
{
    stop(0);
}

void Instance::setLimits(const Limits& limits, const Traffic& traffic)
{
    m_server->setOptions(limits, traffic);
    m_pool->setLimits(limits);
}

bool Instance::stop(int graceMs)
{
    if (m_stopped)
        return true;
    m_stopped = true;
    // New connections end first, then drain() answers the queued requests with 503, so the wait
    // below is only for work already under way.
    m_server->stopListening();
    m_pool->drain();
    QElapsedTimer waited;
    waited.start();
    // Workers post their replies to this thread's event loop, so sleeping without processing
    // events would never deliver them. With a `graceMs` of 0 the loop is skipped.
    while ((m_pool->running() > 0 || m_server->pending() > 0) && waited.elapsed() < graceMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // The replies just sent go out before their connections close.
    QCoreApplication::processEvents();
    m_server->closeConnections();
    const bool ended = m_pool->stop();
    m_server.reset();
    if (ended)
        m_pool.reset();
    else
        (void)m_pool.release(); // its threads still run: left to the end of the process
    return ended;
}

} // namespace service
