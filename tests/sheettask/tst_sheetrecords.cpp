// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/handingrading.h"
#include "admin/sheetgrading.h"
#include "handin.h"
#include "net/service.h"
#include "sheetbooks.h"
#include "sheetfixtures.h"
#include "support/files.h"
#include "support/scorerefusal.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QTemporaryDir>
#include <QTest>

using namespace sheetfixtures;
using namespace Qt::StringLiterals;

// Checks what grading leaves in a real test database, read back from excelanswer, mark,
// sheethandin and sheetreading. init gives each test one open classroom, one student and one mark
// row; the test then adds sheettask rows and fills the student's folder if it needs one. From
// there, one path grades and stores directly with gradeSheetTasks and storeSheetResult, while the
// other sends a hand-in through the service and has gradeHandIn or HandInWatch take it.
// breakScoreUpdates makes the server refuse the score, which shows whether records and score are
// stored together. The last test stands apart and covers the stored office readings.
Q_DECLARE_METATYPE(core::StudentBooks)

// What a hand-in stores: the station's hand-in through the exam service, and on the teacher's
// side one excelanswer row per graded task, mark.mExcel and the hand-in's lines, together.
class tst_SheetRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storesOneRecordPerGradedTaskAndTheScore();
    void allFailingStillWritesZero();
    void failureBetweenRecordsAndScoreLeavesNeither();
    void storingAgainDoesNotDoubleTheRecords();
    void handInIsStoredOnceAndGradedOnce();
    void failedGradingLeavesTheHandInWaiting();
    void handInKeepsWhatTheStationFound_data();
    void handInKeepsWhatTheStationFound();
    void officeReadingsAreMadeOncePerSet();

private:
    // Key of the one mark row, read back by init because the insert leaves the numbering to the
    // database.
    int m_markId = 0;
    int m_sid = 0;
    // Lives as long as the test object: init empties only m_folder inside it, so other files put
    // here outlast a test.
    QTemporaryDir m_drive;
    QString m_folder;
    void addTask(const core::SheetTask& t);
    void breakScoreUpdates(bool broken);
    QList<core::SheetTask> threeTasks(int* passing);
    // Reads m_folder at the moment of the call, so the student's workbook has to be written first.
    core::StudentBooks books(const QList<core::SheetTask>& tasks) const
    {
        return sheettask::readStudentWorkbooks(tasks, m_folder);
    }
};

namespace {

// The score sheet with bold text in row 2, column 1 (A2). It serves both as the model of the
// format task and as the work of a student who solved it.
core::WorkbookWriter withBold()
{
    core::WorkbookWriter b = scoreSheet();
    core::CellStyle strong = song();
    strong.bold = true;
    b.setText(2, 1, u"语文"_s, strong);
    return b;
}

} // namespace

void tst_SheetRecords::initTestCase()
{
    TESTDB_SETUP(true);
    testservice::start();
}

void tst_SheetRecords::init()
{
    // Also starts the keys again, which failedGradingLeavesTheHandInWaiting relies on when it
    // expects hand-in 1.
    testdb::reset();
    // The station's classroom with its exam open, the student logged in from this computer.
    testdb::writeSettings(u"一号机房"_s);
    // These values tie the rows together: nowSheetTask is the qName the tasks are stored under,
    // nowExam is the ExamName of the mark row below, and the room name is the one in the settings.
    testdb::addClassroom(u"一号机房"_s, {{u"nowSheetTask"_s, u"表格练习"_s},
                                         {u"nowgrade"_s, u"高一"_s},
                                         {u"nowClass"_s, u"1班"_s},
                                         {u"nowExam"_s, u"期末"_s},
                                         {u"begintest"_s, u"开始"_s}});
    m_sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"王小明"_s);
    // mExcel is left out and so starts as null, which lets a test tell "no score stored" from a
    // score of 0.
    testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:sid, '期末', '127.0.0.1')"_s,
                 {{u"sid"_s, m_sid}});
    m_markId = testdb::select(u"select mID from mark"_s).value(0).text(0).toInt();
    m_folder = m_drive.filePath(u"王小明"_s);
    // A workbook left by the previous test would otherwise be graded as this one's work.
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    // failureBetweenRecordsAndScoreLeavesNeither ends with the score still refused, and a failed
    // check can leave any test early, so the refusal is lifted here and not at the end of the
    // tests.
    breakScoreUpdates(false);
}

