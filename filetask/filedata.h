// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"
#include "filerules.h"

#include <QList>
#include <QString>

// The statements of the file-operation test and what it reads with them.
namespace filetask {

// Stores the file-operation score.
QString markScoreSql();

// The tasks of the lab's current file-operation set, in the order the database gives them.
// Throws core::SqlError.
QList<WinTask> readTasks(const QString& classroomKey);

// The values of markScoreSql() for the row `markId`.
core::Params scoreParams(const QString& markId, int score);

} // namespace filetask
