// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/analysis.h"

#include "admin/theory.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace admin::analysis {

namespace {

// Turns the stored answers and marks of one class into the counts, rates, chart bars and text
// boxes a teacher reads. The SQL builders supply query text, the readers run it and fill plain
// records, and the rest computes from those records. countAnswer is the centre: single-question
// counts and the overview both go through it, and it hands fill-in questions to the grading rules.
// overview sums its counts per question and per student, ranks the students by points and compares
// the two ends of the ranking. Several readers take columns by position, so a select list and its
// reader must change together.
const QString kPad(10, u' ');

// The three type tests below go through here, so a stored " 3 " counts as "3".
QString trimmedType(const Question& q)
{
    return q.ntype.trimmed();
}

// Grading holds ten alternatives per blank; here every alternative counts. Which of a long
// list's alternatives the student named is all that decides a match, so the list is cut to
// those before it is graded. "|" stands for a blank that accepts none of the answers.
QString foldBlank(const QString& column, const Given& given)
{
    const QStringList pieces = column.split(u'|');
    // A list that fits is passed on untouched. So is an empty column: it splits into one empty
    // piece and must stay empty, since emptiness marks an unused blank.
    if (pieces.size() <= qsizetype(Alternatives().size()))
        return column;
    QStringList named;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            break; // the walk stops at the first empty alternative
        // Looks among all four given answers, not just the one at this blank's position, because
        // in any-order mode another position may fill it. At most four distinct pieces can be
        // kept: with twelve alternatives and "k" as the only match, the column becomes "k".
        if (std::find(given.begin(), given.end(), piece) != given.end() && !named.contains(piece))
            named.append(piece);
    }
    // A bare empty string would make the column look unused; "|" keeps it non-empty while offering
    // nothing to match.
    return named.isEmpty() ? QStringLiteral("|") : named.join(u'|');
}

// Puts question and answers into the row the grading rules take. Callers choose which question
// goes in: countAnswer passes its folded copy, overview the question as stored.
AnswerRow answerRow(const Question& q, const Given& given)
{
    AnswerRow row;
    row.ntype = q.ntype;
    row.answer = q.answer;
    row.a = q.a;
    row.b = q.b;
    row.c = q.c;
    row.d = q.d;
    row.score = q.score;
    row.studentAnswers = given;
    return row;
}

// Sorts as the lab's database does: descending without regard to case, no answer last.
void sortDescending(QList<Answer>* answers)
{
    // The stable sort leaves answers that differ only in case in the order the query returned
    // them.
    std::stable_sort(answers->begin(), answers->end(), [](const Answer& l, const Answer& r) {
        const QString& x = l.given[0];
        const QString& y = r.given[0];
        // With an empty side, l goes first only if it alone has text. Two empty answers compare as
        // equal, which the strict ordering of the sort requires.
        if (x.isEmpty() || y.isEmpty())
            return !x.isEmpty() && y.isEmpty();
        return QString::compare(x, y, Qt::CaseInsensitive) > 0;
    });
}

// What one distinct answer to a question earns; a class gives each question a few only.
struct AnswerKey
{
    Given given;
    bool operator==(const AnswerKey& o) const { return given == o.given; }
    // QHash finds this through argument-dependent lookup. It must hash the same four strings
    // operator== compares, or equal answers could miss each other in the table.
    friend size_t qHash(const AnswerKey& k, size_t seed = 0)
    {
        return qHashRange(k.given.begin(), k.given.end(), seed);
    }
};
// The cached result of grading one distinct answer: counts for the rates, points for ranking the
// students.
struct Graded
{
    Counts counts;
    int points = 0;
};

int scalar(core::Statement& st, const core::Params& params)
{
    // Reads the first column of the first row; no row, or text that is not a whole number, gives
    // 0.
    const core::Rows rows = st.select(params);
    return rows.isEmpty() ? 0 : rows.first().text(0).toInt();
}

} // namespace

