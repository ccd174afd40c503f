// SPDX-License-Identifier: GPL-3.0-or-later
// The SheetTask strip on the exam service, a real database behind it, and a real drive folder:
// start-up, the workbooks it writes, navigation, the close refusal, the open-spreadsheet check
// and the hand-in, graded by the console's grader on the teacher's side.
#include "admin/handingrading.h"
#include "admin/sheetgrader.h"
#include "core/stationlink.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "gui/taskstrip.h"
#include "net/service.h"
#include "sheetfixtures.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;
using sheettask::FormMain;
using sheettask::FormShowJieGuo;
using namespace sheetfixtures;
using core::StationLink;

namespace {

// Drives the student's window from start-up to hand-in against a running service, a real database
// and a temporary folder that stands for the drive. A test adds its sheettask rows first, because
// FormMain reads them and writes the workbooks as it starts, and passes the mark key as the last
// part of the command line. Clicking the hand-in button does not return until its boxes and the
// result window are closed, so answers are queued in DialogScript and closeResultWhenShown is
// started before the click. The outcome is then checked in the window, in the tables and in the
// files on the drive. Most tests stop at the stored hand-in; grading is done by a SheetGrader or
// by calling gradeHandIn.
QString commandLine(const QString& id)
{
    return u"/usr/lib/tandrel/SheetTask "_s + QString(14, u' ') + id;
}

// A file that cannot be opened reads as empty, so one that vanishes between listing and reading
// does no harm to a caller that polls a folder.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `root` with what it holds.
QMap<QString, QByteArray> files(const QString& root)
{
    // Sorted by relative path, so tests can compare keys() with a fixed list.
    QMap<QString, QByteArray> out;
    // Hidden and system files count as well, or a stray temporary file would go unnoticed. Folders
    // themselves are not listed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return out;
}

// One "caption / text" entry per box, in the order they came up.
QStringList texts(const DialogScript& d)
{
    QStringList out;
    for (const gui::Dialogs::Box& b : d.boxes())
        out << b.caption + u" / "_s + b.text;
    return out;
}

// Closes the result window once it shows the result (`graded`) or once the hand-in is stored
// or refused, keeping what it showed.
void closeResultWhenShown(FormMain& w, QString* shown, bool graded = false)
{
    // The click that opens the result window is still running when that window has to be closed,
    // so a timer does it from inside the event loop. As a child of the window it goes away with
    // it.
    auto* poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, &w, [&w, shown, poll, graded] {
        FormShowJieGuo* r = w.formShowJieGuo;
        // Without graded, a refusal ends the wait as well as a stored hand-in; with it, only the
        // result does.
        const bool done = graded ? r->resultShown() : r->handInStored() || !r->refusal().isEmpty();
        // The window has to be visible too, so that what an earlier attempt left in it does not
        // count.
        if (!r->isVisible() || !done)
            return;
        *shown = r->Memo->toPlainText();
        // Closing the result window lets the waiting click return. The text is taken before that,
        // and the timer is deleted later because this runs in its own slot.
        r->reject();
        poll->deleteLater();
    });
    poll->start(10);
}

// The exam as the service sees it: open, or not, for the hand-in.
void openExam(bool open)
{
    // Has no where clause: init makes a single classroom.
    testdb::exec(u"update classroom set begintest=:b"_s, {{u"b"_s, open ? u"开始"_s : u"结束"_s}});
}

} // namespace

class tst_SheetTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }

    void startUpWritesTheStudentsWorkbooksOnly();
    void laterRowWritesTheSameWorkbookAgain();
    void emptySetEnds();
    void navigation();
    void closeIsRefusedBeforeHandIn();
    void handInNoChangesNothing();
    void openSpreadsheetRefusesTheHandIn_data();
    void openSpreadsheetRefusesTheHandIn();
    void handInIsGradedByTheConsoleAndShown();
    void refusedHandInKeepsTheTestOpen();
    void noModelReachesTheStation();
    void openFolderButton();

