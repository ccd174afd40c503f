// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/examcontrol.h"
#include "bankfixtures.h"
#include "core/database.h"
#include "core/sql.h"
#include "formmain.h"
#include "formsetarticle.h"
#include "formsystemset.h"
#include "gui/filedialogs.h"
#include "support/dialogscript.h"
#include "support/testdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace bankfixtures;
using Kind = gui::Dialogs::Kind;

namespace {

// Reads one column of the lab1 row from the database, so checks see what was stored and not what a
// widget shows. The key is fixed: it reads lab1 even when a test points the session at another
// lab. init() adds that row, which first() relies on.
QString classroom(const char* column)
{
    return testdb::select(QStringLiteral("select * from classroom where classroom='lab1'"))
        .first()
        .text(QLatin1StringView(column));
}

// First-column texts in row order. Each row must have an item in column 0, since
// QTableWidget::item() returns null for a cell without one.
QStringList items(const QTableWidget* list)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out.append(list->item(r, 0)->text());
    return out;
}

// Texts of the boxes recorded so far, oldest first. The list keeps growing through a test, so
// later steps look at last() or at the tail.
QStringList texts(const DialogScript& d)
{
    QStringList out;
    for (const gui::Dialogs::Box& b : d.boxes())
        out.append(b.text);
    return out;
}

// Presses an import button, answering its question Yes and choosing `path`; `boxes` more
// boxes are answered OK.
void import(QPushButton* button, DialogScript& d, const QString& path, int boxes = 1)
{
    // The answers and the file name have to be set before the click: the click runs the button's
    // handler to its end, boxes included, and callers check the outcome as soon as it returns.
    d.answer(QMessageBox::Yes);
    for (int i = 0; i < boxes; ++i)
        d.answer();
    gui::FileDialogs::setNextFileName(path);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Each test builds its own window on the shared session. Qt Test runs all of them on one object,
// so whatever a test changes in the session or the database lasts until init() puts it back.
class tst_FormSystemSet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init()
    {
        // Runs before each test function and each data row. The classroom row goes in after the
        // reset, and the tests count rows exactly, so they depend on starting from tables without
        // leftovers.
        testdb::connect();
        testdb::reset();
        // The lower-case "t" is neither of the values the check box writes ("T" and "F"), so a
        // test can tell an untouched row from a saved one.
        testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("showAnswer"), s("t")},
                                                      {QStringLiteral("testdisk"), s("d:")}});
        // A file name left over from an earlier test would otherwise be taken by the next file
        // dialog.
        gui::FileDialogs::clearPendingNames();
        // otherSettingsNeedTheClassroomRow() changes this key, so it is set again for each test.
        session.ClassroomKey = QStringLiteral("lab1");
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void tabsOpenFirstOnExportThenOnTheLastUsed();
    void typingTexts();
    void errorBoxSaysWhatHappened_data();
    void errorBoxSaysWhatHappened();
    void theorySet();
    void fileTaskSetShowsABoxPerRow();
    void sheetTaskSet();
    void otherSettingsAreStoredAtOnce();
    void otherSettingsNeedTheClassroomRow();
    void labNetwork_data();
    void labNetwork();
    void wipingKeepsStudentsAndBanks();
    void mainWindowOpensTheSettings();

private:
    // Tests that need another classroom change the key before they construct the window.
    console::ConsoleSession session;
};

