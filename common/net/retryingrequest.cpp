// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/retryingrequest.h"

#include "net/service.h"

#include <algorithm>

namespace net {

// Repeats one request until the service stores or refuses it. Each attempt posts the same name and
// body; a busy or unreachable service starts the single-shot timer, whose timeout makes the next
// attempt. Success and refusal start no timer, so both are final.
RetryingRequest::RetryingRequest(const QString& name, const QJsonObject& body, QObject* parent,
                                 int timeoutMs)
    : QObject(parent), m_name(name), m_body(body), m_timeoutMs(timeoutMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RetryingRequest::attempt);
}

void RetryingRequest::setRetryInterval(int firstMs, int lastMs)
{
    m_firstMs = firstMs;
    // A last pause below the first is raised to it, so the cap never shortens the first pause.
    m_lastMs = std::max(firstMs, lastMs);
}

void RetryingRequest::start()
{
    // Works once: in any other state the call does nothing.
    if (m_state == State::Idle)
        attempt();
}

void RetryingRequest::attempt()
{
    m_state = State::Trying;
    ++m_attempts;
    Service::instance().post(
        m_name, m_body, this,
        [this](const Result& r) {
            switch (r.kind) {
            case Result::Kind::Ok:
                m_state = State::Stored;
                m_reply = r.body;
                emit stored(m_reply);
                return;
            case Result::Kind::Refused:
                m_state = State::Failed;
                emit failed(r.text);
                return;
            case Result::Kind::Busy:
            case Result::Kind::Unreachable: {
                m_state = State::Waiting;
                // Doubling pauses, so that a lab of stations does not knock all at once.
                int pause = m_firstMs;
                // With 1000 and 10000 ms the third failure waits 4000, and the fifth reaches 16000
                // and is cut to 10000.
                for (int i = 1; i < m_attempts && pause < m_lastMs; ++i)
                    pause *= 2;
                pause = std::min(pause, m_lastMs);
                if (r.kind == Result::Kind::Busy)
                    pause = std::max(pause, r.retryAfterMs);
                m_timer.start(pause);
                emit waiting(r.text, m_attempts);
                return;
            }
            }
        },
        m_timeoutMs);
}

} // namespace net