private:
    QString drive() const { return m_root.filePath(u"drive"_s); }
    // Made by FormMain when it writes the workbooks; init creates only the drive, so tests can put
    // files here only once the window exists.
    QString folder() const { return drive() + u"/王小明"_s; }
    // The set name and the model's file name are fixed in the insert; the set name has to match
    // nowSheetTask in init.
    void addTask(const QString& qtype, const QString& qtitle, const QString& testName,
                 const QByteArray& test, const QByteArray& model, int score = 10);

    QTemporaryDir m_root;
    // Separate from m_root, which init deletes before every test.
    QTemporaryDir m_runtime;
    int m_sid = 0;
    int m_markId = 0;
};

void tst_SheetTask::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Set before anything is started, so the runtime files of the test stay apart from those of
    // the user's session.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
    testservice::start();
}

void tst_SheetTask::init()
{
    testdb::reset();
    // Removes the root folder too; creating the drive below brings both back.
    QDir(m_root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(drive()));
    testdb::writeSettings(u"lab1"_s, u"[Drives]\nd="_s + drive());
    // An open exam and the student logged in from this computer: what the service asks of a
    // station's hand-in.
    testdb::addClassroom(u"lab1"_s, {{u"testdisk"_s, u"d:"_s},
                                     {u"nowSheetTask"_s, u"表格练习"_s},
                                     {u"nowgrade"_s, u"高一"_s},
                                     {u"nowClass"_s, u"1班"_s},
                                     {u"nowExam"_s, u"exam"_s},
                                     {u"begintest"_s, u"开始"_s}});
    m_sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"王小明"_s);
    testdb::exec(u"insert into mark (sid, ExamName) values (:s, 'exam')"_s, {{u"s"_s, m_sid}});
    // The highest key is the row just inserted, the only one since the reset.
    m_markId = testdb::select(u"select max(mID) as id from mark"_s).first().text(u"id"_s).toInt();
    testdb::exec(
        u"update mark set loginIP='127.0.0.1', logindatetime='2026-12-13 09:00' where mID=:m"_s,
        {{u"m"_s, m_markId}});
}

void tst_SheetTask::cleanup()
{
    // Both hooks are static and outlive the window. They are cleared here because a failed check
    // leaves the test function before its end.
    FormMain::setWindowTitles({});
    gui::TaskStrip::setFolderOpener({});
}

void tst_SheetTask::addTask(const QString& qtype, const QString& qtitle, const QString& testName,
                            const QByteArray& test, const QByteArray& model, int score)
{
    testdb::exec(u"insert into sheettask (qName, qtype, qtitle, Testfilename, Testfilevalue, "
                 u"Rightfilename, Rightfilevalue, score) values ('表格练习', :t, :q, :n, :v, "
                 u"'答案.xlsx', :m, :s)"_s,
                 {{u"t"_s, qtype},
                  {u"q"_s, qtitle},
                  {u"n"_s, testName},
                  {u"v"_s, test},
                  {u"m"_s, model},
                  {u"s"_s, score}});
}

