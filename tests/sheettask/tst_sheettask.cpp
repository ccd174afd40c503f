// The SheetTask strip on a real database and a real drive folder: start-up, the workbooks it
// writes, navigation, the close refusal, the open-spreadsheet check and the hand-in.
#include "core/stationlink.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "gui/taskstrip.h"
#include "sheetfixtures.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/scorerefusal.h"
#include "support/testdb.h"

#include <QDirIterator>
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
using namespace sheetfixtures;
using core::StationLink;

namespace {

QString commandLine(const QString& id)
{
    return u"/usr/lib/tandrel/SheetTask "_s + QString(14, u' ') + id;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `root` with what it holds.
QMap<QString, QByteArray> files(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return out;
}

QStringList texts(const DialogScript& d)
{
    QStringList out;
    for (const gui::Dialogs::Box& b : d.boxes())
        out << b.caption + u" / "_s + b.text;
    return out;
}

// Closes the result window once it shows its result, keeping what it showed. The grading
// lets pending events through while the window opens, so this waits until it is done.
void closeResultWhenShown(FormMain& w, QString* shown)
{
    auto* poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, &w, [&w, shown, poll] {
        if (!w.formShowJieGuo->isVisible() || !w.formShowJieGuo->graded())
            return;
        *shown = w.formShowJieGuo->Memo->toPlainText();
        w.formShowJieGuo->reject();
        poll->deleteLater();
    });
    poll->start(10);
}

QByteArray boldModel()
{
    core::WorkbookWriter b = scoreSheet();
    core::CellStyle strong = song();
    strong.bold = true;
    b.setText(2, 1, u"语文"_s, strong);
    return bytes(b);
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
    void handInGradesStoresAndCloses();
    void refusedScoreKeepsTheTestOpen();
    void openFolderButton();

private:
    QString drive() const { return m_root.filePath(u"drive"_s); }
    QString folder() const { return drive() + u"/王小明"_s; }
    void addTask(const QString& qtype, const QString& qtitle, const QString& testName,
                 const QByteArray& test, const QByteArray& model, int score = 10);
    void refuseScores(bool refuse);

    QTemporaryDir m_root;
    QTemporaryDir m_runtime;
    int m_sid = 0;
    int m_markId = 0;
};

void tst_SheetTask::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
}

void tst_SheetTask::init()
{
    testdb::reset();
    QDir(m_root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(drive()));
    testdb::writeSettings(u"lab1"_s, u"[Drives]\nd="_s + drive());
    testdb::addClassroom(u"lab1"_s, {{u"testdisk"_s, u"d:"_s},
                                     {u"nowSheetTask"_s, u"表格练习"_s},
                                     {u"nowgrade"_s, u"高一"_s},
                                     {u"nowClass"_s, u"1班"_s}});
    m_sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"王小明"_s);
    testdb::exec(u"insert into mark (sid, ExamName) values (:s, 'exam')"_s, {{u"s"_s, m_sid}});
    m_markId = testdb::select(u"select max(mID) as id from mark"_s).first().text(u"id"_s).toInt();
    refuseScores(false);
    // LibreOffice's background run costs seconds; only the hand-in's own test waits for it.
    FormMain::setOfficePreparation(false);
}

void tst_SheetTask::cleanup()
{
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

void tst_SheetTask::refuseScores(bool refuse)
{
    testdb::connect();
    if (refuse)
        scorerefusal::refuse();
    else
        scorerefusal::accept();
}

void tst_SheetTask::startUpWritesTheStudentsWorkbooksOnly()
{
    const QByteArray test = bytes(scoreSheet());
    addTask(u"格式"_s, u"把 A2 设为粗体"_s, u"成绩表.xlsx"_s, test, boldModel());
    addTask(u"内容"_s, u"第二题"_s, u"表格\\第二.xlsx"_s, test, boldModel());
    addTask(u"内容"_s, u"出界"_s, u"..\\出界.xlsx"_s, test, boldModel());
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
    QCOMPARE(w.ProgressBar1->maximum(), 3);
    QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
    QCOMPARE(w.windowTitle(), u"Excel考试"_s);
    QCOMPARE(w.size(), QSize(509, 176));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(StationLink::exists(StationLink::sheetTaskClass()));

    // The student's workbooks, and no model anywhere on the drive.
    const QMap<QString, QByteArray> written = files(m_root.path());
    QCOMPARE(written.keys(),
             (QStringList{u"drive/王小明/成绩表.xlsx"_s, u"drive/王小明/表格/第二.xlsx"_s}));
    for (const QByteArray& b : written)
        QCOMPARE(b, test);
}

void tst_SheetTask::laterRowWritesTheSameWorkbookAgain()
{
    const QByteArray later = boldModel();
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), later);
    addTask(u"格式"_s, u"二"_s, u"成绩表.xlsx"_s, later, later);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QCOMPARE(files(drive()), (QMap<QString, QByteArray>{{u"王小明/成绩表.xlsx"_s, later}}));
}

