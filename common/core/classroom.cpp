// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classroom.h"

namespace core {

// Reads a classroom row by its key through a query the caller supplies, and adds new rows with
// fixed starting values.
Record readClassroom(Statement& query, const QString& classroomKey)
{
    const Rows rows = query.select({{QStringLiteral("classroom"), classroomKey}});
    return rows.isEmpty() ? Record() : rows.first();
}

void addClassroom(const QString& classroomKey, const QString& network)
{
    // A plain insert: it does not change a row already stored under the key.
    Statement add(QStringLiteral("insert into classroom (classroom, testdisk, showAnswer, network)\n"
                                 "values (:classroom, :testdisk, :showAnswer, :network)"));
    add.exec({{QStringLiteral("classroom"), classroomKey},
              {QStringLiteral("testdisk"), QStringLiteral("d:")},
              {QStringLiteral("showAnswer"), QStringLiteral("F")},
              {QStringLiteral("network"), network.trimmed()}});
}

} // namespace core
