// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/banks.h"
#include "admin/taskbanks.h"
#include "admin/theorybank.h"
#include "bankfixtures.h"
#include "support/testdb.h"
#include "tools/examdbrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace bankfixtures;
namespace banks = admin::banks;
using banks::ImportOutcome;

namespace {

// Runs the query and gathers one named field of each record as text, in the order the query
// returns them. A query without matches gives an empty list, so comparing the whole list also
// checks the number of rows.
QStringList column(const QString& sql, const QString& name)
{
    testdb::connect();
    QStringList out;
    for (const core::Record& r : testdb::select(sql))
        out.append(r.text(name));
    return out;
}

// A file of `size` bytes, most of them a hole.
QString bigFile(const QString& path, qint64 size, const QByteArray& head = {})
{
    // The head is written first because opening with ReadWrite does not truncate: resize() then
    // extends the file behind those bytes, which stay at its start. That lets a test build an
    // oversized file that still begins like a real picture. With the default empty head the file
    // is a hole throughout. A failure ends the run through qFatal, since the tests that need the
    // size would mean nothing without it.
    put(path, head);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.resize(size))
        qFatal("fixture: cannot grow %s", qPrintable(path));
    return path;
}

// The row is taken by value, so the caller's row stays as it was. The index counts from 0 while
// messages name sheet columns: index 2 is column C and index 7 is column H.
QVariantList with(QVariantList row, int index, const QVariant& value)
{
    row[index] = value;
    return row;
}

// Puts --settings and the test settings path in front of the arguments, so the command works on
// the same database that the tests then query through testdb.
ExamdbResult runExamdb(const QStringList& args)
{
    return runExamdbCommand(QStringList{QStringLiteral("--settings"), testdb::settingsPath()} +
                            args);
}

// A file-operation row: kind, title, other files, old files, new files, score.
QVariantList fileTask(const QString& kind, const QString& other, const QString& oldFiles,
                      const QString& newFiles, const QVariant& score = 5.0)
{
    // The first cell, column A, stays empty, which puts the kind in B, the title in C, the three
    // path cells in D, E and F and the score in G. The title is built from the kind, so a stored
    // title such as 题目删除 shows which row it came from.
    return {QString(), kind, s("题目") + kind, other, oldFiles, newFiles, score};
}

// A spreadsheet-task row: kind, title, test workbook, model workbook, score.
QVariantList sheetTask(const QString& kind, const QString& test, const QString& right,
                       const QVariant& score = 10.0)
{
    // Also leaves column A empty. The test workbook is in D, the model workbook in E and the score
    // in F; the expected messages quote these cells, for example F3 for a bad score in the second
    // task.
    return {QString(), kind, s("题目") + kind, test, right, score};
}

} // namespace

// Tests for importing sets of theory questions, file tasks and sheet tasks, both through the
// admin::banks functions and through the examdb command. Each import test builds its workbooks in
// a temporary folder, runs the import, then compares the outcome and its message with what the
// tables hold. The slots ending in _data supply the rows for the slot of the same name without
// that ending.
class tst_Banks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    // Qt Test calls this before each test function and again before each of its data rows. The
    // tables must start empty because data rows reuse set names: three rows of
    // workbooksOpenElsewhereAreRefused import the same sheet-task set, and rows left by one of
    // them would break the zero count expected by the next.
    void init()
    {
        testdb::connect();
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void setNameAndFolder_data();
    void setNameAndFolder();
    void theorySetWithPictures();
    void theoryStopsLeaveNothing_data();
    void theoryStopsLeaveNothing();
    void fileTaskSet();
    void pathsOutsideTheWorkFolder_data();
    void pathsOutsideTheWorkFolder();
    void sheetTaskSetStoresTheWorkbooks();
    void sheetTaskStopsLeaveNothing_data();
    void sheetTaskStopsLeaveNothing();
    void examdbRunsTheSameImports();
    void workbooksOpenElsewhereAreRefused_data();
    void workbooksOpenElsewhereAreRefused();
};

