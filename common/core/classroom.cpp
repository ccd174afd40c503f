// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/classroom.h"

namespace core {

Record readClassroom(Statement& query, const QString& classroomKey)
{
    const Rows rows = query.select({{QStringLiteral("classroom"), classroomKey}});
    return rows.isEmpty() ? Record() : rows.first();
}

} // namespace core
