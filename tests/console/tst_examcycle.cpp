// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin/examcontrol.h"
#include "admin/theory.h"
#include "core/text.h"
#include "formchoosequestion.h"
#include "formchoosestudents.h"
#include "formmain.h"
#include "support/dialogscript.h"
#include "support/testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Enabled state of 选择试题, 选择学生, 允许登陆, 开始考试, 考毕收卷.
QList<bool> examButtons(const console::FormMain& w)
{
    // Callers compare this list by position, so its order has to match the three expected lists
    // below: choose questions, choose students, permit login, begin, end.
    return {w.BitBtnAddQuestion->isEnabled(), w.BitBtnAddstudents->isEnabled(),
            w.BitBtnprepare->isEnabled(), w.BitBtnBegin->isEnabled(), w.BitBtnEndExam->isEnabled()};
}
// These three lists are the states of one exam. Permitting login leads from idle to permitted,
// beginning leads to begun, and a successful end returns to idle. The two choosing buttons are
// enabled in the idle state alone, so neither paper nor class can be swapped while an exam is
// open.
const QList<bool> kIdle{true, true, true, false, false};
const QList<bool> kPermitted{false, false, false, true, false};
const QList<bool> kBegun{false, false, false, false, true};

// Takes the type code as the table stores it: 0 single choice, 1 multiple choice, 2 true/false, 3
// fill-in. A fill-in question has an empty answer column and keeps the expected text of its blanks
// in A and B, with | between accepted spellings. C and D are stored as empty text.
int addQuestion(const QString& set, int ntype, const QString& answer, const QString& a,
                const QString& b, int score)
{
    testdb::exec(u"insert into questions (qName, title, A, B, C, D, answer, score, ntype) "
                 u"values (:qName, :title, :A, :B, '', '', :answer, :score, :ntype)"_s,
                 {{u"qName"_s, set},
                  {u"title"_s, u"题目"_s},
                  {u"A"_s, a},
                  {u"B"_s, b},
                  {u"answer"_s, answer},
                  {u"score"_s, score},
                  {u"ntype"_s, ntype}});
    // The insert does not report its key, so the highest qID is read back. That is the new row as
    // long as ids grow and nothing else inserts in between. The aggregate yields a row even for an
    // empty table, so first() has something to read.
    return testdb::select(u"select max(qID) as id from questions"_s).first().text(u"id"_s).toInt();
}

// The classroom columns the exam buttons write, as text; NULL shows as "<null>".
QStringList classroomState()
{
    const core::Record r =
        testdb::select(u"select * from classroom where classroom='lab1'"_s).value(0);
    QStringList out;
    // The tests index this list, so the order matters: 0 is the exam name, 1 begintest, 2 the
    // grade, 3 the class. NULL and empty text are kept apart because a lab that was never opened
    // holds NULL, while a finished exam leaves empty strings.
    for (const QString& c : {u"nowExam"_s, u"begintest"_s, u"nowgrade"_s, u"nowClass"_s})
        out.append(r.isNull(c) ? u"<null>"_s : r.text(c));
    return out;
}

// sid -> mLiLun as text ("<null>" for NULL) for one exam.
QMap<int, QString> theoryScores(const QString& exam)
{
    QMap<int, QString> out;
    // A student without a mark row gets no entry, and value() then gives an empty string, which
    // equals neither "<null>" nor "0". A second row for the same student would overwrite the first
    // here, so duplicates have to be checked by counting rows instead.
    for (const core::Record& r :
         testdb::select(u"select sid, mLiLun from mark where ExamName=:e"_s, {{u"e"_s, exam}}))
        out.insert(r.text(u"sid"_s).toInt(),
                   r.isNull(u"mLiLun"_s) ? u"<null>"_s : r.text(u"mLiLun"_s));
    return out;
}

// Plays the student's part by writing into question rows that the permit step has made. If no such
// row exists, the update changes nothing and raises no error, so call it after permitting. The
// exam name is not in the condition, so the same question in two exams of one student would be
// answered in both.
void answer(int sid, int qid, const QStringList& given)
{
    testdb::exec(
        u"update exam set studentAnswer=:a1, studentAnswer2=:a2 where sID=:sid and QID=:qid"_s,
        {{u"a1"_s, given.value(0)}, {u"a2"_s, given.value(1)}, {u"sid"_s, sid}, {u"qid"_s, qid}});
}

// Renames a table to make the next statement on it fail (PostgreSQL cannot prepare DDL).
void ddl(const QString& sql)
{
    core::runScript(sql);
}

// Makes every update of one student's mark rows fail, as a broken row or a server that
// refuses midway would.
void failUpdatesOf(int sid)
{
    // PostgreSQL wants the trigger body in a separate function, while SQLite takes it inline. In
    // both, the condition on old.sid lets updates of other students pass. SQLite's raise(abort)
    // undoes just the failing statement, so updates made earlier in the same transaction disappear
    // only if the code under test rolls back.
    if (testdb::backendName() == u"postgres"_s) {
        ddl(u"create function stop_update() returns trigger language plpgsql as "
            u"$$ begin raise exception 'update stopped'; end $$"_s);
        ddl(u"create trigger stop_update before update on mark for each row "
            u"when (old.sid = %1) execute function stop_update()"_s.arg(sid));
    } else {
        ddl(u"create trigger stop_update before update on mark when old.sid = %1 "
            u"begin select raise(abort, 'update stopped'); end"_s.arg(sid));
    }
}

void allowUpdates()
{
    if (testdb::backendName() == u"postgres"_s) {
        // The trigger goes first because it depends on the function, and PostgreSQL refuses to
        // drop a function that is still in use. There a trigger is also named together with its
        // table, which SQLite does not need.
        ddl(u"drop trigger stop_update on mark"_s);
        ddl(u"drop function stop_update()"_s);
    } else {
        ddl(u"drop trigger stop_update"_s);
    }
}

// Finds the action by object name, not by caption, and fires it without opening the popup. The
// handler runs inside trigger(), so answers to its message boxes must be queued before the call.
void triggerMenu(console::FormMain& w, const char* item)
{
    QAction* action = w.PopupMenuMain->findChild<QAction*>(QLatin1StringView(item));
    // A failed check leaves just this helper. The test is marked as failed but its body carries on
    // after the call.
    QVERIFY2(action, item);
    action->trigger();
}

} // namespace

