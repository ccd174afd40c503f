// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stationlink.h"
#include "formmain.h"
#include "gui/taskmain.h"

// Describes the FileTask program by its name, its window class and a factory making the main
// window from a command line.
gui::TaskProgram gui::taskProgram()
{
    return {QStringLiteral("FileTask"), core::StationLink::fileTaskClass(),
            [](const QString& commandLine) {
                return std::make_unique<filetask::FormMain>(commandLine);
            }};
}
