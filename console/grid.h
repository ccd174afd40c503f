// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QStringList>

namespace console {

constexpr int kGridColumns = 13;

// The scores of one class for one exam, and the plain class list used when it has none.
QString gridSql();
QString classListSql();

// Headings of the status grid; column 0 (the hidden sid) has none.
QStringList gridHeadings();
// Design widths of the grid's columns before start-up hides column 0 and widens column 12.
QList<int> gridDesignWidths();

// The cells of the grid, one list of 13 texts per record; fields land by position and a
// field beyond the last column is not shown.
QList<QStringList> gridCells(const core::Rows& rows);

// Which exam buttons are enabled in each situation of the console.
enum class ExamStage { Idle, Restored, LoginPermitted, Begun, Ended };
struct ExamButtons
{
    bool addQuestion;
    bool addStudents;
    bool prepare;
    bool begin;
    bool endExam;
};
ExamButtons examButtons(ExamStage stage);

} // namespace console
