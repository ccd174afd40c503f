// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform.h"
#include "core/stationlink.h"
#include "support/files.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using core::StationLink;

namespace {

// Starts the station programs as real child processes against the test's service and database, and
// checks the link names they announce, how a surplus start ends and what a refused login shows.
// Operation tests go through addStudentWithTasks, which resets the database, makes a new drive and
// yields a mark id, and then through startOperationTest, which hands that id and environment() to
// the program. From there the tests poll StationLink and the process state, since the child
// reports back in no other way than its link, its files, its standard error and its exit. The
// runtime folder is shared by this process and its children, so it must be set before a link name
// is looked up.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a lost file fails the later comparison with
    // its expected text just as a changed one does.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The station programs run for real on the test's exam service: the window classes they
// announce and how they end.
class tst_Stations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { testdb::tearDown(); }

    void operationTestsAnnounceTheirClass_data();
    void operationTestsAnnounceTheirClass();
    void operationTestStartsOnce_data();
    void operationTestStartsOnce();
    void clientEndsWhenLoginIsNotPermitted();
    void linkNamesArePerUserAndStaleOnesAreTakenOver();

private:
    QProcessEnvironment environment() const;
    // A student with a task of each kind, so that a test stays open on its strip; the mark id.
    QString addStudentWithTasks();
    void startOperationTest(QProcess& p, const QString& program, const QString& markId);
    // Needs addStudentWithTasks first: m_drive is null until then, and the folder carries the name
    // of the student added there.
    QString workFolder() const { return m_drive->filePath(QString::fromUtf8("王小明")); }

    QTemporaryDir m_runtime;
    // Replaced by each addStudentWithTasks call, which also deletes the previous folder with its
    // files.
    std::unique_ptr<QTemporaryDir> m_drive;
};

void tst_Stations::initTestCase()
{
    // environment() gives the children the same folder. It is set here too because this process
    // looks up and takes link names itself.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
    testservice::start();
}

QProcessEnvironment tst_Stations::environment() const
{
    // Starts from the inherited environment so that the programs still find their libraries; the
    // inserts below replace inherited values of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TANDREL_INI"), testdb::settingsPath());
    // The tests recognise a box by a line starting with "dialog" and a tab on standard error.
    env.insert(QStringLiteral("TANDREL_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return env;
}

QString tst_Stations::addStudentWithTasks()
{
    testdb::reset();
    // A new folder for each call keeps a file prepared in an earlier row from passing for one this
    // start has put there.
    m_drive = std::make_unique<QTemporaryDir>();
    // The settings lead drive d to the temporary folder, and the classroom's testdisk "d:" picks
    // that drive.
    testdb::writeSettings(QStringLiteral("lab1"), QStringLiteral("[Drives]\nd=") + m_drive->path());
    // These values must agree with the rows below: "set" is the qName of both tasks, and grade,
    // class and exam are those of the student and his mark.
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("testdisk"), QStringLiteral("d:")},
                          {QStringLiteral("nowFileTask"), QStringLiteral("set")},
                          {QStringLiteral("nowSheetTask"), QStringLiteral("set")},
                          {QStringLiteral("nowgrade"), QStringLiteral("高一")},
                          {QStringLiteral("nowClass"), QStringLiteral("1班")},
                          {QStringLiteral("nowExam"), QStringLiteral("exam")}});
    const int sid = testdb::addStudent(QStringLiteral("高一"), QStringLiteral("1班"), 1,
                                       QStringLiteral("王小明"));
    // Logged in from this computer, as the service sees the programs.
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, loginIP) "
                                "values (:s, 'exam', '127.0.0.1')"),
                 {{QStringLiteral("s"), sid}});
    testdb::exec(QStringLiteral("insert into wintest (qtype, qName, qtitle, newFiles, score, "
                                "oldFiles) values ('新建', 'set', 'a', 'a.txt', 10, 'b.txt')"));
    // Two bytes are enough content here: operationTestStartsOnce waits for a.xlsx to be larger
    // than zero bytes.
    testdb::exec(QStringLiteral("insert into sheettask (qName, qtype, qtitle, Testfilename, "
                                "Testfilevalue, Rightfilename, Rightfilevalue, score) "
                                "values ('set', '格式', 'a', 'a.xlsx', :v, 'b.xlsx', :v, 10)"),
                 {{QStringLiteral("v"), QByteArray("PK")}});
    // After the reset the mark inserted above is the one row, so the highest mID is its id.
    return testdb::select(QStringLiteral("select max(mID) as id from mark"))
        .first()
        .text(QStringLiteral("id"));
}

