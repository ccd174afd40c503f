// SPDX-License-Identifier: GPL-3.0-or-later
#include "answerqueue.h"
#include "clientmainfixture.h"
#include "core/database.h"
#include "core/stationlink.h"
#include "support/dialogscript.h"
#include "support/files.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace clientfixture;
using core::StationLink;

namespace {

// Reduces the recorded boxes to their texts, in the order the script kept them, so a test can
// compare the whole list at once. An unexpected extra box then fails the comparison just as a
// wrong text does, and an empty list means that no box came up.
QStringList boxTexts(const DialogScript& dialogs)
{
    QStringList out;
    for (const gui::Dialogs::Box& b : dialogs.boxes())
        out.append(b.text);
    return out;
}

// The arguments a stand-in was started with, once it has written them.
QStringList standinArgs(const QString& file)
{
    QFile f(file);
    // A missing or unreadable file gives the same empty list as a file without arguments, so a
    // caller has to wait for the file to exist before it reads it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line carries one argument between two delimiter characters, which are cut off here: a
        // line of 17 characters gives 15. Blanks at either end of the argument therefore survive.
        // The size check drops the empty piece after the last line break, while an empty argument,
        // written as the two delimiters alone, is still kept as an empty string.
        if (line.size() >= 2)
            args.append(QString::fromUtf8(line.mid(1, line.size() - 2)));
    }
    return args;
}

} // namespace

// The student client's main window through the exam service on a real database: start-up, the
// component buttons, the operation tests it starts, the messages between the programs and the close
// steps.
class tst_ClientMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }

    void loginNotPermittedEndsTheClient_data();
    void loginNotPermittedEndsTheClient();
    void showLogsInAndClearsTheWorkFolder();
    void leavingTheLoginEndsTheClient();
    void workFolderStaysWhileAnOperationTestRuns_data();
    void workFolderStaysWhileAnOperationTestRuns();
    void frameControlsAreOnTheAccessibilityBus();
    void flagsHideButtons_data();
    void flagsHideButtons();
    void componentButtons_data();
    void componentButtons();
    void failingBeginCheckLeavesTheTheoryButtonUsable();
    void operationTestStartsWithItsParameterString_data();
    void operationTestStartsWithItsParameterString();
    void operationButtonWaitsForItsProgram_data();
    void operationButtonWaitsForItsProgram();
    void runningOperationTestIsNotStartedTwice_data();
    void runningOperationTestIsNotStartedTwice();
    void missingOperationProgramIsReported();
    void restoreMessageBringsTheClientBack();
    void secondStartRaisesTheFirst();
    void closeSteps_data();
    void closeSteps();
    void closeAsksWhileAnswersWait();
    void journalIsReplayedAtLogin();
    void busyIndicatorCycles();

private:
    // A client shown with student 7 (Wang) logged in.
    void showLoggedIn(client::FormMain& w, const QString& number = QStringLiteral("7"));
    // The path has no trailing slash, so callers add "/Wang" with the slash. It changes with each
    // test because init() makes a new directory.
    QString drive() const { return m_drive->path(); }
    QString argsFile(const QString& program) const
    {
        return m_programs.filePath(program + QStringLiteral(".args"));
    }

    // Lives as long as the test object, so the folder used for announcing window classes stays
    // valid for the clients and links of the whole run.
    QTemporaryDir m_runtime;
    QTemporaryDir m_programs;
    // Held by pointer so that init() can replace it. The assignment deletes the previous directory
    // with whatever a test left in it.
    std::unique_ptr<QTemporaryDir> m_drive;
    // The key of Wang's database row, set by init(). It is not the student number 7 that is typed
    // at login.
    int m_wang = 0;
};

void tst_ClientMain::initTestCase()
{
    // Window classes of this run only, apart from any real client of this user.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
    // Started once for the whole run, while init() resets the database for each test. Tests that
    // change a table or the begin flag therefore do so underneath a live service.
    startService();
#ifdef Q_OS_WIN
    const QString exe = QStringLiteral(".exe");
#else
    const QString exe;
#endif
    const QString standin =
        qEnvironmentVariable("EXAM_BIN_DIR") + QStringLiteral("/operation-standin") + exe;
    for (const char* name : {"FileTask", "SheetTask"})
        QVERIFY(QFile::copy(standin, m_programs.filePath(QLatin1StringView(name) + exe)));
    core::setOperationTestFolder(m_programs.path());
}

void tst_ClientMain::init()
{
    testdb::connect();
    testdb::reset();
    // A new directory per test keeps work folders left by one test from being seen by the next.
    m_drive = std::make_unique<QTemporaryDir>();
    // Maps the exam drive d to the temporary directory, so the student's work folder "Wang"
    // appears as drive() + "/Wang" and clearing it touches nothing outside. The classroom name
    // "lab1" is the one the client reports in its context and in the refusal message.
    testdb::writeSettings(QStringLiteral("lab1"), QStringLiteral("[Drives]\nd=") + drive());
    m_wang = testdb::addStudent(s("高一"), s("1班"), 7, QStringLiteral("Wang"));
    // m_programs outlives the single test, so an .args file from an earlier start has to go. It
    // would otherwise pass for a start in this test, or break a check that nothing was started.
    QFile::remove(argsFile(QStringLiteral("FileTask")));
    QFile::remove(argsFile(QStringLiteral("SheetTask")));
}

