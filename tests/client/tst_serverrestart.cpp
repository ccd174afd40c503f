// SPDX-License-Identifier: GPL-3.0-or-later
// Answers given while the exam service cannot be reached, or while the database behind it is
// stopped, hangs or drops its connections: the paper answers at once and the answers arrive
// once all is back. Stops the test server, so it runs alone (RUN_SERIAL).
#include "answerjournal.h"
#include "answerqueue.h"
#include "formexam.h"
#include "paperfixtures.h"
#include "support/testdb.h"
#include "support/testservice.h"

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
enum class Fault { ServiceStopped, DatabaseStopped, DatabaseHung, ConnectionsKilled };

bool needsServer(Fault f)
{
    return f != Fault::ServiceStopped;
}

} // namespace

class tst_ServerRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }
    void answerGivenWhileAwayArrives_data();
    void answerGivenWhileAwayArrives();
    void paperAnswersAtOnceDuringAFault_data();
    void paperAnswersAtOnceDuringAFault();

private:
    // Begins the fault; end() ends it.
    bool begin(Fault fault);
    void end();
    QTemporaryDir m_journals;
    bool m_stopped = false;
    bool m_paused = false;
    bool m_serviceDown = false;
};

void tst_ServerRestart::initTestCase()
{
    TESTDB_SETUP(true);
    client::AnswerJournal::setFolder(m_journals.path());
}

void tst_ServerRestart::init()
{
    // A statement the hung server never answers is given up after a short bound here.
    testservice::Options options = testservice::defaults();
    options.statementSeconds = 1;
    testservice::start(options);
    fixtures::configureClient();
    QVERIFY(fixtures::freshQueue());
    client::AnswerQueue::instance()->setRetryInterval(200);
    testdb::connect();
    testdb::reset();
    fixtures::addLab();
}

void tst_ServerRestart::cleanup()
{
    end();
}

bool tst_ServerRestart::begin(Fault fault)
{
    switch (fault) {
    case Fault::ServiceStopped:
        testservice::stop();
        m_serviceDown = true;
        return true;
    case Fault::DatabaseStopped:
        m_stopped = serverCtl("stop");
        return m_stopped;
    case Fault::DatabaseHung:
        m_paused = serverCtl("pause");
        return m_paused;
    case Fault::ConnectionsKilled:
        testdb::exec(u"select pg_terminate_backend(pid) from pg_stat_activity "
                     "where datname = current_database() and pid <> pg_backend_pid()"_s);
        return true;
    }
    return false;
}

void tst_ServerRestart::end()
{
    if (m_paused) {
        QTest::qWait(1500); // the statement that hung is given up meanwhile
        serverCtl("resume");
        m_paused = false;
    }
    if (m_stopped) {
        serverCtl("start");
        m_stopped = false;
    }
    if (m_serviceDown) {
        // Started again; the station's settings name where it listens now.
        testservice::start();
        fixtures::configureClient();
        m_serviceDown = false;
    }
}

void tst_ServerRestart::answerGivenWhileAwayArrives_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("service stopped") << Fault::ServiceStopped;
    QTest::newRow("database stopped behind the service") << Fault::DatabaseStopped;
}

void tst_ServerRestart::answerGivenWhileAwayArrives()
{
    QFETCH(Fault, fault);
    if (needsServer(fault) &&
        (testdb::backendName() != u"postgres" || qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL")))
        QSKIP("only a PostgreSQL server can be stopped and started");
    const int sid = fixtures::addStudent();
    fixtures::QuestionRow single;
    const int first = fixtures::addQuestionFor(sid, 1, single);
    const int second = fixtures::addQuestionFor(sid, 2, single);

    fixtures::OpenPaper paper(sid);
    paper.build();
    QVERIFY(begin(fault));
    click(paper.question(1).buttons[1]);
    click(paper.question(2).buttons[3]);
    QCOMPARE(client::AnswerQueue::instance()->pending(), 2);
    QVERIFY(paper->LabelPending->isVisible());
    QCOMPARE(paper->LabelPending->text(), u"网络中断，有 2 道题的答案尚未保存，正在重试……"_s);
    QTest::qWait(1000); // retries while it is away change nothing
    QCOMPARE(client::AnswerQueue::instance()->pending(), 2);

    end();
    QTRY_COMPARE_WITH_TIMEOUT(client::AnswerQueue::instance()->pending(), 0, 30000);
    QVERIFY(paper->LabelPending->isHidden());
    QCOMPARE(fixtures::answers(first).first(), QString(paper.question(1).letters[1]));
    QCOMPARE(fixtures::answers(second).first(), QString(paper.question(2).letters[3]));
}

void tst_ServerRestart::paperAnswersAtOnceDuringAFault_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("service stopped") << Fault::ServiceStopped;
    QTest::newRow("database stopped") << Fault::DatabaseStopped;
    QTest::newRow("database hangs (processes stopped)") << Fault::DatabaseHung;
    QTest::newRow("database connections killed") << Fault::ConnectionsKilled;
}

void tst_ServerRestart::paperAnswersAtOnceDuringAFault()
{
    QFETCH(Fault, fault);
    if (needsServer(fault) &&
        (testdb::backendName() != u"postgres" || qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL")))
        QSKIP("only a PostgreSQL server can be stopped and started");
    const int sid = fixtures::addStudent();
    const int choice = fixtures::addQuestionFor(sid, 1, fixtures::QuestionRow{});
    fixtures::QuestionRow blanks;
    blanks.ntype = 3;
    blanks.columns = {u"x"_s, {}, {}, {}};
    const int fill = fixtures::addQuestionFor(sid, 2, blanks);

    fixtures::OpenPaper paper(sid);
    paper.build();
    QVERIFY(begin(fault));
    // The student's click and keystroke are handled at once, whatever the service does.
    QAbstractButton* option = paper.question(1).buttons[2];
    QLineEdit* blank = paper.question(2).blanks[0];
    QVERIFY(blank);
    QCOMPARE_LT(heldMs([&] { click(option); }), 500);
    QCOMPARE_LT(heldMs([&] { QTest::keyClick(blank, Qt::Key_Q); }), 500);
    QVERIFY(option->isChecked());
    QCOMPARE(blank->text(), u"q"_s);
    QTest::qWait(300);
    QCOMPARE_LT(heldMs([&] { QTest::keyClick(blank, Qt::Key_R); }), 500);

    end();
    QTRY_COMPARE_WITH_TIMEOUT(client::AnswerQueue::instance()->pending(), 0, 30000);
    testdb::connect();
    QCOMPARE(fixtures::answers(choice).first(), QString(paper.question(1).letters[2]));
    QCOMPARE(fixtures::answers(fill).first(), u"qr"_s);
}

QTEST_MAIN(tst_ServerRestart)
#include "tst_serverrestart.moc"
