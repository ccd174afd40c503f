// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/export.h"
#include "core/text.h"
#include "core/workbook/workbook.h"
#include "core/workbook/zippackage.h"
#include "formmain.h"
#include "formoutput.h"
#include "formsystemset.h"
#include "gui/filedialogs.h"
#include "support/dialogscript.h"
#include "support/testdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using core::s;

namespace {

// init() files five score rows under this name and one under 期中, so a test that selects it also
// checks that the other exam stays out of the result.
const QString kExam = s("期末");

// Builds the insert from the scores passed in, so a column that is not named is left out of the
// statement, and the export must show it as an empty cell. With {mLiLun, 77} the statement reads
// "insert into mark (sid,ExamName,mLiLun) values (:sid,:ExamName,:mLiLun)". Values are bound, but
// column names go into the SQL text as they are and must be real columns of mark.
void addMark(int sid, const QString& exam, const core::Params& scores = {})
{
    QStringList columns{QStringLiteral("sid"), QStringLiteral("ExamName")};
    QStringList values{QStringLiteral(":sid"), QStringLiteral(":ExamName")};
    core::Params params{{QStringLiteral("sid"), sid}, {QStringLiteral("ExamName"), exam}};
    // The three lists grow in step: a column, its placeholder and its bound value. Adding to one
    // without the others makes the statement fail.
    for (const auto& [name, value] : scores) {
        columns << name;
        values << u':' + name;
        params.append({name, value});
    }
    testdb::exec(QStringLiteral("insert into mark (%1) values (%2)")
                     .arg(columns.join(u','), values.join(u',')),
                 params);
}

// The sheet's rows as "a|b|c" texts, from row 1 to the last.
QStringList sheetRows(const core::Workbook& book)
{
    QStringList out;
    // Rows and columns of the sheet count from 1, and lastRow() is itself a row to read, hence the
    // <= in both loops.
    for (int r = 1; r <= book.lastRow(); ++r) {
        QStringList cells;
        // Runs to the fixed column count and not to the last filled cell, so trailing blanks keep
        // their separators. A student without login data ends in "||", as the expected rows do.
        for (int c = 1; c <= admin::scores::kSheetColumns; ++c)
            cells << book.value(r, c);
        out << cells.join(u'|');
    }
    return out;
}

// Every cell of the sheet that holds a value holds it as a (shared) string.
bool everyValueIsText(const QString& path)
{
    // Reads the raw sheet XML, because a value read back through Workbook is text either way and
    // would not show how the cell was stored.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    core::ZipPackage zip;
    QByteArray xml;
    if (!zip.open(f.readAll()) || !zip.read(QStringLiteral("xl/worksheets/sheet1.xml"), &xml))
        return false;
    // Group 1 takes the attributes of a cell and group 3 its content. A self-closing cell matches
    // the first alternative and leaves group 3 empty, so the loop passes over it as a cell without
    // a value.
    static const QRegularExpression cell(QStringLiteral("<c ([^>]*?)(/>|>(.*?)</c>)"));
    int values = 0;
    for (const QRegularExpressionMatch& m : cell.globalMatch(QString::fromUtf8(xml))) {
        if (!m.captured(3).contains(QStringLiteral("<v>")))
            continue;
        ++values;
        // In the workbook format t="s" says that the value is an index into the shared strings. A
        // number cell lacks it, so a score of 85.5 stored as a number fails here.
        if (!m.captured(1).contains(QStringLiteral("t=\"s\"")))
            return false;
    }
    // A sheet in which no value was found fails too; otherwise an empty export, or a pattern that
    // matches nothing, would pass.
    return values > 0;
}

} // namespace

// Drives the score export through the real window. init() rebuilds the same students and marks
// before each test and each data row. DialogScript answers and records the message boxes, and
// gui::FileDialogs is given the file name beforehand, so no click waits for a person. Both must be
// prepared before the click, because the export runs to its end inside it.
class tst_Export : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    // Pending names are static and outlive a test. noDataNoDialog leaves one unused on purpose,
    // and without this the next test's file dialog would take it.
    void cleanup() { gui::FileDialogs::clearPendingNames(); }
    void cleanupTestCase() { testdb::tearDown(); }

    void exportWritesTheScores_data();
    void exportWritesTheScores();
    void noDataNoDialog_data();
    void noDataNoDialog();
    void cancelledDialog();
    void failedSave();
    void defaultFileName();
    void lists();
    void settingsWindowOpensTheExport();

