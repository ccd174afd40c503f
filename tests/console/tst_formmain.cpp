// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/grid.h"
#include "core/database.h"
#include "core/schema.h"
#include "core/text.h"
#include "formmain.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/testdb.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

using core::s;

// Enabled state of 选择试题, 选择学生, 允许登陆, 开始考试, 考毕收卷.
QList<bool> examButtons(const console::FormMain& w)
{
    // Two patterns recur in the tests: true, true, true, false, false while no exam is open, and
    // false four times then true while one is. The position in the list is all that tells the
    // buttons apart, so the order must stay.
    return {w.BitBtnAddQuestion->isEnabled(), w.BitBtnAddstudents->isEnabled(),
            w.BitBtnprepare->isEnabled(), w.BitBtnBegin->isEnabled(), w.BitBtnEndExam->isEnabled()};
}

// Gives one text per column whatever the grid holds. A cell without an item, or a row that does
// not exist, reads as empty texts, so tests can compare a row that has just been cleared without a
// crash.
QStringList gridRow(const console::FormMain& w, int row)
{
    QStringList out;
    for (int c = 0; c < w.StringGridShow->columnCount(); ++c) {
        const QTableWidgetItem* item = w.StringGridShow->item(row, c);
        out.append(item ? item->text() : QString());
    }
    return out;
}

// Inserts one mark row with just the given columns, so scores not named are absent and must appear
// as blank cells. The pairs may also carry loginIP and logindatetime. Column names become part of
// the SQL text; the values are bound.
void addMark(int sid, const QString& exam, const core::Params& scores = {})
{
    QStringList cols{QStringLiteral("sid"), QStringLiteral("ExamName")};
    QStringList params{QStringLiteral(":sid"), QStringLiteral(":ExamName")};
    core::Params values{{QStringLiteral("sid"), sid}, {QStringLiteral("ExamName"), exam}};
    // Column, placeholder and value are added together; for mEnglist that is "mEnglist",
    // ":mEnglist" and the pair itself.
    for (const auto& p : scores) {
        cols.append(p.first);
        params.append(u':' + p.first);
        values.append(p);
    }
    testdb::exec(
        QStringLiteral("insert into mark (%1) values (%2)").arg(cols.join(u','), params.join(u',')),
        values);
}

} // namespace

// Checks how the console's main window starts, restores an exam, refreshes its grid and behaves
// when the database fails. Each test first writes the classroom row for the lab named in the
// settings, then builds FormMain, which reads that row into its session. The grid follows the
// session and is read again at each tick of TimerShow. Boxes expected at start-up must have their
// answer queued before the window is built.
class tst_FormMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init()
    {
        // The connection comes first because the reset works through it. The settings then name
        // lab1, the key by which the console looks for its classroom row; the row itself is left
        // to each test.
        testdb::connect();
        testdb::reset();
        testdb::writeSettings(QStringLiteral("lab1"));
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void startsIdleWithTheGridLaidOut();
    void restoresAnOpenExam();
    void missingClassroomRowMeansNoOpenExam();
    void configuredLabGoesOnWithItsStoredChoice();
    void permitLoginRefusedWithoutAnExamName();
    void unreadableRowIsReadAgainAtTheNextRefresh();
    void gridShowsScoresAsText();
    void gridFallsBackToTheClassList();
    void timerRefreshesTheGrid();
    void failingStatementShowsTheErrorAndGoesOn();
    void oneErrorBoxPerOutage();
    void connectionFailureShowsOneMessageAndNoWindow();
    void closeButtonLeavesTheExamOpen();
};

