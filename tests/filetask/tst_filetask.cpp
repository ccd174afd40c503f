// SPDX-License-Identifier: GPL-3.0-or-later
// The FileTask strip on the exam service, a real database behind it, and a real drive folder:
// start-up and its refusals, the prepared work folder, navigation, the close refusal and the
// hand-in.
#include "core/picture.h"
#include "core/stationlink.h"
#include "core/workfolder.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "gui/taskstrip.h"
#include "support/dialogscript.h"
#include "support/files.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;
using filetask::FormMain;
using Kind = gui::Dialogs::Kind;
using core::StationLink;

namespace {

// As the program finds it: its path, the blank that parts the arguments, and what the
// client passed (14 blanks and the id).
QString commandLine(const QString& id)
{
    // An empty id leaves only blanks behind the path, which is how the row without an id is made.
    return u"/usr/lib/tandrel/FileTask "_s + QString(14, u' ') + id;
}

void addTask(const QString& qtitle, const QString& qtype, const QString& otherfiles,
             const QString& oldFiles, const QString& newFiles, int score,
             const QString& set = u"set1"_s)
{
    // A task joins an exam through qName. init() opens the lab with set1, so a task added under
    // another set must not reach the strip.
    testdb::exec(u"insert into wintest (qtype, qName, qtitle, otherfiles, oldFiles, newFiles, "
                 u"score) values (:t, :n, :q, :x, :o, :w, :s)"_s,
                 {{u"t"_s, qtype},
                  {u"n"_s, set},
                  {u"q"_s, qtitle},
                  {u"x"_s, otherfiles},
                  {u"o"_s, oldFiles},
                  {u"w"_s, newFiles},
                  {u"s"_s, score}});
}

// The student's score row, logged in from this computer as the service sees it.
int addMark(int sid, const QString& loginIP = u"127.0.0.1"_s)
{
    testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:s, 'exam', :ip)"_s,
                 {{u"s"_s, sid}, {u"ip"_s, loginIP}});
    // The highest id belongs to the row just inserted only as long as nothing else adds marks in
    // between.
    return testdb::select(u"select max(mID) as id from mark"_s).first().text(u"id"_s).toInt();
}

QString mSystem(int markId)
{
    // Read as text, so a score not yet stored compares equal to an empty string, while a stored 0
    // does not. The row must exist, as first() is called unchecked.
    return testdb::select(u"select mSystem from mark where mID=:id"_s, {{u"id"_s, markId}})
        .first()
        .text(u"mSystem"_s);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every path under `root`, folders marked, links with their targets, files with a digest of
// what they hold.
QStringList snapshot(const QString& root)
{
    // The qHash digests serve to tell contents apart within one run; both sides of a comparison
    // are computed in this process.
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        // Tested before isDir(), which would answer for the link's target.
        if (info.isSymLink())
            out << rel + u" -> "_s + info.symLinkTarget();
        else if (info.isDir())
            out << rel + u"/"_s;
        else
            out << rel + u": "_s + QString::number(qHash(readAll(info.filePath())));
    }
    out.sort();
    return out;
}

QStringList texts(const DialogScript& d)
{
    // Joins each box as "caption / text", the form in which the tests write the boxes they expect.
    QStringList out;
    for (const gui::Dialogs::Box& b : d.boxes())
        out << b.caption + u" / "_s + b.text;
    return out;
}

// Closes the result window as soon as the hand-in has shown its lines in it, keeping them.
void closeResultWhenShown(FormMain& w, QString* shown)
{
    // Call this before the click that hands in: the click does not return until the result window
    // closes, so a timer has to close it from inside. The timer belongs to `w`, and `shown` must
    // live until it fires.
    auto* closer = new QTimer(&w);
    closer->setInterval(10);
    // Only from the window's own event loop: closed while its show still runs (the score's
    // first try), exec() would go on to wait for a window that is gone.
    const int outside = QThread::currentThread()->loopLevel();
    // Closes only once a nested event loop runs, the window is visible, it holds text and no try
    // at the score is under way. Until then a tick does nothing and the next one looks again.
    QObject::connect(closer, &QTimer::timeout, &w, [&w, shown, closer, outside] {
        if (QThread::currentThread()->loopLevel() == outside || !w.formShowJieGuo->isVisible() ||
            w.formShowJieGuo->Memo->toPlainText().isEmpty() || w.formShowJieGuo->scoreTrying())
            return;
        *shown = w.formShowJieGuo->Memo->toPlainText();
        // The timer serves one hand-in, so a second one needs another call. The text has been
        // copied by now, before reject() lets the blocked click go on.
        closer->deleteLater();
        w.formShowJieGuo->reject();
    });
    closer->start();
}

} // namespace

