// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

namespace core {

// A write that must not be lost, such as a score at the end of a test. It is tried at once
// on the database worker (core/dbworker.h); while the server is out of reach it is kept and
// tried again on a timer until it is stored. Only for statements that leave the same result when
// run twice (an update to fixed values): a try cut off by a lost connection is simply run again. A
// write that touches no row stored nothing: it fails with noRowText().
class RetryingWrite : public QObject
{
    Q_OBJECT
public:
    RetryingWrite(const QString& sql, Params params, QObject* parent = nullptr);
    // A write of several statements (one transaction) that leaves the same result when run
    // twice; it returns the rows it touched and throws core::Failure like a statement.
    RetryingWrite(std::function<int()> write, QObject* parent = nullptr);
    ~RetryingWrite() override;

    // The first try, at once; its outcome is signalled when the worker has run it.
    void start();

    bool isStored() const { return m_state == State::Stored; }
    bool isWaiting() const { return m_state == State::Waiting; }
    // A try is on the database worker.
    bool isTrying() const { return m_state == State::Trying; }
    // Rows the statement touched, once stored.
    int rows() const { return m_rows; }
    int attempts() const { return m_attempts; }

    static QString noRowText();

    // The pause between tries grows from `firstMs` to `lastMs` (1 s to 5 s unless set).
    void setRetryInterval(int firstMs, int lastMs);

signals:
    void stored(int rows);
    // A try met a lost connection; another follows. `reason` is the database's text.
    void waiting(const QString& reason, int attempts);
    // The database refused the statement itself (or the write failed for another reason
    // than a lost connection): trying again would not help.
    void failed(const QString& text);

private:
    enum class State { Idle, Trying, Waiting, Stored, Failed };
    void attempt();
    void tried(std::exception_ptr error, int rows);

    std::function<int()> m_write;
    QTimer m_timer;
    State m_state = State::Idle;
    int m_rows = 0;
    int m_attempts = 0;
    int m_firstMs = 1000;
    int m_lastMs = 5000;
};

} // namespace core
