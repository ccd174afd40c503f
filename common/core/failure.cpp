// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/failure.h"

namespace core {

QString lostConnectionText()
{
    return QStringLiteral("与数据库服务器的连接中断了，正在恢复连接，请稍后再试。");
}

} // namespace core