void tst_SheetTask::startUpWritesTheStudentsWorkbooksOnly()
{
    const QByteArray test = bytes(scoreSheet());
    addTask(u"格式"_s, u"把 A2 设为粗体"_s, u"成绩表.xlsx"_s, test, boldModel());
    // A backslash in the stored name makes a subfolder, on Linux too.
    addTask(u"内容"_s, u"第二题"_s, u"表格\\第二.xlsx"_s, test, boldModel());
    // This name leads out of the student's folder, to drive/出界.xlsx, and must not be written.
    addTask(u"内容"_s, u"出界"_s, u"..\\出界.xlsx"_s, test, boldModel());
    // Made before the window, so boxes raised while it is being constructed are caught as well.
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(!w.ended());
    QVERIFY(w.isVisible());
    QCOMPARE(texts(boxes), QStringList());

    QCOMPARE(w.MarkId, QString::number(m_markId));
    QCOMPARE(w.StudentId, QString::number(m_sid));
    QCOMPARE(w.Grade, u"高一"_s);
    QCOMPARE(w.ClassName, u"1班"_s);
    QCOMPARE(w.WorkFolder, u"d:\\王小明\\"_s);
    QCOMPARE(QDir::fromNativeSeparators(w.WorkFolderPath), folder());
    QCOMPARE(w.Strip->StaticTextshuoming->text(),
             u"打开 \""_s + QDir::toNativeSeparators(folder()) + u"“ 文件夹，然后 "_s);
    QCOMPARE(w.Strip->Memotitle->toPlainText(), u"\n\n1.把 A2 设为粗体"_s);
    // The task whose workbook was not written still counts as a task.
    QCOMPARE(w.ProgressBar1->maximum(), 3);
    QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
    QCOMPARE(w.windowTitle(), u"Excel考试"_s);
    QCOMPARE(w.size(), QSize(509, 176));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(StationLink::exists(StationLink::sheetTaskClass()));

    // The student's workbooks, and no model anywhere on the drive.
    const QMap<QString, QByteArray> written = files(m_root.path());
    // Listed from the root, not from the student's folder, so a workbook written one level too
    // high would show up here.
    QCOMPARE(written.keys(),
             (QStringList{u"drive/王小明/成绩表.xlsx"_s, u"drive/王小明/表格/第二.xlsx"_s}));
    for (const QByteArray& b : written)
        QCOMPARE(b, test);
}

void tst_SheetTask::laterRowWritesTheSameWorkbookAgain()
{
    const QByteArray later = boldModel();
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), later);
    // Names the same workbook as the first row but holds other bytes; the file ends up with those
    // of the later row.
    addTask(u"格式"_s, u"二"_s, u"成绩表.xlsx"_s, later, later);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QCOMPARE(files(drive()), (QMap<QString, QByteArray>{{u"王小明/成绩表.xlsx"_s, later}}));
}

void tst_SheetTask::emptySetEnds()
{
    DialogScript boxes;
    // Queued before the window is made, since the box about the empty set comes up during
    // start-up.
    boxes.answer();
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(w.ended());
    QVERIFY(!w.isVisible());
    QCOMPARE(texts(boxes), QStringList{u"注意! / 无考试试题!   请找老师处理 "_s});
}

void tst_SheetTask::navigation()
{
    for (int i = 1; i <= 3; ++i)
        addTask(u"格式"_s, u"第%1个任务"_s.arg(i), u"成绩表.xlsx"_s, bytes(scoreSheet()),
                boldModel());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(!w.Strip->ButtonPrior->isEnabled());
    // Two steps forward lead from task 1 to task 3, the last, where Next is disabled; one step
    // back shows task 2 and enables it again.
    QTest::mouseClick(w.Strip->ButtonNext, Qt::LeftButton);
    QTest::mouseClick(w.Strip->ButtonNext, Qt::LeftButton);
    QVERIFY(!w.Strip->ButtonNext->isEnabled());
    QTest::mouseClick(w.Strip->ButtonPrior, Qt::LeftButton);
    QCOMPARE(w.Strip->Memotitle->toPlainText(), u"\n\n2.第2个任务"_s);
    QVERIFY(w.Strip->ButtonNext->isEnabled());
}

void tst_SheetTask::closeIsRefusedBeforeHandIn()
{
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    boxes.answer();
    // close() returns false when the window turns the close down; the box is the only thing the
    // student gets.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(texts(boxes), QStringList{u"注意，还没有交卷! / 还没有交卷,请先交卷 "_s});
    QCOMPARE(boxes.boxes().last().icon, QMessageBox::Critical);
}

void tst_SheetTask::handInNoChangesNothing()
{
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    boxes.answer(QMessageBox::No);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    // Only the question came up: after No there is no check for open spreadsheets and nothing is
    // sent.
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, u"交卷后不能再做,你确定交卷吗？？？"_s);
    QVERIFY(w.isVisible());
    QVERIFY(!w.HandedIn);
    QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
    QCOMPARE(testdb::count(u"sheethandin"_s), 0);
}