void tst_ClientMain::cleanup()
{
    // missingOperationProgramIsReported() points the folder at a directory that vanishes when it
    // returns. Restoring it here also works when that test stops early at a failed check.
    core::setOperationTestFolder(m_programs.path());
}

// The login takes place inside showMaximized(), so the helper that fills it in has to be set up
// first. When this returns the login is over, and callers can check its result at once. An empty
// number leaves the login without logging in.
void tst_ClientMain::showLoggedIn(client::FormMain& w, const QString& number)
{
    loginWhenAsked(w, number);
    w.showMaximized();
}

void tst_ClientMain::loginNotPermittedEndsTheClient_data()
{
    // The column "row" says whether the classroom has a row in the database. Without one the
    // message names the classroom from the settings. With one whose nowClass is NULL, the student
    // is told to wait for the teacher.
    QTest::addColumn<bool>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("no classroom row")
        << false << s("考试系统里没有本机设置的机房“lab1”，请找老师处理。");
    QTest::newRow("login not opened") << true << s("老师还没有允许你登陆，请稍侯.........");
}

void tst_ClientMain::loginNotPermittedEndsTheClient()
{
    QFETCH(bool, row);
    QFETCH(QString, message);
    if (row)
        addExam({{QStringLiteral("nowClass"), QVariant()}});
    // Made beforehand to show that a refused login leaves an existing work folder alone.
    QVERIFY(QDir(drive()).mkpath(QStringLiteral("Wang")));
    DialogScript dialogs;
    // The box comes up while the window is being shown, so its answer has to be ready before that
    // call.
    dialogs.answer();
    client::FormMain w;
    loginWhenAsked(w, QStringLiteral("7"));
    w.showMaximized();
    QVERIFY(!w.isVisible());
    QVERIFY(w.ended());
    // A refusal by the exam rules ends the client but does not count as a failed connection; the
    // two states are kept apart.
    QVERIFY(!w.connectionFailed());
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(dialogs.boxes().first().text, message);
    QVERIFY(w.context.StudentId.isEmpty());
    QVERIFY(QFileInfo::exists(drive() + QStringLiteral("/Wang")));
}

