// SPDX-License-Identifier: GPL-3.0-or-later
// A student's exam through the exam service, as a station does it: the paper reaches the
// station without keys, and the login, answers and scores go through the client's own
// functions and are decided, stored and recorded by the service.
#include "answerqueue.h"
#include "login.h"
#include "net/retryingrequest.h"
#include "paperfixtures.h"
#include "paperstore.h"
#include "support/testdb.h"
#include "tst_typingfixture.h"

#include <QSignalSpy>

#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace fixtures;
using namespace Qt::StringLiterals;

namespace {

// Sends a write to its end: "stored" or the text it was refused with.
QString send(const QString& name, const QJsonObject& body)
{
    // The callbacks below write into a local, so the request has to reach its end while this
    // function still runs.
    net::RetryingRequest request(name, body);
    QString outcome;
    QObject::connect(&request, &net::RetryingRequest::stored, [&] { outcome = u"stored"_s; });
    // A refusal is handed back as its own text, so a caller can tell it from "stored" and look for
    // the reason in it.
    QObject::connect(&request, &net::RetryingRequest::failed,
                     [&](const QString& t) { outcome = t; });
    request.start();
    // qWait runs the event loop, without which neither signal could arrive. After about 30 seconds
    // without an outcome the empty string is returned, which equals neither "stored" nor a refusal
    // text.
    for (int waited = 0; outcome.isEmpty() && waited < 30000; waited += 10)
        QTest::qWait(10);
    return outcome;
}

} // namespace

// Runs the client's own paper, login, answer and typing-record calls against a started service,
// then reads the database directly to see what was kept. The service and the journal folder are
// set up once, while init() gives each test a fresh queue and a reset database. Each test
// therefore adds its own lab, student and questions before it calls the client.
class TestStationExam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        startService();
        // The journal goes into a temporary directory that is removed together with the test
        // object.
        client::AnswerJournal::setFolder(m_journals.path());
    }
    void init()
    {
        // When this fails, Qt Test skips the test function, so no test runs on a queue left over
        // from the one before.
        QVERIFY(freshQueue());
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void paperCarriesKeysOnlyInShowAnswerMode_data();
    void paperCarriesKeysOnlyInShowAnswerMode();
    void wholeExam();
    void answerOfAStudentBoundElsewhereIsRefused();

private:
    QTemporaryDir m_journals;
};

void TestStationExam::paperCarriesKeysOnlyInShowAnswerMode_data()
{
    QTest::addColumn<QString>("showAnswer");
    QTest::addColumn<bool>("keys");
    QTest::newRow("exam") << QString() << false;
    QTest::newRow("show-answer mode") << u"T"_s << true;
}

// The same two questions are fetched in both modes. The choice question has its key in answer, the
// fill-in question has its keys in the columns themselves, so both places must come back empty in
// a plain exam.
void TestStationExam::paperCarriesKeysOnlyInShowAnswerMode()
{
    QFETCH(QString, showAnswer);
    QFETCH(bool, keys);
    addLab(showAnswer);
    const int sid = addStudent();
    addQuestionFor(sid, 1, QuestionRow{});
    QuestionRow fill;
    fill.ntype = 3;
    // Columns 0 and 2 hold keys and 1 and 3 are empty, which is the pattern blanksOf() has to give
    // back at the end, even when the keys were withheld.
    fill.columns = {u"北京"_s, QString(), u"上海|沪"_s, QString()};
    fill.answer.clear();
    addQuestionFor(sid, 2, fill);

    bool done = false;
    client::paper::StudentPaper paper;
    // Declared after done and paper, which the callback writes by reference, so it is destroyed
    // before them.
    QObject context;
    client::paper::openPaper(QString::number(sid), kExam, &context,
                             [&](const net::Result& r, const client::paper::StudentPaper& p) {
                                 QVERIFY2(r.ok(), qPrintable(r.text));
                                 paper = p;
                                 done = true;
                             });
    // A failed check inside the callback leaves only the callback. done then stays false, and this
    // line stops the test before it reads an empty paper.
    QTRY_VERIFY(done);
    QCOMPARE(paper.showAnswers, keys);
    const QList<client::paper::Question>& qs = paper.questions;
    QCOMPARE(qs.size(), 2);
    const client::paper::Question& choice = qs[0];
    const client::paper::Question& blanks = qs[1];
    QCOMPARE(choice.columns[3], u"丁项"_s); // options are not keys
    QCOMPARE(choice.answer, keys ? u"A"_s : QString());
    QCOMPARE(blanks.columns[0], keys ? u"北京"_s : QString());
    QCOMPARE(blanks.columns[2], keys ? u"上海|沪"_s : QString());
    // Either way the paper knows which blanks to offer.
    QCOMPARE(client::paper::blanksOf(blanks), (std::array<bool, 4>{true, false, true, false}));
}

