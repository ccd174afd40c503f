// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

namespace core {

// The lab's classroom row as every program reads it at start-up; a missing row reads as
// an empty record, so every column is the empty text. Throws SqlError.
Record readClassroom(Statement& query, const QString& classroomKey);

// Adds a lab's classroom row: test drive d:, answers hidden, and the networks of its stations
// (empty: any address). Throws SqlError.
void addClassroom(const QString& classroomKey, const QString& network = {});

inline QString classroomSql()
{
    return QStringLiteral("select * from classroom\nwhere classroom=:classroom");
}

} // namespace core