void tst_FormSystemSet::tabsOpenFirstOnExportThenOnTheLastUsed()
{
    console::FormSystemSet w(session);
    QStringList tabs;
    for (int i = 0; i < w.PageControl1->count(); ++i)
        tabs.append(w.PageControl1->tabText(i));
    // The order matters as well as the names: the checks below go by index, where 5 is the export
    // tab and 2 the theory tab.
    QCOMPARE(tabs, (QStringList{s("英文"), s("中文"), s("理论"), s("Windows"), s("Excel"),
                                s("导出"), s("其它设置")}));
    QCOMPARE(w.windowTitle(), s("设 置"));
    w.show();
    QCOMPARE(w.PageControl1->currentIndex(), 5);
    QCOMPARE(w.BitBtnchengji->text(), s("导出成绩"));
    QCOMPARE(w.Buttonclo.size(), 6);
    // Six close buttons serve tabs 0 to 5; the seventh tab has none in this list. The button's
    // index equals its tab's index.
    for (int tab = 0; tab < 6; ++tab) {
        w.show();
        w.PageControl1->setCurrentIndex(tab);
        QTest::mouseClick(w.Buttonclo.at(tab), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }
    w.show();
    QCOMPARE(w.PageControl1->currentIndex(), 5);
    // The loop ended on tab 5, which is also the tab of the first opening, so only another tab
    // shows that the last one is remembered. close() is used here to cover leaving without the
    // tab's own button.
    w.PageControl1->setCurrentIndex(2);
    w.close();
    w.show();
    QCOMPARE(w.PageControl1->currentIndex(), 2);
}

void tst_FormSystemSet::typingTexts()
{
    DialogScript d;
    console::FormSystemSet w(session);
    console::FormsetArticle article;
    // The settings window adds texts through this form; the test supplies it here, where in the
    // program FormMain does.
    w.formsetArticle = &article;
    w.show();
    bool stayedOpen = false;
    // The click on ButtonAddEnglistText does not return until the form is finished with, so the
    // work inside the form is queued first and runs from the form's own event loop. The first
    // answer is for the "no content" box, the second for the success box.
    QTimer::singleShot(0, &article, [&] {
        d.answer();
        QTest::mouseClick(article.Button1, Qt::LeftButton); // no content yet
        // Read between the two presses: a refused text must leave the form open for another try.
        stayedOpen = article.isVisible();
        article.EditName->setText(s("练习"));
        article.MemoValue->setPlainText(s("第一行\n第二行"));
        d.answer();
        QTest::mouseClick(article.Button1, Qt::LeftButton);
    });
    QTest::mouseClick(w.ButtonAddEnglistText, Qt::LeftButton);
    QVERIFY(stayedOpen);
    QCOMPARE(article.ArticleType, s("Englist"));
    QCOMPARE(texts(d), (QStringList{s("没有内容"), s("增加成功")}));
    QCOMPARE(d.boxes().at(0).icon, QMessageBox::Critical);
    // The form object is used again for the next text, so a stored title and content must not stay
    // in its fields.
    QVERIFY(article.EditName->text().isEmpty() && article.MemoValue->toPlainText().isEmpty());
    QCOMPARE(items(w.DBGridEnglist), QStringList{s("练习")});
    QCOMPARE(testdb::select(QStringLiteral("select * from article"))
                 .first()
                 .text(QStringLiteral("tText")),
             s("第一行\n第二行"));

    // Two English texts of one title go together; "No" keeps them.
    testdb::exec(
        QStringLiteral("insert into article (tType, tName, tText) values ('Englist', :n, 'x')"),
        {{QStringLiteral("n"), s("练习")}});
    // Same title under the other type: deleting the English text must go by type and title
    // together, or this row would be lost too.
    testdb::exec(
        QStringLiteral("insert into article (tType, tName, tText) values ('Chinese', :n, 'x')"),
        {{QStringLiteral("n"), s("练习")}});
    // The two rows were inserted behind the window's back; opening it again makes it read them.
    w.close();
    w.show();
    d.answer(QMessageBox::No);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("你确定删除当前文本:  练习????"));
    QCOMPARE(d.boxes().last().icon, QMessageBox::Question);
    QCOMPARE(d.boxes().last().defaultButton, QMessageBox::No); // a stray Enter keeps the text
    // One text added through the form plus the two inserted directly; "No" removed none of them.
    QCOMPARE(testdb::count(QStringLiteral("article")), 3);
    // Yes is for the question, the plain answer for the success box that follows.
    d.answer(QMessageBox::Yes);
    d.answer();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("删除成功"));
    QCOMPARE(items(w.DBGridEnglist), QStringList());
    // Both English rows are gone by one deletion, while the Chinese one of the same title is still
    // listed.
    QCOMPARE(items(w.DBGridChinese), QStringList{s("练习")});

    d.answer(QMessageBox::Yes);
    d.answer();
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    // The last two boxes are the question and the result of this deletion; earlier ones are still
    // in the list.
    QCOMPARE(texts(d).mid(texts(d).size() - 2),
             (QStringList{s("你确定删除当前文本？？？"), s("删除成功")}));
    QCOMPARE(d.boxes().at(d.boxes().size() - 2).defaultButton, QMessageBox::No);
    QCOMPARE(testdb::count(QStringLiteral("article")), 0);
}

