// SPDX-License-Identifier: GPL-3.0-or-later
// Spreadsheet hand-ins graded by the admin command: "grade sheets", "grade sheets --watch" as
// a program of its own, and "regrade" after a corrected model.
#include "admin/sheetgrader.h"
#include "core/sql.h"
#include "core/text.h"
#include "examdbrun.h"
#include "handin.h"
#include "sheetfixtures.h"
#include "support/files.h"
#include "support/testdb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace sheetfixtures;

namespace {

// The command closes the connection as it ends; the test's statements open it again.
ExamdbResult runExamdb(const QStringList& args)
{
    const ExamdbResult r =
        runExamdbCommand(QStringList{u"--settings"_s, testdb::settingsPath()} + args);
    testdb::connect();
    return r;
}

} // namespace

class tst_ExamdbGrade : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void gradeSheetsGradesEveryWaitingHandIn();
    void watchGradesHandInsAsTheyArrive();
    void regradeAfterACorrectedModel();
    void consoleAndCommandGradeEachHandInOnce();

private:
    // A hand-in of the student's work: the task's workbook made bold (or left as it was).
    void handIn(int markId, bool bold);
    int addMark(int number);

    QTemporaryDir m_dir;
};

void tst_ExamdbGrade::init()
{
    testdb::reset();
    testdb::addClassroom(u"lab1"_s, {{u"nowSheetTask"_s, u"表格练习"_s},
                                     {u"nowgrade"_s, u"高一"_s},
                                     {u"nowClass"_s, u"1班"_s}});
    testdb::exec(u"insert into sheettask (qName, qtype, qtitle, Testfilename, Testfilevalue, "
                 u"Rightfilename, Rightfilevalue, score) values ('表格练习', '格式', '加粗', "
                 u"'成绩表.xlsx', :t, '答案.xlsx', :m, 30)"_s,
                 {{u"t"_s, bytes(scoreSheet())}, {u"m"_s, boldModel()}});
}

int tst_ExamdbGrade::addMark(int number)
{
    const int sid = testdb::addStudent(u"高一"_s, u"1班"_s, number, u"学生%1"_s.arg(number));
    testdb::exec(u"insert into mark (sid, ExamName) values (:s, '期末')"_s, {{u"s"_s, sid}});
    return testdb::select(u"select max(mID) from mark"_s).first().text(0).toInt();
}

void tst_ExamdbGrade::handIn(int markId, bool bold)
{
    // Stored as the service stores a station's hand-in, in one transaction: a grader told of
    // the hand-in must find its workbooks. The rest is the teacher's side.
    testdb::connect();
    core::Transaction transaction;
    const QString token = sheettask::newHandInToken();
    testdb::exec(u"insert into sheethandin (token, mID, classroom) values (:t, :m, 'lab1')"_s,
                 {{u"t"_s, token}, {u"m"_s, markId}});
    testdb::exec(u"insert into sheethandinfile (token, filename, filevalue) values (:t, :f, :v)"_s,
                 {{u"t"_s, token},
                  {u"f"_s, u"成绩表.xlsx"_s},
                  {u"v"_s, bold ? boldModel() : bytes(scoreSheet())}});
    transaction.commit();
}

void tst_ExamdbGrade::gradeSheetsGradesEveryWaitingHandIn()
{
    const int a = addMark(1), b = addMark(2);
    handIn(a, true);
    handIn(b, false);
    ExamdbResult r = runExamdb({u"grade"_s, u"sheets"_s});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts),
             (QStringList{u"1\t1\t30"_s, u"2\t2\t0"_s, u"已评分 2 份表格交卷"_s}));
    QCOMPARE(testdb::select(u"select mExcel from mark order by mID"_s).value(0).text(0), u"30"_s);
    QCOMPARE(testdb::select(u"select mExcel from mark order by mID"_s).value(1).text(0), u"0"_s);
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    QCOMPARE(testdb::count(u"sheethandin where gradedAt is not null and lines like :l"_s,
                           {{u"l"_s, u"%Excel考试，你的总得分%"_s}}),
             2);

    r = runExamdb({u"grade"_s, u"sheets"_s});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"已评分 0 份表格交卷\n"_s);
}