void tst_Stations::startOperationTest(QProcess& p, const QString& program, const QString& markId)
{
    p.setProcessEnvironment(environment());
    p.setProgram(qEnvironmentVariable("EXAM_BIN_DIR") + u'/' + program);
    // Pads the id on the left to 16 characters: "7" is sent as 15 spaces and "7".
    core::setOperationTestParameters(p, QString(16 - markId.size(), u' ') + markId);
    p.start();
}

void tst_Stations::operationTestsAnnounceTheirClass_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("windowClass");
    // The announced class can differ from the program's name: FileTask is found as WinTest.
    QTest::newRow("FileTask") << QStringLiteral("FileTask") << QStringLiteral("WinTest");
    QTest::newRow("SheetTask") << QStringLiteral("SheetTask") << QStringLiteral("SheetTask");
}

void tst_Stations::operationTestsAnnounceTheirClass()
{
    QFETCH(QString, program);
    QFETCH(QString, windowClass);
    const QString markId = addStudentWithTasks();
    // The name must be free beforehand, or one left by an earlier row would satisfy the wait
    // below.
    QVERIFY(!StationLink::exists(windowClass));

    QProcess p;
    startOperationTest(p, program, markId);
    QVERIFY(p.waitForStarted());
    // Waiting for the exit as well lets a program that fails at the start end the wait early; the
    // next check then prints what it wrote to standard error.
    QTRY_VERIFY_WITH_TIMEOUT(StationLink::exists(windowClass) || p.state() == QProcess::NotRunning,
                             30000);
    QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
    // While the test runs, its class is not taken by anyone else.
    {
        StationLink second(windowClass);
        QVERIFY(!second.isAnnounced());
    }
    // The second link is destroyed by now, and its end must not have removed the name the program
    // still holds.
    QVERIFY(StationLink::exists(windowClass));
    QVERIFY(!StationLink::exists(StationLink::clientClass()));

    // Killed, it leaves its name behind; the next one takes it over.
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    // A child it was starting (SheetTask's background LibreOffice run) may hold the name for a
    // moment after the kill.
    QTRY_VERIFY_WITH_TIMEOUT(!StationLink::exists(windowClass), 10000);
    StationLink next(windowClass);
    QVERIFY(next.isAnnounced());
    QVERIFY(StationLink::exists(windowClass));
}

void tst_Stations::operationTestStartsOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QString>("prepared"); // a file the start puts into the work folder
    QTest::newRow("FileTask") << QStringLiteral("FileTask") << QStringLiteral("WinTest")
                              << QStringLiteral("b.txt");
    QTest::newRow("SheetTask") << QStringLiteral("SheetTask") << QStringLiteral("SheetTask")
                               << QStringLiteral("a.xlsx");
}