// Qt Test calls initTestCase() once, then init() and cleanup() around each test and each data row.
// Database and service run throughout; init() puts the rows, the settings and the drive folder
// back to one student with one open exam. A test then adds its tasks and builds a FormMain, which
// reads them at start-up, so the rows must be in place before that.
class tst_FileTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }

    void startUpPreparesTheWorkFolder();
    void navigation_data();
    void navigation();
    void startingAgainKeepsTheStudentsWork();
    void secondStartBringsTheStripBack();
    void startUpEnds_data();
    void startUpEnds();
    void folderThatCannotBeMadeLeavesTheStripOpen();
    void folderThatIsALinkIsNotUsed();
    void closeIsRefusedBeforeHandIn();
    void handInNoChangesNothing();
    void handInStoresTheScoreAndCloses();
    void workFolderOnTheMachinesDrive();
    void refusedHandInKeepsTheTestOpen();
    void openFolderButton();

private:
    // Plays drive d: through the [Drives] setting that init() writes. The work folder in it bears
    // the student's name.
    QString drive() const { return m_root.filePath(u"drive"_s); }
    QString folder() const { return drive() + u"/王小明"_s; }

    QTemporaryDir m_root;
    // A member and not a local, because XDG_RUNTIME_DIR points at it for the whole run.
    QTemporaryDir m_runtime;
    int m_sid = 0;
    int m_markId = 0;
};

void tst_FileTask::initTestCase()
{
    // The window classes of this run, apart from any other run on the machine.
    QVERIFY(m_runtime.isValid());
    // Set before any FormMain or StationLink exists. Programs started by a test inherit it, so
    // they look in the same place as this process.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
    testservice::start();
}

void tst_FileTask::init()
{
    testdb::reset();
    QVERIFY(m_root.isValid());
    // The test before entered its work folder, and Windows removes no folder that is current.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    // This removes the folder of m_root itself, not just its content; mkpath() for the drive
    // brings it back.
    QDir(m_root.path()).removeRecursively();
    QVERIFY(QDir().mkpath(drive()));
    testdb::writeSettings(u"lab1"_s, u"[Drives]\nd="_s + drive());
    testdb::addOpenLab(u"lab1"_s, {{u"nowFileTask"_s, u"set1"_s}});
    m_sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"王小明"_s);
    m_markId = addMark(m_sid);
}

void tst_FileTask::cleanup()
{
    // An opener may refer to local variables of the test that set it, so it is taken out here,
    // which also happens when the test failed half-way.
    gui::TaskStrip::setFolderOpener({});
}