// Both rows expect an error box with a plain text for the user and the driver's own words in the
// details. They differ in whether the connection itself is lost.
void tst_FormSystemSet::errorBoxSaysWhatHappened_data()
{
    QTest::addColumn<bool>("serverEnds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail"); // a part of the driver's words, under the details
    QTest::newRow("the server ends the connection")
        << true << core::db::lostConnectionText() << QStringLiteral("terminating connection");
    QTest::newRow("another database error")
        << false << s("增加打字文本时数据库操作失败。") << QStringLiteral("article");
}

void tst_FormSystemSet::errorBoxSaysWhatHappened()
{
    QFETCH(bool, serverEnds);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    // Skipped before the table or the connection is touched, so there is nothing to undo.
    if (serverEnds && core::db::backend() != core::Backend::Postgres)
        QSKIP("a database file has no server to end the connection");
    DialogScript d;
    console::FormsetArticle article;
    article.ArticleType = QStringLiteral("Englist");
    article.EditName->setText(s("练习"));
    article.MemoValue->setPlainText(s("内容"));
    if (serverEnds)
        testdb::terminateConnection(); // as a server restart does, while the console is busy
    else
        core::runScript(QStringLiteral("alter table article rename to article_away"));
    d.answer();
    QTest::mouseClick(article.Button1, Qt::LeftButton);
    // The name is put back before any check: a failing QCOMPARE leaves the function at once and
    // would leave the table renamed. The second try below needs it too.
    if (!serverEnds)
        core::runScript(QStringLiteral("alter table article_away rename to article"));
    QCOMPARE(d.boxes().size(), 1);
    const gui::Dialogs::Box& box = d.boxes().first();
    QCOMPARE(box.kind, Kind::Error);
    QCOMPARE(box.text, text);
    QVERIFY2(box.details.contains(detail, Qt::CaseInsensitive), qPrintable(box.details));

    // Tried again, the text goes in.
    d.answer();
    // Neither the fields nor the connection are set up again here. The form must have kept the
    // title and content after the failure, and after a lost connection the program has to
    // reconnect by itself.
    QTest::mouseClick(article.Button1, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("增加成功"));
    QCOMPARE(testdb::count(QStringLiteral("article")), 1);
}

