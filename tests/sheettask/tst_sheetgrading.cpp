// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/sheetgrading.h"
#include "handin.h"
#include "sheetbooks.h"
#include "sheetfixtures.h"
#include "support/files.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace sheetfixtures;
using namespace Qt::StringLiterals;
using Change = std::function<void(core::WorkbookWriter*)>;

// Builds small workbooks in memory, writes the student's copies into temporary folders, has them
// graded and compares the verdicts, points and exact result lines. Most tests go through grade(),
// which first reads the folder into a hand-in and then gives that to the grader with the tasks.
// The others check how workbook names become paths and how tasks and hand-ins look as JSON. The
// tests share no state, so they may run in any order. Change is a metatype because the table of
// gradesByKind carries functions that alter a workbook, and QFETCH gets them out of a QVariant.
Q_DECLARE_METATYPE(Change)

// The grading of a hand-in without a database: the workbooks a station reads from its work
// folder, models as bytes; the tasks and the hand-in as the station and the service exchange
// them.
class tst_SheetGrading : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs these by name: it runs the slot ending in _data to fill the table, then the
    // slot of the same name once for each row. Renaming one of a pair without the other loses the
    // rows.
    void gradesByKind_data();
    void gradesByKind();
    void resultTextOfASet();
    void studentWorkbookMissingOrUnreadable_data();
    void studentWorkbookMissingOrUnreadable();
    void workbookNames_data();
    void workbookNames();
    void studentWorkbookFoundWhateverTheCase();
    void linkOutOfTheWorkFolderIsNotTheStudents();
    void gradingWritesNothing();
    void tasksAndHandInAsTheServiceHasThem();
};

namespace {

// Differs from song() in the weight alone, so a row that puts it on a cell already in song() tests
// bold and nothing else.
core::CellStyle bold()
{
    core::CellStyle s = song();
    s.bold = true;
    return s;
}

// A function that does nothing, not an empty std::function: gradesByKind calls both of its
// functions without a check, and calling an empty one throws.
Change none()
{
    return [](core::WorkbookWriter*) {};
}

// The hand-in of the work folder, graded as the teacher's side grades it.
admin::sheets::SheetResult grade(const QList<core::SheetTask>& tasks, const QString& folder,
                                 const std::function<void(int)>& progress = {})
{
    // The folder is read in full before grading begins, so the grader sees the workbooks only as
    // the bytes and states in the hand-in.
    return admin::sheets::gradeSheetTasks(tasks, sheettask::readStudentWorkbooks(tasks, folder),
                                          progress);
}

} // namespace

