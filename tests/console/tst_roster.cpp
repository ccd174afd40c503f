// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/roster.h"
#include "core/text.h"
#include "core/workbook/workbook.h"
#include "core/workbook/writer.h"
#include "formchoosestudents.h"
#include "formmain.h"
#include "gui/filedialogs.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/sheets.h"
#include "support/testdb.h"
#include "tools/examdbrun.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using core::s;

using Row = QList<QVariant>; // grade, class, number, name, sex; a double is a number cell

// A roster workbook with the headings in row 1 and `rows` from row 2.
QString writeRoster(const QTemporaryDir& dir, const QString& name, const QList<Row>& rows)
{
    // The headings come from admin::roster itself, the same list the export test compares with, so
    // a changed title reaches both. Entry i of `rows` lands in sheet row i + 2, which is the row
    // number the error messages are checked against.
    return testsheets::write(dir.filePath(name), admin::roster::headings(), rows);
}

// The number goes in as a double and so becomes a number cell. A test that needs the number as
// text, blanks around a value or an empty cell has to build its Row by hand.
Row student(const char* grade, const char* cls, double no, const char* name, const char* sex = "男")
{
    return {s(grade), s(cls), no, s(name), s(sex)};
}

// Each student becomes "number/name/sex", read straight from the database. Empty columns keep
// their slashes, so a student with only the number 7 reads "7//". Sorting by sNo makes the result
// independent of the order in which rows were inserted.
QStringList studentsOf(const QString& grade, const QString& cls)
{
    QStringList out;
    for (const core::Record& r : testdb::select(
             QStringLiteral("select * from students where sGrade=:g and sClass=:c order by sNo"),
             {{QStringLiteral("g"), grade}, {QStringLiteral("c"), cls}}))
        out.append(r.text(QStringLiteral("sNo")) + u'/' + r.text(QStringLiteral("sName")) + u'/' +
                   r.text(QStringLiteral("Sex")));
    return out;
}

// Reads what the grid shows, not what the database holds, as "grade|class" for each row. Tests use
// the difference to tell whether the form has read its classes again.
QStringList gridClasses(const console::FormChooseStudents& w)
{
    QStringList out;
    for (int r = 0; r < w.DBGrid1->rowCount(); ++r)
        out.append(w.DBGrid1->item(r, 0)->text() + u'|' + w.DBGrid1->item(r, 1)->text());
    return out;
}

// Presses "从EXCEL导入", answering Yes, choosing `path` and taking note of the outcome's box.
void importFile(console::FormChooseStudents& w, DialogScript& dialogs, const QString& path)
{
    // The answers and the file name must be in place before the click, because the click returns
    // only after the whole import with its boxes has run.
    dialogs.answer(QMessageBox::Yes);
    // An empty path stands for a cancelled file dialog. No outcome box follows then, so only the
    // Yes is queued.
    if (!path.isEmpty())
        dialogs.answer();
    gui::FileDialogs::setNextFileName(path);
    QTest::mouseClick(w.ButtonAddQuestion, Qt::LeftButton);
}

} // namespace

// Tests the student roster from the outside: most tests write a workbook or add students, click a
// button of the class form with its dialogs answered in advance, then compare the boxes, the grid
// and the database. The file name rule is called directly, and the console command is run on the
// same kind of files to show that it follows the same rules. The test database and the pending
// file names are shared by all tests, so init() puts both back before each one.
class tst_Roster : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    // Qt Test calls this before every test function and again before every data row, so rows of
    // one data-driven test never see each other's students.
    void init()
    {
        testdb::connect();
        testdb::reset();
        testdb::addClassroom(QStringLiteral("lab1"));
        // The pending names are static and outlive a test. A failed QCOMPARE returns at once and
        // could leave a name behind for the next file dialog.
        gui::FileDialogs::clearPendingNames();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void importStopsAtTheFirstEmptyClassCell();
    void importOfAnEmptySheetStillReportsSuccess();
    void importsAnXlsRoster();
    void duplicateNumberStopsTheImport();
    void badCellStopsTheImport_data();
    void badCellStopsTheImport();
    void progressBarCyclesEveryHundredRows();
    void importCancelledOrRefused();
    void unreadableFileShowsTheReadersError();
    void rosterOpenElsewhereIsRefused();
    void chooseAndCancel();
    void deletingAClassAsksFirst_data();
    void deletingAClassAsksFirst();
    void exportWritesTheRoster();
    void exportFileName_data();
    void exportFileName();
    void exportRefusals();
    void examdbImportUsesTheSameRules();
    void mainWindowTakesTheChosenClass();
};