void tst_FormMain::startsIdleWithTheGridLaidOut()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), s("考试系统"));
    // Without an exam the three steps of preparation are open, while starting and collecting are
    // not.
    QCOMPARE(examButtons(w), (QList<bool>{true, true, true, false, false}));
    QVERIFY(w.BitBtnanalyze->isEnabled() && w.BitBtnSetSystem->isEnabled() &&
            w.BitBtnClose->isEnabled());
    QCOMPARE(w.session.ClassroomKey, QStringLiteral("lab1"));
    QVERIFY(w.session.CurExam.isEmpty() && w.session.CurGrade.isEmpty());
    QVERIFY(w.TimerShow->isActive());
    // Milliseconds, so ten seconds between refreshes. The tests that wait for a tick shorten it.
    QCOMPARE(w.TimerShow->interval(), 10000);

    QTableWidget* grid = w.StringGridShow;
    QCOMPARE(grid->rowCount(), 0); // no class chosen: the heading row only
    QCOMPARE(grid->columnCount(), 13);
    const QStringList headings = admin::gridHeadings();
    // Starts at 1 because column 0 is hidden and has no heading to compare; it carries the
    // student's id, which other tests read from there.
    for (int c = 1; c < 13; ++c)
        QCOMPARE(grid->horizontalHeaderItem(c)->text(), headings.at(c));
    // The same heading is at index 10 in the export: the grid has the hidden id column in front,
    // which moves the rest up by one.
    QCOMPARE(headings.at(11), s("IP/电脑"));
    QVERIFY(grid->isColumnHidden(0));
    QCOMPARE(grid->columnWidth(1), 64);
    QCOMPARE(grid->columnWidth(5), 60);
    QCOMPARE(grid->columnWidth(12), 160);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(w.ProgressBarMain->value(), 0);
    QCOMPARE(dialogs.boxes().size(), 0);
    // Which server it is on, for a lab with a standby; a database file has none.
    const core::Settings st = testdb::settings();
    // With a server, the label joins address and port with a colon. With a database file it must
    // stay empty, so the expected text depends on the backend the tests run on.
    QCOMPARE(w.LabelServer->text(), core::db::backend() == core::Backend::SQLite
                                        ? QString()
                                        : s("服务器: ") + st.dataServer + u':' + st.port);
}

void tst_FormMain::restoresAnOpenExam()
{
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")},
                                                  {QStringLiteral("nowExam"), s("期中")},
                                                  {QStringLiteral("nowLinLunQ"), s("基础")},
                                                  {QStringLiteral("begintest"), s("开始")}});
    // Another lab's open exam must not leak into this console.
    testdb::addClassroom(QStringLiteral("lab2"), {{QStringLiteral("nowgrade"), s("高二")},
                                                  {QStringLiteral("nowClass"), s("3班")},
                                                  {QStringLiteral("nowExam"), s("月考")}});
    // Inserted in reverse order of their numbers; the grid must still put number 1 in row 0.
    const int b = testdb::addStudent(s("高一"), s("1班"), 2, s("李欣怡"), s("女"));
    const int a = testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));
    // A student of another class with a mark in the same exam. Two rows in the grid, not three,
    // prove that the class is part of the filter.
    const int other = testdb::addStudent(s("高一"), s("2班"), 1, s("张子轩"));
    addMark(a, s("期中"), {{QStringLiteral("mEnglist"), 90.0}});
    addMark(b, s("期中"));
    addMark(other, s("期中"), {{QStringLiteral("mEnglist"), 70.0}});
    // The first student again, in another exam. The grid must show the 90 of the current exam,
    // without a second row for the 10.
    addMark(a, s("月考"), {{QStringLiteral("mEnglist"), 10.0}});

    DialogScript dialogs;
    console::FormMain w;
    w.show();
    QCOMPARE(examButtons(w), (QList<bool>{false, false, false, false, true}));
    QCOMPARE(w.session.CurGrade, s("高一"));
    QCOMPARE(w.session.CurClass, s("1班"));
    QCOMPARE(w.session.CurExam, s("期中"));
    // Empty although nowLinLunQ holds a name: this row does not set LiLun. With LiLun at "T" the
    // stored name is taken over, as configuredLabGoesOnWithItsStoredChoice shows.
    QCOMPARE(w.session.CurLilunSet, QString());
    QVERIFY(w.TimerShow->isActive());
    QCOMPARE(w.StringGridShow->rowCount(), 2);
    // The first seven cells run from the hidden id to the English score. The stored 90.0 is shown
    // as "90", without a decimal part.
    QCOMPARE(gridRow(w, 0).mid(0, 7),
             (QStringList{QString::number(a), s("高一"), s("1班"), QStringLiteral("1"), s("王浩然"),
                          s("男"), QStringLiteral("90")}));
    QCOMPARE(gridRow(w, 1).at(4), s("李欣怡"));
    QCOMPARE(w.gridRows().size(), 2);
    // gridRows() keeps the records behind the visible cells, including fields such as ExamName
    // that have no column.
    QCOMPARE(w.gridRows().first().text(QStringLiteral("ExamName")), s("期中"));
}

