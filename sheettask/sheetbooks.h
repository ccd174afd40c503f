// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The spreadsheet test as a station has it: the task set from the exam service, the names of
// its workbooks, the student's workbooks in the work folder. No database and no model: the
// teacher's side grades (sheetgrading.h).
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

// The tasks of the classroom's current set from the service's `sheettasks` reply, by qid,
// with the workbooks the student starts from (base64 in the reply) and never a model.
QList<SheetTask> tasksFromReply(const QJsonObject& reply);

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

// The student's workbooks of the tasks, written into the work folder at the start of the
// test. A name that could leave the work folder is passed over (grading says so). False with
// `error` when a workbook cannot be written.
bool writeStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder,
                           QString* error);

// A workbook of the student's hand-in, under the name its task gives it (Testfilename).
struct StudentBook
{
    QString name;
    QByteArray bytes;
    bool readable = true; // false: the file is there but could not be read
};
using StudentBooks = QList<StudentBook>;

// A workbook larger than this is not read: it counts as one that could not be read. It is the
// exam service's default MaxWorkbookBytes, which refuses a larger one and with it the hand-in.
constexpr qint64 kMaxStudentBookBytes = 20ll << 20;

// The student's workbooks of the tasks, read from the work folder: each distinct name once.
// A workbook that is not there, or whose name is refused, is left out (grading says so).
StudentBooks readStudentWorkbooks(const QList<SheetTask>& tasks, const QString& workFolder);
// The book of that task name, matched without regard to letter case or to "\" and "/", as
// workbookPath finds files; null when the hand-in has none.
const StudentBook* findStudentBook(const StudentBooks& books, const QString& name);

} // namespace sheettask
