// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/startup.h"

#include "core/database.h"
#include "gui/dialogs.h"

#include <cstdio>

namespace gui {

bool connectAtStartup(QWidget* parent, const QString& failureText, core::Settings* settings)
{
    *settings = core::Settings::load();
    const core::db::OpenResult r = core::db::open(*settings);
    if (r.ok)
        return true;
    // The driver's reason goes to the console for whoever sets the lab up; the box stays as
    // the students know it.
    std::fprintf(stderr, "database connection failed: %s\n", r.error.toUtf8().constData());
    Dialogs::notice(parent, failureText, QStringLiteral("注意!"));
    return false;
}

void stationConnectionFailed(QWidget* parent, const QString& reason)
{
    std::fprintf(stderr, "exam service not reached: %s\n", reason.toUtf8().constData());
    Dialogs::notice(parent, stationConnectFailure(), QStringLiteral("注意!"));
}

} // namespace gui
