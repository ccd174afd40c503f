// SPDX-License-Identifier: GPL-3.0-or-later
// "允许登陆" for a class of 50 with a theory set of 100 questions (50 score rows, 5,000
// answer rows) through the console's own button, beside the same rows sent one autocommitted
// statement at a time and, on PostgreSQL, loaded with COPY; then "考毕收卷" grading the class
// with every answer filled.
#include "admin/examcontrol.h"
#include "core/database.h"
#include "core/sql.h"
#include "formmain.h"
#include "support/testdb.h"
#include "stats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr int kStudents = 50;
constexpr int kQuestions = 100;
const QString kExam = QStringLiteral("期末");
const QString kSet = QStringLiteral("基础");

// The ids that fill collects, which permitOneAtATime and permitByCopy turn into rows. They are
// cleared on each fill because every backend gets its own database with its own ids.
QList<qint64> g_students;
QList<qint64> g_questions;

void fill()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    g_students.clear();
    g_questions.clear();
    for (int n = 1; n <= kStudents; ++n)
        g_students.append(testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), n,
                                             QStringLiteral("学生%1").arg(n)));
    // Eight classes of 50 in another grade, left out of g_students. A permit that reached them
    // would push the mark count past 50 and fail check.
    for (int n = 0; n < 400; ++n) // other classes
        testdb::addStudent(QStringLiteral("高二"), QStringLiteral("%1班").arg(n % 8), n,
                           QStringLiteral("别人%1").arg(n));
    for (int q = 0; q < kQuestions; ++q) {
        const int type = q % 4;
        testdb::exec(
            QStringLiteral("insert into questions (qName, title, A, B, C, D, answer, "
                           "score, ntype) values (:n, :t, :a, :b, '', '', :ans, 2, :ty)"),
            {{QStringLiteral("n"), kSet},
             {QStringLiteral("t"), QStringLiteral("第%1题").arg(q)},
             {QStringLiteral("a"),
              type == 3 ? QStringLiteral("北京|北京市") : QStringLiteral("甲")},
             {QStringLiteral("b"), type == 3 ? QStringLiteral("上海") : QStringLiteral("乙")},
             {QStringLiteral("ans"), type == 1 ? QStringLiteral("ABC") : QStringLiteral("A")},
             {QStringLiteral("ty"), type}});
    }
    // The inserts do not report their ids, so they are read back. No other set is in the table at
    // this point.
    for (const core::Record& r : testdb::select(QStringLiteral("select qID from questions")))
        g_questions.append(r.value(QStringLiteral("qID")).toLongLong());
}

void clearRows()
{
    testdb::exec(QStringLiteral("delete from exam"));
    testdb::exec(QStringLiteral("delete from mark"));
    // The classroom is reset along with the rows, so that each run starts from a closed lab.
    // Students and questions stay, which keeps the collected ids valid.
    testdb::exec(QStringLiteral("update classroom set nowgrade='', nowClass='', begintest=''"));
}

double seconds(const std::function<void()>& body)
{
    QElapsedTimer t;
    t.start();
    body();
    return double(t.nsecsElapsed()) / 1e9;
}

// Compares row counts only, not contents. Since every permit function starts with clearRows, it
// speaks for the latest run alone.
bool check(int answers)
{
    const int marks =
        testdb::select(QStringLiteral("select count(*) from mark")).first().text(0).toInt();
    const int rows =
        testdb::select(QStringLiteral("select count(*) from exam")).first().text(0).toInt();
    if (marks == kStudents && rows == answers)
        return true;
    std::fprintf(stderr, "exam-control: expected %d/%d rows, got %d/%d\n", kStudents, answers,
                 marks, rows);
    return false;
}