void tst_SheetTask::openSpreadsheetRefusesTheHandIn_data()
{
    QTest::addColumn<QString>("lock");        // beside the workbook: "live", "stale" or none
    QTest::addColumn<QStringList>("windows"); // the top-level windows' titles
    QTest::addColumn<QString>("refusal");     // empty: the hand-in goes on
    // The live and the stale row write the same lock file. Only in the live one does a process
    // hold the workbook open, and that alone leads to a refusal.
    QTest::newRow("LibreOffice has the workbook open")
        << u"live"_s << QStringList() << u"请先关闭    成绩表.xlsx"_s;
    QTest::newRow("a lock left by a crash") << u"stale"_s << QStringList() << QString();
    // The file manager's title is passed over, and the refusal quotes the full title of the window
    // that matched.
    QTest::newRow("an Excel window")
        << QString() << QStringList{u"文件管理器"_s, u"Book1 - Microsoft Excel"_s}
        << u"请先关闭    Book1 - Microsoft Excel"_s;
    QTest::newRow("a Calc window") << QString() << QStringList{u"成绩表.xlsx - LibreOffice Calc"_s}
                                   << u"请先关闭    成绩表.xlsx - LibreOffice Calc"_s;
    // Titles are compared with their case, so this one does not stop the hand-in.
    QTest::newRow("lower case is another title")
        << QString() << QStringList{u"book1 - microsoft excel"_s} << QString();
}

void tst_SheetTask::openSpreadsheetRefusesTheHandIn()
{
#ifndef Q_OS_LINUX
    QSKIP("open files are told by /proc here");
#endif
    QFETCH(QString, lock);
    QFETCH(QStringList, windows);
    QFETCH(QString, refusal);
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // Takes the place of the real list of windows, so the outcome does not depend on what is open
    // on the desktop.
    FormMain::setWindowTitles([windows] { return windows; });
    const QString book = folder() + u"/成绩表.xlsx"_s;
    QProcess office; // keeps the workbook open, as LibreOffice does
    if (!lock.isEmpty()) {
        // Laid out as LibreOffice does it, with fields separated by commas. The host is this
        // machine's own name, so the lock reads as a local one.
        QVERIFY(writeFile(folder() + u"/.~lock.成绩表.xlsx#"_s,
                          ",student," + QSysInfo::machineHostName().toUtf8() +
                              ",13.12.2026 13:23,file:///home/student/.config/libreoffice/4;"));
        if (lock == u"live") {
            // The shell opens the workbook as descriptor 3 and then becomes sleep, which keeps it
            // open in the same process. "ready" is printed after the opening, so waiting for
            // output makes sure the file is held before the click.
            office.start(u"/bin/sh"_s,
                         {u"-c"_s, u"exec 3<\"$1\"; echo ready; exec sleep 60"_s, u"sh"_s, book});
            QVERIFY(office.waitForReadyRead(10000));
        }
    }
    // Answers the question whether to hand in; a refusal needs one more answer, queued below.
    boxes.answer(QMessageBox::Yes);
    QString shown;
    if (refusal.isEmpty())
        closeResultWhenShown(w, &shown);
    else
        boxes.answer();
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    if (refusal.isEmpty()) {
        QVERIFY(w.HandedIn);
        QVERIFY(!shown.isEmpty());
    } else {
        // Box 0 is the question, box 1 the refusal. value() gives an empty text if no second box
        // came, which fails the comparison instead of crashing.
        QCOMPARE(texts(boxes).value(1), u"有没有关闭EXCEL / "_s + refusal);
        QVERIFY(!w.HandedIn);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
        QCOMPARE(testdb::count(u"sheethandin"_s), 0);
    }
    // The process would otherwise sleep for up to a minute; if a check fails earlier, the
    // destructor of QProcess ends it.
    if (office.state() != QProcess::NotRunning) {
        office.kill();
        office.waitForFinished(5000);
    }
}

