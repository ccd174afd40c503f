// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QString>

class QWidget;

namespace console {

inline QString consoleConnectFailure()
{
    return QStringLiteral("无法连接远程数据库!    ");
}

// The console's first step: read the settings file and open its one connection. On failure
// shows `failureText` under "注意!" and returns false.
bool connectAtStartup(QWidget* parent, const QString& failureText, core::Settings* settings);

} // namespace console