// Covers a good import, the same name again, a sheet with a missing picture, a cancelled file
// dialog, and deletion followed by a new import. The set's name is the file name without its
// extension: "Unit 3.xlsx" gives "Unit 3".
void tst_FormSystemSet::theorySet()
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("img/q1.jpg")), jpeg());
    // The picture path is relative to the sheet's folder and written with a backslash, yet it has
    // to find img/q1.jpg on every platform.
    const QString path = writeSheet(
        dir.filePath(QStringLiteral("Unit 3.xlsx")),
        {question(s("一"), s("A"), 2, 0, s("img\\q1.jpg")), question(s("二"), s("T"), 1, 2)});
    // The first question is good and the second names a picture that does not exist, so this shows
    // whether a sheet is stored in part.
    const QString broken = writeSheet(
        dir.filePath(QStringLiteral("Broken.xlsx")),
        {question(s("一"), s("A"), 2, 0), question(s("二"), s("T"), 1, 2, s("img\\none.jpg"))});
    DialogScript d;
    console::FormSystemSet w(session);
    w.show();
    import(w.ButtonAddQuestion, d, path);
    QCOMPARE(texts(d),
             (QStringList{s("你确定导入试题新数据吗？？？"), s("试题数据已经成功导入到数据库")}));
    QCOMPARE(d.boxes().at(0).icon, QMessageBox::Question);
    QCOMPARE(d.boxes().at(1).kind, Kind::Notice);
    QCOMPARE(items(w.DBGridLilun), QStringList{s("Unit 3")});
    QCOMPARE(testdb::count(QStringLiteral("questions")), 2);

    import(w.ButtonAddQuestion, d, path);
    // A name already in the list is refused instead of being merged or replaced; the old set must
    // be deleted first.
    QCOMPARE(d.boxes().last().kind, Kind::Refusal);
    QCOMPARE(texts(d).last(), s("相同的文件名的题目已经导入,请删除原来的再导入"));
    import(w.ButtonAddQuestion, d, broken);
    QCOMPARE(d.boxes().last().kind, Kind::Error);
    // The message names the cell: the second question is in row 3 of the sheet, its picture in
    // column J.
    QVERIFY(texts(d).last().startsWith(s("第 3 行 J3 单元格的图片文件")));
    QCOMPARE(items(w.DBGridLilun), QStringList{s("Unit 3")});
    // Still the two questions of "Unit 3". A count of 3 would mean that the good first question of
    // the broken sheet had been kept.
    QCOMPARE(testdb::count(QStringLiteral("questions")), 2);

    const qsizetype before = d.boxes().size();
    d.answer(QMessageBox::Yes);
    gui::FileDialogs::setNextFileName(QString()); // cancelled
    QTest::mouseClick(w.ButtonAddQuestion, Qt::LeftButton);
    // Just the question was added: leaving the file dialog without a name ends the import with no
    // further box.
    QCOMPARE(d.boxes().size(), before + 1);

    // One answer only: unlike the typing texts, deleting a set is expected to bring up just the
    // result box.
    d.answer();
    QTest::mouseClick(w.ButtonDelLilun, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("删除成功"));
    QCOMPARE(items(w.DBGridLilun), QStringList());
    QCOMPARE(testdb::count(QStringLiteral("questions")), 0);
    import(w.ButtonAddQuestion, d, path);
    // Once the set is deleted its name is free, so the same file goes in again.
    QCOMPARE(texts(d).last(), s("试题数据已经成功导入到数据库"));
    QCOMPARE(testdb::count(QStringLiteral("questions")), 2);
}

void tst_FormSystemSet::fileTaskSetShowsABoxPerRow()
{
    QTemporaryDir dir;
    // In the first row the second and third cells differ, which shows that the box for a row takes
    // its text from the second cell: "新建", not "新建文件夹 作业".
    const QVariantList rows[] = {
        {QString(), s("新建"), s("新建文件夹 作业"), QString(), QString(), s("作业\\"), 5.0},
        {QString(), s("改名"), s("改名"), QString(), s("a.txt"), s("b.txt"), 5.0},
        {QString(), s("删除"), s("删除"), QString(), s("c.txt"), QString(), 5.0}};
    const QString path =
        writeSheet(dir.filePath(QStringLiteral("Files A.xlsx")), {rows[0], rows[1], rows[2]});
    DialogScript d;
    console::FormSystemSet w(session);
    w.show();
    import(w.Button9, d, path, 4);
    // One question, three row boxes and one result make five texts, hence the four boxes passed to
    // import() beyond the question.
    QCOMPARE(texts(d), (QStringList{s("你确定导入windows试题新数据吗？？？"), s("新建"), s("改名"),
                                    s("删除"), s("Windows 数据已经成功导入到数据库")}));
    for (int i = 1; i < 5; ++i)
        QCOMPARE(d.boxes().at(i).icon, QMessageBox::NoIcon);
    QCOMPARE(items(w.DBGridWindows), QStringList{s("Files A")});
    QCOMPARE(testdb::count(QStringLiteral("wintest")), 3);

    import(w.Button9, d, path, 1);
    // One box is enough here: the repeated name is refused before any row is shown.
    QCOMPARE(texts(d).last(), s("相同的文件名的题目已经导入,请删除原来的再导入"));
    d.answer();
    QTest::mouseClick(w.Button8, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("删除成功"));
    QCOMPARE(items(w.DBGridWindows), QStringList());
    import(w.Button9, d, path, 4);
    QCOMPARE(texts(d).last(), s("Windows 数据已经成功导入到数据库"));
    QCOMPARE(testdb::count(QStringLiteral("wintest")), 3);
}