// Pins how a workbook path splits into folder and set name. The folder keeps its closing
// separator, and both kinds of slash count as one.
void tst_Banks::setNameAndFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows path, .xls")
        << s("D:\\bank\\Unit 3.xls") << s("D:\\bank\\") << s("Unit 3");
    // Taking a fixed four characters off the end would suit .xls but turn "Unit 3.xlsx" into "Unit
    // 3." with the dot left on.
    QTest::newRow("xlsx keeps no dot")
        << s("/home/t/题库/Unit 3.xlsx") << s("/home/t/题库/") << s("Unit 3");
    QTest::newRow("no folder") << s("Files A.xls") << QString() << s("Files A");
    // Just the last extension goes: cutting at the first dot would give "v1" instead of "v1.2".
    QTest::newRow("dots in the name") << s("/b/v1.2.xlsx") << s("/b/") << s("v1.2");
}

void tst_Banks::setNameAndFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const banks::SetSource source = banks::setSource(path);
    QCOMPARE(source.folder, folder);
    QCOMPARE(source.name, name);
}

// Follows one theory set through its life: imported, refused a second time under the same name,
// deleted, and imported again.
void tst_Banks::theorySetWithPictures()
{
    QTemporaryDir dir;
    const QByteArray q1 = jpeg(10), q2 = jpeg(200);
    // The pictures lie in subfolders of the workbook's folder. One cell names its picture with a
    // backslash and the other with forward slashes, and both have to be found.
    put(dir.filePath(QStringLiteral("img/q1.jpg")), q1);
    put(dir.filePath(QStringLiteral("图片/二/q2.jpg")), q2);
    // Blanks around the title, the answer and an option must survive the import. Index 2 is column
    // C, stored in the field A. File tasks differ: their paths and scores are trimmed.
    QVariantList untrimmed = question(s(" 空格 "), s(" A "), 2, 0);
    untrimmed[2] = s(" 甲 ");
    // The set takes its name, 第一单元, from this file name. Questions start in sheet row 2, so the
    // empty row is row 5 and the question in row 6 must not be read.
    const QString path = writeSheet(dir.filePath(QStringLiteral("第一单元.xlsx")),
                                    {question(s("选择"), s("A"), 2, 0, s("img\\q1.jpg")),
                                     question(s("填空"), s("A"), 1.5, 3, s("图片/二/q2.jpg")),
                                     untrimmed,
                                     {}, // an empty question cell ends the list
                                     question(s("不读"), s("T"), 1, 2)});
    QList<int> rows;
    // The callback receives the sheet row of each question, not its place in the list, hence 2, 3
    // and 4 for three questions.
    const ImportOutcome outcome = banks::importTheory(path, [&](int row) { rows.append(row); });
    QCOMPARE(outcome.kind, ImportOutcome::Imported);
    QCOMPARE(outcome.message, s("试题数据已经成功导入到数据库"));
    QCOMPARE(rows, (QList<int>{2, 3, 4}));
    const core::Rows stored =
        testdb::select(QStringLiteral("select * from questions order by qID"));
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).text(QStringLiteral("qName")), s("第一单元"));
    QCOMPARE(stored.at(0).value(QStringLiteral("pic")).toByteArray(), q1);
    QCOMPARE(stored.at(1).value(QStringLiteral("pic")).toByteArray(), q2);
    QCOMPARE(stored.at(1).text(QStringLiteral("score")), s("1.5"));
    QCOMPARE(stored.at(1).text(QStringLiteral("ntype")), s("3"));
    // A question that names no picture stores null.
    QVERIFY(stored.at(2).isNull(QStringLiteral("pic")));
    QCOMPARE(stored.at(2).text(QStringLiteral("title")), s(" 空格 "));
    QCOMPARE(stored.at(2).text(QStringLiteral("A")), s(" 甲 "));
    QCOMPARE(stored.at(2).text(QStringLiteral("answer")), s(" A "));
    QCOMPARE(banks::setNames(banks::Bank::Theory), QStringList{s("第一单元")});

    // The second import is refused because of the set name and must leave the three stored rows
    // alone, neither doubled nor replaced.
    const ImportOutcome again = banks::importTheory(path);
    QCOMPARE(again.kind, ImportOutcome::Duplicate);
    QCOMPARE(again.message, s("相同的文件名的题目已经导入,请删除原来的再导入"));
    QCOMPARE(testdb::count(QStringLiteral("questions")), 3);

    // Deleting the set frees its name, so the same file can be imported again.
    banks::deleteSet(banks::Bank::Theory, s("第一单元"));
    QCOMPARE(testdb::count(QStringLiteral("questions")), 0);
    QCOMPARE(banks::importTheory(path).kind, ImportOutcome::Imported);
    QCOMPARE(testdb::count(QStringLiteral("questions")), 3);
}