void tst_SheetGrading::gradesByKind_data()
{
    QTest::addColumn<QString>("kind");
    // Both functions start from a fresh scoreSheet(), which is also the task's workbook, so a row
    // states only how the two sides differ.
    QTest::addColumn<Change>("model");   // the model: the task workbook changed so
    QTest::addColumn<Change>("student"); // what the student did to the task workbook
    QTest::addColumn<QStringList>("lines");

    const Change boldA2 = [](core::WorkbookWriter* b) { b->setText(2, 1, u"语文"_s, bold()); };
    QTest::newRow("format passes")
        << u"格式"_s << boldA2 << boldA2 << QStringList{u"成功得分: 10"_s};
    QTest::newRow("format: one cell differs only in bold")
        << u"格式"_s << boldA2 << none()
        << QStringList{u"本题没有有正确完成"_s, u"（A2：粗体与要求不同）"_s};
    // B2 and A4 both differ. Row by row B2 would be met first; column by column A4 is, and only
    // that first difference is reported.
    QTest::newRow("format: the first difference column by column")
        << u"格式"_s << none() << Change([](core::WorkbookWriter* b) {
               core::CellStyle italic = arial();
               italic.italic = true;
               b->setNumber(2, 2, 80, italic);
               core::CellStyle big = song();
               big.fontSize = 16;
               b->setText(4, 1, u"英语"_s, big);
           })
        << QStringList{u"本题没有有正确完成"_s, u"（A4：字号与要求不同）"_s};
    // Column 16 is P, one past the last graded column, so even a typed and bold cell there costs
    // nothing. The next row does the same for row 16.
    QTest::newRow("format: P1 is outside the graded area")
        << u"格式"_s << none()
        << Change([](core::WorkbookWriter* b) { b->setText(1, 16, u"x"_s, bold()); })
        << QStringList{u"成功得分: 10"_s};
    QTest::newRow("format: A16 is outside the graded area")
        << u"格式"_s << none()
        << Change([](core::WorkbookWriter* b) { b->setText(16, 1, u"x"_s, bold()); })
        << QStringList{u"成功得分: 10"_s};
    // Row 15, column 15 is the far corner of the graded area. The style set there is bold as well,
    // yet the line names the size: one difference is told for a cell, and size goes before bold.
    QTest::newRow("format: O15 is inside")
        << u"格式"_s << none()
        << Change([](core::WorkbookWriter* b) { b->setStyle(15, 15, bold()); })
        << QStringList{u"本题没有有正确完成"_s, u"（O15：字号与要求不同）"_s};

    const Change sum = [](core::WorkbookWriter* b) {
        b->setFormula(5, 2, u"=SUM(B2:B4)"_s, arial());
    };
    QTest::newRow("content passes") << u"内容"_s << sum << sum << QStringList{u"成功得分: 10"_s};
    QTest::newRow("content: formula missing")
        << u"内容"_s << sum << none()
        << QStringList{u"本题没有有正确完成"_s, u"（B5：内容与要求不同）"_s};
    // A number typed into B5 is not accepted where the model has a formula, so the content check
    // looks at more than what the cell shows.
    QTest::newRow("content: the value typed instead of the formula")
        << u"内容"_s << sum
        << Change([](core::WorkbookWriter* b) { b->setNumber(5, 2, 255, arial()); })
        << QStringList{u"本题没有有正确完成"_s, u"（B5：内容与要求不同）"_s};

    const Change chart = [](core::WorkbookWriter* b) { addChart(b, u"成绩"_s); };
    // The student's chart differs from the model's in the last argument alone, its place. A chart
    // task that passes has a line of its own before the points, unlike the other kinds.
    QTest::newRow("chart passes, whatever its place")
        << u"图表"_s << chart << Change([](core::WorkbookWriter* b) {
               addChart(b, u"成绩"_s, u"bar/col/clustered"_s, 2);
           })
        << QStringList{u"图表类型和标题都相同"_s, u"成功得分: 10"_s};
    QTest::newRow("chart: another type")
        << u"图表"_s << chart
        << Change([](core::WorkbookWriter* b) { addChart(b, u"成绩"_s, u"line"_s); })
        << QStringList{u"本题没有正确完成"_s, u"（图表类型不同）"_s};
    QTest::newRow("chart: another title")
        << u"图表"_s << chart << Change([](core::WorkbookWriter* b) { addChart(b, u"分数"_s); })
        << QStringList{u"本题没有正确完成"_s, u"（图表标题不同）"_s};
    // A sheet without a chart gets another first line than a chart that is wrong, so the two cases
    // must stay apart in the grader.
    QTest::newRow("chart: none on the sheet")
        << u"图表"_s << chart << none()
        << QStringList{u"本题没有完成"_s, u"（工作表中没有图表）"_s};
}

void tst_SheetGrading::gradesByKind()
{
    QFETCH(QString, kind);
    QFETCH(Change, model);
    QFETCH(Change, student);
    QFETCH(QStringList, lines);
    QTemporaryDir folder;
    core::WorkbookWriter answer = scoreSheet();
    model(&answer);
    core::WorkbookWriter mine = scoreSheet();
    student(&mine);
    // The file name has to match the task's below, as that name is how the workbook is found.
    QVERIFY(writeFile(folder.filePath(u"成绩表.xlsx"_s), bytes(mine)));

    const admin::sheets::SheetResult result =
        grade({task(kind, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(answer))}, folder.path());
    QCOMPARE(result.tasks.size(), 1);
    QVERIFY(result.tasks[0].graded);
    QCOMPARE(result.tasks[0].lines, lines);
    // The verdict is derived from the expected text: a passing row must end with the line for 10
    // points, the score these tasks carry. The last line is taken because a passing chart has two.
    QCOMPARE(result.tasks[0].passed, lines.last() == u"成功得分: 10"_s);
    QCOMPARE(result.total, result.tasks[0].passed ? 10 : 0);
}

