// An answer given while the database server is stopped arrives once it is back. Stops the
// test server, so it runs alone (RUN_SERIAL).
#include "answerjournal.h"
#include "answerqueue.h"
#include "core/database.h"
#include "formexam.h"
#include "paperfixtures.h"
#include "support/testdb.h"

#include <QAbstractButton>
#include <QLabel>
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

} // namespace

class tst_ServerRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase() { testdb::tearDown(); }
    void answerGivenWhileTheServerIsStoppedArrives();

private:
    QTemporaryDir m_journals;
    bool m_stopped = false;
};

void tst_ServerRestart::initTestCase()
{
    TESTDB_SETUP(true);
    if (testdb::backendName() != u"postgres")
        QSKIP("only a PostgreSQL server can be stopped and started");
    if (qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL"))
        QSKIP("no EXAM_TEST_PG_CTL to stop and start the test server");
    AnswerJournal::setFolder(m_journals.path());
}

void tst_ServerRestart::cleanup()
{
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
    AnswerQueue::instance()->setRetryInterval(200);

    fixtures::OpenPaper paper(sid);
    paper.build();
    QVERIFY(serverCtl("stop"));
    m_stopped = true;
    click(paper.question(1).buttons[1]);
    click(paper.question(2).buttons[3]);
    QCOMPARE(AnswerQueue::instance()->pending(), 2);
    QVERIFY(paper->LabelPending->isVisible());
    QCOMPARE(paper->LabelPending->text(), u"网络中断，有 2 道题的答案尚未保存，正在重试……"_s);
    QTest::qWait(500); // retries while the server is away change nothing
    QCOMPARE(AnswerQueue::instance()->pending(), 2);

    QVERIFY(serverCtl("start"));
    m_stopped = false;
    QTRY_COMPARE_WITH_TIMEOUT(AnswerQueue::instance()->pending(), 0, 30000);
    QVERIFY(paper->LabelPending->isHidden());
    QCOMPARE(fixtures::answers(first).first(), QString(paper.question(1).letters[1]));
    QCOMPARE(fixtures::answers(second).first(), QString(paper.question(2).letters[3]));
}

QTEST_MAIN(tst_ServerRestart)
#include "tst_serverrestart.moc"
