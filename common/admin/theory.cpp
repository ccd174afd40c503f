// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/theory.h"

#include <cmath>

namespace admin {

namespace {

// Whether `answer` is one of the accepted pieces; the walk stops at the first empty slot.
bool accepts(const Alternatives& accepted, const QString& answer)
{
    if (answer.isEmpty())
        return false;
    for (const QString& slot : accepted) {
        // Unused slots are empty, so the first one ends the list: from "a||b" only "a" is
        // accepted.
        if (slot.isEmpty())
            return false;
        if (slot == answer)
            return true;
    }
    return false;
}

int capped(int points, const AnswerRow& row)
{
    // The cap is the question's own whole score, a negative one counting as 0, so 1 point on a
    // question worth 0 gives 0.
    return std::min(points, std::max(0, wholeScore(row.score)));
}

// Any-order blanks: each blank and each student answer is used at most once, matched so
// that the most blanks are satisfied (augmenting paths; at most four of each).
int matchBlanks(const std::array<Alternatives, 4>& blanks, const std::array<bool, 4>& present,
                const std::array<QString, 4>& answers)
{
    // The blank that holds each answer, or -1 while the answer is free. It outlives each outer
    // round, so a later blank can move an earlier match.
    std::array<int, 4> blankOfAnswer{-1, -1, -1, -1};
    std::function<bool(int, std::array<bool, 4>&)> tryBlank = [&](int blank,
                                                                  std::array<bool, 4>& seen) {
        for (int i = 0; i < 4; ++i) {
            if (seen[i] || !accepts(blanks[blank], answers[i]))
                continue;
            // Marked before the recursion, so that blanks competing for the same answers cannot
            // call each other without end.
            seen[i] = true;
            // A held answer is taken over if its holder can find another. Say blank 0 accepts x or
            // y, blank 1 only x, and the answers are x, y: blank 0 takes x, then blank 1 asks for
            // it, blank 0 moves to y, and both count. Without the move only one would.
            if (blankOfAnswer[i] < 0 || tryBlank(blankOfAnswer[i], seen)) {
                blankOfAnswer[i] = blank;
                return true;
            }
        }
        return false;
    };
    int matched = 0;
    for (int blank = 0; blank < 4; ++blank) {
        // Fresh for each blank, since an answer that could not be freed in one round may be needed
        // in the next.
        std::array<bool, 4> seen{};
        if (present[blank] && tryBlank(blank, seen))
            ++matched;
    }
    return matched;
}

} // namespace

AnswerReader::AnswerReader(const core::Record& first)
{
    // read() picks these columns by position, so the order here, the indexes there and the size of
    // m_columns must change together.
    const char* const names[] = {"ntype",
                                 "Answer",
                                 "A",
                                 "B",
                                 "C",
                                 "D",
                                 "score",
                                 "studentAnswer",
                                 "studentAnswer2",
                                 "studentAnswer3",
                                 "studentAnswer4"};
    for (size_t k = 0; k < m_columns.size(); ++k)
        m_columns[k] = first.indexOf(QLatin1StringView(names[k]));
}

AnswerRow AnswerReader::read(const core::Record& rec) const
{
    const auto at = [&](size_t k) { return rec.text(m_columns[k]); };
    AnswerRow row;
    row.ntype = at(0);
    row.answer = at(1);
    row.a = at(2);
    row.b = at(3);
    row.c = at(4);
    row.d = at(5);
    row.score = at(6);
    row.studentAnswers = {at(7), at(8), at(9), at(10)};
    return row;
}

Alternatives SplitAlternatives(const QString& text)
{
    Alternatives filled;
    const QStringList pieces = text.split(u'|');
    // Slots past the last piece stay empty, which accepts() takes as the end. Pieces are not
    // trimmed: "a| b" accepts " b" with its space.
    for (qsizetype i = 0; i < pieces.size() && i < qsizetype(filled.size()); ++i)
        filled[size_t(i)] = pieces.at(i);
    return filled;
}

int wholeScore(const QString& score)
{
    bool ok = false;
    const double v = score.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > 1e9)
        return 0;
    // Halves round away from zero, so "2.5" counts as 3.
    return int(std::lround(v));
}

int GradeExact(const AnswerRow& row)
{
    const QString& given = row.studentAnswers[0];
    if (!given.isEmpty() && given == row.answer)
        return capped(wholeScore(row.score), row);
    return 0;
}