void tst_Roster::importStopsAtTheFirstEmptyClassCell()
{
    QTemporaryDir dir;
    // Sheet rows 2 to 4 are imported. Row 5 has a grade, number and name but no class, which ends
    // the list, so number 9 in row 6 is never read even though it is complete.
    const QString path = writeRoster(
        dir, QStringLiteral("roster.xlsx"),
        {student("高一", "1班", 2, "王浩然"),
         student("高一", "1班", 1, "李欣怡", "女"),
         {s("高一"), s("2班"), s("7"), QString(), QString()}, // number as text; name and sex empty
         {s("高一"), QString(), 8.0, s("不读"), s("男")},     // the gap ends the list
         student("高一", "1班", 9, "张子轩")});
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    // One box asks before the import and one reports the outcome; a list that ends early adds no
    // warning.
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(0).text, s("你确定导入学生新数据吗吗？？？"));
    QCOMPARE(dialogs.boxes().at(0).icon, QMessageBox::Question);
    QCOMPARE(dialogs.boxes().at(1).text, s("学生数据已经成功导入到数据库"));
    // The file lists number 2 before number 1; the order here comes from the query, not from the
    // import.
    QCOMPARE(studentsOf(s("高一"), s("1班")), (QStringList{s("1/李欣怡/女"), s("2/王浩然/男")}));
    QCOMPARE(studentsOf(s("高一"), s("2班")), QStringList{s("7//")});
    // The grid was empty when the form was shown, so these two classes prove that a successful
    // import reads the list again.
    QCOMPARE(gridClasses(w), (QStringList{s("高一|1班"), s("高一|2班")}));
    QCOMPARE(w.ProgressBar->value(), 0);
}

void tst_Roster::importOfAnEmptySheetStillReportsSuccess()
{
    QTemporaryDir dir;
    // The very first data row has no class, so the list ends before anything is read and the
    // complete row below it is not reached. Having nothing to import counts as success, not as an
    // error.
    const QString path = writeRoster(
        dir, QStringLiteral("empty.xlsx"),
        {{s("高一"), QString(), 1.0, s("甲"), s("男")}, student("高一", "1班", 2, "乙")});
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(1).text, s("学生数据已经成功导入到数据库"));
    QCOMPARE(testdb::select(QStringLiteral("select * from students")).size(), 0);
}

void tst_Roster::importsAnXlsRoster()
{
    // The sample lies in the source tree, so EXAM_SOURCE_DIR has to be set in the environment of
    // the test.
    const QString path =
        qEnvironmentVariable("EXAM_SOURCE_DIR") + QStringLiteral("/tests/data/workbook/roster.xls");
    // Opening the file here first separates a reader that is not available, which skips the test,
    // from an import that goes wrong, which fails it.
    const core::Workbook probe = core::Workbook::openValues(path);
    if (!probe.isOpen())
        QSKIP(qPrintable(QStringLiteral("no reader for .xls here: ") + probe.errorString()));
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().last().text, s("学生数据已经成功导入到数据库"));
    QCOMPARE(studentsOf(s("高一"), s("1班")), (QStringList{s("1/王浩然/男"), s("2/李欣怡/女")}));
    QCOMPARE(studentsOf(s("高一"), s("2班")), QStringList{s("12/张子轩/男")});
}

