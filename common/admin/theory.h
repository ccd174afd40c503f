// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/progress.h"
#include "core/sql.h"

#include <QString>

#include <array>

namespace admin {

// One answer row of a student's theory paper, joined with its question; every value as text.
struct AnswerRow
{
    QString ntype;
    QString answer;
    QString a, b, c, d;
    QString score;
    std::array<QString, 4> studentAnswers; // studentAnswer .. studentAnswer4
};

// Reads answer rows; the column positions are looked up once per result.
class AnswerReader
{
public:
    explicit AnswerReader(const core::Record& first);
    AnswerRow read(const core::Record& rec) const;

private:
    std::array<int, 11> m_columns;
};

// The accepted answers of one fill-in column: the pieces between "|" in order, in ten slots.
// Pieces after the tenth are not accepted.
using Alternatives = std::array<QString, 10>;
Alternatives SplitAlternatives(const QString& text);

// The question's points as the whole number the rules use: a fraction is rounded.
int wholeScore(const QString& score);

// Points a row earns; none earns more than its question's score, and an empty student
// answer earns nothing.
int GradeExact(const AnswerRow& row);
int GradeMultiple(const AnswerRow& row);
int GradeFillIn(const AnswerRow& row);
// By question type: "0"/"2" exact, "1" multiple, "3" fill-in (trimmed); other types earn 0.
int gradeAnswer(const AnswerRow& row);

// The answer query and the score update of the grading pass.
QString answersSql();
QString markScoreSql();

struct GradedStudent
{
    qint64 sid;
    int score;
};
// Grades students' theory papers for one exam and writes each total into mark.mLiLun,
// inside the caller's transaction. `progress` is called once per answer row with the rows
// graded so far and the estimated total. Throws core::SqlError.
QList<GradedStudent> storeTheoryScores(const QList<qint64>& sids, const QString& examName,
                                       const Progress& progress = {});
// The same in a transaction of its own: every score is stored or none.
QList<GradedStudent> gradeStudents(const QList<qint64>& sids, const QString& examName,
                                   const Progress& progress = {});

} // namespace admin