// Each row spoils one thing in the second question and gives a part of the message it must cause.
// The columns "file", "bytes" and "size" describe a picture to create beforehand; an empty file
// name creates none.
void tst_Banks::theoryStopsLeaveNothing_data()
{
    QTest::addColumn<QVariantList>("bad"); // row 3, after a good row with a picture
    QTest::addColumn<QString>("file");     // written under the workbook's folder first
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // grows the file to this size when not 0
    QTest::addColumn<QString>("says");
    const QByteArray good = jpeg();
    QTest::newRow("missing picture")
        << question(s("缺图"), s("A"), 1, 0, s("img\\none.jpg")) << QString() << QByteArray()
        << qint64(0) << s("none.jpg”不存在");
    QTest::newRow("not a JPEG") << question(s("假图"), s("A"), 1, 0, s("img/fake.jpg"))
                                << s("img/fake.jpg") << QByteArray("GIF89a......") << qint64(0)
                                << s("fake.jpg”不能作为 JPEG 图片显示：不是 JPEG 图片");
    // Half of a good JPEG still has the right opening bytes, so a check of those alone would let
    // it through.
    QTest::newRow("damaged JPEG") << question(s("坏图"), s("A"), 1, 0, s("img/half.jpg"))
                                  << s("img/half.jpg") << good.left(good.size() / 2) << qint64(0)
                                  << s("half.jpg”不能作为 JPEG 图片显示");
    // One byte over the limit: 5 * 1024 * 1024 + 1 is 5242881 bytes. The file starts with a whole
    // JPEG, so the size is what has to stop it.
    QTest::newRow("picture over 5 MB")
        << question(s("大图"), s("A"), 1, 0, s("img/big.jpg")) << s("img/big.jpg") << good
        << qint64(5 * 1024 * 1024 + 1) << s("big.jpg”大于 5 MB");
    // question() is called with a score of 0, then index 7, column H, is replaced with text that
    // is no number. The message must quote both the cell and its content.
    QTest::newRow("score not a number")
        << with(question(s("分数"), s("A"), 0, 0), 7, s("两分")) << QString() << QByteArray()
        << qint64(0) << s("H3 单元格的分数“两分”不是数字");
    QTest::newRow("type not whole")
        << question(s("题型"), s("A"), 1, 1.5) << QString() << QByteArray() << qint64(0)
        << s("I3 单元格的题型“1.5”不是整数");
    // The limit counts bytes, not characters: 126 characters are far below 250, but at two bytes
    // each they come to 252.
    QTest::newRow("option over 250 bytes")
        << with(question(s("长"), s("A"), 1, 0), 2, QString(126, QChar(0x4e00))) << QString()
        << QByteArray() << qint64(0) << s("C3 单元格的内容");
}

