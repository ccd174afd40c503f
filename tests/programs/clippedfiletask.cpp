// SPDX-License-Identifier: GPL-3.0-or-later
#include "clippedtask.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "support/testdb.h"

#include <QDir>
#include <QTemporaryDir>

namespace clipped {

namespace {

// The student's mark id in a lab whose drive d: is a temporary folder, with one task.
QString student(const QTemporaryDir& drive)
{
    return markedStudent(
        drive,
        {{QStringLiteral("nowFileTask"), QStringLiteral("set1")},
         {QStringLiteral("nowgrade"), QStringLiteral("高一")},
         {QStringLiteral("nowClass"), QStringLiteral("1班")},
         {QStringLiteral("nowExam"), QStringLiteral("exam")}},
        [] {
            testdb::exec(
                QStringLiteral("insert into wintest (qtype, qName, qtitle, otherfiles, oldFiles, "
                               "newFiles, score) values ('新建', 'set1', :q, '', '', 'a.txt', 10)"),
                {{QStringLiteral("q"), QStringLiteral("在考生文件夹中新建文本文件 a.txt")}});
        });
}

} // namespace

QList<Window> programWindows()
{
    return taskWindows<filetask::FormMain>(QStringLiteral("FileTask"), student);
}

} // namespace clipped