void tst_FileTask::startUpPreparesTheWorkFolder()
{
    // x\a.txt has no folder x, and ..\ leads out of the work folder: both are passed over.
    addTask(u"在 docs 里建立 new.txt"_s, u"新建"_s, u"docs\\|docs\\a.txt|x\\a.txt"_s,
            u"..\\escape.txt|b.txt"_s, u"docs\\new.txt"_s, 10);
    // Belongs to another set. That it stays away shows in the missing other.txt and in the
    // disabled next button.
    addTask(u"别的组的题"_s, u"新建"_s, u"other.txt"_s, {}, u"x.txt"_s, 10, u"set2"_s);
    // The script must exist before FormMain is built, as start-up can already show a box.
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(!w.ended());
    QVERIFY(w.isVisible());
    QVERIFY(boxes.boxes().isEmpty());

    QCOMPARE(w.ClassroomKey, u"lab1"_s);
    QCOMPARE(w.MarkId, QString::number(m_markId));
    QCOMPARE(w.TestDisk, u"d:"_s);
    QCOMPARE(w.StudentId, QString::number(m_sid));
    QCOMPARE(w.StudentName, u"王小明"_s);
    // WorkFolder keeps the drive letter, while WorkFolderPath is the real place that the [Drives]
    // setting leads to.
    QCOMPARE(w.WorkFolder, u"d:\\王小明\\"_s);
    QCOMPARE(QDir::fromNativeSeparators(w.WorkFolderPath), folder());
    QCOMPARE(w.Strip->StaticTextshuoming->text(),
             u"打开 \""_s + QDir::toNativeSeparators(folder()) + u"“ 文件夹，然后 "_s);

    // The listed files hold the program's own picture.
    const QByteArray logo = FormMain::logoJpeg();
    const core::picture::Decoded decoded = core::picture::decodeJpeg(logo);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded.image.size(), QSize(116, 41));
    const QString h = QString::number(qHash(logo));
    QCOMPARE(snapshot(drive()), (QStringList{u"王小明/"_s, u"王小明/b.txt: "_s + h,
                                             u"王小明/docs/"_s, u"王小明/docs/a.txt: "_s + h}));

    QCOMPARE(w.Strip->Memotitle->toPlainText(), u"\n\n1.在 docs 里建立 new.txt"_s);
    QVERIFY(!w.Strip->Memotitle->isEnabled());
    QVERIFY(!w.Strip->ButtonPrior->isEnabled());
    QVERIFY(!w.Strip->ButtonNext->isEnabled());
    QCOMPARE(w.windowTitle(), u"Windows 考试"_s);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // Without these buttons the title bar offers no way to close or hide the strip during the
    // test.
    QVERIFY(!(w.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w.size(), QSize(509, 176));
    QVERIFY(StationLink::exists(StationLink::fileTaskClass()));
}

void tst_FileTask::navigation_data()
{
    // A row gives the clicks after start-up and the state they end in. "nnp" goes through tasks 1,
    // 2, 3 and back to 2; at either end the button that would lead further is off.
    QTest::addColumn<int>("tasks");
    QTest::addColumn<QString>("clicks"); // n: 下一题, p: 上一题
    QTest::addColumn<int>("taskNo");
    QTest::addColumn<bool>("prior");
    QTest::addColumn<bool>("next");
    QTest::newRow("one task") << 1 << QString() << 1 << false << false;
    QTest::newRow("three tasks") << 3 << QString() << 1 << false << true;
    QTest::newRow("three, next") << 3 << u"n"_s << 2 << true << true;
    QTest::newRow("three, next twice") << 3 << u"nn"_s << 3 << true << false;
    QTest::newRow("three, next twice, prior") << 3 << u"nnp"_s << 2 << true << true;
    QTest::newRow("three, back to the first") << 3 << u"nnpp"_s << 1 << false << true;
}