// The whole text: headings for every task, nothing more for an unknown kind, the total.
void tst_SheetGrading::resultTextOfASet()
{
    QTemporaryDir folder;
    core::WorkbookWriter answer = scoreSheet();
    answer.setFormula(5, 2, u"=SUM(B2:B4)"_s, arial());
    // a.xlsx is the model itself and passes; b.xlsx is the untouched task workbook and lacks the
    // formula in B5.
    QVERIFY(writeFile(folder.filePath(u"a.xlsx"_s), bytes(answer)));
    QVERIFY(writeFile(folder.filePath(u"b.xlsx"_s), bytes(scoreSheet())));
    const QList<core::SheetTask> tasks{
        task(u"内容"_s, u"a.xlsx"_s, bytes(scoreSheet()), bytes(answer), 30, u"7"_s),
        task(u"排序"_s, u"a.xlsx"_s, bytes(scoreSheet()), bytes(answer), 20, u"8"_s),
        task(u"内容"_s, u"b.xlsx"_s, bytes(scoreSheet()), bytes(answer), 15, u"9"_s)};
    QList<int> progress;
    const admin::sheets::SheetResult result =
        grade(tasks, folder.path(), [&](int n) { progress.append(n); });
    // Progress counts from 1 and also moves on for the second task, whose kind is unknown.
    QCOMPARE(progress, (QList<int>{1, 2, 3}));
    // Of 30, 20 and 15 points only the first are earned: the second task is not graded and the
    // third fails.
    QCOMPARE(result.total, 30);
    // Each task adds two blank lines, its heading and one more blank, then its verdict. The
    // unknown kind adds no verdict, so three blanks follow its heading: its own last one and the
    // two that open task 3. The total also comes after two blanks.
    QCOMPARE(result.lines,
             (QStringList{u""_s, u""_s, u"第1题:  题目7"_s, u""_s, u"成功得分: 30"_s, u""_s, u""_s,
                          u"第2题:  题目8"_s, u""_s, u""_s, u""_s, u"第3题:  题目9"_s, u""_s,
                          u"本题没有有正确完成"_s, u"（B5：内容与要求不同）"_s, u""_s, u""_s,
                          u"Excel考试，你的总得分：  30分"_s}));
    // Not graded is a state apart from failed: a failed task has graded set and passed unset.
    QCOMPARE(result.tasks[1].graded, false);
}

void tst_SheetGrading::studentWorkbookMissingOrUnreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("file"); // empty: not there at all
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("format, missing")
        << u"格式"_s << QByteArray()
        << QStringList{
               u"本题没有有正确完成"_s,
               u"（考试文件夹中找不到这个工作簿“成绩表.xlsx”，请按原来的文件名保存在考试文件夹中）"_s};
    QTest::newRow("chart, missing")
        << u"图表"_s << QByteArray()
        << QStringList{
               u"本题没有完成"_s,
               u"（考试文件夹中找不到这个工作簿“成绩表.xlsx”，请按原来的文件名保存在考试文件夹中）"_s};
    // The bytes begin with the signature of a zip archive, as an .xlsx does, but no archive
    // follows. The file is therefore reported as unreadable, not as missing.
    QTest::newRow("content, not a workbook")
        << u"内容"_s << QByteArray("PK\x03\x04 broken")
        << QStringList{u"本题没有有正确完成"_s, u"（工作簿“成绩表.xlsx”无法读取，可能已损坏）"_s};
}

// The task fails with one more line saying why; the next task is graded as usual.
void tst_SheetGrading::studentWorkbookMissingOrUnreadable()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    QTemporaryDir folder;
    // An empty value leaves the file out altogether, so these rows test a missing workbook and not
    // one of zero bytes.
    if (!file.isEmpty())
        QVERIFY(writeFile(folder.filePath(u"成绩表.xlsx"_s), file));
    QVERIFY(writeFile(folder.filePath(u"other.xlsx"_s), bytes(scoreSheet())));
    // Test file and model are the same in both tasks, so the first can fail only because of the
    // student's file, and the total of 5 comes from the second alone.
    const admin::sheets::SheetResult result =
        grade({task(kind, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet())),
               task(u"内容"_s, u"other.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 5)},
              folder.path());
    QCOMPARE(result.tasks[0].lines, lines);
    QVERIFY(result.tasks[0].graded);
    QVERIFY(!result.tasks[0].passed);
    QVERIFY(result.tasks[1].passed);
    QCOMPARE(result.total, 5);
}