void tst_Roster::duplicateNumberStopsTheImport()
{
    QTemporaryDir dir;
    // Rows 4 and 5 carry the same grade, class and number with blanks around them, but different
    // names. The name plays no part in what counts as a duplicate.
    const QString path = writeRoster(dir, QStringLiteral("dup.xlsx"),
                                     {student("高一", "1班", 1, "王浩然"),
                                      student("高一", "1班", 2, "李欣怡"),
                                      {s(" 高一 "), s("3班 "), s(" 5"), s("甲"), s("男")},
                                      {s(" 高一 "), s("3班 "), s(" 5"), s("乙"), s("女")},
                                      student("高一", "1班", 3, "张子轩")});
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().size(), 2);
    const gui::Dialogs::Box stop = dialogs.boxes().at(1);
    // The number occurs twice in one class of the file: the second occurrence stops.
    QCOMPARE(stop.text, s("操作停止，发现重复学号\u3000高一3班5"));
    QCOMPARE(stop.icon, QMessageBox::Critical);
    // Rows stored before the stop stay in the database: numbers 1 and 2 of this class and the
    // first number 5 of the other make three. Number 3 stands after the duplicate and is not
    // imported.
    QCOMPARE(studentsOf(s("高一"), s("1班")), (QStringList{s("1/王浩然/男"), s("2/李欣怡/男")}));
    QCOMPARE(testdb::select(QStringLiteral("select * from students")).size(), 3);
    QCOMPARE(gridClasses(w), QStringList()); // not re-read after a stop

    // The same file again stops at its first row.
    importFile(w, dialogs, path);
    // Number 1 occurs once in the file but is already stored from the first run, so a number is
    // checked against the database as well as against earlier rows.
    QCOMPARE(dialogs.boxes().last().text, s("操作停止，发现重复学号\u3000高一1班1"));
    QCOMPARE(testdb::select(QStringLiteral("select * from students")).size(), 3);
}

void tst_Roster::badCellStopsTheImport_data()
{
    // `bad` is placed in sheet row 3, below one good row, so each expected cell ends in 3. Columns
    // C, D and E hold number, name and sex.
    QTest::addColumn<Row>("bad");
    QTest::addColumn<QString>("cell");
    QTest::newRow("letters in the number")
        << Row{s("高一"), s("1班"), s("12a"), s("甲"), s("男")} << "C3";
    // A number cell with a fraction is refused; 5.5 is neither rounded nor cut to 5.
    QTest::newRow("fraction") << Row{s("高一"), s("1班"), 5.5, s("甲"), s("男")} << "C3";
    // An empty number is an error, unlike an empty class, which quietly ends the list.
    QTest::newRow("empty number") << Row{s("高一"), s("1班"), QString(), s("甲"), s("男")} << "C3";
    QTest::newRow("name too long")
        << Row{s("高一"), s("1班"), 3.0, s("欧阳一二三四五六七八九"), s("男")} << "D3";
    // Two characters are already too many for the sex, while the name in the row above has eleven.
    QTest::newRow("sex too long") << Row{s("高一"), s("1班"), 3.0, s("甲"), s("男生")} << "E3";
}

void tst_Roster::badCellStopsTheImport()
{
    QFETCH(Row, bad);
    QFETCH(QString, cell);
    QTemporaryDir dir;
    // Good rows stand on both sides of the bad one. The first shows that earlier rows are kept,
    // the last that reading does not go on after the error.
    const QString path = writeRoster(
        dir, QStringLiteral("bad.xlsx"),
        {student("高一", "1班", 1, "王浩然"), bad, student("高一", "1班", 4, "张子轩")});
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().size(), 2);
    const gui::Dialogs::Box box = dialogs.boxes().at(1);
    QCOMPARE(box.icon, QMessageBox::Critical);
    // The message has to name both the row and the cell, so that the user can find the place in
    // the workbook.
    QVERIFY2(box.text.contains(s("第 3 行")) && box.text.contains(cell), qPrintable(box.text));
    QCOMPARE(studentsOf(s("高一"), s("1班")), QStringList{s("1/王浩然/男")});
}