int GradeMultiple(const AnswerRow& row)
{
    const QString& given = row.studentAnswers[0];
    if (given.isEmpty())
        return 0;
    if (given == row.answer)
        return capped(wholeScore(row.score), row);
    // A given text found as one unbroken run inside the answer earns a single point: "AB" against
    // "ABD" gives 1, whatever the question's score.
    if (row.answer.contains(given))
        return capped(1, row);
    return 0;
}

int GradeFillIn(const AnswerRow& row)
{
    const int score = wholeScore(row.score);
    // The first empty column among B, C and D sets the count, which is at least 1, so the division
    // below is defined. It drops the remainder: 10 points over 3 blanks give 3 each, 9 in all.
    const int blanks = row.b.isEmpty() ? 1 : row.c.isEmpty() ? 2 : row.d.isEmpty() ? 3 : 4;
    const int perBlank = score / blanks;
    const std::array<QString, 4> columns{row.a, row.b, row.c, row.d};
    std::array<Alternatives, 4> lists;
    std::array<bool, 4> present{};
    for (size_t k = 0; k < 4; ++k) {
        present[k] = !columns[k].isEmpty();
        if (present[k])
            lists[k] = SplitAlternatives(columns[k]);
    }
    int satisfied = 0;
    // In a fill-in question the answer column is a switch: "A" lets the answers stand in any
    // order, anything else ties answer k to column k.
    if (row.answer == u"A") {
        satisfied = matchBlanks(lists, present, row.studentAnswers);
    } else {
        for (size_t k = 0; k < 4; ++k)
            if (present[k] && accepts(lists[k], row.studentAnswers[k]))
                ++satisfied;
    }
    // The cap matters when a column is skipped: with A, B and D filled and C empty, 10 points are
    // shared as 5 over 2 blanks, and three right answers would make 15.
    return capped(satisfied * perBlank, row);
}

int gradeAnswer(const AnswerRow& row)
{
    const QString type = row.ntype.trimmed();
    if (type == u"3")
        return GradeFillIn(row);
    if (type == u"1")
        return GradeMultiple(row);
    if (type == u"0" || type == u"2")
        return GradeExact(row);
    return 0;
}

QString answersSql()
{
    // AnswerReader looks its columns up by name in this result. The join leaves out an answer
    // whose question no longer exists, so it adds nothing to the total.
    return QStringLiteral(
        "SELECT e.Eid, e.Examname, e.sId, e.qId,e.studentAnswer, e.studentAnswer2, "
        "e.studentAnswer3, e.studentAnswer4,q.ntype, q.title,q.Answer, q.A, q.B, q.C, "
        "q.D,q.score\n"
        "FROM exam e, questions  q\n"
        "where e.qid=q.qid  and e.sId= :sid and e.Examname= :Examname\n"
        "order by q.ntype");
}

QString markScoreSql()
{
    // An update alone: it makes no mark row for a student who has none.
    return QStringLiteral(
        "update mark\nset mlilun=:mlilun\nwhere sid=:sID   and examName=:examName");
}

QList<GradedStudent> storeTheoryScores(const QList<qint64>& sids, const QString& examName,
                                       const Progress& progress)
{
    core::Statement answers(answersSql());
    // Writing the same total twice leaves the same row, so this update can be repeated.
    core::Statement storeScore(markScoreSql(), core::Repeat::Safe);
    QList<GradedStudent> graded;
    graded.reserve(sids.size());
    qint64 done = 0;
    for (const qint64 sid : sids) {
        const core::Rows rows =
            answers.select({{QStringLiteral("sid"), sid}, {QStringLiteral("Examname"), examName}});
        // An estimate that assumes every student has as many rows as this one: 40 rows and 30
        // students give 1200, and a next student with 38 changes it to 1140.
        const qint64 total = qint64(rows.size()) * sids.size();
        double score = 0;
        const AnswerReader reader(rows.value(0));
        for (const core::Record& rec : rows) {
            score += gradeAnswer(reader.read(rec));
            if (progress)
                progress(++done, total);
        }
        // Also reached with no answer rows, in which case the stored score is 0.
        storeScore.exec({{QStringLiteral("mlilun"), score},
                         {QStringLiteral("sID"), sid},
                         {QStringLiteral("examName"), examName}});
        graded.append({sid, int(score)});
    }
    return graded;
}

QList<GradedStudent> gradeStudents(const QList<qint64>& sids, const QString& examName,
                                   const Progress& progress)
{
    // storeTheoryScores() opens no transaction itself. An exception from it, or from the progress
    // callback, passes the commit by.
    core::Transaction transaction;
    const QList<GradedStudent> graded = storeTheoryScores(sids, examName, progress);
    transaction.commit();
    return graded;
}

} // namespace admin
