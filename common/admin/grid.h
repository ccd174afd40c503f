// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QSet>
#include <QStringList>

namespace admin {

constexpr int kGridColumns = 13;

// Reads what the status grid shows; its statements are prepared once for the refreshes.
class GridReader
{
public:
    GridReader();
    // The class's score rows of the exam in number order, or the plain class list when it has
    // none. Throws core::Failure.
    core::Rows read(const QString& grade, const QString& cls, const QString& exam);
    // The typing scores of the exam whose records look unlike a person's typing, as
    // flaggedKey() names them. Throws core::Failure.
    QSet<QString> flagged(const QString& exam);

private:
    core::Statement m_scores;
    core::Statement m_classList;
    core::Statement m_flagged;
};

// Whether the cell in `column` of a grid row holds a score that flagged() names.
bool isFlagged(const QSet<QString>& flagged, const core::Record& row, int column);

// The students a grading pass takes from records with a "sid" column: each once, in the
// records' order. "考毕收卷" passes the records the grid shows, so the teacher grades what he
// sees; `examdb regrade` the score rows of the exam.
QList<qint64> studentsToGrade(const core::Rows& records);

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

} // namespace admin
