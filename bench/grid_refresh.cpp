// SPDX-License-Identifier: GPL-3.0-or-later
// One refresh of the console's score grid for a class of 60 among 10,000 other students
// and 100,000 other score rows; median of many runs.
#include "core/sql.h"
#include "formmain.h"
#include "support/testdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The bulk score rows refer to students by (g % 10000) + 1, which counts on the ids being 1 to
// 10000, as in a fresh database. Each student gets ten rows, and since 10000 % 17 is 4, those ten
// fall in ten different exams. The students must therefore be inserted first, before the class
// under test.
void fill()
{
    // Bulk rows through plain SQL; the class under test goes in through the normal statements.
    core::runScript(
        QStringLiteral("insert into students (sGrade, sClass, sNo, sName, Sex) "
                       "select 'grade' || (g % 3), 'class' || (g % 200), g, 'name' || g, 'M' "
                       "from generate_series(1, 10000) g;"
                       "insert into mark (sid, ExamName, mEnglist, mChinese, loginIP) "
                       "select (g % 10000) + 1, 'exam' || (g % 17), 80.5, 90, 'PC' || (g % 60) "
                       "from generate_series(1, 100000) g;"));
    // Each student of the class gets exactly one score row, tied to the id that addStudent
    // returned, so the grid should show 60 rows.
    for (int n = 1; n <= 60; ++n) {
        const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), n,
                                           QStringLiteral("学生%1").arg(n));
        testdb::exec(QStringLiteral("insert into mark (sid, ExamName, mEnglist, loginIP) values "
                                    "(:sid, :e, 75.5, :ip)"),
                     {{QStringLiteral("sid"), sid},
                      {QStringLiteral("e"), QStringLiteral("期末")},
                      {QStringLiteral("ip"), QStringLiteral("PC%1").arg(n)}});
    }
    // Gives the planner statistics on the rows just loaded, so that the refresh is not timed with
    // plans made for empty tables.
    core::runScript(QStringLiteral("analyze"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qputenv("EXAM_TEST_BACKEND", "postgres");
    QString why;
    if (!testdb::setUp(&why)) {
        std::fprintf(stderr, "grid-refresh: %s\n", qPrintable(why));
        return 1;
    }
    testdb::addClassroom(QStringLiteral("lab1"));
    fill();

    console::FormMain w;
    w.show();
    w.TimerShow->stop();
    w.session.CurGrade = QStringLiteral("高一");
    w.session.CurClass = QStringLiteral("1班");
    w.session.CurExam = QStringLiteral("期末");
    // Untimed refreshes first, so that the cost of cold caches stays out of the samples.
    for (int i = 0; i < 20; ++i)
        w.RefreshGrid();
    // Checked before any timing: a grid that missed the class or took in other students would give
    // a meaningless figure.
    if (w.gridRows().size() != 60) {
        std::fprintf(stderr, "grid-refresh: expected 60 rows, got %d\n", int(w.gridRows().size()));
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        w.RefreshGrid();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With 300 samples this is index 150, the upper of the two middle values; they are not
    // averaged.
    std::printf("grid-refresh.pg.ms: %.3f\n", ms[ms.size() / 2]);
    w.close();
    testdb::tearDown();
    return 0;
}
