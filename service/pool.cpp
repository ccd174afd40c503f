// SPDX-License-Identifier: GPL-3.0-or-later
#include "pool.h"

#include "core/database.h"
#include "limits.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace service {

namespace {

// How often a worker whose database is out of reach tries to open its connection again.
constexpr qint64 kReopenGapMs = 1000;
// The most answers one transaction takes: enough for a flood, small enough that one
// refused piece or a failed batch costs little.
constexpr int kBatchMost = 64;

} // namespace

struct Pool::Ticket
{
    Request request;
    Done done;
    qint64 queued = 0;
    qint64 deadline = 0;
    bool answered = false;              // the pool's thread only
    std::atomic<bool> abandoned{false}; // answered 503 already: a worker skips it
};

class Pool::Worker : public QThread
{
public:
    explicit Worker(Pool* pool, int index) : m_pool(pool)
    {
        setObjectName(u"examd-db-%1"_s.arg(index));
    }
    core::db::RoundTripWatch watch;

protected:
    void run() override;

private:
    bool connected();
    Pool* m_pool;
    QElapsedTimer m_sinceTry;
    bool m_reported = false;
};

bool Pool::Worker::connected()
{
    if (core::db::openedWith())
        return true; // open, or set up and healing by itself
    if (m_sinceTry.isValid() && m_sinceTry.elapsed() < kReopenGapMs)
        return false;
    m_sinceTry.start();
    core::Settings s = m_pool->m_options.server;
    s.timeouts.statementSeconds = m_pool->m_options.statementSeconds;
    const core::db::OpenResult r = core::db::openHealing(s);
    if (!r.ok && !m_reported)
        qWarning("examd: %s: the database connection failed: %s", qPrintable(objectName()),
                 qPrintable(r.error));
    m_reported = !r.ok;
    return core::db::openedWith().has_value();
}

void Pool::Worker::run()
{
    core::db::setRoundTripWatch(&watch);
    connected();
    while (const std::shared_ptr<Ticket> first = m_pool->take()) {
        // Answers waiting behind the first share its transaction: under load the disk flushes
        // once for many.
        std::vector<std::shared_ptr<Ticket>> tickets{first};
        if (connected() && batchable(first->request))
            m_pool->takeAlike(tickets);
        std::vector<Request> requests;
        for (const auto& t : tickets) {
            // The ticket waits for its deadline after the reply; a hand-in's body need not.
            requests.push_back(std::move(t->request));
            t->request = {};
        }
        std::vector<Reply> replies(tickets.size(), unavailable());
        if (connected()) {
            core::db::workBegins();
            try {
                Limits limits;
                {
                    std::lock_guard lock(m_pool->m_mutex);
                    limits = m_pool->m_limits;
                }
                if (tickets.size() == 1)
                    replies[0] = handle(requests[0], limits);
                else
                    replies = handleTogether(requests, limits);
            } catch (...) {
                std::fill(
                    replies.begin(), replies.end(),
                    Reply{500, {{u"error"_s, u"考试服务器处理这个请求时出错了，请稍后再试。"_s}}});
            }
            core::db::workEnds();
        }
        for (std::size_t i = 0; i < tickets.size(); ++i)
            QMetaObject::invokeMethod(
                m_pool,
                [pool = m_pool, t = tickets[i], reply = replies[i]] { pool->deliver(t, reply); },
                Qt::QueuedConnection);
        m_pool->m_running -= int(tickets.size());
    }
    core::db::close();
    core::db::setRoundTripWatch(nullptr);
}

Reply Pool::unavailable()
{
    return {503, {{u"error"_s, u"数据库暂时无法访问，请稍后再试。"_s}}};
}