// The good question comes first, in sheet row 2, so the import has already passed a valid row with
// a picture when it meets the bad one in row 3. The zero count proves that a failed import does
// not keep the earlier question.
void tst_Banks::theoryStopsLeaveNothing()
{
    QFETCH(QVariantList, bad);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, says);
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("img/ok.jpg")), jpeg());
    // A size other than 0 grows the file behind its bytes; 0 writes the bytes as they are. Without
    // a file name nothing is written, which keeps the missing picture missing.
    if (!file.isEmpty())
        size ? bigFile(dir.filePath(file), size, bytes) : put(dir.filePath(file), bytes);
    const QString path = writeSheet(dir.filePath(QStringLiteral("set.xlsx")),
                                    {question(s("好题"), s("A"), 1, 0, s("img/ok.jpg")), bad});
    const ImportOutcome outcome = banks::importTheory(path);
    QCOMPARE(outcome.kind, ImportOutcome::Failed);
    QVERIFY2(outcome.message.startsWith(s("第 3 行")), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(says), qPrintable(outcome.message));
    QCOMPARE(testdb::count(QStringLiteral("questions")), 0);
    // The set name must stay free as well, or a corrected workbook of the same name would be
    // refused as a duplicate.
    QVERIFY(!banks::setExists(banks::Bank::Theory, s("set")));
}

void tst_Banks::fileTaskSet()
{
    QTemporaryDir dir;
    const QString path =
        writeSheet(dir.filePath(QStringLiteral("Files A.xlsx")),
                   {fileTask(s("新建"), QString(), QString(), s(" 作业\\ ")),
                    fileTask(s("复制"), s("作业\\"), s("通知.txt|资料\\图.bmp"),
                             s("作业\\通知.txt"), s(" 5 ")),
                    fileTask(s("删除"), QString(), s("临时.tmp"), QString(), 3.0)});
    QStringList kinds;
    const ImportOutcome outcome = banks::importFileTasks(
        path, [&](int row, const QString& kind) { kinds.append(QString::number(row) + kind); });
    QCOMPARE(outcome.kind, ImportOutcome::Imported);
    QCOMPARE(outcome.message, s("Windows 数据已经成功导入到数据库"));
    QCOMPARE(kinds, (QStringList{s("2新建"), s("3复制"), s("4删除")}));
    const core::Rows stored = testdb::select(QStringLiteral("select * from wintest"));
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).text(QStringLiteral("qName")), s("Files A"));
    QCOMPARE(stored.at(0).text(QStringLiteral("newFiles")), s("作业\\"));
    QCOMPARE(stored.at(1).text(QStringLiteral("oldFiles")), s("通知.txt|资料\\图.bmp"));
    QCOMPARE(stored.at(1).text(QStringLiteral("score")), s("5"));
    QCOMPARE(stored.at(2).text(QStringLiteral("qtitle")), s("题目删除"));

    QCOMPARE(banks::importFileTasks(path).kind, ImportOutcome::Duplicate);
    // As with theory sets, deleting the set is what makes a second import possible.
    banks::deleteSet(banks::Bank::FileTasks, s("Files A"));
    QCOMPARE(testdb::count(QStringLiteral("wintest")), 0);
    QCOMPARE(banks::importFileTasks(path).kind, ImportOutcome::Imported);
}