// The command as a program: it grades what arrives while it runs and ends on a terminating
// signal, as on Ctrl+C.
void tst_ExamdbGrade::watchGradesHandInsAsTheyArrive()
{
#ifndef Q_OS_UNIX
    QSKIP("ended by a signal here");
#endif
    const int a = addMark(1);
    QProcess examdb;
    examdb.start(qEnvironmentVariable("EXAM_BIN_DIR") + u"/examdb"_s,
                 {u"--settings"_s, testdb::settingsPath(), u"grade"_s, u"sheets"_s, u"--watch"_s});
    QVERIFY(examdb.waitForStarted());
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += examdb.readAllStandardOutput()).contains("Ctrl+C"),
                              examdb.readAllStandardError().constData(), 20000);
    handIn(a, true);
    // The line comes after the commit: waiting for the commit alone would end the command
    // before it could tell.
    QTRY_VERIFY2_WITH_TIMEOUT((out += examdb.readAllStandardOutput()).contains("1\t1\t30\n"),
                              examdb.readAllStandardError().constData(), 20000);
    QCOMPARE(testdb::count(u"sheethandin where gradedAt is not null"_s), 1);
    examdb.terminate();
    QVERIFY(examdb.waitForFinished(10000));
    QCOMPARE(examdb.exitStatus(), QProcess::NormalExit);
    QCOMPARE(examdb.exitCode(), 0);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"30"_s);
}

// The model was wrong: each student's last hand-in is graded again, with new lines, records
// and score; an earlier hand-in of the same student is left as it was.
void tst_ExamdbGrade::regradeAfterACorrectedModel()
{
    const int a = addMark(1), b = addMark(2);
    handIn(a, false);
    handIn(a, true);
    handIn(b, false);
    QCOMPARE(runExamdb({u"grade"_s, u"sheets"_s}).code, 0);
    testdb::exec(u"update sheettask set Rightfilevalue=:m"_s, {{u"m"_s, bytes(scoreSheet())}});

    const ExamdbResult r = runExamdb({u"regrade"_s, u"--exam"_s, u"期末"_s});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"1\t表格\t30\t0\n2\t表格\t0\t30\n"_s), qPrintable(r.out));
    QVERIFY(r.out.contains(u"共 2 份表格交卷重新评分，2 个表格成绩有变化"_s));
    QCOMPARE(testdb::select(u"select mExcel from mark order by mID"_s).value(0).text(0), u"0"_s);
    QCOMPARE(testdb::select(u"select mExcel from mark order by mID"_s).value(1).text(0), u"30"_s);
    QCOMPARE(testdb::select(u"select total from sheethandin order by hid"_s).value(0).text(0),
             u"0"_s);
    QCOMPARE(testdb::select(u"select total from sheethandin order by hid"_s).value(1).text(0),
             u"0"_s);
    QVERIFY(testdb::select(u"select lines from sheethandin where hid=2"_s)
                .value(0)
                .text(0)
                .contains(u"（A2：粗体与要求不同）"_s));
    QCOMPARE(testdb::count(u"excelanswer where stuanswer = :t"_s, {{u"t"_s, true}}), 1);
}

// The console's grader and the command at work together: every hand-in graded once.
void tst_ExamdbGrade::consoleAndCommandGradeEachHandInOnce()
{
    for (int n = 1; n <= 8; ++n)
        handIn(addMark(n), n % 2);
    admin::SheetGrader console;
    int byConsole = 0;
    connect(&console, &admin::SheetGrader::graded, this, [&] { ++byConsole; });
    console.start(testdb::settings());
    const ExamdbResult r = runExamdb({u"grade"_s, u"sheets"_s});
    QCOMPARE(r.code, 0);
    const int byCommand = int(r.out.split(u'\n', Qt::SkipEmptyParts).size()) - 1;
    QTRY_COMPARE_WITH_TIMEOUT(testdb::count(u"sheethandin where gradedAt is null"_s), 0, 20000);
    QTest::qWait(100); // the console's last signal
    console.stop();
    QCOMPARE(byConsole + byCommand, 8);
    QCOMPARE(testdb::count(u"excelanswer"_s), 8);
    QCOMPARE(testdb::count(u"mark where mExcel = 30"_s), 4);
}

QTEST_GUILESS_MAIN(tst_ExamdbGrade)
#include "tst_examdb_grade.moc"