// The whole way: the hand-in from the window through the service, graded by the console's
// grader on its own connection, its lines shown by the result window.
void tst_SheetTask::handInIsGradedByTheConsoleAndShown()
{
    // The scores add up to 110. The first two tasks pass and the third has no workbook, so 60 + 40
    // + 0 gives 100.
    addTask(u"格式"_s, u"把 A2 设为粗体"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel(), 60);
    addTask(u"内容"_s, u"不变"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 40);
    addTask(u"图表"_s, u"没有做"_s, u"图表.xlsx"_s, bytes(scoreSheet()), boldModel(), 10);
    admin::SheetGrader console;
    QStringList failures;
    connect(&console, &admin::SheetGrader::failed, this,
            [&](qint64, const QString& text) { failures.append(text); });
    // Started before the hand-in, as the result window below waits for its grading.
    console.start(testdb::settings());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // Written only now, because start-up puts the original workbook at this path. The bold cell
    // solves task 1 and leaves task 2 passing, since a content task does not mind the format.
    QVERIFY(writeFile(folder() + u"/成绩表.xlsx"_s, boldModel())); // the student's work
    QVERIFY(QFile::remove(folder() + u"/图表.xlsx"_s));
    boxes.answer(QMessageBox::Yes);
    QString shown;
    // Waits for the graded result, not just for the stored hand-in.
    closeResultWhenShown(w, &shown, true);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    // Each task gives two blank lines, its heading, a blank line and the verdict. The third has
    // one more line with the reason, and two blank lines and the total close the text.
    QCOMPARE(shown.split(u'\n'),
             (QStringList{u""_s, u""_s, u"第1题:  把 A2 设为粗体"_s, u""_s, u"成功得分: 60"_s,
                          u""_s, u""_s, u"第2题:  不变"_s, u""_s, u"成功得分: 40"_s, u""_s, u""_s,
                          u"第3题:  没有做"_s, u""_s, u"本题没有完成"_s,
                          u"（考试文件夹中找不到这个工作簿“图表.xlsx”，请按原来的文件名保存在"
                          u"考试文件夹中）"_s,
                          u""_s, u""_s, u"Excel考试，你的总得分：  100分"_s}));
    QCOMPARE(w.formShowJieGuo->TotalScore, 100);
    QCOMPARE(w.ProgressBar1->value(), w.ProgressBar1->maximum());
    QVERIFY(w.HandedIn);
    QVERIFY(!w.isVisible());
    QCOMPARE(boxes.boxes().size(), 1); // the confirmation only
    QCOMPARE(failures, QStringList());

    QCOMPARE(testdb::select(u"select mExcel from mark"_s).first().text(0), u"100"_s);
    // The task without a workbook gets a record as well.
    QCOMPARE(testdb::count(u"excelanswer"_s), 3);
    QCOMPARE(testdb::count(u"sheethandinfile"_s), 1); // the missing workbook is not stored
    // Still only the student's workbook on the drive.
    QCOMPARE(files(m_root.path()).keys(), QStringList{u"drive/王小明/成绩表.xlsx"_s});
}

