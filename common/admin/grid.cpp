// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/grid.h"

#include <QSet>

namespace admin {

namespace {

// Supplies the status grid with its rows, texts, headings, flagged scores and button states.
// GridReader::read() fetches the records that gridCells() turns into texts, while the set from
// GridReader::flagged() goes to isFlagged() together with a record and a column. The field order
// of this query is a contract: gridCells(), gridHeadings() and the column numbers in isFlagged()
// all count positions in it, so a field inserted here shifts them all.
QString gridSql()
{
    return QStringLiteral(
        "SELECT s.sid,s.sgrade,s.sclass,s.sno,s.sname,s.sex,m.mEnglist,m.mChinese,m.mLiLun,"
        "m.mSystem,m.mExcel,m.loginIP,m.logindatetime , m.ExamName FROM students s, mark  m   "
        "where s.sid=m.sid  and sGrade =:sGrade and sClass =:sClass   and m.ExamName=:ExamName  "
        "order by s.SNO");
}

QString classListSql()
{
    return QStringLiteral(
        "select * from students  where sGrade= :sGrade and sClass= :sClass order by SNo");
}

// Both the set and the lookup build their keys here, so they cannot drift apart: student 12 with a
// flagged English score gives "12:english".
QString flaggedKey(const QVariant& sid, const QString& test)
{
    return sid.toString() + u':' + test;
}

} // namespace

GridReader::GridReader()
    : m_scores(gridSql()), m_classList(classListSql()),
      m_flagged(QStringLiteral("select sid, test from testrecord\n"
                               "where ExamName = :ExamName and score is not null\n"
                               "  and flags is not null"))
{
}

QSet<QString> GridReader::flagged(const QString& exam)
{
    QSet<QString> out;
    for (const core::Record& r : m_flagged.select({{QStringLiteral("ExamName"), exam}}))
        out.insert(flaggedKey(r.value(QStringLiteral("sid")), r.text(QStringLiteral("test"))));
    return out;
}

bool isFlagged(const QSet<QString>& flagged, const core::Record& row, int column)
{
    // The English and Chinese columns of the grid.
    const QString test = column == 6   ? QStringLiteral("english")
                         : column == 7 ? QStringLiteral("chinese")
                                       : QString();
    // Columns other than 6 and 7 leave `test` empty and stop at the first check. The count check
    // matters for rows of the plain class list, whose width is that of the students table.
    return !test.isEmpty() && !flagged.isEmpty() && row.count() > column &&
           flagged.contains(flaggedKey(row.value(QStringLiteral("sid")), test));
}


core::Rows GridReader::read(const QString& grade, const QString& cls, const QString& exam)
{
    // Kept apart from the exam name because the class list statement has no :ExamName placeholder.
    const core::Params theClass{{QStringLiteral("sGrade"), grade}, {QStringLiteral("sClass"), cls}};
    core::Rows rows = m_scores.select(theClass + core::Params{{QStringLiteral("ExamName"), exam}});
    // The fallback needs a wholly empty result. If some students of the class have a score row,
    // the join returns just those and the others are not listed.
    if (rows.isEmpty())
        rows = m_classList.select(theClass);
    return rows;
}

QList<qint64> studentsToGrade(const core::Rows& records)
{
    QList<qint64> sids;
    // The set answers whether a student was met before, the list keeps the order: 5, 3, 5 becomes
    // 5, 3.
    QSet<qint64> seen;
    for (const core::Record& r : records) {
        const qint64 sid = r.value(QStringLiteral("sid")).toLongLong();
        if (!seen.contains(sid)) {
            seen.insert(sid);
            sids.append(sid);
        }
    }
    return sids;
}

QStringList gridHeadings()
{
    return {QString(),
            QStringLiteral("级别"),
            QStringLiteral("班别"),
            QStringLiteral("学号"),
            QStringLiteral("姓名"),
            QStringLiteral("性别"),
            QStringLiteral("英文"),
            QStringLiteral("中文"),
            QStringLiteral("理论"),
            QStringLiteral("系统"),
            QStringLiteral("表格"),
            QStringLiteral("IP/电脑"),
            QStringLiteral("时间")};
}

QList<int> gridDesignWidths()
{
    return {60, 64, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
}

QList<QStringList> gridCells(const core::Rows& rows)
{
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (const core::Record& r : rows) {
        QStringList line;
        // A record of 14 fields from gridSql() loses its last one, ExamName; a shorter record is
        // filled up with empty texts, so each line has 13.
        for (int k = 0; k < kGridColumns; ++k)
            line.append(k < r.count() ? r.text(k) : QString());
        cells.append(line);
    }
    return cells;
}

ExamButtons examButtons(ExamStage stage)
{
    // The flags follow the field order of ExamButtons: question, students, prepare, begin, end.
    // LoginPermitted, for example, enables `begin` alone.
    switch (stage) {
    case ExamStage::Idle:
    case ExamStage::Ended:
        return {true, true, true, false, false};
    case ExamStage::Restored:
    case ExamStage::Begun:
        return {false, false, false, false, true};
    case ExamStage::LoginPermitted:
        return {false, false, false, true, false};
    }
    return {true, true, true, false, false};
}

} // namespace admin
