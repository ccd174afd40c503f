// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <algorithm>
#include <functional>

namespace service {

// Milliseconds of a clock that never jumps: the service's deadlines and rates.
qint64 steadyMs();

// What one address may ask of the service, and what the service holds at most in all.
struct Traffic
{
    double requestsPerSecond = 20; // the rate a station keeps up for long
    int burst = 60;                // requests it may send at once after a quiet while
    int concurrentPerAddress = 8;  // requests of one address being decided at once
    int maxConnections = 2000;     // connections of all addresses
    int idleSeconds = 60;          // a connection with nothing to do is closed
    int readSeconds = 30;          // a request must arrive whole within this time

    // Connections of one address at once: a station's client keeps up to six per service,
    // and a few more may still be closing.
    int connectionsPerAddress() const { return std::max(2, concurrentPerAddress * 2); }
};

// The per-address bounds: a token bucket for the rate, counters for requests and connections
// at once. Plain and single-threaded (the HTTP thread); time comes from `clock` (ms), so tests
// can drive it.
class AddressLimits
{
public:
    using Clock = std::function<qint64()>;
    struct Decision
    {
        bool admitted = true;
        int retryAfterSeconds = 0; // when refused: when to try again, at least 1
        QString why;               // when refused: for the log
    };

    explicit AddressLimits(const Traffic& traffic = {}, Clock clock = {});
    void setTraffic(const Traffic& traffic);
    const Traffic& traffic() const { return m_traffic; }

    // A connection from `address` opens; refused past the per-address or the total bound.
    // Only an admitted one is closed again with closeConnection().
    Decision openConnection(const QHostAddress& address);
    void closeConnection(const QHostAddress& address);

    // A request of `address` arrives; refused when its bucket is empty or it already has
    // its number of requests at once. Only an admitted one ends with endRequest().
    Decision beginRequest(const QHostAddress& address);
    void endRequest(const QHostAddress& address);
    // What a request did beyond its own token (several answers at once), taken after it: the
    // bucket may go below empty, and the address then waits the longer.
    void charge(const QHostAddress& address, double tokens);

    int connections() const { return m_connections; }
    int connections(const QHostAddress& address) const;
    int requests(const QHostAddress& address) const;
    // Addresses still remembered (for tests of the cleanup).
    int remembered() const { return int(m_entries.size()); }

    // Forgets addresses with nothing open whose bucket has filled up again.
    void sweep();

    // An IPv4-mapped IPv6 address as plain IPv4: one station is one address.
    static QHostAddress plain(const QHostAddress& address);

private:
    struct Entry
    {
        double tokens = 0;
        qint64 refilledMs = 0;
        int requests = 0;
        int connections = 0;
    };
    Entry& entry(const QHostAddress& address);
    void refill(Entry& e, qint64 now) const;
    static QString key(const QHostAddress& address);

    Traffic m_traffic;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
    int m_connections = 0;
};

} // namespace service
