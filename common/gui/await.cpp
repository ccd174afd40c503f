// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/await.h"

#include "core/dbworker.h"
#include "net/service.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

namespace gui {

namespace {

// Shows the busy cursor when the wait outlasts a moment, and restores it.
class BusyCursor
{
public:
    BusyCursor()
    {
        m_later.setSingleShot(true);
        QObject::connect(&m_later, &QTimer::timeout, [this] {
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
            m_busy = true;
        });
        m_later.start(300);
    }
    ~BusyCursor()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    QTimer m_later;
    bool m_busy = false;
};

} // namespace

QJsonObject request(const QString& name, const QJsonObject& body, int timeoutMs)
{
    BusyCursor cursor;
    return net::call(name, body, timeoutMs);
}

void await(const std::function<void()>& statements)
{
    bool busy = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&busy] {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        busy = true;
    });
    later.start(300);
    struct Restore
    {
        bool& busy;
        ~Restore()
        {
            if (busy)
                QGuiApplication::restoreOverrideCursor();
        }
    } restore{busy};
    core::worker::run(statements);
}

void settle(const std::function<bool()>& busy, int maxMs)
{
    QElapsedTimer waited;
    waited.start();
    QTimer wake; // WaitForMoreEvents would sleep past the limit without it
    wake.start(20);
    while (busy() && waited.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
}

} // namespace gui