// Drives the real console windows by clicks and menu actions against a test database, then checks
// both the widgets and the rows written. Qt Test runs init() before each test function, so tests
// share no rows, and the id members below are refilled each time. Failures are provoked by
// renaming a table, deleting the classroom row or installing a trigger, to show that a step is
// stored completely or not at all.
class tst_ExamCycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    void cleanupTestCase() { testdb::tearDown(); }

    void configurationWindowShowsTheRow();
    void configurationWindowStoresThirteenColumns();
    void configurationKeyFilters();
    void configurationTimesAreWholeMinutesHoweverTheyArrive();
    void closingTheConfigurationStoresNothing();
    void fullExamCycle();
    void retakeAsksForTheWholeClass();
    void classIsMatchedExactly();
    void failedPermitLeavesNothing();
    void failedGradingKeepsEveryScore();
    void failedEndKeepsTheLabOpenAndTheScores();
    void endGradesTheStudentsTheGridShows();
    void examWithoutTheoryGradesZero();
    void eorderIsUniformAndRepeatable();
    void menuClearsLoginsAndScores();
    void wholeClassResetIsAllOrNothing();

private:
    // The class 高一/1班 (four students), one student of 高一/2班, and the theory set 基础.
    QList<int> m_class;
    int m_other = 0;
    QList<int>
        m_questions; // single B/2, multiple ABC/4, fill-in 北京|北京市,上海/10, true/false T/1
    void permit(console::FormMain& w, const QString& exam, const QString& set);
};

// Rebuilds the whole fixture, so a test may rename exams, delete rows or end halfway without
// affecting the next one. The second lab, second class and second question set are there to be
// left alone: tests count rows to prove that an action did not spill over to them.
void tst_ExamCycle::init()
{
    testdb::connect();
    testdb::reset();
    testdb::writeSettings(u"lab1"_s);
    testdb::addClassroom(u"lab1"_s, {{u"LiLunTime"_s, u"30"_s}, {u"WinTestTime"_s, u"20"_s}});
    testdb::addClassroom(u"lab2"_s);
    m_class.clear();
    // The numbers are out of order on purpose, so that insertion order and grid order differ.
    // m_class[0] is number 3, [1] is number 1, [2] is number 4 and [3] is number 2. Sorted by
    // number, the grid rows 0 to 3 therefore show m_class[1], [3], [0] and [2].
    for (int no : {3, 1, 4, 2})
        m_class.append(testdb::addStudent(u"高一"_s, u"1班"_s, no, u"学生%1"_s.arg(no)));
    m_other = testdb::addStudent(u"高一"_s, u"2班"_s, 1, u"别班"_s);
    // A fully correct paper is worth 2 + 4 + 10 + 1 = 17 points. The questions are inserted in
    // list order, so their ids ascend, and a query ordered by QID can be compared with this list
    // directly.
    m_questions = {addQuestion(u"基础"_s, 0, u"B"_s, u"甲"_s, u"乙"_s, 2),
                   addQuestion(u"基础"_s, 1, u"ABC"_s, u"甲"_s, u"乙"_s, 4),
                   addQuestion(u"基础"_s, 3, QString(), u"北京|北京市"_s, u"上海"_s, 10),
                   addQuestion(u"基础"_s, 2, u"T"_s, QString(), QString(), 1)};
    // Belongs to another set, so its appearance in a student's paper would show that the set name
    // was ignored.
    addQuestion(u"其它"_s, 0, u"A"_s, QString(), QString(), 5);
    for (const auto& [type, name] : {std::pair{"Englist", "英文一"}, std::pair{"Englist", "英文二"},
                                     std::pair{"Chinese", "中文一"}})
        testdb::exec(u"insert into article (tType, tName, tText) values (:t, :n, 'x')"_s,
                     {{u"t"_s, core::s(type)}, {u"n"_s, core::s(name)}});
    testdb::exec(u"insert into wintest (qName, qtitle) values ('文件一', 't')"_s);
    testdb::exec(u"insert into sheettask (qName, qtitle) values ('表格一', 't')"_s);
}

// Permits login for 高一/1班 with the exam name and theory set, as the two set-up windows
// would leave them.
void tst_ExamCycle::permit(console::FormMain& w, const QString& exam, const QString& set)
{
    // The session is filled directly, without opening the set-up windows, so nothing is written to
    // the classroom row until the button is clicked. The click runs the whole permit step before
    // it returns. Expected message boxes must therefore be answered in the script beforehand, and
    // the window must be in its idle state, since a disabled button ignores clicks.
    w.session.CurExam = exam;
    w.session.CurLilunSet = set;
    w.session.CurGrade = u"高一"_s;
    w.session.CurClass = u"1班"_s;
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
}

void tst_ExamCycle::configurationWindowShowsTheRow()
{
    // Each flag is stored differently to pin down what counts as ticked. Lower-case 't', 'T ' with
    // a trailing blank and empty text all show as unticked, and just the exact 'T' ticks a box.
    testdb::exec(u"update classroom set Englist='t', Chinese='T ', LiLun='T', Windows='T', "
                 u"Excel='', nowExam='期中', nowEnglistText='英文二', nowChineseText='中文', "
                 u"nowLinLunQ='已删除的题库', nowFileTask='文件一', EnglistTime='15', "
                 u"ChineseTime='10' where classroom='lab1'"_s);
    DialogScript dialogs;
    const QString key = u"lab1"_s;
    console::FormChooseQuestion w(&key);
    w.ChosenExam = u"上次"_s;
    // exec() blocks until the dialog closes, so the closing call is queued first and runs once the
    // dialog's own event loop has started. By then the window has loaded the row.
    QTimer::singleShot(0, &w, [&w] { w.reject(); });
    w.exec();
    QCOMPARE((QList<bool>{w.Englist->isChecked(), w.Chinese->isChecked(), w.Lilun->isChecked(),
                          w.Windows->isChecked(), w.Excel->isChecked()}),
             (QList<bool>{false, false, true, true, false}));
    QCOMPARE(w.EditNowExam->text(), u"期中"_s);
    QCOMPARE(w.ComboBoxEnglist->count(), 2);
    QCOMPARE(w.ComboBoxEnglist->currentText(), u"英文二"_s);
    // A stored name that is part of an item's name shows as stored; a deleted set shows empty.
    QCOMPARE(w.ComboBoxChineseText->currentText(), u"中文"_s);
    QCOMPARE(w.ComboBoxLilun->currentText(), QString());
    // The set 基础 has four questions but is listed once, so the two entries are distinct set names.
    QCOMPARE(w.ComboBoxLilun->count(), 2);
    // The expected order is by code point: 其 is U+5176 and 基 is U+57FA. A pinyin collation would
    // put 基 first, and insertion order would too.
    QCOMPARE(w.ComboBoxLilun->itemText(0), u"其它"_s); // sorted by name
    QCOMPARE(w.ComboBoxLilun->itemText(1), u"基础"_s);
    QCOMPARE(w.ComboBoxWindows->currentText(), u"文件一"_s);
    QCOMPARE(w.ComboBoxExcel->currentText(), QString());
    QCOMPARE(w.EditEtime->text(), u"15"_s);
    QCOMPARE(w.EditCtime->text(), u"10"_s);
    QCOMPARE(w.EditlilunTime->text(), u"30"_s);
    QCOMPARE(w.EditWinTime->text(), u"20"_s);
    // The dialog is closed by now, so isVisible() would be false for every field. isVisibleTo()
    // asks whether a field would show if the dialog did. The hidden time fields are still loaded,
    // and they stay hidden even though theory and Windows are ticked here.
    QVERIFY(w.EditEtime->isVisibleTo(&w) && w.EditCtime->isVisibleTo(&w));
    QVERIFY(!w.EditlilunTime->isVisibleTo(&w) && !w.EditWinTime->isVisibleTo(&w) &&
            !w.EditExcelTime->isVisibleTo(&w));
    QCOMPARE(w.ChosenLilun, QString());
    QCOMPARE(w.ChosenExam, u"上次"_s); // not cleared by showing
}

