// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/testrecords.h"

#include "admin/audit.h"
#include "core/sql.h"
#include "core/tasksets.h"
#include "rules/filegrading.h"

using namespace Qt::StringLiterals;

namespace admin::testrecords {

namespace {

QStringList linesOf(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString number(const core::Record& r, const QString& column)
{
    return r.isNull(column) ? QString() : QString::number(r.value(column).toDouble(), 'g', 15);
}

} // namespace

QString testCaption(const QString& test)
{
    if (test == u"english")
        return u"英文打字"_s;
    if (test == u"chinese")
        return u"中文打字"_s;
    if (test == u"system")
        return u"Windows 操作"_s;
    return test;
}

QList<Record> of(const QString& exam, int sid)
{
    core::Statement read(u"select rid, sid, recordedAt, test, summary, lines, score, flags\n"
                         u"from testrecord\n"
                         u"where ExamName = :exam and (:sid = 0 or sid = :sid)\n"
                         u"order by rid"_s);
    QList<Record> out;
    for (const core::Record& r : read.select({{u"exam"_s, exam}, {u"sid"_s, sid}}))
        out.append({r.value(u"rid"_s).toLongLong(), r.text(u"sid"_s).toInt(),
                    audit::localTime(r.value(u"recordedAt"_s)), r.text(u"test"_s),
                    r.text(u"summary"_s), linesOf(r.text(u"lines"_s)), number(r, u"score"_s),
                    linesOf(r.text(u"flags"_s))});
    return out;
}

QStringList describe(const Record& r)
{
    QStringList out{u"%1  %2  判卷记录 %3  成绩 %4"_s.arg(testCaption(r.test), r.at)
                        .arg(r.rid)
                        .arg(r.score.isEmpty() ? u"-"_s : r.score),
                    u"  记录：%1"_s.arg(r.summary)};
    for (const QString& f : r.flags)
        out << u"  ！%1"_s.arg(f);
    for (const QString& line : r.lines)
        if (!line.trimmed().isEmpty())
            out << u"  "_s + line.trimmed();
    return out;
}

QList<Regraded> regradeFileTests(const QString& exam, const QString& grade, const QString& cls)
{
    core::Statement last(
        u"select r.rid, r.mID, r.sid, r.record, m.mSystem from testrecord r\n"
        u"left join mark m on m.mID = r.mID\n"
        u"where r.ExamName = :exam and r.test = 'system'\n"
        u"  and r.rid = (select max(x.rid) from testrecord x\n"
        u"               where x.ExamName = r.ExamName and x.sid = r.sid and x.test = r.test)\n"
        u"  and (:grade = '' or r.sid in (select sid from students\n"
        u"                                where sGrade = :grade and sClass = :cls))\n"
        u"order by r.sid"_s);
    QList<Regraded> out;
    for (const core::Record& r :
         last.select({{u"exam"_s, exam}, {u"grade"_s, grade}, {u"cls"_s, cls}})) {
        QString set;
        filetask::Listing listing;
        if (!filetask::readFileRecord(r.text(u"record"_s), &set, &listing))
            continue;
        const filetask::Grading g =
            filetask::gradeAll(core::fileTaskSet(set), filetask::probeOf(listing));
        core::Transaction transaction;
        core::Statement keep(u"update testrecord set lines = :lines, score = :score\n"
                             u"where rid = :rid"_s);
        keep.exec({{u"lines"_s, g.lines.join(u'\n')},
                   {u"score"_s, double(g.total)},
                   {u"rid"_s, r.value(u"rid"_s)}});
        core::Statement store(u"update mark set mSystem = :score where mID = :mID"_s);
        store.exec({{u"score"_s, double(g.total)}, {u"mID"_s, r.value(u"mID"_s)}});
        transaction.commit();
        out.append({r.text(u"sid"_s).toInt(), u"system"_s, number(r, u"mSystem"_s),
                    QString::number(g.total)});
    }
    return out;
}

} // namespace admin::testrecords
