// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QString>

// How FileTask and SheetTask start: who takes the test and where the work folder is. The lab's
// stations start their tests through the same functions.
namespace core {

struct TaskTaker
{
    QString studentId;
    QString studentName;
    QString workFolderPath; // the work folder on this machine
};

struct TaskStart
{
    TaskTaker taker;
    // What the student is told when the test cannot start; empty when it can.
    QString refusal;
};

// The student and the work folder under the test drive's folder; a drive or a name that gives
// no folder is refused.
TaskStart taskStartFor(const Settings& settings, const QString& testDisk, const QString& studentId,
                       const QString& studentName);

// The strip's instruction: the work folder as the student finds it (the drive and the name on
// Windows, the real path elsewhere).
QString workFolderInstruction(const QString& testDisk, const TaskTaker& taker);

// Makes the work folder when it is missing and makes it the current folder. A link in its
// place is refused. Returns what went wrong; empty when it is done.
QString enterWorkFolder(const QString& path);

} // namespace core