void tst_ExamCycle::configurationWindowStoresThirteenColumns()
{
    // Prepares values that must change and values that must stay. The deleted set name and the 't'
    // are expected to be replaced by empty text on storing, while begintest and testdisk are not
    // the window's columns and have to survive.
    testdb::exec(u"update classroom set nowLinLunQ='已删除的题库', Englist='t', "
                 u"begintest='x', testdisk='d:' where classroom='lab1'"_s);
    DialogScript dialogs;
    QString key = u"lab1"_s;
    console::FormChooseQuestion w(&key);
    QTimer::singleShot(0, &w, [&w] {
        w.EditNowExam->setText(u" 期末 "_s);
        w.Chinese->setChecked(true);
        w.Lilun->setChecked(false);
        w.ComboBoxEnglist->setCurrentIndex(1);
        w.ComboBoxChineseText->setCurrentIndex(0);
        w.ComboBoxExcel->setCurrentIndex(0);
        w.EditCtime->setText(u"8"_s);
        // Despite its name, ButtonCancel is the button that stores: clicking it ends the dialog
        // with Accepted and writes the row.
        QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    });
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    const core::Record r =
        testdb::select(u"select * from classroom where classroom='lab1'"_s).first();
    QStringList got;
    // The first thirteen names are the columns the window writes. The last four, from LiLunTime
    // on, are read to prove that storing leaves them as they were.
    for (const char* c :
         {"Englist", "Chinese", "LiLun", "Windows", "Excel", "nowExam", "nowEnglistText",
          "EnglistTime", "nowChineseText", "ChineseTime", "nowLinLunQ", "nowFileTask",
          "nowSheetTask", "LiLunTime", "WinTestTime", "begintest", "testdisk"}) {
        const QString column = QString::fromLatin1(c);
        got.append(r.isNull(column) ? u"<null>"_s : r.text(column));
    }
    // A ticked component is stored as "T" and an unticked one as empty text, not NULL. The exam
    // name keeps its surrounding blanks, because it is stored exactly as typed.
    QCOMPARE(got, (QStringList{u""_s, u"T"_s, u""_s, u""_s, u""_s, u" 期末 "_s, u"英文二"_s, u""_s,
                               u"中文一"_s, u"8"_s, u""_s, u""_s, u"表格一"_s, u"30"_s, u"20"_s,
                               u"x"_s, u"d:"_s}));
    // Theory unticked: the set name would be stored, but none is handed back.
    QCOMPARE(w.ChosenLilun, QString());
    QCOMPARE(w.ChosenExam, u" 期末 "_s);
    // The other lab's row is untouched.
    QVERIFY(testdb::select(u"select * from classroom where classroom='lab2'"_s)
                .first()
                .isNull(u"nowExam"_s));

    // Theory ticked with a set chosen: handed back.
    QTimer::singleShot(0, &w, [&w] {
        w.Lilun->setChecked(true);
        // The index is looked up by text, so the test does not depend on the position the sort
        // order gives the set.
        w.ComboBoxLilun->setCurrentIndex(w.ComboBoxLilun->findText(u"基础"_s));
        QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    });
    w.exec();
    QCOMPARE(w.ChosenLilun, u"基础"_s);
    QCOMPARE(testdb::select(u"select nowLinLunQ from classroom where classroom='lab1'"_s)
                 .first()
                 .text(0),
             u"基础"_s);

    // A console whose classroom row is missing stores nothing and says why.
    key = u"no-such-lab"_s;
    dialogs.answer();
    QTimer::singleShot(0, &w, [&w] {
        QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
        QVERIFY(w.isVisible()); // still open: nothing was stored
        w.reject();
    });
    w.exec();
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY(dialogs.boxes().first().text.contains(u"no-such-lab"_s));
    // A refused store must not touch the value handed back, so the name from the last successful
    // store is still there.
    QCOMPARE(w.ChosenExam, u" 期末 "_s);
}

