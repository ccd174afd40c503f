// SPDX-License-Identifier: GPL-3.0-or-later
// A score that must not be lost: the retrying request of a typing test's record, and a typing
// test that ends while the service or the database behind it is away. Stops and starts the
// test server.
#include "ffingering.h"
#include "fuchinese.h"
#include "net/retryingrequest.h"
#include "support/dialogscript.h"
#include "tst_typingfixture.h"
#include "typingdata.h"
#include "typingscore.h"

#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using fixture::type;

namespace {

bool serverCtl(const char* what)
{
    const QString ctl = qEnvironmentVariable("EXAM_TEST_PG_CTL");
    return QProcess::execute(u"sh"_s, {ctl, QString::fromLatin1(what)}) == 0;
}

// An English test begun at the service, "aaa" typed and the minute run out (or not), as the
// window sends it; *score: what the rules give it.
QJsonObject englishRecord(const fixture::Exam& exam, bool timeUp = true, int* score = nullptr)
{
    const QString id = QString::number(exam.sid);
    const client::TestText t = client::testTextFrom(
        net::call(u"typing"_s, client::typingRequest(typing::Test::English, id)));
    qint64 now = 0;
    typing::Session s(typing::Test::English, t.article, t.minutes.value_or(1),
                      [&now] { return now; });
    for (int i = 0; i < 3; ++i) {
        now = 1000 + i * 200;
        s.take({0, typing::Event::Kind::Key, u"a"_s});
    }
    now = timeUp ? 61000 : 30000;
    s.tick();
    if (score)
        *score = s.score();
    return client::recordRequest(
        id, {typing::Test::English, t.token, typing::articleDigest(t.article), s.events(),
             timeUp ? s.end() : typing::End::TimeUp, now});
}

// Whether the service answers a few reads in a row, within 20 s: each of its database
// connections may fail one request after the database restarted (tests that open a window
// next want none to).
bool serviceReadsAgain()
{
    int inARow = 0;
    for (int tries = 0; tries < 200 && inARow < 4; ++tries) {
        bool ok = false;
        bool done = false;
        QObject context;
        net::Service::instance().post(u"classroom"_s, {}, &context, [&](const net::Result& r) {
            ok = r.ok();
            done = true;
        });
        for (int waited = 0; !done && waited < 20000; waited += 10)
            QTest::qWait(10);
        inARow = ok ? inARow + 1 : 0;
        if (!ok)
            QTest::qWait(100);
    }
    return inARow >= 4;
}

// What goes away while a score is on its way.
enum class Outage { Service, Database };

// Takes it away, and brings it back when the test is done or leaves early.
struct Away
{
    explicit Away(Outage o) : outage(o) {}
    ~Away() { back(); }
    bool start()
    {
        gone = outage == Outage::Service ? (testservice::stop(), true) : serverCtl("stop");
        return gone;
    }
    bool back()
    {
        if (!gone)
            return true;
        gone = false;
        if (outage == Outage::Database)
            return serverCtl("start") && serviceReadsAgain();
        // The service comes back on another port: the station's settings name it.
        fixture::startService();
        return true;
    }
    Outage outage;
    bool gone = false;
};

bool canTakeAway(Outage o)
{
    return o == Outage::Service || (testdb::backendName() == u"postgres" &&
                                    !qEnvironmentVariableIsEmpty("EXAM_TEST_PG_CTL"));
}

} // namespace

class tst_TypingSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TESTDB_SETUP(true);
        fixture::startService();
    }
    void init()
    {
        testdb::connect();
        testdb::reset();
    }
    void cleanupTestCase() { testdb::tearDown(); }

    void storedAtOnce();
    void refusedRequestIsNotRetried();
    void noScoreRowIsSaid();
    void storedScoreIsNotReplaced();
    void scoreArrivesWhenBack_data();
    void scoreArrivesWhenBack();
    void testEndingInOutageSaysSoUntilStored_data();
    void testEndingInOutageSaysSoUntilStored();
};

void tst_TypingSave::storedAtOnce()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    int score = 0;
    net::RetryingRequest write(u"typing/record"_s, englishRecord(exam, true, &score));
    QSignalSpy stored(&write, &net::RetryingRequest::stored);
    QSignalSpy waiting(&write, &net::RetryingRequest::waiting);
    write.start();
    QTRY_COMPARE(stored.size(), 1);
    QCOMPARE(waiting.size(), 0);
    QVERIFY(write.isStored());
    QCOMPARE(score, 4); // 3 keys a minute: 4.5, to the even 4
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"4"_s);
    QCOMPARE(client::scoreFromReply(write.reply()), 4);
}

void tst_TypingSave::refusedRequestIsNotRetried()
{
    fixture::Exam exam;
    fixture::setUp(exam);
    // A record that stops before the time is up is no finished test.
    net::RetryingRequest write(u"typing/record"_s, englishRecord(exam, false));
    write.setRetryInterval(10, 10);
    QSignalSpy failed(&write, &net::RetryingRequest::failed);
    QSignalSpy waiting(&write, &net::RetryingRequest::waiting);
    write.start();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), u"这份打字记录没有到考试结束，没有评分。"_s);
    QTest::qWait(50);
    QCOMPARE(write.attempts(), 1);
    QCOMPARE(waiting.size(), 0);
    QVERIFY(!write.isStored() && !write.isWaiting());
    QVERIFY(fixture::score(exam, u"mEnglist"_s).isEmpty());
}