private:
    // Shared by the tests that must write nothing. Two of them check that it holds no files, so a
    // test that does save needs a folder of its own, as exportWritesTheScores has.
    QTemporaryDir m_dir;
};

void tst_Export::init()
{
    testdb::connect();
    testdb::reset();
    testdb::addClassroom(QStringLiteral("lab1"));
    // Number 2 is added before number 1, while the expected rows have 1 first: the export has to
    // sort and cannot rely on the order of insertion.
    const int a2 = testdb::addStudent(s("高一"), s("1"), 2, s("李欣怡"), s("女"));
    const int a1 = testdb::addStudent(s("高一"), s("1"), 1, s("王浩然"));
    // Class 10 stands beside class 1 to catch a class filter that compares prefixes.
    const int ten = testdb::addStudent(s("高一"), s("10"), 1, s("张子轩"));
    const int other = testdb::addStudent(s("高二"), s("1"), 1, s("陈雨桐"), s("女"));
    testdb::addStudent(s("高一"), s("1"), 3, s("没考")); // no score row
    // The 0 for mSystem is there to be told apart from a score that is missing: the expected row
    // has "90|0|", with the 0 written out, and blanks for mChinese and mExcel.
    addMark(a1, kExam,
            {{QStringLiteral("mEnglist"), 85.5},
             {QStringLiteral("mLiLun"), 90},
             {QStringLiteral("mSystem"), 0},
             {QStringLiteral("loginIP"), s("PC-01")},
             {QStringLiteral("logindatetime"), s("2024-06-01 08:30:00")}});
    addMark(a2, kExam, {{QStringLiteral("mChinese"), 60}, {QStringLiteral("mExcel"), 12}});
    addMark(ten, kExam, {{QStringLiteral("mLiLun"), 77}});
    addMark(other, kExam, {{QStringLiteral("mLiLun"), 50}});
    // The same student in another exam. If the export ignored the exam name, a second row with 10
    // would appear for this student.
    addMark(a1, s("期中"), {{QStringLiteral("mLiLun"), 10}});
    addMark(999, kExam, {{QStringLiteral("mLiLun"), 1}}); // a score row without a student
}

void tst_Export::exportWritesTheScores_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("rows");
    // The fields are grade, class, number, name, sex, then mEnglist, mChinese, mLiLun, mSystem,
    // mExcel, and last the login machine and time: twelve in all.
    const QString one = s("高一|1|1|王浩然|男|85.5||90|0||PC-01|2024-06-01 08:30:00");
    const QString two = s("高一|1|2|李欣怡|女||60|||12||");
    const QString ten = s("高一|10|1|张子轩|男|||77||||");
    // An empty class means the whole grade, yet the student of 高二 and the one without a score row
    // stay out. The name is typed without an extension, and .xlsx is added to it.
    QTest::newRow("every class") << QString() << s("全部") << s("全部.xlsx")
                                 << QStringList{one, two, ten};
    QTest::newRow("class 1 beside class 10")
        << s("1") << s("一班.xlsx") << s("一班.xlsx") << QStringList{one, two};
    // A typed .xls is replaced, not extended: the file is 十班.xlsx and not 十班.xls.xlsx.
    QTest::newRow("class 10") << s("10") << s("十班.xls") << s("十班.xlsx") << QStringList{ten};
}