void tst_ClientMain::showLogsInAndClearsTheWorkFolder()
{
    addExam();
    addMark(m_wang, s("期中"));
    QDir d(drive());
    QVERIFY(d.mkpath(QStringLiteral("Wang/sub")));
    // A file in a nested folder makes the later check cover a folder with contents, not just the
    // removal of an empty one.
    QVERIFY(writeFile(d.filePath(QStringLiteral("Wang/sub/old.txt")), "left over"));
    QVERIFY(d.mkpath(QStringLiteral("Other")));
    DialogScript dialogs;
    client::FormMain w;
    // The leading zeros are accepted for student number 7, and the label shows the number as it
    // was typed.
    showLoggedIn(w, QStringLiteral("007"));
    QVERIFY(w.isVisible());
    QVERIFY(w.isMaximized());
    QCOMPARE(w.windowTitle(), s("电脑考试"));
    QCOMPARE(w.context.ClassroomKey, QStringLiteral("lab1"));
    QCOMPARE(w.context.Grade, s("高一"));
    QCOMPARE(w.context.ClassName, s("1班"));
    QCOMPARE(w.context.ExamName, s("期中"));
    QCOMPARE(w.context.TestDisk, QStringLiteral("d:"));
    // The context carries the key of the student's row, not the number used to log in.
    QCOMPARE(w.context.StudentId, QString::number(m_wang));
    QCOMPARE(w.LabelsNo->text(), QStringLiteral("007"));
    QCOMPARE(w.LabelName->text(), QStringLiteral("Wang"));
    // The grade and class labels hold nine blanks even though the context knows both values, so
    // their text can't be used to read the student's class.
    QCOMPARE(w.Labelgrade->text(), QString(9, u' '));
    QCOMPARE(w.LabelClass->text(), QString(9, u' '));
    QCOMPARE(w.ProgressBar, w.progressBar());
    QCOMPARE(w.ProgressBar->value(), 0);
    QCOMPARE(w.ProgressBar->maximum(), 20);
    // The timer is prepared at start-up but left idle. A tick moves the progress bar, and the
    // close step treats a bar that is not at 0 during the exam as a running test.
    QCOMPARE(w.Timer->interval(), 100);
    QVERIFY(!w.Timer->isActive());
    QVERIFY(w.MdiArea->subWindowList().isEmpty());
    // Clearing removes the folder with the student's name and leaves its neighbours on the drive
    // in place.
    QVERIFY(!d.exists(QStringLiteral("Wang")));
    QVERIFY(d.exists(QStringLiteral("Other")));
    // The login is recorded in the student's mark row. Client and service run on the same machine
    // here, so the address is the loopback one.
    QCOMPARE(testdb::select(QStringLiteral("select loginIP from mark where sid=:s"),
                            {{QStringLiteral("s"), m_wang}})
                 .first()
                 .text(0),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_ClientMain::leavingTheLoginEndsTheClient()
{
    addExam();
    QVERIFY(QDir(drive()).mkpath(QStringLiteral("Wang")));
    DialogScript dialogs;
    client::FormMain w;
    // The empty number makes the helper leave the login, which is a normal way out: the client
    // ends without a message.
    showLoggedIn(w, QString());
    QVERIFY(!w.isVisible());
    QVERIFY(w.ended());
    QVERIFY(w.LabelName->text().isEmpty());
    // Nobody has logged in, so the client has no student whose folder it could clear.
    QVERIFY(QFileInfo::exists(drive() + QStringLiteral("/Wang")));
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_ClientMain::workFolderStaysWhileAnOperationTestRuns_data()
{
    // The class a program announces need not be its file name: the file test FileTask announces
    // itself as WinTest, the spreadsheet test as SheetTask. The rows are named after the programs.
    QTest::addColumn<QString>("windowClass");
    QTest::newRow("FileTask") << QStringLiteral("WinTest");
    QTest::newRow("SheetTask") << QStringLiteral("SheetTask");
}

// The client ended, or was ended, during a practical test and starts again: the test still
// works in the folder.
void tst_ClientMain::workFolderStaysWhileAnOperationTestRuns()
{
    QFETCH(QString, windowClass);
    addExam();
    addMark(m_wang, s("期中"));
    QDir d(drive());
    QVERIFY(d.mkpath(QStringLiteral("Wang/sub")));
    QVERIFY(writeFile(d.filePath(QStringLiteral("Wang/sub/work.txt")), "the student's work"));
    // Takes the place of a running operation test by announcing its class. It has to exist before
    // the login, because that is when the work folder would be cleared, and it stays announced
    // until the function ends.
    StationLink running(windowClass);
    QVERIFY(running.isAnnounced());
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    QCOMPARE(w.LabelName->text(), QStringLiteral("Wang"));
    QVERIFY(QFile::exists(d.filePath(QStringLiteral("Wang/sub/work.txt"))));
    QCOMPARE(dialogs.boxes().size(), 0);
}

void tst_ClientMain::frameControlsAreOnTheAccessibilityBus()
{
    addExam();
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(window);

    // Everything reachable from the window, each with its way back up to it.
    QHash<QObject*, QAccessibleInterface*> reached;
    // The list serves as a stack: a node is taken from the end and its children are added, until
    // nothing is left. This walks the tree the way a screen reader does, from the window
    // downwards.
    QList<QAccessibleInterface*> open{window};
    while (!open.isEmpty()) {
        QAccessibleInterface* node = open.takeLast();
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            QVERIFY(child);
            // The link has to hold in both directions. If a child named another parent or gave
            // another index, a reader could come down to it but not find its way back or on to the
            // next sibling.
            QCOMPARE(child->parent(), node);
            QCOMPARE(node->indexOfChild(child), i);
            reached.insert(child->object(), child);
            open.append(child);
        }
    }

    // The labels and buttons sit directly on the viewport of the MDI area. Limiting the search to
    // direct children keeps out widgets nested deeper inside them.
    const QList<QWidget*> frame =
        w.MdiArea->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int labels = 0;
    int buttons = 0;
    for (QWidget* control : frame) {
        auto* label = qobject_cast<QLabel*>(control);
        auto* button = qobject_cast<QPushButton*>(control);
        if (!label && !button)
            continue;
        // A control that the walk did not reach gives null here, even if it has an interface of
        // its own when asked directly.
        QAccessibleInterface* iface = reached.value(control);
        QVERIFY2(iface, qPrintable(control->objectName()));
        QCOMPARE(iface, QAccessible::queryAccessibleInterface(control));
        QCOMPARE(iface->role(), button ? QAccessible::Button : QAccessible::StaticText);
        // The accessible name has to be the text shown on the screen, so a tool can find a control
        // by what the student reads.
        QCOMPARE(iface->text(QAccessible::Name), button ? button->text() : label->text());
        QVERIFY(!iface->state().invisible);
        (button ? buttons : labels) += 1;
    }
    // The counts keep the loop from passing when it finds nothing, and they have to be changed
    // when a label or button is added to the frame.
    QCOMPARE(labels, 8);
    QCOMPARE(buttons, 5);
    QCOMPARE(reached.value(w.ButtonExcel)->text(QAccessible::Name), s("Excel考试"));
    QCOMPARE(reached.value(w.LabelName)->text(QAccessible::Name), QStringLiteral("Wang"));
}

void tst_ClientMain::flagsHideButtons_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("shown");

    // Pairs a flag column of the classroom row with the object name of its button. "Englist" is
    // the spelling used in both, so it has to stay as it is.
    const QList<QPair<const char*, const char*>> components{{"Englist", "ButtonEnglist"},
                                                            {"Chinese", "ButtonChinese"},
                                                            {"Windows", "ButtonWindows"},
                                                            {"Excel", "ButtonExcel"},
                                                            {"LiLun", "ButtonLiLun"}};
    for (const auto& [flag, button] : components) {
        const QString f = QLatin1StringView(flag);
        const QString b = QLatin1StringView(button);
        // A button is shown for exactly "T". Lower case, a trailing blank, an empty string and
        // NULL all hide it, so five values for five flags give 25 rows.
        QTest::addRow("%s T", flag) << f << b << QVariant(QStringLiteral("T")) << true;
        QTest::addRow("%s t", flag) << f << b << QVariant(QStringLiteral("t")) << false;
        QTest::addRow("%s T blank", flag) << f << b << QVariant(QStringLiteral("T ")) << false;
        QTest::addRow("%s empty", flag) << f << b << QVariant(QString()) << false;
        QTest::addRow("%s NULL", flag) << f << b << QVariant() << false;
    }
}

void tst_ClientMain::flagsHideButtons()
{
    QFETCH(QString, flag);
    QFETCH(QString, button);
    QFETCH(QVariant, value);
    QFETCH(bool, shown);
    addExam({{flag, value}});
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    // The expected value is true for the four buttons that are not named in the row, and "shown"
    // for the one that is. For Excel with "t", ButtonExcel has to be hidden and the others
    // visible, which also catches a flag tied to the wrong button.
    for (QPushButton* b :
         {w.ButtonEnglist, w.ButtonChinese, w.ButtonWindows, w.ButtonExcel, w.ButtonLiLun})
        QCOMPARE(b->isVisible(), b->objectName() != button || shown);
}

void tst_ClientMain::componentButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<QString>("scoreColumn");
    QTest::addColumn<QVariant>("score");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("child");

    const QString notBegun = s("老师还没有允许你进行考试，请稍侯.........");
    const QString tail = s("  分，不能再考.........");
    const QString english = QStringLiteral("ButtonEnglist");
    const QString chinese = QStringLiteral("ButtonChinese");
    const QString windows = QStringLiteral("ButtonWindows");
    const QString excel = QStringLiteral("ButtonExcel");
    const QString theory = QStringLiteral("ButtonLiLun");
    const QString mEnglist = QStringLiteral("mEnglist");
    const QString mChinese = QStringLiteral("mChinese");
    const QString mSystem = QStringLiteral("mSystem");
    const QString mExcel = QStringLiteral("mExcel");
    // An invalid variant is stored as NULL and means that the component has not been taken. This
    // is different from a stored 0, which counts as a score and blocks a second attempt.
    const QVariant none;

    QTest::newRow("English opens its test") << english << true << mEnglist << none << QString()
                                            << s("英文打字") << QStringLiteral("Ffingering");
    // Typing tests look at the begin flag first. With a score of 85 and the exam not begun the
    // student gets the "not begun" message, and the caption stays without the score.
    QTest::newRow("English: begin checked before the score")
        << english << false << mEnglist << QVariant(85) << notBegun << s("英文打字") << QString();
    QTest::newRow("English taken")
        << english << true << mEnglist << QVariant(85) << s("你的英文打字成绩为  85") + tail
        << s("英文打字85分") << QString();
    QTest::newRow("English: a stored 0 is a score")
        << english << true << mEnglist << QVariant(0) << s("你的英文打字成绩为  0") + tail
        << s("英文打字0分") << QString();
    QTest::newRow("Chinese opens its test") << chinese << true << mChinese << none << QString()
                                            << s("中文打字") << QStringLiteral("FUChinese");
    // A fractional score appears unrounded in both the message and the caption.
    QTest::newRow("Chinese taken")
        << chinese << true << mChinese << QVariant(72.5) << s("你的中文成绩为  72.5") + tail
        << s("中文打字72.5分") << QString();
    QTest::newRow("Chinese not begun")
        << chinese << false << mChinese << none << notBegun << s("中文打字") << QString();
    // The operation tests check in the opposite order from the typing tests: a score of 60 is
    // reported even though the exam has not begun. Note that the caption also changes from 操作系统 to
    // 系统操作60分.
    QTest::newRow("file task: score checked before the begin flag")
        << windows << false << mSystem << QVariant(60) << s("你的系统操作考试成绩为  60") + tail
        << s("系统操作60分") << QString();
    QTest::newRow("file task not begun")
        << windows << false << mSystem << none << notBegun << s("操作系统") << QString();
    QTest::newRow("spreadsheet task, a stored 0")
        << excel << true << mExcel << QVariant(0) << s("你的Excel考试成绩为  0") + tail
        << s("Excel考试0分") << QString();
    QTest::newRow("spreadsheet task not begun")
        << excel << false << mExcel << none << notBegun << s("Excel考试") << QString();
    // The theory paper has no score column in these rows, so the begin flag alone decides whether
    // it opens.
    QTest::newRow("theory paper opens") << theory << true << QString() << none << QString()
                                        << s("理论考试") << QStringLiteral("FormExam");
    QTest::newRow("theory paper not begun")
        << theory << false << QString() << none << notBegun << s("理论考试") << QString();
}