// The row names two workbooks, which are looked for beside the sheet. The first import runs with
// one of them absent, the second with both present.
void tst_FormSystemSet::sheetTaskSet()
{
    QTemporaryDir dir;
    const QVariantList task{QString(), s("内容"), s("输入"), s("t.xlsx"), s("r.xlsx"), 10.0};
    const QString path = writeSheet(dir.filePath(QStringLiteral("表格.xlsx")), {task});
    DialogScript d;
    console::FormSystemSet w(session);
    w.show();
    put(dir.filePath(QStringLiteral("t.xlsx")), workbookBytes(s("考")));
    import(w.Button10, d, path); // r.xlsx is missing
    QCOMPARE(texts(d).last(), s("打开文件是遇到错误，请检查文件是否已经打开，如果是，请先关闭！"));
    QCOMPARE(d.boxes().last().kind, Kind::Notice);
    // The failed import leaves no row behind, so the second one is not turned away as a repeated
    // name.
    QCOMPARE(testdb::count(QStringLiteral("sheettask")), 0);

    put(dir.filePath(QStringLiteral("r.xlsx")), workbookBytes(s("答")));
    import(w.Button10, d, path);
    QCOMPARE(texts(d).last(), s("Excel 数据已经成功导入到数据库"));
    QCOMPARE(items(w.DBGridExcel), QStringList{s("表格")});
    d.answer();
    QTest::mouseClick(w.Button11, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("删除成功"));
    QCOMPARE(testdb::count(QStringLiteral("sheettask")), 0);
    QCOMPARE(items(w.DBGridExcel), QStringList());
}

void tst_FormSystemSet::otherSettingsAreStoredAtOnce()
{
    // Maps two drive letters for lab1 before the window exists, as the disk list is built from
    // this mapping outside Windows.
    testdb::writeSettings(QStringLiteral("lab1"),
                          QStringLiteral("[Drives]\ne=/srv/exam-e\nd=/srv/exam-d"));
    console::FormSystemSet w(session);
    w.show();
    // By now the list is filled, so the settings can be written again without the drives; the
    // items read below are those from before.
    testdb::writeSettings(QStringLiteral("lab1"));
    QStringList disks;
    for (int i = 0; i < w.ComboBoxdisk->count(); ++i)
        disks.append(w.ComboBoxdisk->itemText(i));
#ifdef Q_OS_WIN
    QCOMPARE(disks.size(), 11);
#else
    // Two blank entries come first, then the mapped drives in letter order, although the settings
    // name e before d.
    QCOMPARE(disks, (QStringList{QString(), QString(), s("d:"), s("e:")}));
#endif
    // "t" is not "T"; showing writes nothing.
    QVERIFY(!w.showAnswer->isChecked());
    QCOMPARE(w.ComboBoxdisk->currentText(), s("d:"));
    QCOMPARE(classroom("showAnswer"), s("t"));

    // The click itself stores the value; there is no save button to press. The second click shows
    // that clearing the box writes "F" and does not go back to the seeded "t".
    QTest::mouseClick(w.showAnswer, Qt::LeftButton);
    QCOMPARE(classroom("showAnswer"), s("T"));
    QTest::mouseClick(w.showAnswer, Qt::LeftButton);
    QCOMPARE(classroom("showAnswer"), s("F"));

    // Typed key by key, because each keystroke is stored: "e" is already in the row before the
    // colon makes it "e:".
    w.ComboBoxdisk->lineEdit()->clear();
    QTest::keyClick(w.ComboBoxdisk->lineEdit(), Qt::Key_E);
    QCOMPARE(classroom("testdisk"), s("e"));
    QTest::keyClick(w.ComboBoxdisk->lineEdit(), Qt::Key_Colon);
    QCOMPARE(classroom("testdisk"), s("e:"));
    // Choosing from the list is the other way to set the disk and is stored at once as well.
    w.ComboBoxdisk->setCurrentIndex(w.ComboBoxdisk->findText(s("d:")));
    QCOMPARE(classroom("testdisk"), s("d:"));
    // Entry 0 is one of the blanks, so picking it empties the stored disk.
    w.ComboBoxdisk->setCurrentIndex(0);
    QCOMPARE(classroom("testdisk"), QString());
}

