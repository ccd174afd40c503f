// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/exportsave.h"

#include "gui/busywindow.h"
#include "gui/dialogs.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace gui {

// Runs an export's write callback with the window disabled, advances the bar at each progress
// call, then reports success or the error text.
bool saveExport(QWidget* window, QProgressBar* bar, qsizetype rows, const ExportWrite& write)
{
    bar->setMaximum(int(rows) - 1);
    bar->setValue(0);
    QString error;
    bool saved = false;
    {
        // This scope ends before a box is shown, so the window is enabled again by then.
        BusyWindow busy(window);
        saved = write(
            [bar](int) {
                // Counts the calls; the number passed in is ignored.
                bar->setValue(bar->value() + 1);
                QCoreApplication::processEvents();
            },
            &error);
    }
    bar->setValue(0);
    if (!saved) {
        Dialogs::error(window, error);
        return false;
    }
    Dialogs::notice(window, QStringLiteral("数据已经成功保存"));
    return true;
}

} // namespace gui
