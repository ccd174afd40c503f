// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The spreadsheet test's files as the station and the teacher's side both see them: a task of a
// set with its workbooks, the names those workbooks may have, the student's workbooks of a
// hand-in. No files are read here and no database is asked.
namespace core {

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

// The folders and the file that a workbook name from the database leads through, below the
// work folder ("表格\成绩.xlsx" gives 表格, 成绩.xlsx). Empty for a name that could lead out of
// the work folder or is no name at all: an absolute path, a drive or any ":", an empty part, a
// part of only dots and blanks, a control character.
QStringList workbookParts(const QString& name);

// A workbook of the student's hand-in, under the name its task gives it (Testfilename).
struct StudentBook
{
    QString name;
    QByteArray bytes;
    bool readable = true; // false: the file is there but could not be read
};
using StudentBooks = QList<StudentBook>;

// The book of that task name, matched without regard to letter case or to "\" and "/", as
// the station finds files in the work folder; null when the hand-in has none.
const StudentBook* findStudentBook(const StudentBooks& books, const QString& name);

} // namespace core