void tst_ClientMain::componentButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, begun);
    QFETCH(QString, scoreColumn);
    QFETCH(QVariant, score);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, child);

    addExam();
    core::Params scores;
    if (!scoreColumn.isEmpty())
        scores.append({scoreColumn, score});
    addMark(m_wang, s("期中"), scores);
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    // Set after the login, so the click has to work with the current state rather than with what
    // was true when the client started.
    setBegun(begun);

    auto* b = w.findChild<QPushButton*>(button);
    QVERIFY(b);
    // An answer is prepared just for the rows that expect a box.
    if (!message.isEmpty())
        dialogs.answer();
    b->click();
    QCOMPARE(boxTexts(dialogs), message.isEmpty() ? QStringList() : QStringList{message});
    for (const gui::Dialogs::Box& box : dialogs.boxes())
        QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(b->text(), caption);
    QVERIFY(b->isVisible());
    QVERIFY(b->isEnabled());
    const QList<QMdiSubWindow*> children = w.MdiArea->subWindowList();
    if (child.isEmpty()) {
        QVERIFY(children.isEmpty());
    } else {
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.first()->widget()->objectName(), child);
        QVERIFY(children.first()->isMaximized());
    }
    QVERIFY(!w.Timer->isActive());
    QCOMPARE(w.ProgressBar->value(), 0);
    QVERIFY(!w.isMinimized());
    // None of these rows may start an operation program. Those starts are covered by
    // operationTestStartsWithItsParameterString().
    QVERIFY(!QFile::exists(argsFile(QStringLiteral("FileTask"))));
    QVERIFY(!QFile::exists(argsFile(QStringLiteral("SheetTask"))));

    if (!child.isEmpty()) {
        // Closing a test window frees it.
        QPointer<QWidget> opened = children.first()->widget();
        children.first()->close();
        // The widget is freed through the event loop after close() returns, so the check has to
        // wait. The QPointer turns null on deletion, where a plain pointer would dangle.
        QTRY_VERIFY(opened.isNull());
        QVERIFY(w.MdiArea->subWindowList().isEmpty());
    }
}