void tst_FileTask::navigation()
{
    QFETCH(int, tasks);
    QFETCH(QString, clicks);
    QFETCH(int, taskNo);
    QFETCH(bool, prior);
    QFETCH(bool, next);
    for (int i = 1; i <= tasks; ++i)
        addTask(u"第%1个任务"_s.arg(i), u"新建"_s, {}, {}, u"a.txt"_s, 10);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    for (const QChar c : std::as_const(clicks)) {
        QPushButton* b = c == u'n' ? w.Strip->ButtonNext : w.Strip->ButtonPrior;
        // A click on a disabled button is ignored, so the state is checked before each click to
        // report the real cause.
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QCOMPARE(w.Strip->TaskNo, taskNo);
    // arg() fills both %1 with the same number: task 2 reads "2.第2个任务".
    QCOMPARE(w.Strip->Memotitle->toPlainText(), u"\n\n%1.第%1个任务"_s.arg(taskNo));
    QCOMPARE(w.Strip->ButtonPrior->isEnabled(), prior);
    QCOMPARE(w.Strip->ButtonNext->isEnabled(), next);
}

void tst_FileTask::startingAgainKeepsTheStudentsWork()
{
    addTask(u"复制"_s, u"复制"_s, u"docs\\"_s, u"a.txt"_s, u"docs\\a.txt"_s, 10);
    DialogScript boxes;
    {
        // The block ends the first strip before the second is built, so this is a fresh start and
        // not a second one beside a running strip.
        FormMain first(commandLine(QString::number(m_markId)));
        first.show();
        QVERIFY(first.isVisible());
    }
    QVERIFY(writeFile(folder() + u"/a.txt"_s, "the student's change"));
    QVERIFY(writeFile(folder() + u"/docs/a.txt"_s, "the student's copy"));
    QVERIFY(writeFile(folder() + u"/mine.txt"_s, "mine"));
    FormMain again(commandLine(QString::number(m_markId)));
    again.show();
    QVERIFY(again.isVisible());
    QCOMPARE(readAll(folder() + u"/a.txt"_s), FormMain::logoJpeg());
    QCOMPARE(readAll(folder() + u"/docs/a.txt"_s), QByteArray("the student's copy"));
    QCOMPARE(readAll(folder() + u"/mine.txt"_s), QByteArray("mine"));
}

// A double click on the client's button starts the program twice more: each start brings the
// strip back and ends before it prepares the work folder again.
void tst_FileTask::secondStartBringsTheStripBack()
{
    addTask(u"复制"_s, u"复制"_s, u"docs\\"_s, u"a.txt"_s, u"docs\\a.txt"_s, 10);
    DialogScript boxes;
    FormMain first(commandLine(QString::number(m_markId)));
    first.show();
    QVERIFY(first.isVisible());
    QVERIFY(first.isAnnounced());
    // This change is the witness: preparing again would write the picture over a.txt.
    QVERIFY(writeFile(folder() + u"/a.txt"_s, "the student's change"));
    QWidget other;
    other.show();
    other.activateWindow();
    // Minimized and with another window active, the strip has to be both restored and activated,
    // and the two are checked separately at the end.
    first.setWindowState(first.windowState() | Qt::WindowMinimized);
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets this test's settings file, and its dialogs go to stderr as text, which is
    // what the search for "dialog" below relies on.
    env.insert(u"TANDREL_INI"_s, testdb::settingsPath());
    env.insert(u"TANDREL_DIALOGS"_s, u"stderr"_s);
    for (int i = 0; i < 2; ++i) {
        QProcess again;
        again.setProcessEnvironment(env);
        // Blanks and id are passed together as one argument.
        again.start(qEnvironmentVariable("EXAM_BIN_DIR") + u"/FileTask"_s,
                    {QString(14, u' ') + QString::number(m_markId)});
        // waitForFinished() runs no event loop of this process, so the first strip gets its chance
        // to react in the QTRY checks behind the loop.
        QVERIFY2(again.waitForFinished(30000), qPrintable(again.errorString()));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        QVERIFY2(!again.readAllStandardError().contains("dialog\t"), "a second start showed a box");
    }
    QTRY_VERIFY(!first.isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), &first);
    QCOMPARE(readAll(folder() + u"/a.txt"_s), QByteArray("the student's change"));
    QVERIFY(boxes.boxes().isEmpty());
}

