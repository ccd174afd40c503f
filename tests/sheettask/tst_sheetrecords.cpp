#include "formshowjieguo.h"
#include "sheetfixtures.h"
#include "sheetgrading.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/scorerefusal.h"
#include "support/testdb.h"

#include <QDirIterator>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace sheetfixtures;
using namespace Qt::StringLiterals;

// What a hand-in stores: one excelanswer row per graded task and mark.mExcel, together.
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
    void resultWindowGradesStoresAndWritesNoModel();
    void resultWindowKeepsTheResultWhileTheServerRefuses();

private:
    int m_markId = 0;
    int m_sid = 0;
    QTemporaryDir m_drive;
    QString m_folder;
    void addTask(const sheettask::SheetTask& t);
    void breakScoreUpdates(bool broken);
    QList<sheettask::SheetTask> threeTasks(int* passing);
};

namespace {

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
}

void tst_SheetRecords::init()
{
    testdb::reset();
    testdb::addClassroom(u"一号机房"_s, {{u"nowSheetTask"_s, u"表格练习"_s},
                                         {u"nowgrade"_s, u"高一"_s},
                                         {u"nowClass"_s, u"1班"_s}});
    m_sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"王小明"_s);
    testdb::exec(u"insert into mark (sid, ExamName) values (:sid, '期末')"_s, {{u"sid"_s, m_sid}});
    m_markId = testdb::select(u"select mID from mark"_s).value(0).text(0).toInt();
    m_folder = m_drive.filePath(u"王小明"_s);
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    breakScoreUpdates(false);
}

void tst_SheetRecords::cleanupTestCase()
{
    testdb::tearDown();
}

void tst_SheetRecords::addTask(const sheettask::SheetTask& t)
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
    testdb::connect();
    if (broken)
        scorerefusal::refuse();
    else
        scorerefusal::accept();
}

// Three tasks on the workbooks in the work folder: a format task that passes, a content task
// that fails and a task of an unknown kind.
QList<sheettask::SheetTask> tst_SheetRecords::threeTasks(int* passing)
{
    writeFile(m_folder + u"/成绩表.xlsx"_s, bytes(withBold()));
    core::WorkbookWriter sum = scoreSheet();
    sum.setFormula(5, 2, u"=SUM(B2:B4)"_s, arial());
    QList<sheettask::SheetTask> tasks{
        task(u"格式"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(withBold()), 40),
        task(u"内容"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(sum), 30),
        task(u"打印"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(sum), 30)};
    for (const auto& t : tasks)
        addTask(t);
    tasks = sheettask::readSheetTasks(u"一号机房"_s);
    *passing = tasks.value(0).qid.toInt();
    return tasks;
}

void tst_SheetRecords::storesOneRecordPerGradedTaskAndTheScore()
{
    int passing = 0;
    const QList<sheettask::SheetTask> tasks = threeTasks(&passing);
    QCOMPARE(tasks.size(), 3);
    const sheettask::SheetResult result = sheettask::gradeSheetTasks(tasks, m_folder);
    sheettask::storeSheetResult(
        tasks, result, {QString::number(m_markId), QString::number(m_sid), u"高一"_s, u"1班"_s});
    const core::Rows rows = testdb::select(
        u"select qid, grade, class, ExamName, sid, stuanswer from excelanswer order by qid"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].text(u"qid"_s).toInt(), passing);
    QCOMPARE(rows[0].text(u"grade"_s), u"高一"_s);
    QCOMPARE(rows[0].text(u"class"_s), u"1班"_s);
    QCOMPARE(rows[0].text(u"ExamName"_s), u"表格练习"_s);
    QCOMPARE(rows[0].text(u"sid"_s).toInt(), m_sid);
    QCOMPARE(rows[0].value(u"stuanswer"_s).toBool(), true);
    QCOMPARE(rows[1].value(u"stuanswer"_s).toBool(), false);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

