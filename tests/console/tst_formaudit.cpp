// SPDX-License-Identifier: GPL-3.0-or-later
// The grid menu's "查看记录" and "打开交卷的工作簿", on real widgets.
#include "core/text.h"
#include "formaudit.h"
#include "formmain.h"
#include "support/dialogscript.h"
#include "support/testdb.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

using core::s;

namespace {

// init() stores this name as the lab's current exam and in the mark and exam rows of both
// students, so that they all belong together.
const QString kExam = s("期中");

// Finds a menu entry by its object name, so the tests do not depend on the caption, and triggers
// it without opening the menu. The check stops a wrong name before the null action is used.
void trigger(console::FormMain& w, const char* item)
{
    QAction* action = w.PopupMenuMain->findChild<QAction*>(QLatin1StringView(item));
    QVERIFY2(action, item);
    action->trigger();
}

// Reads the mark id back from the database, as the insert does not return it. Works because init()
// gives each student exactly one mark row; first() needs that row to exist.
int markOf(int sid)
{
    return testdb::select(QStringLiteral("select mID from mark where sid=:s"),
                          {{QStringLiteral("s"), sid}})
        .first()
        .text(0)
        .toInt();
}

// Stores one hand-in the way the tables hold it: a head row that ties the token to the mark, then
// one row per file under the same token. Each call needs a token of its own, and a later call for
// the same mark counts as the newer hand-in.
void handIn(const QString& token, int mid, const QList<std::pair<QString, QByteArray>>& files)
{
    testdb::exec(QStringLiteral("insert into sheethandin (token, mID, classroom) values (:t, :m, "
                                "'lab1')"),
                 {{QStringLiteral("t"), token}, {QStringLiteral("m"), mid}});
    for (const auto& [name, bytes] : files)
        testdb::exec(QStringLiteral("insert into sheethandinfile (token, filename, filevalue) "
                                    "values (:t, :n, :v)"),
                     {{QStringLiteral("t"), token},
                      {QStringLiteral("n"), name},
                      {QStringLiteral("v"), bytes}});
}

// Reads one column from top to bottom. Each cell asked for must hold an item, since the pointer is
// used unchecked; an empty text is fine.
QStringList column(const QTableWidget* grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out.append(grid->item(r, c)->text());
    return out;
}

} // namespace

// Checks two entries of the console's grid menu against rows written straight into the database.
// init() leaves an exam in progress with two students, so a new FormMain comes up with both in its
// grid. Each test adds its data, shows the window, selects a row and triggers the entry; data that
// the grid itself shows has to be stored before the window reads it.
class tst_FormAudit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TESTDB_SETUP(true); }
    void init();
    // The opener is static and the test's lambda refers to a local list, so it must not outlive
    // the test that set it.
    void cleanup() { console::FormMain::setWorkbookOpener({}); }
    void cleanupTestCase() { testdb::tearDown(); }

    void recordWindowShowsTheStudentsRows();
    void typingRecordsAndTheirFlags();
    void handInOpensTheLastWorkbooks();

private:
    int m_first = 0;  // 学号 1, the grid's first row
    int m_second = 0; // 学号 2
};

void tst_FormAudit::init()
{
    testdb::reset();
    testdb::writeSettings(QStringLiteral("lab1"));
    // An exam in progress, which the console restores at start-up.
    testdb::addClassroom(QStringLiteral("lab1"), {{QStringLiteral("nowgrade"), s("高一")},
                                                  {QStringLiteral("nowClass"), s("1班")},
                                                  {QStringLiteral("nowExam"), kExam},
                                                  {QStringLiteral("begintest"), s("开始")}});
    // Added in reverse, so that grid row 0 is the student with number 1 only if the grid sorts by
    // number. The tests rely on that when they select row 0.
    m_second = testdb::addStudent(s("高一"), s("1班"), 2, s("李欣怡"), s("女"));
    m_first = testdb::addStudent(s("高一"), s("1班"), 1, s("王浩然"));
    // Both students get a mark row without scores and one question with Eorder 3. That 3 is where
    // "第 3 题答案" in the record window comes from.
    for (int sid : {m_first, m_second}) {
        const core::Params p{{QStringLiteral("sid"), sid}, {QStringLiteral("exam"), kExam}};
        testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:sid, :exam)"), p);
        testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID) values (:exam, "
                                    "3, :sid, 1)"),
                     p);
    }
}

