// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/await.h"

#include "core/dbworker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

namespace gui {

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