void tst_SheetRecords::allFailingStillWritesZero()
{
    addTask(task(u"图表"_s, u"没有.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 50));
    const QList<sheettask::SheetTask> tasks = sheettask::readSheetTasks(u"一号机房"_s);
    const sheettask::SheetResult result = sheettask::gradeSheetTasks(tasks, m_folder);
    sheettask::storeSheetResult(
        tasks, result, {QString::number(m_markId), QString::number(m_sid), u"高一"_s, u"1班"_s});
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"0"_s);
    QCOMPARE(testdb::count(u"excelanswer"_s), 1);
}

void tst_SheetRecords::failureBetweenRecordsAndScoreLeavesNeither()
{
    int passing = 0;
    const QList<sheettask::SheetTask> tasks = threeTasks(&passing);
    const sheettask::SheetResult result = sheettask::gradeSheetTasks(tasks, m_folder);
    breakScoreUpdates(true);
    QVERIFY_THROWS_EXCEPTION(
        core::Failure, sheettask::storeSheetResult(tasks, result,
                                                   {QString::number(m_markId),
                                                    QString::number(m_sid), u"高一"_s, u"1班"_s}));
    QCOMPARE(testdb::count(u"excelanswer"_s), 0);
    QVERIFY(testdb::select(u"select mExcel from mark"_s).value(0).isNull(u"mExcel"_s));
}

void tst_SheetRecords::storingAgainDoesNotDoubleTheRecords()
{
    int passing = 0;
    const QList<sheettask::SheetTask> tasks = threeTasks(&passing);
    const sheettask::SheetResult result = sheettask::gradeSheetTasks(tasks, m_folder);
    const sheettask::HandIn who{QString::number(m_markId), QString::number(m_sid), u"高一"_s,
                                u"1班"_s};
    breakScoreUpdates(true);
    QVERIFY_THROWS_EXCEPTION(core::Failure, sheettask::storeSheetResult(tasks, result, who));
    breakScoreUpdates(false);
    sheettask::storeSheetResult(tasks, result, who);
    sheettask::storeSheetResult(tasks, result, who); // a commit whose answer was lost
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    QCOMPARE(testdb::count(u"excelanswer where stuanswer = :t"_s, {{u"t"_s, true}}), 1);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

void tst_SheetRecords::resultWindowGradesStoresAndWritesNoModel()
{
    int passing = 0;
    threeTasks(&passing);
    FormShowJieGuo w;
    w.ClassroomKey = u"一号机房"_s;
    w.MarkId = QString::number(m_markId);
    w.StudentId = QString::number(m_sid);
    w.Grade = u"高一"_s;
    w.ClassName = u"1班"_s;
    w.WorkFolder = m_folder;
    QList<int> progress;
    w.advance = [&](int n) { progress.append(n); };
    w.FormShow();
    QVERIFY(w.scoreStored());
    QCOMPARE(progress, (QList<int>{1, 2, 3}));
    QCOMPARE(w.TotalScore, 40);
    QVERIFY(w.Memo->toPlainText().endsWith(u"Excel考试，你的总得分：  40分"_s));
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    // Only the student's workbook is on the drive: the models stayed in the database.
    QStringList files;
    QDirIterator it(m_drive.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_drive.path()).relativeFilePath(it.next()));
    QCOMPARE(files, QStringList{u"王小明/成绩表.xlsx"_s});
}

void tst_SheetRecords::resultWindowKeepsTheResultWhileTheServerRefuses()
{
    int passing = 0;
    threeTasks(&passing);
    breakScoreUpdates(true);
    FormShowJieGuo w;
    w.ClassroomKey = u"一号机房"_s;
    w.MarkId = QString::number(m_markId);
    w.StudentId = QString::number(m_sid);
    w.Grade = u"高一"_s;
    w.ClassName = u"1班"_s;
    w.WorkFolder = m_folder;
    w.FormShow();
    QVERIFY(w.graded());
    QVERIFY(!w.scoreStored());
    QVERIFY(w.Memo->toPlainText().contains(u"Excel考试，你的总得分：  40分"_s));
    QVERIFY(w.Memo->toPlainText().contains(u"成绩没有保存到服务器："_s));
    QCOMPARE(testdb::count(u"excelanswer"_s), 0);

    breakScoreUpdates(false);
    w.FormShow(); // shown again: tried at once
    QVERIFY(w.scoreStored());
    QVERIFY(w.Memo->toPlainText().contains(u"成绩已经保存。"_s));
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).value(0).text(0), u"40"_s);
}

QTEST_MAIN(tst_SheetRecords)
#include "tst_sheetrecords.moc"