void tst_FormAudit::recordWindowShowsTheStudentsRows()
{
    const core::Params first{{QStringLiteral("sid"), m_first}};
    // Three separate updates, made in the order in which the record must list them. Machine and
    // time are set in one statement and are expected as a single entry, the login machine.
    testdb::exec(QStringLiteral("update mark set loginIP='PC01', logindatetime='09:00' where "
                                "sid=:sid"),
                 first);
    testdb::exec(QStringLiteral("update exam set studentAnswer='B' where sID=:sid"), first);
    testdb::exec(QStringLiteral("update mark set mEnglist=80 where sid=:sid"), first);
    // A change for the other student, which must not turn up in the window opened for the first.
    testdb::exec(QStringLiteral("update mark set mChinese=5 where sid=:sid"),
                 {{QStringLiteral("sid"), m_second}});

    DialogScript dialogs;
    console::FormMain w;
    w.show();
    // Makes sure that row 0 is the intended student before it is selected; otherwise the checks
    // below could fail for a reason that has nothing to do with the record.
    QCOMPARE(w.StringGridShow->item(0, 0)->text(), QString::number(m_first));
    w.StringGridShow->selectRow(0);
    trigger(w, "NRecord");
    QVERIFY(w.formAudit);
    QTRY_VERIFY(w.formAudit->isVisible());
    // This pointer is used again after the second trigger, so the window and its grid have to be
    // reused, not built anew.
    const QTableWidget* grid = w.formAudit->GridRecord;
    QCOMPARE(column(grid, 4), (QStringList{s("登录计算机"), s("第 3 题答案"), s("英文")}));
    // Column 4 names what changed, column 5 holds the value before and column 6 the value after.
    // The old values are blank because the fields had never been set.
    QCOMPARE(column(grid, 5), (QStringList{QString(), QString(), QString()}));
    QCOMPARE(column(grid, 6),
             (QStringList{QStringLiteral("PC01"), QStringLiteral("B"), QStringLiteral("80")}));
    QVERIFY(!column(grid, 0).first().isEmpty() && !column(grid, 1).first().isEmpty());
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(w.formAudit->LabelStudent->text().contains(s("王浩然")));

    // Opened again after the console reset the score, it shows that too.
    testdb::exec(QStringLiteral("update mark set mEnglist=null where sid=:sid"), first);
    // The window is still open, so triggering again must read the rows afresh. The reset adds a
    // fourth entry, index 3, that goes from 80 to blank; the earlier entry with the 80 stays.
    trigger(w, "NRecord");
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->item(3, 5)->text(), QStringLiteral("80"));
    QCOMPARE(grid->item(3, 6)->text(), QString());

    // Takes the selection away, so the entry has no student to work on and must say so in a box
    // instead of showing the last one.
    w.StringGridShow->setCurrentCell(-1, -1);
    dialogs.answer();
    trigger(w, "NRecord");
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().text, s("请先在表中选择一名学生。"));
}

// A typing score graded from a record that looks unlike a person's typing is marked in the
// grid, and "查看记录" shows the record, its flags and its grading.
void tst_FormAudit::typingRecordsAndTheirFlags()
{
    // The marks must agree with the records below: 90 for English and 40 for Chinese. The grid
    // marks a score by way of its record.
    testdb::exec(QStringLiteral("update mark set mEnglist=90, mChinese=40 where sid=:sid"),
                 {{QStringLiteral("sid"), m_first}});
    // Used for both records; they differ in test, texts, score and flags.
    const QString insert = QStringLiteral(
        "insert into testrecord (token, mID, sid, ExamName, test, summary, lines, score, flags) "
        "values (:t, :m, :s, :e, :test, :sum, :lines, :score, :flags)");
    // The flagged record. Its lines value holds two lines in one field, and the window is expected
    // to show the first of them indented on a line of its own.
    testdb::exec(insert, {{QStringLiteral("t"), QStringLiteral("a")},
                          {QStringLiteral("m"), markOf(m_first)},
                          {QStringLiteral("s"), m_first},
                          {QStringLiteral("e"), kExam},
                          {QStringLiteral("test"), QStringLiteral("english")},
                          {QStringLiteral("sum"), s("900 键, 1.0 分钟")},
                          {QStringLiteral("lines"), s("正确 900 键, 错误 0 键\n得分 90")},
                          {QStringLiteral("score"), 90},
                          {QStringLiteral("flags"), s("连续 50 键的间隔完全相同")}});
    // The unflagged counterpart for the same student and mark. An empty QVariant is stored as
    // null, so no mark may appear on the Chinese score.
    testdb::exec(insert, {{QStringLiteral("t"), QStringLiteral("b")},
                          {QStringLiteral("m"), markOf(m_first)},
                          {QStringLiteral("s"), m_first},
                          {QStringLiteral("e"), kExam},
                          {QStringLiteral("test"), QStringLiteral("chinese")},
                          {QStringLiteral("sum"), s("40 键, 1.0 分钟")},
                          {QStringLiteral("lines"), s("正确 40 字, 错误 0 字")},
                          {QStringLiteral("score"), 40},
                          {QStringLiteral("flags"), QVariant()}});

    DialogScript dialogs;
    console::FormMain w;
    w.show();
    QCOMPARE(w.StringGridShow->item(0, 0)->text(), QString::number(m_first));
    // English flagged, Chinese not, the other student not.
    QVERIFY(w.StringGridShow->item(0, 6)->toolTip().contains(s("查看记录")));
    // Column 6 is English and column 7 Chinese. The flag must stay with the one score it concerns
    // and not spread over the student's row or down the column.
    QVERIFY(w.StringGridShow->item(0, 7)->toolTip().isEmpty());
    QVERIFY(w.StringGridShow->item(1, 6)->toolTip().isEmpty());
    w.StringGridShow->selectRow(0);
    trigger(w, "NRecord");
    QTRY_VERIFY(w.formAudit && w.formAudit->isVisible());
    const QString text = w.formAudit->MemoTests->toPlainText();
    // The test and its score share a heading; the record, its flags and its grading follow
    // indented by two spaces, with ！ in front of a flag.
    QVERIFY2(text.contains(s("英文打字  ")) && text.contains(s("成绩 90")), qPrintable(text));
    QVERIFY(text.contains(s("  记录：900 键, 1.0 分钟")));
    QVERIFY(text.contains(s("  ！连续 50 键的间隔完全相同")));
    QVERIFY(text.contains(s("  正确 900 键, 错误 0 键")));
    QVERIFY(text.contains(s("中文打字  ")));
}

