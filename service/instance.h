// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "config.h"

#include <QString>

#include <memory>

namespace service {

class Pool;
class Server;

// A running service: its pool and its HTTP side, on the thread that starts it (examd's main
// thread; in tests a thread of their own). It answers as soon as it listens, while the pool
// may still be connecting.
class Instance
{
public:
    // Null with the reason (a line for stderr) when it cannot listen or read its certificate.
    static std::unique_ptr<Instance> start(const Config& config, QString* error);
    ~Instance();

    quint16 port() const { return m_port; }
    Server& server() { return *m_server; }
    Pool& pool() { return *m_pool; }
    // New limits for the requests to come (from the instance's thread).
    void setLimits(const Limits& limits, const Traffic& traffic);

    // Ends it cleanly: stops listening, lets the running requests finish within `graceMs`
    // (their replies are sent), closes the connections and the database connections. False
    // when a worker could not be ended (a database that hangs): then exit the process at once.
    bool stop(int graceMs);

private:
    Instance() = default;
    std::unique_ptr<Pool> m_pool;
    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
    bool m_stopped = false;
};

} // namespace service