void tst_ExamCycle::configurationKeyFilters()
{
    DialogScript dialogs;
    QString key = u"lab1"_s;
    console::FormChooseQuestion w(&key);
    w.show();
    w.EditEtime->clear();
    // The filter works per key: letters, the minus sign, the blank and the full stop are dropped,
    // and the digits around them arrive, which leaves 123.
    QTest::keyClicks(w.EditEtime, u"a1b2-3 ."_s);
    QCOMPARE(w.EditEtime->text(), u"123"_s);
    QTest::keyClick(w.EditEtime, Qt::Key_Backspace);
    QCOMPARE(w.EditEtime->text(), u"12"_s);
    QTest::keyClick(w.EditEtime, Qt::Key_Return);
    QVERIFY(w.isVisible()); // Enter passes and does not press "完 成"
    w.EditlilunTime->clear();
    QTest::keyClicks(w.EditlilunTime, u"x9"_s);
    QCOMPARE(w.EditlilunTime->text(), u"9"_s);

    QGuiApplication::clipboard()->setText(u"7x"_s);
    // Without this check the paste below could pass for the wrong reason, since an empty or
    // unsupported clipboard leaves the field unchanged as well.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"7x"_s); // there is something to paste
    QTest::keyClick(w.EditEtime, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.EditEtime->text(), u"12"_s);

    w.ComboBoxEnglist->setCurrentIndex(0);
    // The combo box has an editable line, but its text may change just by picking an entry.
    // Typing, Backspace, paste and Delete are each tried, and the name must come through all four
    // unaltered.
    QTest::keyClicks(w.ComboBoxEnglist->lineEdit(), u"abc"_s);
    QTest::keyClick(w.ComboBoxEnglist->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(w.ComboBoxEnglist->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.ComboBoxEnglist->lineEdit(), Qt::Key_Delete);
    QCOMPARE(w.ComboBoxEnglist->currentText(), u"英文一"_s);
    // Picking with the arrow keys still works.
    QTest::keyClick(w.ComboBoxEnglist->lineEdit(), Qt::Key_Down);
    QCOMPARE(w.ComboBoxEnglist->currentText(), u"英文二"_s);
    w.reject();
}

void tst_ExamCycle::configurationTimesAreWholeMinutesHoweverTheyArrive()
{
    DialogScript dialogs;
    QString key = u"lab1"_s;
    console::FormChooseQuestion w(&key);
    w.show();
    w.EditEtime->setText(u"1"_s);
    w.EditEtime->setCursorPosition(1);

    // An input method commits its text without a key press.
    QInputMethodEvent fullWidth;
    // Full-width digits are digits to Unicode, so a test such as QChar::isDigit() would let them
    // in. The field accepts ASCII digits alone: the commit is refused as a whole and the text
    // stays "1".
    fullWidth.setCommitString(u"１０"_s);
    QCoreApplication::sendEvent(w.EditEtime, &fullWidth);
    QCOMPARE(w.EditEtime->text(), u"1"_s);
    QInputMethodEvent digit;
    digit.setCommitString(u"5"_s);
    QCoreApplication::sendEvent(w.EditEtime, &digit);
    QCOMPARE(w.EditEtime->text(), u"15"_s);

    // The context menu pastes without a key press too.
    const std::unique_ptr<QMenu> menu(w.EditEtime->createStandardContextMenu());
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().startsWith(u"&Paste"_s))
            paste = a;
    QVERIFY(paste);
    for (const QString& pasted : {u"１０"_s, u"x"_s, u"-"_s, u"1000"_s}) {
        QGuiApplication::clipboard()->setText(pasted);
        w.EditEtime->setCursorPosition(2);
        // Qt decides whether Paste is enabled when it builds the menu, from the clipboard at that
        // moment. The clipboard changes afterwards, so the action is enabled by hand; a disabled
        // action would ignore trigger() and the check would prove nothing.
        paste->setEnabled(true);
        paste->trigger();
        QCOMPARE(w.EditEtime->text(), u"15"_s);
    }
    QGuiApplication::clipboard()->setText(u"0"_s);
    paste->setEnabled(true);
    paste->trigger();
    QCOMPARE(w.EditEtime->text(), u"150"_s); // digits still paste

    // What is stored is checked again: a time from the row as it stood, or set in code,
    // never met the validator.
    testdb::exec(u"update classroom set nowExam='原来', EnglistTime='５', Englist='T' "
                 u"where classroom='lab1'"_s);
    // Hiding and showing the window makes it read the row again. The full-width ５ gets into the
    // field this way because a validator checks editing, not text set by the program.
    w.hide();
    w.show();
    QCOMPARE(w.EditEtime->text(), u"５"_s);
    w.Chinese->setChecked(true);
    w.EditCtime->setText(u"10"_s);
    w.EditNowExam->setText(u"新的"_s);
    dialogs.answer();
    QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Refusal);
    // The message must quote the offending value. A full-width ５ looks almost like a valid 5, so
    // naming the field alone would leave the user puzzled.
    QVERIFY2(dialogs.boxes().first().text.contains(u"英文打字时间“５”"_s),
             qPrintable(dialogs.boxes().first().text));
    QVERIFY(w.isVisible());
    // The other fields were valid and changed, yet the old exam name is still stored: one bad time
    // stops the whole row, not just its own column.
    QCOMPARE(
        testdb::select(u"select nowExam from classroom where classroom='lab1'"_s).first().text(0),
        u"原来"_s);

    // Zero consists of digits and so passes the key filter, but an exam part of zero minutes is
    // refused on storing.
    w.EditEtime->setText(u"0"_s);
    dialogs.answer();
    QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    QVERIFY(w.isVisible());

    // A ticked component needs its time; an unticked one may leave it empty.
    w.EditEtime->clear();
    dialogs.answer();
    QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 3);
    QVERIFY(dialogs.boxes().last().text.contains(u"英文打字时间没有填写"_s));
    w.Englist->setChecked(false);
    QTest::mouseClick(w.ButtonCancel, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    const core::Record r =
        testdb::select(u"select * from classroom where classroom='lab1'"_s).first();
    QCOMPARE(r.text(u"nowExam"_s), u"新的"_s);
    // The empty time of the unticked component is stored as empty text, while the ticked one keeps
    // its 10 minutes.
    QCOMPARE(r.text(u"EnglistTime"_s), QString());
    QCOMPARE(r.text(u"ChineseTime"_s), u"10"_s);
}

void tst_ExamCycle::closingTheConfigurationStoresNothing()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    w.formChooseQuestion->ChosenExam = u"上次"_s;
    // The click below does not return until the dialog has closed, so its edits are queued first.
    // Using the dialog as the timer's context ties the callback to its lifetime.
    QTimer::singleShot(0, w.formChooseQuestion, [&w] {
        w.formChooseQuestion->Englist->setChecked(true);
        w.formChooseQuestion->EditNowExam->setText(u"改了"_s);
        w.formChooseQuestion->close(); // the title bar's close button
    });
    QTest::mouseClick(w.BitBtnAddQuestion, Qt::LeftButton);
    QVERIFY(testdb::select(u"select * from classroom where classroom='lab1'"_s)
                .first()
                .isNull(u"Englist"_s));
    // After a plain close no theory set reaches the session, but the exam name does: the console
    // takes over whatever ChosenExam held before, here the earlier name. The title stays at its
    // default because no set was chosen.
    QCOMPARE(w.session.CurLilunSet, QString());
    QCOMPARE(w.session.CurExam, u"上次"_s);
    QCOMPARE(w.windowTitle(), u"考试系统"_s);
}

