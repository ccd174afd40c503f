// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

namespace net {

// A request that must arrive, such as a score or a hand-in. It is sent at once; while no
// service answers (or the one that does is busy) it is kept and sent again on a timer until
// the service has it. The service treats a repeat as the same write, so a reply lost on its way
// back does no harm. A refusal ends it: trying again would not help.
class RetryingRequest : public QObject
{
    Q_OBJECT
public:
    RetryingRequest(const QString& name, const QJsonObject& body, QObject* parent = nullptr,
                    int timeoutMs = 0);

    // The first try, at once; its outcome is signalled when the service has answered.
    void start();

    bool isStored() const { return m_state == State::Stored; }
    bool isWaiting() const { return m_state == State::Waiting; }
    bool isTrying() const { return m_state == State::Trying; }
    int attempts() const { return m_attempts; }
    const QJsonObject& reply() const { return m_reply; }

    // The pause between tries grows from `firstMs` to `lastMs` (1 s to 5 s unless set).
    void setRetryInterval(int firstMs, int lastMs);

signals:
    void stored(const QJsonObject& reply);
    // A try found no service (or a busy one); another follows. `reason` says so plainly.
    void waiting(const QString& reason, int attempts);
    // The service refused the request; `text` is its reason.
    void failed(const QString& text);

private:
    enum class State { Idle, Trying, Waiting, Stored, Failed };
    void attempt();

    QString m_name;
    QJsonObject m_body;
    int m_timeoutMs = 0;
    QJsonObject m_reply;
    QTimer m_timer;
    State m_state = State::Idle;
    int m_attempts = 0;
    int m_firstMs = 1000;
    int m_lastMs = 5000;
};

} // namespace net