void tst_Export::exportWritesTheScores()
{
    QFETCH(QString, cls);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    DialogScript boxes;
    console::FormOutPut w;
    w.show();
    w.ComboBoxQuestion->setEditText(kExam);
    w.ComboBoxgrade->setEditText(s("高一"));
    w.ComboBoxclass->setEditText(cls);
    // The success notice is modal, so its answer has to be waiting before the click; the click
    // returns after the box has closed.
    boxes.answer();
    gui::FileDialogs::setNextFileName(dir.filePath(chosen));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, s("数据已经成功保存"));
    QCOMPARE(boxes.boxes().first().kind, gui::Dialogs::Kind::Notice);
    // Compares the whole folder listing, so a second file, such as one under the name as typed,
    // fails the test as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    // The bar counts from 0, so three rows give a maximum of 2 and a single row gives 0. Its value
    // is back at 0 when the export is done.
    QCOMPARE(w.ProgressBar1->maximum(), int(rows.size()) - 1);
    QCOMPARE(w.ProgressBar1->value(), 0);

    const QString path = dir.filePath(written);
    const core::Workbook book = core::Workbook::open(path);
    QVERIFY2(book.isOpen(), qPrintable(book.errorString()));
    QCOMPARE(book.sheetName(), s("学生成绩名单"));
    QCOMPARE(book.lastColumn(), 12);
    QCOMPARE(sheetRows(book), QStringList{admin::scores::headings().join(u'|')} + rows);
    QCOMPARE(admin::scores::headings().at(10), s("IP/电脑"));
    // Samples a heading, a filled score, a blank score and a cell far outside the data (at most 4
    // rows and 12 columns), so the centring has to hold for the sheet and not just for cells that
    // were written.
    for (const auto& [r, c] :
         {std::pair{1, 1}, std::pair{2, 6}, std::pair{2, 7}, std::pair{40, 20}})
        QCOMPARE(book.format(r, c).vertical, QStringLiteral("center"));
    QVERIFY(everyValueIsText(path));
}

void tst_Export::noDataNoDialog_data()
{
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("cls");
    // Unlike an empty class, an empty grade does not mean all of them: it finds nothing.
    QTest::newRow("empty grade") << kExam << QString() << QString();
    QTest::newRow("unknown exam") << s("补考") << s("高一") << QString();
    // Used as a LIKE pattern, "1%" would match classes 1 and 10; the class must be compared
    // literally.
    QTest::newRow("a class is no prefix") << kExam << s("高一") << s("1%");
    QTest::newRow("class without scores") << kExam << s("高三") << s("1");
}

void tst_Export::noDataNoDialog()
{
    QFETCH(QString, exam);
    QFETCH(QString, grade);
    QFETCH(QString, cls);
    DialogScript boxes;
    console::FormOutPut w;
    w.show();
    w.ComboBoxQuestion->setEditText(exam);
    w.ComboBoxgrade->setEditText(grade);
    w.ComboBoxclass->setEditText(cls);
    boxes.answer();
    // This name is bait. It must still be pending after the click, which proves that the data was
    // looked up before a file was asked for.
    gui::FileDialogs::setNextFileName(m_dir.filePath(QStringLiteral("never")));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, s("没有发现数据，不能成功导出 ！"));
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    QVERIFY(gui::FileDialogs::hasPendingNames()); // no dialog was shown
    QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

void tst_Export::cancelledDialog()
{
    DialogScript boxes;
    console::FormOutPut w;
    w.show();
    w.ComboBoxQuestion->setEditText(kExam);
    w.ComboBoxgrade->setEditText(s("高一"));
    // An empty name is what a cancelled file dialog returns. No box is queued for answering
    // because a cancel must pass in silence.
    gui::FileDialogs::setNextFileName(QString());
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    // The opposite of the check in noDataNoDialog: here the data exists, so the dialog was reached
    // and used up the name.
    QVERIFY(!gui::FileDialogs::hasPendingNames());
    QCOMPARE(boxes.boxes().size(), 0);
    QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

void tst_Export::failedSave()
{
    DialogScript boxes;
    console::FormOutPut w;
    w.show();
    w.ComboBoxQuestion->setEditText(kExam);
    // This grade has a single student with a score, so the data check passes and the failure comes
    // from the save itself.
    w.ComboBoxgrade->setEditText(s("高二"));
    boxes.answer();
    // The folder does not exist, so the file cannot be created. The error text has to contain the
    // path, so that the user sees which place was refused.
    gui::FileDialogs::setNextFileName(m_dir.filePath(QStringLiteral("no-such-folder/scores")));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, gui::Dialogs::Kind::Error);
    QVERIFY(boxes.boxes().first().text.contains(QStringLiteral("no-such-folder")));
    QCOMPARE(w.ProgressBar1->maximum(), 0); // one row
    // After a failure the bar must be back at its start and the window usable, so that the user
    // can try another place.
    QCOMPARE(w.ProgressBar1->value(), 0);
    QVERIFY(w.isEnabled());
}