void tst_Roster::progressBarCyclesEveryHundredRows()
{
    QTemporaryDir dir;
    QList<Row> rows;
    // The 250 students fill sheet rows 2 to 251, so the row count passes 100 and 200 once each.
    for (int n = 1; n <= 250; ++n)
        rows.append({s("初一"), s("9班"), double(n), QStringLiteral("s%1").arg(n), s("女")});
    const QString path = writeRoster(dir, QStringLiteral("big.xlsx"), rows);
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    // The spy must exist before the import starts. QProgressBar emits valueChanged only when the
    // value really changes, so setting 0 on a bar already at 0 would leave no entry.
    QSignalSpy spy(w.ProgressBar, &QProgressBar::valueChanged);
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().last().text, s("学生数据已经成功导入到数据库"));
    QCOMPARE(studentsOf(s("初一"), s("9班")).size(), 250);
    // Rows 2..99 count up to 98; row 100 resets; so does row 200; the end sets 0.
    QList<int> values;
    for (const QList<QVariant>& args : spy)
        values.append(args.first().toInt());
    // The values start at 1 in entry 0, so entry 97 holds 98, for sheet row 99. Entry 98 is the
    // reset at row 100.
    QCOMPARE(values.at(97), 98);
    QCOMPARE(values.at(98), 0);
    // Two resets on the way, at rows 100 and 200, and the one at the end make three zeros.
    QCOMPARE(values.count(0), 3);
    QCOMPARE(values.last(), 0);
    QCOMPARE(w.ProgressBar->maximum(), 100);
}

void tst_Roster::importCancelledOrRefused()
{
    testdb::addStudent(s("高二"), s("1班"), 1, s("甲"));
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    // Added after the form was shown, so the grid still has one row. The row count now tells
    // whether the class list has been read again: 1 means no, 2 means yes.
    testdb::addStudent(s("高二"), s("2班"), 1, s("乙"));

    dialogs.answer(QMessageBox::No);
    // This name is a marker. A file dialog would use it up, so finding it still pending proves
    // that no dialog was opened.
    gui::FileDialogs::setNextFileName(QStringLiteral("/never/asked.xlsx"));
    QTest::mouseClick(w.ButtonAddQuestion, Qt::LeftButton);
    QVERIFY(gui::FileDialogs::hasPendingNames()); // No: no file dialog either
    QCOMPARE(w.DBGrid1->rowCount(), 1);
    gui::FileDialogs::clearPendingNames();

    // A cancelled file dialog imports nothing but re-reads the classes.
    importFile(w, dialogs, QString());
    // The count covers both attempts: the question answered No and the question answered Yes. The
    // cancelled file dialog adds no outcome box.
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(w.DBGrid1->rowCount(), 2);
}

void tst_Roster::unreadableFileShowsTheReadersError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.xlsx"));
    // The name ends in .xlsx but the content is plain text, so the failure has to come from
    // reading the file and not from its extension.
    QVERIFY(writeFile(path, "this is not a workbook"));
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(1).kind, gui::Dialogs::Kind::Error);
    QCOMPARE(dialogs.boxes().at(1).text, core::Workbook::open(path).errorString());
    // Without this check the comparison above would also pass if the reader gave no reason and the
    // box were blank.
    QVERIFY(!dialogs.boxes().at(1).text.isEmpty());

    // A missing file takes the same path as an unreadable one: an error box and nothing imported.
    importFile(w, dialogs, dir.filePath(QStringLiteral("missing.xlsx")));
    QCOMPARE(dialogs.boxes().last().kind, gui::Dialogs::Kind::Error);
    QCOMPARE(testdb::select(QStringLiteral("select * from students")).size(), 0);
}