// Goes through login, answer and typing score in that order. The order matters, because the audit
// rows are compared as one list at the end.
void TestStationExam::wholeExam()
{
    addLab();
    const int sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"学生1"_s);
    const int eid = addQuestionFor(sid, 1, QuestionRow{});
    // The student's mark row exists beforehand without a login address, and binding the login
    // fills it in.
    testdb::exec(u"insert into mark (sid, ExamName) values (:s, :e)"_s,
                 {{u"s"_s, sid}, {u"e"_s, kExam}});
    const QString id = QString::number(sid);

    QObject context;
    // Empty until the reply comes, so a missing reply is not mistaken for a refused login.
    std::optional<client::LoginLock> lock;
    client::bindLogin(id, &context,
                      [&](const client::LoginLock& l, const net::Result&) { lock = l; });
    QTRY_VERIFY(lock);
    QVERIFY2(lock->bound, qPrintable(lock->refusal));

    client::AnswerQueue queue;
    QSignalSpy refused(&queue, &client::AnswerQueue::refused);
    queue.submit(client::paper::choiceAnswer(id, kExam, QString::number(eid), u"B"_s));
    QTRY_COMPARE(queue.pending(), 0);
    // An empty queue alone does not prove that the answer was stored, since a refused one leaves
    // the queue too. Hence this check and the look into the database.
    QCOMPARE(refused.count(), 0);
    QCOMPARE(answers(eid).first(), u"B"_s);

    // The classroom's chosen text must carry the same name as the article added next.
    testdb::exec(u"update classroom set nowEnglistText='e1', EnglistTime='1'"_s);
    fixture::addArticle(u"Englist"_s, u"e1"_s, fixture::englishArticle());
    int score = 0;
    // Kept in a variable so that the very same body can be sent twice. The score worked out along
    // with it is the one the service must arrive at by itself.
    const QJsonObject record =
        fixture::finishedRecord(sid, typing::Test::English, u"aaa"_s, &score);
    QCOMPARE(send(u"typing/record"_s, record), u"stored"_s);
    // The same record again is a retry whose reply was lost; another test's is refused.
    QCOMPARE(send(u"typing/record"_s, record), u"stored"_s);
    const QString second = send(u"typing/record"_s,
                                fixture::finishedRecord(sid, typing::Test::English, u"aaaa"_s));
    QVERIFY2(second.contains(u"已经保存过"_s), qPrintable(second));

    const core::Record mark =
        testdb::select(u"select * from mark where sid=:s"_s, {{u"s"_s, sid}}).first();
    QCOMPARE(mark.text(u"loginIP"_s), u"127.0.0.1"_s);
    QCOMPARE(mark.text(u"mEnglist"_s), QString::number(score));

    // Every write is on record with the station's address and program.
    const core::Rows audit = testdb::select(
        u"select col, newValue, clientAddr, app from scoreaudit where sid=:s order by aid"_s,
        {{u"s"_s, sid}});
    QStringList seen;
    for (const core::Record& r : audit)
        seen.append(r.text(0) + u'=' + r.text(1));
    // Three rows for four accepted writes: the record that was sent twice left only one score
    // behind.
    QCOMPARE(seen, (QStringList{u"loginIP=127.0.0.1"_s, u"studentAnswer=B"_s,
                                u"mEnglist=%1"_s.arg(score)}));
    for (const core::Record& r : audit) {
        QCOMPARE(r.text(2), u"127.0.0.1"_s);
        QVERIFY(r.text(3).startsWith(u"student"_s));
    }
    // The score names the record it was graded from.
    const QString rid =
        testdb::select(u"select rid from testrecord where sid=:s and score is not null"_s,
                       {{u"s"_s, sid}})
            .first()
            .text(0);
    QCOMPARE(audit.last().text(3), u"student 判卷记录 %1"_s.arg(rid));
}

void TestStationExam::answerOfAStudentBoundElsewhereIsRefused()
{
    addLab();
    const int sid = testdb::addStudent(u"高一"_s, u"1班"_s, 1, u"学生1"_s);
    const int eid = addQuestionFor(sid, 1, QuestionRow{});
    testdb::exec(u"insert into mark (sid, ExamName, loginIP) values (:s, :e, '10.0.0.9')"_s,
                 {{u"s"_s, sid}, {u"e"_s, kExam}});

    client::AnswerQueue queue;
    QSignalSpy refused(&queue, &client::AnswerQueue::refused);
    queue.submit(
        client::paper::choiceAnswer(QString::number(sid), kExam, QString::number(eid), u"C"_s));
    // Refused, told, and not kept as if it were only waiting for the network.
    QTRY_COMPARE(refused.count(), 1);
    // The second argument of the signal is the reason shown to the student.
    QVERIFY2(refused.first().at(1).toString().contains(u"不是在这台电脑上登录"_s),
             qPrintable(refused.first().at(1).toString()));
    QCOMPARE(queue.pending(), 0);
    // The column is still null in the database, so the refused C was not written before the check.
    QCOMPARE(answers(eid).first(), u"<null>"_s);
}

QTEST_MAIN(TestStationExam)
#include "tst_stationexam.moc"
