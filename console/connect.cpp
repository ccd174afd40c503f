// SPDX-License-Identifier: GPL-3.0-or-later
#include "connect.h"

#include "core/database.h"
#include "gui/dialogs.h"

#include <cstdio>

namespace console {

bool connectAtStartup(QWidget* parent, const QString& failureText, core::Settings* settings)
{
    *settings = core::Settings::load();
    const core::db::OpenResult r = core::db::open(*settings);
    if (r.ok)
        return true;
    // The driver's reason goes to the console for whoever sets the lab up; the box stays as
    // the teachers know it.
    std::fprintf(stderr, "database connection failed: %s\n", r.error.toUtf8().constData());
    gui::Dialogs::notice(parent, failureText, QStringLiteral("注意!"));
    return false;
}

} // namespace console
