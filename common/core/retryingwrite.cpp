// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/retryingwrite.h"

#include "core/dbworker.h"

#include <algorithm>
#include <memory>

namespace core {

RetryingWrite::RetryingWrite(const QString& sql, Params params, QObject* parent)
    : RetryingWrite([statement = std::make_shared<Statement>(sql, Repeat::Safe),
                     params = std::move(params)] { return statement->exec(params); },
                    parent)
{
}

RetryingWrite::RetryingWrite(std::function<int()> write, QObject* parent)
    : QObject(parent), m_write(std::move(write))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RetryingWrite::attempt);
}

RetryingWrite::~RetryingWrite() = default;

void RetryingWrite::setRetryInterval(int firstMs, int lastMs)
{
    m_firstMs = std::max(1, firstMs);
    m_lastMs = std::max(m_firstMs, lastMs);
}

QString RetryingWrite::noRowText()
{
    return QStringLiteral("没有保存：数据库中找不到要写入的记录。请找老师处理。");
}

void RetryingWrite::start()
{
    if (m_state == State::Idle)
        attempt();
}

void RetryingWrite::attempt()
{
    ++m_attempts;
    m_state = State::Trying;
    auto rows = std::make_shared<int>(0);
    worker::post(
        this, [write = m_write, rows] { *rows = write(); },
        [this, rows](std::exception_ptr error) { tried(error, *rows); });
}

void RetryingWrite::tried(std::exception_ptr error, int rows)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ConnectionLost& e) {
        m_state = State::Waiting;
        // 1 s, 2 s, 4 s, ... up to the last pause: a restarting server is met soon, one that
        // stays away is not asked every second.
        const int shift = std::min(m_attempts - 1, 16);
        m_timer.start(int(std::min<qint64>(m_lastMs, qint64(m_firstMs) << shift)));
        emit waiting(e.text(), m_attempts);
        return;
    } catch (const Failure& e) {
        m_state = State::Failed;
        emit failed(e.text());
        return;
    } catch (const std::exception& e) {
        m_state = State::Failed;
        emit failed(QString::fromLocal8Bit(e.what()));
        return;
    }
    m_rows = rows;
    if (m_rows == 0) {
        // The row to write is not there (deleted, or the id was wrong): nothing was stored.
        m_state = State::Failed;
        emit failed(noRowText());
        return;
    }
    m_state = State::Stored;
    emit stored(m_rows);
}

} // namespace core
