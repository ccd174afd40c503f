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
    QByteArray rightFile;  // Rightfilevalue: the model; never written where a student looks
    int score = 0;
};

// QSheetTask: the tasks of the classroom's current set, in the order the database gives them.
// Throws core::Failure.
QList<SheetTask> readSheetTasks(const QString& classroomKey);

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

// The task's workbooks and models as LibreOffice saves them unchanged, by their bytes.
using OfficeSaves = QHash<QByteArray, core::Workbook>;
// Runs LibreOffice over every task's workbook and model of the three kinds, as grading does
// for a student who saved with LibreOffice; empty without LibreOffice. Safe to run on a
// thread of its own: the test prepares this while the student works.
OfficeSaves saveInOffice(const QList<SheetTask>& tasks);

// Grades every task from the workbooks in the work folder and the models' bytes; calls
// `progress` with n before task n (from 1). Workbooks that need LibreOffice (.xls, and the
// models of a student who saved with LibreOffice, see core::OfficeReadings) go through it
// together, in as few runs as the formats allow, in private temp folders; those found in
// `prepared` need no run.
SheetResult gradeSheetTasks(const QList<SheetTask>& tasks, const QString& workFolder,
                            const std::function<void(int)>& progress = {},
                            const OfficeSaves& prepared = {});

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
// storeSheetResult as a write to keep trying (core::RetryingWrite): it may run again after a
// lost connection, since it replaces what an earlier try stored.
std::function<int()> resultWrite(const QList<SheetTask>& tasks, const SheetResult& result,
                                 const HandIn& who);

// The student's workbooks of the tasks, written into the work folder at the start of the
// test. A name that could leave the work folder is passed over (grading says so). False with
// `error` when a workbook cannot be written.
bool writeStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder,
                           QString* error);

} // namespace sheettask
