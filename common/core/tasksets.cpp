// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tasksets.h"

#include "core/sql.h"

using namespace Qt::StringLiterals;

namespace core {

// Reads the tasks of one set from winTest, one WinTask per row; an unknown set gives an empty
// list, and a failed query throws SqlError.
QList<filetask::WinTask> fileTaskSet(const QString& set)
{
    Statement ADOQWinTest(u"select qtitle, qtype, otherfiles, oldFiles, newFiles, score\n"
                          u"from winTest\nwhere qname = :qname"_s);
    QList<filetask::WinTask> tasks;
    // WinTask is filled by position, so the order of the values matters; a NULL score reads as
    // empty text and becomes 0.
    for (const Record& r : ADOQWinTest.select({{u"qname"_s, set}}))
        tasks.append({r.text(u"qtitle"_s), r.text(u"qtype"_s), r.text(u"otherfiles"_s),
                      r.text(u"oldFiles"_s), r.text(u"newFiles"_s), r.text(u"score"_s).toInt()});
    return tasks;
}

} // namespace core