void tst_ClientMain::failingBeginCheckLeavesTheTheoryButtonUsable()
{
    addExam();
    addMark(m_wang, s("期中"));
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    // The service cannot read the classroom row: a lost connection to the student.
    core::runScript(QStringLiteral("alter table classroom rename to classroom_away"));
    dialogs.answer();
    w.ButtonLiLun->click();
    // The table is put back before the checks. A failed check returns from the function at once
    // and would leave the table renamed for the following tests.
    core::runScript(QStringLiteral("alter table classroom_away rename to classroom"));
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
    QVERIFY(w.ButtonLiLun->isEnabled());
    QVERIFY(w.MdiArea->subWindowList().isEmpty());
    // The second click shows that the failed attempt left no state behind that blocks the button.
    w.ButtonLiLun->click();
    QCOMPARE(w.MdiArea->subWindowList().size(), 1);
}

void tst_ClientMain::operationTestStartsWithItsParameterString_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("markRow");
    QTest::newRow("file task") << QStringLiteral("ButtonWindows") << QStringLiteral("FileTask")
                               << true;
    QTest::newRow("spreadsheet task")
        << QStringLiteral("ButtonExcel") << QStringLiteral("SheetTask") << true;
    QTest::newRow("no mark row: the service's refusal, nothing started")
        << QStringLiteral("ButtonWindows") << QStringLiteral("FileTask") << false;
}

void tst_ClientMain::operationTestStartsWithItsParameterString()
{
    QFETCH(QString, button);
    QFETCH(QString, program);
    QFETCH(bool, markRow);
    addExam();
    // Another student's row first, so the mark id is not simply 1.
    addMark(testdb::addStudent(s("高一"), s("1班"), 8, QStringLiteral("Li")), s("期中"));
    // Without a mark row the 0 is never compared, because that case returns before the mark id is
    // used.
    const int mid = markRow ? addMark(m_wang, s("期中")) : 0;
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());

    if (!markRow)
        dialogs.answer();
    w.findChild<QPushButton*>(button)->click();
    if (!markRow) {
        QCOMPARE(dialogs.boxes().size(), 1);
        QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
        // The service refuses because the student does not count as logged in on this computer.
        // There is no mark row in which the login could have been recorded.
        QVERIFY2(dialogs.boxes().first().text.contains(s("不是在这台电脑上登录")),
                 qPrintable(dialogs.boxes().first().text));
        QVERIFY(w.context.MarkId.isEmpty());
        QVERIFY(!w.isMinimized());
        QVERIFY(w.findChild<QPushButton*>(button)->isEnabled());
        // That nothing happens cannot be waited for, so a short fixed pause gives a wrongly
        // started program time to write its file.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(argsFile(program)));
        return;
    }
    QCOMPARE(dialogs.boxes().size(), 0);
    const QString markId = QString::number(mid);
    QCOMPARE(w.context.MarkId, markId);
    QVERIFY(w.isMinimized());
    // The program runs on its own and writes the file some time after the click, so the test waits
    // up to 20 seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argsFile(program)), 20000);
