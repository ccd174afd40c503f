// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/regrade.h"

#include "admin/grid.h"
#include "admin/handingrading.h"
#include "admin/regrade.h"
#include "admin/testrecords.h"
#include "admin/theory.h"
#include "core/sql.h"
#include "examdb/commands.h"

namespace examdb {

// Grades one exam again, for everyone or for one class, and prints old and new scores. The command
// line becomes a RegradeArgs, which regrade and its two helpers all use as the filter. regrade
// does the theory scores first, then regradeRecords and then regradeSheets, each with its own
// lines and count. A helper with nothing to grade prints nothing, but an exam without theory rows
// ends the command before either helper runs.
bool parseRegradeArgs(const QStringList& args, RegradeArgs* parsed, QString* error)
{
    // Arguments are taken in pairs, so i stands on an option name. For `--exam A --grade`, i is 2
    // at the last word, i + 1 equals the size 3, and the value is reported as missing.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args.at(i);
        if (i + 1 >= args.size()) {
            *error = s("%1 需要一个值").arg(option);
            return false;
        }
        if (option == u"--exam")
            parsed->exam = args.at(i + 1);
        else if (option == u"--grade")
            parsed->grade = args.at(i + 1);
        else if (option == u"--class")
            parsed->cls = args.at(i + 1);
        else {
            *error = s("regrade 不认识 %1").arg(option);
            return false;
        }
    }
    if (!args.contains(QStringLiteral("--exam"))) {
        *error = s("regrade 需要 --exam 考试名称");
        return false;
    }
    // Both or neither may be given. Only the presence of the options is compared, so an empty
    // value still counts as given.
    if (args.contains(QStringLiteral("--grade")) != args.contains(QStringLiteral("--class"))) {
        *error = s("--grade 和 --class 要一起给出");
        return false;
    }
    return true;
}

namespace {

// Each student's last spreadsheet hand-in of the exam, graded again against today's models.
void regradeSheets(const RegradeArgs& args, QTextStream& out)
{
    const core::Rows handIns = admin::regrade::lastHandIns({args.exam, args.grade, args.cls});
    if (handIns.isEmpty())
        return;
    int changed = 0;
    for (const core::Record& r : handIns) {
        // Comes from the rows fetched before the loop, so it still holds the score from before
        // this regrading.
        const QString oldScore = r.text(QStringLiteral("mExcel"));
        const admin::sheets::GradedHandIn g =
            admin::sheets::regradeHandIn(r.value(QStringLiteral("hid")).toLongLong());
        const QString newScore = QString::number(g.total);
        // Scores are compared as text, so an empty old score, shown as "-", counts as changed even
        // if the new one is 0.
        if (oldScore != newScore)
            ++changed;
        out << g.studentId << s("\t表格\t") << (oldScore.isEmpty() ? QStringLiteral("-") : oldScore)
            << '\t' << newScore << '\n';
    }
    out << s("共 %1 份表格交卷重新评分，%2 个表格成绩有变化\n").arg(handIns.size()).arg(changed);
}

// The typing and file tests, from the records they were graded from.
void regradeRecords(const RegradeArgs& args, QTextStream& out)
{
    const QList<admin::testrecords::Regraded> done =
        admin::testrecords::regrade({args.exam, args.grade, args.cls});
    if (done.isEmpty())
        return;
    int changed = 0;
    for (const admin::testrecords::Regraded& r : done) {
        if (r.oldScore != r.newScore)
            ++changed;
        out << r.sid << '\t' << admin::testrecords::testCaption(r.test) << '\t'
            << (r.oldScore.isEmpty() ? QStringLiteral("-") : r.oldScore) << '\t' << r.newScore
            << '\n';
    }
    out << s("共 %1 份打字和 Windows 操作记录重新评分，%2 个成绩有变化\n")
               .arg(done.size())
               .arg(changed);
}

} // namespace

int regrade(const RegradeArgs& args, QTextStream& out, QTextStream& err)
{
    const core::Rows marks = admin::regrade::theoryRows({args.exam, args.grade, args.cls});
    // A student with two score rows is graded once; the update sets both.
    const QList<qint64> sids = admin::studentsToGrade(marks);
    QHash<qint64, QString> oldScores;
    for (const core::Record& r : marks) {
        const qint64 sid = r.value(QStringLiteral("sid")).toLongLong();
        // The first row of a student supplies the old score; a second row with another score does
        // not replace it.
        if (!oldScores.contains(sid))
            oldScores.insert(sid, r.text(QStringLiteral("mLiLun")));
    }
    // Leaves before gradeStudents is called, which keeps the promise in the message that nothing
    // was changed.
    if (sids.isEmpty()) {
        err << s("没有找到考试“%1”的成绩行，未做任何改动\n").arg(args.exam);
        return Usage;
    }
    int changed = 0;
    for (const admin::GradedStudent& g : admin::gradeStudents(sids, args.exam)) {
        const QString oldScore = oldScores.value(g.sid);
        const QString newScore = QString::number(g.score);
        if (oldScore != newScore)
            ++changed;
        out << g.sid << '\t' << (oldScore.isEmpty() ? QStringLiteral("-") : oldScore) << '\t'
            << newScore << '\n';
    }
    out << s("共 %1 名学生，%2 个理论成绩有变化\n").arg(sids.size()).arg(changed);
    regradeRecords(args, out);
    regradeSheets(args, out);
    return Ok;
}

} // namespace examdb