// Entries that would lead out of the work folder, for both kinds of task. The column counts from 1
// as in the sheet: 4, 5 and 6 are D, E and F. The last column is the entry as the message must
// quote it.
void tst_Banks::pathsOutsideTheWorkFolder_data()
{
    QTest::addColumn<bool>("sheetTasks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("named"); // how the message names the entry
    QTest::newRow("otherfiles climbs") << false << 4 << s("..\\a.txt") << s("..\\a.txt");
    // The cell is split at "|" and each entry judged by itself: a.txt is fine, and the message
    // names /etc/passwd alone instead of the whole cell.
    QTest::newRow("oldFiles absolute, second entry")
        << false << 5 << s("a.txt|/etc/passwd") << s("/etc/passwd");
    QTest::newRow("newFiles drive") << false << 6 << s("c:\\x.txt") << s("c:\\x.txt");
    // Goes down one folder and up two, which ends one above the work folder, so looking just at
    // the start of the path would not catch it.
    QTest::newRow("climbs through a folder")
        << false << 5 << s("sub\\..\\..\\x") << s("sub\\..\\..\\x");
    // The blank after the second pair of dots must come back unchanged in the quoted entry.
    QTest::newRow("dots and blank") << false << 6 << s("../.. /x") << s("../.. /x");
    QTest::newRow("Testfilename climbs") << true << 4 << s("..\\t.xlsx") << s("..\\t.xlsx");
    // No slash follows the colon here, yet a drive letter is enough for a refusal.
    QTest::newRow("Rightfilename drive") << true << 5 << s("d:r.xlsx") << s("d:r.xlsx");
    // With the C++ escapes resolved this is \\server\share\t.xlsx, a network share.
    QTest::newRow("Testfilename share")
        << true << 4 << s("\\\\server\\share\\t.xlsx") << s("\\\\server\\share\\t.xlsx");
}

void tst_Banks::pathsOutsideTheWorkFolder()
{
    QFETCH(bool, sheetTasks);
    QFETCH(int, column);
    QFETCH(QString, entry);
    QFETCH(QString, named);
    QTemporaryDir dir;
    // Both workbooks exist, so a sheet task cannot fail for want of a file and the path is left as
    // the sole reason.
    put(dir.filePath(QStringLiteral("t.xlsx")), workbookBytes(s("考")));
    put(dir.filePath(QStringLiteral("r.xlsx")), workbookBytes(s("答")));
    QVariantList bad = sheetTasks ? sheetTask(s("内容"), s("t.xlsx"), s("r.xlsx"))
                                  : fileTask(s("复制"), QString(), s("a.txt"), s("b.txt"));
    // Turns the sheet column into a list index: column 4, D, is index 3.
    bad[column - 1] = entry;
    const QVariantList good = sheetTasks ? sheetTask(s("格式"), s("t.xlsx"), s("r.xlsx"))
                                         : fileTask(s("新建"), QString(), QString(), s("新\\"));
    const QString path = writeSheet(dir.filePath(QStringLiteral("set.xlsx")), {good, bad});
    const ImportOutcome outcome =
        sheetTasks ? banks::importSheetTasks(path) : banks::importFileTasks(path);
    QCOMPARE(outcome.kind, ImportOutcome::Failed);
    QVERIFY2(outcome.message.startsWith(s("第 3 行")), qPrintable(outcome.message));
    // The quotation marks are part of the comparison, so the message must name exactly this entry
    // and not a longer text that contains it.
    QVERIFY2(outcome.message.contains(u'“' + named + u'”'), qPrintable(outcome.message));
    QCOMPARE(testdb::count(sheetTasks ? QStringLiteral("sheettask") : QStringLiteral("wintest")),
             0);
}

void tst_Banks::sheetTaskSetStoresTheWorkbooks()
{
    QTemporaryDir dir;
    // Three different contents, so that a mix-up of test and model workbook, or of the two tasks,
    // shows in the comparisons below.
    const QByteArray test = workbookBytes(s("考题")), right = workbookBytes(s("答案")),
                     other = workbookBytes(s("另一个"));
    put(dir.filePath(QStringLiteral("成绩.xlsx ")), test); // read under the name with the blank
    // The model workbook has the same file name as the test workbook but lies in a subfolder, so
    // the folder part of the cell has to be used.
    put(dir.filePath(QStringLiteral("答案/成绩.xlsx")), right);
    put(dir.filePath(QStringLiteral("格式.xlsx")), other);
    // The first task's test name ends in a blank. The file is found under that exact name, but the
    // stored name is trimmed to 成绩.xlsx. The second task uses one workbook for both roles, which
    // is allowed, and its score " 7" is stored as "7".
    const QString path =
        writeSheet(dir.filePath(QStringLiteral("表格一.xlsx")),
                   {sheetTask(s("内容"), s("成绩.xlsx "), s("答案\\成绩.xlsx")),
                    sheetTask(s("格式"), s("格式.xlsx"), s("格式.xlsx"), s(" 7"))});
    const ImportOutcome outcome = banks::importSheetTasks(path);
    QCOMPARE(outcome.kind, ImportOutcome::Imported);
    QCOMPARE(outcome.message, s("Excel 数据已经成功导入到数据库"));
    const core::Rows stored =
        testdb::select(QStringLiteral("select * from sheettask order by qid"));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).text(QStringLiteral("qName")), s("表格一"));
    QCOMPARE(stored.at(0).text(QStringLiteral("Testfilename")), s("成绩.xlsx"));
    // The table holds the workbook itself, byte for byte, not merely its name.
    QCOMPARE(stored.at(0).value(QStringLiteral("Testfilevalue")).toByteArray(), test);
    QCOMPARE(stored.at(0).text(QStringLiteral("Rightfilename")), s("答案\\成绩.xlsx"));
    QCOMPARE(stored.at(0).value(QStringLiteral("Rightfilevalue")).toByteArray(), right);
    QCOMPARE(stored.at(1).value(QStringLiteral("Testfilevalue")).toByteArray(), other);
    QCOMPARE(stored.at(1).text(QStringLiteral("score")), s("7"));
    QCOMPARE(banks::importSheetTasks(path).kind, ImportOutcome::Duplicate);
}