// With no row for the session's classroom, reading is quiet but each attempt to store must report
// an error. classroom() still reads lab1, which shows that the failed saves did not land in
// another lab's row.
void tst_FormSystemSet::otherSettingsNeedTheClassroomRow()
{
    session.ClassroomKey = QStringLiteral("no-such-lab");
    DialogScript d;
    console::FormSystemSet w(session);
    w.show();
    QCOMPARE(d.boxes().size(), 0); // showing reads the missing row as empty

    // The answer is for the error box that the click raises while trying to store.
    d.answer();
    QTest::mouseClick(w.showAnswer, Qt::LeftButton);
    QCOMPARE(d.boxes().size(), 1);
    QCOMPARE(d.boxes().last().kind, Kind::Error);
    QCOMPARE(texts(d).last(), admin::missingClassroomText(QStringLiteral("no-such-lab")));
    QVERIFY(!w.showAnswer->isChecked()); // not stored, so not shown as set

    d.answer();
    w.ComboBoxdisk->setCurrentIndex(3);
    QCOMPARE(d.boxes().size(), 2);
    QCOMPARE(texts(d).last(), admin::missingClassroomText(QStringLiteral("no-such-lab")));
    // The lab that has a row is not touched.
    QCOMPARE(classroom("showAnswer"), s("t"));
    QCOMPARE(classroom("testdisk"), s("d:"));
}

void tst_FormSystemSet::labNetwork_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused"); // the old setting stays
    QTest::addColumn<QString>("stored");
    QTest::newRow("one network") << s("192.168.3.0/24") << false << s("192.168.3.0/24");
    QTest::newRow("two, blanks trimmed")
        << s(" 192.168.3.0/24, fd00:3::/64 ") << false << s("192.168.3.0/24, fd00:3::/64");
    QTest::newRow("cleared: any address") << QString() << false << QString();
    QTest::newRow("no prefix") << s("192.168.3.0") << true << s("10.9.0.0/16");
    QTest::newRow("a range") << s("192.168.3.1-60") << true << s("10.9.0.0/16");
    QTest::newRow("a room's name") << s("三号机房") << true << s("10.9.0.0/16");
}