#ifdef Q_OS_WIN // one command line: the parameter string follows the name and a blank
    const QStringList args = standinArgs(argsFile(program));
    QCOMPARE(args.size(), 1);
    // The separating blank and the 14 blanks of the parameter string make 15 in a row before the
    // mark id.
    QVERIFY2(args.first().endsWith(u' ' + QString(14, u' ') + markId), qPrintable(args.first()));
#else
    // The parameter string is 14 blanks followed by the mark id. For mark id 2 it is 15 characters
    // long and arrives as one argument with its leading blanks intact.
    QCOMPARE(standinArgs(argsFile(program)), QStringList{QString(14, u' ') + markId});
#endif
}

void tst_ClientMain::operationButtonWaitsForItsProgram_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<bool>("announced");
    QTest::newRow("file task, announced")
        << QStringLiteral("ButtonWindows") << QStringLiteral("WinTest") << true;
    QTest::newRow("spreadsheet task, never announced")
        << QStringLiteral("ButtonExcel") << QStringLiteral("SheetTask") << false;
}

// A double click starts the test once: the button waits for the program to announce itself,
// or for a few seconds when it never does.
void tst_ClientMain::operationButtonWaitsForItsProgram()
{
    QFETCH(QString, button);
    QFETCH(QString, windowClass);
    QFETCH(bool, announced);
    addExam();
    addMark(m_wang, s("期中"));
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    auto* b = w.findChild<QPushButton*>(button);
    // Counts the clicks that the button really reports. A mouse click on a disabled button emits
    // nothing.
    QSignalSpy clicks(b, &QPushButton::clicked);

    // The two clicks of a double click.
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    QVERIFY(!b->isEnabled());
    QVERIFY(w.isMinimized());
    QCOMPARE(dialogs.boxes().size(), 0);
    // Lets the event loop run for half a second to show that the button is not released as soon as
    // the click has been handled.
    QTest::qWait(500);
    QVERIFY(!b->isEnabled());
    if (announced) {
        // The announcement, not the start of the process, is what frees the button. The link lives
        // to the end of this block and so covers the wait below.
        StationLink running(windowClass);
        QVERIFY(running.isAnnounced());
        // Well before the few seconds are over.
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), 2000);
    } else {
        // Nothing is announced here, so the client has to give up waiting by itself. The limit is
        // generous because the test does not fix the exact delay.
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), 15000);
    }
    // The second click was dropped rather than kept back, so it does not come through once the
    // button is enabled again.
    QCOMPARE(clicks.size(), 1);
}

void tst_ClientMain::runningOperationTestIsNotStartedTwice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QString>("message");
    QTest::newRow("file task") << QStringLiteral("ButtonWindows") << QStringLiteral("WinTest")
                               << s("现在正在  windows  考试过程中.....!");
    QTest::newRow("spreadsheet task")
        << QStringLiteral("ButtonExcel") << QStringLiteral("SheetTask")
        << s("现在正在  EXCEL  考试过程中.....!!!!");
}

void tst_ClientMain::runningOperationTestIsNotStartedTwice()
{
    QFETCH(QString, button);
    QFETCH(QString, windowClass);
    QFETCH(QString, message);
    addExam();
    addMark(m_wang, s("期中"));
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    // Announced after the login, so the client has to look for a running test at the moment of the
    // click.
    StationLink running(windowClass);
    QVERIFY(running.isAnnounced());

    dialogs.answer();
    w.findChild<QPushButton*>(button)->click();
    QCOMPARE(boxTexts(dialogs), QStringList{message});
    QVERIFY(!w.isMinimized());
    QVERIFY(w.findChild<QPushButton*>(button)->isEnabled());
    // The refusal comes before the client has fetched a mark id, and no program has left an .args
    // file, whichever name it would have had.
    QVERIFY(w.context.MarkId.isEmpty());
    QVERIFY(QDir(m_programs.path()).entryList({QStringLiteral("*.args")}).isEmpty());
}

void tst_ClientMain::missingOperationProgramIsReported()
{
    addExam();
    addMark(m_wang, s("期中"));
    QTemporaryDir empty;
    // An empty folder stands for a missing installation. cleanup() restores the usual folder for
    // the next test.
    core::setOperationTestFolder(empty.path());
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    dialogs.answer();
    w.ButtonWindows->click();
    QCOMPARE(dialogs.boxes().size(), 1);
    QCOMPARE(dialogs.boxes().first().kind, gui::Dialogs::Kind::Error);
    // The message has to give the full path that was tried. Checking that it contains the name
    // without an extension also fits a path ending in ".exe".
    QVERIFY(dialogs.boxes().first().text.contains(empty.filePath(QStringLiteral("FileTask"))));
    QVERIFY(!w.isMinimized());
    QVERIFY(w.ButtonWindows->isEnabled());
}

void tst_ClientMain::restoreMessageBringsTheClientBack()
{
    addExam();
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isAnnounced());
    // Adding the minimized flag keeps the maximized one, which is why the window can come back
    // maximized and not at its normal size.
    w.setWindowState(w.windowState() | Qt::WindowMinimized);
    QVERIFY(w.isMinimized());

    // Another number is not the restore message.
    QVERIFY(StationLink::post(StationLink::clientClass(), 1234));
    QTest::qWait(50);
    QVERIFY(w.isMinimized());

    QVERIFY(StationLink::post(StationLink::clientClass(), core::RestoreClientMessage));
    QTRY_VERIFY(!w.isMinimized());
    QVERIFY(w.isMaximized());
}