// The expected kind varies here: a workbook that cannot be read ends as Unreadable with a general
// message, while the other rows end as Failed with a message about the file or cell.
void tst_Banks::sheetTaskStopsLeaveNothing_data()
{
    QTest::addColumn<QVariantList>("bad");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing workbook")
        << sheetTask(s("内容"), s("t.xlsx"), s("无.xlsx")) << int(ImportOutcome::Unreadable)
        << s("打开文件是遇到错误，请检查文件是否已经打开，如果是，请先关闭！");
    // big.xlsx is 20 * 1024 * 1024 + 1 bytes, one over the limit. It is an empty hole and no real
    // workbook, so the size has to be judged before the content.
    QTest::newRow("workbook over 20 MB") << sheetTask(s("内容"), s("big.xlsx"), s("t.xlsx"))
                                         << int(ImportOutcome::Failed) << s("big.xlsx”大于 20 MB");
    // Scores of sheet tasks must be whole numbers, unlike theory questions, where 1.5 is accepted.
    QTest::newRow("score 5.5") << sheetTask(s("内容"), s("t.xlsx"), s("t.xlsx"), 5.5)
                               << int(ImportOutcome::Failed) << s("F3 单元格的分数“5.5”不是整数");
    // An empty score is refused too, whereas the file tasks in examdbRunsTheSameImports import
    // with one.
    QTest::newRow("score empty") << sheetTask(s("内容"), s("t.xlsx"), s("t.xlsx"), QString())
                                 << int(ImportOutcome::Failed) << s("F3 单元格的分数“”不是整数");
}

void tst_Banks::sheetTaskStopsLeaveNothing()
{
    QFETCH(QVariantList, bad);
    QFETCH(int, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("t.xlsx")), workbookBytes(s("考")));
    // Written for all data rows, though a single one names it; its mere presence in the folder
    // must not matter.
    bigFile(dir.filePath(QStringLiteral("big.xlsx")), 20 * 1024 * 1024 + 1);
    const QString path = writeSheet(dir.filePath(QStringLiteral("set.xlsx")),
                                    {sheetTask(s("格式"), s("t.xlsx"), s("t.xlsx")), bad});
    const ImportOutcome outcome = banks::importSheetTasks(path);
    QCOMPARE(int(outcome.kind), kind);
    QVERIFY2(outcome.message.contains(says), qPrintable(outcome.message));
    // The valid first task must not remain in the table after the second one stops the import.
    QCOMPARE(testdb::count(QStringLiteral("sheettask")), 0);
}