void tst_ExamCycle::fullExamCycle()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    QCOMPARE(examButtons(w), kIdle);

    QTimer::singleShot(0, w.formChooseQuestion, [&w] {
        console::FormChooseQuestion* f = w.formChooseQuestion;
        f->EditNowExam->setText(u"期中"_s);
        f->Lilun->setChecked(true);
        f->ComboBoxLilun->setCurrentIndex(f->ComboBoxLilun->findText(u"基础"_s));
        QTest::mouseClick(f->ButtonCancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.BitBtnAddQuestion, Qt::LeftButton);
    QCOMPARE(w.session.CurExam, u"期中"_s);
    QCOMPARE(w.session.CurLilunSet, u"基础"_s);
    // The title names the chosen question set, not the exam.
    QCOMPARE(w.windowTitle(), u"当前测试:--->    基础"_s);
    QCOMPARE(classroomState(), (QStringList{u"期中"_s, u"<null>"_s, u"<null>"_s, u"<null>"_s}));

    QTimer::singleShot(0, w.formChooseStudents, [&w] {
        console::FormChooseStudents* f = w.formChooseStudents;
        // Column 1 of this grid holds the class name, so the row is found by its content and the
        // test does not depend on how grades and classes are sorted.
        for (int r = 0; r < f->DBGrid1->rowCount(); ++r)
            if (f->DBGrid1->item(r, 1)->text() == u"1班"_s)
                f->DBGrid1->selectRow(r);
        QTest::mouseClick(f->Buttonok, Qt::LeftButton);
    });
    QTest::mouseClick(w.BitBtnAddstudents, Qt::LeftButton);
    QCOMPARE(w.StringGridShow->rowCount(), 4);
    QCOMPARE(classroomState().at(2), u"<null>"_s); // choosing a class writes nothing

    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 0);
    QCOMPARE(examButtons(w), kPermitted);
    // Permitting login already writes 开始 to begintest, together with the grade and class. Pressing
    // the begin button later leaves that text as it is.
    QCOMPARE(classroomState(), (QStringList{u"期中"_s, u"开始"_s, u"高一"_s, u"1班"_s}));
    QCOMPARE(testdb::count(u"mark where ExamName='期中'"_s), 4);
    QCOMPARE(testdb::count(u"mark where sid=:s"_s, {{u"s"_s, m_other}}), 0);
    // Every student has every question of the set once, and nothing else.
    for (int sid : m_class) {
        const core::Rows rows = testdb::select(
            u"select QID, Eorder from exam where sID=:s and ExamName='期中' order by QID"_s,
            {{u"s"_s, sid}});
        QList<int> qids;
        for (const core::Record& r : rows) {
            qids.append(r.text(u"QID"_s).toInt());
            const int order = r.text(u"Eorder"_s).toInt();
            QVERIFY(order >= 0 && order <= 9999);
        }
        // Comparing the whole list catches several faults at once: a question left out, one given
        // twice, or one from the set 其它.
        QCOMPARE(qids, m_questions);
    }
    QCOMPARE(testdb::count(u"exam"_s), 16);
    QCOMPARE(w.ProgressBarMain->maximum(), 16); // questions × students
    QCOMPARE(w.ProgressBarMain->value(), 0);
    QCOMPARE(w.StringGridShow->rowCount(), 4);
    QCOMPARE(w.gridRows().first().text(u"ExamName"_s), u"期中"_s);

    // The students answer; the last one never opens the paper.
    answer(m_class[0], m_questions[0], {u"B"_s});
    // Together with the two lines after it this gives a perfect paper: 2 + 4 + 10 + 1 = 17. The
    // first blank is answered with 北京市, the second accepted spelling, so alternatives after | must
    // earn full points.
    answer(m_class[0], m_questions[1], {u"ABC"_s});
    answer(m_class[0], m_questions[2], {u"北京市"_s, u"上海"_s});
    answer(m_class[0], m_questions[3], {u"T"_s});
    answer(m_class[1], m_questions[0], {u"b"_s});
    answer(m_class[1], m_questions[1], {u"BC"_s});
    answer(m_class[1], m_questions[2], {u"北京"_s});
    answer(m_class[1], m_questions[3], {u"F"_s});
    // Taking away the question rows leaves this student with a mark row alone. That differs from
    // m_class[2], whose question rows exist but are unanswered; both must end up with 0.
    testdb::exec(u"delete from exam where sID=:s"_s, {{u"s"_s, m_class[3]}});

    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    QCOMPARE(examButtons(w), kBegun);
    QVERIFY(w.TimerShow->isActive());
    QCOMPARE(classroomState().at(1), u"开始"_s);

    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 0);
    const QMap<int, QString> scores = theoryScores(u"期中"_s);
    QCOMPARE(scores.value(m_class[0]), u"17"_s);
    QCOMPARE(scores.value(m_class[1]), u"6"_s);
    QCOMPARE(scores.value(m_class[2]), u"0"_s);
    QCOMPARE(scores.value(m_class[3]), u"0"_s); // no answer rows: 0, not NULL
    QCOMPARE(examButtons(w), kIdle);
    QVERIFY(!w.TimerShow->isActive());
    // Ending clears begintest, grade and class to empty text and keeps the exam name.
    QCOMPARE(classroomState(), (QStringList{u"期中"_s, u""_s, u""_s, u""_s}));
    QCOMPARE(w.ProgressBarMain->value(), 0);
    // The grid shows the scores (column 8), ordered by student number.
    QCOMPARE(w.StringGridShow->item(0, 4)->text(), u"学生1"_s);
    // Row 0 is student number 1, which is m_class[1] with 6 points. Row 2 is number 3, m_class[0],
    // with 17.
    QCOMPARE(w.StringGridShow->item(0, 8)->text(), u"6"_s);
    QCOMPARE(w.StringGridShow->item(2, 8)->text(), u"17"_s);
}

void tst_ExamCycle::retakeAsksForTheWholeClass()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    permit(w, u"期中"_s, u"基础"_s);
    answer(m_class[0], m_questions[0], {u"B"_s});
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(theoryScores(u"期中"_s).value(m_class[0]), u"2"_s);
    const QStringList ended = classroomState();

    // No: nothing changes.
    dialogs.answer(QMessageBox::No);
    // The session still holds exam, set and class after the end, so the button can be pressed
    // again without choosing anything anew.
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().at(0).kind, gui::Dialogs::Kind::Confirm);
    QCOMPARE(dialogs.boxes().at(0).text,
             u"本班已经考过这张试卷,是否要重考一次,重考会清除以前考试成绩？？？"_s);
    QCOMPARE(dialogs.boxes().at(0).defaultButton, QMessageBox::No);
    QCOMPARE(theoryScores(u"期中"_s).value(m_class[0]), u"2"_s);
    QCOMPARE(testdb::count(u"exam where studentAnswer='B'"_s), 1);
    QCOMPARE(classroomState(), ended);
    QCOMPARE(examButtons(w), kIdle);

    // The first student of the list has no row, another has: still a re-take.
    testdb::exec(u"delete from mark where sid=:s"_s, {{u"s"_s, m_class[0]}});
    dialogs.answer(QMessageBox::Yes);
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(examButtons(w), kPermitted);
    // Yes: exactly one fresh row set per student.
    QCOMPARE(testdb::count(u"mark where ExamName='期中'"_s), 4);
    QCOMPARE(testdb::select(u"select count(distinct sid) from mark where ExamName='期中'"_s)
                 .first()
                 .text(0)
                 .toInt(),
             4);
    QCOMPARE(testdb::count(u"mark where mLiLun is not null"_s), 0);
    QCOMPARE(testdb::count(u"exam"_s), 16);
    QCOMPARE(testdb::count(u"exam where studentAnswer is not null"_s), 0);
    QCOMPARE(classroomState(), (QStringList{u"期中"_s, u"开始"_s, u"高一"_s, u"1班"_s}));

    // The same exam name for another class leaves this class's rows alone.
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    w.session.CurGrade = u"高一"_s;
    w.session.CurClass = u"2班"_s;
    w.session.CurExam = u"期中"_s;
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    // The four rows of the first class remain and the single student of the other class adds one,
    // giving 5 mark rows. The question rows grow likewise from 16 to 16 + 4 = 20.
    QCOMPARE(testdb::count(u"mark where ExamName='期中'"_s), 5);
    QCOMPARE(testdb::count(u"exam"_s), 20);
}

