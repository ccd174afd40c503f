// SPDX-License-Identifier: GPL-3.0-or-later
// A student's exam through the station programs' own functions: the paper comes without keys
// outside show-answer mode, and the login, answers and scores are stored and on record.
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
    void wholeExam();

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
}

void TestStationExam::wholeExam()
{
    addLab();
    const int sid = addStudent();
    const int eid = addQuestionFor(sid, 1, QuestionRow{});
    testdb::exec(QStringLiteral("insert into mark (sid, ExamName) values (:s, :e)"),
                 {{QStringLiteral("s"), sid}, {QStringLiteral("e"), kExam}});
    const QString id = QString::number(sid);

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

    const core::Record mark = testdb::select(QStringLiteral("select * from mark where sid=:s"),
                                             {{QStringLiteral("s"), sid}})
                                  .first();
    QCOMPARE(mark.text(QStringLiteral("mEnglist")), QStringLiteral("88"));
    QCOMPARE(mark.text(QStringLiteral("mSystem")), QStringLiteral("7"));

    // Every write is on record.
    const core::Rows audit = testdb::select(
        QStringLiteral("select col, newValue, login from scoreaudit where sid=:s order by aid"),
        {{QStringLiteral("s"), sid}});
    QStringList seen;
    for (const core::Record& r : audit)
        seen.append(r.text(0) + u'=' + r.text(1));
    QCOMPARE(seen, (QStringList{QStringLiteral("loginIP=pc07"), QStringLiteral("studentAnswer=B"),
                                QStringLiteral("mEnglist=88"), QStringLiteral("mSystem=7")}));
}

QTEST_MAIN(TestStationExam)
#include "tst_stationexam.moc"