void tst_SheetRecords::cleanupTestCase()
{
    testdb::tearDown();
}

// Leaves qid to the database, so a task built in memory has no usable key until it is read back.
void tst_SheetRecords::addTask(const core::SheetTask& t)
{
    testdb::exec(u"insert into sheettask (qName, qtype, qtitle, Testfilename, Testfilevalue, "
                 u"Rightfilename, Rightfilevalue, score) values (:qName, :qtype, :qtitle, "
                 u":Testfilename, :Testfilevalue, :Rightfilename, :Rightfilevalue, :score)"_s,
                 {{u"qName"_s, t.qName},
                  {u"qtype"_s, t.qtype},
                  {u"qtitle"_s, t.qtitle},
                  {u"Testfilename"_s, t.testFileName},
                  {u"Testfilevalue"_s, t.testFile},
                  {u"Rightfilename"_s, t.rightFileName},
                  {u"Rightfilevalue"_s, t.rightFile},
                  {u"score"_s, t.score}});
}

// A real refusal by the server, between the records and the score: a trigger on mark.
void tst_SheetRecords::breakScoreUpdates(bool broken)
{
    // init asks for false before every test, so lifting a refusal that was never set has to work
    // too.
    testdb::connect();
    if (broken)
        scorerefusal::refuse();
    else
        scorerefusal::accept();
}

// Three tasks on the workbooks in the work folder: a format task that passes, a content task
// that fails and a task of an unknown kind.
QList<core::SheetTask> tst_SheetRecords::threeTasks(int* passing)
{
    // The student's file has the bold A2 but no formula in B5: the format task finds what its
    // model has, the content task does not.
    writeFile(m_folder + u"/成绩表.xlsx"_s, bytes(withBold()));
    core::WorkbookWriter sum = scoreSheet();
    sum.setFormula(5, 2, u"=SUM(B2:B4)"_s, arial());
    // Of the 40, 30 and 30 points only the first 40 are earned. The third kind, 打印, is not graded
    // and gets no excelanswer row, so three tasks give two records.
    QList<core::SheetTask> tasks{
        task(u"格式"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(withBold()), 40),
        task(u"内容"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(sum), 30),
        task(u"打印"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(sum), 30)};
    for (const auto& t : tasks)
        addTask(t);
    // Read back for the qid values, which the records are stored under. passing is written without
    // a null check, and takes the first task's key.
    tasks = admin::sheets::readSheetTasksWithModels(u"表格练习"_s);
    *passing = tasks.value(0).qid.toInt();
    return tasks;
}

void tst_SheetRecords::storesOneRecordPerGradedTaskAndTheScore()
{
    int passing = 0;
    const QList<core::SheetTask> tasks = threeTasks(&passing);
    QCOMPARE(tasks.size(), 3);
    const admin::sheets::SheetResult result = admin::sheets::gradeSheetTasks(tasks, books(tasks));
    admin::sheets::storeSheetResult(
        tasks, result, {QString::number(m_markId), QString::number(m_sid), u"高一"_s, u"1班"_s});
    // Sorted by qid, the passing format task comes first and the failing content task second.
    const core::Rows rows = testdb::select(
        u"select qid, grade, class, ExamName, sid, stuanswer from excelanswer order by qid"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].text(u"qid"_s).toInt(), passing);
    QCOMPARE(rows[0].text(u"grade"_s), u"高一"_s);
    QCOMPARE(rows[0].text(u"class"_s), u"1班"_s);
    // In excelanswer this column holds the name of the task set, 表格练习, and not the exam's name 期末
    // that mark.ExamName has.
    QCOMPARE(rows[0].text(u"ExamName"_s), u"表格练习"_s);
    QCOMPARE(rows[0].text(u"sid"_s).toInt(), m_sid);
    QCOMPARE(rows[0].value(u"stuanswer"_s).toBool(), true);
    QCOMPARE(rows[1].value(u"stuanswer"_s).toBool(), false);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