QString questionsSql()
{
    return QStringLiteral("select * from questions\nwhere qName=:qName");
}

// The picture is taken from the question list: every answer row carrying it again would
// move it once per student and exam.
QString answersSql()
{
    return QStringLiteral(
        "SELECT e.Eid,E.eorder, e.Examname, e.sId, e.qId, e.studentAnswer, e.studentAnswer2, "
        "e.studentAnswer3, e.studentAnswer4,q.ntype, q.title, q.A, q.B, q.C, "
        "q.D,q.answer,s.sgrade,s.sclass,s.sname,s.sno\n"
        "FROM exam e, questions  q,  students  s\n"
        "where e.qid=q.qid and  s.sid=e.sid and  q.qid=:qid  and sGrade=:sGrade and "
        "sClass=:sClass\n"
        "order by  e.studentAnswer desc");
}

QString classStudentsSql()
{
    return QStringLiteral("select sid from students\nwhere sGrade=:sGrade and sClass=:sClass");
}

QString studentSetAnswersSql()
{
    // classOverview reads these five columns by position, 0 to 4, so their order is fixed.
    return QStringLiteral(
        "select e.qId, e.studentAnswer, e.studentAnswer2, e.studentAnswer3, e.studentAnswer4\n"
        "from exam e, questions q\n"
        "where e.qid=q.qid and e.sId=:sId and q.qName=:qName");
}

QString sheetSetsSql()
{
    // The grouping gives each set name once, however many tasks the set has.
    return QStringLiteral("select qName from Sheettask\ngroup by qName\norder by qName");
}

QString sheetTasksSql()
{
    return QStringLiteral("select qid,qtitle\nfrom Sheettask\nwhere qname=:qname");
}

QString resultCountSql()
{
    // One statement serves both results: taskResults runs it with stuanswer true and then false.
    return QStringLiteral("select   count(*)  as shuliang\nfrom Excelanswer\nwhere qid=:qid and "
                          "grade=:grade and class=:class   and  stuanswer=:stuanswer");
}

QString classScoresSql()
{
    // The column order must match componentNames(), because classScores pairs them by index.
    return QStringLiteral("select m.mEnglist, m.mChinese, m.mLiLun, m.mSystem, m.mExcel\n"
                          "from mark m, students s\n"
                          "where s.sid=m.sid and s.sGrade=:sGrade and s.sClass=:sClass");
}

Question question(const core::Record& rec)
{
    Question q;
    q.qid = rec.value(QStringLiteral("qID")).toLongLong();
    q.ntype = rec.text(QStringLiteral("ntype"));
    q.title = rec.text(QStringLiteral("title"));
    q.a = rec.text(QStringLiteral("A"));
    q.b = rec.text(QStringLiteral("B"));
    q.c = rec.text(QStringLiteral("C"));
    q.d = rec.text(QStringLiteral("D"));
    q.answer = rec.text(QStringLiteral("answer"));
    q.score = rec.text(QStringLiteral("score"));
    q.pic = rec.value(QStringLiteral("pic")).toByteArray();
    return q;
}

QList<Question> questionsOfSet(const QString& set)
{
    core::Statement st(questionsSql());
    QList<Question> out;
    for (const core::Record& rec : st.select({{QStringLiteral("qName"), set}}))
        out.append(question(rec));
    return out;
}

bool isFillIn(const Question& q)
{
    return trimmedType(q) == u"3";
}

bool isTrueFalse(const Question& q)
{
    return trimmedType(q) == u"2";
}

bool showsOptions(const Question& q)
{
    const QString t = trimmedType(q);
    return t == u"0" || t == u"1";
}

int blankCount(const Question& q)
{
    // The first empty column ends the count, even if a later one has text: B filled and C empty
    // gives 2 whatever D holds. A is not examined, so the result is at least 1.
    return q.b.isEmpty() ? 1 : q.c.isEmpty() ? 2 : q.d.isEmpty() ? 3 : 4;
}