void tst_ClientMain::secondStartRaisesTheFirst()
{
    addExam();
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    w.setWindowState(w.windowState() | Qt::WindowMinimized);

    // The second client would find no service at once, so any start-up would show.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tandrel.ini"));
    QVERIFY(writeFile(ini, "[Server]\nService=127.0.0.1:1\nclassroom=lab1\n"));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TANDREL_INI"), ini);
    // Sends dialogs to the error output, where a box shows up as a line containing "dialog" and a
    // tab. The check below searches for that, and no box can hold up the process.
    env.insert(QStringLiteral("TANDREL_DIALOGS"), QStringLiteral("stderr"));
    // Both processes need the same runtime folder, since the second client finds the first through
    // its announcement there.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    second.setProcessEnvironment(env);
    second.start(qEnvironmentVariable("EXAM_BIN_DIR") + QStringLiteral("/student"), {});
    QVERIFY(second.waitForStarted());
    // This wait does not run the event loop of the first client, so the second has to finish
    // without a reply from it. The request to come to the front is handled in the QTRY_VERIFY
    // below.
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(!second.readAllStandardError().contains("dialog\t"), "the second client showed a box");
    QTRY_VERIFY(!w.isMinimized());
    QVERIFY(w.isAnnounced());
}

void tst_ClientMain::closeSteps_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<bool>("child");
    QTest::addColumn<QStringList>("running");
    QTest::addColumn<QString>("message");

    // The rows follow the order of the close checks: an empty message means that closing is not
    // refused, and the other texts name the reason for the refusal.
    const QStringList none;
    const QString inExam = s("现在正在考试考试过程中.....，不能退出!!!!");
    const QString excel = s("现在正在  EXCEL  考试过程中.....，不能退出!!!!");
    const QString windows = s("现在正在  windows  考试过程中.....，不能退出!!!!");
    QTest::newRow("idle: the client ends") << 0 << true << false << none << QString();
    // A progress value other than 0 stands for a running typing clock. Together with the begin
    // flag it blocks closing, before the open child window is considered.
    QTest::newRow("a typing clock runs in the exam") << 5 << true << true << none << inExam;
    // The same clock value no longer counts once the begin flag is off. The first close then takes
    // away the child window and the second ends the client.
    QTest::newRow("a clock left running after the exam: the child goes first")
        << 5 << false << true << none << QString();
    QTest::newRow("a child window open") << 0 << true << true << none << QString();
    QTest::newRow("spreadsheet test running")
        << 0 << true << false << QStringList{QStringLiteral("SheetTask")} << excel;
    QTest::newRow("file test running")
        << 0 << true << false << QStringList{QStringLiteral("WinTest")} << windows;
    // WinTest is announced first, yet the message names the spreadsheet test, so the result
    // depends on the order of the checks and not on the order of the starts.
    QTest::newRow("both running: the spreadsheet test is named")
        << 0 << true << false << QStringList{QStringLiteral("WinTest"), QStringLiteral("SheetTask")}
        << excel;
}

void tst_ClientMain::closeSteps()
{
    QFETCH(int, progress);
    QFETCH(bool, begun);
    QFETCH(bool, child);
    QFETCH(QStringList, running);
    QFETCH(QString, message);

    addExam();
    addMark(m_wang, s("期中"));
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QVERIFY(w.isVisible());
    if (child)
        w.ButtonLiLun->click();
    QCOMPARE(w.MdiArea->subWindowList().size(), child ? 1 : 0);
    // The operation tests fill the work folder while the client waits.
    QVERIFY(QDir(drive()).mkpath(QStringLiteral("Wang/docs")));
    QVERIFY(QDir(drive()).mkpath(QStringLiteral("Other")));
    // Owns the announcements until the function returns, also when a check fails, so no test
    // appears to be still running afterwards.
    std::vector<std::unique_ptr<StationLink>> links;
    for (const QString& c : running)
        links.push_back(std::make_unique<StationLink>(c));
    // Set after the child was opened, because the theory button refuses to open the paper when the
    // exam has not begun.
    setBegun(begun);
    w.ProgressBar->setValue(progress);

    const bool refused = !message.isEmpty();
    if (refused)
        dialogs.answer();
    const bool closed = w.close();
    QCOMPARE(boxTexts(dialogs), refused ? QStringList{message} : QStringList());
    // Closing takes two steps when a child window is open. For the row "a child window open" the
    // first close() returns false, removes the child and leaves the window and the work folder in
    // place; the second returns true and removes the folder.
    const bool childFirst = !refused && child;
    QCOMPARE(closed, !refused && !childFirst);
    QCOMPARE(w.isVisible(), !closed);
    QCOMPARE(w.MdiArea->subWindowList().size(), child && refused ? 1 : 0);
    // The work folder goes just when the client really closes. A refused close or one that merely
    // takes away the child must keep it.
    QCOMPARE(QFileInfo::exists(drive() + QStringLiteral("/Wang")), !closed);
    QVERIFY(QFileInfo::exists(drive() + QStringLiteral("/Other")));

    if (childFirst) {
        // The second close ends the client.
        QVERIFY(w.close());
        QVERIFY(!QFileInfo::exists(drive() + QStringLiteral("/Wang")));
        QCOMPARE(dialogs.boxes().size(), 0);
    }
}