void tst_FormAudit::handInOpensTheLastWorkbooks()
{
    // An earlier hand-in with the same file name. Neither an extra opened file nor the content
    // "first" may show up below.
    handIn(QStringLiteral("t1"), markOf(m_first), {{QStringLiteral("a.xlsx"), "first"}});
    // The station names the files; a name that climbs out of the folder is cut to its last part.
    handIn(QStringLiteral("t2"), markOf(m_first),
           {{QStringLiteral("a.xlsx"), "second"}, {QStringLiteral("..\\..\\b.xlsx"), "other"}});
    QList<QUrl> opened;
    // Stands in for the desktop, so no spreadsheet program starts and the test sees which files
    // would have been opened. Returning true reports success, which is why no box is expected.
    console::FormMain::setWorkbookOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });

    DialogScript dialogs;
    console::FormMain w;
    w.show();
    w.StringGridShow->selectRow(0);
    trigger(w, "NOpenHandin");
    QCOMPARE(dialogs.boxes().size(), 0);
    QCOMPARE(opened.size(), 2);
    // Both workbooks must lie in one folder. For the name with "..\\..\\" this is the proof that
    // it did not leave it.
    const QString folder = QFileInfo(opened.first().toLocalFile()).absolutePath();
    QCOMPARE(QFileInfo(opened.at(1).toLocalFile()).absolutePath(), folder);
    QStringList names{QFileInfo(opened.at(0).toLocalFile()).fileName(),
                      QFileInfo(opened.at(1).toLocalFile()).fileName()};
    // Sorted because the test does not care in which order the two files are opened.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("a.xlsx"), QStringLiteral("b.xlsx")}));
    QFile a(QDir(folder).filePath(QStringLiteral("a.xlsx")));
    QVERIFY(a.open(QIODevice::ReadOnly));
    // Both hand-ins contain an a.xlsx; the content shows that the one on disk comes from the later
    // hand-in.
    QCOMPARE(a.readAll(), QByteArray("second"));
    // Nobody else on the teacher's machine reads a student's work.
#ifndef Q_OS_WIN // the user's own temp folder there; modes are not Windows's
    const QFileInfo parent(QFileInfo(folder).absolutePath());
    // Looks at the folder above the one with the files: with group and others shut out there, its
    // listing is closed to other accounts.
    QVERIFY(!(parent.permissions() & (QFile::ReadOther | QFile::ReadGroup)));
#endif

    // The second student has no hand-in. The count stays at 2, so nothing was opened, and the box
    // gives the reason.
    w.StringGridShow->selectRow(1);
    dialogs.answer();
    trigger(w, "NOpenHandin");
    QCOMPARE(opened.size(), 2);
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY2(dialogs.boxes().first().text.contains(s("还没有交过")),
             qPrintable(dialogs.boxes().first().text));
}

QTEST_MAIN(tst_FormAudit)
#include "tst_formaudit.moc"