void tst_FormSystemSet::labNetwork()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    // Done before the window is built and shown, so that the field starts with a known old value.
    testdb::exec(QStringLiteral("update classroom set network='10.9.0.0/16'"));
    DialogScript d;
    console::FormSystemSet w(session);
    w.show();
    QCOMPARE(w.EditNetwork->text(), s("10.9.0.0/16"));
    w.EditNetwork->setText(typed);
    // An answer is queued only where a box is expected; an accepted network is saved without one.
    if (refused)
        d.answer();
    QTest::mouseClick(w.ButtonNetwork, Qt::LeftButton);
    if (refused) {
        QCOMPARE(d.boxes().size(), 1);
        QCOMPARE(d.boxes().last().kind, Kind::Refusal);
        QCOMPARE(texts(d).last(), s("机房网络的写法不对，例如 192.168.3.0/24"));
        QCOMPARE(classroom("network"), stored);
        QCOMPARE(w.EditNetwork->text(), typed); // left to be corrected
        // The checks below are for accepted input only.
        return;
    }
    QCOMPARE(d.boxes().size(), 0);
    QCOMPARE(classroom("network"), stored);
    // The field takes over the stored form: typed with outer blanks, it now shows the text without
    // them.
    QCOMPARE(w.EditNetwork->text(), stored);
    // Enter in the field saves too.
    w.EditNetwork->setText(s("10.1.0.0/16"));
    QTest::keyClick(w.EditNetwork, Qt::Key_Return);
    QCOMPARE(classroom("network"), s("10.1.0.0/16"));
}

// Puts a row in each table concerned, so the counts at the end tell the wiped ones (mark, exam)
// from those that must stay.
void tst_FormSystemSet::wipingKeepsStudentsAndBanks()
{
    // The returned id ties the mark and exam rows to this student, who has to outlive them.
    const int sid = testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, 'e')"),
                 {{QStringLiteral("sid"), sid}});
    testdb::exec(QStringLiteral("insert into exam (sID, ExamName, QID) values (:sid, 'e', 1)"),
                 {{QStringLiteral("sid"), sid}});
    testdb::exec(QStringLiteral("insert into questions (qName, title) values ('set', 'q')"));
    testdb::exec(QStringLiteral("insert into article (tType, tName) values ('Englist', 't')"));
    DialogScript d;
    console::FormSystemSet w(session);
    w.show();
    // "No" comes first, while there is still something to lose; the mark count of 1 below shows
    // that it removed nothing.
    d.answer(QMessageBox::No);
    QTest::mouseClick(w.Button12, Qt::LeftButton);
    QCOMPARE(texts(d), QStringList{s("你确定删除数据吗？？？")});
    QCOMPARE(d.boxes().last().defaultButton, QMessageBox::No); // a stray Enter wipes nothing
    QCOMPARE(testdb::count(QStringLiteral("mark")), 1);
    d.answer(QMessageBox::Yes);
    d.answer();
    QTest::mouseClick(w.Button12, Qt::LeftButton);
    QCOMPARE(texts(d).last(), s("删除成功"));
    QCOMPARE(testdb::count(QStringLiteral("mark")), 0);
    QCOMPARE(testdb::count(QStringLiteral("exam")), 0);
    QCOMPARE(testdb::count(QStringLiteral("students")), 1);
    QCOMPARE(testdb::count(QStringLiteral("questions")), 1);
    QCOMPARE(testdb::count(QStringLiteral("article")), 1);
    // This is the lab1 row from init(): wiping results must not take the classroom's settings with
    // it.
    QCOMPARE(testdb::count(QStringLiteral("classroom")), 1);
}

void tst_FormSystemSet::mainWindowOpensTheSettings()
{
    DialogScript d;
    console::FormMain w;
    w.show();
    bool shown = false;
    // The settings window opens modally, so the click below returns only after it closes. The
    // queued call looks at it while it is open and then closes it; without that the test would
    // hang.
    QTimer::singleShot(0, w.formSystemSet, [&] {
        shown = w.formSystemSet->isVisible() && w.formSystemSet->isModal();
        w.formSystemSet->close();
    });
    QTest::mouseClick(w.BitBtnSetSystem, Qt::LeftButton);
    QVERIFY(shown);
    // Both windows share the main window's article form; this is the link that typingTexts() has
    // to make by hand.
    QCOMPARE(w.formSystemSet->formsetArticle, w.formsetArticle);
    QCOMPARE(w.formsetArticle->windowTitle(), s("增加打字文本"));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(tst_FormSystemSet)
#include "tst_formsystemset.moc"
