// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/sql.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// How one class answered the questions of a theory set and solved the tasks of a
// spreadsheet set: the figures of "试题分析" and of `examdb analyze`.
namespace admin::analysis {

QString questionsSql();
QString answersSql();
QString classStudentsSql();
QString studentSetAnswersSql();
QString sheetSetsSql();
QString sheetTasksSql();
QString resultCountSql();
QString classScoresSql();

// One question of a set, every value as text.
struct Question
{
    qint64 qid = 0;
    QString ntype;
    QString title;
    QString a, b, c, d;
    QString answer;
    QString score;
    QByteArray pic;
};
Question question(const core::Record& rec);
// The questions of a set in the order the database gives them. Throws core::SqlError.
QList<Question> questionsOfSet(const QString& set);

bool isFillIn(const Question& q);     // ntype "3", trimmed
bool isTrueFalse(const Question& q);  // ntype "2", trimmed
bool showsOptions(const Question& q); // ntype "0" or "1", trimmed
// 1 when B is empty, else 2 when C is empty, else 3 when D is empty, else 4.
int blankCount(const Question& q);

// What one student gave for one question: studentAnswer .. studentAnswer4.
using Given = std::array<QString, 4>;

struct Answer
{
    QString sno;
    QString sname;
    Given given;
};

// The counters of one question. A fill-in question counts its blanks: total is the
// number of answers times the number of blanks. The option counters stay 0 for it.
struct Counts
{
    int right = 0;
    int total = 0;
    int a = 0, b = 0, c = 0, d = 0; // "T" counts as A and "F" as B
    int none = 0;                   // no answer at all
    int wrong() const { return total - right; }
    Counts& operator+=(const Counts& o);
};

// What one answer adds. A choice or true/false answer is right when it equals the key
// exactly; an empty answer is never right. A fill-in answer is graded blank by blank with
// the paper's own rules (a blank counts once; in any-order mode one answer fills at most one
// blank), with every alternative of a blank accepted, not only the first ten.
Counts countAnswer(const Question& q, const Given& given);
Counts countAnswers(const Question& q, const QList<Answer>& answers);

// right × 100 / total, truncated; none when nothing was counted.
std::optional<int> ratePercent(int right, int total);
// "正确率" as shown: "42  %", or empty when nothing was counted.
QString rateText(const Counts& counts);

// The question text box and the detail box.
QString questionText(const Question& q);
QString detailText(const Question& q, const QList<Answer>& answers);

// The answers of one class to one question over every exam, student answers descending
// (no answer last, as the lab's database sorts them). Throws core::SqlError.
QList<Answer> classAnswers(qint64 qid, const QString& grade, const QString& cls);

// One bar of the option chart: the option's label, how many chose it, whether the key has it.
struct Bar
{
    QString label;
    int count = 0;
    bool right = false;
};
// A to D (T and F for true/false) and "未答"; none for a fill-in question.
QList<Bar> optionBars(const Question& q, const Counts& counts);

// One line of the paper's overview.
struct QuestionSummary
{
    Question question;
    Counts counts;
    // Upper 27 % minus lower 27 % of the class by theory score: the share of right answers
    // in each group. None with fewer than two students or a group that never met the question.
    std::optional<double> discrimination;
};
// The figures that mark a question for the teacher's attention.
constexpr int kHardRate = 30;
bool needsAttention(const QuestionSummary& s);
QString attentionText(const QuestionSummary& s);
QString discriminationText(const std::optional<double>& d);

struct Overview
{
    QList<QuestionSummary> questions; // in the set's order
    int students = 0;                 // students of the class who answered the set
    int groupSize = 0;                // students in each of the upper and lower groups
};

// One stored answer of the set: who, to which question, what.
struct SetAnswer
{
    qint64 sid = 0;
    qint64 qid = 0;
    Given given;
};
// The overview from the answers; a student's theory score is what the grading rules give
// his answers to the set, over every exam.
Overview overview(const QList<Question>& questions, const QList<SetAnswer>& answers);
// Reads the answers of the class's students to the set, one student at a time, and builds
// the overview. Throws core::SqlError.
Overview classOverview(const QList<Question>& questions, const QString& set, const QString& grade,
                       const QString& cls);

// The five scored components of a score row, in the grid's order.
QStringList componentNames();
struct Histogram
{
    double width = 10;  // of each bin; the last bin includes its upper end
    QList<int> counts;  // ten bins from 0
    int scores = 0;     // scores counted
    QStringList labels; // "0-9", ..., "90-100"
};
Histogram histogram(const QList<double>& scores);
// The scores of one component (index into componentNames) of every score row of the class.
// Throws core::SqlError.
QList<QList<double>> classScores(const QString& grade, const QString& cls);

// Spreadsheet sets and their tasks.
QStringList sheetSets(); // throws core::SqlError
struct SheetTask
{
    qint64 qid = 0;
    QString title;
};
QList<SheetTask> sheetTasks(const QString& set); // throws core::SqlError
struct TaskResults
{
    int right = 0;
    int wrong = 0;
};
// The stored results of one task for one class over every exam. Throws core::SqlError.
TaskResults taskResults(qint64 qid, const QString& grade, const QString& cls);
// The result box of the spreadsheet tab.
QString taskText(const SheetTask& task, const TaskResults& results);

} // namespace admin::analysis