void tst_TypingSave::noScoreRowIsSaid()
{
    // A student without a score row for the exam: the test does not begin, and says why.
    fixture::Exam exam;
    fixture::setUp(exam);
    testdb::exec(u"delete from mark"_s);
    DialogScript dialogs;
    dialogs.answer();
    QPointer<client::Ffingering> w = fixture::open<client::Ffingering>(exam, exam.englishHost());
    QVERIFY(!w);
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY2(dialogs.boxes().at(0).text.contains(u"不是在这台电脑上登录"_s),
             qPrintable(dialogs.boxes().at(0).text));
    QCOMPARE(exam.english.text(), u"英文打字"_s);
    QCOMPARE(testdb::count(u"testrecord"_s), 0);
}

void tst_TypingSave::storedScoreIsNotReplaced()
{
    // The score is there already (a second window of the test): the service keeps the first.
    fixture::Exam exam;
    fixture::setUp(exam);
    testdb::exec(u"update mark set mChinese=50"_s);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    fixture::commit(fixture::chineseArticle().left(6));
    dialogs.answer();
    dialogs.answer();
    fixture::tick(exam, w, 60);
    QTRY_COMPARE(dialogs.boxes().size(), 2);
    QCOMPARE(dialogs.boxes().at(0).kind, gui::Dialogs::Kind::Error);
    QVERIFY2(dialogs.boxes().at(0).text.contains(u"已经保存过"_s),
             qPrintable(dialogs.boxes().at(0).text));
    QCOMPARE(dialogs.boxes().at(1).text, u"打字考试结束了。\n\n成绩没有保存，请告诉老师。"_s);
    QCOMPARE(exam.chinese.text(), u"中文打字"_s);
    QCOMPARE(fixture::score(exam, u"mChinese"_s), u"50"_s);
    QTRY_VERIFY(w.isNull());
}

void tst_TypingSave::scoreArrivesWhenBack_data()
{
    QTest::addColumn<Outage>("outage");
    QTest::newRow("service stopped") << Outage::Service;
    QTest::newRow("database stopped behind it") << Outage::Database;
}

void tst_TypingSave::scoreArrivesWhenBack()
{
    QFETCH(Outage, outage);
    if (!canTakeAway(outage))
        QSKIP("only a PostgreSQL server can be stopped and started");
    fixture::Exam exam;
    fixture::setUp(exam);
    net::RetryingRequest write(u"typing/record"_s, englishRecord(exam));
    write.setRetryInterval(200, 1000);
    QSignalSpy stored(&write, &net::RetryingRequest::stored);
    QSignalSpy waiting(&write, &net::RetryingRequest::waiting);
    Away away(outage);
    QVERIFY(away.start());
    write.start();
    QTRY_VERIFY_WITH_TIMEOUT(write.isWaiting(), 20000);
    QCOMPARE(stored.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(waiting.size() >= 2, 20000); // tried again on its own
    QCOMPARE(stored.size(), 0);
    QVERIFY(away.back());
    QTRY_VERIFY_WITH_TIMEOUT(write.isStored(), 30000);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(fixture::score(exam, u"mEnglist"_s), u"4"_s);
}

void tst_TypingSave::testEndingInOutageSaysSoUntilStored_data()
{
    scoreArrivesWhenBack_data();
}

void tst_TypingSave::testEndingInOutageSaysSoUntilStored()
{
    QFETCH(Outage, outage);
    if (!canTakeAway(outage))
        QSKIP("only a PostgreSQL server can be stopped and started");
    fixture::Exam exam;
    fixture::setUp(exam);
    DialogScript dialogs;
    QPointer<client::FUChinese> w = fixture::open<client::FUChinese>(exam, exam.chineseHost());
    QVERIFY(w);
    fixture::commit(u"一二三"_s); // three wrong: score 0 - 100 clamped to 0
    QString article = fixture::chineseArticle();
    fixture::commit(article.mid(3, 7)); // seven right: n = 7, e = 30, 3·7 + 42 - 30 = 33
    QCOMPARE(w->RightCount, 7);
    QCOMPARE(w->WrongCount, 3);
    fixture::tick(exam, w, 59);

    Away away(outage);
    QVERIFY(away.start());
    fixture::tick(exam, w, 1);
    QVERIFY(w);
    QCOMPARE(dialogs.boxes().size(), 0); // nothing claims the end before the score is stored
    QVERIFY(w->score()->saving());
    QTRY_VERIFY_WITH_TIMEOUT(w->LabelSaving->text().contains(u"还没有保存"_s), 20000);
    QVERIFY(w->LabelSaving->isVisible());
    QVERIFY(w->LabelSaving->text().startsWith(u"打字考试结束了。"_s));
    QCOMPARE(exam.chinese.text(), u"中文打字"_s);
    QVERIFY(!w->close()); // the window stays while the score is on its way
    QVERIFY(w);
    QVERIFY(w->score()->write());
    w->score()->write()->setRetryInterval(200, 1000);

    dialogs.answer();
    QVERIFY(away.back());
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.boxes().size() == 1, 30000);
    QCOMPARE(dialogs.boxes().first().text, u"间到!  你中文打字分数为：  33"_s);
    QCOMPARE(fixture::score(exam, u"mChinese"_s), u"33"_s);
    QCOMPARE(exam.chinese.text(), u"中文打字33分"_s);
    QTRY_VERIFY(w.isNull());
}

QTEST_MAIN(tst_TypingSave)
#include "tst_typingsave.moc"