void tst_FormMain::missingClassroomRowMeansNoOpenExam()
{
    // The one row present belongs to another room and has a class set. If the console fell back to
    // the first row it found, it would come up with that class.
    testdb::addClassroom(QStringLiteral("elsewhere"), {{QStringLiteral("nowgrade"), s("高一")},
                                                       {QStringLiteral("nowClass"), s("1班")}});
    // Names a lab that has no classroom row. This has to count as "no exam open" and must not keep
    // the window from showing.
    testdb::writeSettings(QStringLiteral("lab-without-row"));
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    QVERIFY(w.isVisible());
    QCOMPARE(examButtons(w), (QList<bool>{true, true, true, false, false}));
    QCOMPARE(w.session.CurGrade, QString());
    QCOMPARE(w.StringGridShow->rowCount(), 0);
}

void tst_FormMain::configuredLabGoesOnWithItsStoredChoice()
{
    // Configured earlier, login not yet permitted: the console was restarted in between.
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowExam"), s("期中")},
                                                  {QStringLiteral("LiLun"), QStringLiteral("T")},
                                                  {QStringLiteral("nowLinLunQ"), s("基础")}});
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // The row names an exam but neither grade nor class, so no exam counts as open. It is not
    // begintest that decides: failingStatementShowsTheErrorAndGoesOn leaves that out as well and
    // still expects the buttons of an open exam.
    QCOMPARE(examButtons(w), (QList<bool>{true, true, true, false, false}));
    QCOMPARE(w.session.CurExam, s("期中"));
    QCOMPARE(w.session.CurLilunSet, s("基础"));
    // The title names the question set that was read back, so a restarted console shows the
    // earlier choice without a box.
    QCOMPARE(w.windowTitle(), s("当前测试:--->    基础"));
    QVERIFY(dialogs.boxes().isEmpty());
}

void tst_FormMain::permitLoginRefusedWithoutAnExamName()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // Grade and class are put straight into the session, which leaves the exam name as the one
    // thing missing; the box must therefore be about the questions and not about the students.
    w.session.CurGrade = s("高一");
    w.session.CurClass = s("1班");
    dialogs.answer();
    w.BitBtnprepare->click();
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().text, s("还没有选择试题，请先点“选择试题”"));
    QCOMPARE(dialogs.boxes().first().icon, QMessageBox::Critical);
    // The refusal has to come before any write: no mark rows, and the buttons as they were.
    QCOMPARE(testdb::count(QStringLiteral("mark")), 0);
    QCOMPARE(examButtons(w), (QList<bool>{true, true, true, false, false}));
}

void tst_FormMain::unreadableRowIsReadAgainAtTheNextRefresh()
{
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")},
                                                  {QStringLiteral("nowExam"), s("期中")},
                                                  {QStringLiteral("begintest"), s("开始")}});
    // The row cannot be read as the console starts: a statement that fails, as with a server
    // that is away.
    core::runScript(QStringLiteral("alter table classroom rename to classroom_away"));
    DialogScript dialogs;
    // Queued before the window is built, since the failed read reports itself during start-up and
    // its box waits for an answer.
    dialogs.answer();
    console::FormMain w;
    w.show();
    QCOMPARE(dialogs.boxes().size(), 1);
    // The timer has to run in spite of the failed read, because its ticks are what tries the row
    // again.
    QVERIFY(w.TimerShow->isActive());
    QCOMPARE(w.session.CurExam, QString());

    // The grader's own connection must not hold the table while it is renamed back.
    w.sheetGrader.stop();
    core::runScript(QStringLiteral("alter table classroom_away rename to classroom"));
    // The normal interval of 10 seconds is longer than the 5 seconds that QTRY_COMPARE waits by
    // default, so the tick would come too late.
    w.TimerShow->setInterval(50);
    QTRY_COMPARE(w.session.CurExam, s("期中"));
    QCOMPARE(w.session.CurClass, s("1班"));
    // The late read must do the whole restore, buttons included, and not merely fill the session.
    QCOMPARE(examButtons(w), (QList<bool>{false, false, false, false, true}));
    // Still the one box from the start: the recovery happens without a word.
    QCOMPARE(dialogs.boxes().size(), 1);
}

