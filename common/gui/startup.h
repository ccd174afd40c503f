// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QString>

class QWidget;

namespace gui {

inline QString stationConnectFailure()
{
    return QStringLiteral("无法连接远程数据库!   请找老师处理 ");
}

// No exam service answered a station at start-up: the reason for whoever sets the lab up, the box
// the students know.
void stationConnectionFailed(QWidget* parent, const QString& reason);

} // namespace gui
