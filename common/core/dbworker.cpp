// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/dbworker.h"

#include "core/database.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace core::worker {

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool sameServer(const Settings& a, const Settings& b)
{
    return a.driver == b.driver && a.dataServer == b.dataServer && a.database == b.database &&
           a.user == b.user && a.password == b.password && a.port == b.port &&
           a.odbcDriver == b.odbcDriver;
}

struct Worker
{
    QThread thread;
    QObject* home = nullptr; // lives on `thread`: work is sent to it

    std::mutex mutex; // guards the fields up to `stopping`
    std::optional<Settings> configured;
    quint64 configuredAs = 0;
    qint64 boundMs = 12000;
    bool stopping = false;
    std::condition_variable wake;
    std::atomic<bool> ending{false}; // work not yet begun is dropped

    // Only on the worker's thread.
    quint64 openedAs = 0;
    bool opened = false;
    QString openError;

    db::RoundTripWatch watch;
    std::thread watchdog;
};

Worker* g_worker = nullptr;

// Cuts a connection whose work has not heard the server for longer than the bound.
void watchOver(Worker* w)
{
    std::unique_lock lock(w->mutex);
    while (!w->stopping) {
        w->wake.wait_for(lock, std::chrono::milliseconds(250));
        const qint64 since = w->watch.quietSinceMs.load();
        if (since < 0 || steadyMs() - since <= w->boundMs)
            continue;
        w->watch.quietSinceMs = steadyMs(); // the healing gets its own full bound
        lock.unlock();
        qWarning("database: no answer from the server for %lld ms, connection cut",
                 static_cast<long long>(w->boundMs));
        db::cut(w->watch);
        lock.lock();
    }
}

void finish();

Worker& worker()
{
    if (!g_worker) {
        auto* w = new Worker;
        w->thread.setObjectName(QStringLiteral("tandrel-db"));
        w->home = new QObject;
        w->home->moveToThread(&w->thread);
        QObject::connect(&w->thread, &QThread::finished, w->home, &QObject::deleteLater);
        w->thread.start();
        w->watchdog = std::thread(watchOver, w);
        g_worker = w;
        qAddPostRoutine(finish);
    }
    return *g_worker;
}

void setConfiguration(Worker& w, const Settings& s)
{
    std::lock_guard lock(w.mutex);
    w.configured = s;
    ++w.configuredAs;
    // The server's own bound comes first; the cut only for a server that cannot give it.
    w.boundMs = (qint64(s.stationStatementSeconds) + 2) * 1000;
}

// A test's main thread opened a connection: the worker works on the same database.
void followMainConnection(Worker& w)
{
    const std::optional<Settings> main = db::openedWith();
    if (!main)
        return;
    {
        std::lock_guard lock(w.mutex);
        if (w.configured && sameServer(*w.configured, *main))
            return;
    }
    setConfiguration(w, *main);
}

// On the worker: opens its connection when the settings changed, then runs the job.
void execute(Worker& w, const std::function<void()>& job)
{
    std::optional<Settings> s;
    quint64 as = 0;
    {
        std::lock_guard lock(w.mutex);
        s = w.configured;
        as = w.configuredAs;
    }
    if (s && as != w.openedAs) {
        w.openedAs = as;
        db::setRoundTripWatch(&w.watch);
        Settings bounded = *s;
        bounded.timeouts.statementSeconds = s->stationStatementSeconds;
        const db::OpenResult r = db::openHealing(bounded);
        w.opened = r.ok;
        w.openError = r.error;
        if (!r.ok)
            qWarning("database connection failed: %s", qPrintable(r.error));
    }
    struct Watched
    {
        Watched() { db::workBegins(); }
        ~Watched() { db::workEnds(); }
    } watched;
    job();
}

void finish()
{
    stop();
}

} // namespace

void configure(const Settings& settings)
{
    setConfiguration(worker(), settings);
}

void post(QObject* context, std::function<void()> job, std::function<void(std::exception_ptr)> done)
{
    Worker& w = worker();
    followMainConnection(w);
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QMetaObject::invokeMethod(
        w.home,
        [&w, job = std::move(job), done = std::move(done), guard, hasContext]() mutable {
            if (w.ending)
                return;
            std::exception_ptr error;
            try {
                execute(w, job);
            } catch (...) {
                error = std::current_exception();
            }
            if (!done)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done = std::move(done), guard, hasContext, error] {
                    if (hasContext && !guard)
                        return;
                    done(error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void run(const std::function<void()>& job)
{
    if (g_worker && QThread::currentThread() == &g_worker->thread) {
        job(); // already on the worker
        return;
    }
    bool finished = false;
    std::exception_ptr error;
    post(nullptr, job, [&](std::exception_ptr e) {
        error = e;
        finished = true;
    });
    // Input waits until the result is there: a second click cannot start the step again.
    // Not a nested QEventLoop: once the program is told to quit, those return at once.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
}

bool connected()
{
    return g_worker && g_worker->opened;
}

QString connectError()
{
    return g_worker ? g_worker->openError : QString();
}

void stop()
{
    Worker* w = g_worker;
    if (!w)
        return;
    g_worker = nullptr;
    w->ending = true;
    QMetaObject::invokeMethod(
        w->home,
        [] {
            db::close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (!w->thread.wait(3000)) {
        db::cut(w->watch); // a statement still waiting for a server that hangs
        w->thread.wait(5000);
    }
    {
        std::lock_guard lock(w->mutex);
        w->stopping = true;
    }
    w->wake.notify_all();
    w->watchdog.join();
    if (w->thread.isRunning())
        return; // still held by the server: left to the end of the process
    delete w;
}

} // namespace core::worker