void tst_FormMain::gridShowsScoresAsText()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    const int a = testdb::addStudent(s("初二"), s("5班"), 3, s("陈俊杰"));
    const int b = testdb::addStudent(s("初二"), s("5班"), 12, s("杨梓萱"), s("女"));
    // The values cover the cases of the number format: 0.0 becomes "0" and not a blank, 85.5 keeps
    // its decimal, 90.0 and 100.0 lose theirs. mSystem is left out and gives the empty cell
    // between "90" and "100".
    addMark(a, s("期末"),
            {{QStringLiteral("mEnglist"), 0.0},
             {QStringLiteral("mChinese"), 85.5},
             {QStringLiteral("mLiLun"), 90.0},
             {QStringLiteral("mExcel"), 100.0},
             {QStringLiteral("loginIP"), QStringLiteral("LAB-PC07")},
             {QStringLiteral("logindatetime"), QStringLiteral("2026-12-13 09:05:00")}});
    // An empty login name, as against the null of a column that was never set; both must look the
    // same in the grid.
    addMark(b, s("期末"), {{QStringLiteral("loginIP"), QString()}});

    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // The classroom row has no choice stored, so the test sets the session itself and calls
    // RefreshGrid() instead of waiting for a tick.
    w.session.CurGrade = s("初二");
    w.session.CurClass = s("5班");
    w.session.CurExam = s("期末");
    w.RefreshGrid();
    QCOMPARE(w.StringGridShow->rowCount(), 2);
    QCOMPARE(gridRow(w, 0).mid(1),
             (QStringList{s("初二"), s("5班"), QStringLiteral("3"), s("陈俊杰"), s("男"),
                          QStringLiteral("0"), QStringLiteral("85.5"), QStringLiteral("90"),
                          QString(), QStringLiteral("100"), QStringLiteral("LAB-PC07"),
                          QStringLiteral("2026-12-13 09:05:00")}));
    // Nothing taken, nobody logged in: empty cells.
    QCOMPARE(gridRow(w, 1).mid(6), QStringList(7, QString()));
    // Goes through the hidden column and the blank mSystem cell too, so each of the 13 cells must
    // hold an item, even one without text.
    for (int c = 0; c < 13; ++c)
        QCOMPARE(Qt::Alignment(w.StringGridShow->item(0, c)->textAlignment()),
                 Qt::Alignment(Qt::AlignCenter));

    // A cleared login shows empty at the next refresh.
    testdb::exec(QStringLiteral("update mark set loginIP='', logindatetime=null where sid=:sid"),
                 {{QStringLiteral("sid"), a}});
    w.RefreshGrid();
    QCOMPARE(gridRow(w, 0).at(11), QString());
    QCOMPARE(gridRow(w, 0).at(12), QString());
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_FormMain::gridFallsBackToTheClassList()
{
    testdb::addClassroom(QStringLiteral("lab1"));
    // Number 20 goes in before number 4, and 4 is expected first. Sorted as text, "20" would
    // precede "4", so this also checks that numbers are compared as numbers.
    testdb::addStudent(s("高一"), s("3班"), 20, s("赵宇航"));
    const int first = testdb::addStudent(s("高一"), s("3班"), 4, s("黄诗琪"), s("女"));
    testdb::addStudent(s("高一"), s("4班"), 1, s("周明轩"));
    // A score from an earlier exam. The fallback lists the class for an exam that has no marks
    // yet, and this 60 must not slip into it.
    addMark(first, s("上次考试"), {{QStringLiteral("mEnglist"), 60.0}});

    DialogScript dialogs;
    console::FormMain w;
    w.show();
    w.session.CurGrade = s("高一");
    w.session.CurClass = s("3班");
    w.session.CurExam = s("本次考试");
    w.RefreshGrid();
    QCOMPARE(w.StringGridShow->rowCount(), 2);
    // Six cells of student data and seven blanks make up the 13 columns.
    QCOMPARE(gridRow(w, 0), (QStringList{QString::number(first), s("高一"), s("3班"),
                                         QStringLiteral("4"), s("黄诗琪"), s("女")} +
                             QStringList(7, QString())));
    QCOMPARE(gridRow(w, 1).at(3), QStringLiteral("20"));

    // Going back to no class empties the grid to its heading.
    w.session.CurGrade.clear();
    // Grade and class are cleared while CurExam stays set, so an exam name alone must not bring up
    // rows.
    w.session.CurClass.clear();
    w.RefreshGrid();
    QCOMPARE(w.StringGridShow->rowCount(), 0);
}

