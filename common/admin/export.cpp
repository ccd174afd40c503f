// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/export.h"

#include "admin/tablewriter.h"

namespace admin::scores {

namespace {

// Queries the scores of one exam and turns them into a sheet of twelve text columns. The rows from
// scoreRows() go to writeScores(), which hands writeTable() the function cells() to convert each
// record. Texts and headings are matched by position alone, so this array and headings() must keep
// the same order: mEnglist is sixth here and 英文 is sixth there. grades(), classes() and
// examNames() supply the values to choose from, through firstColumn().
const char* const kFields[kSheetColumns] = {"sgrade",  "sclass",   "sno",      "sname",
                                            "sex",     "mEnglist", "mChinese", "mLiLun",
                                            "mSystem", "mExcel",   "loginIP",  "logindatetime"};

QStringList firstColumn(core::Statement& st, const core::Params& params = {})
{
    QStringList out;
    // Reads by position, so the helper fits each of the three list queries, whatever their column
    // is called.
    for (const core::Record& rec : st.select(params))
        out.append(rec.text(0));
    return out;
}

} // namespace

QString gradesSql()
{
    return QStringLiteral("select sGrade from  students\ngroup by sGrade\norder by sGrade");
}

QString classesSql()
{
    return QStringLiteral(
        "select sclass from  students\nwhere sgrade=:sgrade\ngroup by sclass\norder by sclass");
}

QString examNamesSql()
{
    return QStringLiteral("select ExamName from  mark\ngroup by ExamName\norder by ExamName");
}

QString scoresSql(bool oneClass)
{
    // A pattern would let class 1 take class 10 along, and "_" or "%" in a name match others.
    return QStringLiteral(
               "SELECT s.sid,s.sgrade,s.sclass,s.sno,s.sname,s.sex,m.mEnglist,m.mChinese,"
               "m.mLiLun,m.mSystem,m.mExcel,m.loginIP,m.logindatetime , m.ExamName\n"
               "FROM students s, mark  m\n"
               "where s.sid=m.sid  and  m.ExamName=:ExamName   and s.sgrade=:sgrade") +
           (oneClass ? QStringLiteral(" and s.sclass=:sclass") : QString()) +
           QStringLiteral("\norder by s.sgrade,s.sclass,s.sno");
}

QStringList headings()
{
    return {QStringLiteral("级别"), QStringLiteral("班别"),    QStringLiteral("学号"),
            QStringLiteral("姓名"), QStringLiteral("性别"),    QStringLiteral("英文"),
            QStringLiteral("中文"), QStringLiteral("理论"),    QStringLiteral("系统"),
            QStringLiteral("表格"), QStringLiteral("IP/电脑"), QStringLiteral("时间")};
}

QStringList grades()
{
    core::Statement st(gradesSql());
    return firstColumn(st);
}

QStringList classes(const QString& grade)
{
    core::Statement st(classesSql());
    return firstColumn(st, {{QStringLiteral("sgrade"), grade}});
}

QStringList examNames()
{
    core::Statement st(examNamesSql());
    return firstColumn(st);
}

core::Rows scoreRows(const QString& exam, const QString& grade, const QString& cls)
{
    core::Params params{{QStringLiteral("ExamName"), exam}, {QStringLiteral("sgrade"), grade}};
    // The class is bound under the same condition that puts :sclass into the statement below. An
    // empty class gives two values and no class condition; class "1" gives three values and the
    // condition.
    if (!cls.isEmpty())
        params.append({QStringLiteral("sclass"), cls});
    core::Statement st(scoresSql(!cls.isEmpty()));
    return st.select(params);
}

QStringList cells(const core::Record& row)
{
    QStringList out;
    out.reserve(kSheetColumns);
    // Fields are fetched by name, so sid and ExamName, which the query also selects, stay out of
    // the sheet.
    for (const char* field : kFields)
        out.append(row.text(QLatin1StringView(field)));
    return out;
}

QString defaultFileName(const QString& exam, const QString& grade, const QString& cls)
{
    // Joined without separators or a file extension: exam "A", grade "7" and class "2" give
    // "A72学生成绩名单".
    return exam + grade + cls + QStringLiteral("学生成绩名单");
}

bool writeScores(const core::Rows& rows, const QString& path,
                 const std::function<void(int)>& progress, QString* error)
{
    return writeTable(QStringLiteral("学生成绩名单"), headings(), rows, cells, progress, path,
                      error);
}

} // namespace admin::scores
