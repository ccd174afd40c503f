// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sheetfiles.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The spreadsheet test as a station has it: the task set from the exam service, the names of
// its workbooks, the student's workbooks in the work folder. No database and no model: the
// teacher's side grades (admin/sheetgrading.h).
namespace sheettask {

// The tasks of the classroom's current set from the service's `sheettasks` reply, by qid,
// with the workbooks the student starts from (base64 in the reply) and never a model.
QList<core::SheetTask> tasksFromReply(const QJsonObject& reply);

// The student's workbook of that name in the work folder, found without regard to letter case
// as the lab's Windows machines find files. Empty when the name is refused or when a link on
// the way leads out of the work folder. The file need not exist: missing parts keep the
// name's own spelling.
QString workbookPath(const QString& workFolder, const QString& name);

// The student's workbooks of the tasks, written into the work folder at the start of the
// test. A name that could leave the work folder is passed over (grading says so). False with
// `error` when a workbook cannot be written.
bool writeStudentWorkbooks(const QList<core::SheetTask>& tasks, const QString& workFolder,
                           QString* error);

// A workbook larger than this is not read: it counts as one that could not be read. It is the
// exam service's default MaxWorkbookBytes, which refuses a larger one and with it the hand-in.
constexpr qint64 kMaxStudentBookBytes = 20ll << 20;

// The student's workbooks of the tasks, read from the work folder: each distinct name once.
// A workbook that is not there, or whose name is refused, is left out (grading says so).
core::StudentBooks readStudentWorkbooks(const QList<core::SheetTask>& tasks,
                                        const QString& workFolder);

} // namespace sheettask