// Through the button, on a console started afresh for each run.
double permitThroughTheButton(console::FormMain** keep)
{
    clearRows();
    auto* w = new console::FormMain;
    w->show();
    // Keeps the periodic grid refresh from adding work of its own to the measurements.
    w->TimerShow->stop();
    // The session has to be filled before the click, because these fields tell the console which
    // exam, set and class to permit.
    w->session.CurExam = kExam;
    w->session.CurLilunSet = kSet;
    w->session.CurGrade = QStringLiteral("高一");
    w->session.CurClass = QStringLiteral("1班");
    // click() runs the directly connected handler before it returns, so the time covers the permit
    // but not the building of the window.
    const double s = seconds([w] { w->BitBtnprepare->click(); });
    // With keep given, the window passes to the caller, who must delete it; with null it is
    // deleted here.
    if (keep)
        *keep = w;
    else
        delete w;
    return s;
}

double permitOneAtATime()
{
    clearRows();
    // No transaction is opened around the inserts, so each of the 50 + 50 * 100 = 5050 commits by
    // itself. That cost is what this variant measures.
    return seconds([] {
        core::Statement mark(
            QStringLiteral("insert into  mark(sid,ExamName)\nvalues (:sid,:ExamName)"));
        core::Statement exam(QStringLiteral("insert into  exam(ExamName, Eorder, sID, QID)\nvalues "
                                            "(:ExamName, :Eorder, :sID, :QID)"));
        admin::EorderGenerator eorder;
        // as_const keeps the range-for from detaching the shared list, which would copy it.
        for (const qint64 sid : std::as_const(g_students)) {
            mark.exec({{QStringLiteral("sid"), sid}, {QStringLiteral("ExamName"), kExam}});
            for (const qint64 q : std::as_const(g_questions))
                exam.exec({{QStringLiteral("ExamName"), kExam},
                           {QStringLiteral("Eorder"), eorder.next()},
                           {QStringLiteral("sID"), sid},
                           {QStringLiteral("QID"), q}});
        }
        admin::beginExam(QStringLiteral("lab1"));
    });
}