void tst_Export::defaultFileName()
{
    QCOMPARE(admin::scores::defaultFileName(s("期末"), s("2023级"), s("3班")),
             s("期末2023级3班学生成绩名单"));
    // Without a class the name closes up, leaving no gap or separator between grade and ending.
    QCOMPARE(admin::scores::defaultFileName(s("期末"), s("2023级"), QString()),
             s("期末2023级学生成绩名单"));
}

void tst_Export::lists()
{
    DialogScript boxes;
    console::FormOutPut w;
    // Put in before the window is shown, to prove that showing it fills the grade and exam lists
    // but does not touch the classes.
    w.ComboBoxclass->addItem(s("旧的"));
    w.show();
    auto items = [](const QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    QCOMPARE(items(w.ComboBoxgrade), (QStringList{s("高一"), s("高二")}));
    // Each exam appears once although 期末 has five rows, and 期中 comes first although its row was
    // inserted later.
    QCOMPARE(items(w.ComboBoxQuestion), (QStringList{s("期中"), s("期末")}));
    QCOMPARE(items(w.ComboBoxclass), QStringList{s("旧的")}); // left as it was
    // Filling the list must not select its first entry; the grade stays blank until the user picks
    // one.
    QCOMPARE(w.ComboBoxgrade->currentText(), QString());

    w.ComboBoxgrade->setCurrentIndex(0);
    QCOMPARE(items(w.ComboBoxclass), (QStringList{s("1"), s("10")}));
    // Typing a grade reads its classes at every change.
    w.ComboBoxgrade->setEditText(QString());
    // The text passes through "高", which is no grade, before it becomes "高二". The class list has
    // to follow that and end with the one class of 高二, not with the 1 and 10 left from before.
    for (const QChar c : s("高二")) // as an input method commits each character
        w.ComboBoxgrade->lineEdit()->insert(c);
    QCOMPARE(items(w.ComboBoxclass), QStringList{s("1")});

    // Shown again: the lists are read afresh and what was typed stays.
    w.ComboBoxQuestion->setEditText(s("期末"));
    w.hide();
    // Adds an exam name while the window is hidden; it can be listed only if showing the window
    // reads the database again.
    addMark(1, s("补考"));
    w.show();
    QCOMPARE(items(w.ComboBoxQuestion), (QStringList{s("期中"), s("期末"), s("补考")}));
    QCOMPARE(w.ComboBoxQuestion->currentText(), s("期末"));
    QCOMPARE(w.ComboBoxgrade->currentText(), s("高二"));
    QCOMPARE(items(w.ComboBoxclass), QStringList{s("1")});
    QCOMPARE(boxes.boxes().size(), 0);
}

void tst_Export::settingsWindowOpensTheExport()
{
    DialogScript boxes;
    console::FormMain w;
    w.show();
    // The settings window must point at the console's own export window; the checks below look at
    // that one object from both sides.
    QCOMPARE(w.formSystemSet->formOutPut, w.formOutPut);
    bool shown = false;
    // The clicks open modal windows and do not return until those close, so the steps inside must
    // be queued first; they then run in the event loop of the open window. The order is: settings
    // open, export opens, export closes, settings close.
    QTimer::singleShot(0, w.formSystemSet, [&] {
        QCOMPARE(
            w.formSystemSet->PageControl1->tabText(w.formSystemSet->PageControl1->currentIndex()),
            s("导出"));
        QTimer::singleShot(0, w.formOutPut, [&] {
            // Recorded while the window is open, because it is hidden again by the time the
            // outermost click returns.
            shown = w.formOutPut->isVisible() && w.formOutPut->isModal();
            QTest::mouseClick(w.formOutPut->Button2, Qt::LeftButton);
        });
        QTest::mouseClick(w.formSystemSet->BitBtnchengji, Qt::LeftButton);
        // Ends the modal loop of the settings window; without it the click on BitBtnSetSystem
        // would never return.
        w.formSystemSet->close();
    });
    QTest::mouseClick(w.BitBtnSetSystem, Qt::LeftButton);
    QVERIFY(shown);
    QVERIFY(!w.formOutPut->isVisible());
    QCOMPARE(w.formOutPut->windowTitle(), s("导出成绩"));
}

QTEST_MAIN(tst_Export)
#include "tst_export.moc"