Pool::Pool(const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_limits(options.limits)
{
    // The database ends a statement after statementSeconds; past that and a margin the
    // station is told, whether or not the database ever answers.
    m_deadlineMs = (qint64(options.statementSeconds) + 2) * 1000;
    m_expiry.setInterval(100);
    connect(&m_expiry, &QTimer::timeout, this, &Pool::expire);
    const int n = std::max(1, options.workers);
    for (int i = 0; i < n; ++i) {
        m_workers.push_back(std::make_unique<Worker>(this, i + 1));
        m_workers.back()->start();
    }
    m_watchdog = std::thread([this] { watchOver(); });
}

Pool::~Pool()
{
    stop();
}

void Pool::setLimits(const Limits& limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

void Pool::submit(Request request, Done done)
{
    auto t = std::make_shared<Ticket>();
    t->request = std::move(request);
    t->done = std::move(done);
    t->queued = steadyMs();
    t->deadline = t->queued + m_deadlineMs;
    if (m_draining) {
        deliver(t, unavailable());
        return;
    }
    m_deadlines.push_back(t);
    if (!m_expiry.isActive())
        m_expiry.start();
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(t);
    }
    m_wake.notify_one();
}

std::shared_ptr<Pool::Ticket> Pool::take()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_ending)
            return {};
        auto pick = m_queue.begin();
        // Under a burst of logins, papers and hand-ins the answers stay quick, and nothing
        // waits for them for long.
        if (!answersFirst((*pick)->request) &&
            steadyMs() - (*pick)->queued < m_options.answersFirstMs) {
            const auto answer = std::find_if(m_queue.begin(), m_queue.end(), [](const auto& q) {
                return answersFirst(q->request) && !q->abandoned.load();
            });
            if (answer != m_queue.end())
                pick = answer;
        }
        std::shared_ptr<Ticket> t = std::move(*pick);
        m_queue.erase(pick);
        if (t->abandoned.load())
            continue; // answered 503 already
        ++m_running;
        return t;
    }
}

void Pool::takeAlike(std::vector<std::shared_ptr<Ticket>>& tickets)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end() && int(tickets.size()) < kBatchMost;) {
        if ((*it)->abandoned.load() || !batchable((*it)->request)) {
            ++it;
            continue;
        }
        tickets.push_back(std::move(*it));
        it = m_queue.erase(it);
        ++m_running;
    }
}

void Pool::deliver(const std::shared_ptr<Ticket>& t, const Reply& reply)
{
    if (t->answered || m_stopped)
        return; // answered 503 already: the late reply is dropped
    t->answered = true;
    t->abandoned = true;
    const Done done = std::move(t->done);
    t->done = nullptr;
    if (done)
        done(reply);
}

void Pool::expire()
{
    const qint64 now = steadyMs();
    while (!m_deadlines.empty() &&
           (m_deadlines.front()->answered || m_deadlines.front()->deadline <= now)) {
        const std::shared_ptr<Ticket> t = std::move(m_deadlines.front());
        m_deadlines.pop_front();
        if (!t->answered)
            deliver(t, unavailable());
    }
    if (m_deadlines.empty())
        m_expiry.stop();
}

void Pool::drain()
{
    m_draining = true;
    std::deque<std::shared_ptr<Ticket>> waiting;
    {
        std::lock_guard lock(m_mutex);
        waiting.swap(m_queue);
    }
    for (const auto& t : waiting)
        deliver(t, unavailable());
}

// A statement a hung server never answers (its processes stopped, its machine still up) holds
// a worker past any timeout of the server's own: its connection is cut, and the worker heals.
void Pool::watchOver()
{
    std::unique_lock lock(m_mutex);
    while (!m_watchEnding) {
        m_watchWake.wait_for(lock, std::chrono::milliseconds(250));
        for (const auto& w : m_workers) {
            const qint64 since = w->watch.quietSinceMs.load();
            if (since < 0 || steadyMs() - since <= m_deadlineMs)
                continue;
            w->watch.quietSinceMs = steadyMs(); // the healing gets a full bound of its own
            lock.unlock();
            qWarning("examd: %s: no answer from the database for %lld ms, connection cut",
                     qPrintable(w->objectName()), static_cast<long long>(m_deadlineMs));
            core::db::cut(w->watch);
            lock.lock();
        }
    }
}

bool Pool::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ending && m_workers.empty())
            return true;
        m_ending = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_draining = true;
    m_stopped = true;
    bool all = true;
    for (const auto& w : m_workers) {
        if (w->wait(3000))
            continue;
        core::db::cut(w->watch); // a statement still waiting for a server that hangs
        if (!w->wait(5000))
            all = false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_watchEnding = true;
    }
    m_watchWake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    if (!all) {
        // Left to the end of the process: destroying a running thread would abort it.
        for (auto& w : m_workers)
            if (w->isRunning())
                (void)w.release();
    }
    m_workers.clear();
    m_deadlines.clear();
    m_expiry.stop();
    return all;
}

} // namespace service