void tst_ExamCycle::classIsMatchedExactly()
{
    // In SQL's LIKE, _ stands for one character and % for any run of them. Searched as a pattern,
    // 1_班 would also match 1a班. The student in grade 高% would match 高一 if the stored value were
    // taken as the pattern. One mark row for the exact student rules out both.
    const int exact = testdb::addStudent(u"高一"_s, u"1_班"_s, 1, u"下划线班"_s);
    testdb::addStudent(u"高一"_s, u"1a班"_s, 1, u"别的班"_s);
    testdb::addStudent(u"高%"_s, u"1_班"_s, 1, u"百分号级"_s);
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    w.session.CurExam = u"期中"_s;
    w.session.CurGrade = u"高一"_s;
    w.session.CurClass = u"1_班"_s;
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    const core::Rows marks = testdb::select(u"select sid from mark"_s);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.first().text(0).toInt(), exact);

    // A class with no students (or none chosen) is refused before anything is written.
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    w.session.CurGrade.clear();
    w.session.CurClass.clear();
    dialogs.answer();
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Refusal);
    QCOMPARE(dialogs.boxes().first().text, u"还没有选择学生"_s);
    QCOMPARE(examButtons(w), kIdle);
}

void tst_ExamCycle::failedPermitLeavesNothing()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // The classroom row is written last; when it fails, the rows before it go too.
    ddl(u"alter table classroom rename to classroom_away"_s);
    dialogs.answer();
    permit(w, u"期中"_s, u"基础"_s);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
    QCOMPARE(dialogs.boxes().first().text, u"数据库操作失败。"_s);
    QVERIFY(dialogs.boxes().first().details.contains(u"classroom"_s, Qt::CaseInsensitive));
    ddl(u"alter table classroom_away rename to classroom"_s);
    QCOMPARE(testdb::count(u"mark"_s), 0);
    QCOMPARE(testdb::count(u"exam"_s), 0);
    QCOMPARE(examButtons(w), kIdle);
    QCOMPARE(w.ProgressBarMain->value(), 0);
    QVERIFY(w.isEnabled());

    // Pressing again starts clean: no re-take question.
    QTest::mouseClick(w.BitBtnprepare, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(testdb::count(u"exam"_s), 16);

    // A confirmed re-take that fails keeps the earlier exam's rows and scores.
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    answer(m_class[0], m_questions[0], {u"B"_s});
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    ddl(u"alter table classroom rename to classroom_away"_s);
    // Two boxes will appear in this order, the re-take question and then the error, so two answers
    // are queued. With the box from the first failure that makes 3.
    dialogs.answer(QMessageBox::Yes);
    dialogs.answer();
    permit(w, u"期中"_s, u"基础"_s);
    ddl(u"alter table classroom_away rename to classroom"_s);
    QCOMPARE(dialogs.boxes().size(), 3);
    QCOMPARE(theoryScores(u"期中"_s).value(m_class[0]), u"2"_s);
    QCOMPARE(testdb::count(u"exam where studentAnswer='B'"_s), 1);
    QCOMPARE(testdb::count(u"mark"_s), 4);

    // A console whose classroom row is gone: the permission would never reach the students.
    testdb::exec(u"delete from classroom where classroom='lab1'"_s);
    // The earlier rows are removed so that the re-take question does not come up; the one box
    // expected here is the one about the classroom row.
    testdb::exec(u"delete from mark"_s);
    testdb::exec(u"delete from exam"_s);
    dialogs.answer();
    permit(w, u"期中"_s, u"基础"_s);
    QCOMPARE(dialogs.boxes().size(), 4);
    QCOMPARE(dialogs.boxes().last().text, admin::missingClassroomText(u"lab1"_s));
    QCOMPARE(testdb::count(u"mark"_s), 0);
    QCOMPARE(examButtons(w), kIdle);
}

void tst_ExamCycle::failedGradingKeepsEveryScore()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    permit(w, u"期中"_s, u"基础"_s);
    for (int sid : m_class)
        answer(sid, m_questions[0], {u"B"_s});
    // 50 is a marker that grading cannot produce: each student has only the 2-point question
    // right, so a graded row reads 2. Any row still at 50 was left alone or rolled back.
    testdb::exec(u"update mark set mLiLun=50"_s);
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);

    // Stopped after the first student: nothing of the pass stays.
    const QList<qint64> sids(m_class.begin(), m_class.end());
    QVERIFY_THROWS_EXCEPTION(core::Failure,
                             admin::gradeStudents(sids, u"期中"_s, [](qint64 done, qint64) {
                                 // Progress is counted in questions, and each student has four. A
                                 // count above 4 means the first student is through and the second
                                 // has begun, so a score is already there to be undone. Throwing
                                 // from the callback breaks off the pass at that point.
                                 if (done > 4)
                                     throw core::Failure(u"stop"_s);
                             }));
    QCOMPARE(testdb::count(u"mark where mLiLun=50"_s), 4);

    // In the window: the error box, the scores as they were, "考毕收卷" still offered.
    ddl(u"alter table questions rename to questions_away"_s);
    dialogs.answer();
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    ddl(u"alter table questions_away rename to questions"_s);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
    QCOMPARE(testdb::count(u"mark where mLiLun=50"_s), 4);
    QCOMPARE(examButtons(w), kBegun);
    QCOMPARE(classroomState().at(2), u"高一"_s);

    // With the table back, the same button completes the end, so a failed attempt needs no repair
    // in the window.
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(testdb::count(u"mark where mLiLun=2"_s), 4);
}

