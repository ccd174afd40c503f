// SPDX-License-Identifier: GPL-3.0-or-later
#include "clippedtask.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "sheetfixtures.h"
#include "support/testdb.h"

#include <QTemporaryDir>

namespace clipped {

namespace {

// The student's mark id in an open exam whose drive d: is a temporary folder, with one task.
QString student(const QTemporaryDir& drive)
{
    // markedStudent runs the lambda after the classroom, the student and the score row are in, so
    // the task is the last row written before the mark id comes back.
    return markedStudent(
        drive,
        {{QStringLiteral("nowSheetTask"), QStringLiteral("表格练习")},
         {QStringLiteral("nowgrade"), QStringLiteral("高一")},
         {QStringLiteral("nowClass"), QStringLiteral("1班")},
         {QStringLiteral("nowExam"), QStringLiteral("exam")},
         {QStringLiteral("begintest"), QStringLiteral("开始")}},
        [] {
            // qName carries the same text as nowSheetTask above; change the two together. The two
            // workbooks are bound as values.
            testdb::exec(
                QStringLiteral("insert into sheettask (qName, qtype, qtitle, Testfilename, "
                               "Testfilevalue, Rightfilename, Rightfilevalue, score) values "
                               "('表格练习', '格式', :q, '成绩表.xlsx', :v, '答案.xlsx', :m, 10)"),
                {{QStringLiteral("q"), QStringLiteral("把成绩表 A2 单元格的文字设为粗体")},
                 {QStringLiteral("v"), sheetfixtures::bytes(sheetfixtures::scoreSheet())},
                 {QStringLiteral("m"), sheetfixtures::boldModel()}});
        });
}

} // namespace

QList<Window> programWindows()
{
    // `student` is called anew for each window opened, with that holder's own temporary drive.
    return taskWindows<sheettask::FormMain>(QStringLiteral("SheetTask"), student);
}

} // namespace clipped