// The server's own bulk load of the same rows, from files it reads itself.
double permitByCopy()
{
    // Returns the seconds taken, or -1 when a file cannot be opened or the COPY fails. Writing the
    // files is not timed, so the figure holds only the load, beginExam and the commit.
    clearRows();
    // The temporary files are deleted when these objects go out of scope, so both must live until
    // the server has read them. The server opens the paths itself and must therefore share this
    // machine's file system.
    QTemporaryFile marks(QDir::tempPath() + QStringLiteral("/permit-marks-XXXXXX.csv"));
    QTemporaryFile answers(QDir::tempPath() + QStringLiteral("/permit-exam-XXXXXX.csv"));
    if (!marks.open() || !answers.open())
        return -1;
    admin::EorderGenerator eorder;
    for (const qint64 sid : std::as_const(g_students)) {
        marks.write(QStringLiteral("%1,%2\n").arg(sid).arg(kExam).toUtf8());
        for (const qint64 q : std::as_const(g_questions))
            answers.write(QStringLiteral("%1,%2,%3,%4\n")
                              .arg(kExam)
                              .arg(eorder.next())
                              .arg(sid)
                              .arg(q)
                              .toUtf8());
    }
    // The server reads the files by name and sees nothing of Qt's write buffer. Without the flush
    // the last rows could be missing from the load.
    marks.flush();
    answers.flush();
    // QTemporaryFile creates its files readable by the owner only, while the server usually runs
    // as another user.
    for (QTemporaryFile* f : {&marks, &answers})
        f->setPermissions(f->permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    try {
        return seconds([&] {
            // Both loads and the start of the exam share one commit, unlike the row-by-row
            // variant.
            core::Transaction t;
            // The two-argument arg() fills both places in one pass, so a percent sign in the first
            // path cannot be taken for the second place.
            core::runScript(
                QStringLiteral("copy mark(sid, ExamName) from '%1' with (format csv);"
                               "copy exam(ExamName, Eorder, sID, QID) from '%2' with (format csv)")
                    .arg(marks.fileName(), answers.fileName()));
            admin::beginExam(QStringLiteral("lab1"));
            t.commit();
        });
    } catch (const core::Failure& f) {
        std::fprintf(stderr, "exam-control: COPY failed: %s\n", qPrintable(f.text()));
        return -1;
    }
}

double endExamGrading(console::FormMain* w)
{
    // Every answer filled, half of them right.
    testdb::exec(QStringLiteral(
        "update exam set studentAnswer='A', studentAnswer2='上海' where mod(Eid, 2) = 0"));
    testdb::exec(QStringLiteral(
        "update exam set studentAnswer='B', studentAnswer2='北京' where mod(Eid, 2) = 1"));
    // The exam has to be begun before it can be ended; this click stays outside the timing.
    w->BitBtnBegin->click();
    const double s = seconds([w] { w->BitBtnEndExam->click(); });
    // A null mLiLun fails the comparison too, so ungraded students are missing from the count. A
    // shortfall is only reported on standard error and does not fail the run.
    const int graded = testdb::select(QStringLiteral("select count(*) from mark where mLiLun > 0"))
                           .first()
                           .text(0)
                           .toInt();
    if (graded != kStudents)
        std::fprintf(stderr, "exam-control: %d of %d students graded above 0\n", graded, kStudents);
    return s;
}

bool runBackend(const char* backend)
{
    qputenv("EXAM_TEST_BACKEND", backend);
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "exam-control (%s): %s\n", backend, qPrintable(why));
        return false;
    }
    testdb::connect();
    fill();
    const bool pg = qstrcmp(backend, "postgres") == 0;
    const QString tag = pg ? QStringLiteral("pg") : QStringLiteral("sqlite");
    const int answers = kStudents * kQuestions;

    std::vector<double> button;
    for (int i = 0; i < 7; ++i) {
        button.push_back(permitThroughTheButton(nullptr));
        // The console window has been deleted by now; testdb connects again before check sends its
        // queries.
        testdb::connect();
        if (!check(answers))
            return false;
    }
    std::vector<double> single;
    for (int i = 0; i < 3; ++i)
        single.push_back(permitOneAtATime());
    // Only the last of the three runs is still in the tables to be counted.
    if (!check(answers))
        return false;
    const double b = bench::median(button);
    const double one = bench::median(single);
    std::printf("permit-login.%s.s: %.4f\n", qPrintable(tag), b);
    std::printf("permit-login.%s.one-at-a-time.s: %.4f\n", qPrintable(tag), one);
    // Above 1 the button is faster: 2.0 s one at a time against 0.1 s through the button prints
    // 20.0.
    std::printf("permit-login.%s.speedup-vs-one-at-a-time: %.1f\n", qPrintable(tag), one / b);
    if (pg) {
        std::vector<double> copy;
        for (int i = 0; i < 5; ++i)
            copy.push_back(permitByCopy());
        // A first COPY that returned -1 drops the two copy figures, but the run goes on to the
        // grading and can still succeed.
        if (copy.front() > 0 && check(answers)) {
            const double c = bench::median(copy);
            std::printf("permit-login.pg.copy.s: %.4f\n", c);
            std::printf("permit-login.pg.ratio-to-copy: %.2f\n", b / c);
        }
        std::vector<double> grading;
        for (int i = 0; i < 5; ++i) {
            console::FormMain* w = nullptr;
            // Called here to get an open console and fresh rows; its time is not used. The window
            // now belongs to this loop, which deletes it after the grading.
            permitThroughTheButton(&w);
            grading.push_back(endExamGrading(w));
            delete w;
            testdb::connect();
        }
        std::printf("end-exam-grading.pg.s: %.4f\n", bench::median(grading));
    }
    std::fflush(stdout);
    testdb::tearDown();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    bool ok = runBackend("sqlite");
    // runBackend stands to the left of && so that PostgreSQL is measured even after SQLite failed.
    // The other way round, a false ok would skip the call.
    ok = runBackend("postgres") && ok;
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, hence the division to get megabytes. It is the peak of
    // the whole process, so it spans both backends.
    std::printf("console.peak-mb: %.1f\n", double(usage.ru_maxrss) / 1024.0);
#endif
    return ok ? 0 : 1;
}