void tst_ExamCycle::failedEndKeepsTheLabOpenAndTheScores()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    permit(w, u"期中"_s, u"基础"_s);
    for (int sid : m_class)
        answer(sid, m_questions[0], {u"B"_s});
    testdb::exec(u"update mark set mLiLun=50"_s);
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    // Taken while the exam runs, so the state after the failed end can be compared as a whole.
    const QStringList open = classroomState();

    // The classroom row is written after the scores; when it fails, the scores go back
    // too, and the console goes on showing a running exam, as the lab has one.
    ddl(u"alter table classroom rename to classroom_away"_s);
    dialogs.answer();
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    ddl(u"alter table classroom_away rename to classroom"_s);
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
    QCOMPARE(testdb::count(u"mark where mLiLun=50"_s), 4);
    QCOMPARE(examButtons(w), kBegun);
    QCOMPARE(classroomState(), open);
    QVERIFY(w.TimerShow->isActive());
    QCOMPARE(w.ProgressBarMain->value(), 0);

    // The same when the console's classroom row is gone.
    const core::Record room =
        testdb::select(u"select * from classroom where classroom='lab1'"_s).first();
    testdb::exec(u"delete from classroom where classroom='lab1'"_s);
    dialogs.answer();
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().last().text, admin::missingClassroomText(u"lab1"_s));
    QCOMPARE(testdb::count(u"mark where mLiLun=50"_s), 4);
    QCOMPARE(examButtons(w), kBegun);

    // Restores just the four columns that describe the running exam. That is enough for the end to
    // find the lab again and close it without another message box.
    testdb::addClassroom(u"lab1"_s, {{u"nowExam"_s, room.text(u"nowExam"_s)},
                                     {u"begintest"_s, room.text(u"begintest"_s)},
                                     {u"nowgrade"_s, room.text(u"nowgrade"_s)},
                                     {u"nowClass"_s, room.text(u"nowClass"_s)}});
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(testdb::count(u"mark where mLiLun=2"_s), 4);
    QCOMPARE(examButtons(w), kIdle);
    QCOMPARE(classroomState(), (QStringList{u"期中"_s, u""_s, u""_s, u""_s}));
}

void tst_ExamCycle::endGradesTheStudentsTheGridShows()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    permit(w, u"期中"_s, u"基础"_s);
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    answer(m_class[0], m_questions[0], {u"B"_s});
    QCOMPARE(w.StringGridShow->rowCount(), 4);

    // A refresh fails: the grid shows nobody, and the end must not grade a list from before.
    ddl(u"alter table students rename to students_away"_s);
    dialogs.answer();
    w.RefreshGrid();
    QCOMPARE(dialogs.boxes().size(), 1);
    // Not just the table widget but the rows behind it must be empty. If the old rows were kept,
    // the end could grade students who are no longer shown.
    QVERIFY(w.gridRows().isEmpty());
    // The end reads the grid again and hits the same absent table, so a second error box is
    // expected.
    dialogs.answer();
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().last().kind, gui::Dialogs::Kind::Error);
    QCOMPARE(testdb::count(u"mark where mLiLun is not null"_s), 0);
    QCOMPARE(examButtons(w), kBegun);
    QVERIFY(w.TimerShow->isActive());
    ddl(u"alter table students_away rename to students"_s);

    // A student who joined late is listed when the end reads the grid, and graded with it.
    const int late = testdb::addStudent(u"高一"_s, u"1班"_s, 5, u"迟到"_s);
    // The late student has a mark row but no question rows, so the expected score is 0, while
    // m_class[0] gets 2 for the one right answer.
    testdb::exec(u"insert into mark (sid, ExamName) values (:s, '期中')"_s, {{u"s"_s, late}});
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(dialogs.boxes().size(), 2);
    // Nobody refreshed the grid after the failed attempt, so the five rows come from the end's own
    // reading.
    QCOMPARE(w.StringGridShow->rowCount(), 5);
    const QMap<int, QString> scores = theoryScores(u"期中"_s);
    QCOMPARE(scores.value(m_class[0]), u"2"_s);
    QCOMPARE(scores.value(late), u"0"_s);
    QCOMPARE(examButtons(w), kIdle);
}

void tst_ExamCycle::examWithoutTheoryGradesZero()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    permit(w, u"期末"_s, QString());
    QCOMPARE(testdb::count(u"mark where ExamName='期末'"_s), 4);
    // With no theory set there is nothing to hand out, yet each student gets a mark row, which the
    // end then fills with 0.
    QCOMPARE(testdb::count(u"exam"_s), 0);
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(testdb::count(u"mark where mLiLun=0"_s), 4);

    // Without an exam name every paper would be empty and graded 0: refused, nothing made.
    const qsizetype before = dialogs.boxes().size();
    dialogs.answer();
    permit(w, QString(), QString());
    QCOMPARE(dialogs.boxes().size(), before + 1);
    QCOMPARE(dialogs.boxes().last().text, u"还没有选择试题，请先点“选择试题”"_s);
    QCOMPARE(testdb::count(u"mark where ExamName=''"_s), 0);
}

void tst_ExamCycle::eorderIsUniformAndRepeatable()
{
    admin::EorderGenerator a;
    admin::EorderGenerator b;
    QList<int> buckets(10, 0);
    for (int i = 0; i < 100000; ++i) {
        const int v = a.next();
        // Two separate generators must agree on each draw, so the sequence depends on a fixed
        // start and not on time or shared state.
        QCOMPARE(v, b.next());
        QVERIFY(v >= 0 && v <= 9999);
        // The range check before this line keeps the index within 0 to 9: a draw of 9999 gives
        // 9999 / 1000 = 9.
        ++buckets[v / 1000];
    }
    for (int n : buckets)
        QVERIFY2(n > 9500 && n < 10500, qPrintable(QString::number(n)));

    // Two consoles started afresh draw the same orders for the same class.
    QList<QStringList> runs;
    for (int run = 0; run < 2; ++run) {
        // Both tables are emptied so that the second run meets no earlier exam; otherwise the
        // re-take question would appear. The window is built inside the loop because a fresh
        // console has to start the sequence from its beginning.
        testdb::exec(u"delete from exam"_s);
        testdb::exec(u"delete from mark"_s);
        testdb::exec(u"update classroom set nowgrade=''"_s); // no open exam to restore
        DialogScript dialogs;
        console::FormMain w;
        w.show();
        permit(w, u"期中"_s, u"基础"_s);
        QCOMPARE(dialogs.boxes().size(), 0);
        QStringList orders;
        for (const core::Record& r : testdb::select(u"select Eorder from exam order by Eid"_s))
            orders.append(r.text(0));
        runs.append(orders);
    }
    QCOMPARE(runs.at(0).size(), 16);
    QCOMPARE(runs.at(0), runs.at(1));
}