void tst_FileTask::startUpEnds_data()
{
    // "*" the student's mark row, "@" the same row logged in from another computer
    QTest::addColumn<QString>("markId");
    // Each row departs in one point from a start that would work. `boxes` is empty where the
    // program ends without a word.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("testdisk");
    QTest::addColumn<bool>("tasks");
    QTest::addColumn<QStringList>("boxes");

    const QString noTasks = u"注意! / 无考试试题!   请找老师处理 "_s;
    QTest::newRow("no id on the command line")
        << QString() << u"王小明"_s << u"d:"_s << true << QStringList();
    QTest::newRow("id that is no number")
        << u"12x"_s << u"王小明"_s << u"d:"_s << true << QStringList();
    QTest::newRow("no mark row") << u"99999"_s << u"王小明"_s << u"d:"_s << true
                                 << QStringList{u"注意! / 没有找到你的考试记录（编号 99999），"
                                                u"请找老师处理 "_s};
    QTest::newRow("logged in on another computer")
        << u"@"_s << u"王小明"_s << u"d:"_s << true
        << QStringList{u"注意! / 这名学生不是在这台电脑上登录的，不能保存。请找老师处理。"_s};
    QTest::newRow("no tasks") << u"*"_s << u"王小明"_s << u"d:"_s << false << QStringList{noTasks};
    // None of these is a single folder name: they are empty, mean the folder itself or its parent,
    // or hold a separator, a colon or a tab.
    const char* names[] = {"", ".", "..", "../王小明", "a/b", "a\\b", "c:", "x\ty"};
    for (const char* n : names) {
        QTest::addRow("student name \"%s\"", n)
            << u"*"_s << QString::fromUtf8(n) << u"d:"_s << true
            << QStringList{u"注意! / 学生姓名“"_s + QString::fromUtf8(n) +
                           u"”不能用作文件夹的名字，请找老师处理 "_s};
    }
    // A test drive is one letter and a colon: "d" lacks the colon, "dd:" has a letter too many and
    // "1:" has none.
    for (const char* d : {"", "d", "dd:", "1:"}) {
        QTest::addRow("test drive \"%s\"", d)
            << u"*"_s << u"王小明"_s << QString::fromLatin1(d) << true
            << QStringList{u"注意! / 考试盘“"_s + QString::fromLatin1(d) +
                           u"”设置不正确，请找老师处理 "_s};
    }
}

void tst_FileTask::startUpEnds()
{
    QFETCH(QString, markId);
    QFETCH(QString, name);
    QFETCH(QString, testdisk);
    QFETCH(bool, tasks);
    QFETCH(QStringList, boxes);

    // The updates need no where clause, since init() adds one student and one mark row.
    testdb::exec(u"update students set sName=:n"_s, {{u"n"_s, name}});
    if (markId == u"@")
        testdb::exec(u"update mark set loginIP='10.0.0.7'"_s);
    testdb::exec(u"update classroom set testdisk=:d"_s, {{u"d"_s, testdisk}});
    // With folders and files in the list, a start that prepared first and refused afterwards would
    // leave traces in the snapshot.
    if (tasks)
        addTask(u"题"_s, u"新建"_s, u"a.txt|..\\b.txt|docs\\"_s, {}, u"a.txt"_s, 10);
    const QStringList before = snapshot(m_root.path());

    // Takes the client's place, to receive the message sent when the strip ends.
    StationLink client(StationLink::clientClass());
    QSignalSpy restored(&client, &StationLink::messageReceived);
    DialogScript script;
    // Queues one answer for each expected box, and none for the rows that end silently.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        script.answer();
    const bool own = markId == u"*" || markId == u"@";
    FormMain w(commandLine(own ? QString::number(m_markId) : markId));
    w.show();
    QVERIFY(w.ended());
    // Tells a refusal from a start that ended because the service could not be reached.
    QVERIFY(!w.connectionFailed());
    QVERIFY(!w.isVisible());
    QCOMPARE(texts(script), boxes);
    QCOMPARE(snapshot(m_root.path()), before);
    // The message arrives through the event loop, hence the waiting check. It is due exactly once,
    // also when no box was shown.
    QTRY_COMPARE(restored.size(), 1);
    QCOMPARE(restored.first().first().toInt(), core::RestoreClientMessage);
}

void tst_FileTask::folderThatCannotBeMadeLeavesTheStripOpen()
{
    addTask(u"删除 a.txt"_s, u"删除"_s, u""_s, u"a.txt"_s, {}, 10);
    // Without the drive's folder the work folder has no parent. Start-up must not make one, as the
    // check that drive() is still missing confirms.
    QVERIFY(QDir(drive()).removeRecursively());
    DialogScript boxes;
    boxes.answer();
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(!w.ended());
    QVERIFY(w.isVisible());
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, Kind::Error);
    QCOMPARE(boxes.boxes().first().text,
             u"无法建立文件夹“"_s + QDir::toNativeSeparators(folder()) + u"”"_s);
    QVERIFY(w.Strip->Memotitle->toPlainText().isEmpty());
    QVERIFY(!w.Strip->ButtonOpenFolder->isEnabled());
    QVERIFY(!QFileInfo::exists(drive()));

    // The student can still hand in; a missing folder holds nothing to delete.
    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(w.HandedIn);
    QVERIFY(!w.isVisible());
    QCOMPARE(mSystem(m_markId), u"10"_s);
}

