// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "api.h"
#include "core/settings.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

// The service's database work: a few worker threads, each with a connection of its own, take
// the requests in the order they came, answers first (answersFirst). The thread that owns the pool
// (the HTTP thread) never waits for them: it gets each reply back through its event loop. A request
// that has not been answered within the statement bound and two seconds is answered 503 there,
// whatever the database does; the worker's late reply is dropped.
class Pool : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        core::Settings server; // [Server]: the database
        int workers = 4;
        int statementSeconds = 10;
        // How long a request may wait while answers that came after it go first.
        qint64 answersFirstMs = 250;
        Limits limits;
    };

    // Starts the workers; they connect in the background.
    explicit Pool(const Options& options, QObject* parent = nullptr);
    ~Pool() override;

    using Done = std::function<void(const Reply&)>;
    // Runs `request` on a worker; `done` gets its reply, or 503 after the bound, on this
    // object's thread, exactly once (never after stop()).
    void submit(Request request, Done done);

    void setLimits(const Limits& limits);
    // The bound after which a request is answered 503 (ms).
    qint64 deadlineMs() const { return m_deadlineMs; }

    // Takes no more work: what is waiting and what comes is answered 503. The running work
    // goes on; its replies still come.
    void drain();
    int running() const { return m_running.load(); }
    // Ends the workers and closes their connections; a worker held by a database that hangs
    // is cut loose first. False when one could not be ended (the process should exit at once).
    bool stop();

    // The reply for a database out of reach.
    static Reply unavailable();

private:
    struct Ticket;
    class Worker;
    void deliver(const std::shared_ptr<Ticket>& ticket, const Reply& reply);
    void expire();
    void watchOver();
    std::shared_ptr<Ticket> take(); // on a worker; null when the pool ends
    // Adds waiting requests that may share the first one's transaction (on a worker).
    void takeAlike(std::vector<std::shared_ptr<Ticket>>& tickets);

    Options m_options;
    qint64 m_deadlineMs = 12000;
    std::vector<std::unique_ptr<Worker>> m_workers;

    // Shared with the workers.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Ticket>> m_queue;
    Limits m_limits;
    bool m_ending = false;
    std::atomic<int> m_running{0};

    // This object's thread only.
    bool m_draining = false;
    bool m_stopped = false;
    std::deque<std::shared_ptr<Ticket>> m_deadlines; // in the order of their deadlines
    QTimer m_expiry;

    std::thread m_watchdog;
    std::condition_variable m_watchWake;
    bool m_watchEnding = false;
};

} // namespace service