void tst_ExamCycle::menuClearsLoginsAndScores()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // With no rows listed the menu changes nothing and asks nothing but the confirmation.
    triggerMenu(w, "NClearOne");
    dialogs.answer(QMessageBox::Yes);
    triggerMenu(w, "N8");
    QCOMPARE(dialogs.boxes().size(), 1);

    QStringList captions;
    for (QAction* a : w.PopupMenuMain->actions())
        captions.append(a->isSeparator() ? u"-"_s : a->text());
    QCOMPARE(captions,
             (QStringList{u"初始化当前考生登陆"_s, u"初始化全部考生登陆"_s, u"-"_s,
                          u"初始化当前考生英文"_s, u"初始化当前考生中文"_s, u"初始化当前考生理论"_s,
                          u"初始化当前考生Windows"_s, u"初始化当前考生Excel"_s, u"-"_s,
                          u"初始化全部成绩"_s, u"-"_s, u"查看记录"_s, u"打开交卷的工作簿"_s}));

    permit(w, u"期中"_s, u"基础"_s);
    answer(m_class[0], m_questions[0], {u"B"_s});
    testdb::exec(u"update mark set mEnglist=80, mChinese=70, mLiLun=99, mSystem=10, mExcel=20, "
                 u"loginIP='PC01', logindatetime='2026-12-13 09:00'"_s);
    testdb::addStudent(u"高一"_s, u"3班"_s, 1, u"旁观"_s);
    // A student of another class with the same exam name. Updates that select by exam name alone
    // would hit this row, so it is checked at the end.
    testdb::exec(u"insert into mark (sid, ExamName, mEnglist, loginIP) "
                 u"values (:s, '期中', 60, 'PC09')"_s,
                 {{u"s"_s, m_other}});
    w.RefreshGrid();
    // Row 2 of the grid is the student numbered 3, the first one added.
    w.StringGridShow->selectRow(2);
    QCOMPARE(w.StringGridShow->item(2, 0)->text(), QString::number(m_class[0]));

    triggerMenu(w, "NClearOne");
    const core::Record first =
        testdb::select(u"select * from mark where sid=:s"_s, {{u"s"_s, m_class[0]}}).first();
    QCOMPARE(first.text(u"loginIP"_s), QString());
    // Clearing a login writes empty text, not NULL, unlike the score items below, which set their
    // column to NULL.
    QVERIFY(!first.isNull(u"loginIP"_s) && !first.isNull(u"logindatetime"_s));
    QCOMPARE(testdb::count(u"mark where loginIP='PC01'"_s), 3);
    QCOMPARE(w.StringGridShow->item(2, 11)->text(), QString());

    const QList<std::pair<const char*, const char*>> single{
        {"N1", "mEnglist"}, {"N4", "mChinese"}, {"N6", "mSystem"}, {"Excel1", "mExcel"}};
    for (const auto& [item, column] : single) {
        // The row is selected anew for each item, so the test does not rely on the selection
        // surviving the previous one.
        w.StringGridShow->selectRow(2);
        triggerMenu(w, item);
        QCOMPARE(
            testdb::count(u"mark where %1 is null and sid<>:o"_s.arg(QLatin1StringView(column)),
                          {{u"o"_s, m_other}}),
            1);
    }
    // A theory reset, then the end of the exam grades the stored answers again.
    w.StringGridShow->selectRow(2);
    triggerMenu(w, "N5");
    QCOMPARE(theoryScores(u"期中"_s).value(m_class[0]), u"<null>"_s);
    // The theory reset removed the score but not the answer. Ending the exam again therefore
    // brings back 2, and not the 99 that was written by hand.
    QTest::mouseClick(w.BitBtnBegin, Qt::LeftButton);
    QTest::mouseClick(w.BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(theoryScores(u"期中"_s).value(m_class[0]), u"2"_s);

    // Whole class: No changes nothing; Yes changes every listed student and no one else.
    dialogs.answer(QMessageBox::No);
    triggerMenu(w, "N2");
    QCOMPARE(dialogs.boxes().last().text, u"清除全班学生登陆信息？？？"_s);
    QCOMPARE(dialogs.boxes().last().defaultButton, QMessageBox::No);
    QCOMPARE(testdb::count(u"mark where loginIP='PC01'"_s), 3);
    dialogs.answer(QMessageBox::Yes);
    triggerMenu(w, "N2");
    // Three logins are cleared now and one was cleared earlier, which makes 4. The row with PC09
    // is not among them.
    QCOMPARE(testdb::count(u"mark where loginIP=''"_s), 4);
    dialogs.answer(QMessageBox::Yes);
    triggerMenu(w, "N8");
    QCOMPARE(dialogs.boxes().last().kind, gui::Dialogs::Kind::Confirm);
    QCOMPARE(dialogs.boxes().last().defaultButton, QMessageBox::No);
    QCOMPARE(testdb::count(u"mark where mEnglist is null and mChinese is null and "
                           u"mLiLun is null and mSystem is null and mExcel is null"_s),
             4);
    QCOMPARE(testdb::count(u"mark where sid=:s and mEnglist=60 and loginIP='PC09'"_s,
                           {{u"s"_s, m_other}}),
             1);
    // Answers stay for the next grading.
    QCOMPARE(testdb::count(u"exam where studentAnswer='B'"_s), 1);
}

void tst_ExamCycle::wholeClassResetIsAllOrNothing()
{
    DialogScript dialogs;
    console::FormMain w;
    w.show();
    permit(w, u"期中"_s, u"基础"_s);
    // These values are written before the trigger is installed, because afterwards this update
    // would fail as well.
    testdb::exec(u"update mark set mEnglist=80, mLiLun=99, loginIP='PC01', "
                 u"logindatetime='2026-12-13 09:00'"_s);
    w.RefreshGrid();
    // The student numbered 4 is listed last: the ones before would already be reset.
    QCOMPARE(w.StringGridShow->item(3, 0)->text(), QString::number(m_class[2]));
    // The refused student is the last in the grid, so a reset without a transaction would leave
    // the three before already cleared, and the count of 4 below would drop to 1.
    failUpdatesOf(m_class[2]);
    for (const char* item : {"N8", "N2"}) {
        // The first answer confirms the question and the second closes the error box that follows.
        dialogs.answer(QMessageBox::Yes);
        dialogs.answer();
        triggerMenu(w, item);
        QCOMPARE(dialogs.boxes().last().kind, gui::Dialogs::Kind::Error);
        QCOMPARE(testdb::count(u"mark where mEnglist=80 and mLiLun=99 and loginIP='PC01'"_s), 4);
    }
    allowUpdates();
    dialogs.answer(QMessageBox::Yes);
    triggerMenu(w, "N8");
    QCOMPARE(testdb::count(u"mark where mEnglist is null and mLiLun is null"_s), 4);
    // Resetting the scores leaves the login data alone; the two whole-class items are independent
    // of each other.
    QCOMPARE(testdb::count(u"mark where loginIP='PC01'"_s), 4);
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in this source file, and moc's code must see the
// class definition.
QTEST_MAIN(tst_ExamCycle)
#include "tst_examcycle.moc"