void tst_FileTask::folderThatIsALinkIsNotUsed()
{
    addTask(u"题"_s, u"新建"_s, u"a.txt|docs\\"_s, {}, u"a.txt"_s, 10);
    QVERIFY(QDir().mkpath(m_root.filePath(u"elsewhere"_s)));
    MAKE_LINK_OR_SKIP(m_root.filePath(u"elsewhere"_s), folder());
    // Taken from m_root once the link is made, so it covers the link as well as the elsewhere
    // folder, where a.txt and docs would land.
    const QStringList before = snapshot(m_root.path());
    DialogScript boxes;
    boxes.answer();
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(w.isVisible());
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, Kind::Error);
    QCOMPARE(snapshot(m_root.path()), before);
}

void tst_FileTask::closeIsRefusedBeforeHandIn()
{
    addTask(u"题"_s, u"新建"_s, {}, {}, u"a.txt"_s, 10);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // The box opens inside close(), so its answer has to be queued before the call.
    boxes.answer();
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(texts(boxes), QStringList{u"注意，还没有交卷! / 请先交卷 "_s});
    QCOMPARE(boxes.boxes().first().kind, Kind::Refusal);
    QCOMPARE(mSystem(m_markId), QString());
}

void tst_FileTask::handInNoChangesNothing()
{
    addTask(u"题"_s, u"新建"_s, {}, {}, u"a.txt"_s, 10);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // No, also the answer of the Esc key.
    boxes.answer(QMessageBox::No);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, u"你确定交卷吗？？？"_s);
    QCOMPARE(boxes.boxes().first().kind, Kind::Confirm);
    // No stops the hand-in before anything is graded, and mSystem stays empty instead of becoming
    // 0.
    QVERIFY(!w.formShowJieGuo->graded());
    QVERIFY(!w.HandedIn);
    QVERIFY(w.isVisible());
    QCOMPARE(mSystem(m_markId), QString());
}

void tst_FileTask::handInStoresTheScoreAndCloses()
{
    addTask(u"复制 a.txt 到 docs"_s, u"复制"_s, u"docs\\"_s, u"a.txt"_s, u"docs\\a.txt"_s, 10);
    addTask(u"删除 b.txt"_s, u"删除"_s, {}, u"b.txt"_s, {}, 5);
    StationLink client(StationLink::clientClass());
    QSignalSpy restored(&client, &StationLink::messageReceived);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // What the student did in the file manager.
    QVERIFY(QFile::copy(folder() + u"/a.txt"_s, folder() + u"/docs/A.TXT"_s));
    QVERIFY(QFile::remove(folder() + u"/b.txt"_s));

    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(shown.contains(u"   复制成功:   a.txt--->docs\\a.txt"_s));
    QVERIFY(shown.contains(u"   删除成功:   b.txt"_s));
    // 10 for the copy and 5 for the deletion.
    QVERIFY(shown.endsWith(u"Windows 操作考试，你的总得分：  15分"_s));
    QVERIFY(w.HandedIn);
    QVERIFY(!w.isVisible());
    QCOMPARE(mSystem(m_markId), u"15"_s);
    QTRY_COMPARE(restored.size(), 1);
    QCOMPARE(restored.first().first().toInt(), core::RestoreClientMessage);
}

