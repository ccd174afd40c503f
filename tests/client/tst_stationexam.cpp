// SPDX-License-Identifier: GPL-3.0-or-later
// A student's exam as a station does it, with the station login on PostgreSQL: the paper
// reaches the station without keys, and the login, answers and scores go through the
// programs' own functions under the server's checks.
#include "answerqueue.h"
#include "core/retryingwrite.h"
#include "filedata.h"
#include "login.h"
#include "paperfixtures.h"
#include "paperstore.h"
#include "support/testdb.h"
#include "typingrules.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

namespace {

// Runs a score write through to its end: "stored" or the text it failed with.
QString runWrite(core::RetryingWrite& write)
{
    QString outcome;
    QObject::connect(&write, &core::RetryingWrite::stored,
                     [&] { outcome = QStringLiteral("stored"); });
    QObject::connect(&write, &core::RetryingWrite::failed, [&](const QString& t) { outcome = t; });
    write.start();
    for (int waited = 0; outcome.isEmpty() && waited < 30000; waited += 10)
        QTest::qWait(10); // the database worker runs it
    return outcome;
}

int markId(int sid)
{
    return testdb::select(QStringLiteral("select mID from mark where sid=:s"),
                          {{QStringLiteral("s"), sid}})
        .first()
        .text(0)
        .toInt();
}

} // namespace

class TestStationExam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        client::AnswerJournal::setFolder(m_journals.path());
    }
    void init() { testdb::reset(); }
    void cleanupTestCase() { testdb::tearDown(); }

    void paperCarriesKeysOnlyInShowAnswerMode_data();
    void paperCarriesKeysOnlyInShowAnswerMode();
    void wholeExamWithTheStationLogin();
    void answerOfAStudentBoundElsewhereIsRefused();

private:
    QTemporaryDir m_journals;
};

void TestStationExam::paperCarriesKeysOnlyInShowAnswerMode_data()
{
    QTest::addColumn<QString>("showAnswer");
    QTest::addColumn<bool>("keys");
    QTest::newRow("exam") << QString() << false;
    QTest::newRow("show-answer mode") << QStringLiteral("T") << true;
}

void TestStationExam::paperCarriesKeysOnlyInShowAnswerMode()
{
    QFETCH(QString, showAnswer);
    QFETCH(bool, keys);
    addLab(showAnswer);
    const int sid = addStudent();
    addQuestionFor(sid, 1, QuestionRow{});
    QuestionRow fill;
    fill.ntype = 3;
    fill.columns = {QStringLiteral("北京"), QString(), QStringLiteral("上海|沪"), QString()};
    fill.answer.clear();
    addQuestionFor(sid, 2, fill);
    testdb::useStationLogin();

    core::Statement QstTest(client::paper::paperSql());
    const QList<client::paper::Question> qs =
        client::paper::openPaper(QstTest, kLab, QString::number(sid), kExam);
    QCOMPARE(qs.size(), 2);
    const client::paper::Question& choice = qs[0];
    const client::paper::Question& blanks = qs[1];
    QCOMPARE(choice.columns[3], QStringLiteral("丁项")); // options are not keys
    QCOMPARE(choice.answer, keys ? QStringLiteral("A") : QString());
    QCOMPARE(blanks.columns[0], keys ? QStringLiteral("北京") : QString());
    QCOMPARE(blanks.columns[2], keys ? QStringLiteral("上海|沪") : QString());
    // Either way the paper knows which blanks to offer.
    QCOMPARE(client::paper::blanksOf(blanks), (std::array<bool, 4>{true, false, true, false}));
    testdb::useOwnerLogin();
}

