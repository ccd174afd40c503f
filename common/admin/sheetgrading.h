// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sheetfiles.h"
#include "core/workbook/compare.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The grading of the spreadsheet test on the teacher's side: the student's workbooks against the
// models, which no station reads, and the records and score of a hand-in.
namespace admin::sheets {

// The tasks of a set by qid with their models, for grading on the teacher's side. Throws
// core::Failure.
QList<core::SheetTask> readSheetTasksWithModels(const QString& qName);

// What the grading found for one task.
struct TaskResult
{
    bool graded = false; // one of the three kinds; only these get lines, points and a record
    bool passed = false;
    QStringList lines; // after the task's heading
};

// The grading of one hand-in.
struct SheetResult
{
    QList<TaskResult> tasks; // parallel to the task list
    int total = 0;
    QStringList lines; // the whole text of the result window
};

// Hex SHA-256 of a workbook's bytes: the key of its LibreOffice reading.
QString bookHash(const QByteArray& bytes);
// What LibreOffice makes of workbooks when it opens and saves them unchanged, by bookHash:
// the saved bytes, or empty bytes where it could not.
using OfficeSaves = QHash<QString, QByteArray>;
// Runs LibreOffice over the workbooks in a private temp folder, in as few runs as their
// formats allow; empty without LibreOffice.
OfficeSaves saveInOffice(const QList<QByteArray>& books);
// Gives the LibreOffice readings of the task workbooks and models that grading needs; a
// book missing from the answer is graded without them.
using OfficeReader = std::function<OfficeSaves(const QList<QByteArray>& books)>;

// Grades every task from the student's workbooks and the models' bytes; calls `progress`
// with n before task n (from 1). A student who saved with LibreOffice is graded against
// what it makes of the task's workbooks (core::OfficeReadings), read through `office`
// (saveInOffice when not given). Workbooks in other formats go through LibreOffice together.
SheetResult gradeSheetTasks(const QList<core::SheetTask>& tasks, const core::StudentBooks& books,
                            const std::function<void(int)>& progress = {},
                            const OfficeReader& office = {});

// The lines of one task: the heading and what grading found.
QStringList taskHeading(int n, const QString& qtitle);
// After a failure, the first difference in plain words, e.g. "（B3：粗体与要求不同）".
QString differenceLine(const core::SheetComparison& c);

// Who handed in, for the records.
struct HandIn
{
    QString markId;
    QString studentId;
    QString grade;
    QString className;
};

// One excelanswer row per graded task and mark.mExcel, in one transaction: a failure leaves
// neither. The student's earlier records of the same tasks in the same class are replaced, so
// that a hand-in stored again (after a commit whose answer the connection lost) does not
// count twice. Throws core::Failure (core::ConnectionLost when the server is away).
void storeSheetResult(const QList<core::SheetTask>& tasks, const SheetResult& result,
                      const HandIn& who);
// The same statements inside the caller's transaction.
void storeSheetRecords(const QList<core::SheetTask>& tasks, const SheetResult& result,
                       const HandIn& who);

} // namespace admin::sheets
