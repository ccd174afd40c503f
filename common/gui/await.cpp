#include "gui/await.h"

#include "core/dbworker.h"

#include <QCursor>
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

} // namespace gui