void tst_SheetTask::emptySetEnds()
{
    DialogScript boxes;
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
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, u"交卷后不能再做,你确定交卷吗？？？"_s);
    QVERIFY(w.isVisible());
    QVERIFY(!w.HandedIn);
    QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
    QCOMPARE(testdb::count(u"excelanswer"_s), 0);
}

void tst_SheetTask::openSpreadsheetRefusesTheHandIn_data()
{
    QTest::addColumn<QString>("lock");        // beside the workbook: "live", "stale" or none
    QTest::addColumn<QStringList>("windows"); // the top-level windows' titles
    QTest::addColumn<QString>("refusal");     // empty: the hand-in goes on
    QTest::newRow("LibreOffice has the workbook open")
        << u"live"_s << QStringList() << u"请先关闭    成绩表.xlsx"_s;
    QTest::newRow("a lock left by a crash") << u"stale"_s << QStringList() << QString();
    QTest::newRow("an Excel window")
        << QString() << QStringList{u"文件管理器"_s, u"Book1 - Microsoft Excel"_s}
        << u"请先关闭    Book1 - Microsoft Excel"_s;
    QTest::newRow("a Calc window") << QString() << QStringList{u"成绩表.xlsx - LibreOffice Calc"_s}
                                   << u"请先关闭    成绩表.xlsx - LibreOffice Calc"_s;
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
    FormMain::setWindowTitles([windows] { return windows; });
    const QString book = folder() + u"/成绩表.xlsx"_s;
    QProcess office; // keeps the workbook open, as LibreOffice does
    if (!lock.isEmpty()) {
        QVERIFY(writeFile(folder() + u"/.~lock.成绩表.xlsx#"_s,
                          ",student," + QSysInfo::machineHostName().toUtf8() +
                              ",13.12.2026 13:23,file:///home/student/.config/libreoffice/4;"));
        if (lock == u"live") {
            office.start(u"/bin/sh"_s,
                         {u"-c"_s, u"exec 3<\"$1\"; echo ready; exec sleep 60"_s, u"sh"_s, book});
            QVERIFY(office.waitForReadyRead(10000));
        }
    }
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
        QCOMPARE(texts(boxes).value(1), u"有没有关闭EXCEL / "_s + refusal);
        QVERIFY(!w.HandedIn);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
        QCOMPARE(testdb::count(u"excelanswer"_s), 0);
    }
    if (office.state() != QProcess::NotRunning) {
        office.kill();
        office.waitForFinished(5000);
    }
}

void tst_SheetTask::handInGradesStoresAndCloses()
{
    addTask(u"格式"_s, u"把 A2 设为粗体"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel(), 60);
    addTask(u"内容"_s, u"不变"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 40);
    FormMain::setOfficePreparation(true);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(writeFile(folder() + u"/成绩表.xlsx"_s, boldModel())); // the student's work
    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(shown.endsWith(u"Excel考试，你的总得分：  100分"_s));
    QCOMPARE(w.ProgressBar1->value(), 2);
    QVERIFY(w.HandedIn);
    QVERIFY(!w.isVisible());
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).first().text(0), u"100"_s);
    QCOMPARE(testdb::count(u"excelanswer"_s), 2);
    // Still only the student's workbook on the drive.
    QCOMPARE(files(m_root.path()).keys(), QStringList{u"drive/王小明/成绩表.xlsx"_s});
}

void tst_SheetTask::refusedScoreKeepsTheTestOpen()
{
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), bytes(scoreSheet()), 10);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    refuseScores(true);
    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(shown.contains(u"成绩没有保存到服务器："_s));
    QVERIFY(!w.HandedIn);
    QVERIFY(w.isVisible());
    QCOMPARE(w.Tpagecantrol->currentWidget(), w.TabSheet1);
    QCOMPARE(testdb::count(u"excelanswer"_s), 0);

    refuseScores(false);
    boxes.answer(QMessageBox::Yes);
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(w.HandedIn);
    QCOMPARE(testdb::select(u"select mExcel from mark"_s).first().text(0), u"10"_s);
    QCOMPARE(testdb::count(u"excelanswer"_s), 1);
}

void tst_SheetTask::openFolderButton()
{
    addTask(u"格式"_s, u"一"_s, u"成绩表.xlsx"_s, bytes(scoreSheet()), boldModel());
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QUrl opened;
    gui::TaskStrip::setFolderOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(w.Strip->ButtonOpenFolder, Qt::LeftButton);
    QCOMPARE(QDir::fromNativeSeparators(opened.toLocalFile()), folder());
}

QTEST_MAIN(tst_SheetTask)
#include "tst_sheettask.moc"