void tst_SheetGrading::workbookNames_data()
{
    QTest::addColumn<QString>("name");
    // An empty list means the name is refused.
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("plain") << u"成绩表.xlsx"_s << QStringList{u"成绩表.xlsx"_s};
    // The backslash separates folders in a task's name on every platform.
    QTest::newRow("in a folder") << u"表格\\成绩.xls"_s << QStringList{u"表格"_s, u"成绩.xls"_s};
    QTest::newRow("absolute") << u"\\成绩.xlsx"_s << QStringList();
    QTest::newRow("absolute, slash") << u"/etc/passwd"_s << QStringList();
    QTest::newRow("drive") << u"c:\\windows\\a.xls"_s << QStringList();
    QTest::newRow("colon") << u"a:b.xls"_s << QStringList();
    QTest::newRow("climbing") << u"..\\a.xls"_s << QStringList();
    // A name that climbs is refused as a whole; it is not resolved to whatever path would remain.
    QTest::newRow("climbing inside") << u"a\\..\\..\\b.xls"_s << QStringList();
    // The middle part is made of dots and a blank only, which is refused like a plain "..".
    QTest::newRow("dots and blanks") << u"a\\. .\\b.xls"_s << QStringList();
    QTest::newRow("empty part") << u"a\\\\b.xls"_s << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("control character") << u"a\tb.xls"_s << QStringList();
}

void tst_SheetGrading::workbookNames()
{
    QFETCH(QString, name);
    QFETCH(QStringList, parts);
    QCOMPARE(core::workbookParts(name), parts);
    QTemporaryDir folder;
    const QString path = sheettask::workbookPath(folder.path(), name);
    // A refused name gives an empty path. An accepted one gives a path although the folder is
    // empty here, so a path returned does not mean that the file exists.
    if (parts.isEmpty())
        QCOMPARE(path, QString());
    else
        QCOMPARE(path, folder.path() + u'/' + parts.join(u'/'));
}

void tst_SheetGrading::studentWorkbookFoundWhateverTheCase()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(u"Tables"_s));
    QVERIFY(writeFile(folder.filePath(u"Tables/Score.XLSX"_s), bytes(scoreSheet())));
    // Folder, file name and extension all differ in case from what is on the disk, and outside
    // Windows the path must come back with the spelling on the disk.
    const QString found = sheettask::workbookPath(folder.path(), u"tables\\score.xlsx"_s);
#ifdef Q_OS_WIN // where the name as asked finds the file too
    QCOMPARE(found.compare(folder.filePath(u"Tables/Score.XLSX"_s), Qt::CaseInsensitive), 0);
#else
    QCOMPARE(found, folder.filePath(u"Tables/Score.XLSX"_s));
#endif
    const admin::sheets::SheetResult result =
        grade({task(u"格式"_s, u"tables\\score.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()))},
              folder.path());
    QVERIFY(result.tasks[0].passed);
    // A hand-in's workbook is found by its task's name the same way.
    const core::StudentBooks handed{{u"TABLES/Score.xlsx"_s, bytes(scoreSheet())}};
    QVERIFY(core::findStudentBook(handed, u"tables\\score.XLSX"_s));
    // The folder is part of the name: the bare file name does not find a workbook handed in from
    // TABLES.
    QVERIFY(!core::findStudentBook(handed, u"score.xlsx"_s));
}

void tst_SheetGrading::linkOutOfTheWorkFolderIsNotTheStudents()
{
    QTemporaryDir folder, elsewhere;
    // The file behind the link would pass the task below, so a fail shows that the link was not
    // followed.
    QVERIFY(writeFile(elsewhere.filePath(u"成绩表.xlsx"_s), bytes(scoreSheet())));
    MAKE_LINK_OR_SKIP(elsewhere.filePath(u"成绩表.xlsx"_s), folder.filePath(u"成绩表.xlsx"_s));
    QCOMPARE(sheettask::workbookPath(folder.path(), u"成绩表.xlsx"_s), QString());
    const admin::sheets::SheetResult result =
        grade({task(u"格式"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()))},
              folder.path());
    QVERIFY(!result.tasks[0].passed);
    // The student reads the same line as for a missing workbook. value(1) gives an empty string if
    // there is no second line, where an index out of range would stop the program.
    QCOMPARE(
        result.tasks[0].lines.value(1),
        u"（考试文件夹中找不到这个工作簿“成绩表.xlsx”，请按原来的文件名保存在考试文件夹中）"_s);
}

