// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/roster.h"

#include "admin/tablewriter.h"
#include "core/text.h"
#include "core/workbook/formula.h"
#include "core/workbook/workbook.h"

namespace admin::roster {

namespace {

// Moves students between the database's students table and workbooks, and lists or deletes them by
// class. An import walks the sheet row by row, checks each cell of a row against the column table
// below, looks for a stored student with the same grade, class and number, and inserts the row
// before it turns to the next one. No transaction is opened here, so rows inserted before a stop
// are counted in the outcome's stored field. An export passes rows such as those of allStudents to
// writeTable, in the same column order that the import reads.
struct Column
{
    int number;
    const char* name; // parameter of the insert
    int maxBytes;     // 0: a whole number
};

// Sizes count GBK bytes, as the database's declared text sizes do.
const Column kColumns[] = {
    {1, "sGrade", 20}, {2, "sClass", 20}, {3, "sNo", 0}, {4, "sName", 20}, {5, "Sex", 2}};

// The text promises that the students above this row are already stored, which holds only because
// importStudents inserts each row before it checks the next.
QString badCell(int row, int column, const QString& what)
{
    return QStringLiteral("第 %1 行 %2 单元格%3，导入停止。此行之前的学生已经导入。")
        .arg(row)
        .arg(core::cellName(row, column), what);
}

} // namespace

QStringList headings()
{
    return {QStringLiteral("级别"), QStringLiteral("班别"), QStringLiteral("学号"),
            QStringLiteral("姓名"), QStringLiteral("性别")};
}

QList<SchoolClass> classes()
{
    core::Statement find(QStringLiteral(
        "select sGrade,sClass from  students\ngroup by sGrade,sClass\norder by sGrade,sClass"));
    QList<SchoolClass> found;
    for (const core::Record& r : find.select())
        found.append({r.text(0), r.text(1)});
    return found;
}

int deleteClass(const QString& grade, const QString& cls)
{
    core::Statement remove(
        QStringLiteral("delete from students\nwhere sGrade= :sGrade and sClass= :sClass"));
    return remove.exec({{QStringLiteral("sGrade"), grade}, {QStringLiteral("sClass"), cls}});
}

QString duplicateMessage(const QString& grade, const QString& cls, const QString& no)
{
    return QStringLiteral("操作停止，发现重复学号\u3000") + grade.trimmed() + cls.trimmed() +
           no.trimmed();
}

ImportOutcome importStudents(const core::Workbook& sheet, const std::function<void(int)>& progress)
{
    core::Statement duplicate(QStringLiteral(
        "select * from students\nwhere sGrade= :sGrade and sClass= :sClass and sNo= :sNo"));
    core::Statement add(QStringLiteral("insert into students  (sGrade, sClass, sNo, sName,Sex)\n"
                                       "values(:sGrade,  :sClass,  :sNo,  :sName, :Sex)"));
    ImportOutcome outcome;
    // Row 1 holds the headings. The loop has no other bound than an empty class cell, so filled
    // rows below such a gap are not read.
    for (int row = 2;; ++row) {
        if (sheet.value(row, 2).isEmpty())
            break;
        core::Params values;
        for (const Column& c : kColumns) {
            const QString cell = sheet.value(row, c.number);
            const QString name = QLatin1StringView(c.name);
            if (c.maxBytes == 0) {
                int number = 0;
                if (!core::parseWholeNumber(cell, &number))
                    return {ImportOutcome::BadCell, outcome.stored,
                            badCell(row, c.number, QStringLiteral("的学号“%1”不是整数").arg(cell))};
                values.append({name, number});
            } else {
                // With a limit of 20 bytes, ten Chinese characters fit and an eleventh stops the
                // import; the limit of 2 for Sex leaves room for one.
                if (core::gbkLength(cell) > c.maxBytes)
                    return {ImportOutcome::BadCell, outcome.stored,
                            badCell(row, c.number,
                                    QStringLiteral("的内容“%1”超过 %2 个字节（%3 个汉字）")
                                        .arg(cell.left(40))
                                        .arg(c.maxBytes)
                                        .arg(c.maxBytes / 2))};
                values.append({name, cell});
            }
        }
        // The first three parameters are sGrade, sClass and sNo only because kColumns lists them
        // first; reordering that table would break this lookup.
        if (!duplicate.select(values.mid(0, 3)).isEmpty())
            return {
                ImportOutcome::Duplicate, outcome.stored,
                duplicateMessage(sheet.value(row, 1), sheet.value(row, 2), sheet.value(row, 3))};
        add.exec(values);
        ++outcome.stored;
        if (progress)
            progress(row);
    }
    outcome.message = QStringLiteral("学生数据已经成功导入到数据库");
    return outcome;
}

QString exportFileName(const QString& chosen)
{
    // Case is ignored and the typed part is kept: "list.XLSX" stays as it is, while "list.xls"
    // gains one letter and becomes "list.xlsx".
    if (chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return chosen;
    if (chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return chosen + u'x';
    return chosen + QStringLiteral(".xlsx");
}

core::Rows allStudents()
{
    core::Statement all(QStringLiteral("select * from students\norder by sgrade,sclass,sno,sname"));
    return all.select();
}

bool exportStudents(const core::Rows& students, const QString& path,
                    const std::function<void(int)>& progress, QString* error)
{
    // The order here has to match headings(), since writeTable places both by position.
    const auto cells = [](const core::Record& student) {
        QStringList out;
        for (const char* column : {"sgrade", "sclass", "sNo", "sname", "sex"})
            out.append(student.text(QLatin1StringView(column)));
        return out;
    };
    return writeTable(QStringLiteral("学生名单"), headings(), students, cells, progress, path,
                      error);
}

} // namespace admin::roster