void TestStationExam::wholeExamWithTheStationLogin()
{
    addLab();
    const int sid = addStudent();
    const int eid = addQuestionFor(sid, 1, QuestionRow{});
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:s, :e)"),
                 {{QStringLiteral("s"), sid}, {QStringLiteral("e"), kExam}});
    const QString id = QString::number(sid);
    testdb::useStationLogin();

    core::Statement check(client::loginCheckSql()), bind(client::loginMarkSql());
    QVERIFY(client::bindLogin(check, bind, kExam, id, QStringLiteral("pc07"),
                              QDateTime::currentDateTime())
                .bound);

    client::AnswerQueue queue;
    QSignalSpy refused(&queue, &client::AnswerQueue::refused);
    queue.submit(client::paper::choiceAnswer(id, kExam, QString::number(eid), QStringLiteral("B")));
    QTRY_COMPARE(queue.pending(), 0);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(answers(eid).first(), QStringLiteral("B"));

    const client::typing::ScoreUpdate english =
        client::typing::scoreUpdate(client::typing::Test::English, id, kExam, 88);
    core::RetryingWrite typingWrite(english.sql, english.params);
    QCOMPARE(runWrite(typingWrite), QStringLiteral("stored"));
    core::RetryingWrite fileWrite(filetask::markScoreSql(),
                                  filetask::scoreParams(QString::number(markId(sid)), 7));
    QCOMPARE(runWrite(fileWrite), QStringLiteral("stored"));

    // A stored score stays as it is: the server refuses the station a second write.
    const client::typing::ScoreUpdate again =
        client::typing::scoreUpdate(client::typing::Test::English, id, kExam, 100);
    core::RetryingWrite rewrite(again.sql, again.params);
    const QString second = runWrite(rewrite);
    if (testdb::usingStationLogin())
        QVERIFY2(second.contains(QStringLiteral("已经保存过")), qPrintable(second));
    testdb::useOwnerLogin();
    const core::Record mark = testdb::select(QStringLiteral("select * from mark where sid=:s"),
                                             {{QStringLiteral("s"), sid}})
                                  .first();
    QCOMPARE(mark.text(QStringLiteral("mEnglist")),
             testdb::backendName() == u"postgres" ? QStringLiteral("88") : QStringLiteral("100"));
    QCOMPARE(mark.text(QStringLiteral("mSystem")), QStringLiteral("7"));

    // Every write is on record, with the program's login where the server has logins.
    const core::Rows audit = testdb::select(
        QStringLiteral("select col, newValue, login from scoreaudit where sid=:s order by aid"),
        {{QStringLiteral("s"), sid}});
    QStringList seen;
    for (const core::Record& r : audit)
        seen.append(r.text(0) + u'=' + r.text(1));
    QCOMPARE(seen.mid(0, 4),
             (QStringList{QStringLiteral("loginIP=pc07"), QStringLiteral("studentAnswer=B"),
                          QStringLiteral("mEnglist=88"), QStringLiteral("mSystem=7")}));
    if (testdb::backendName() == u"postgres")
        QCOMPARE(audit.first().text(2), testdb::stationLoginName());
}

void TestStationExam::answerOfAStudentBoundElsewhereIsRefused()
{
    if (testdb::backendName() != u"postgres")
        QSKIP("SQLite has one login and no computers to bind to");
    addLab();
    const int sid = addStudent();
    const int eid = addQuestionFor(sid, 1, QuestionRow{});
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName, loginIP, loginAddr) "
                                "values (:s, :e, 'pc09', '10.9.9.9')"),
                 {{QStringLiteral("s"), sid}, {QStringLiteral("e"), kExam}});
    testdb::useStationLogin();

    client::AnswerQueue queue;
    QSignalSpy refused(&queue, &client::AnswerQueue::refused);
    queue.submit(client::paper::choiceAnswer(QString::number(sid), kExam, QString::number(eid),
                                             QStringLiteral("C")));
    // Refused, told, and not kept as if it were only waiting for the network.
    QTRY_COMPARE(refused.count(), 1);
    QVERIFY(refused.first().at(1).toString().contains(QStringLiteral("不是在这台计算机上登录")));
    QCOMPARE(queue.pending(), 0);
    testdb::useOwnerLogin();
    QCOMPARE(answers(eid).first(), QStringLiteral("<null>"));
}

QTEST_MAIN(TestStationExam)
#include "tst_stationexam.moc"
