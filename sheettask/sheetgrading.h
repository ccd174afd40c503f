// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workbook/compare.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rules of the spreadsheet test: the task set, the names of its workbooks, the grading of
// the student's workbooks against the models, and the records and score of a hand-in.
namespace sheettask {

// One task of the set (a sheettask row).
struct SheetTask
{
    QString qid;
    QString qName;
    QString qtype;
    QString qtitle;
    QString testFileName;  // Testfilename
    QByteArray testFile;   // Testfilevalue: the workbook the student edits
    QString rightFileName; // Rightfilename
    QByteArray rightFile;  // Rightfilevalue: the model; read on the teacher's side only
    int score = 0;
};

// QSheetTask: the tasks of the classroom's current set, by qid, as a station reads them:
// without the models, which its login may not read. Throws core::Failure.
QList<SheetTask> readSheetTasks(const QString& classroomKey);
// The tasks of a set by qid with their models, for grading on the teacher's side.
QList<SheetTask> readSheetTasksWithModels(const QString& qName);

// The folders and the file that a workbook name from the database leads through, below the
// work folder ("表格\成绩.xlsx" gives 表格, 成绩.xlsx). Empty for a name that could lead out of
// the work folder or is no name at all: an absolute path, a drive or any ":", an empty part, a
// part of only dots and blanks, a control character.
QStringList workbookParts(const QString& name);

// The student's workbook of that name in the work folder, found without regard to letter case
// as the lab's Windows machines find files. Empty when the name is refused or when a link on
// the way leads out of the work folder. The file need not exist: missing parts keep the
// name's own spelling.
QString workbookPath(const QString& workFolder, const QString& name);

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

// A workbook of the student's hand-in, under the name its task gives it (Testfilename).
struct StudentBook
{
    QString name;
    QByteArray bytes;
    bool readable = true; // false: the file is there but could not be read
};
using StudentBooks = QList<StudentBook>;

// The student's workbooks of the tasks, read from the work folder: each distinct name once.
// A workbook that is not there, or whose name is refused, is left out (grading says so).
StudentBooks readStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder);
// The book of that task name, matched without regard to letter case or to "\" and "/", as
// workbookPath finds files; null when the hand-in has none.
const StudentBook* findStudentBook(const StudentBooks& books, const QString& name);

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
SheetResult gradeSheetTasks(const QList<SheetTask>& tasks, const StudentBooks& books,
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
void storeSheetResult(const QList<SheetTask>& tasks, const SheetResult& result, const HandIn& who);
// The same statements inside the caller's transaction.
void storeSheetRecords(const QList<SheetTask>& tasks, const SheetResult& result, const HandIn& who);

// The student's workbooks of the tasks, written into the work folder at the start of the
// test. A name that could leave the work folder is passed over (grading says so). False with
// `error` when a workbook cannot be written.
bool writeStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder,
                           QString* error);

} // namespace sheettask
