// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace console {

// What the console's main window holds for the whole run; the other windows read ClassroomKey.
struct ConsoleSession
{
    QString ClassroomKey;
    QString CurExam;
    QString CurLilunSet;
    QString CurGrade;
    QString CurClass;
};

} // namespace console
