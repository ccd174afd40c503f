// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits.h"

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace service {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An empty `clock` falls back to steadyMs.
AddressLimits::AddressLimits(const Traffic& traffic, Clock clock)
    : m_traffic(traffic), m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
}

void AddressLimits::setTraffic(const Traffic& traffic)
{
    m_traffic = traffic;
    const qint64 now = m_clock();
    for (Entry& e : m_entries) {
        // The time since the last refill is credited at the new rate. A lower burst cuts buckets
        // at once (60 tokens become 10 for a burst of 10), while a higher one only lets them fill
        // further.
        refill(e, now);
        e.tokens = std::min(e.tokens, double(m_traffic.burst));
    }
}

QHostAddress AddressLimits::plain(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 a = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(a);
    QHostAddress copy = address;
    copy.setScopeId({}); // one interface or another, the same machine
    return copy;
}

QString AddressLimits::key(const QHostAddress& address)
{
    return plain(address).toString();
}

AddressLimits::Entry& AddressLimits::entry(const QHostAddress& address)
{
    const QString k = key(address);
    auto it = m_entries.find(k);
    // An unknown address starts with a full bucket, the same state sweep() requires before it
    // forgets one, so forgetting changes nothing for the address. The returned reference points
    // into the hash and must not be kept across another insertion.
    if (it == m_entries.end()) {
        Entry e;
        e.tokens = m_traffic.burst;
        e.refilledMs = m_clock();
        it = m_entries.insert(k, e);
    }
    return *it;
}

void AddressLimits::refill(Entry& e, qint64 now) const
{
    // A clock that steps back adds nothing. At 20 requests per second, 250 ms add 5 tokens, up to
    // the burst.
    const qint64 elapsed = std::max<qint64>(0, now - e.refilledMs);
    e.tokens = std::min(double(m_traffic.burst),
                        e.tokens + double(elapsed) * m_traffic.requestsPerSecond / 1000.0);
    e.refilledMs = now;
}

AddressLimits::Decision AddressLimits::openConnection(const QHostAddress& address)
{
    // Checked before entry(), so a refusal here does not create an entry for the address.
    if (m_connections >= m_traffic.maxConnections)
        return {false, 1, u"too many connections in all"_s};
    Entry& e = entry(address);
    if (e.connections >= m_traffic.connectionsPerAddress())
        return {false, 1, u"too many connections"_s};
    ++e.connections;
    ++m_connections;
    return {};
}

void AddressLimits::closeConnection(const QHostAddress& address)
{
    const auto it = m_entries.find(key(address));
    // A close without a counted open is ignored, which keeps both counters in step and above zero.
    if (it == m_entries.end() || it->connections <= 0)
        return;
    --it->connections;
    --m_connections;
}

AddressLimits::Decision AddressLimits::beginRequest(const QHostAddress& address)
{
    Entry& e = entry(address);
    // Checked before the bucket, so this refusal costs no token.
    if (e.requests >= m_traffic.concurrentPerAddress)
        return {false, 1, u"too many requests at once"_s};
    refill(e, m_clock());
    if (e.tokens < 1.0) {
        // The wait is the time until one whole token is there: at -59 tokens and 20 per second, 60
        // / 20 = 3 seconds. The floor on the rate keeps a rate of zero from dividing by zero.
        const double rate = std::max(m_traffic.requestsPerSecond, 0.001);
        const int wait = int(std::ceil((1.0 - e.tokens) / rate));
        return {false, std::max(1, wait), u"too many requests per second"_s};
    }
    e.tokens -= 1.0;
    ++e.requests;
    return {};
}

void AddressLimits::charge(const QHostAddress& address, double tokens)
{
    if (tokens <= 0)
        return;
    Entry& e = entry(address);
    // Refilling comes first so that the cap cannot swallow the charge: with 55 of 60 tokens, 20
    // due and a charge of 10, this leaves 50, whereas charging first would end at 60.
    refill(e, m_clock());
    e.tokens -= tokens;
}

void AddressLimits::endRequest(const QHostAddress& address)
{
    const auto it = m_entries.find(key(address));
    if (it != m_entries.end() && it->requests > 0)
        --it->requests;
}

int AddressLimits::connections(const QHostAddress& address) const
{
    return m_entries.value(key(address)).connections;
}

int AddressLimits::requests(const QHostAddress& address) const
{
    return m_entries.value(key(address)).requests;
}

void AddressLimits::sweep()
{
    const qint64 now = m_clock();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Token counts are only brought up to date by a refill, so an idle address would otherwise
        // look as empty as it was at its last request. An address still in debt from charge()
        // stays remembered.
        refill(*it, now);
        if (it->connections == 0 && it->requests == 0 && it->tokens >= m_traffic.burst)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

} // namespace service
