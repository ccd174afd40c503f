// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QString>

#include <functional>

namespace core {
class Workbook;
}

namespace admin::roster {

// The roster sheet: grade, class, number, name and sex in columns 1 to 5, headings in row 1.
QStringList headings();
constexpr int kSheetColumns = 5;

struct ImportOutcome
{
    enum Kind {
        Imported,  // every row up to the first empty class cell is stored
        Duplicate, // a student number already taken in its class; rows before it stay
        BadCell,   // a cell the database cannot hold; rows before it stay
    };
    Kind kind = Imported;
    int stored = 0;
    QString message; // what the user is told
};

// Stores the students of sheet 1 from row 2 on, up to the first row whose class cell is
// empty. Each row is checked against the stored students before it is stored, so a number
// that occurs twice in one class stops the import at its second occurrence. `progress` is
// told the number of each stored row. Throws core::SqlError.
ImportOutcome importStudents(const core::Workbook& sheet,
                             const std::function<void(int row)>& progress = {});

// The message of a duplicate stop: the trimmed grade, class and number run together.
QString duplicateMessage(const QString& grade, const QString& cls, const QString& no);

// A class that has students, as its grade and class are stored.
struct SchoolClass
{
    QString grade;
    QString cls;
};
// Every class that has students, by grade and class. Throws core::SqlError.
QList<SchoolClass> classes();
// Deletes the students of one class (grade and class matched exactly); returns how many.
// Their score and answer rows stay. Throws core::SqlError.
int deleteClass(const QString& grade, const QString& cls);

// The file an export writes for the name chosen in the save dialog: ".xlsx" appended unless
// the name already ends in it, and an ".xls" the user typed becomes ".xlsx".
QString exportFileName(const QString& chosen);

// Every student in the order grade, class, number, name, as the export writes them.
core::Rows allStudents();

// Writes the students to a new workbook: sheet "学生名单", headings in row 1, one student a
// row from row 2, every cell as text and centred vertically. `progress` is told each row
// written. False with a Chinese `error` when the file cannot be written.
bool exportStudents(const core::Rows& students, const QString& path,
                    const std::function<void(int row)>& progress, QString* error);

} // namespace admin::roster
