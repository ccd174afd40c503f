// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QString>
#include <QStringList>

#include <functional>

// The score list of one exam for a grade or one class of it, written to a new workbook:
// "导出成绩" and `examdb export scores`.
namespace admin::scores {

QString gradesSql();
QString classesSql();
QString examNamesSql();
// With `oneClass` the class must match exactly; without, every class of the grade.
QString scoresSql(bool oneClass);

// Sheet "学生成绩名单": these twelve headings in row 1.
QStringList headings();
constexpr int kSheetColumns = 12;

QStringList grades();                      // throws core::SqlError
QStringList classes(const QString& grade); // throws core::SqlError
QStringList examNames();                   // throws core::SqlError

// The score rows of one exam for a grade, ordered by grade, class and number. An empty
// class means every class of the grade; any other class matches exactly, so class 1 does
// not take class 10 along. Throws core::SqlError.
core::Rows scoreRows(const QString& exam, const QString& grade, const QString& cls);

// The twelve texts of one row; an empty database value gives an empty text.
QStringList cells(const core::Record& row);

// What the save dialog offers: exam, grade, class and "学生成绩名单" run together.
QString defaultFileName(const QString& exam, const QString& grade, const QString& cls);

// Writes the rows to `path`: every cell as text and every cell of the sheet centred
// vertically. `progress` is told each sheet row written. False with a Chinese `error` when
// the file cannot be written.
bool writeScores(const core::Rows& rows, const QString& path,
                 const std::function<void(int row)>& progress, QString* error);

} // namespace admin::scores
