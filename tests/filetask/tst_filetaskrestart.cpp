// SPDX-License-Identifier: GPL-3.0-or-later
// A hand-in while the database server behind the exam service is stopped: nothing is lost, the
// test stays open and the score arrives once the server is back. Stops the test server, so it
// runs alone.
#include "core/stationlink.h"
#include "formmain.h"
#include "formshowjieguo.h"
#include "gui/taskstrip.h"
#include "support/dialogscript.h"
#include "support/testdb.h"
#include "support/testservice.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using filetask::FormMain;
using Kind = gui::Dialogs::Kind;

namespace {

bool serverCtl(const char* action)
{
    const QString ctl = qEnvironmentVariable("EXAM_TEST_PG_CTL");
    return QProcess::execute(u"sh"_s, {ctl, QString::fromLatin1(action)}) == 0;
}

// Hands in with Yes, answers `boxes` more boxes with OK and closes the result window at
// once; returns what it showed.
QString handIn(FormMain& w, DialogScript& boxes, int more = 0)
{
    boxes.answer(QMessageBox::Yes);
    for (int i = 0; i < more; ++i)
        boxes.answer();
    QString shown;
    // Once the result window shows its lines (it reads the tasks first).
    QTimer closer;
    closer.setInterval(10);
    // Only from the window's own event loop: closed while its show still runs (the score's
    // first try), exec() would go on to wait for a window that is gone.
    const int outside = QThread::currentThread()->loopLevel();
    QObject::connect(&closer, &QTimer::timeout, &w, [&w, &shown, &closer, outside] {
        if (QThread::currentThread()->loopLevel() == outside || !w.formShowJieGuo->isVisible() ||
            w.formShowJieGuo->Memo->toPlainText().isEmpty() || w.formShowJieGuo->scoreTrying())
            return;
        shown = w.formShowJieGuo->Memo->toPlainText();
        closer.stop();
        w.formShowJieGuo->reject();
    });
    closer.start();
    QTest::mouseClick(w.Strip->BitBtnEndExam, Qt::LeftButton);
    return shown;
}

QString mSystem(int markId)
{
    testdb::connect();
    return testdb::select(u"select mSystem from mark where mID=:id"_s, {{u"id"_s, markId}})
        .first()
        .text(u"mSystem"_s);
}

} // namespace

class tst_FileTaskRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }

    void handInWhileTheServerIsStopped();
    void scoreWrittenWhileTheServerIsStopped();

private:
    QTemporaryDir m_root;
    QTemporaryDir m_runtime;
    int m_markId = 0;
    bool m_stopped = false;
};

void tst_FileTaskRestart::initTestCase()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    TESTDB_SETUP(true);
    if (testdb::backendName() != u"postgres")
        QSKIP("only a PostgreSQL server can be stopped and started");
    if (qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL"))
        QSKIP("no EXAM_TEST_PG_CTL to stop and start the test server");
    testservice::start();
}

void tst_FileTaskRestart::init()
{
    testdb::connect();
    testdb::reset();
    const QString drive = m_root.filePath(u"drive"_s);
    QVERIFY(QDir().mkpath(drive));
    testdb::writeSettings(u"lab1"_s, u"[Drives]\nd="_s + drive);
    testdb::addOpenLab(u"lab1"_s, {{u"nowFileTask"_s, u"set1"_s}});
    m_markId = testdb::addMarkHere(testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"李雷"_s));
    testdb::exec(u"insert into wintest (qtype, qName, qtitle, otherfiles, oldFiles, newFiles, "
                 u"score) values ('删除', 'set1', '删除 a.txt', '', 'a.txt', '', 8)"_s);
}

void tst_FileTaskRestart::cleanup()
{
    if (m_stopped) {
        serverCtl("start");
        m_stopped = false;
    }
    testdb::connect();
}

void tst_FileTaskRestart::handInWhileTheServerIsStopped()
{
    DialogScript boxes;
    FormMain w(u"/usr/bin/FileTask "_s + QString(14, u' ') + QString::number(m_markId));
    w.show();
    QVERIFY(w.isVisible());
    QVERIFY(QFile::remove(w.WorkFolderPath + u"/a.txt"_s));

    QVERIFY(serverCtl("stop"));
    m_stopped = true;
    // The service cannot grade the listing yet: the window says so and keeps trying.
    const QString first = handIn(w, boxes);
    QCOMPARE(boxes.boxes().size(), 1); // only the question before the hand-in
    QVERIFY2(first.contains(u"正在自动重试"_s), qPrintable(first));
    QVERIFY(!first.contains(u"总得分"_s));
    QVERIFY(!w.HandedIn);
    QVERIFY(w.isVisible());

    // Back: the hand-in made then is graded by itself and ends the test.
    QVERIFY(serverCtl("start"));
    m_stopped = false;
    QTRY_VERIFY_WITH_TIMEOUT(w.HandedIn, 60000);
    QVERIFY(!w.isVisible());
    QVERIFY(w.formShowJieGuo->Memo->toPlainText().contains(u"   删除成功:   a.txt"_s));
    QCOMPARE(mSystem(m_markId), u"8"_s);
}

void tst_FileTaskRestart::scoreWrittenWhileTheServerIsStopped()
{
    DialogScript boxes;
    FormMain w(u"/usr/bin/FileTask "_s + QString(14, u' ') + QString::number(m_markId));
    w.show();
    QVERIFY(QFile::remove(w.WorkFolderPath + u"/a.txt"_s));

    // Refused while the exam is closed; then the server goes before the hand-in is graded.
    testdb::exec(u"update classroom set begintest='结束'"_s);
    QVERIFY(handIn(w, boxes).contains(u"没有保存到服务器"_s));
    testdb::exec(u"update classroom set begintest='开始'"_s);
    QVERIFY(serverCtl("stop"));
    m_stopped = true;
    const QString during = handIn(w, boxes);
    QVERIFY2(during.contains(u"正在自动重试"_s), qPrintable(during));
    QVERIFY(!during.contains(u"总得分"_s));
    QVERIFY(!w.HandedIn);
    QVERIFY(w.isVisible());

    // The write goes on by itself and ends the test once the server takes it.
    QVERIFY(serverCtl("start"));
    m_stopped = false;
    QTRY_VERIFY_WITH_TIMEOUT(w.HandedIn, 60000);
    QVERIFY(!w.isVisible());
    QVERIFY(w.formShowJieGuo->Memo->toPlainText().contains(u"   删除成功:   a.txt"_s));
    QVERIFY(w.formShowJieGuo->Memo->toPlainText().endsWith(u"   成绩已经保存。"_s));
    QCOMPARE(mSystem(m_markId), u"8"_s);
}

QTEST_MAIN(tst_FileTaskRestart)
#include "tst_filetaskrestart.moc"
