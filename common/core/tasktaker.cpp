// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tasktaker.h"

#include "core/sql.h"

using namespace Qt::StringLiterals;

namespace core {

// Looks up the mark row by its number, then the student by that row's sid, and hands both to
// taskStartFor, which fills in the work folder or a refusal. Without a mark row it refuses at once
// and reads no student.
TaskStart findTaskTaker(const Settings& settings, const QString& markId, const QString& testDisk)
{
    Statement ADOQueryMark(u"select * from mark\nwhere mID=:mID "_s);
    const Rows mark = ADOQueryMark.select({{u"mID"_s, markId.toLongLong()}});
    if (mark.isEmpty()) {
        TaskStart start;
        start.refusal = u"没有找到你的考试记录（编号 %1），请找老师处理 "_s.arg(markId);
        return start;
    }
    bool numeric = false;
    const qlonglong sid = mark.first().text(u"sid"_s).toLongLong(&numeric);
    Statement ADOQueryStudent(u"select * from students\nwhere sid=:sid"_s);
    // toLongLong gives 0 for a sid that is not a number, so the flag keeps such a sid from being
    // searched as student 0.
    const Rows student = ADOQueryStudent.select({{u"sid"_s, numeric ? QVariant(sid) : QVariant()}});
    return taskStartFor(settings, testDisk, mark.first().text(u"sid"_s),
                        student.value(0).text(u"sName"_s));
}

} // namespace core
