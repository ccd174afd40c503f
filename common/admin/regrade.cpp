// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/regrade.h"

using namespace Qt::StringLiterals;

namespace admin::regrade {

// Selects what is graded again: theory scores or last hand-ins. Both queries append this condition
// and bind params(). An empty grade makes its first half true, so one statement serves the whole
// exam and a single class.
QString classFilter(const QString& sidColumn)
{
    return u"  and (:grade = '' or %1 in (select sid from students\n"
           u"                              where sGrade = :grade and sClass = :cls))\n"_s.arg(
        sidColumn);
}

core::Params params(const Selection& s)
{
    return {{u"exam"_s, s.exam}, {u"grade"_s, s.grade}, {u"cls"_s, s.cls}};
}

core::Rows theoryRows(const Selection& s)
{
    core::Statement marks(u"select sid, mLiLun from mark where ExamName = :exam\n"_s +
                          classFilter(u"sid"_s) + u"order by sid"_s);
    return marks.select(params(s));
}

core::Rows lastHandIns(const Selection& s)
{
    // Of a student's hand-ins 4 and 9 the subquery keeps 9. The left join retains hand-ins without
    // a score row, with a null mExcel.
    core::Statement handIns(
        u"select h.hid, h.sid, m.mExcel from sheethandin h left join mark m on m.mID = h.mID\n"
        u"where h.ExamName = :exam\n"
        u"  and h.hid = (select max(x.hid) from sheethandin x\n"
        u"               where x.ExamName = h.ExamName and x.sid = h.sid)\n"_s +
        classFilter(u"h.sid"_s) + u"order by h.sid"_s);
    return handIns.select(params(s));
}

} // namespace admin::regrade
