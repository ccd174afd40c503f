// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/await.h"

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