void tst_ClientMain::closeAsksWhileAnswersWait()
{
    addExam();
    addMark(m_wang, s("期中"));
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QTemporaryDir journals;
    // Set before the queue is asked for, so the waiting answer is written to a temporary folder
    // that goes away with the test.
    client::AnswerJournal::setFolder(journals.path());
    client::AnswerQueue* queue = client::AnswerQueue::instance();
    queue->setRetryInterval(3600 * 1000); // no retry of its own during the test
    // The service cannot store it while the table is away: the answer waits.
    core::runScript(QStringLiteral("alter table exam rename to exam_away"));
    queue->submit({QString::number(m_wang),
                   QStringLiteral("期中"),
                   QStringLiteral("1"),
                   false,
                   {QStringLiteral("A")}});
    QCOMPARE(queue->pending(), 1);

    // The number in the question is the count of waiting answers, here the one submitted above.
    const QString question = s("还有 1 道题的答案尚未保存到服务器，现在退出，"
                               "这些答案会在下次打开试卷时继续保存。确定退出吗？");
    dialogs.answer(QMessageBox::No);
    QVERIFY(!w.close());
    QCOMPARE(boxTexts(dialogs), QStringList{question});
    QCOMPARE(dialogs.boxes().last().kind, gui::Dialogs::Kind::Confirm);
    // "No" is the default, so pressing Enter without reading does not end the client while answers
    // are waiting.
    QCOMPARE(dialogs.boxes().last().defaultButton, QMessageBox::No);
    QVERIFY(w.isVisible());
    dialogs.answer(QMessageBox::Yes);
    QVERIFY(w.close());
    delete queue; // the next test starts with an empty queue
    core::runScript(QStringLiteral("alter table exam_away rename to exam"));
}

void tst_ClientMain::journalIsReplayedAtLogin()
{
    addExam();
    addMark(m_wang, s("期中"));
    testdb::exec(QStringLiteral("insert into questions (qName, title, answer, ntype) "
                                "values ('S', 'q', 'A', 0)"));
    // The fixed numbers rely on the reset in init(): the first question and the first exam row get
    // the id 1, which the journal entry below refers to.
    testdb::exec(QStringLiteral("insert into exam (ExamName, Eorder, sID, QID) "
                                "values (:e, 1, :s, 1)"),
                 {{QStringLiteral("e"), s("期中")}, {QStringLiteral("s"), m_wang}});
    QTemporaryDir journals;
    client::AnswerJournal::setFolder(journals.path());
    // The queue is one shared object. Deleting it makes the next instance() build a new one that
    // works with the folder set above.
    delete client::AnswerQueue::instance();
    {
        // What an earlier run of the client left unstored.
        client::AnswerJournal earlier(QString::number(m_wang), s("期中"));
        // The answer "C" differs from the correct answer "A", so finding it in the exam table
        // proves that it came from the journal.
        client::AnswerJournal::Entry e;
        e.seq = 1;
        e.eid = QStringLiteral("1");
        e.values = {QStringLiteral("C")};
        QVERIFY(earlier.append(e));
    }
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    QTRY_VERIFY(w.isVisible());
    // Stored at login, without the paper being opened.
    QTRY_COMPARE(client::AnswerQueue::instance()->pending(), 0);
    QCOMPARE(testdb::select(QStringLiteral("select studentAnswer from exam")).first().text(0),
             QStringLiteral("C"));
    // Removes the shared queue while its temporary journal folder still exists, so the next test
    // begins with an empty one.
    delete client::AnswerQueue::instance();
}

void tst_ClientMain::busyIndicatorCycles()
{
    addExam();
    DialogScript dialogs;
    client::FormMain w;
    showLoggedIn(w);
    // The maximum a typing test left behind, and a position already at it.
    w.ProgressBar->setMaximum(3);
    w.ProgressBar->setValue(3);
    // Created after the bar was set to 3, so that change is not recorded and the first entry comes
    // from the timer.
    QSignalSpy moves(w.ProgressBar, &QProgressBar::valueChanged);
    w.Timer->start();
    // At 100 ms a tick, five moves take about half a second.
    QTRY_VERIFY(moves.size() >= 5);
    w.Timer->stop();
    QList<int> values;
    for (int i = 0; i < 5; ++i)
        values.append(moves.at(i).first().toInt());
    // From 3 the bar goes to 0 and then runs 0, 1, 2 before it starts again, so with a maximum of
    // 3 the maximum itself is never shown. A start at the maximum must not leave the bar stuck
    // there.
    QCOMPARE(values, (QList<int>{0, 1, 2, 0, 1}));
}

// Provides main() with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_ClientMain)
#include "tst_clientmain.moc"