// The models come from the database's bytes: nothing is written into the work folder.
void tst_SheetGrading::gradingWritesNothing()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(u"成绩表.xlsx"_s), bytes(scoreSheet())));
    core::WorkbookWriter answer = scoreSheet();
    answer.setText(2, 1, u"语文"_s, bold());
    // The verdict does not matter here, only what the folder holds afterwards. Hidden entries are
    // listed too, so that a temporary or lock file left behind would show.
    grade({task(u"格式"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(answer))}, folder.path());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"成绩表.xlsx"_s});
}

// The workbooks travel in base64; one that was there but could not be read as null, so the
// teacher's side says so; the reply's names are matched without regard to case.
void tst_SheetGrading::tasksAndHandInAsTheServiceHasThem()
{
    const QByteArray book = bytes(scoreSheet());
    // The two tasks spell their keys differently, "qid" and "QID" for one, and the numeric id
    // comes out as text.
    const QJsonObject reply{
        {u"tasks"_s,
         QJsonArray{QJsonObject{{u"qid"_s, 7},
                                {u"qName"_s, u"表格练习"_s},
                                {u"qtype"_s, u"格式"_s},
                                {u"qtitle"_s, u"加粗"_s},
                                {u"Testfilename"_s, u"表格\\成绩.xlsx"_s},
                                {u"Testfilevalue"_s, QString::fromLatin1(book.toBase64())},
                                {u"score"_s, 30}},
                    QJsonObject{{u"QID"_s, 8},
                                {u"testfilename"_s, u"b.xlsx"_s},
                                {u"testfilevalue"_s, u"不是 base64"_s}}}}};
    const QList<core::SheetTask> tasks = sheettask::tasksFromReply(reply);
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks[0].qid, u"7"_s);
    QCOMPARE(tasks[0].qName, u"表格练习"_s);
    QCOMPARE(tasks[0].qtitle, u"加粗"_s);
    QCOMPARE(tasks[0].testFileName, u"表格\\成绩.xlsx"_s);
    QCOMPARE(tasks[0].testFile, book);
    QCOMPARE(tasks[0].score, 30);
    QVERIFY(tasks[0].rightFile.isEmpty());
    QCOMPARE(tasks[1].qid, u"8"_s);
    QCOMPARE(tasks[1].testFileName, u"b.xlsx"_s);
    // Data that is not base64 leaves the workbook empty, but the task itself stays in the list.
    QVERIFY(tasks[1].testFile.isEmpty());

    // The last field tells whether the workbook could be read. b.xlsx was read and is empty,
    // c.xlsx was not, though both have no bytes.
    const core::StudentBooks books{{u"a.xlsx"_s, book, true},
                                   {u"b.xlsx"_s, QByteArray(), true},
                                   {u"c.xlsx"_s, QByteArray(), false}};
    const QJsonObject body = sheettask::handInRequest(u"12"_s, u"t-1"_s, books);
    // The id goes in as text and must leave as a JSON number: toInteger() would give 0 for a
    // string.
    QCOMPARE(body.value(u"mID"_s).toInteger(), qint64(12));
    QCOMPARE(body.value(u"token"_s).toString(), u"t-1"_s);
    const QJsonArray files = body.value(u"files"_s).toArray();
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[0].toObject().value(u"name"_s).toString(), u"a.xlsx"_s);
    QCOMPARE(QByteArray::fromBase64(files[0].toObject().value(u"data"_s).toString().toLatin1()),
             book);
    // Compared as a JSON value because toString() gives an empty string for null as well and would
    // hide the difference from c.xlsx.
    QCOMPARE(files[1].toObject().value(u"data"_s), QJsonValue(u""_s));
    QVERIFY(files[2].toObject().value(u"data"_s).isNull());

    QCOMPARE(sheettask::handInResultRequest(u"t-1"_s), (QJsonObject{{u"token"_s, u"t-1"_s}}));
    // Until the reply says graded there is no result at all, which keeps a hand-in still waiting
    // apart from one graded with 0 points.
    QVERIFY(!sheettask::handInResultFrom({{u"graded"_s, false}}));
    const auto result = sheettask::handInResultFrom(
        {{u"graded"_s, true}, {u"total"_s, 40}, {u"lines"_s, u"a\nb"_s}});
    QVERIFY(result);
    QCOMPARE(result->total, 40);
    QCOMPARE(result->lines, u"a\nb"_s);
}

QTEST_GUILESS_MAIN(tst_SheetGrading)
#include "tst_sheetgrading.moc"
