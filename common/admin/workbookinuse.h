// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace admin {

// Empty when the workbook at `path` may be imported, else the message that refuses it: a
// spreadsheet program has it open, so its file may not hold what the teacher sees.
QString workbookInUse(const QString& path);

} // namespace admin