Counts& Counts::operator+=(const Counts& o)
{
    right += o.right;
    total += o.total;
    a += o.a;
    b += o.b;
    c += o.c;
    d += o.d;
    none += o.none;
    return *this;
}

Counts countAnswer(const Question& q, const Given& given)
{
    Counts c;
    if (isFillIn(q)) {
        // Taken from the original question; folding cannot change it, since foldBlank never turns
        // a filled column into an empty one.
        const int blanks = blankCount(q);
        c.total = blanks;
        // Folding works on a copy, so the caller's question keeps its full lists of alternatives.
        Question folded = q;
        for (QString* column : {&folded.a, &folded.b, &folded.c, &folded.d})
            *column = foldBlank(*column, given);
        // One point a blank: the grading rules then give the number of blanks filled.
        folded.score = QString::number(blanks);
        c.right = GradeFillIn(answerRow(folded, given));
        return c;
    }
    const QString& answer = given[0];
    // One answer adds 1 to the total however many letters it holds, so the option counters can add
    // up to more than the total: "AC" raises both a and c.
    c.total = 1;
    if (answer.isEmpty())
        c.none = 1;
    for (const QChar ch : answer) {
        if (ch == u'A' || ch == u'T')
            ++c.a;
        else if (ch == u'B' || ch == u'F')
            ++c.b;
        else if (ch == u'C')
            ++c.c;
        else if (ch == u'D')
            ++c.d;
    }
    // The whole text is compared, so order and case matter: "CA" does not match the key "AC".
    if (!answer.isEmpty() && answer == q.answer)
        c.right = 1;
    return c;
}

Counts countAnswers(const Question& q, const QList<Answer>& answers)
{
    Counts all;
    for (const Answer& a : answers)
        all += countAnswer(q, a.given);
    return all;
}

std::optional<int> ratePercent(int right, int total)
{
    // Guards the division; callers show no rate at all rather than 0 when nothing was counted.
    if (total <= 0)
        return std::nullopt;
    // The 64-bit product cannot overflow, where an int would once right passes about 21 million.
    // Division truncates: 2 of 3 gives 66.
    return int(qint64(right) * 100 / total);
}

QString rateText(const Counts& counts)
{
    const std::optional<int> rate = ratePercent(counts.right, counts.total);
    return rate ? QString::number(*rate) + QStringLiteral("  %") : QString();
}

QString questionText(const Question& q)
{
    // The list is joined with line breaks at the end, so each empty string here is a blank line in
    // the box.
    QStringList lines{QStringLiteral("题目: "), q.title, QString()};
    if (showsOptions(q))
        lines << QStringLiteral("A.") + q.a << QStringLiteral("B.") + q.b
              << QStringLiteral("C.") + q.c << QStringLiteral("D.") + q.d << QString() << QString();
    else
        lines << QString() << QString() << QString() << QString();
    // All four columns are printed for a fill-in question, so an unused blank shows as a line of
    // padding.
    if (isFillIn(q))
        lines << QStringLiteral("本题答案  ") + q.a << kPad + q.b << kPad + q.c << kPad + q.d;
    else
        lines << QStringLiteral("本题答案：  ") + q.answer << QString();
    lines << QStringLiteral("双击查看详细学生答案：");
    return lines.join(u'\n');
}

QString detailText(const Question& q, const QList<Answer>& answers)
{
    QStringList lines;
    const bool fillIn = isFillIn(q);
    for (const Answer& a : answers) {
        // A fill-in answer takes five lines, the student and then four answers, unused ones
        // included; other types take one line each.
        if (fillIn)
            lines << a.sno + a.sname << QStringLiteral("答案      ") + a.given[0]
                  << kPad + a.given[1] << kPad + a.given[2] << kPad + a.given[3];
        else
            lines << a.sno + a.sname + QStringLiteral(" 答案：   ") + a.given[0];
    }
    return lines.join(u'\n');
}