// Runs the imports through the examdb command and checks its exit codes: Ok for success, Refused
// for a set that already exists, BadFile for content that cannot be imported, Usage for arguments
// the command does not know.
void tst_Banks::examdbRunsTheSameImports()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("p/q.jpg")), jpeg());
    put(dir.filePath(QStringLiteral("t.xlsx")), workbookBytes(s("考")));
    const QString theory = writeSheet(dir.filePath(QStringLiteral("理论一.xlsx")),
                                      {question(s("一"), s("A"), 1, 0, s("p\\q.jpg"))});
    // The second task has an empty score, which file tasks accept; the count of 2 further down
    // confirms it was stored.
    const QString files = writeSheet(dir.filePath(QStringLiteral("文件一.xlsx")),
                                     {fileTask(s("新建"), QString(), QString(), s("a\\")),
                                      fileTask(s("删除"), QString(), s("b.txt"), QString())});
    const QString sheets = writeSheet(dir.filePath(QStringLiteral("表格一.xlsx")),
                                      {sheetTask(s("内容"), s("t.xlsx"), s("t.xlsx"))});
    // The bad model path is in the first task, so the message must point to row 2, column E.
    const QString badSheets = writeSheet(dir.filePath(QStringLiteral("表格二.xlsx")),
                                         {sheetTask(s("内容"), s("t.xlsx"), s("..\\t.xlsx"))});
    const QString text = put(dir.filePath(QStringLiteral("e.txt")), "Type this line.\r\n");
    const QString empty = put(dir.filePath(QStringLiteral("empty.txt")), "\n");

    ExamdbResult r = runExamdb({s("import"), s("theory"), theory});
    QCOMPARE(r.code, int(examdb::Ok));
    // The success message goes to the output stream. Refusals, and the kinds of file tasks listed
    // while they are imported, go to the error stream.
    QVERIFY(r.out.contains(s("试题数据已经成功导入到数据库")));
    r = runExamdb({s("import"), s("theory"), theory});
    QCOMPARE(r.code, int(examdb::Refused));
    QCOMPARE(r.err, s("相同的文件名的题目已经导入,请删除原来的再导入\n"));
    r = runExamdb({s("import"), s("filetasks"), files});
    QCOMPARE(r.code, int(examdb::Ok));
    QCOMPARE(r.err, s("新建\n删除\n"));
    QCOMPARE(runExamdb({s("import"), s("sheettasks"), sheets}).code, int(examdb::Ok));
    r = runExamdb({s("import"), s("sheettasks"), badSheets});
    QCOMPARE(r.code, int(examdb::BadFile));
    QVERIFY2(r.err.startsWith(s("第 2 行 E2 单元格的“..\\t.xlsx”")), qPrintable(r.err));
    // These counts cover all the runs above: neither the repeated theory import nor the bad sheet
    // set may have added a row.
    QCOMPARE(testdb::count(QStringLiteral("questions")), 1);
    QCOMPARE(testdb::count(QStringLiteral("wintest")), 2);
    QCOMPARE(testdb::count(QStringLiteral("sheettask")), 1);

    // The type is spelled Englist, the same spelling the query below uses; the spelling english is
    // turned down as a usage error further on. The line end of the file must not reach the stored
    // text.
    r = runExamdb({s("text"), s("add"), s("--type"), s("Englist"), s("--title"), s("练习"), text});
    QCOMPARE(r.code, int(examdb::Ok));
    QCOMPARE(column(QStringLiteral("select * from article where tType='englist'"),
                    QStringLiteral("tText")),
             QStringList{s("Type this line.")});
    // The file holds nothing but a line end, so no text is left to store and it counts as a bad
    // file.
    r = runExamdb({s("text"), s("add"), s("--type"), s("Chinese"), s("--title"), s("空"), empty});
    QCOMPARE(r.code, int(examdb::BadFile));
    QCOMPARE(r.err, s("没有内容\n"));
    QCOMPARE(runExamdb({s("text"), s("add"), s("--type"), s("english"), s("--title"), s("x"), text})
                 .code,
             int(examdb::Usage));
    QCOMPARE(runExamdb({s("import"), s("pictures"), theory}).code, int(examdb::Usage));
    // One article after three attempts: the empty text and the unknown type stored nothing.
    QCOMPARE(testdb::count(QStringLiteral("article")), 1);
}