void tst_SheetRecords::allFailingStillWritesZero()
{
    // No file 没有.xlsx is ever put in the folder. 图表 is a graded kind, so the task still gets its
    // record, and the sum of nothing earned is stored as 0 instead of leaving mExcel null.
    addTask(task(u"图表"_s, u"没有.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 50));
    const QList<core::SheetTask> tasks = admin::sheets::readSheetTasksWithModels(u"表格练习"_s);
    const admin::sheets::SheetResult result = admin::sheets::gradeSheetTasks(tasks, books(tasks));
    admin::sheets::storeSheetResult(
        tasks, result, {QString::number(m_markId), QString::number(m_sid), u"高一"_s, u"1班"_s});
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"0"_s);
    QCOMPARE(testdb::count(u"excelanswer"_s), 1);
}

void tst_SheetRecords::failureBetweenRecordsAndScoreLeavesNeither()
{
    int passing = 0;
    const QList<core::SheetTask> tasks = threeTasks(&passing);
    const admin::sheets::SheetResult result = admin::sheets::gradeSheetTasks(tasks, books(tasks));
    // Refused only after the grading is done, so the failure can come from storing alone.
    breakScoreUpdates(true);
    QVERIFY_THROWS_EXCEPTION(core::Failure, admin::sheets::storeSheetResult(
                                                tasks, result,
                                                {QString::number(m_markId), QString::number(m_sid),
                                                 u"高一"_s, u"1班"_s}));
    // The records are written before the score is refused; finding none shows that they were
    // rolled back with it.
    QCOMPARE(testdb::count(u"excelanswer"_s), 0);
    QVERIFY(testdb::select(u"select mExcel from mark"_s).value(0).isNull(u"mExcel"_s));
}

void tst_SheetRecords::storingAgainDoesNotDoubleTheRecords()
{
    int passing = 0;
    const QList<core::SheetTask> tasks = threeTasks(&passing);
    const admin::sheets::SheetResult result = admin::sheets::gradeSheetTasks(tasks, books(tasks));
    // The same result and the same hand-in go into all three calls, as they would when a caller
    // simply tries again.
    const admin::sheets::HandIn who{QString::number(m_markId), QString::number(m_sid), u"高一"_s,
                                    u"1班"_s};
    breakScoreUpdates(true);
    QVERIFY_THROWS_EXCEPTION(core::Failure, admin::sheets::storeSheetResult(tasks, result, who));
    breakScoreUpdates(false);
    admin::sheets::storeSheetResult(tasks, result, who);
    admin::sheets::storeSheetResult(tasks, result, who); // a commit whose answer was lost
    // Two stores that went through leave two records, not four, and below a score of 40, not 80.
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    QCOMPARE(testdb::count(u"excelanswer where stuanswer = :t"_s, {{u"t"_s, true}}), 1);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

// A hand-in sent again after its reply was lost stores nothing twice; one grading takes the
// hand-in, a second finds nothing to do; the station reads the result through the service.
void tst_SheetRecords::handInIsStoredOnceAndGradedOnce()
{
    int passing = 0;
    const QList<core::SheetTask> tasks = threeTasks(&passing);
    // The first call makes the token; sending that token again marks the second call as the same
    // hand-in, and the service answers with it unchanged.
    const QString token = sheetfixtures::handIn(QString::number(m_markId), books(tasks));
    QCOMPARE(sheetfixtures::handIn(QString::number(m_markId), books(tasks), token), token);
    QCOMPARE(testdb::count(u"sheethandin"_s), 1);
    // One file for three tasks, since all of them name 成绩表.xlsx: workbooks are stored per name,
    // not per task.
    QCOMPARE(testdb::count(u"sheethandinfile"_s), 1);
    const core::Record row = testdb::select(u"select * from sheethandin"_s).first();
    QCOMPARE(row.text(u"sid"_s).toInt(), m_sid);
    // Here ExamName is the exam and qName the task set, unlike in excelanswer.
    QCOMPARE(row.text(u"ExamName"_s), u"期末"_s);
    QCOMPARE(row.text(u"qName"_s), u"表格练习"_s);
    QCOMPARE(row.text(u"grade"_s), u"高一"_s);
    QCOMPARE(row.text(u"class"_s), u"1班"_s);
    QVERIFY(row.isNull(u"gradedAt"_s));
    // Asks the service anew on every call, so the same lambda shows no result before the grading
    // and the full result after it.
    const auto result = [&token] {
        return sheettask::handInResultFrom(
            net::call(u"handin/result"_s, sheettask::handInResultRequest(token)));
    };
    QVERIFY(!result());

    const qint64 hid = row.value(u"hid"_s).toLongLong();
    QCOMPARE(admin::sheets::waitingHandIns(), QList<qint64>{hid});
    const std::optional<admin::sheets::GradedHandIn> graded = admin::sheets::gradeHandIn(hid);
    QVERIFY(graded);
    QCOMPARE(graded->total, 40);
    // Grading the stored copies has to give the same lines as grading the folder directly.
    QCOMPARE(graded->lines, admin::sheets::gradeSheetTasks(tasks, books(tasks)).lines);
    // The first grading set gradedAt, so a second one returns nothing and cannot count the score
    // twice.
    QVERIFY(!admin::sheets::gradeHandIn(hid));
    QCOMPARE(admin::sheets::waitingHandIns(), QList<qint64>());

    const std::optional<sheettask::HandInResult> shown = result();
    QVERIFY(shown);
    QCOMPARE(shown->total, 40);
    // The station gets the lines as one text joined by line feeds, not as a list.
    QCOMPARE(shown->lines, graded->lines.join(u'\n'));
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    QCOMPARE(testdb::count(u"excelanswer where qid = :q and stuanswer = :t"_s,
                           {{u"q"_s, passing}, {u"t"_s, true}}),
             1);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

// A grading the server refuses stores nothing; the hand-in waits for the next turn.
void tst_SheetRecords::failedGradingLeavesTheHandInWaiting()
{
    int passing = 0;
    const QList<core::SheetTask> tasks = threeTasks(&passing);
    sheetfixtures::handIn(QString::number(m_markId), books(tasks));
    breakScoreUpdates(true);
    admin::sheets::HandInWatch watch;
    QList<qint64> failed;
    connect(&watch, &admin::sheets::HandInWatch::failed, this,
            [&](qint64 hid, const QString&) { failed.append(hid); });
    // gradeWaiting returns how many hand-ins it graded, not how many it tried; the refused one is
    // told through the failed signal instead.
    QCOMPARE(watch.gradeWaiting(), 0);
    // The key is 1 because this is the first hand-in since init reset the database.
    QCOMPARE(failed, QList<qint64>{1});
    QCOMPARE(testdb::count(u"excelanswer"_s), 0);
    QCOMPARE(testdb::count(u"sheethandin where gradedAt is null"_s), 1);

    breakScoreUpdates(false);
    // The same watch object takes the hand-in again: one failure does not make it pass over that
    // key later.
    QCOMPARE(watch.gradeWaiting(), 1);
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    QCOMPARE(testdb::count(u"sheethandin where gradedAt is null"_s), 0);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

void tst_SheetRecords::handInKeepsWhatTheStationFound_data()
{
    QTest::addColumn<core::StudentBooks>("books");
    QTest::addColumn<QString>("why");
    // A missing workbook has no entry at all. The other two rows both have an entry without bytes,
    // and only the last field tells them apart: true is a file that was read and is empty, false
    // one that could not be opened.
    QTest::newRow("missing")
        << core::StudentBooks()
        << u"（考试文件夹中找不到这个工作簿“成绩表.xlsx”，请按原来的文件名保存在考试文件夹中）"_s;
    QTest::newRow("empty") << core::StudentBooks{{u"成绩表.xlsx"_s, QByteArray(), true}}
                           << u"（工作簿“成绩表.xlsx”是空文件）"_s;
    QTest::newRow("unreadable") << core::StudentBooks{{u"成绩表.xlsx"_s, QByteArray(), false}}
                                << u"（无法打开工作簿“成绩表.xlsx”）"_s;
}

// A workbook the station could not send is told to the student as the station found it.
void tst_SheetRecords::handInKeepsWhatTheStationFound()
{
    QFETCH(core::StudentBooks, books);
    QFETCH(QString, why);
    addTask(task(u"格式"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(withBold()), 40));
    // The books come straight from the data row; the student's folder plays no part here.
    sheetfixtures::handIn(QString::number(m_markId), books);
    const std::optional<admin::sheets::GradedHandIn> graded =
        admin::sheets::gradeHandIn(admin::sheets::waitingHandIns().value(0));
    QVERIFY(graded);
    QCOMPARE(graded->lines.mid(4, 2), (QStringList{u"本题没有有正确完成"_s, why}));
}

// LibreOffice's readings of a set's workbooks are made in one run and kept in the database; a
// stand-in office that saves each workbook unchanged counts its runs.
void tst_SheetRecords::officeReadingsAreMadeOncePerSet()
{
#ifdef Q_OS_WIN
    QSKIP("a shell script plays the office");
#endif
    const QString runs = m_drive.filePath(u"runs"_s);
    const QString office = m_drive.filePath(u"soffice"_s);
    // Each start adds one "run" line to the log. The script then walks the arguments: it keeps the
    // folder after --outdir, drops --convert-to with its value and any other option, and copies
    // whatever is left. --outdir therefore has to come before the first workbook.
    QVERIFY(writeFile(office, QStringLiteral("#!/bin/sh\n"
                                             "echo run >> '%1'\n"
                                             "while [ $# -gt 0 ]; do\n"
                                             "  case \"$1\" in\n"
                                             "    --outdir) out=\"$2\"; shift 2 ;;\n"
                                             "    --convert-to) shift 2 ;;\n"
                                             "    -*) shift ;;\n"
                                             "    *) cp \"$1\" \"$out/\"; shift ;;\n"
                                             "  esac\n"
                                             "done\n")
                                  .arg(runs)
                                  .toUtf8()));
    // The system needs the execute right to start the script, and the shell needs the read right
    // to read it.
    QVERIFY(QFile::setPermissions(office, QFile::ReadOwner | QFile::ExeOwner));
    qputenv("EXAM_SOFFICE", QFile::encodeName(office));
    core::WorkbookWriter sum = scoreSheet();
    sum.setFormula(5, 2, u"=SUM(B2:B4)"_s, arial());
    const QByteArray sumBytes = bytes(sum);
    // Four workbooks but three different contents, as the second task uses the same bytes for
    // start and model.
    const QList<core::SheetTask> set{
        task(u"格式"_s, u"a.xlsx"_s, bytes(scoreSheet()), bytes(withBold())),
        task(u"内容"_s, u"b.xlsx"_s, sumBytes, sumBytes)};
    // Only the first task's books are asked for, yet the whole set is passed along, so this one
    // run also reads b.xlsx. The second call then finds its reading in the database.
    const admin::sheets::OfficeSaves first =
        admin::sheets::storedOfficeReadings({set[0].testFile, set[0].rightFile}, set);
    const admin::sheets::OfficeSaves second =
        admin::sheets::storedOfficeReadings({set[1].testFile}, set);
    // Unset before the first check that could leave the test, so that no later code starts the
    // script.
    qunsetenv("EXAM_SOFFICE");
    QFile ran(runs);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    // A second run would have made this "run\nrun\n".
    QCOMPARE(ran.readAll(), QByteArray("run\n"));
    // One reading per content, keyed by its hash: three, not four.
    QCOMPARE(testdb::count(u"sheetreading"_s), 3);
    // The script copies files unchanged, so each reading equals the workbook whose hash it is
    // filed under.
    QCOMPARE(first.value(admin::sheets::bookHash(set[0].rightFile)), set[0].rightFile);
    QCOMPARE(second.value(admin::sheets::bookHash(set[1].testFile)), set[1].testFile);
}

QTEST_MAIN(tst_SheetRecords)
#include "tst_sheetrecords.moc"