void tst_Roster::rosterOpenElsewhereIsRefused()
{
    QTemporaryDir dir;
    const QString path =
        writeRoster(dir, QStringLiteral("名单.xlsx"), {student("高二", "5班", 1, "甲")});
    // The lock file lies beside the workbook and its name contains the workbook's full name with
    // extension. The workbook itself is valid, so only the lock can cause the refusal.
    const QString lock = dir.filePath(QStringLiteral(".~lock.名单.xlsx#"));
    QVERIFY(writeFile(lock, "owner"));
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    importFile(w, dialogs, path);
    QCOMPARE(dialogs.boxes().size(), 2);
    // A locked file is a Refusal, not an Error as for an unreadable one: the user can close the
    // file and try again.
    QCOMPARE(dialogs.boxes().at(1).kind, gui::Dialogs::Kind::Refusal);
    const QString says = dialogs.boxes().at(1).text;
    QVERIFY2(says.contains(QDir::toNativeSeparators(path)), qPrintable(says));
    QVERIFY2(says.contains(s("请先保存并关闭")), qPrintable(says));
    QCOMPARE(testdb::count(QStringLiteral("students")), 0);

    // The command is pointed at the test database through its settings file, so both ways of
    // importing work on the same students.
    const QStringList args{QStringLiteral("--settings"), testdb::settingsPath(),
                           QStringLiteral("import"), QStringLiteral("students"), path};
    const ExamdbResult refused = runExamdbCommand(args);
    QCOMPARE(refused.code, int(examdb::BadFile));
    // The command prints the same sentence that the form showed; only the white space around it is
    // ignored.
    QCOMPARE(refused.err.trimmed(), says);
    QCOMPARE(testdb::count(QStringLiteral("students")), 0);
    QVERIFY(QFile::remove(lock));
    // The same arguments succeed once the lock is gone, which proves that nothing else stood in
    // the way.
    QCOMPARE(runExamdbCommand(args).code, int(examdb::Ok));
    QCOMPARE(testdb::count(QStringLiteral("students")), 1);
}

void tst_Roster::chooseAndCancel()
{
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    // Pressing OK with no class to choose leaves both fields empty and shows no box, as the count
    // at the end of this test confirms.
    QTest::mouseClick(w.Buttonok, Qt::LeftButton); // empty list
    QCOMPARE(w.ChosenGrade, QString());
    QCOMPARE(w.ChosenClass, QString());

    testdb::addStudent(s("高一"), s("1班"), 1, s("甲"));
    testdb::addStudent(s("高一"), s("2班"), 1, s("乙"));
    testdb::addStudent(s("高一"), s("2班"), 2, s("丙"));
    // Showing the form is what brings the new classes into the grid. Three students make two rows,
    // since each class is listed once.
    w.show();
    // Row 1 is the second class. The current cell is in the grade column, yet the class is taken
    // too, because the choice goes by row.
    w.DBGrid1->setCurrentCell(1, 0);
    QTest::mouseClick(w.Buttonok, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.ChosenGrade, s("高一"));
    QCOMPARE(w.ChosenClass, s("2班"));

    // Showing again clears the choice; cancel leaves it empty.
    w.show();
    QCOMPARE(w.ChosenGrade, QString());
    QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    QCOMPARE(w.ChosenClass, QString());

    // Double-click chooses like the button.
    w.show();
    // The cell's position is only reliable once the window has been laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // visualItemRect gives viewport coordinates, so the mouse events below go to the viewport and
    // not to the grid.
    const QRect cell = w.DBGrid1->visualItemRect(w.DBGrid1->item(0, 1));
    // An item view reports a double-click only for the cell that was pressed before it, so a press
    // at the same point has to come first.
    QTest::mousePress(w.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w.ChosenClass, s("1班"));
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_Roster::deletingAClassAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // The grid rows expected after the answer. The test also derives the number of remaining
    // students from the length of this list.
    QTest::addColumn<QStringList>("classesLeft");
    QTest::newRow("No keeps the class")
        << QMessageBox::No << QStringList{s("高一|1班"), s("高一|2班")};
    QTest::newRow("Yes deletes exactly that class")
        << QMessageBox::Yes << QStringList{s("高一|1班")};
}

void tst_Roster::deletingAClassAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, classesLeft);
    testdb::addStudent(s("高一"), s("1班"), 1, s("甲"));
    const int second = testdb::addStudent(s("高一"), s("2班"), 1, s("乙"));
    testdb::addStudent(s("高一"), s("2班"), 2, s("丙"));
    // The score row belongs to a student of the class that may be deleted, so it would disappear
    // if the deletion extended to scores.
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, 'x')"),
                 {{QStringLiteral("sid"), second}});
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    // Selects the second class, so deleting the first row by mistake would show in the remaining
    // grid.
    w.DBGrid1->setCurrentCell(1, 0);
    dialogs.answer(answer);
    QTest::mouseClick(w.ButtonDelete, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    const gui::Dialogs::Box& box = dialogs.boxes().first();
    QCOMPARE(box.kind, gui::Dialogs::Kind::Confirm);
    QCOMPARE(box.text, s("你确定删除“高一2班”的全部学生吗？"));
    QCOMPARE(box.defaultButton, QMessageBox::No); // a stray Enter keeps the class
    QCOMPARE(gridClasses(w), classesLeft);
    // Two classes left means No was answered and all three students remain. After Yes the two
    // students of the second class are gone and one is left.
    QCOMPARE(testdb::count(QStringLiteral("students")), classesLeft.size() == 2 ? 3 : 1);
    QCOMPARE(testdb::count(QStringLiteral("mark")), 1); // score rows stay either way
}