// Names of the files that office programs keep beside an open workbook. LibreOffice wraps the
// whole name in ".~lock." and "#". Excel puts "~$" in front and, for longer names, drops the first
// two characters: 表格练习一.xlsx gives ~$练习一.xlsx, while 文件一.xlsx keeps its name whole.
void tst_Banks::workbooksOpenElsewhereAreRefused_data()
{
    QTest::addColumn<QString>("kind"); // of "examdb import"
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("lock"); // the file an office program keeps beside it
    QTest::newRow("theory set in LibreOffice")
        << s("theory") << s("理论一.xlsx") << s(".~lock.理论一.xlsx#");
    QTest::newRow("file-task set in Excel")
        << s("filetasks") << s("文件一.xlsx") << s("~$文件一.xlsx");
    QTest::newRow("sheet-task set in Excel, long name")
        << s("sheettasks") << s("表格练习一.xlsx") << s("~$练习一.xlsx");
    // Here the sheet with the task list is free and a workbook named in one of its rows is open,
    // so the lock check has to reach those files as well.
    QTest::newRow("test workbook in LibreOffice")
        << s("sheettasks") << s("t.xlsx") << s(".~lock.t.xlsx#");
    QTest::newRow("model workbook in Excel, long name")
        << s("sheettasks") << s("answer2024.xlsx") << s("~$swer2024.xlsx");
}

void tst_Banks::workbooksOpenElsewhereAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, workbook);
    QFETCH(QString, lock);
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("t.xlsx")), workbookBytes(s("考")));
    put(dir.filePath(QStringLiteral("answer2024.xlsx")), workbookBytes(s("答")));
    const QString theory =
        writeSheet(dir.filePath(QStringLiteral("理论一.xlsx")), {question(s("一"), s("A"), 1, 0)});
    const QString files = writeSheet(dir.filePath(QStringLiteral("文件一.xlsx")),
                                     {fileTask(s("新建"), QString(), QString(), s("a\\"))});
    // Names both t.xlsx and answer2024.xlsx, so a lock beside either one has to stop the whole
    // set.
    const QString sheets = writeSheet(dir.filePath(QStringLiteral("表格练习一.xlsx")),
                                      {sheetTask(s("内容"), s("t.xlsx"), s("t.xlsx")),
                                       sheetTask(s("格式"), s("t.xlsx"), s("answer2024.xlsx"))});
    const QString index = kind == u"theory" ? theory : kind == u"filetasks" ? files : sheets;
    const QString table = kind == u"theory"      ? s("questions")
                          : kind == u"filetasks" ? s("wintest")
                                                 : s("sheettask");
    // The content does not matter to the test; the file's presence beside the workbook is what has
    // to cause the refusal.
    const QString lockPath = put(dir.filePath(lock), "owner");
    // The message shows the path with the platform's own separators, so the expected text has to
    // be converted in the same way.
    const QString named = QDir::toNativeSeparators(dir.filePath(workbook));

    const ImportOutcome outcome = kind == u"theory"      ? banks::importTheory(index)
                                  : kind == u"filetasks" ? banks::importFileTasks(index)
                                                         : banks::importSheetTasks(index);
    QCOMPARE(outcome.kind, ImportOutcome::InUse);
    QVERIFY2(outcome.message.contains(s("“") + named + s("”")), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(s("请先保存并关闭")), qPrintable(outcome.message));
    QCOMPARE(testdb::count(table), 0);

    ExamdbResult r = runExamdb({s("import"), kind, index});
    QCOMPARE(r.code, int(examdb::BadFile));
    // The command must report the very message the direct call returned. The trim removes the line
    // end it prints after it.
    QCOMPARE(r.err.trimmed(), outcome.message);
    QCOMPARE(testdb::count(table), 0);

    // Closed: the same file goes in.
    QVERIFY(QFile::remove(lockPath));
    r = runExamdb({s("import"), kind, index});
    QCOMPARE(r.code, int(examdb::Ok));
    // The number of rows depends on the kind, two for the sheet set and one for the others, so the
    // test asks just for more than none.
    QVERIFY(testdb::count(table) > 0);
}

// Creates a QCoreApplication without a GUI, so the imports, with their JPEG checks, have to work
// without one.
QTEST_GUILESS_MAIN(tst_Banks)
#include "tst_banks.moc"
