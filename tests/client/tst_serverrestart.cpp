// SPDX-License-Identifier: GPL-3.0-or-later
// Answers given while the database server is stopped, hangs or drops the connection: the
// paper answers at once and the answers arrive once the server is back. Stops the test
// server, so it runs alone (RUN_SERIAL).
#include "answerjournal.h"
#include "answerqueue.h"
#include "core/database.h"
#include "core/dbworker.h"
#include "formexam.h"
#include "paperfixtures.h"
#include "support/testdb.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

bool serverCtl(const char* action)
{
    const QString ctl = qEnvironmentVariable("EXAM_TEST_PG_CTL");
    return QProcess::execute(u"sh"_s, {ctl, QString::fromLatin1(action)}) == 0;
}

void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// How long the window's thread was held by a student's act.
template <class Act> qint64 heldMs(Act&& act)
{
    QElapsedTimer t;
    t.start();
    act();
    return t.elapsed();
}

// A fault the lab meets, and its end.
enum class Fault { Stopped, Hung, Killed };

} // namespace

class tst_ServerRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }
    void answerGivenWhileTheServerIsStoppedArrives();
    void paperAnswersAtOnceDuringAFault_data();
    void paperAnswersAtOnceDuringAFault();

private:
    QTemporaryDir m_journals;
    bool m_stopped = false;
    bool m_paused = false;
};

void tst_ServerRestart::initTestCase()
{
    TESTDB_SETUP(true);
    if (testdb::backendName() != u"postgres")
        QSKIP("only a PostgreSQL server can be stopped and started");
    if (qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL"))
        QSKIP("no EXAM_TEST_PG_CTL to stop and start the test server");
    client::AnswerJournal::setFolder(m_journals.path());
}

void tst_ServerRestart::cleanup()
{
    if (m_paused) {
        serverCtl("resume");
        m_paused = false;
    }
    if (m_stopped) {
        serverCtl("start");
        m_stopped = false;
    }
}

void tst_ServerRestart::answerGivenWhileTheServerIsStoppedArrives()
{
    testdb::connect();
    testdb::reset();
    fixtures::addLab();
    const int sid = fixtures::addStudent();
    fixtures::QuestionRow single;
    const int first = fixtures::addQuestionFor(sid, 1, single);
    const int second = fixtures::addQuestionFor(sid, 2, single);
    client::AnswerQueue::instance()->setRetryInterval(200);

    fixtures::OpenPaper paper(sid);
    paper.build();
    QVERIFY(serverCtl("stop"));
    m_stopped = true;
    click(paper.question(1).buttons[1]);
    click(paper.question(2).buttons[3]);
    QCOMPARE(client::AnswerQueue::instance()->pending(), 2);
    QVERIFY(paper->LabelPending->isVisible());
    QCOMPARE(paper->LabelPending->text(), u"网络中断，有 2 道题的答案尚未保存，正在重试……"_s);
    QTest::qWait(500); // retries while the server is away change nothing
    QCOMPARE(client::AnswerQueue::instance()->pending(), 2);

    QVERIFY(serverCtl("start"));
    m_stopped = false;
    QTRY_COMPARE_WITH_TIMEOUT(client::AnswerQueue::instance()->pending(), 0, 30000);
    QVERIFY(paper->LabelPending->isHidden());
    QCOMPARE(fixtures::answers(first).first(), QString(paper.question(1).letters[1]));
    QCOMPARE(fixtures::answers(second).first(), QString(paper.question(2).letters[3]));
}

void tst_ServerRestart::paperAnswersAtOnceDuringAFault_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("server stopped") << Fault::Stopped;
    QTest::newRow("server hangs (processes stopped)") << Fault::Hung;
    QTest::newRow("connection killed") << Fault::Killed;
}

void tst_ServerRestart::paperAnswersAtOnceDuringAFault()
{
    QFETCH(Fault, fault);
    testdb::connect();
    testdb::reset();
    fixtures::addLab();
    const int sid = fixtures::addStudent();
    const int choice = fixtures::addQuestionFor(sid, 1, fixtures::QuestionRow{});
    fixtures::QuestionRow blanks;
    blanks.ntype = 3;
    blanks.columns = {u"x"_s, {}, {}, {}};
    const int fill = fixtures::addQuestionFor(sid, 2, blanks);
    // A statement the hung server never answers is cut after a short bound here.
    core::Settings bounded = testdb::settings();
    bounded.stationStatementSeconds = 1;
    core::worker::configure(bounded);
    client::AnswerQueue::instance()->setRetryInterval(200);

    fixtures::OpenPaper paper(sid);
    paper.build();
    switch (fault) {
    case Fault::Stopped:
        QVERIFY(serverCtl("stop"));
        m_stopped = true;
        break;
    case Fault::Hung:
        QVERIFY(serverCtl("pause"));
        m_paused = true;
        break;
    case Fault::Killed:
        testdb::exec(u"select pg_terminate_backend(pid) from pg_stat_activity "
                     "where datname = current_database() and pid <> pg_backend_pid()"_s);
        break;
    }
    // The student's click and keystroke are handled at once, whatever the server does.
    QAbstractButton* option = paper.question(1).buttons[2];
    QLineEdit* blank = paper.question(2).blanks[0];
    QVERIFY(blank);
    QCOMPARE_LT(heldMs([&] { click(option); }), 500);
    QCOMPARE_LT(heldMs([&] { QTest::keyClick(blank, Qt::Key_Q); }), 500);
    QVERIFY(option->isChecked());
    QCOMPARE(blank->text(), u"q"_s);
    QTest::qWait(300);
    QCOMPARE_LT(heldMs([&] { QTest::keyClick(blank, Qt::Key_R); }), 500);

    if (m_paused) {
        QTest::qWait(1500); // the cut of the statement that hung
        QVERIFY(serverCtl("resume"));
        m_paused = false;
    }
    if (m_stopped) {
        QVERIFY(serverCtl("start"));
        m_stopped = false;
    }
    QTRY_COMPARE_WITH_TIMEOUT(client::AnswerQueue::instance()->pending(), 0, 30000);
    testdb::connect();
    QCOMPARE(fixtures::answers(choice).first(), QString(paper.question(1).letters[2]));
    QCOMPARE(fixtures::answers(fill).first(), u"qr"_s);
}

QTEST_MAIN(tst_ServerRestart)
#include "tst_serverrestart.moc"