void tst_Roster::exportWritesTheRoster()
{
    // The students are added out of order on purpose. The export has to sort them by grade, then
    // class, then number.
    testdb::addStudent(s("高二"), s("1班"), 12, s("李欣怡"), s("女"));
    testdb::addStudent(s("高一"), s("2班"), 3, s("王浩然"));
    testdb::addStudent(s("高一"), s("2班"), 1, s("张子轩"));
    QTemporaryDir dir;
    DialogScript dialogs;
    dialogs.answer();
    console::FormChooseStudents w;
    w.show();
    gui::FileDialogs::setNextFileName(dir.filePath(s("名单.xls")));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().text, s("数据已经成功保存"));
    QCOMPARE(dialogs.boxes().first().icon, QMessageBox::NoIcon);
    // The name was typed with .xls, but the folder must hold the .xlsx file and nothing else.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{s("名单.xlsx")});
    // The bar's maximum is one less than the number of students: three students give 2.
    QCOMPARE(w.ProgressBar->maximum(), 2);
    QCOMPARE(w.ProgressBar->value(), 0);

    const core::Workbook book = core::Workbook::open(dir.filePath(s("名单.xlsx")));
    QVERIFY2(book.isOpen(), qPrintable(book.errorString()));
    QCOMPARE(book.sheetName(), s("学生名单"));
    // One heading row and three students make four rows, with five columns from grade to sex.
    QCOMPARE(book.lastRow(), 4);
    QCOMPARE(book.lastColumn(), 5);
    const QStringList expected[] = {
        admin::roster::headings(),
        {s("高一"), s("2班"), QStringLiteral("1"), s("张子轩"), s("男")},
        {s("高一"), s("2班"), QStringLiteral("3"), s("王浩然"), s("男")},
        {s("高二"), s("1班"), QStringLiteral("12"), s("李欣怡"), s("女")}};
    // Workbook rows and columns count from 1 and the lists from 0, hence the + 1. Numbers are
    // compared as text.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(book.value(r + 1, c + 1), expected[r].at(c));
    QCOMPARE(book.format(2, 3).vertical, QStringLiteral("center"));
    // Row 30, column 9 lies far outside the 4 by 5 cells of data, so the vertical centring must
    // cover more than the filled cells.
    QCOMPARE(book.format(30, 9).vertical, QStringLiteral("center"));

    // The file reads back as an import of the same roster: every row is a duplicate.
    QCOMPARE(admin::roster::importStudents(book).kind, admin::roster::ImportOutcome::Duplicate);
}

void tst_Roster::exportFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "/t/学生名单"
                                  << "/t/学生名单.xlsx";
    QTest::newRow("typed .xls") << "/t/名单.xls"
                                << "/t/名单.xlsx";
    QTest::newRow("typed .xlsx") << "/t/名单.xlsx"
                                 << "/t/名单.xlsx";
    // The typed capitals are kept and a single x is added, just as .xls becomes .xlsx.
    QTest::newRow("upper case") << "/t/A.XLS"
                                << "/t/A.XLSx";
    // A foreign extension is treated as part of the name and is not replaced.
    QTest::newRow("other extension") << "/t/a.txt"
                                     << "/t/a.txt.xlsx";
}

void tst_Roster::exportFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // Only the text of the path is worked on, so the folder /t need not exist.
    QCOMPARE(admin::roster::exportFileName(chosen), written);
}

