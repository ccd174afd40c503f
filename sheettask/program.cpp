// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stationlink.h"
#include "formmain.h"
#include "gui/taskmain.h"

gui::TaskProgram gui::taskProgram()
{
    // The factory builds a new form on each call and hands its ownership to the caller.
    return {QStringLiteral("SheetTask"), core::StationLink::sheetTaskClass(),
            [](const QString& commandLine) {
                return std::make_unique<sheettask::FormMain>(commandLine);
            }};
}