// Settings that name no folder for d: leave the work folder on the machine's own drive D:.
void tst_FileTask::workFolderOnTheMachinesDrive()
{
#ifndef Q_OS_WIN
    QSKIP("drive letters are Windows's own");
#else
    if (!QFileInfo(u"d:/"_s).isDir())
        QSKIP("this machine has no drive D:");
    const QString folder = u"d:/王小明"_s;
    if (QFileInfo::exists(folder))
        QSKIP("d:\\王小明 is there already, and is left alone");
    // Set up after the checks above, so a folder that was there before is not removed, and before
    // FormMain, so it runs only once the strip has been destroyed.
    const auto removal = qScopeGuard([&] { core::removeFolderTree(folder); });
    testdb::writeSettings(u"lab1"_s);
    addTask(u"删除 b.txt"_s, u"删除"_s, {}, u"b.txt"_s, {}, 5);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(w.isVisible());
    // cleanPath() drops the closing separator and toLower() evens out the drive letter; the name
    // itself has no letter case.
    QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(w.WorkFolderPath)).toLower(), folder);
    QVERIFY(QFile::remove(folder + u"/b.txt"_s));

    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(shown.endsWith(u"Windows 操作考试，你的总得分：  5分"_s));
    QCOMPARE(mSystem(m_markId), u"5"_s);
#endif
}

// The service refuses the hand-in while the exam is not open: nothing is graded, the test stays
// open, and the next hand-in lists the folder as it is then.
void tst_FileTask::refusedHandInKeepsTheTestOpen()
{
    addTask(u"建立 new.txt"_s, u"新建"_s, {}, {}, u"new.txt"_s, 10);
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    // The exam closes after start-up, so it is the hand-in and not the start that is refused.
    testdb::exec(u"update classroom set begintest='结束'"_s);

    boxes.answer(QMessageBox::Yes);
    QString shown;
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY2(shown.contains(u"   成绩没有保存到服务器：考试现在没有开放"_s), qPrintable(shown));
    QVERIFY(!w.HandedIn);
    QVERIFY(w.isVisible());
    QCOMPARE(mSystem(m_markId), QString());
    boxes.answer();
    QVERIFY(!w.close());
    QCOMPARE(boxes.boxes().last().text, u"请先交卷 "_s);

    QVERIFY(!shown.contains(u"总得分"_s));
    QVERIFY(writeFile(folder() + u"/new.txt"_s, "late"));
    testdb::exec(u"update classroom set begintest='开始'"_s);
    boxes.answer(QMessageBox::Yes);
    // The first timer has removed itself, so this hand-in needs its own; it replaces the text kept
    // in `shown`.
    closeResultWhenShown(w, &shown);
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    QVERIFY(shown.contains(u"   建立成功:   new.txt"_s));
    QVERIFY(!shown.contains(u"没有保存到服务器"_s));
    // After an earlier refusal the text ends by saying that the score is saved, whereas a hand-in
    // accepted at once ends with the total.
    QVERIFY(shown.endsWith(u"   成绩已经保存。"_s));
    QVERIFY(w.HandedIn);
    QVERIFY(!w.isVisible());
    QCOMPARE(mSystem(m_markId), u"10"_s);
}

void tst_FileTask::openFolderButton()
{
    addTask(u"题"_s, u"新建"_s, {}, {}, u"a.txt"_s, 10);
    QList<QUrl> opened;
    bool works = true;
    // Used in place of the system's own way of opening a folder. `works` is captured by reference,
    // so changing it below changes what this same opener returns.
    gui::TaskStrip::setFolderOpener([&](const QUrl& url) {
        opened << url;
        return works;
    });
    DialogScript boxes;
    FormMain w(commandLine(QString::number(m_markId)));
    w.show();
    QVERIFY(w.Strip->ButtonOpenFolder->isEnabled());
    QTest::mouseClick(w.Strip->ButtonOpenFolder, Qt::LeftButton);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(w.WorkFolderPath)});
    QVERIFY(boxes.boxes().isEmpty());

    works = false;
    boxes.answer();
    QTest::mouseClick(w.Strip->ButtonOpenFolder, Qt::LeftButton);
    // The second click did reach the opener, and the false it returned led to the refusal box.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().kind, Kind::Refusal);
}

// Widgets are shown here, so the tests run under a full QApplication.
QTEST_MAIN(tst_FileTask)
#include "tst_filetask.moc"
