// SPDX-License-Identifier: GPL-3.0-or-later
// Question analysis and score export on PostgreSQL: a grade of 600 students in ten classes of
// 60, each of whom sat the same theory set of 100 questions in 20 exams (1.2 million answer
// rows, 120,000 of them by the analysed class), and a score row per student and exam.
#include "admin/analysis.h"
#include "admin/export.h"
#include "core/sql.h"
#include "support/testdb.h"
#include "stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// These three names are spelled out again inside the SQL of fill, which does not use the
// constants. Changing one here alone leaves the queries looking for rows that were never inserted.
const QString kGrade = QStringLiteral("高一");
const QString kClass = QStringLiteral("1班");
const QString kSet = QStringLiteral("基础");

void fill()
{
    // Integer division puts 60 consecutive students in each class: g = 60 becomes number 60 of
    // class 1, and g = 61 becomes number 1 of class 2.
    testdb::exec(QStringLiteral(
        "insert into students (sGrade, sClass, sNo, sName, Sex) "
        "select '高一', ((g - 1) / 60 + 1) || '班', (g - 1) % 60 + 1, '学生' || g, "
        "case when g % 2 = 0 then '男' else '女' end from generate_series(1, 600) g"));
    // The type is g % 4, and the answer is picked by the same remainder plus one because
    // PostgreSQL arrays start at 1. So g = 5 has type 1 and takes the second element, ABC.
    testdb::exec(QStringLiteral(
        "insert into questions (qName, title, A, B, C, D, answer, score, ntype) "
        "select '基础', '第' || g || '题', "
        "case when g % 4 = 3 then '北京|北京市' else '甲' end, "
        "case when g % 4 = 3 then '上海' else '乙' end, "
        "case when g % 4 = 3 then '' else '丙' end, "
        "case when g % 4 = 3 then '' else '丁' end, "
        "(array['A', 'ABC', 'T', 'A'])[1 + g % 4], 2, g % 4 from generate_series(1, 100) g"));
    // Answers are computed from the student, question and exam numbers instead of drawn at random,
    // so every run loads the same mix, empty answers included. The case for studentAnswer2 has no
    // else branch, which leaves it null for types other than 3.
    testdb::exec(QStringLiteral(
        "insert into exam (ExamName, Eorder, sID, QID, studentAnswer, studentAnswer2) "
        "select '第' || x || '次', q.qID, s.sid, q.qID, "
        "case q.ntype when 2 then (array['T', 'F', ''])[1 + (s.sid + q.qID + x) % 3] "
        "when 3 then (array['北京', '北京市', '上海', ''])[1 + (s.sid + q.qID + x) % 4] "
        "else (array['A', 'B', 'C', 'D', 'AB', ''])[1 + (s.sid * 7 + q.qID * 3 + x) % 6] end, "
        "case when q.ntype = 3 then (array['上海', '北京', ''])[1 + (s.sid + x) % 3] end "
        "from students s cross join questions q cross join generate_series(1, 20) x "
        // In the order "允许登陆" stores them: exam by exam, student by student.
        "order by x, s.sid, q.qID"));
    testdb::exec(QStringLiteral(
        "insert into mark (sid, ExamName, mEnglist, mChinese, mLiLun, mSystem, mExcel, loginIP, "
        "logindatetime) select s.sid, '第' || x || '次', (s.sid * 13 + x) % 101, "
        "(s.sid * 7 + x) % 101, (s.sid * 3 + x * 5) % 101, (s.sid + x) % 21, (s.sid + 2 * x) % 21, "
        "'PC-' || s.sid, '2024-06-01 08:30:00' from students s cross join generate_series(1, 20) "
        "x"));
    // A bulk load leaves the planner without current statistics. Gathering them here keeps the
    // query plans from depending on whether autovacuum got there first.
    core::runScript(QStringLiteral("analyze"));
}

double ms(const std::function<void()>& body)
{
    QElapsedTimer t;
    t.start();
    body();
    return double(t.nsecsElapsed()) / 1e6;
}

bool run()
{
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "analysis: %s\n", qPrintable(why));
        return false;
    }
    testdb::connect();
    fill();
    namespace analysis = admin::analysis;
    const QList<analysis::Question> questions = analysis::questionsOfSet(kSet);
    // Besides proving that the set was loaded, this keeps the indices 4 to 18 used below within
    // the list.
    if (questions.size() != 100) {
        std::fprintf(stderr, "analysis: %d questions\n", int(questions.size()));
        return false;
    }

    std::vector<double> one;
    int rows = 0;
    // Each sample takes a different question, so none of them repeats the query of an earlier one.
    for (int i = 0; i < 15; ++i) {
        const analysis::Question& q = questions.at(4 + i);
        one.push_back(ms([&] {
            const QList<analysis::Answer> answers = analysis::classAnswers(q.qid, kGrade, kClass);
            const analysis::Counts counts = analysis::countAnswers(q, answers);
            const QString detail = analysis::detailText(q, answers);
            // Overwritten by every sample, so the check after the loop sees the last question
            // only: 60 students times 20 exams makes 1200 answers.
            rows = int(answers.size());
            // The results are needed only for the time they take; the macro just silences the
            // unused-variable warning.
            Q_UNUSED(counts);
            Q_UNUSED(detail);
        }));
    }
    if (rows != 1200) {
        std::fprintf(stderr, "analysis: %d answer rows for one question\n", rows);
        return false;
    }
    std::printf("analyze-question.pg.ms: %.1f\n", bench::median(one));

    std::vector<double> whole;
    int students = 0;
    for (int i = 0; i < 7; ++i)
        whole.push_back(ms([&] {
            // The question list is read again inside the timed body, so its query is part of the
            // figure.
            const analysis::Overview o =
                analysis::classOverview(analysis::questionsOfSet(kSet), kSet, kGrade, kClass);
            const QList<QList<double>> scores = analysis::classScores(kGrade, kClass);
            students = o.students;
            Q_UNUSED(scores);
        }));
    if (students != 60) {
        std::fprintf(stderr, "analysis: overview of %d students\n", students);
        return false;
    }
    std::printf("analyze-overview.pg.ms: %.1f\n", bench::median(whole));

    // Removed with its contents when run returns. All seven exports write to the same path in it.
    QTemporaryDir dir;
    std::vector<double> exports;
    int exported = 0;
    for (int i = 0; i < 7; ++i)
        exports.push_back(ms([&] {
            const core::Rows scores =
                admin::scores::scoreRows(QStringLiteral("第1次"), kGrade, QString());
            QString error;
            if (!admin::scores::writeScores(scores, dir.filePath(QStringLiteral("s.xlsx")), {},
                                            &error))
                std::fprintf(stderr, "analysis: %s\n", qPrintable(error));
            exported = int(scores.size());
        }));
    // One exam over the whole grade gives one score row for each of the 600 students.
    if (exported != 600) {
        std::fprintf(stderr, "analysis: %d score rows exported\n", exported);
        return false;
    }
    std::printf("export-scores.pg.ms: %.1f\n", bench::median(exports));
    std::fflush(stdout);
    testdb::tearDown();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return run() ? 0 : 1;
}
