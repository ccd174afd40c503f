// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/testrecords.h"

#include "admin/audit.h"
#include "core/sql.h"
#include "core/tasksets.h"
#include "rules/filegrading.h"
#include "rules/typingsession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace Qt::StringLiterals;

namespace admin::testrecords {

namespace {

// Lists, words and regrades the stored records of the typing and file tests. of() reads rows into
// Record values, which describe() turns into text. regrade() works from the raw record column
// instead: gradeAgain() grades it, and the result goes to testrecord as lines and score and to
// mark as a score. Listing takes each matching row, while regrading takes the newest graded one
// per student and test. Lines and flags each sit in one text column, parted by newlines.
QStringList linesOf(const QString& text)
{
    // Splitting an empty text would give a list holding one empty line, so it is caught first.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QString number(const core::Record& r, const QString& column)
{
    // A null score becomes empty text, which keeps "no score" apart from 0. Fifteen digits hide
    // binary rounding: 0.30000000000000004 reads as 0.3.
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
    // The grading's own indentation is replaced by two spaces and blank lines are dropped.
    for (const QString& line : r.lines)
        if (!line.trimmed().isEmpty())
            out << u"  "_s + line.trimmed();
    return out;
}

namespace {

struct Grade
{
    QStringList lines;
    double score = 0;
};

// The grading of a stored record, as the service made it; nothing when it cannot be read.
std::optional<Grade> gradeAgain(const QString& test, const QString& record)
{
    // The record carries the set's name and the listing of files, so the tasks are fetched afresh
    // while the student's side comes from the record.
    if (test == u"system") {
        QString set;
        filetask::Listing listing;
        if (!filetask::readFileRecord(record, &set, &listing))
            return std::nullopt;
        const filetask::Grading g =
            filetask::gradeAll(core::fileTaskSet(set), filetask::probeOf(listing));
        return Grade{g.lines, double(g.total)};
    }
    // Text that is not a JSON object gives an empty object here and no error, so refusing it rests
    // on recordFrom() and on the replay being complete.
    const QJsonObject kept = QJsonDocument::fromJson(record.toUtf8()).object();
    const QJsonObject begun = kept.value(u"begun"_s).toObject();
    QString error;
    const typing::Record r = typing::recordFrom(kept.value(u"record"_s).toObject(), &error);
    if (!error.isEmpty())
        return std::nullopt;
    const typing::Replay p =
        typing::replay(r, begun.value(u"text"_s).toString(), begun.value(u"minutes"_s).toInt());
    if (!p.complete)
        return std::nullopt;
    return Grade{p.lines, double(p.score)};
}

QString columnOf(const QString& test)
{
    // These names must stay among the mark columns that regrade() selects, because it reads the
    // old score from that row by the same name.
    return test == u"english" ? u"mEnglist"_s : test == u"chinese" ? u"mChinese"_s : u"mSystem"_s;
}

} // namespace

QList<Regraded> regrade(const admin::regrade::Selection& selection)
{
    // The inner select skips unscored records: with record 5 scored and a later 9 unscored, 5 is
    // graded again. The left join keeps a record whose mark row is missing; its own lines and
    // score are still updated.
    core::Statement last(
        u"select r.rid, r.mID, r.sid, r.test, r.record,\n"
        u"       m.mEnglist, m.mChinese, m.mSystem from testrecord r\n"
        u"left join mark m on m.mID = r.mID\n"
        u"where r.ExamName = :exam and r.score is not null\n"
        u"  and r.rid = (select max(x.rid) from testrecord x\n"
        u"               where x.ExamName = r.ExamName and x.sid = r.sid and x.test = r.test\n"
        u"                 and x.score is not null)\n"_s +
        admin::regrade::classFilter(u"r.sid"_s) + u"order by r.sid, r.test"_s);
    QList<Regraded> out;
    for (const core::Record& r : last.select(admin::regrade::params(selection))) {
        const QString test = r.text(u"test"_s);
        const std::optional<Grade> g = gradeAgain(test, r.text(u"record"_s));
        if (!g)
            continue;
        const QString column = columnOf(test);
        // One transaction per record keeps testrecord and mark in step. An error at a later record
        // does not undo those already committed.
        core::Transaction transaction;
        core::Statement keep(u"update testrecord set lines = :lines, score = :score\n"
                             u"where rid = :rid"_s);
        keep.exec({{u"lines"_s, g->lines.join(u'\n')},
                   {u"score"_s, g->score},
                   {u"rid"_s, r.value(u"rid"_s)}});
        // The column comes from this function's own table of them, never from the record.
        core::Statement store(u"update mark set %1 = :score where mID = :mID"_s.arg(column));
        store.exec({{u"score"_s, g->score}, {u"mID"_s, r.value(u"mID"_s)}});
        transaction.commit();
        // The old score is the one mark held when the select ran, not the score in testrecord.
        out.append({r.text(u"sid"_s).toInt(), test, number(r, column),
                    QString::number(g->score, 'g', 15)});
    }
    return out;
}

} // namespace admin::testrecords