void tst_Roster::exportRefusals()
{
    DialogScript dialogs;
    console::FormChooseStudents w;
    w.show();
    // No students: refused before any file dialog.
    dialogs.answer();
    gui::FileDialogs::setNextFileName(QStringLiteral("/never/asked"));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().last().text, s("没有发现数据，不能成功导出 ！"));
    QCOMPARE(dialogs.boxes().last().icon, QMessageBox::Critical);
    // The marker name is still pending, so the export stopped before it asked where to save.
    QVERIFY(gui::FileDialogs::hasPendingNames());
    gui::FileDialogs::clearPendingNames();

    // A file that cannot be written is an error, never "saved".
    testdb::addStudent(s("高一"), s("1班"), 1, s("甲"));
    // The form is not shown again after the student was added. The export still finds the student,
    // because it goes by the database and not by the grid.
    dialogs.answer();
    gui::FileDialogs::setNextFileName(QStringLiteral("/nonexistent-folder/roster"));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().last().kind, gui::Dialogs::Kind::Error);
    // One less than the number of students, as in the successful export; here that gives 0.
    QCOMPARE(w.ProgressBar->maximum(), 0); // one student

    // A cancelled save dialog does nothing.
    gui::FileDialogs::setNextFileName(QString());
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // Still the two boxes from before: cancelling gives neither a message nor an error.
    QCOMPARE(dialogs.boxes().size(), 2);
}

void tst_Roster::examdbImportUsesTheSameRules()
{
    QTemporaryDir dir;
    const QString path =
        writeRoster(dir, QStringLiteral("r.xlsx"),
                    {student("高三", "4班", 1, "甲"), student("高三", "4班", 2, "乙")});
    // Runs the console import on one file with the test database's settings, so the three calls
    // below differ only in the file.
    auto import = [](const QString& file) {
        return runExamdbCommand({QStringLiteral("--settings"), testdb::settingsPath(),
                                 QStringLiteral("import"), QStringLiteral("students"), file});
    };
    QCOMPARE(import(path).code, 0);
    testdb::connect();
    QCOMPARE(studentsOf(s("高三"), s("4班")).size(), 2);
    const ExamdbResult again = import(path);
    // A duplicate number ends with the same exit code as a missing file, so only the printed text
    // tells the two apart.
    QCOMPARE(again.code, int(examdb::BadFile));
    QCOMPARE(again.err.trimmed(), s("操作停止，发现重复学号\u3000高三4班1"));
    const ExamdbResult missing = import(dir.filePath(QStringLiteral("none.xlsx")));
    QCOMPARE(missing.code, int(examdb::BadFile));
    QVERIFY(!missing.err.isEmpty());
    testdb::connect();
}

void tst_Roster::mainWindowTakesTheChosenClass()
{
    testdb::addStudent(s("高一"), s("1班"), 2, s("乙"));
    testdb::addStudent(s("高一"), s("1班"), 1, s("甲"));
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // Has to be queued before the click on the next line. That click does not return while the
    // class form is open, and the timer fires inside the form's own event loop and presses its
    // button.
    QTimer::singleShot(0, w.formChooseStudents,
                       [&w] { QTest::mouseClick(w.formChooseStudents->Buttonok, Qt::LeftButton); });
    QTest::mouseClick(w.BitBtnAddstudents, Qt::LeftButton);
    // No row was selected by the test, so OK takes the only class in the list.
    QCOMPARE(w.session.CurGrade, s("高一"));
    QCOMPARE(w.session.CurClass, s("1班"));
    QCOMPARE(w.StringGridShow->rowCount(), 2);
    // Column 4 holds the name. Number 1 comes first although it was added second, so the main
    // window lists by student number.
    QCOMPARE(w.StringGridShow->item(0, 4)->text(), s("甲"));

    QTimer::singleShot(0, w.formChooseStudents, [&w] {
        QTest::mouseClick(w.formChooseStudents->ButtonCancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.BitBtnAddstudents, Qt::LeftButton);
    // Cancelling does not keep the earlier class: the session and the student grid are both
    // emptied.
    QCOMPARE(w.session.CurGrade, QString());
    QCOMPARE(w.session.CurClass, QString());
    QCOMPARE(w.StringGridShow->rowCount(), 0);
}

// The forms are widgets and need a full QApplication, which QTEST_MAIN creates.
QTEST_MAIN(tst_Roster)
#include "tst_roster.moc"