QList<Answer> classAnswers(qint64 qid, const QString& grade, const QString& cls)
{
    core::Statement st(answersSql());
    const core::Rows rows = st.select({{QStringLiteral("qid"), qid},
                                       {QStringLiteral("sGrade"), grade},
                                       {QStringLiteral("sClass"), cls}});
    QList<Answer> out;
    if (rows.isEmpty())
        return out;
    const core::Record& first = rows.first();
    // Column positions are looked up once from the first row and reused for the rest, which is why
    // the empty result returns before this.
    const int sno = first.indexOf(QStringLiteral("sno"));
    const int sname = first.indexOf(QStringLiteral("sname"));
    const int given[] = {first.indexOf(QStringLiteral("studentAnswer")),
                         first.indexOf(QStringLiteral("studentAnswer2")),
                         first.indexOf(QStringLiteral("studentAnswer3")),
                         first.indexOf(QStringLiteral("studentAnswer4"))};
    out.reserve(rows.size());
    for (const core::Record& rec : rows)
        out.append(
            {rec.text(sno),
             rec.text(sname),
             {rec.text(given[0]), rec.text(given[1]), rec.text(given[2]), rec.text(given[3])}});
    // Sorted again here so that the order follows the rule of sortDescending whatever collation
    // the database used.
    sortDescending(&out);
    return out;
}

QList<Bar> optionBars(const Question& q, const Counts& counts)
{
    if (isFillIn(q))
        return {};
    // countAnswer puts T into a and F into b, so those counters are read back here under their own
    // labels.
    if (isTrueFalse(q))
        return {{QStringLiteral("T"), counts.a, q.answer == u"T"},
                {QStringLiteral("F"), counts.b, q.answer == u"F"},
                {QStringLiteral("未答"), counts.none, false}};
    // The key is searched for each letter, so a key of several letters such as "AC" marks both
    // bars as right.
    return {{QStringLiteral("A"), counts.a, q.answer.contains(u'A')},
            {QStringLiteral("B"), counts.b, q.answer.contains(u'B')},
            {QStringLiteral("C"), counts.c, q.answer.contains(u'C')},
            {QStringLiteral("D"), counts.d, q.answer.contains(u'D')},
            {QStringLiteral("未答"), counts.none, false}};
}

bool needsAttention(const QuestionSummary& s)
{
    const std::optional<int> rate = ratePercent(s.counts.right, s.counts.total);
    // The rate is already truncated: 29 right of 97 is 29 and marks the question, while 3 of 10 is
    // exactly 30 and does not. A missing rate or discrimination marks nothing.
    return (rate && *rate < kHardRate) || (s.discrimination && *s.discrimination < 0);
}

QString attentionText(const QuestionSummary& s)
{
    // Repeats the two tests of needsAttention, so a changed condition must change in both. When
    // neither holds, the list is empty and so is the text.
    QStringList why;
    const std::optional<int> rate = ratePercent(s.counts.right, s.counts.total);
    if (rate && *rate < kHardRate)
        why << QStringLiteral("正确率低于%1%").arg(kHardRate);
    if (s.discrimination && *s.discrimination < 0)
        why << QStringLiteral("区分度为负");
    return why.join(QStringLiteral("，"));
}