// The service refuses a hand-in while the exam is not open.
void tst_SheetTask::refusedHandInKeepsTheTestOpen()
{
    // Start workbook and model are the same, so the file passes untouched and earns its 10 points.
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 10);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // Closed only after start-up, so the hand-in is the first thing to meet the closed exam.
    openExam(false);
    // Two answers: Yes to the question, then one for the refusal.
    boxes.answer(QMessageBox::Yes);
    boxes.answer();
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 2);
    QCOMPARE(boxes.boxes().last().icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes().last().caption, u"交卷没有成功"_s);
    QCOMPARE(boxes.boxes().last().text, u"没有交卷：考试现在没有开放，不能保存。请找老师处理。\n"
                                        u"请找老师处理，然后再点“完成交卷”。"_s);
    QVERIFY(!w.HandedIn);
    QVERIFY(w.isVisible());
    QVERIFY(!w.formShowJieGuo->isVisible());
    QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
    QCOMPARE(testdb::count(u"sheethandin"_s), 0);
    QCOMPARE(testdb::count(u"sheethandinfile"_s), 0);

    // Refused while the exam is closed, the same hand-in goes through once it is open again.
    openExam(true);
    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    // No grader runs in this test, so the window can only say that the hand-in is stored and being
    // graded.
    QCOMPARE(shown, u"\n\n   已交卷，正在评分……"_s);
    QVERIFY(w.HandedIn);
    QCOMPARE(testdb::count(u"sheethandin"_s), 1);
    QCOMPARE(testdb::count(u"sheethandinfile"_s), 1);
    // Plays the console's part by hand, to show that the hand-in stored on the second try is
    // complete enough to grade.
    const std::optional<admin::sheets::GradedHandIn> graded =
        admin::sheets::gradeHandIn(admin::sheets::waitingHandIns().value(0));
    QVERIFY(graded);
    QCOMPARE(graded->total, 10);
}

// No model, nor anything LibreOffice made of one, is ever on the station's disk: the temp
// folder and the drive are watched while SheetTask starts and hands in.
void tst_SheetTask::noModelReachesTheStation()
{
    const QByteArray model = boldModel();
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), model);
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Set after temp was created, so temp itself lies in the usual place and only what follows
    // goes into it.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QStringList seen;
    // Compares whole contents and not names, so a model saved under any other name is found too.
    // Each name is kept once.
    const auto look = [&] {
        for (const QString& root : {temp.path(), m_root.path()})
            for (const auto& [name, bytes] : files(root).asKeyValueRange())
                if (bytes == model && !seen.contains(name))
                    seen.append(name);
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, look);
    // The timer fires only while events are handled; the two waits of 200 ms give it time after
    // start-up and after the hand-in.
    watch.start(5);
    {
        // The window lives in this block only, so the last look comes after it is gone and covers
        // what closing may leave behind.
        DialogScript boxes;
        FormMain w(commandLine(QString::number(m_markId)));
        w.show();
        QTest::qWait(200);
        boxes.answer(QMessageBox::Yes);
        QString shown;
        closeResultWhenShown(w, &shown);
        QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
        QVERIFY(w.HandedIn);
        QTest::qWait(200);
    }
    look();
    qputenv("TMPDIR", oldTemp);
    QCOMPARE(seen, QStringList());
    // Guards the check above: an empty drive would pass it without having shown anything.
    QVERIFY(!files(m_root.path()).isEmpty());
    // Nor in what the service gave the station: the workbook to start from, and nothing else.
    const QJsonObject reply = net::call(u"sheettasks"_s);
    const QByteArray json = QJsonDocument(reply).toJson();
    // Binary data has to travel as text in JSON, so the model is searched for in its base64 form.
    QVERIFY(!json.contains(model.toBase64()));
    // Lower-cased first, so the field names for the model are found in any spelling of case.
    QVERIFY(!json.toLower().contains("rightfile"));
    const QList<core::SheetTask> given = sheettask::tasksFromReply(reply);
    QCOMPARE(given.size(), 1);
    // Compared with the column itself, so the start workbook must arrive byte for byte as stored.
    QCOMPARE(given.first().testFile, testdb::select(u"select Testfilevalue from sheettask"_s)
                                         .first()
                                         .value(u"Testfilevalue"_s)
                                         .toByteArray());
}

void tst_SheetTask::openFolderButton()
{
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QUrl opened;
    // Keeps the address instead of starting a file manager; returning true reports that the folder
    // was opened. The lambda refers to a local variable, so cleanup has to remove it.
    gui::TaskStrip::setFolderOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(w.Strip->ButtonOpenFolder, Qt::LeftButton);
    QCOMPARE(QDir::fromNativeSeparators(opened.toLocalFile()), folder());
}

QTEST_MAIN(tst_SheetTask)
#include "tst_sheettask.moc"