void tst_FormMain::timerRefreshesTheGrid()
{
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")},
                                                  {QStringLiteral("nowExam"), s("期中")}});
    const int a = testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));
    addMark(a, s("期中"));
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // Fixes the state before the update, so the 72.5 below can only come from a later refresh.
    QCOMPARE(gridRow(w, 0).at(6), QString());
    // A student machine stores a score; the next tick shows it.
    testdb::exec(QStringLiteral("update mark set mEnglist=72.5 where sid=:sid"),
                 {{QStringLiteral("sid"), a}});
    w.TimerShow->setInterval(20);
    // Waits by running the event loop, which is what lets the timer fire; a plain comparison here
    // would still see the old cell.
    QTRY_COMPARE(gridRow(w, 0).at(6), QStringLiteral("72.5"));
}

void tst_FormMain::failingStatementShowsTheErrorAndGoesOn()
{
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")},
                                                  {QStringLiteral("nowExam"), s("期中")}});
    // The classroom table is left alone, so the exam can be restored and just the reading of the
    // grid fails.
    core::runScript(QStringLiteral("drop table mark"));
    {
        // The inner block ends the window and its timer before the schema is rebuilt, so no
        // refresh can meet tables that are being dropped.
        DialogScript dialogs;
        dialogs.answer();
        console::FormMain w;
        w.show();
        QVERIFY(w.isVisible());
        // One box, although the window is built and shown: start-up must not report the same
        // failure twice.
        QCOMPARE(dialogs.boxes().size(), 1);
        QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
        QCOMPARE(dialogs.boxes().first().icon, QMessageBox::Critical);
        // What failed in plain words; the database's own under the details.
        QCOMPARE(dialogs.boxes().first().text, s("读取考生名单时数据库操作失败。"));
        QVERIFY2(
            dialogs.boxes().first().details.contains(QStringLiteral("mark"), Qt::CaseInsensitive),
            qPrintable(dialogs.boxes().first().details));
        // The exam was restored before the failing refresh, and the timer goes on to retry.
        QCOMPARE(examButtons(w), (QList<bool>{false, false, false, false, true}));
        QVERIFY(w.TimerShow->isActive());
    }
    // Drops what is left and creates the whole schema again, since the tests that follow need the
    // mark table.
    core::schema::drop();
    core::schema::create();
}

void tst_FormMain::oneErrorBoxPerOutage()
{
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")},
                                                  {QStringLiteral("nowExam"), s("期中")}});
    const int a = testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));
    addMark(a, s("期中"));
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // The outage must begin after a good refresh, so the test first makes sure that the grid was
    // filled.
    QCOMPARE(w.StringGridShow->rowCount(), 1);
    // Counts the ticks, so that the waits below can ask for several refreshes and not for a length
    // of time.
    QSignalSpy ticks(w.TimerShow, &QTimer::timeout);
    w.TimerShow->setInterval(20);

    // The server stops answering: the first tick says so, the ticks after it do not.
    core::runScript(QStringLiteral("alter table mark rename to mark_away"));
    // One answer for the one box expected. It has to be queued before the event loop runs, because
    // the first failing tick opens a modal box.
    dialogs.answer();
    // With five ticks passed, four or more came after the one that reported; a box count of 1 then
    // means that those stayed silent.
    QTRY_VERIFY(ticks.count() >= 5);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
    // Plain words in the box, the database's own under its details.
    QCOMPARE(dialogs.boxes().first().text, s("读取考生名单时数据库操作失败。"));
    QVERIFY2(dialogs.boxes().first().details.contains(QStringLiteral("mark"), Qt::CaseInsensitive),
             qPrintable(dialogs.boxes().first().details));
    // Stale names and scores must not stay on screen during an outage: the cells are blank and the
    // records behind them gone.
    QCOMPARE(gridRow(w, 0).at(4), QString());
    QVERIFY(w.gridRows().isEmpty());

    // It answers again: the next tick shows the grid, with nobody at the screen.
    core::runScript(QStringLiteral("alter table mark_away rename to mark"));
    // Changes the score as well, so that "66" proves a fresh read; the old row put back from
    // memory would have a blank there.
    testdb::exec(QStringLiteral("update mark set mEnglist=66"));
    QTRY_COMPARE(gridRow(w, 0).at(6), QStringLiteral("66"));
    QCOMPARE(gridRow(w, 0).at(4), s("王浩然"));
    QCOMPARE(dialogs.boxes().size(), 1);

    // A new outage after a good refresh is told again, once.
    core::runScript(QStringLiteral("alter table mark rename to mark_away"));
    dialogs.answer();
    // The good refresh in between must have ended the silence; if it had not, the count would stay
    // at 1 and this wait would run out.
    QTRY_COMPARE(dialogs.boxes().size(), 2);
    // Starts the count afresh, so the next five ticks all fall after the second box was seen.
    ticks.clear();
    QTRY_VERIFY(ticks.count() >= 5);
    QCOMPARE(dialogs.boxes().size(), 2);
    // The table needs its own name back for the tests that follow; waiting for the name in the
    // grid shows that the console has recovered once more.
    core::runScript(QStringLiteral("alter table mark_away rename to mark"));
    QTRY_COMPARE(gridRow(w, 0).at(4), s("王浩然"));
    w.TimerShow->stop();
}

