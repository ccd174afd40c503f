// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"
#include "core/sql.h"

#include <QString>

#include <optional>

class QWidget;

// Start-up steps that FileTask and SheetTask share: who takes the test and where the work
// folder is.
namespace gui {

struct TaskTaker
{
    QString studentId;
    QString studentName;
    QString workFolderPath; // the work folder on this machine
};

// The student of the mark row `markId` (ADOQueryMark, then ADOQueryStudent) and the work folder
// under the test drive's folder. Shows the box that says what is missing, titled "注意!", and
// gives nothing then. Throws core::Failure.
std::optional<TaskTaker> findTaskTaker(QWidget* parent, const core::Settings& settings,
                                       const QString& markId, const QString& testDisk,
                                       core::Statement& ADOQueryMark,
                                       core::Statement& ADOQueryStudent);

// The strip's instruction: the work folder as the student finds it (the drive and the name on
// Windows, the real path elsewhere).
QString workFolderInstruction(const QString& testDisk, const TaskTaker& taker);

// Makes the work folder when it is missing and makes it the current folder. A link in its
// place is refused. Shows the error box and gives false when a step fails.
bool enterWorkFolder(QWidget* parent, const QString& path);

} // namespace gui