// A double click on the client's button, or a start while the test runs: one program stays,
// and the others end at once without a box and without touching the student's work.
void tst_Stations::operationTestStartsOnce()
{
    QFETCH(QString, program);
    QFETCH(QString, windowClass);
    QFETCH(QString, prepared);
    const QString markId = addStudentWithTasks();
    QProcess first;
    QProcess second;
    startOperationTest(first, program, markId);
    startOperationTest(second, program, markId);
    QVERIFY(first.waitForStarted());
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning, 30000);
    // Either start may win the race. Had both ended, first would count as the ended one and the
    // later check that the other is running would fail.
    QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess& running = &ended == &first ? second : first;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QVERIFY2(!ended.readAllStandardError().contains("dialog\t"), "the second start showed a box");
    QTRY_VERIFY_WITH_TIMEOUT(StationLink::exists(windowClass), 30000);
    const QString preparedFile = QDir(workFolder()).filePath(prepared);
    // A missing file has size 0, and each try builds a new QFileInfo, so no cached size is
    // compared.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(preparedFile).size() > 0, 30000);
    QCOMPARE(running.state(), QProcess::Running);

    // The student's work so far; a start now would prepare the folder afresh.
    QVERIFY(writeFile(preparedFile, "the student's change"));
    // The two files catch different damage: preparing the folder again would overwrite the first,
    // clearing it would remove this one.
    QVERIFY(writeFile(QDir(workFolder()).filePath(QStringLiteral("mine.txt")), "mine"));
    // Unlike the racing pair above, each of these starts meets a program that has long held the
    // name.
    for (int i = 0; i < 2; ++i) {
        QProcess again;
        startOperationTest(again, program, markId);
        QVERIFY(again.waitForFinished(30000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        QVERIFY2(!again.readAllStandardError().contains("dialog\t"), "a later start showed a box");
    }
    QCOMPARE(readFile(preparedFile), QByteArray("the student's change"));
    QCOMPARE(readFile(QDir(workFolder()).filePath(QStringLiteral("mine.txt"))), QByteArray("mine"));
    QCOMPARE(running.state(), QProcess::Running);
    QVERIFY(StationLink::exists(windowClass));
    running.kill();
    QVERIFY(running.waitForFinished(30000));
}

void tst_Stations::clientEndsWhenLoginIsNotPermitted()
{
    testdb::reset();
    testdb::addClassroom(QStringLiteral("lab1"),
                         {{QStringLiteral("nowExam"), QStringLiteral("x")}});
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(qEnvironmentVariable("EXAM_BIN_DIR") + QStringLiteral("/student"), {});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QStringList boxes;
    // Windows ends lines with a carriage return too, which would stay on the text and break the
    // comparison. Lines that are no box are passed over.
    for (const QString& line :
         QString::fromUtf8(p.readAllStandardError()).remove(u'\r').split(u'\n'))
        if (line.startsWith(QStringLiteral("dialog\t")))
            boxes.append(line);
    // Comparing the whole list also proves that no second box followed.
    QCOMPARE(boxes, QStringList{QStringLiteral("dialog\trefusal\tstudent\t") +
                                QString::fromUtf8("老师还没有允许你登陆，请稍侯.........")});
    QVERIFY(!StationLink::exists(StationLink::clientClass()));
}

void tst_Stations::linkNamesArePerUserAndStaleOnesAreTakenOver()
{
    const QString name = StationLink::serverName(StationLink::clientClass());
#ifdef Q_OS_WIN
    // A window class: the user's key in it keeps two users apart, and a window ends with its
    // program, so no stale one is left.
    QVERIFY(name.startsWith(QStringLiteral("tandreltest-")));
    QVERIFY(name.endsWith(u'-' + core::platform::userKey()));
    QVERIFY(!name.contains(u'\\') && !name.contains(u'/'));
    QVERIFY(!StationLink::post(StationLink::clientClass(), core::RestoreClientMessage));
#else
    QCOMPARE(QFileInfo(name).absolutePath(), QDir(m_runtime.path()).absolutePath());
    QVERIFY(QFileInfo(name).fileName().startsWith(QStringLiteral("tandreltest-")));
    QVERIFY(!QFileInfo(name).fileName().contains(u'\\'));
    QVERIFY(QFileInfo(name).fileName().size() > QStringLiteral("tandreltest-").size());

    // With no client listening a post must report failure; the same call succeeds further down
    // once a link is announced.
    QVERIFY(!StationLink::post(StationLink::clientClass(), core::RestoreClientMessage));
    // A socket left at the name by a program that did not end cleanly.
    QVERIFY(leaveStaleSocket(name));
#endif
    // A name nobody answers at must not count as a running client, although its socket file is
    // there.
    QVERIFY(!StationLink::exists(StationLink::clientClass()));
    StationLink client(StationLink::clientClass());
    QVERIFY(client.isAnnounced());
    // The spy has to be connected before the posts, as it records just what is emitted after that.
    QSignalSpy messages(&client, &StationLink::messageReceived);
    QVERIFY(StationLink::post(StationLink::clientClass(), core::RestoreClientMessage));
    QVERIFY(StationLink::post(StationLink::clientClass(), 7));
    // Messages arrive through the event loop, which this wait runs. The number 7 shows that a
    // value other than the named message passes unchanged and in order.
    QTRY_COMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).first().toInt(), core::RestoreClientMessage);
    QCOMPARE(messages.at(1).first().toInt(), 7);
}

QTEST_GUILESS_MAIN(tst_Stations)
#include "tst_stations.moc"
