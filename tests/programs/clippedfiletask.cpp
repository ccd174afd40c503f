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
    testdb::writeSettings(QStringLiteral("lab1"), QStringLiteral("[Drives]\nd=") + drive.path());
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("testdisk"), QStringLiteral("d:")},
                          {QStringLiteral("nowFileTask"), QStringLiteral("set1")}});
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1,
                                       QStringLiteral("王小明"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:s, 'exam')"),
                 {{QStringLiteral("s"), sid}});
    testdb::exec(
        QStringLiteral("insert into wintest (qtype, qName, qtitle, otherfiles, oldFiles, "
                       "newFiles, score) values ('新建', 'set1', :q, '', '', 'a.txt', 10)"),
        {{QStringLiteral("q"), QStringLiteral("在考生文件夹中新建文本文件 a.txt")}});
    return testdb::select(QStringLiteral("select max(mID) as id from mark"))
        .first()
        .text(QStringLiteral("id"));
}

} // namespace

QList<Window> programWindows()
{
    return taskWindows<filetask::FormMain>(QStringLiteral("FileTask"), student);
}

} // namespace clipped