void tst_FormMain::connectionFailureShowsOneMessageAndNoWindow()
{
    // The database named in the settings does not exist.
    core::Settings bad = testdb::settings();
    // Keeps driver, server, port and user as they are and changes the database alone, so the
    // connection fails for that reason. For SQLite it is a path in a folder that does not exist,
    // as a missing file in an existing folder would simply be created.
    QVERIFY(writeFile(
        testdb::settingsPath(),
        QStringLiteral("[Server]\nDriver=%1\nDataServer=%2\nPort=%3\nUser=%4\nDatabase=%5\n"
                       "Password=secret\nclassroom=lab1\n")
            .arg(testdb::backendName(), bad.dataServer, bad.port, bad.user,
                 testdb::backendName() == u"sqlite" ? QStringLiteral("/nonexistent/lab.sqlite")
                                                    : QStringLiteral("no_such_exam_db"))
            .toUtf8()));

    DialogScript dialogs;
    dialogs.answer();
    console::FormMain w;
    w.show();
    QVERIFY(w.connectionFailed());
    // show() has been called and must have no effect: without a connection the console stays out
    // of sight, and connectionFailed() is how the caller learns of it.
    QVERIFY(!w.isVisible());
    QCOMPARE(dialogs.boxes().size(), 1);
    const gui::Dialogs::Box box = dialogs.boxes().first();
    QCOMPARE(box.text, s("无法连接远程数据库!    "));
    QCOMPARE(box.caption, s("注意!"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    // No connection, so no ticks either; each would fail and could bring up another box.
    QVERIFY(!w.TimerShow->isActive());
    // Looks at all top-level widgets and not just the main window, so a secondary form or a box
    // left standing is caught too.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
}

void tst_FormMain::closeButtonLeavesTheExamOpen()
{
    // Serves twice: as the row written before the window opens and as the values expected after it
    // has closed, so both sides stay in step when a column is added.
    const core::Params open{{QStringLiteral("nowgrade"), s("高一")},
                            {QStringLiteral("nowClass"), s("1班")},
                            {QStringLiteral("nowExam"), s("期中")},
                            {QStringLiteral("begintest"), s("开始")}};
    testdb::addClassroom(QStringLiteral("lab1"), open);
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // A real click on the button, so that what it is connected to runs, and not just
    // QWidget::close().
    QTest::mouseClick(w.BitBtnClose, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    const core::Record row = testdb::select(QStringLiteral("select * from classroom")).first();
    // Compares the four columns that describe the open exam. If closing cleared one of them, a
    // restarted console could not pick the exam up again as restoresAnOpenExam expects.
    for (const auto& p : open)
        QCOMPARE(row.text(p.first), p.second.toString());
}

QTEST_MAIN(tst_FormMain)
#include "tst_formmain.moc"
