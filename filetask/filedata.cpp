// SPDX-License-Identifier: GPL-3.0-or-later
#include "filedata.h"

using namespace Qt::StringLiterals;

namespace filetask {

QString markScoreSql()
{
    return u"update mark\nset mSystem=:mSystem\nwhere mid=:mID"_s;
}

QList<WinTask> readTasks(const QString& classroomKey)
{
    core::Statement ADOQWinTest(u"select * from winTest\n"
                                u"where qname = (SELECT nowFileTask\n"
                                u"         FROM classroom\n"
                                u"         WHERE classroom=:classroom)"_s);
    QList<WinTask> tasks;
    for (const core::Record& r : ADOQWinTest.select({{u"classroom"_s, classroomKey}})) {
        tasks.append({r.text(u"qtitle"_s), r.text(u"qtype"_s), r.text(u"otherfiles"_s),
                      r.text(u"oldFiles"_s), r.text(u"newFiles"_s), r.text(u"score"_s).toInt()});
    }
    return tasks;
}

core::Params scoreParams(const QString& markId, int score)
{
    return {{u"mSystem"_s, score}, {u"mID"_s, markId.toLongLong()}};
}

} // namespace filetask