QString discriminationText(const std::optional<double>& d)
{
    if (!d)
        return QString();
    const double rounded = std::round(*d * 100) / 100;
    // Rounding -0.004 gives negative zero, which would print as "-0.00"; comparing with 0 and
    // substituting 0.0 removes the sign.
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

Overview overview(const QList<Question>& questions, const QList<SetAnswer>& answers)
{
    Overview o;
    QHash<qint64, int> questionAt;
    for (int i = 0; i < questions.size(); ++i) {
        // Entry i of the result belongs to entry i of the input; the index qi below relies on that
        // for both lists.
        o.questions.append({questions.at(i), {}, std::nullopt});
        // If a qid occurs twice, the first position takes all its answers and the later one keeps
        // zero counts.
        if (!questionAt.contains(questions.at(i).qid))
            questionAt.insert(questions.at(i).qid, i);
    }
    struct Student
    {
        qint64 sid;
        double score = 0;
        std::vector<Counts> counts;
    };
    std::vector<Student> students;
    // Holds positions rather than pointers, because push_back may move the students in memory.
    QHash<qint64, size_t> studentAt;
    // One table per question, so the same answer given by many students is graded only once.
    std::vector<QHash<AnswerKey, Graded>> graded(size_t(questions.size()));
    for (const SetAnswer& a : answers) {
        // An answer to a question outside the list is skipped before its student is added, so it
        // neither scores nor raises the number of students.
        const int qi = questionAt.value(a.qid, -1);
        if (qi < 0)
            continue;
        auto found = studentAt.constFind(a.sid);
        if (found == studentAt.cend()) {
            found = studentAt.insert(a.sid, students.size());
            // Each student gets a zeroed slot for every question; a question the student never met
            // then adds nothing to a group's total.
            students.push_back({a.sid, 0, std::vector<Counts>(size_t(questions.size()))});
        }
        Student& st = students[*found];
        QHash<AnswerKey, Graded>& known = graded[size_t(qi)];
        auto g = known.constFind(AnswerKey{a.given});
        if (g == known.cend()) {
            const Question& q = questions.at(qi);
            // Counts and points come by different routes: countAnswer works on folded alternatives
            // with one point a blank, while gradeAnswer gets the stored question with its own
            // score.
            g = known.insert(AnswerKey{a.given},
                             {countAnswer(q, a.given), gradeAnswer(answerRow(q, a.given))});
        }
        o.questions[qi].counts += g->counts;
        st.counts[size_t(qi)] += g->counts;
        // Points add up over every stored answer, so a student with several exams is ranked by
        // their sum.
        st.score += g->points;
    }
    o.students = int(students.size());
    // One student cannot form two separate groups, so groupSize stays 0 and discrimination stays
    // unset.
    if (o.students < 2)
        return o;
    // Ties at the edge of a group go by the order the students were added.
    std::sort(students.begin(), students.end(), [](const Student& l, const Student& r) {
        // Equal scores go by ascending sid. This makes the order complete, so the unstable sort
        // still gives the same groups each time.
        return l.score != r.score ? l.score > r.score : l.sid < r.sid;
    });
    // Ten students give 2.7, rounded to 3 a group; two give 0.54, rounded to 1. The size never
    // exceeds half the class, so the groups do not overlap.
    o.groupSize = std::max(1, int(std::lround(0.27 * o.students)));
    const size_t g = size_t(o.groupSize);
    for (int qi = 0; qi < questions.size(); ++qi) {
        Counts upper, lower;
        for (size_t k = 0; k < g; ++k) {
            upper += students[k].counts[size_t(qi)];
            // Counts back from the end of the descending order, so k = 0 is the lowest student.
            lower += students[students.size() - 1 - k].counts[size_t(qi)];
        }
        // Both shares need a non-zero divisor. With 3 of 3 right above and 1 of 3 below, the
        // result is about 0.67.
        if (upper.total > 0 && lower.total > 0)
            o.questions[qi].discrimination =
                double(upper.right) / upper.total - double(lower.right) / lower.total;
    }
    return o;
}

Overview classOverview(const QList<Question>& questions, const QString& set, const QString& grade,
                       const QString& cls)
{
    // One query a student: each then runs on the index of that student's own rows, where one
    // query for the class would read the whole answer table once it holds many exams.
    core::Statement students(classStudentsSql());
    // Prepared once outside the loop and run again with each student's sid.
    core::Statement own(studentSetAnswersSql());
    QList<SetAnswer> answers;
    for (const core::Record& student :
         students.select({{QStringLiteral("sGrade"), grade}, {QStringLiteral("sClass"), cls}})) {
        const qint64 sid = student.text(0).toLongLong();
        // A student without answers to the set appends nothing and so is not among the students
        // overview counts.
        for (const core::Record& rec :
             own.select({{QStringLiteral("sId"), sid}, {QStringLiteral("qName"), set}}))
            answers.append({sid,
                            rec.text(0).toLongLong(),
                            {rec.text(1), rec.text(2), rec.text(3), rec.text(4)}});
    }
    return overview(questions, answers);
}

QStringList componentNames()
{
    return {QStringLiteral("英文"), QStringLiteral("中文"), QStringLiteral("理论"),
            QStringLiteral("系统"), QStringLiteral("表格")};
}

Histogram histogram(const QList<double>& scores)
{
    constexpr int kBins = 10;
    Histogram h;
    double top = 100;
    // The range covers at least 0 to 100 and grows only if a score is higher.
    for (const double v : scores)
        top = std::max(top, v);
    // Rounded up so ten bins reach the top score: 105 gives a width of 11 and a range up to 110.
    h.width = std::ceil(top / kBins);
    h.counts = QList<int>(kBins, 0);
    for (const double v : scores) {
        // A value that is not finite has no bin, and converting NaN to int is undefined.
        if (!std::isfinite(v))
            continue;
        // The clamp puts a score on the upper end into the last bin: 100 at width 10 gives 10, cut
        // to 9. A negative score lands in the first.
        const int bin = std::clamp(int(std::floor(v / h.width)), 0, kBins - 1);
        ++h.counts[bin];
        ++h.scores;
    }
    for (int i = 0; i < kBins; ++i)
        h.labels << QStringLiteral("%1~%2").arg(i * h.width).arg((i + 1) * h.width);
    return h;
}

QList<QList<double>> classScores(const QString& grade, const QString& cls)
{
    core::Statement st(classScoresSql());
    // One list per component. Unreadable scores are dropped from each list separately, so equal
    // positions in two lists need not be the same student.
    QList<QList<double>> out(componentNames().size());
    for (const core::Record& rec :
         st.select({{QStringLiteral("sGrade"), grade}, {QStringLiteral("sClass"), cls}})) {
        for (int c = 0; c < out.size(); ++c) {
            // A score not yet taken is NULL and stays out of the picture.
            bool ok = false;
            const double score = rec.text(c).toDouble(&ok);
            if (ok)
                out[c].append(score);
        }
    }
    return out;
}

QStringList sheetSets()
{
    core::Statement st(sheetSetsSql());
    QStringList out;
    for (const core::Record& rec : st.select())
        out.append(rec.text(0));
    return out;
}

QList<SheetTask> sheetTasks(const QString& set)
{
    core::Statement st(sheetTasksSql());
    QList<SheetTask> out;
    for (const core::Record& rec : st.select({{QStringLiteral("qname"), set}}))
        out.append(
            {rec.value(QStringLiteral("qid")).toLongLong(), rec.text(QStringLiteral("qtitle"))});
    return out;
}

TaskResults taskResults(qint64 qid, const QString& grade, const QString& cls)
{
    core::Statement count(resultCountSql());
    const auto params = [&](bool right) {
        return core::Params{{QStringLiteral("qid"), qid},
                            {QStringLiteral("grade"), grade},
                            {QStringLiteral("class"), cls},
                            {QStringLiteral("stuanswer"), right}};
    };
    return {scalar(count, params(true)), scalar(count, params(false))};
}

QString taskText(const SheetTask& task, const TaskResults& results)
{
    QStringList lines{QStringLiteral("题目: "), task.title, QString(),
                      QStringLiteral("正确人数: ") + QString::number(results.right),
                      QStringLiteral("错误人数: ") + QString::number(results.wrong)};
    // With no stored results the rate is absent and the line is left out.
    if (const std::optional<int> rate = ratePercent(results.right, results.right + results.wrong))
        lines << QStringLiteral("正确率: ") + QString::number(*rate) + u'%';
    return lines.join(u'\n');
}

} // namespace admin::analysis
