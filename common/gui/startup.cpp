// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/startup.h"

#include "gui/dialogs.h"

#include <cstdio>

namespace gui {

// Sends the detailed reason to stderr only; the box shows a fixed text that leaves the reason out.
void stationConnectionFailed(QWidget* parent, const QString& reason)
{
    std::fprintf(stderr, "exam service not reached: %s\n", reason.toUtf8().constData());
    Dialogs::notice(parent, stationConnectFailure(), QStringLiteral("注意!"));
}

} // namespace gui
